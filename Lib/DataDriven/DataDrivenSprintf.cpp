#include "DataDriven/DataDrivenSprintf.h"

#include "HttpQuery/HttpQueryFunctions.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/HashFunctions.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"DataDriven");

bool IsNameChar(WChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The "$name" at text (past the '$'): its kept part, and where the whole run ends.
const WChar* ReadName(const WChar* text, std::u16string* name)
{
    const WChar* end = text;
    while (IsNameChar(*end))
        ++end;
    const size_t length = static_cast<size_t>(end - text);
    name->assign(text, length < DataDrivenMaxNameLength ? length : DataDrivenMaxNameLength);
    return end;
}

// An output of fixed room that drops what does not fit (one unit is kept for the terminator).
class Output
{
public:
    Output(WChar* out, size_t size) : out_(out), size_(size) {}
    void put(WChar c)
    {
        if (size_ > 0 && n_ + 1 < size_)
            out_[n_++] = c;
    }
    void put(const WChar* text)
    {
        while (*text != 0)
            put(*text++);
    }
    // Puts the units only when all fit.
    void putWhole(const WChar* text, size_t length)
    {
        if (size_ > 0 && n_ + length < size_) {
            for (size_t i = 0; i < length; ++i)
                out_[n_++] = text[i];
        }
    }
    int finish()
    {
        if (size_ > 0)
            out_[n_] = 0;
        return static_cast<int>(n_);
    }

private:
    WChar* out_;
    size_t size_;
    size_t n_ = 0;
};

void BuildDefaultFormat(_dataDrivenSprintfHandle* handle)
{
    WChar buffer[DataDrivenDefaultFormatSize];
    Output out(buffer, DataDrivenDefaultFormatSize);
    out.put(u"*NO DATA*: ");
    handle->argNames.clear();
    const WChar* p = handle->shortDescription.chars();
    std::u16string name;
    while (p != nullptr && *p != 0) {
        if (*p != u'$') {
            // The description is text, not a format: a '%' in it prints as itself.
            if (*p == u'%')
                out.putWhole(u"%%", 2);
            else
                out.put(*p);
            ++p;
            continue;
        }
        p = ReadName(p + 1, &name);
        if (handle->argNames.size() < DataDrivenMaxArgs)
            handle->argNames.push_back(StringId(name.c_str(), static_cast<int>(name.size())));
        out.putWhole(u"%s", 2);
    }
    out.finish();
    handle->formatString = StringId(buffer);
}

DataDrivenFormatTable* MakeTable()
{
    // Never destroyed: handles are used by static objects until the process ends.
    return new DataDrivenFormatTable;
}

}  // namespace

DataDrivenFormatTable& DataDrivenSprintfTable()
{
    static DataDrivenFormatTable* table = MakeTable();
    return *table;
}

