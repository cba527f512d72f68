/*
 * Converts text to and from XML entity references, and builds, searches, copies, prunes and merges
 * PoXmlElement trees. Escaping comes in two kinds: XmlEntityEscape rewrites each special
 * character, while the sink and chain writers leave an "&" alone when it already starts a
 * reference. Both unescapers share DecodeReference and differ in what they do with a reference it
 * refuses. The path functions walk one step at a time through ForEachPathStep, and those that
 * write check the path before they create elements.
 */
#include "TxmlSources/XmlFunctions.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Math/Triple.h"

static LogFacilityHandle sLog(u"Xml");

namespace {

struct EntityRow
{
    const WChar* name;
    WChar character;
};

// Written by the escapers, in this order.
constexpr EntityRow kEscapeEntities[] = {
    {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"apos", u'\''}, {u"quot", u'"'},
};

// Recognised by the unescapers after the five above.
constexpr EntityRow kNamedEntities[] = {
    {u"sharp", u'#'},      {u"iexcl", 0xA1},  {u"cent", 0xA2},   {u"pound", 0xA3},  {u"yen", 0xA5},
    {u"brvbar", 0xA6},     {u"sect", 0xA7},   {u"copy", 0xA9},   {u"laquo", 0xAB},  {u"reg", 0xAE},
    {u"deg", 0xB0},        {u"micro", 0xB5},  {u"middot", 0xB7}, {u"raquo", 0xBB},  {u"iquest", 0xBF},
    {u"Agrave", 0xC0},     {u"Aacute", 0xC1}, {u"Acirc", 0xC2},  {u"Atilde", 0xC3}, {u"Auml", 0xC4},
    {u"Aring", 0xC5},      {u"AElig", 0xC6},  {u"Ccedil", 0xC7}, {u"Egrave", 0xC8}, {u"Eacute", 0xC9},
    {u"Ecirc", 0xCA},      {u"Euml", 0xCB},   {u"Igrave", 0xCC}, {u"Iacute", 0xCD}, {u"Icirc", 0xCE},
    {u"Iuml", 0xCF},       {u"ETH", 0xD0},    {u"Ntilde", 0xD1}, {u"Ograve", 0xD2}, {u"Oacute", 0xD3},
    {u"Ocirc", 0xD4},      {u"Otilde", 0xD5}, {u"Ouml", 0xD6},   {u"times", 0xD7},  {u"Oslash", 0xD8},
    {u"Ugrave", 0xD9},     {u"Uacute", 0xDA}, {u"Ucirc", 0xDB},  {u"Uuml", 0xDC},   {u"Yacute", 0xDD},
    {u"THORN", 0xDE},      {u"szlig", 0xDF},  {u"agrave", 0xE0}, {u"aacute", 0xE1}, {u"acirc", 0xE2},
    {u"atilde", 0xE3},     {u"auml", 0xE4},   {u"aring", 0xE5},  {u"aelig", 0xE6},  {u"ccedil", 0xE7},
    {u"egrave", 0xE8},     {u"eacute", 0xE9}, {u"ecirc", 0xEA},  {u"euml", 0xEB},   {u"igrave", 0xEC},
    {u"iacute", 0xED},     {u"icirc", 0xEE},  {u"iuml", 0xEF},   {u"eth", 0xF0},    {u"ntilde", 0xF1},
    {u"ograve", 0xF2},     {u"oacute", 0xF3}, {u"ocirc", 0xF4},  {u"otilde", 0xF5}, {u"ouml", 0xF6},
    {u"divide", 0xF7},     {u"oslash", 0xF8}, {u"ugrave", 0xF9}, {u"uacute", 0xFA}, {u"ucirc", 0xFB},
    {u"uuml", 0xFC},       {u"yacute", 0xFD}, {u"thorn", 0xFE},  {u"yuml", 0xFF},   {u"lsquo", 0x2018},
    {u"rsquo", 0x2019},    {u"ldquo", 0x201C}, {u"rdquo", 0x201D}, {u"euro", 0x20AC}, {u"trade", 0x2122},
};
static_assert(ZAMTA_ARRAY_COUNT(kNamedEntities) == 85);

const WChar* EscapeEntityName(WChar c)
{
    for (const EntityRow& row : kEscapeEntities)
        if (row.character == c)
            return row.name;
    return nullptr;
}

// The name ends in a zero, but text is a slice of a longer string, so its length is needed. Both
// ends have to meet: for the row "lt", the slice "l" fails on the last line because name[1] is
// 't', and "ltx" fails in the loop.
bool NameEquals(const WChar* name, const WChar* text, size_t length)
{
    size_t i = 0;
    for (; i < length; ++i)
        if (name[i] != text[i] || name[i] == 0)
            return false;
    return name[i] == 0;
}

bool IsReferenceCharacter(WChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'#';
}

// Whether the "&" at text starts an entity reference: 1 to 6 of A-Z a-z 0-9 # and then ";".
bool StartsEntityReference(const WChar* text)
{
    // The shape alone counts, so "&foo;" passes though no table holds it. "&;" fails because its
    // ";" is at i == 1, and "&abcdefg;" fails because position 7 may hold only the ";". The
    // terminating zero is not a reference character, so the scan stops there.
    for (int i = 1; i <= 7; ++i) {
        WChar c = text[i];
        if (c == u';')
            return i > 1;
        if (i == 7 || !IsReferenceCharacter(c))
            return false;
    }
    return false;
}

// An "&" that already starts a reference is left as it is, so text escaped earlier is not escaped
// twice: "&amp;" stays, while the "&" in "a & b" is reported.
bool NeedsEscape(const WChar* p)
{
    WChar c = *p;
    if (c == u'&')
        return !StartsEntityReference(p);
    return c == u'<' || c == u'>' || c == u'\'' || c == u'"';
}

// Decodes the reference at amp ("&"). *semicolon is the next ";" after it (null if none). True
// with the units of the character (one, or a surrogate pair) when the reference is recognised.
bool DecodeReference(const WChar* amp, const WChar** semicolon, WChar out[2], int* outLength)
{
    const WChar* semi = amp + 1;
    while (*semi && *semi != u';')
        ++semi;
    if (!*semi) {
        *semicolon = nullptr;
        return false;
    }
    *semicolon = semi;
    if (amp[1] == u'#') {
        const WChar* p = amp + 2;
        // The value is pinned at 0x7fffffff, so a long run of digits cannot wrap round to a small
        // number; it stays above 0x10FFFF and becomes 0xFFFD below.
        u64 v = 0;
        if (*p == u'x') {
            for (++p; p < semi; ++p) {
                WChar c = *p;
                int d = c >= u'0' && c <= u'9' ? c - u'0'
                        : c >= u'a' && c <= u'f' ? c - u'a' + 10
                        : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                 : -1;
                if (d < 0)
                    break;
                v = v * 16 + static_cast<u64>(d);
                if (v > 0x7fffffff)
                    v = 0x7fffffff;
            }
        } else {
            for (; p < semi && *p >= u'0' && *p <= u'9'; ++p) {
                v = v * 10 + static_cast<u64>(*p - u'0');
                if (v > 0x7fffffff)
                    v = 0x7fffffff;
            }
        }
        // Zero, or no digits at all, is refused because a zero unit would end the output string.
        // *semicolon is already set, so the caller still knows where the reference ends.
        if (v == 0)
            return false;
        if (v <= 0xFFFF) {
            out[0] = static_cast<WChar>(v);
            *outLength = 1;
        } else if (v <= 0x10FFFF) {
            // Splits a value above 0xFFFF into a surrogate pair. For 0x1F600 the remainder is
            // 0xF600, whose high bits 0x3D give 0xD83D and low bits 0x200 give 0xDE00.
            v -= 0x10000;
            out[0] = static_cast<WChar>(0xD800 + (v >> 10));
            out[1] = static_cast<WChar>(0xDC00 + (v & 0x3FF));
            *outLength = 2;
        } else {
            out[0] = 0xFFFD;
            *outLength = 1;
        }
        return true;
    }
    WChar c = XmlNamedEntityCharacter(amp + 1, static_cast<size_t>(semi - amp - 1));
    if (!c)
        return false;
    out[0] = c;
    *outLength = 1;
    return true;
}

// Calls step(text, length) for each "/"-separated step; false when a step is too long (nothing
// is then called) or step returns false.
template <class Step>
bool ForEachPathStep(const WChar* path, Step step)
{
    // Steps are checked and called one by one, so when a later step is too long the earlier ones
    // have already been called. Callers that change a tree must check the whole path first.
    if (!path)
        return false;
    for (const WChar* p = path;;) {
        const WChar* e = p;
        while (*e && *e != u'/')
            ++e;
        if (static_cast<size_t>(e - p) > XmlPathStepMaxLength)
            return false;
        // Only a wholly empty path ends here with no step called, so it stands for the starting
        // element. Other empty steps are passed on: "a/" calls step with "a" and then with "".
        if (!*e && e == path)
            return true;  // the empty path
        WChar buffer[XmlPathStepMaxLength + 1];
        std::memcpy(buffer, p, static_cast<size_t>(e - p) * sizeof(WChar));
        buffer[e - p] = 0;
        if (!step(buffer))
            return false;
        if (!*e)
            return true;
        p = e + 1;
    }
}

bool PathStepsFit(const WChar* path)
{
    return ForEachPathStep(path, [](const WChar*) { return true; });
}

}  // namespace

