// The standard record of a story and its property nodes.
#include "StoryKit/StoryKitStandardData.h"

#include "LogApi/Log.h"
#include "ZamtaCore/PixOidpropManager.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

LogFacilityHandle sLog(u"StoryKit");

// Each byte becomes one UTF-16 unit, which is right for ASCII only; the callers here pass number
// text, so nothing else reaches it.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// The two overloads take 64-bit values, so callers cast narrower fields first; a plain int would
// convert equally well to both and not compile.
std::u16string Number(u64 v) { return Widen(std::to_string(v)); }
std::u16string Number(s64 v) { return Widen(std::to_string(v)); }

// The node's path in its subtree ("StoryKitStandardData" for the root).
std::u16string NodeName(PixOidpropNode* node)
{
    const StringId n = node->nameRelativeToSubtree();
    return n.isNull() || n.chars()[0] == 0 ? u"StoryKitStandardData" : n.chars();
}

// The node's text as ASCII, empty when it has none or holds other characters.
std::string Narrow(PixOidpropNode* node)
{
    // A null node is accepted, so the readers can pass the result of child() on without testing
    // it.
    if (node == nullptr || node->value().isNull()) return {};
    std::string out;
    for (const WChar* p = node->value().chars(); *p != 0; ++p) {
        // One character outside ASCII discards the whole text; skipping it instead could join the
        // digits around it into a different number.
        if (*p > 0x7f) return {};
        out.push_back(static_cast<char>(*p));
    }
    return out;
}

// Parses with from_chars in the field's own type, so the field sets the range: "-1" for an
// unsigned field or a value too large for it fails. So does "12x", because parsing stops before
// the end of the text. The output is written only after every test has passed.
template <class T>
bool ReadInteger(PixOidpropNode* parent, const WChar* key, T* out)
{
    const std::string text = Narrow(parent->child(StringId(key)));
    T value{};
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    if (text.empty() || r.ec != std::errc() || r.ptr != end) {
        ZLOG(sLog, 3, u"Xml element %s is missing numeric key name %s\n", NodeName(parent).c_str(), key);
        return false;
    }
    *out = value;
    return true;
}

// Works like ReadInteger but through strtod, which also accepts leading white space and words such
// as "inf"; characters left over after the number still make it fail.
bool ReadDouble(PixOidpropNode* parent, const WChar* key, double* out)
{
    const std::string text = Narrow(parent->child(StringId(key)));
    char* end = nullptr;
    const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    // The empty test comes first because strtod was not called for empty text and end is still
    // null.
    if (text.empty() || end != text.c_str() + text.size()) {
        ZLOG(sLog, 3, u"Xml element %s is missing double key name %s\n", NodeName(parent).c_str(), key);
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

std::u16string StoryKitDoubleText(double value)
{
    char buffer[64];
    // Without a format argument to_chars picks the shortest form that round-trips, at most 24
    // characters for a double, so the buffer cannot run out. It writes no terminator, hence the
    // length taken from r.ptr.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Widen(std::string(buffer, r.ptr));
}

// The keys must stay the same as those in StoryKitStandardDataRead. A record with two buoys gives
// 13 writes: seven single fields and three for each buoy.
StoryKitPropertyWrites StoryKitStandardDataWrites(const StoryKitStandardData& data)
{
    StoryKitPropertyWrites out;
    out.emplace_back(u"StoryMode", Number(static_cast<s64>(data.storyMode)));
    out.emplace_back(u"StoryOid", Number(data.storyOid));
    out.emplace_back(u"ParticipantGroupOid", Number(data.participantGroupOid));
    out.emplace_back(u"BuoyGroupOid", Number(data.buoyGroupOid));
    for (size_t i = 0; i < data.buoyDoids.size(); ++i) {
        // Items are numbered from 0 without gaps, because the reader stops at the first number it
        // does not find.
        const std::u16string item = u"BuoyDoids/Item" + Number(static_cast<u64>(i)) + u"/";
        out.emplace_back(item + u"BuoyDoid", Number(data.buoyDoids[i].buoyDoid));
        out.emplace_back(item + u"BuoyPoid", Number(data.buoyDoids[i].buoyPoid));
        out.emplace_back(item + u"BuoyType", Number(static_cast<s64>(data.buoyDoids[i].buoyType)));
    }
    out.emplace_back(u"VersionNumber", Number(static_cast<u64>(data.versionNumber)));
    out.emplace_back(u"ExpirationDate", StoryKitDoubleText(data.expirationDate));
    out.emplace_back(u"MaxParticipants", Number(static_cast<u64>(data.maxParticipants)));
    return out;
}

void StoryKitStandardDataRead(PixOidpropNode* root, StoryKitStandardData* data)
{
    if (root == nullptr || data == nullptr) return;
    ReadInteger(root, u"StoryMode", &data->storyMode);
    ReadInteger(root, u"StoryOid", &data->storyOid);
    ReadInteger(root, u"ParticipantGroupOid", &data->participantGroupOid);
    ReadInteger(root, u"BuoyGroupOid", &data->buoyGroupOid);
    PixOidpropNode* list = root->child(StringId(u"BuoyDoids"));
    // A missing list node leaves the buoys in data as they were, whereas a list node without items
    // empties them.
    if (list == nullptr) {
        ZLOG(sLog, 3, u"Xml element %s is missing TList key name %s", NodeName(root).c_str(), u"BuoyDoids");
    } else {
        size_t n = 0;
        for (;; ++n) {
            const std::u16string name = u"Item" + Number(static_cast<u64>(n));
            PixOidpropNode* item = list->child(GetStringId(name.c_str()));
            // The first missing number ends the list: with Item0, Item1 and Item3 stored, n stops
            // at 2 and Item3 is not read.
            if (item == nullptr) break;
            // n grows by one a pass and can at most equal the size here, so one append is enough.
            // It must precede taking the reference, since growth may move the entries.
            if (n == data->buoyDoids.size()) data->buoyDoids.emplace_back();
            StoryBuoyDoidContainer& entry = data->buoyDoids[n];
            ReadInteger(item, u"BuoyDoid", &entry.buoyDoid);
            ReadInteger(item, u"BuoyPoid", &entry.buoyPoid);
            ReadInteger(item, u"BuoyType", &entry.buoyType);
        }
        // n is now the number of items found: three old entries and two stored items leave two.
        data->buoyDoids.resize(n);
    }
    ReadInteger(root, u"VersionNumber", &data->versionNumber);
    ReadDouble(root, u"ExpirationDate", &data->expirationDate);
    ReadInteger(root, u"MaxParticipants", &data->maxParticipants);
}
