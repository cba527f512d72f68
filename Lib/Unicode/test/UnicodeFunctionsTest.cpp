/*
 * Checks the conversions between 16-bit units and UTF-8 or 7-bit ASCII, a few helpers on wide
 * text, and the length-prefixed form in which text travels as bytes. Tables of cases sit at the
 * edges where the encoded length changes or the input is cut, and valid data is converted back to
 * prove the round trip. Outputs are filled with marker values beforehand, so a call that fails or
 * stops early can be seen to have left the rest alone.
 */
#include "UnicodeApi/UnicodeFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes ints so that hexadecimal values and character literals can mix in one list; each is
// reduced to its low byte.
std::vector<u8> Bytes(std::initializer_list<int> b)
{
    std::vector<u8> v;
    for (int x : b)
        v.push_back(static_cast<u8>(x));
    return v;
}

// The encoder appends, so it starts from an empty vector here. The length is passed as a count,
// which lets zero units inside the text through.
std::vector<u8> Encode(const std::u16string& text)
{
    std::vector<u8> out;
    EXPECT_TRUE(WcharStringEncodeBytes(text.data(), static_cast<u32>(text.size()), out));
    return out;
}

TEST(Utf8, SingleUnitEncoding)
{
    struct Case
    {
        WChar c;
        std::vector<u8> bytes;
    };
    // The values lie on both sides of each length change: 0x7F takes one byte and 0x80 two, 0x7FF
    // two and 0x800 three. No single unit needs more than three.
    const Case cases[] = {
        {0x0000, Bytes({0x00})},
        {0x0041, Bytes({0x41})},
        {0x007F, Bytes({0x7F})},
        {0x0080, Bytes({0xC2, 0x80})},
        {0x00E9, Bytes({0xC3, 0xA9})},
        {0x07FF, Bytes({0xDF, 0xBF})},
        {0x0800, Bytes({0xE0, 0xA0, 0x80})},
        {0x20AC, Bytes({0xE2, 0x82, 0xAC})},
        {0xD83D, Bytes({0xED, 0xA0, 0xBD})},  // a surrogate half on its own
        {0xFFFF, Bytes({0xEF, 0xBF, 0xBF})},
    };
    for (const Case& c : cases) {
        char out[3];
        const int n = convertWCharToUtf8(out, c.c);
        // This must stop the test on a mismatch, because n then bounds the read of out, whose
        // remaining bytes are not set.
        ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << static_cast<int>(c.c);
        EXPECT_EQ(std::vector<u8>(out, out + n), c.bytes) << static_cast<int>(c.c);
        // And back.
        WChar back = 0;
        EXPECT_EQ(convertUtf8ToWChar(&back, out), n);
        EXPECT_EQ(back, c.c);
    }
}

TEST(Utf8, SingleSequenceDecoding)
{
    struct Case
    {
        std::vector<u8> bytes;
        int taken;
        WChar c;
    };
    // 0x00FE stands in for whatever does not decode to one unit, while the count still follows the
    // first byte. Overlong forms are recognised by value: C1 BF gives 1 * 64 + 63 = 127, which
    // fits in one byte. For FE and FF the count is 0, so a loop that advances by it alone would
    // never get past them.
    const Case cases[] = {
        {Bytes({0x41}), 1, 0x41},
        {Bytes({0x85, 0x41}), 2, static_cast<WChar>((0x85 & 0x1F) * 64 + 1)},  // continuation byte first
        {Bytes({0xC3, 0x41}), 2, static_cast<WChar>(3 * 64 + 1)},              // follower not validated
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), 4, 0x00FE},
        {Bytes({0xF8, 0, 0, 0, 0}), 5, 0x00FE},
        {Bytes({0xFC, 0, 0, 0, 0, 0}), 6, 0x00FE},
        {Bytes({0xC0, 0x80}), 2, 0x00FE},  // overlong forms
        {Bytes({0xC1, 0xBF}), 2, 0x00FE},
        {Bytes({0xE0, 0x9F, 0xBF}), 3, 0x00FE},
        {Bytes({0xC2, 0x80}), 2, 0x0080},  // the shortest forms of their values
        {Bytes({0xE0, 0xA0, 0x80}), 3, 0x0800},
        {Bytes({0xFE}), 0, 0x00FE},
        {Bytes({0xFF}), 0, 0x00FE},
    };
    for (const Case& c : cases) {
        WChar out = 0;
        std::vector<u8> padded = c.bytes;
        // The decoder is given no length, so the zeros keep its reads inside the vector even when
        // the first byte announces more than the case holds.
        padded.resize(8, 0);
        EXPECT_EQ(convertUtf8ToWChar(&out, reinterpret_cast<const char*>(padded.data())), c.taken);
        EXPECT_EQ(out, c.c);
    }
}