// Names are case-sensitive: "Eacute" gives 0xC9 and "eacute" 0xE9. Pass the name without "&" and
// ";"; 0 means it is in neither table.
WChar XmlNamedEntityCharacter(const WChar* name, size_t length)
{
    for (const EntityRow& row : kEscapeEntities)
        if (NameEquals(row.name, name, length))
            return row.character;
    for (const EntityRow& row : kNamedEntities)
        if (NameEquals(row.name, name, length))
            return row.character;
    return 0;
}

// --- Typed child elements ----------------------------------------------------------------------

void AddWcharSubElement_(const char* file, int line, PoXmlElement* parent, const WChar* tag, const WChar* text)
{
    // Null text adds no element at all, whereas an empty string still adds one.
    if (!text)
        return;
    FidSystemScope scope;
    PoXmlElement* e = NewXmlElement_(file, line);
    e->setTag(tag);
    e->setStringValue(text);
    parent->appendChild(e);
}

void AddStringIdSubElement(PoXmlElement* parent, const WChar* tag, const StringId& id)
{
    if (id.isNull())
        return;
    FidSystemScope scope;
    PoXmlElement* e = NewXmlElement();
    e->setTag(tag);
    e->setStringIdValue(id);
    parent->appendChild(e);
}

void AddCharSubElement(PoXmlElement* parent, const WChar* tag, const char* text)
{
    if (!text)
        return;
    FidSystemScope scope;
    // Allows two wide characters for each input byte, plus the zero. The "%a" below takes a narrow
    // string, not the floating-point number of standard printf.
    size_t size = 2 * std::strlen(text) + 1;
    WChar* wide = new (AllocTag{__FILE__, __LINE__, "wchar_t[ len ]", SystemNew, false}) WChar[size];
    SnprintfU(wide, size, u"%a", text);
    AddWcharSubElement(parent, tag, wide);
    delete[] wide;
}

