// Registered texts, their default formats, rows of static data and the formatter.
#include "DataDriven/DataDrivenSprintf.h"

#include "FakeXmlSource.h"
#include "NarrowText.h"
#include "TestLogCapture.h"
#include "ZamtaCore/HashFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string N(const WChar* text) { return NarrowText(text); }
std::string N(const StringId& id) { return NarrowText(id.chars()); }

// Loads rows through the service, as the application does.
void LoadRows(const std::u16string& rows)
{
    FakeXmlSource source;
    source.document = u"<Rows>" + rows + u"</Rows>";
    PixStaticDataServiceFactory* service = NewDataDrivenSprintfServiceFactory();
    service->setXmlSource(&source);
    service->setXmlSourceName(u"/Resources/Messages/data_driven_sprintf.en.xml");
    service->loadStaticData();
    service->deleteMe();
}

std::u16string Row(u32 hash, const std::u16string& format, const std::u16string& keys)
{
    std::u16string hex;
    for (char c : std::to_string(hash))
        hex.push_back(static_cast<char16_t>(c));
    std::u16string row = u"<Row><DDSHASH>" + hex + u"</DDSHASH><FORMAT_STRING>" + format + u"</FORMAT_STRING>";
    if (!keys.empty())
        row += u"<KEY_ORDER_QUERY>" + keys + u"</KEY_ORDER_QUERY>";
    return row + u"</Row>";
}

TEST(DataDrivenSprintf, PortableIdIsTheCrcOfTheUtf16Description)
{
    EXPECT_EQ(StringHashPortable(u"CommonWord: Ok", -1), 0x7F3D4F85u);
    _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(u"CommonWord: Ok", u"");
    EXPECT_EQ(PortableDataDrivenSprintfHandle(h), 0x7F3D4F85u);
    EXPECT_EQ(DataDrivenSprintfHandleFromPortableHandle(0x7F3D4F85u), h);
    EXPECT_EQ(DataDrivenSprintfHandleFromPortableHandle(0x12345678u), nullptr);
}

TEST(DataDrivenSprintf, RegisteringTwiceKeepsTheFirstEntry)
{
    _dataDrivenSprintfHandle* a = RegisterDataDrivenSprintfHandle(u"Test: twice $x", u"x=%s");
    _dataDrivenSprintfHandle* b = RegisterDataDrivenSprintfHandle(u"Test: twice $x", u"x=%d");
    EXPECT_EQ(a, b);
    EXPECT_EQ(N(b->sampleQuery), "x=%s");
}

TEST(DataDrivenSprintf, DefaultFormatMarksTheDescriptionAndLogsOnce)
{
    TestLogCapture log(u"DataDriven");
    _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(u"Test: $name has $count items", u"name=%s&count=%d");
    DataDrivenFormatter f(h);
    f.setArg(u"name", u"Ann");
    f.setArg(u"count", 3);
    EXPECT_EQ(N(f.format()), "*NO DATA*: Test: Ann has 3 items");
    EXPECT_EQ(N(f.format()), "*NO DATA*: Test: Ann has 3 items");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(N(log.lines[0].message.c_str()), "tag=7938af8c Error in DataDrivenSnprintfU: Test: $name has $count items\n");
    EXPECT_EQ(log.lines[0].priority, 2);
}