TEST(Utf8, CountedConversions)
{
    // The last character is a surrogate pair, so the text has five units. Each half is encoded on
    // its own in three bytes, giving 12 bytes in all instead of the 10 of standard UTF-8.
    const std::u16string text = u"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(WcharToUtf8Length(text.data(), static_cast<u32>(text.size())), 1u + 2 + 3 + 3 + 3);
    char out[32];
    const u32 n = ConvertWcharToUtf8(out, sizeof out, text.data(), static_cast<u32>(text.size()));
    ASSERT_EQ(n, 12u);
    EXPECT_EQ(Utf8ToWcharLength(out, n), 5u);
    WChar back[8];
    EXPECT_EQ(ConvertUtf8ToWchar(back, 8, out, n), 5u);
    EXPECT_EQ(std::u16string(back, 5), text);

    // Output room: stops at the first unit that does not fit, never writes past it.
    char small[8];
    std::memset(small, 'Z', sizeof small);
    // The first two units take 1 + 2 = 3 bytes and the next needs three more, which would make 6
    // in a room of 5. The untouched marker after them also shows that no terminator is written.
    EXPECT_EQ(ConvertWcharToUtf8(small, 5, text.data(), static_cast<u32>(text.size())), 3u);
    EXPECT_EQ(small[3], 'Z');
    EXPECT_EQ(ConvertUtf8ToWchar(back, 2, out, n), 2u);
}

TEST(Utf8, CutSequencesEndTheConversion)
{
    struct Case
    {
        std::vector<u8> bytes;
        u32 units;
    };
    // A complete four-byte sequence counts as one unit, but the same sequence without its last
    // byte counts as none.
    const Case cases[] = {
        {Bytes({0xE2, 0x82}), 0},
        {Bytes({0x41, 0xE2, 0x82}), 1},
        {Bytes({0x41, 0xC3}), 1},
        {Bytes({0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0xE2}), 6},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), 1},
        {Bytes({0xF0, 0x9F, 0x98}), 0},
        {Bytes({0xFE, 0xFF, 0x41}), 3},  // bytes without a length count one each
        {Bytes({}), 0},
    };
    for (const Case& c : cases) {
        const char* p = reinterpret_cast<const char*>(c.bytes.data());
        const u32 count = static_cast<u32>(c.bytes.size());
        // The counting function and the conversion must agree on every input, since a caller may
        // size its buffer with the first and fill it with the second.
        EXPECT_EQ(Utf8ToWcharLength(p, count), c.units);
        WChar out[16];
        EXPECT_EQ(ConvertUtf8ToWchar(out, 16, p, count), c.units);
    }
}

TEST(Ascii, UnitConversion)
{
    struct Case
    {
        WChar c;
        bool ok;
        char out;
    };
    // Curly quotes become straight ones and the no-break space a plain space; other units above
    // 0x7F are refused and leave the output as it was.
    const Case cases[] = {
        {u'a', true, 'a'},     {0x7F, true, 0x7F},  {0x00A0, true, ' '}, {0x2018, true, '\''},
        {0x2019, true, '\''},  {0x201C, true, '"'}, {0x201D, true, '"'}, {0x00E9, false, '#'},
        {0x0080, false, '#'},  {0x2014, false, '#'},
    };
    for (const Case& c : cases) {
        char out = '#';
        EXPECT_EQ(ConvertWcharTo7BitAscii(c.c, &out), c.ok) << static_cast<int>(c.c);
        EXPECT_EQ(out, c.out) << static_cast<int>(c.c);
    }
}