void AddIntSubElement(PoXmlElement* parent, const WChar* tag, int value)
{
    WChar text[30];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%ld", value);
    AddWcharSubElement(parent, tag, text);
}

void AddUint64SubElement(PoXmlElement* parent, const WChar* tag, u64 value)
{
    WChar text[40];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%llu", static_cast<unsigned long long>(value));
    AddWcharSubElement(parent, tag, text);
}

void AddDoidSubElement(PoXmlElement* parent, const WChar* tag, u64 doid)
{
    // The value is printed as signed: with all bits set it becomes "-1", where AddUint64SubElement
    // would write 18446744073709551615.
    WChar text[32];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%lld", static_cast<long long>(doid));
    AddWcharSubElement(parent, tag, text);
}

void AddTripleSubElement(PoXmlElement* parent, const WChar* tag, const Triple& value)
{
    WChar text[256];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%.3lf,%.3lf,%.3lf", value.x(), value.y(), value.z());
    AddWcharSubElement(parent, tag, text);
}

void AddBoolSubElement(PoXmlElement* parent, const WChar* tag, bool value)
{
    AddWcharSubElement(parent, tag, value ? u"1" : u"0");
}

void AddDoubleSubElement(PoXmlElement* parent, const WChar* tag, double value)
{
    WChar text[192];
    SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%f", value);
    AddWcharSubElement(parent, tag, text);
}

