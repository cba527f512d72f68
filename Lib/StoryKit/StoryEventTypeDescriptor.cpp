// Story-event types and their XML form.
#include "StoryKit/StoryEventTypeDescriptor.h"

#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"

#include <charconv>
#include <string>

namespace {

LogFacilityHandle sLog(u"StoryKit");

// Casts to the exact type "%llu" expects, whatever integer type u64 is on the platform.
inline unsigned long long Ull(u64 v) { return v; }

// Asks for index 0, so a second child with the same tag is not looked at. The element itself must
// not be null.
const PoXmlElement* Child(const PoXmlElement* e, const WChar* tag) { return e->nthTagElement(tag, 0); }

// The child's text, or null when it has none (no child, no value, or children instead).
const WChar* ChildText(const PoXmlElement* e, const WChar* tag)
{
    const PoXmlElement* c = Child(e, tag);
    const PiXmlValue* v = c != nullptr ? c->value() : nullptr;
    return v != nullptr ? v->stringValue() : nullptr;
}

// The child's text read whole as a signed decimal.
bool ChildNumber(const PoXmlElement* e, const WChar* tag, s64* out)
{
    const WChar* text = ChildText(e, tag);
    if (text == nullptr) return false;
    std::string narrow;
    for (const WChar* p = text; *p != 0 && narrow.size() < 32; ++p) {
        // Without this test the cast to char would keep only the low byte, and a character such as
        // U+0131 would pass as the digit 1 (0x31).
        if (*p > 0x7f) return false;
        narrow.push_back(static_cast<char>(*p));
    }
    size_t start = narrow.find_first_not_of(" \t\r\n");
    size_t end = narrow.find_last_not_of(" \t\r\n");
    // Empty or blank text counts as no number, just like a missing child.
    if (start == std::string::npos) return false;
    narrow = narrow.substr(start, end - start + 1);
    const char* last = narrow.data() + narrow.size();
    // Text without a minus sign is parsed as unsigned so that the upper half of the u64 range is
    // accepted. 18446744073709551615 becomes -1 in the s64, and ReadNumber's cast to a u64 field
    // turns it back into the same id.
    if (!narrow.empty() && narrow[0] != '-') {
        u64 u = 0;
        const auto r = std::from_chars(narrow.data(), last, u);
        // The pointer test rejects trailing characters, as in "12abc"; the error test rejects
        // overflow and text with no leading digit, such as "+5".
        if (r.ec != std::errc() || r.ptr != last) return false;
        *out = static_cast<s64>(u);
        return true;
    }
    s64 v = 0;
    const auto r = std::from_chars(narrow.data(), last, v);
    if (r.ec != std::errc() || r.ptr != last) return false;
    *out = v;
    return true;
}

// A template so that one body serves both the u64 and the s32 fields. Unparsable text takes the
// same path as a missing child.
template <class T>
void ReadNumber(const PoXmlElement* e, const WChar* tag, T* field)
{
    s64 v = 0;
    if (ChildNumber(e, tag, &v)) *field = static_cast<T>(v);
    else ZLOG(sLog, 3, u"Xml element %X is missing numeric key name %s\n", e, tag);
}

// The text must be numeric: any value but 0 gives true, while a word such as "true" fails to
// parse, is logged and leaves the field alone.
void ReadBool(const PoXmlElement* e, const WChar* tag, bool* field)
{
    s64 v = 0;
    if (ChildNumber(e, tag, &v)) *field = v != 0;
    else ZLOG(sLog, 3, u"Xml element %X is missing bool key name %s\n", e, tag);
}

void ReadText(const PoXmlElement* e, const WChar* tag, StringId* field)
{
    const WChar* text = ChildText(e, tag);
    *field = text != nullptr ? StringId(text) : StringIdNull;
}

}  // namespace

const StoryEventTypeDescriptor* StoryEventTypeDescriptorTable::find(u64 eventId) const
{
    auto it = table_.find(eventId);
    return it != table_.end() ? &it->second : nullptr;
}

// Map nodes don't move, so the pointer stays valid while other descriptors are added. The map key
// is a separate copy of eventId, so a caller must not change that field through the pointer.
StoryEventTypeDescriptor* StoryEventTypeDescriptorTable::find(u64 eventId)
{
    auto it = table_.find(eventId);
    return it != table_.end() ? &it->second : nullptr;
}

// emplace leaves an existing entry with the same id untouched; to change one, write through the
// pointer from find.
void StoryEventTypeDescriptorTable::add(const StoryEventTypeDescriptor& descriptor)
{
    table_.emplace(descriptor.eventId, descriptor);
}

StoryEventTypeDescriptorTable& StoryEventTypeDescriptors()
{
    // Allocated on first use and never deleted, so it can still be used while other static objects
    // are destroyed at exit.
    static StoryEventTypeDescriptorTable* table = new StoryEventTypeDescriptorTable();
    return *table;
}

