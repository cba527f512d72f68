// Writes the English static-data tables of the registered texts and system messages:
//
//     DataDrivenTables <folder>
//
// writes <folder>/data_driven_sprintf.en.xml (one row per registered text: its description,
// without its category prefix, as the format, each "$name" becoming "%s", and the names in
// order as the key order; the body of a registered system message is worded as the message's
// description) and <folder>/data_driven_sysmesg.en.xml (one row per registered system message,
// enabled, without answers). The registries are filled by the libraries' static
// initialisers, so the program only has to link them.
#include "DataDriven/DataDrivenSprintf.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

// Texts of the client program's modules, registered here as those modules do, so that the tables
// hold their rows too in a build whose tool does not link the program's modules.
struct ProgramText
{
    const char16_t* description;
    const char16_t* sampleQuery;
};
const ProgramText kProgramTexts[] = {
    {u"System Message: You Have a ZamtaMatch.", u"avatarName=%s"},
};

// Prefixes that only sort a description into its category.
const char16_t* const kCategoryPrefixes[] = {u"CommonWord: ", u"Dialog Title: ", u"Dialog Text: "};

bool IsNameChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

std::u16string Escaped(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

std::u16string Number(unsigned long long value)
{
    std::u16string out;
    for (char c : std::to_string(value))
        out.push_back(static_cast<char16_t>(c));
    return out;
}

void Element(std::u16string& out, const char16_t* tag, const std::u16string& text)
{
    out += u"<";
    out += tag;
    out += u">";
    out += Escaped(text);
    out += u"</";
    out += tag;
    out += u">";
}

std::u16string FormatRow(const DataDrivenFormatEntry& e, const std::unordered_map<u32, std::u16string>& bodies)
{
    std::u16string description = e.shortDescription.chars() != nullptr ? e.shortDescription.chars() : u"";
    if (const auto body = bodies.find(e.portableId); body != bodies.end())
        description = body->second;
    for (const char16_t* prefix : kCategoryPrefixes) {
        const std::u16string p(prefix);
        if (description.compare(0, p.size(), p) == 0) {
            description.erase(0, p.size());
            break;
        }
    }
    std::u16string format;
    std::u16string keys;
    for (size_t i = 0; i < description.size();) {
        const char16_t c = description[i];
        if (c != u'$') {
            format += c == u'%' ? u"%%" : std::u16string(1, c);
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < description.size() && IsNameChar(description[end]))
            ++end;
        std::u16string name = description.substr(i + 1, end - i - 1);
        if (name.size() > DataDrivenMaxNameLength)
            name.resize(DataDrivenMaxNameLength);
        if (!keys.empty())
            keys += u"&";
        keys += u"key=" + name;
        format += u"%s";
        i = end;
    }
    std::u16string row = u"<Row>";
    Element(row, u"DDSHASH", Number(e.portableId));
    Element(row, u"FORMAT_STRING", format);
    if (!keys.empty())
        Element(row, u"KEY_ORDER_QUERY", keys);
    return row + u"</Row>\n";
}

std::u16string SysMesgRow(const _dataDrivenSysMesgHandle& e)
{
    std::u16string row = u"<Row>";
    Element(row, u"SHORTNAME", e.shortName.chars() != nullptr ? e.shortName.chars() : u"");
    Element(row, u"Description", e.description.chars() != nullptr ? e.description.chars() : u"");
    Element(row, u"MessageBodyHandle", Number(e.bodyHandle));
    Element(row, u"TIMEOUT", u"0");
    Element(row, u"ENABLED", u"1");
    return row + u"</Row>\n";
}

bool Write(const std::string& path, const std::u16string& text)
{
    std::string bytes(text.size() * 3, '\0');
    const u32 n = ConvertWcharToUtf8(bytes.data(), static_cast<u32>(bytes.size()), text.c_str(),
                                     static_cast<u32>(text.size()));
    bytes.resize(n);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const ProgramText& text : kProgramTexts)
        RegisterDataDrivenSprintfHandle(text.description, text.sampleQuery);
    // A message's body is registered under "System Message Body: <name>"; its words are the
    // message's description.
    std::unordered_map<u32, std::u16string> bodies;
    DataDrivenSysMesgTableInstance().forEach([&](_dataDrivenSysMesgHandle& e) {
        if (e.description.chars() != nullptr && e.description.chars()[0] != 0)
            bodies.emplace(e.bodyHandle, e.description.chars());
    });
    std::u16string formats = u"<DataDrivenSprintf>\n";
    DataDrivenSprintfTable().forEach([&](DataDrivenFormatEntry& e) { formats += FormatRow(e, bodies); });
    formats += u"</DataDrivenSprintf>\n";
    std::u16string messages = u"<DataDrivenSysMesg>\n";
    DataDrivenSysMesgTableInstance().forEach([&](_dataDrivenSysMesgHandle& e) { messages += SysMesgRow(e); });
    messages += u"</DataDrivenSysMesg>\n";
    if (!Write(folder + "/data_driven_sprintf.en.xml", formats) ||
        !Write(folder + "/data_driven_sysmesg.en.xml", messages)) {
        std::fprintf(stderr, "%s: cannot write the tables into %s\n", argv[0], folder.c_str());
        return 1;
    }
    return 0;
}