void AddBinarySubElement(PoXmlElement* parent, const WChar* tag, const u8* data, u32 length)
{
    FidSystemScope scope;
    PoXmlElement* e = NewXmlElement();
    e->setTag(tag);
    e->setBinaryValue(data, length);
    parent->appendChild(e);
}

PoXmlElement* AddComplexSubElement(PoXmlElement* parent, const WChar* tag)
{
    FidSystemScope scope;
    PoXmlElement* e = NewXmlElement();
    e->setTag(tag);
    parent->appendChild(e);
    return e;
}

// --- Entities ----------------------------------------------------------------------------------

size_t XmlEntityEscape(WChar* dst, size_t count, const WChar* src)
{
    if (!src) {
        if (dst && count)
            dst[0] = 0;
        return 0;
    }
    // With a null dst nothing is written, and the return value is the full escaped length without
    // the zero, whatever count is. With a dst it is the length actually written.
    if (dst && count == 0)
        return 0;
    const size_t limit = count - 1;
    size_t n = 0;
    for (const WChar* p = src; *p; ++p) {
        const WChar* name = EscapeEntityName(*p);
        size_t length = name ? WcslenU(name) + 2 : 1;
        if (dst) {
            // An entity must end below the limit; a plain character may take the last place.
            bool fits = name ? n + length < limit : n + 1 <= limit;
            // Stops before the first piece that does not fit, so no entity is cut in half. For "<"
            // with count 6 the limit is 5 and 4 < 5 passes; with count 5 the test 4 < 4 fails and
            // the result is empty. A buffer sized from a counting call therefore needs that length
            // plus 2.
            if (!fits)
                break;
            if (name) {
                dst[n] = u'&';
                std::memcpy(dst + n + 1, name, (length - 2) * sizeof(WChar));
                dst[n + length - 1] = u';';
            } else {
                dst[n] = *p;
            }
        }
        n += length;
    }
    if (dst)
        dst[n] = 0;
    return n;
}

const WChar* XmlEntityEscapeStatic(const WChar* src)
{
    // Each thread has two buffers used in turn, so two results can appear in one expression, but a
    // third call overwrites the first. Output is cut to at most 2047 characters, and a null src
    // gives an empty string, not null.
    constexpr size_t kSize = 2048;
    thread_local WChar buffers[2][kSize];
    thread_local int next = 0;
    WChar* buffer = buffers[next];
    next ^= 1;
    XmlEntityEscape(buffer, kSize, src);
    return buffer;
}

void XmlEntityEscapeStringToSink(PixXmlTextSink& sink, const WChar* src)
{
    if (!src)
        return;
    // run marks the start of plain text not yet sent, so that text goes out in one call instead of
    // one per character. "a<b" is sent as "a", "&", "lt", ";", "b".
    const WChar* run = src;
    const WChar* p = src;
    for (; *p; ++p) {
        if (!NeedsEscape(p))
            continue;
        if (p > run)
            sink.appendText(run, static_cast<size_t>(p - run));
        const WChar* name = EscapeEntityName(*p);
        sink.appendText(u"&", 1);
        sink.appendText(name, WcslenU(name));
        sink.appendText(u";", 1);
        run = p + 1;
    }
    if (p > run)
        sink.appendText(run, static_cast<size_t>(p - run));
}