void StoryEventTypeDescriptorFromXml(const PoXmlElement* e, StoryEventTypeDescriptor* d)
{
    if (e == nullptr || d == nullptr) return;
    ReadNumber(e, u"EventId", &d->eventId);
    ReadText(e, u"EventName", &d->eventName);
    ReadBool(e, u"Enabled", &d->enabled);
    ReadBool(e, u"IsPotentialJoinRequest", &d->isPotentialJoinRequest);
    ReadBool(e, u"AuthStoryHost", &d->authStoryHost);
    ReadBool(e, u"AuthSourceAvatar", &d->authSourceAvatar);
    ReadBool(e, u"ClientAuthenticated", &d->clientAuthenticated);
    ReadBool(e, u"AllowExtraParams", &d->allowExtraParams);
    ReadNumber(e, u"FactId", &d->factId);
    ReadText(e, u"FilterKeyName", &d->filterKeyName);
    ReadText(e, u"FilterValue", &d->filterValue);
    const PoXmlElement* list = Child(e, u"ParameterArray");
    if (list == nullptr) return;
    const u32 n = list->numChildren(u"Item");
    // The second bound protects the fixed array: of 25 items, the first 20 are read.
    for (u32 i = 0; i < n && i < StoryEventMaxParameters; ++i) {
        const PoXmlElement* item = list->nthTagElement(u"Item", i);
        StoryEventParameter& p = d->parameterArray[i];
        ReadText(item, u"ParameterName", &p.parameterName);
        ReadNumber(item, u"ParameterType", &p.parameterType);
        ReadBool(item, u"Required", &p.required);
    }
}

PoXmlElement* StoryEventTypeDescriptorToXml(const StoryEventTypeDescriptor& d, PoXmlElement* parent)
{
    PoXmlElement* e = NewXmlElement(parent, u"StoryEventTypeDescriptor", u"");
    // Gives "%s" an empty string in place of a null StringId.
    auto text = [](const StringId& s) { return s.isNull() ? u"" : s.chars(); };
    NewXmlElement(e, u"EventId", u"%llu", Ull(d.eventId));
    NewXmlElement(e, u"EventName", u"%s", text(d.eventName));
    NewXmlElement(e, u"Enabled", u"%d", d.enabled ? 1 : 0);
    NewXmlElement(e, u"IsPotentialJoinRequest", u"%d", d.isPotentialJoinRequest ? 1 : 0);
    NewXmlElement(e, u"AuthStoryHost", u"%d", d.authStoryHost ? 1 : 0);
    NewXmlElement(e, u"AuthSourceAvatar", u"%d", d.authSourceAvatar ? 1 : 0);
    NewXmlElement(e, u"ClientAuthenticated", u"%d", d.clientAuthenticated ? 1 : 0);
    NewXmlElement(e, u"AllowExtraParams", u"%d", d.allowExtraParams ? 1 : 0);
    NewXmlElement(e, u"FactId", u"%d", static_cast<int>(d.factId));
    NewXmlElement(e, u"FilterKeyName", u"%s", text(d.filterKeyName));
    NewXmlElement(e, u"FilterValue", u"%s", text(d.filterValue));
    PoXmlElement* list = NewXmlElement(e, u"ParameterArray", u"");
    for (const StoryEventParameter& p : d.parameterArray) {
        PoXmlElement* item = NewXmlElement(list, u"Item", u"");
        // An unnamed slot still gets its empty Item, because the reader matches items to slots by
        // index. With only slots 0 and 2 named, item 1 stays empty and the third item returns to
        // slot 2.
        if (p.parameterName.isNull()) continue;
        NewXmlElement(item, u"ParameterName", u"%s", p.parameterName.chars());
        NewXmlElement(item, u"ParameterType", u"%d", static_cast<int>(p.parameterType));
        NewXmlElement(item, u"Required", u"%d", p.required ? 1 : 0);
    }
    return e;
}

void StoryEventTypeDescriptorsReadDocument(const PoXmlElement* document, bool allowNewRows)
{
    if (document == nullptr) return;
    ZLOG(sLog, 4, u"StaticDataHelper loaded XML data: %X\n", document);
    StoryEventTypeDescriptorTable& table = StoryEventTypeDescriptors();
    for (const PoXmlElement* row = document->firstChild(); row != nullptr; row = row->nextSibling()) {
        if (row->tag() == nullptr || std::u16string(row->tag()) != u"Row") continue;
        // The probe serves only to learn the row's EventId. It can't be copied over an existing
        // descriptor, because it holds defaults for whatever the row omits: if Enabled is absent,
        // the probe says false while a stored true must survive. Hence the second read straight
        // into the stored descriptor.
        StoryEventTypeDescriptor probe;
        StoryEventTypeDescriptorFromXml(row, &probe);
        if (StoryEventTypeDescriptor* existing = table.find(probe.eventId)) {
            StoryEventTypeDescriptorFromXml(row, existing);
        } else if (allowNewRows) {
            StoryEventTypeDescriptor fresh;
            StoryEventTypeDescriptorFromXml(row, &fresh);
            // Added at once, so a later row with the same EventId finds this descriptor and
            // updates it.
            table.add(fresh);
        } else {
            ZLOG(sLog, 2, u"Invalid xml data (no such registered item: %u): %X\n", static_cast<unsigned>(probe.eventId), row);
        }
    }
}
