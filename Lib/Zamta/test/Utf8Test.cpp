/*
 * Checks the conversion between UTF-8 and 16-bit units in both directions, along with validation,
 * counting and stepping by character. Most operations come in two forms: one takes zero-terminated
 * strings and returns a length, the other works on Buffer cursors, where the conversions move
 * position, lower remaining and return Ok or Error. Surrogates are coded one by one in three bytes
 * each (CESU-8), so a four-byte sequence counts as invalid throughout.
 */
#include "ZamtaText/Utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Makes a cursor at the start of caller-owned memory. The size n is in bytes, also for 16-bit
// text, and start stays put, so position - start later tells how much was used.
Buffer BufferOf(void* p, size_t n)
{
    return Buffer{static_cast<u8*>(p), static_cast<u8*>(p), n};
}
}  // namespace

TEST(Utf8, ValidityAndCountTable)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool valid;
        // The number of whole characters before the first bad byte, not in the entire text:
        // "a\x80z" gives 1, as the z after the stray byte is not reached.
        size_t glyphs;
    } cases[] = {
        {"empty", "", true, 0},
        {"ASCII", "abc", true, 3},
        {"two-byte", "caf\xc3\xa9", true, 4},
        {"three-byte", "\xe4\xb8\xad\xe6\x96\x87", true, 2},
        {"CESU-8 surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", true, 2},
        {"four-byte sequence", "a\xf0\x9f\x98\x80", false, 1},
        {"lone continuation byte", "a\x80z", false, 1},
        {"lead byte at the end", "ab\xc3", false, 2},
        {"three-byte lead cut by the terminator", "ab\xe4\xb8", false, 2},
        {"continuation missing in the middle", "\xc3z", false, 0},
        {"0xFF", "x\xff", false, 1},
        {"overlong two-byte NUL", "\xc0\x80", false, 0},
        {"overlong two-byte slash", "a\xc1\xaf", false, 1},
        {"overlong three-byte slash", "\xe0\x80\xaf", false, 0},
        {"shortest three-byte form", "\xe0\xa0\x80", true, 1},
        {"shortest two-byte form", "\xc2\x80", true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valid, Utf8StringValid(c.text)) << c.what;
        EXPECT_EQ(c.glyphs, Utf8NumGlyphs(c.text)) << c.what;
        std::string copy(c.text);
        // The size leaves out the terminator, so a sequence cut at the end has to be caught by the
        // buffer's length alone.
        Buffer b = BufferOf(copy.data(), copy.size());
        EXPECT_EQ(c.valid, Utf8StringValid(b)) << c.what;
        EXPECT_EQ(c.glyphs, Utf8NumGlyphs(b)) << c.what;
    }
    // Inside a buffer, a zero byte is a character and the end is the buffer's.
    char withZero[] = {'a', 0, '\xc3', '\xa9'};
    Buffer b = BufferOf(withZero, 4);
    EXPECT_TRUE(Utf8StringValid(b));
    EXPECT_EQ(3u, Utf8NumGlyphs(b));
    // Three bytes end between C3 and A9, which splits the last character.
    Buffer cut = BufferOf(withZero, 3);
    EXPECT_FALSE(Utf8StringValid(cut));
}

