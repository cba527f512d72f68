// The label record: a 4-bit priority and a text of 7-bit characters with an 8-bit count.
#include "Label/LabelDasp.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks LabelObjectLabel both ways, as packed bits and as printed text. Each byte case is
// marshalled through bytesOf and compared, then demarshalled into a fresh record, which must
// report the whole input used. The long texts try the limits of the count, and the last test feeds
// in truncated, reordered and misnamed input.
StringIdLeaky leaky(const std::u16string& text)
{
    return StringIdToStringIdLeaky(GetStringId(text.c_str()));
}

// The buffer starts as 0xEE, so a byte that is counted but not written shows up in the comparison;
// the returned length then trims it.
std::vector<u8> bytesOf(const LabelObjectLabel& r)
{
    std::vector<u8> out(256, 0xEE);
    out.resize(LabelObjectLabelMarshal(r, out.data(), 256));
    return out;
}

TEST(LabelObjectLabel, Bytes)
{
    struct Case
    {
        const char* name;
        u32 priority;
        std::u16string text;
        std::vector<u8> bytes;
        std::u16string readBack;
    };
    // Fields are packed high bit first without gaps: 1010, 00000100 and 1100001 for 'a' give A0,
    // 4C and the top of 38. Zero bits fill the last byte, so the 19 bits of the third case take 3
    // bytes.
    const std::vector<Case> cases = {
        // 4 + 8 + 4 x 7 bits: no padding.
        {"four characters", 10, u"abcd", {0xA0, 0x4C, 0x38, 0xB1, 0xE4}, u"abcd"},
        {"empty", 10, u"", {0xA0, 0x00}, u""},
        {"e acute keeps its low 7 bits", 3, u"\u00e9", {0x30, 0x1D, 0x20}, u"i"},
        {"priority keeps its low 4 bits", 0x13, u"", {0x30, 0x00}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelObjectLabel label{c.priority, leaky(c.text)};
        EXPECT_EQ(bytesOf(label), c.bytes);
        LabelObjectLabel back{};
        unsigned used = 0;
        ASSERT_EQ(LabelObjectLabelDemarshal(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &back, &used), Ok);
        EXPECT_EQ(used, c.bytes.size());
        EXPECT_EQ(back.priority, c.priority & 15u);
        EXPECT_EQ(std::u16string(back.text.chars()), c.readBack);
    }

    // A null text is the empty one.
    EXPECT_EQ(bytesOf(LabelObjectLabel{1, StringIdLeaky{}}), (std::vector<u8>{0x10, 0x00}));
}

TEST(LabelObjectLabel, LongTexts)
{
    for (u32 n : {127u, 128u}) {
        SCOPED_TRACE(n);
        const std::u16string text(n, u'x');
        const std::vector<u8> bytes = bytesOf(LabelObjectLabel{0, leaky(text)});
        EXPECT_EQ(bytes.size(), (12u + 7u * n + 7u) / 8u);
        // The count straddles two bytes, its low four bits leading the second: 15 for 127, 0 for
        // 128.
        EXPECT_EQ(bytes[1] >> 4, n & 15u);
        LabelObjectLabel back{};
        unsigned used = 0;
        ASSERT_EQ(LabelObjectLabelDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
        EXPECT_EQ(std::u16string(back.text.chars()), text);
    }
    // The count field holds 255, but a label carries at most 128 characters.
    const std::vector<u8> cut = bytesOf(LabelObjectLabel{0, leaky(std::u16string(200, u'x'))});
    EXPECT_EQ(cut.size(), 114u);
}

TEST(LabelObjectLabel, ShortInputAndText)
{
    TestLogCapture log(u"daspc");
    // The count promises four characters, 28 bits, but only 20 bits follow it.
    const u8 wire[] = {0xA0, 0x4C, 0x38, 0xB1};
    LabelObjectLabel r{};
    unsigned used = 0;
    EXPECT_EQ(LabelObjectLabelDemarshal(wire, sizeof wire, &r, &used), Error);
    EXPECT_FALSE(log.lines.empty());

    char text[256];
    const LabelObjectLabel label{10, leaky(u"abcd")};
    LabelObjectLabelPrettyPrintToBuffer(text, sizeof text, &label);
    EXPECT_STREQ(text, "LabelObjectLabel={priority=10 text=\"abcd\"}\n");

    // The label has no field named size, and text comes before priority, yet the whole input is
    // consumed.
    const std::string in = "LabelObjectLabel={text=\"hi\" size=3 priority=4}";
    LabelObjectLabel parsed{};
    EXPECT_EQ(LabelObjectLabelPrettyParse(in.data(), static_cast<unsigned>(in.size()), &parsed), in.size());
    EXPECT_EQ(parsed.priority, 4u);
    EXPECT_EQ(std::u16string(parsed.text.chars()), u"hi");

    PoTbuf* out = nullptr;
    const std::string bad = "Label={priority=4}";
    EXPECT_EQ(LabelObjectLabel::daspPrettyParse(&out, bad.data(), static_cast<unsigned>(bad.size())), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.has(u"LabelObjectLabel::daspPrettyParse: cannot parse my state: Label={priority=4}\n"));
}

}  // namespace
