// Data-driven format strings: user-visible texts registered once by their English description
// ("$name" placeholders) and a sample query naming the arguments with their printf conversions
// ("num=%d&class=%s"). Rows of static data reword or translate them; a text without a row reads
// "*NO DATA*: " followed by its description with the arguments in place.
//
//     static const _dataDrivenSprintfHandle* sGreeting =
//         RegisterDataDrivenSprintfHandle(u"Hello $name, you have $count items", u"name=%s&count=%d");
//     DataDrivenFormatter f;
//     f.setHandle(sGreeting);
//     f.setArg(u"name", u"Ann");
//     f.setArg(u"count", 3);
//     StringId text = f.format();
#pragma once

#include "DataDriven/StaticDataHelper.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <string>
#include <vector>

// Most argument names of one text, and the characters of a name that are kept.
constexpr u32 DataDrivenMaxArgs = 512;
constexpr size_t DataDrivenMaxNameLength = 31;
// Characters (terminator included) of the default format, of formatted texts and of one argument
// formatted by its conversion.
constexpr size_t DataDrivenDefaultFormatSize = 256;
constexpr size_t DataDrivenFormatBufferSize = 2048;
constexpr size_t DataDrivenArgBufferSize = 128;

// The conversions a sample query declares, read once: each key in its lookup form (lower case),
// the conversion, whether data may not use it, and the kind of value it takes.
struct DataDrivenConversions
{
    enum class Kind : u8 { Text, Signed, Unsigned, Double };
    struct Entry
    {
        std::u16string key;
        std::u16string text;
        bool refused;
        Kind wanted;
    };
    StringId sampleQuery;  // the query they were read from
    std::vector<Entry> entries;
};

// One registered text. A handle stays valid for the life of the process.
struct _dataDrivenSprintfHandle
{
    StringId shortDescription;
    StringId sampleQuery;
    // StringHashPortable of the short description: the key of the table and of the rows.
    u32 portableId = 0;
    // The format applied; null until a row is read or the default is built.
    StringId formatString;
    // Only while a row is read: its key order, pointing into the row.
    const WChar* keyOrderText = nullptr;
    std::vector<StringId> argNames;
    // The sample query's conversions, for the formatters of the text.
    std::shared_ptr<const DataDrivenConversions> conversions;
};
using DataDrivenFormatEntry = _dataDrivenSprintfHandle;

struct DataDrivenFormatTraits
{
    static u32 key(const DataDrivenFormatEntry& e) { return e.portableId; }
    static bool same(const DataDrivenFormatEntry& a, const DataDrivenFormatEntry& b) { return a.portableId == b.portableId; }
};
using DataDrivenFormatTable = RegisteredDataTable<DataDrivenFormatEntry, DataDrivenFormatTraits>;

// The table of every registered text, made on first use.
ZAMTA_NETCLIENT_API DataDrivenFormatTable& DataDrivenSprintfTable();

// Registers a text (or returns the entry already registered under its portable id, unchanged).
ZAMTA_NETCLIENT_API _dataDrivenSprintfHandle* RegisterDataDrivenSprintfHandle(const WChar* shortDescription,
                                                                             const WChar* sampleQuery);
ZAMTA_NETCLIENT_API _dataDrivenSprintfHandle* DataDrivenSprintfHandleFromPortableHandle(u32 portableId);
ZAMTA_NETCLIENT_API u32 PortableDataDrivenSprintfHandle(const _dataDrivenSprintfHandle* handle);

// Formats the handle's current format with the named arguments (name to text) into out (size
// characters with the terminator); returns the characters written. A name without a value
// prints "(null)".
ZAMTA_NETCLIENT_API int DataDrivenSnprintfU(WChar* out, size_t size, _dataDrivenSprintfHandle* handle,
                                            const PoxHttpQuery& namedArgs);
ZAMTA_NETCLIENT_API StringId StringIdDataDrivenSprintf(_dataDrivenSprintfHandle* handle, const PoxHttpQuery& namedArgs);

// How DataDrivenSubstitute writes the substituted values.
enum class DataDrivenEscape : u8
{
    None,
    // Percent-encoded: values inside URLs, service commands and query strings.
    Url,
    // '\' before '\', '"', '\'', ';', '&', '|' and '='; control characters become spaces.
    GuiCommand,
};

// Replaces each "$name" of text with the name's value in namedArgs ("(null)" when it has none),
// as far as size allows; returns the characters written. The output is always terminated.
ZAMTA_NETCLIENT_API int DataDrivenSubstitute(WChar* out, size_t size, const WChar* text, const PoxHttpQuery& namedArgs,
                                             DataDrivenEscape escape = DataDrivenEscape::None);

// Copies a format that came from data, turning every conversion that a data format may not use
// into literal text (its "%" doubled). Allowed: flags "-+0'", width, precision, "l", "ll", "L"
// or "q", and d u x c e f g s a p %. True when the format was changed.
ZAMTA_NETCLIENT_API bool DataDrivenSafeFormat(const WChar* format, std::u16string* out);

// Arguments of one formatting of a handle.
class ZAMTA_NETCLIENT_API DataDrivenFormatter
{
public:
    DataDrivenFormatter() = default;
    explicit DataDrivenFormatter(_dataDrivenSprintfHandle* handle) { setHandle(handle); }

    void setHandle(_dataDrivenSprintfHandle* handle);
    _dataDrivenSprintfHandle* handle() const { return handle_; }

    // Sets the named argument, formatted by the conversion the sample query declares for it. A
    // value of another kind than the conversion takes is converted and the mismatch logged; a
    // name the sample query does not declare is logged and stored with a plain conversion.
    void setArg(const WChar* name, const WChar* text);
    void setArg(const WChar* name, const StringId& text) { setArg(name, text.chars()); }
    void setArg(const WChar* name, s64 value);
    void setArg(const WChar* name, u64 value);
    void setArg(const WChar* name, int value) { setArg(name, static_cast<s64>(value)); }
    void setArg(const WChar* name, unsigned value) { setArg(name, static_cast<u64>(value)); }
    void setArg(const WChar* name, double value);

    StringId format() const;
    int format(WChar* out, size_t size) const;
    const PoxHttpQuery& namedArgs() const { return namedArgs_; }

    // The formatter as a heap object given to a consumer that releases it.
    void deleteMe() { delete this; }

private:
    using ArgKind = DataDrivenConversions::Kind;
    // The declared conversion of name, or null.
    const WChar* declared(const WChar* name, ArgKind given) const;
    void store(const WChar* name, const WChar* text);
    void setNumber(const WChar* name, ArgKind given, s64 i, u64 u, double d);

    _dataDrivenSprintfHandle* handle_ = nullptr;
    std::shared_ptr<const DataDrivenConversions> conversions_;
    PoxHttpQuery namedArgs_;
};

// The static-data service of the registered texts ("DataDrivenSprintf").
using PoxDataDrivenSprintfServiceFactory = PixStaticDataServiceFactory;
ZAMTA_NETCLIENT_API PoxDataDrivenSprintfServiceFactory* NewDataDrivenSprintfServiceFactory();

// Reads one row of the texts' static data into the table (the service's row reader).
ZAMTA_NETCLIENT_API void DataDrivenSprintfReadRow(const PoXmlElement* row, bool onlyRegisteredRows);