namespace {

class ChainSink final : public PixXmlTextSink
{
public:
    explicit ChainSink(PoPrintableTbufChain* chain) : chain_(chain) {}
    void appendText(const WChar* text, size_t length) override
    {
        chain_->appendData(text, static_cast<u32>(length * sizeof(WChar)));
    }

private:
    PoPrintableTbufChain* chain_;
};

}  // namespace

void XmlEntityEscapeStringToTbufChain(PoPrintableTbufChain* chain, const WChar* src)
{
    ChainSink sink(chain);
    XmlEntityEscapeStringToSink(sink, src);
}

void PrintXmlTagToTbufChain(PoPrintableTbufChain* chain, const WChar* tag, const WChar* text)
{
    chain->printEscapedXmlStringWithTag(text, tag);
}

bool NeedsXmlEscaping(const WChar* src)
{
    // Uses the same test as the sink writer, so false means that writer would send the text
    // unchanged. XmlEntityEscape may still change it: "&amp;" gives false here, yet becomes
    // "&amp;amp;" there.
    if (!src)
        return false;
    for (const WChar* p = src; *p; ++p)
        if (NeedsEscape(p))
            return true;
    return false;
}

bool XmlEntityUnescapeInPlace(WChar* text)
{
    if (!text)
        return false;
    // Nothing moves before the first "&".
    WChar* w = text;
    while (*w && *w != u'&')
        ++w;
    if (!*w)
        return false;
    bool replaced = false;
    // Reading and writing can share the buffer because a decoded character is shorter than its
    // reference: one unit replaces at least four, as in "&lt;", and a pair at least eight, as in
    // "&#65536;". So w never passes r.
    for (const WChar* r = w; *r;) {
        if (*r == u'&') {
            const WChar* semi;
            WChar c[2];
            int n;
            if (DecodeReference(r, &semi, c, &n)) {
                for (int i = 0; i < n; ++i)
                    *w++ = c[i];
                // Decoded text is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
                r = semi + 1;
                replaced = true;
                continue;
            }
        }
        *w++ = *r++;
    }
    *w = 0;
    // An unknown reference stays as written and does not count as a change, unlike in
    // XmlEntityUnescape.
    return replaced;
}

size_t XmlEntityUnescape(WChar* dst, size_t count, const WChar* src)
{
    if (!dst || count == 0)
        return 0;
    size_t n = 0;
    auto put = [&](WChar c) {
        if (n + 1 >= count)
            return false;
        dst[n++] = c;
        return true;
    };
    if (src) {
        for (const WChar* r = src; *r;) {
            if (*r == u'&') {
                const WChar* semi;
                WChar c[2];
                int units;
                if (DecodeReference(r, &semi, c, &units)) {
                    if (n + static_cast<size_t>(units) >= count)
                        break;
                    for (int i = 0; i < units; ++i)
                        dst[n++] = c[i];
                    r = semi + 1;
                    continue;
                }
                // All the text from the "&" to the next ";" turns into one '*', so "a&foo;b"
                // becomes "a*b". Without a later ";" the "&" is copied as plain text.
                if (semi) {
                    ZLOG(sLog, 3, u"XmlEntityUnescape - unknown entity escape '%s' encountered\n", r);
                    if (!put(u'*'))
                        break;
                    r = semi + 1;
                    continue;
                }
            }
            if (!put(*r++))
                break;
        }
    }
    dst[n] = 0;
    return n;
}

bool XmlSafe(const WChar* text)
{
    static const WChar* const kUnsafe[] = {u"&hearts;",      u"&amp;hearts;", u"&diams;",
                                           u"&amp;diamonds;", u"&amp;spades;", u"&amp;clubs;"};
    if (!text)
        return true;
    // Each listed string begins with "&", so other positions can be skipped. The comparison is
    // case-sensitive, and a text that ends early stops it at the zero.
    for (const WChar* p = text; *p; ++p) {
        if (*p != u'&')
            continue;
        for (const WChar* bad : kUnsafe) {
            size_t i = 0;
            while (bad[i] && p[i] == bad[i])
                ++i;
            if (!bad[i])
                return false;
        }
    }
    return true;
}