TEST(DataDrivenSprintf, DefaultFormatEdgeCases)
{
    struct Case
    {
        const WChar* description;
        const char* text;
        std::vector<std::string> names;
    };
    const std::u16string forty(40, u'n');
    const std::u16string longText = u"Test: " + std::u16string(300, u'a') + u"$tail";
    const std::u16string fortyDesc = u"Test: $" + forty + u"!";
    const Case cases[] = {
        {u"Test: cost $ here", "*NO DATA*: Test: cost (null) here", {""}},
        {fortyDesc.c_str(), "*NO DATA*: Test: (null)!", {std::string(31, 'n')}},
        {u"Test: 50% of $x", "*NO DATA*: Test: 50% of (null)", {"x"}},
    };
    for (const Case& c : cases) {
        _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(c.description, u"");
        WChar out[300];
        DataDrivenSnprintfU(out, 300, h, PoxHttpQuery());
        EXPECT_EQ(N(out), c.text) << N(c.description);
        std::vector<std::string> names;
        for (const StringId& id : h->argNames)
            names.push_back(N(id));
        EXPECT_EQ(names, c.names) << N(c.description);
    }
    // Cut at 256 characters with the terminator, but the placeholder after the cut still counts.
    _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(longText.c_str(), u"");
    WChar out[400];
    DataDrivenSnprintfU(out, 400, h, PoxHttpQuery());
    EXPECT_EQ(std::u16string(out).size(), 255u);
    ASSERT_EQ(h->argNames.size(), 1u);
    EXPECT_EQ(N(h->argNames[0]), "tail");
}

TEST(DataDrivenSprintf, RowsRewordAndReorderArguments)
{
    _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(u"Test: $a then $b", u"a=%s&b=%s");
    LoadRows(Row(h->portableId, u"B=%s, A=%s", u"key=b&amp;key=a"));
    DataDrivenFormatter f(h);
    f.setArg(u"a", u"one");
    f.setArg(u"b", u"two");
    f.setArg(u"unused", u"x");
    EXPECT_EQ(N(f.format()), "B=two, A=one");

    // The later of two rows with the same key wins; a row without key order takes no arguments.
    LoadRows(Row(h->portableId, u"first %s", u"key=a") + Row(h->portableId, u"second", u""));
    EXPECT_EQ(N(f.format()), "second");
    EXPECT_TRUE(h->argNames.empty());
}

TEST(DataDrivenSprintf, UnregisteredRowsAreLoggedAndIgnored)
{
    TestLogCapture log(u"StaticDataHelper");
    const size_t before = DataDrivenSprintfTable().size();
    LoadRows(Row(0xABCDEF01u, u"stray", u"") + u"<Row><FORMAT_STRING>no key</FORMAT_STRING></Row><Other>x</Other>");
    EXPECT_EQ(DataDrivenSprintfTable().size(), before);
    int invalid = 0;
    for (const auto& line : log.lines) {
        const std::string text = N(line.message.c_str());
        if (text.rfind("Invalid xml data (no such registered item: ", 0) == 0)
            ++invalid;
    }
    EXPECT_EQ(invalid, 2);
}

TEST(DataDrivenSprintf, DataFormatsCannotReachPastTheirArguments)
{
    TestLogCapture log(u"DataDriven");
    _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(u"Test: safety $a", u"a=%s");
    struct Case
    {
        const WChar* format;
        const char* text;
        bool logged;
    };
    const Case cases[] = {
        {u"a=%s b=%s c=%s", "a=A b=(null) c=(null)", false},
        {u"count%n here %s", "count%n here A", true},
        {u"bad %y and %s", "bad %y and A", true},
        {u"star %*d %s", "star %*d A", true},
        {u"tbuf %ts %s", "tbuf %ts A", true},
        {u"fine %5s|%-3s| 100%%", "fine     A|(null)| 100%", false},
        {u"ext %Z %s", "ext %Z A", true},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        LoadRows(Row(h->portableId, c.format, u"key=a"));
        DataDrivenFormatter f(h);
        f.setArg(u"a", u"A");
        EXPECT_EQ(N(f.format()), c.text) << N(c.format);
        EXPECT_EQ(log.lines.size(), c.logged ? 1u : 0u) << N(c.format);
    }
}