TEST(Ascii, SafeTextConversion)
{
    char out[16];
    u32 index = 99;
    std::memset(out, 'Z', sizeof out);
    // On failure the index is the position of the first unit that does not convert. The output
    // then has no terminator and must not be read as a string.
    EXPECT_FALSE(ConvertTo7BitAsciiSafe(u"ab\u00e9d", out, sizeof out, &index));
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(out[2], 'Z');  // unterminated
    EXPECT_FALSE(ConvertTo7BitAsciiSafe(u"\u00e9", out, sizeof out, nullptr));

    EXPECT_TRUE(ConvertTo7BitAsciiSafe(u"\u201cquote\u201d", out, sizeof out, &index));
    EXPECT_STREQ(out, "\"quote\"");
    // Cut without notice.
    EXPECT_TRUE(ConvertTo7BitAsciiSafe(u"abcdef", out, 4, nullptr));
    EXPECT_STREQ(out, "abc");
    // Room for two characters and the terminator is used up before the third unit is looked at, so
    // its being unconvertible goes unnoticed and the call succeeds.
    EXPECT_TRUE(ConvertTo7BitAsciiSafe(u"ab\u00e9", out, 3, &index));
    EXPECT_STREQ(out, "ab");
    EXPECT_TRUE(ConvertTo7BitAsciiSafe(u"abc", out, 1, nullptr));
    EXPECT_STREQ(out, "");
}

TEST(WideText, ReplaceCharacters)
{
    std::u16string s = u"a\\b\\c";
    EXPECT_EQ(ReplaceCharactersInWideString(s.data(), u'\\', u'/'), 2);
    EXPECT_EQ(s, u"a/b/c");
    EXPECT_EQ(ReplaceCharactersInWideString(s.data(), u'x', u'y'), 0);
    EXPECT_EQ(ReplaceCharactersInWideString(nullptr, u'x', u'y'), 0);
}

// The members start at a value that no case produces, which makes a write on failure visible.
struct XYZ
{
    double x = -9, y = -9, z = -9;
    void set(double a, double b, double c)
    {
        x = a;
        y = b;
        z = c;
    }
};