namespace {

// The kind of value a conversion takes, from its last unit.
DataDrivenConversions::Kind WantedKind(const WChar* conversion)
{
    using Kind = DataDrivenConversions::Kind;
    const size_t n = WcslenU(conversion);
    const WChar c = n > 0 ? conversion[n - 1] : 0;
    if (c == u'd' || c == u'c')
        return Kind::Signed;
    if (c == u'u' || c == u'x' || c == u'p')
        return Kind::Unsigned;
    if (c == u'e' || c == u'f' || c == u'g')
        return Kind::Double;
    return Kind::Text;
}

// "%d" of a value: its low 32 bits as a signed number, as the formatting engine prints it.
void FormatPlainD(WChar* out, s64 value)
{
    const s32 v = static_cast<s32>(static_cast<u32>(value));
    u32 mag = v < 0 ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
    WChar digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<WChar>(u'0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    if (v < 0)
        *out++ = u'-';
    while (n > 0)
        *out++ = digits[--n];
    *out = 0;
}

std::shared_ptr<const DataDrivenConversions> ReadConversions(const StringId& sampleQuery)
{
    auto read = std::make_shared<DataDrivenConversions>();
    read->sampleQuery = sampleQuery;
    PoxHttpQuery formats;
    formats.setUnescapedQueryString(sampleQuery.chars());
    read->entries.reserve(formats.numKeys());
    std::u16string safe;
    for (const auto* pair = formats.firstPair(); pair != nullptr; pair = PoxHttpQuery::nextPair(pair)) {
        const WChar* conversion = PoxHttpQuery::pairValue(pair);
        read->entries.push_back(DataDrivenConversions::Entry{PoxHttpQuery::pairKey(pair), conversion,
                                                             DataDrivenSafeFormat(conversion, &safe),
                                                             WantedKind(conversion)});
    }
    return read;
}

// The first entry whose key is the lookup form of name (lower case, at most the query's longest
// lookup key), as the sample query's own lookup finds it.
const DataDrivenConversions::Entry* FindConversion(const DataDrivenConversions& conversions, const WChar* name)
{
    if (name == nullptr)
        return nullptr;
    constexpr size_t kMax = PoxHttpQuery::LookupKeyMaxLength;
    for (const DataDrivenConversions::Entry& e : conversions.entries) {
        const WChar* key = e.key.c_str();
        size_t i = 0;
        while (i < kMax && name[i] != 0) {
            const WChar c = name[i];
            const WChar folded = c < 0x80 ? (c >= u'A' && c <= u'Z' ? static_cast<WChar>(c + 32) : c) : towlowerU(c);
            if (key[i] != folded)
                break;
            ++i;
        }
        if (key[i] == 0 && (i == kMax || name[i] == 0))
            return &e;
    }
    return nullptr;
}

}  // namespace

_dataDrivenSprintfHandle* RegisterDataDrivenSprintfHandle(const WChar* shortDescription, const WChar* sampleQuery)
{
    _dataDrivenSprintfHandle entry;
    entry.shortDescription = StringId(shortDescription != nullptr ? shortDescription : u"");
    entry.sampleQuery = StringId(sampleQuery != nullptr ? sampleQuery : u"");
    entry.portableId = StringHashPortable(entry.shortDescription.chars(), -1);
    entry.conversions = ReadConversions(entry.sampleQuery);
    return DataDrivenSprintfTable().add(entry);
}

_dataDrivenSprintfHandle* DataDrivenSprintfHandleFromPortableHandle(u32 portableId)
{
    return DataDrivenSprintfTable().findKey(portableId);
}

u32 PortableDataDrivenSprintfHandle(const _dataDrivenSprintfHandle* handle)
{
    return handle != nullptr ? handle->portableId : 0;
}

int DataDrivenSnprintfU(WChar* out, size_t size, _dataDrivenSprintfHandle* handle, const PoxHttpQuery& namedArgs)
{
    if (handle == nullptr) {
        Output empty(out, size);
        return empty.finish();
    }
    if (handle->formatString.isNull()) {
        ZLOG(sLog, 2, u"tag=7938af8c Error in DataDrivenSnprintfU: %s\n", handle->shortDescription);
        BuildDefaultFormat(handle);
    }
    // The values are passed as they stand, not interned: the engine's array form sees them through
    // its text callback, so only "%s" takes an argument and a missing one prints "(null)".
    const size_t count = handle->argNames.size();
    const WChar* small[8];
    std::vector<const WChar*> large;
    const WChar** texts = small;
    if (count > 8) {
        large.resize(count);
        texts = large.data();
    }
    for (size_t i = 0; i < count; ++i)
        texts[i] = namedArgs.value(handle->argNames[i].chars());
    PrintfArgSource source;
    source.isArgList = false;
    source.idCount = static_cast<int>(count);
    source.ids = reinterpret_cast<const StringId*>(texts);
    source.idText = [](const StringId* ids, int index) { return reinterpret_cast<const WChar* const*>(ids)[index]; };
    return VsnprintfU(out, size, handle->formatString.chars(), source);
}

StringId StringIdDataDrivenSprintf(_dataDrivenSprintfHandle* handle, const PoxHttpQuery& namedArgs)
{
    WChar buffer[DataDrivenFormatBufferSize];
    DataDrivenSnprintfU(buffer, DataDrivenFormatBufferSize, handle, namedArgs);
    return StringId(buffer);
}

int DataDrivenSubstitute(WChar* out, size_t size, const WChar* text, const PoxHttpQuery& namedArgs,
                         DataDrivenEscape escape)
{
    Output o(out, size);
    std::u16string name;
    WChar encoded[DataDrivenFormatBufferSize];
    while (text != nullptr && *text != 0) {
        if (*text != u'$') {
            o.put(*text++);
            continue;
        }
        text = ReadName(text + 1, &name);
        const WChar* value = namedArgs.value(name.c_str());
        if (value == nullptr) {
            o.put(u"(null)");
            continue;
        }
        switch (escape) {
        case DataDrivenEscape::None:
            o.put(value);
            break;
        case DataDrivenEscape::Url:
            // A value whose encoding does not fit is cut before the first escape that does not.
            UrlQueryEncode(encoded, DataDrivenFormatBufferSize, value, 0);
            o.put(encoded);
            break;
        case DataDrivenEscape::GuiCommand:
            for (const WChar* v = value; *v != 0; ++v) {
                const WChar c = *v;
                if (c < 0x20 || c == 0x7F) {
                    o.put(u' ');
                } else if (c == u'\\' || c == u'"' || c == u'\'' || c == u';' || c == u'&' || c == u'|' || c == u'=') {
                    const WChar pair[2] = {u'\\', c};
                    o.putWhole(pair, 2);
                } else {
                    o.put(c);
                }
            }
            break;
        }
    }
    return o.finish();
}

bool DataDrivenSafeFormat(const WChar* format, std::u16string* out)
{
    out->clear();
    bool changed = false;
    const WChar* p = format;
    while (p != nullptr && *p != 0) {
        if (*p != u'%') {
            out->push_back(*p++);
            continue;
        }
        const WChar* q = p + 1;
        while (*q == u'-' || *q == u'+' || *q == u'0' || *q == u'\'')
            ++q;
        while (*q >= u'0' && *q <= u'9')
            ++q;
        if (*q == u'.') {
            ++q;
            while (*q >= u'0' && *q <= u'9')
                ++q;
        }
        if (*q == u'l') {
            ++q;
            if (*q == u'l')
                ++q;
        } else if (*q == u'L' || *q == u'q') {
            ++q;
        }
        const WChar c = *q;
        const bool ok = c == u'd' || c == u'u' || c == u'x' || c == u'c' || c == u'e' || c == u'f' || c == u'g' ||
                        c == u's' || c == u'a' || c == u'p' || (c == u'%' && q == p + 1);
        if (ok) {
            out->append(p, q + 1);
            p = q + 1;
        } else {
            // Printed as it stands: the '%' doubled, the rest copied as text.
            out->append(u"%%");
            ++p;
            changed = true;
        }
    }
    return changed;
}

void DataDrivenSprintfReadRow(const PoXmlElement* row, bool onlyRegisteredRows)
{
    static const BindStructToXml<DataDrivenFormatEntry> binding{
        {u"DDSHASH", BindKind::Unsigned, 0, [](DataDrivenFormatEntry& e) -> void* { return &e.portableId; }},
        {u"FORMAT_STRING", BindKind::String, BindSkipWrite,
         [](DataDrivenFormatEntry& e) -> void* { return &e.formatString; }},
        {u"KEY_ORDER_QUERY", BindKind::Text, BindSkipWrite,
         [](DataDrivenFormatEntry& e) -> void* { return &e.keyOrderText; }},
        {u"ShortDesc", BindKind::String, BindSkipRead,
         [](DataDrivenFormatEntry& e) -> void* { return &e.shortDescription; }},
        {u"SampleQuery", BindKind::String, BindSkipRead,
         [](DataDrivenFormatEntry& e) -> void* { return &e.sampleQuery; }},
    };
    StaticDataReadRow(DataDrivenSprintfTable(), binding, row, onlyRegisteredRows,
                      [](DataDrivenFormatEntry& e, const PoXmlElement*) {
                          e.argNames.clear();
                          if (e.keyOrderText != nullptr) {
                              PoxHttpQuery order;
                              order.setQueryString(e.keyOrderText);
                              std::vector<const WChar*> keys(DataDrivenMaxArgs);
                              u32 count = DataDrivenMaxArgs;
                              if (order.multiValues(u"key", keys.data(), &count)) {
                                  for (u32 i = 0; i < count; ++i)
                                      e.argNames.push_back(StringId(keys[i]));
                              }
                          }
                          e.keyOrderText = nullptr;
                          if (!e.formatString.isNull()) {
                              std::u16string safe;
                              if (DataDrivenSafeFormat(e.formatString.chars(), &safe)) {
                                  ZLOG(sLog, 2, u"Format of text %u holds a conversion data may not use; printed as text: %s\n",
                                       e.portableId, e.formatString);
                                  e.formatString = StringId(safe.c_str());
                              }
                          }
                      });
}

// --- DataDrivenFormatter ---

void DataDrivenFormatter::setHandle(_dataDrivenSprintfHandle* handle)
{
    handle_ = handle;
    conversions_.reset();
    if (handle == nullptr)
        return;
    // A handle whose sample query was changed after it was registered has its conversions read anew.
    if (handle->conversions != nullptr && handle->conversions->sampleQuery == handle->sampleQuery)
        conversions_ = handle->conversions;
    else
        conversions_ = ReadConversions(handle->sampleQuery);
}

const WChar* DataDrivenFormatter::declared(const WChar* name, ArgKind given) const
{
    const DataDrivenConversions::Entry* read = conversions_ != nullptr ? FindConversion(*conversions_, name) : nullptr;
    if (read == nullptr) {
        ZLOG(sLog, 3, u"DataDrivenFormatter::setArg: '%s' is not an argument of '%s'\n", name,
             handle_ != nullptr ? handle_->shortDescription.chars() : u"");
        return nullptr;
    }
    const WChar* conversion = read->text.c_str();
    if (read->refused) {
        ZLOG(sLog, 3, u"DataDrivenFormatter::setArg: '%s' declares the conversion '%s', which is not taken\n", name,
             conversion);
        return nullptr;
    }
    const ArgKind wanted = read->wanted;
    const bool numeric = given != ArgKind::Text && wanted != ArgKind::Text;
    if (wanted != given && !(numeric && given != ArgKind::Double && wanted != ArgKind::Double)) {
        ZLOG(sLog, 3, u"DataDrivenFormatter::setArg: '%s' declares '%s', given a value of another kind\n", name,
             conversion);
        if (!numeric)
            return nullptr;
    }
    return conversion;
}

void DataDrivenFormatter::store(const WChar* name, const WChar* text)
{
    if (name != nullptr)
        namedArgs_.setValue(name, text != nullptr ? text : u"", true);
}

void DataDrivenFormatter::setArg(const WChar* name, const WChar* text)
{
    const WChar* conversion = declared(name, ArgKind::Text);
    if (conversion == nullptr || std::u16string_view(conversion) == u"%s") {
        store(name, text);
        return;
    }
    WChar buffer[DataDrivenArgBufferSize];
    SnprintfU(buffer, DataDrivenArgBufferSize, conversion, text != nullptr ? text : u"");
    store(name, buffer);
}

void DataDrivenFormatter::setNumber(const WChar* name, ArgKind given, s64 i, u64 u, double d)
{
    const WChar* conversion = declared(name, given);
    WChar buffer[DataDrivenArgBufferSize];
    if (conversion == nullptr) {
        if (given == ArgKind::Signed)
            SnprintfU(buffer, DataDrivenArgBufferSize, u"%lld", static_cast<long long>(i));
        else if (given == ArgKind::Unsigned)
            SnprintfU(buffer, DataDrivenArgBufferSize, u"%llu", static_cast<unsigned long long>(u));
        else
            SnprintfU(buffer, DataDrivenArgBufferSize, u"%g", d);
    } else {
        const WChar c = conversion[WcslenU(conversion) - 1];
        if (c == u'e' || c == u'f' || c == u'g') {
            const double v = given == ArgKind::Double ? d : given == ArgKind::Signed ? static_cast<double>(i)
                                                                                    : static_cast<double>(u);
            SnprintfU(buffer, DataDrivenArgBufferSize, conversion, v);
        } else if (given == ArgKind::Signed && std::u16string_view(conversion) == u"%d") {
            FormatPlainD(buffer, i);
        } else if (given == ArgKind::Unsigned) {
            SnprintfU(buffer, DataDrivenArgBufferSize, conversion, static_cast<unsigned long long>(u));
        } else {
            const long long v = given == ArgKind::Double ? static_cast<long long>(d) : static_cast<long long>(i);
            SnprintfU(buffer, DataDrivenArgBufferSize, conversion, v);
        }
    }
    store(name, buffer);
}

void DataDrivenFormatter::setArg(const WChar* name, s64 value)
{
    setNumber(name, ArgKind::Signed, value, 0, 0.0);
}

void DataDrivenFormatter::setArg(const WChar* name, u64 value)
{
    setNumber(name, ArgKind::Unsigned, 0, value, 0.0);
}

void DataDrivenFormatter::setArg(const WChar* name, double value)
{
    setNumber(name, ArgKind::Double, 0, 0, value);
}

StringId DataDrivenFormatter::format() const
{
    return StringIdDataDrivenSprintf(handle_, namedArgs_);
}

int DataDrivenFormatter::format(WChar* out, size_t size) const
{
    return DataDrivenSnprintfU(out, size, handle_, namedArgs_);
}