TEST(DataDrivenSprintf, SetArgFormatsByTheDeclaredConversion)
{
    TestLogCapture log(u"DataDriven");
    _dataDrivenSprintfHandle* h =
        RegisterDataDrivenSprintfHandle(u"Test: typed $n $id $ratio $hex $s", u"n=%d&id=%llu&ratio=%.2f&hex=%x&s=%s");
    DataDrivenFormatter f(h);
    f.setArg(u"n", -5);
    f.setArg(u"id", static_cast<u64>(12345678901234ull));
    f.setArg(u"ratio", 0.5);
    f.setArg(u"hex", 255u);
    f.setArg(u"s", u"text");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(N(f.namedArgs().value(u"n")), "-5");
    EXPECT_EQ(N(f.namedArgs().value(u"id")), "12345678901234");
    EXPECT_EQ(N(f.namedArgs().value(u"ratio")), "0.50");
    EXPECT_EQ(N(f.namedArgs().value(u"hex")), "ff");
    EXPECT_EQ(N(f.namedArgs().value(u"s")), "text");

    // Mismatches are logged and converted; undeclared names are logged and kept.
    f.setArg(u"ratio", 2);
    EXPECT_EQ(N(f.namedArgs().value(u"ratio")), "2.00");
    f.setArg(u"n", u"word");
    EXPECT_EQ(N(f.namedArgs().value(u"n")), "word");
    f.setArg(u"other", 7);
    EXPECT_EQ(N(f.namedArgs().value(u"other")), "7");
    EXPECT_EQ(log.lines.size(), 3u);
}

// "%d" prints the low 32 bits of the value as a signed number, whatever the value's width; names
// are found whatever their case, and setting one again replaces its value.
TEST(DataDrivenSprintf, SetArgPlainDecimalAndNames)
{
    TestLogCapture log(u"DataDriven");
    _dataDrivenSprintfHandle* h = RegisterDataDrivenSprintfHandle(u"Test: plain $n $\u00e9t", u"n=%d&\u00e9t=%s");
    struct Case
    {
        s64 value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
        {(s64{1} << 32) + 5, "5"},
        {s64{1} << 40, "0"},
        {(s64{1} << 31), "-2147483648"},
        {-(s64{1} << 32) - 1, "-1"},
    };
    DataDrivenFormatter f(h);
    for (const Case& c : cases) {
        f.setArg(u"n", c.value);
        EXPECT_EQ(N(f.namedArgs().value(u"n")), c.text) << c.value;
    }
    f.setArg(u"N", 12);
    EXPECT_EQ(N(f.namedArgs().value(u"n")), "12");
    f.setArg(u"\u00e9t", u"caf\u00e9");
    EXPECT_EQ(N(f.namedArgs().value(u"\u00e9t")), "caf?");
    EXPECT_TRUE(log.lines.empty());
    f.setArg(u"n", u"text");
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(f.namedArgs().numKeys(), 2u);
}

TEST(DataDrivenSubstitute, ReplacesNamesAndEscapesByCommandKind)
{
    PoxHttpQuery args;
    args.setValue(u"item", u"Hat & \"Co\"=1;", true);
    args.setValue(u"zone", u"Zone 9", true);
    struct Case
    {
        DataDrivenEscape escape;
        const char* text;
    };
    const Case cases[] = {
        {DataDrivenEscape::None, "give?item=Hat & \"Co\"=1;&zone=Zone 9&x=(null)"},
        {DataDrivenEscape::Url, "give?item=Hat+%26+%22Co%22%3d1%3b&zone=Zone+9&x=(null)"},
        {DataDrivenEscape::GuiCommand, "give?item=Hat \\& \\\"Co\\\"\\=1\\;&zone=Zone 9&x=(null)"},
    };
    for (const Case& c : cases) {
        WChar out[200];
        const int n = DataDrivenSubstitute(out, 200, u"give?item=$item&zone=$zone&x=$missing", args, c.escape);
        EXPECT_EQ(N(out), c.text);
        EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()));
    }
    WChar small[8];
    EXPECT_EQ(DataDrivenSubstitute(small, 8, u"$zone and more", args), 7);
    EXPECT_EQ(N(small), "Zone 9 ");
}

}  // namespace