TEST(WideText, TripleFromString)
{
    struct Case
    {
        const WChar* text;
        bool ok;
        double x, y, z;
    };
    // Spaces may stand before a number but not between a number and its comma. One opening
    // parenthesis is accepted, its partner is not required, and text after the third number is
    // ignored.
    const Case cases[] = {
        {u"1,2,3", true, 1, 2, 3},
        {u"(1,2,3)", true, 1, 2, 3},
        {u"(1, 2, 3)", true, 1, 2, 3},
        {u"1, 2, 3", true, 1, 2, 3},
        {u"(1,2,3", true, 1, 2, 3},
        {u"-1.5,2e2,.25 trailing", true, -1.5, 200, 0.25},
        {u"  4,5,6", true, 4, 5, 6},
        {u"1 ,2,3", false, 0, 0, 0},
        {u"1,2 ,3", false, 0, 0, 0},
        {u"1,2", false, 0, 0, 0},
        {u"1,2,", false, 0, 0, 0},
        {u"(a,2,3)", false, 0, 0, 0},
        {u"((1,2,3)", false, 0, 0, 0},
        {u"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        XYZ v;
        EXPECT_EQ(FillTripleFromString(&v, c.text), c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (c.ok) {
            EXPECT_EQ(v.x, c.x);
            EXPECT_EQ(v.y, c.y);
            EXPECT_EQ(v.z, c.z);
        } else {
            EXPECT_EQ(v.x, -9);  // untouched on failure
        }
        // Without a target the call only tells whether the text parses, and must give the same
        // answer.
        EXPECT_EQ(FillTripleFromString(nullptr, c.text), c.ok);
    }
    EXPECT_FALSE(FillTripleFromString(nullptr, nullptr));
}

TEST(WireString, PrefixBytes)
{
    struct Case
    {
        std::u16string text;
        std::vector<u8> prefix;
        size_t total;
    };
    // Up to 127 the length takes one byte; above that two, high byte first with its top bit set.
    // So 300 = 0x012C becomes 0x81 0x2C. The length counts UTF-8 bytes, not units: 64 two-byte
    // characters already need the long form.
    const Case cases[] = {
        {u"", Bytes({0x00}), 1},
        {std::u16string(127, u'a'), Bytes({0x7F}), 128},
        {std::u16string(128, u'a'), Bytes({0x80, 0x80}), 130},
        {std::u16string(300, u'a'), Bytes({0x81, 0x2C}), 302},
        {std::u16string(63, u'\u00e9') + u"a", Bytes({0x7F}), 128},  // 127 UTF-8 bytes
        {std::u16string(64, u'\u00e9'), Bytes({0x80, 0x80}), 130},   // 128 UTF-8 bytes
        {std::u16string(32767, u'b'), Bytes({0xFF, 0xFF}), 32769},
    };
    for (const Case& c : cases) {
        const std::vector<u8> bytes = Encode(c.text);
        ASSERT_EQ(bytes.size(), c.total) << c.text.size();
        EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.text.size();
        std::u16string back;
        bool ok = true;
        EXPECT_EQ(WcharStringDecodeBytes(bytes.data(), static_cast<u32>(bytes.size()), back, &ok), c.total);
        EXPECT_TRUE(ok);
        EXPECT_EQ(back, c.text);
    }
}

TEST(WireString, WholeBytesOfSmallTexts)
{
    EXPECT_EQ(Encode(u"\u00e9\u20ac"), Bytes({0x05, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    EXPECT_EQ(Encode(u"Hi"), Bytes({0x02, 'H', 'i'}));
    // A zero unit inside the counted text travels as a zero byte.
    EXPECT_EQ(Encode(std::u16string(u"a\0b", 3)), Bytes({0x03, 'a', 0x00, 'b'}));
    // Appends to what is there.
    std::vector<u8> out = Bytes({0xAA});
    const std::u16string t = u"x";
    ASSERT_TRUE(WcharStringEncodeBytes(t.data(), 1, out));
    EXPECT_EQ(out, Bytes({0xAA, 0x01, 'x'}));
}

TEST(WireString, TextsBeyondTheLengthFieldAreRefused)
{
    // The byte already present shows that a refused text adds nothing, not even a prefix.
    std::vector<u8> out = Bytes({0x11});
    const std::u16string tooLong(32768, u'a');
    EXPECT_FALSE(WcharStringEncodeBytes(tooLong.data(), static_cast<u32>(tooLong.size()), out));
    // The unit count is far below the limit of 32,767, so only a check on the encoded size, 10,923
    // * 3, can refuse this text.
    const std::u16string tooLongUtf8(10923, u'\u20ac');  // 32,769 bytes of UTF-8
    EXPECT_FALSE(WcharStringEncodeBytes(tooLongUtf8.data(), static_cast<u32>(tooLongUtf8.size()), out));
    EXPECT_EQ(out, Bytes({0x11}));
    const std::u16string fits(10922, u'\u20ac');  // 32,766 bytes
    EXPECT_TRUE(WcharStringEncodeBytes(fits.data(), static_cast<u32>(fits.size()), out));
    // One byte was there before, two are the long prefix and the rest is the text.
    EXPECT_EQ(out.size(), 1u + 2 + 32766);
}

TEST(WireString, ReaderEdgeCases)
{
    struct Case
    {
        std::vector<u8> bytes;
        bool ok;
        u32 taken;
        std::u16string text;
    };
    // The reader takes the long form even for lengths the writer would put in one byte: 80 02
    // means 0 * 256 + 2. The count of bytes taken includes the prefix, hence 4, and the byte after
    // the text is left for the next read.
    const Case cases[] = {
        {Bytes({0x00}), true, 1, u""},
        {Bytes({0x00, 0x41, 0x42}), true, 1, u""},                 // empty text with more data after it
        {Bytes({0x85}), false, 0, u"?"},                           // long prefix cut: chain unchanged
        {Bytes({0x05, 'a', 'b', 'c'}), false, 1, u"?"},             // body cut: prefix removed
        {Bytes({0x03}), false, 1, u"?"},                           // nothing after the prefix
        {Bytes({0x80, 0x02, 'o', 'k', 'Z'}), true, 4, u"ok"},        // long form of a short length
        {Bytes({0x02, 0xE2, 0x82}), true, 3, u""},                 // cut sequence decodes to nothing
        {Bytes({0x03, 0xC3, 0xA9, 'x'}), true, 4, u"\u00e9x"},
        {Bytes({}), false, 0, u"?"},
    };
    for (const Case& c : cases) {
        // The marker shows that a failed read leaves the text alone, while a successful read of an
        // empty text clears it.
        std::u16string text = u"?";
        bool ok = true;
        EXPECT_EQ(WcharStringDecodeBytes(c.bytes.data(), static_cast<u32>(c.bytes.size()), text, &ok), c.taken);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text, c.text);
    }
    // The flag is only ever cleared.
    std::u16string text;
    bool ok = false;
    const std::vector<u8> good = Bytes({0x01, 'a'});
    // Good data does not set the flag again, so a series of reads can share one flag and test it
    // once at the end.
    WcharStringDecodeBytes(good.data(), 2, text, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