// --- Paths -------------------------------------------------------------------------------------

PoXmlElement* GetXmlElementAtPath(PoXmlElement* element, const WChar* path)
{
    if (!element)
        return nullptr;
    PoXmlElement* at = element;
    // Takes match 0 at each step and does not go back: if the first "a" has no "b", the path "a/b"
    // gives null even when a second "a" has one.
    if (!ForEachPathStep(path, [&at](const WChar* step) {
            at = at->nthTagElement(step, 0);
            return at != nullptr;
        }))
        return nullptr;
    return at;
}

PiXmlValue* GetXmlValueAtPath(PoXmlElement* element, const WChar* path)
{
    PoXmlElement* e = GetXmlElementAtPath(element, path);
    return e ? e->value() : nullptr;
}

const WChar* GetXmlStringValueAtPath(PoXmlElement* element, const WChar* path)
{
    PiXmlValue* v = GetXmlValueAtPath(element, path);
    return v ? v->stringValue() : nullptr;
}

bool SetXmlValueAtPath(PoXmlElement* element, const WChar* path, const WChar* text)
{
    // Checked before the walk, because the walk creates missing elements and a step that is too
    // long near the end would leave the earlier ones behind.
    if (!element || !PathStepsFit(path))
        return false;
    FidSystemScope scope;
    PoXmlElement* at = element;
    ForEachPathStep(path, [&at](const WChar* step) {
        PoXmlElement* next = at->nthTagElement(step, 0);
        if (!next)
            next = AddComplexSubElement(at, step);
        at = next;
        return true;
    });
    at->createValue()->setStringValue(text);
    return true;
}

bool CopyXmlValueAtPath_(const char* file, int line, PoXmlElement* dst, PoXmlElement* src, const WChar* path)
{
    // Checking the source path first leaves dst untouched when it is missing.
    PoXmlElement* from = GetXmlElementAtPath(src, path);
    if (!from || !dst)
        return false;
    FidSystemScope scope;
    PoXmlElement* to = dst;
    ForEachPathStep(path, [&](const WChar* step) {
        PoXmlElement* next = to->nthTagElement(step, 0);
        if (!next) {
            next = NewXmlElement_(file, line);
            next->setTag(step);
            to->appendChild(next);
        }
        to = next;
        return true;
    });
    // A source with a value gives only its string, not its children. If that value has no string,
    // the path in dst has still been created and the result is true. A source without a value is
    // copied as a whole element.
    if (PiXmlValue* v = from->value()) {
        if (const WChar* s = v->stringValue())
            to->createValue()->setStringValue(s);
    } else {
        to->copyElement(file, line, from);
    }
    return true;
}

Result CopyXmlValueWithTagReplace(PoXmlElement* dst, PoXmlElement* src, const WChar* srcTag, const WChar* newTag)
{
    // Each successful call appends a new child, unlike CopyXmlValueAtPath_, which reuses one that
    // is there. A null src gives Error, but dst must be valid.
    PoXmlElement* child = src ? src->nthTagElement(srcTag, 0) : nullptr;
    if (!child)
        return Error;
    FidSystemScope scope;
    PoXmlElement* e = NewXmlElement();
    if (PiXmlValue* v = child->value()) {
        e->setTag(newTag);
        if (const WChar* s = v->stringValue())
            e->setStringValue(s);
    } else {
        e->copyElement(__FILE__, __LINE__, child);
        e->setTag(newTag);
    }
    dst->appendChild(e);
    return Ok;
}

// --- Colour ------------------------------------------------------------------------------------

