// The readers of the edit service's query values, on well-formed and hostile texts.
#include "SecEdit/SectorMapEditText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

TEST(SectorMapEditTextTest, Positions)
{
    // Text before the opening parenthesis is ignored and the closing one may be missing, but
    // exactly three numbers are required. 1e999 is too large for a double and is refused, and so
    // is 1-2, which is not one number.
    const struct {
        const char16_t* text;
        bool ok;
        double x, y, z;
    } cases[] = {
        {u"(12,0,6000000)", true, 12, 0, 6000000},
        {u"pos (1.5, -2e3 ,+3)", true, 1.5, -2000, 3},
        {u"(1,2,3", true, 1, 2, 3},
        {u"(1,2)", false, 0, 0, 0},
        {u"(1,2,3,4)", false, 0, 0, 0},
        {u"1,2,3", false, 0, 0, 0},
        {u"(1,,3)", false, 0, 0, 0},
        {u"(1e999,2,3)", false, 0, 0, 0},
        {u"(1-2,2,3)", false, 0, 0, 0},
        {u"(", false, 0, 0, 0},
        {u"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts from values that no good case expects, so a coordinate left unwritten shows up.
        Triple p(-1, -1, -1);
        EXPECT_EQ(SecEditParsePosition(c.text, &p), c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.ok) {
            EXPECT_EQ(p.x(), c.x);
            EXPECT_EQ(p.y(), c.y);
            EXPECT_EQ(p.z(), c.z);
        }
    }
    // A null text is refused like an empty one and must leave the output alone.
    Triple untouched(-1, -1, -1);
    EXPECT_FALSE(SecEditParsePosition(nullptr, &untouched));
    EXPECT_EQ(untouched.x(), -1);
}

TEST(SectorMapEditTextTest, SectorLists)
{
    EXPECT_EQ(SecEditNumberList(u"3,5 9"), (std::vector<u64>{3, 5, 9}));
    // A character that is neither digit nor separator yields an entry of 0, while a trailing comma
    // yields none.
    EXPECT_EQ(SecEditNumberList(u"x7"), (std::vector<u64>{0, 7}));
    EXPECT_EQ(SecEditNumberList(u"7,,"), (std::vector<u64>{7}));
    // A number too large for 64 bits becomes the maximum, and the entry after it is still read.
    EXPECT_EQ(SecEditNumberList(u"99999999999999999999999,1"), (std::vector<u64>{UINT64_MAX, 1}));
    EXPECT_EQ(SecEditNumberList(u"18446744073709551615"), (std::vector<u64>{UINT64_MAX}));
    EXPECT_TRUE(SecEditNumberList(u"").empty());
    EXPECT_TRUE(SecEditNumberList(nullptr).empty());

    u64 n = 5;
    // Stricter than the list reader: the whole text must be digits, and one above the maximum
    // fails where the list would saturate.
    EXPECT_TRUE(SecEditParseU64(u"18446744073709551615", &n));
    EXPECT_EQ(n, UINT64_MAX);
    for (const char16_t* bad : {u"18446744073709551616", u"", u"1 ", u"-1", u"0x10"})
        EXPECT_FALSE(SecEditParseU64(bad, &n));
}

TEST(SectorMapEditTextTest, HostLists)
{
    std::vector<u32> indexes;
    std::u16string bad;
    EXPECT_TRUE(SecEditHostIndexList(u"3,5 ,9", 2047, 64, &indexes, &bad));
    EXPECT_EQ(indexes, (std::vector<u32>{3, 5, 9}));
    // The vector still holds 3, 5, 9 from the call above, so this also shows that old results are
    // cleared.
    EXPECT_TRUE(SecEditHostIndexList(u"", 2047, 64, &indexes, &bad));
    EXPECT_TRUE(indexes.empty());

    // A bad index names itself, even when it only looks small after overflowing.
    for (const char16_t* word : {u"0", u"2048", u"4294967297", u"000000000000000000000000000000000000002048"}) {
        // The bad word stands between two good ones and must come back exactly as written, leading
        // zeros included. 4294967297 is 2^32+1 and would pass as 1 in 32 bits.
        EXPECT_FALSE(SecEditHostIndexList((std::u16string(u"1,") + word + u",2").c_str(), 2047, 64, &indexes, &bad));
        EXPECT_EQ(bad, word);
    }

    std::u16string many;
    for (int i = 0; i < 65; ++i)
        many += u"1,";
    EXPECT_FALSE(SecEditHostIndexList(many.c_str(), 2047, 64, &indexes, &bad));
    // The list is one entry over the limit of 64, so no single index is to blame and none is
    // named.
    EXPECT_TRUE(bad.empty());
    // Cuts the last "1,", leaving 64 entries. Repeated indexes are accepted.
    many.resize(many.size() - 2);
    EXPECT_TRUE(SecEditHostIndexList(many.c_str(), 2047, 64, &indexes, &bad));
    EXPECT_EQ(indexes.size(), 64u);
}