TEST(Utf8, NextAndPreviousGlyph)
{
    // The literal is split before "b" because a hex escape takes every hex digit that follows, and
    // b is one. Characters start at 0, 1, 3 and 6, and the terminator is at 7.
    const char* t = "a\xc3\xa9\xe4\xb8\xad" "b";
    EXPECT_EQ(1u, Utf8NextGlyph(t, 0));
    EXPECT_EQ(3u, Utf8NextGlyph(t, 1));
    EXPECT_EQ(6u, Utf8NextGlyph(t, 3));
    EXPECT_EQ(7u, Utf8NextGlyph(t, 6));
    EXPECT_EQ(7u, Utf8NextGlyph(t, 7));  // at the terminator
    EXPECT_EQ(3u, Utf8NextGlyph("ab\xe4", 2));  // a cut sequence never passes the terminator
    // From inside a character: the start of the next one.
    EXPECT_EQ(3u, Utf8NextGlyph(t, 2));
    EXPECT_EQ(6u, Utf8NextGlyph(t, 4));
    EXPECT_EQ(6u, Utf8NextGlyph(t, 5));
    EXPECT_EQ(6u, Utf8NextGlyph("a\xc3\xa9\xe4\xb8\xad!", 4));
    EXPECT_EQ(2u, Utf8NextGlyph("\x80\x80", 0));  // stray continuation bytes up to the terminator
    // Despite the name, the result is the start of the character that holds the index: 5 and 4 lie
    // inside the one at 3, and 3 itself stays 3.
    EXPECT_EQ(3u, Utf8PreviousGlyph(t, 5));
    EXPECT_EQ(3u, Utf8PreviousGlyph(t, 4));
    EXPECT_EQ(3u, Utf8PreviousGlyph(t, 3));
    EXPECT_EQ(1u, Utf8PreviousGlyph(t, 2));
    EXPECT_EQ(0u, Utf8PreviousGlyph("\x80\x80\x80", 2));  // at most index steps
}

TEST(Utf8, DecodeIntoUnits)
{
    WChar out[8];
    // The capacity includes the terminator, so four units hold three characters.
    EXPECT_EQ(3u, Utf8ToWchars(out, 4, "abcd"));
    EXPECT_EQ(std::u16string(u"abc"), out);
    // The last three bytes are half of a surrogate pair; they decode to the single unit D83D
    // without needing the other half.
    EXPECT_EQ(4u, Utf8ToWchars(out, 8, "a\xc3\xa9\xe4\xb8\xad\xed\xa0\xbd"));
    EXPECT_EQ(std::u16string(u"a\u00e9\u4e2d\xd83d"), out);
    EXPECT_EQ(1u, Utf8ToWchars(out, 8, "a\xc3"));  // stops before a cut sequence
    EXPECT_EQ(std::u16string(u"a"), out);
    EXPECT_EQ(0u, Utf8ToWchars(out, 1, "abc"));
    EXPECT_EQ(0, out[0]);
    // With a capacity of 0 not even a terminator may be written, which the marker shows.
    out[0] = u'#';
    EXPECT_EQ(0u, Utf8ToWchars(out, 0, "abc"));
    EXPECT_EQ(u'#', out[0]);
}

TEST(Utf8, DecodeBuffers)
{
    struct Case
    {
        const char* what;
        std::string in;
        size_t outUnits;
        Result result;
        std::u16string decoded;
        // On an error the input stops at the offending byte, with the good bytes of the broken
        // sequence consumed: "a\xe4\xb8z" stops at z after 3 bytes, while "a\xffz" stops at FF
        // after 1.
        size_t inConsumed;
    } cases[] = {
        {"all", "a\xc3\xa9\xe4\xb8\xad", 8, Ok, u"a\u00e9\u4e2d", 6},
        {"output used up", "abc", 2, Ok, u"ab", 2},
        {"invalid lead byte", "a\xffz", 8, Error, u"a", 1},
        {"lone continuation", "\x80", 8, Error, u"", 0},
        {"invalid continuation", "a\xe4\xb8z", 8, Error, u"a", 3},
        {"cut at the end", "a\xe4\xb8", 8, Error, u"a", 3},
        {"four-byte lead", "\xf0\x9f\x98\x80", 8, Error, u"", 0},
        // Overlong forms fail at their first byte outside the valid ranges: C0 and C1 never lead,
        // and E0 needs A0 to BF next.
        {"overlong two-byte slash", "a\xc1\xaf", 8, Error, u"a", 1},
        {"overlong three-byte slash", "a\xe0\x80\xafz", 8, Error, u"a", 2},
        {"overlong three-byte, cut", "a\xe0\x9f", 8, Error, u"a", 2},
        {"smallest three-byte form", "a\xe0\xa0\x80", 8, Ok, u"a\u0800", 4},
    };
    for (const Case& c : cases) {
        // The cases are const and a Buffer needs writable memory, so each one runs on a copy.
        std::string in = c.in;
        std::vector<WChar> out(c.outUnits);
        Buffer ib = BufferOf(in.data(), in.size());
        Buffer ob = BufferOf(out.data(), out.size() * 2);
        EXPECT_EQ(c.result, Utf8ToWchars(ob, ib)) << c.what;
        // Buffer positions count bytes, and a unit takes two.
        const size_t units = (ob.position - ob.start) / 2;
        EXPECT_EQ(c.decoded, std::u16string(out.data(), units)) << c.what;
        EXPECT_EQ(c.inConsumed, static_cast<size_t>(ib.position - ib.start)) << c.what;
        EXPECT_EQ(in.size() - c.inConsumed, ib.remaining) << c.what;
        EXPECT_EQ(out.size() * 2 - units * 2, ob.remaining) << c.what;
    }
}