Result SearchXmlElementForColor(const PoXmlElement* element, const WChar* tag, u32* color, WChar* errorText,
                                size_t errorSize)
{
    const WChar* text = element ? element->searchTreeForStringValue(tag, -1) : nullptr;
    if (!text) {
        if (errorText && errorSize)
            SnprintfU(errorText, errorSize, u"color element '%s' is missing", tag);
        return Error;
    }
    // The prefix is optional: "#ff8000", "$FF8000" and "0xff8000" all give 0xFF8000. Short forms
    // are not expanded, so "#fff" gives 0x000FFF. *color is written only on success.
    const WChar* p = text;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X'))
        p += 2;
    else if (p[0] == u'#' || p[0] == u'$')
        p += 1;
    u32 v = 0;
    for (const WChar* q = p; *q; ++q) {
        WChar c = *q;
        int d = c >= u'0' && c <= u'9' ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : -1;
        if (d < 0) {
            if (errorText && errorSize)
                SnprintfU(errorText, errorSize, u"color is mal-formed (is '%s', expected #rrggbb)", p);
            return Error;
        }
        v = v * 16 + static_cast<u32>(d);
    }
    *color = v;
    return Ok;
}

// --- Filtered walks ----------------------------------------------------------------------------

namespace {

// Returns true when e must stay, by its own match or through a descendant. A match keeps the whole
// subtree, since nothing below it is visited. ancestors[0] to ancestors[depth - 1] is the path
// from the root down to e; later entries may be left over from other branches, so a filter must
// not rely on them.
bool PruneAt(PoXmlElement* e, int depth, PoXmlElement** ancestors, PixXmlElementFilter* filter)
{
    if (filter->matches(e, depth, ancestors))
        return true;
    bool kept = false;
    for (PoXmlElement* c = e->firstChild(); c;) {
        // Read first, because c may be removed before the loop moves on.
        PoXmlElement* next = c->nextSibling();
        bool keep = false;
        // Keeps the index inside the array. Children past the depth limit are not tested, and so
        // are removed.
        if (depth < XmlWalkMaxDepth) {
            ancestors[depth] = c;
            keep = PruneAt(c, depth + 1, ancestors, filter);
        }
        if (keep)
            kept = true;
        else
            e->removeChild(c, true);
        c = next;
    }
    return kept;
}

PoXmlElement* CopyAt(PoXmlElement* e, int depth, PoXmlElement** ancestors, PixXmlElementFilter* filter)
{
    if (filter->matches(e, depth, ancestors)) {
        PoXmlElement* copy = NewXmlElement();
        copy->copyElement(__FILE__, __LINE__, e);
        return copy;
    }
    // The match test comes first, so an element at the limit can still be copied, but its children
    // are not tried.
    if (depth >= XmlWalkMaxDepth)
        return nullptr;
    PoXmlElement* own = nullptr;
    for (PoXmlElement* c = e->firstChild(); c; c = c->nextSibling()) {
        ancestors[depth] = c;
        PoXmlElement* copied = CopyAt(c, depth + 1, ancestors, filter);
        if (!copied)
            continue;
        // The parent is made only once a child has been copied, so branches without a match leave
        // nothing behind. If only c in a/b/c matches, the copy holds a and b with their tags and
        // strings, and the full c.
        if (!own) {
            own = NewXmlElement();
            own->setTag(e->stringIdTag());
            if (const WChar* s = e->valueNoIgnoreCdataEncapsulation()->stringValue())
                own->setStringValue(s);
        }
        own->appendChild(copied);
    }
    return own;
}

}  // namespace

bool PruneXmlSubtree(PoXmlElement* root, PixXmlElementFilter* filter)
{
    PoXmlElement* ancestors[XmlWalkMaxDepth] = {};
    ancestors[0] = root;
    // True means that nothing matched, the reverse of PruneAt. The root itself is not removed;
    // without a match it stays, with no children.
    return !PruneAt(root, 1, ancestors, filter);
}

PoXmlElement* CopyFilteredSubtree(PoXmlElement* root, PixXmlElementFilter* filter)
{
    FidSystemScope scope;
    PoXmlElement* ancestors[XmlWalkMaxDepth] = {};
    ancestors[0] = root;
    return CopyAt(root, 1, ancestors, filter);
}

