// The UTF-16 text form: big-endian units read whole, kept up to the caller's room.
#include "AccCommon/WireText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WireTextTest, Utf16UnitsAreReadBigEndianAndKeptUpToTheRoom)
{
    // "A", U+20AC, U+00E9 and a trailing byte that belongs to the next field.
    const std::vector<u8> bytes{0x00, 0x41, 0x20, 0xAC, 0x00, 0xE9, 0x7F};
    struct Case
    {
        u32 count;
        size_t keep;
        std::u16string text;
        size_t left;
    } cases[] = {
        {3, 3, u"A\u20AC\u00E9", 1},
        {3, 10, u"A\u20AC\u00E9", 1},
        {3, 2, u"A\u20AC", 1},  // the cut units are still read past
        {3, 0, u"", 1},
        {0, 5, u"", 7},
    };
    for (const Case& c : cases) {
        WireReader in(bytes.data(), bytes.size());
        std::vector<WChar> out(c.text.size() + 2, u'#');
        EXPECT_TRUE(ReadWireUtf16(in, c.count, out.data(), c.keep)) << c.count << " " << c.keep;
        EXPECT_EQ(std::u16string(out.data()), c.text);
        EXPECT_EQ(out[c.text.size() + 1], u'#');  // nothing written past the terminator
        EXPECT_EQ(in.remaining(), c.left);
    }
}

TEST(WireTextTest, Utf16CountPastTheEndFailsAndLeavesTheOutputAlone)
{
    const std::vector<u8> bytes{0x00, 0x41, 0x00, 0x42, 0x00};
    for (const size_t keep : {size_t(1), size_t(3), size_t(100)}) {
        WireReader in(bytes.data(), bytes.size());
        WChar out[4] = {u'#', u'#', u'#', u'#'};
        EXPECT_FALSE(ReadWireUtf16(in, 3, out, keep));
        EXPECT_TRUE(in.failed());
        EXPECT_EQ(out[0], u'#');
        EXPECT_EQ(out[1], u'#');
    }
    // A count whose byte length passes 32 bits does not wrap.
    WireReader in(bytes.data(), bytes.size());
    WChar out[2] = {u'#', u'#'};
    EXPECT_FALSE(ReadWireUtf16(in, 0x80000001u, out, 1));
    EXPECT_EQ(out[0], u'#');
}

}  // namespace