TEST(Utf8, Encode)
{
    EXPECT_EQ(0u, WcharsToUtf8NumBytes(u""));
    EXPECT_EQ(1u + 2u + 3u + 6u, WcharsToUtf8NumBytes(u"a\u00e9\u4e2d\xd83d\xde00"));
    char out[16];
    // Three units of three bytes each.
    const WChar three[] = u"\u4e2d\u6587\u5b57";
    // Two characters take 6 bytes and the terminator one, so 7 is just enough. With 6 only one
    // character fits, since a character is never written in part.
    EXPECT_EQ(6u, WcharsToUtf8(out, 7, three));
    EXPECT_STREQ("\xe4\xb8\xad\xe6\x96\x87", out);
    EXPECT_EQ(3u, WcharsToUtf8(out, 6, three));
    EXPECT_STREQ("\xe4\xb8\xad", out);
    EXPECT_EQ(9u, WcharsToUtf8(out, 16, three));
    // Each surrogate half by itself (CESU-8).
    EXPECT_EQ(6u, WcharsToUtf8(out, 16, u"\xd83d\xde00"));
    EXPECT_STREQ("\xed\xa0\xbd\xed\xb8\x80", out);
    EXPECT_EQ(0u, WcharsToUtf8(out, 1, u"a"));
    EXPECT_EQ(0, out[0]);
    // Round trip of every unit.
    std::u16string all;
    // Starts at 1 because a zero unit would end the string. The counter is 32 bits wide, as a
    // 16-bit one would wrap to 0 and never pass 0xFFFF.
    for (u32 c = 1; c <= 0xFFFF; ++c)
        all.push_back(static_cast<WChar>(c));
    std::string bytes(WcharsToUtf8NumBytes(all.c_str()) + 1, '\0');
    EXPECT_EQ(bytes.size() - 1, WcharsToUtf8(bytes.data(), bytes.size(), all.c_str()));
    EXPECT_TRUE(Utf8StringValid(bytes.c_str()));
    std::u16string back(all.size() + 1, u'\0');
    EXPECT_EQ(all.size(), Utf8ToWchars(back.data(), back.size(), bytes.c_str()));
    // Drops the extra unit that made room for the terminator, which would otherwise make the
    // strings differ.
    back.pop_back();
    EXPECT_EQ(all, back);
}

TEST(Utf8, EncodeBuffers)
{
    std::u16string in = u"a\u00e9\u4e2d";
    u8 out[4];
    Buffer ib = BufferOf(in.data(), in.size() * 2);
    EXPECT_EQ(6u, WcharsToUtf8NumBytes(ib));
    Buffer ob = BufferOf(out, sizeof out);
    // The third character needs three bytes where one is left: it is consumed and reported.
    EXPECT_EQ(Error, WcharsToUtf8(ob, ib));
    // The first two characters took 1 + 2 = 3 of the 4 bytes.
    EXPECT_EQ(3, ob.position - ob.start);
    EXPECT_EQ(0u, ib.remaining);
    EXPECT_EQ(0, std::memcmp(out, "a\xc3\xa9", 3));
    std::u16string in2 = u"ab";
    Buffer ib2 = BufferOf(in2.data(), 4);
    // Here the output is full exactly after "a", so nothing is lost: b stays unread in the input
    // and the result is Ok, unlike the case above where a character did not fit.
    Buffer ob2 = BufferOf(out, 1);
    EXPECT_EQ(Ok, WcharsToUtf8(ob2, ib2));  // the output is used up
    EXPECT_EQ(2u, ib2.remaining);
}