// --- Error elements ----------------------------------------------------------------------------

void XmlEncodeErrorCodeAndDetailsWithinXmlElement(u64 code, const WChar* details, PoXmlElement* element)
{
    AddUint64SubElement(element, u"ErrorCode", code);
    AddWcharSubElement(element, u"ErrorDetails", details);
}

void XmlEncodeErrorCodeAndDetailsWithinPrintableTbufChain(u64 code, const WChar* details, PoPrintableTbufChain* chain)
{
    chain->print(u"<%s>%llu</%s>", u"ErrorCode", static_cast<unsigned long long>(code), u"ErrorCode");
    if (!details)
        return;
    // Six characters per input character hold any escape; two more keep the last one from
    // being cut by the escaper's end rule.
    size_t size = 6 * WcslenU(details) + 2;
    // For a single quote the size is 8, so the limit is 7 and the six characters of "&quot;" pass
    // the 6 < 7 test. Empty details still produce an ErrorDetails element, unlike null.
    WChar* escaped = new (AllocTag{__FILE__, __LINE__, "wchar_t[ len ]", SystemNew, false}) WChar[size];
    XmlEntityEscape(escaped, size, details);
    chain->print(u"<%s>%s</%s>", u"ErrorDetails", escaped, u"ErrorDetails");
    delete[] escaped;
}

void XmlExtractErrorCodeAndDetailsFromXmlElement(u64* code, const WChar** details, const PoXmlElement* element)
{
    // Falls back from ErrorDetails to Error and then to a literal, so *details is not null
    // afterwards and the caller must not free it. Either out pointer may be null to skip that
    // part.
    if (details) {
        const WChar* d = element->searchTreeForStringValue(u"ErrorDetails", -1);
        if (!d)
            d = element->searchTreeForStringValue(u"Error", -1);
        *details = d ? d : u"unknown error";
    }
    if (code) {
        *code = 0;
        element->searchTreeForNumericValue(u"ErrorCode", code, -1);
    }
}

// --- Merge -------------------------------------------------------------------------------------

void MergeXmlTrees(const char* file, int line, PoXmlElement* dst, const PoXmlElement* src)
{
    FidSystemScope scope;
    struct Pair
    {
        PoXmlElement* dst;
        const PoXmlElement* src;
    };
    std::vector<Pair> work;
    work.push_back({dst, src});
    while (!work.empty()) {
        Pair p = work.back();
        work.pop_back();
        const PiXmlValue* v = p.src->value();
        const WChar* s = v ? v->stringValue() : nullptr;
        // The src value wins even when it is absent: a src element with no string resets the dst
        // value to the null id.
        if (s)
            p.dst->createValue()->setStringValue(s);
        else
            p.dst->createValue()->setStringIdValue(StringIdNull);
        size_t mark = work.size();
        for (const PoXmlElement* c = p.src->firstChild(); c; c = c->nextSibling()) {
            if (c->isCdata())
                continue;
            const WChar* tag = c->tag();
            PoXmlElement* match = nullptr;
            if (tag && WcslenU(tag) < PoXmlIterator::TagFilterCapacity) {
                PoXmlIterator it(p.dst);
                it.setTagFilter(tag);
                // The first element found with the tag is the match. Copies are appended during
                // this loop, so a second src child with the same tag finds the copy of the first
                // and is merged into it, its value winning.
                match = it.next();
            }
            if (match) {
                work.push_back({match, c});
            } else {
                PoXmlElement* copy = NewXmlElement_(file, line);
                copy->setTag(c->stringIdTag());
                p.dst->appendChild(copy);
                copy->copyElement(file, line, c);
            }
        }
        // The last pair in is the first out, so the new ones are reversed to keep document order:
        // A, B becomes B, A and A is popped first. mark is an index because push_back may move the
        // storage.
        std::reverse(work.begin() + static_cast<std::ptrdiff_t>(mark), work.end());
    }
}
