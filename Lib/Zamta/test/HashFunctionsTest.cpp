/*
 * Checks the hash functions against results obtained independently: zlib's crc32, a local ELF
 * hash, hand-worked values and fixed vectors. The case-insensitive match and hash are driven as a
 * pair from one table of cases, because a table keyed by such strings finds an entry only if
 * matching strings hash alike. The remaining tests pin details that are easy to disturb: byte
 * order, signedness of bytes, and how a length argument interacts with a zero unit.
 */
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/KeyedIdHash.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The start value 0 is zlib's initial CRC, so the result is the standard CRC-32 of the bytes.
u32 Crc(const std::vector<unsigned char>& bytes)
{
    return static_cast<u32>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The System V ABI's ELF symbol hash, over unsigned bytes.
u32 ReferenceElfHash(const unsigned char* name, size_t length)
{
    u32 h = 0;
    for (size_t i = 0; i < length; ++i) {
        h = (h << 4) + name[i];
        // The top four bits are folded into bits 4 to 7 and then cleared. This keeps h below 2^28,
        // so the next shift by 4 loses no bits.
        u32 g = h & 0xf0000000u;
        if (g)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

TEST(StringHash, IsCrc32OfTheUnitsLowByteFirst)
{
    EXPECT_EQ(Crc({0x61, 0x00, 0x62, 0x00}), StringHash(u"ab", 2));
    EXPECT_EQ(StringHash(u"ab", 2), StringHash(u"ab"));
    // U+0400 has a zero low byte, which must be hashed like any other byte and not taken for the
    // end of the text.
    EXPECT_EQ(Crc({0x00, 0x04, 0x3A, 0x04}), StringHash(u"\u0400\u043A", 2));
    // A length of -1 means up to the terminator, here nothing.
    EXPECT_EQ(0u, StringHash(u"", -1));
    EXPECT_EQ(0u, StringHash(u"abc", 0));
}

TEST(StringHash, ExplicitLengthIsUsedUnchanged)
{
    // With length 3 the zero unit in the middle is hashed as two zero bytes, six bytes in all;
    // with -1 the text ends after the first unit.
    const WChar text[] = {u'a', 0, u'b', 0};
    EXPECT_EQ(Crc({0x61, 0x00, 0x00, 0x00, 0x62, 0x00}), StringHash(text, 3));
    EXPECT_EQ(StringHash(u"a", 1), StringHash(text, -1));
    // The portable form cuts at the first 0 unit.
    EXPECT_EQ(StringHash(u"a", 1), StringHashPortable(text, 3));
    EXPECT_EQ(StringHash(u"ab", 1), StringHashPortable(u"ab", 1));
    EXPECT_EQ(StringHash(u"ab", 2), StringHashPortable(u"ab", -1));
}

struct MatchCase
{
    const WChar* a;
    const WChar* b;
    bool match;

    // Compares the two pointers, not the texts. That suffices for PrintTo, since a copied
    // parameter keeps the pointers of its row in kMatchCases.
    bool operator==(const MatchCase&) const = default;
};

const MatchCase kMatchCases[] = {
    {u"A\\b", u"a/B", true},
    {u"Resources\\DLLS", u"resources/dlls", true},
    {u"abc", u"abd", false},
    {u"abc", u"abcd", false},
    {u"abcd", u"abc", false},
    {u"", u"", true},
    {u"\u00C0\u00C9\u00DE", u"\u00E0\u00E9\u00FE", true},  // Latin-1 letters
    {u"\u00D7", u"\u00F7", false},                          // multiplication and division signs
    {u"\u0104\u0139\u0178", u"\u0105\u013A\u00FF", true},   // Latin Extended-A
    {u"\u0394\u0418\u0401", u"\u03B4\u0438\u0451", true},   // Greek and Cyrillic
    {u"/", u"\\", true},
    {u"[", u"{", false},
};

class CaseInsensitivePair : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(CaseInsensitivePair, MatchAndHashAgree)
{
    const MatchCase c = GetParam();
    EXPECT_EQ(c.match, CaseInsensitiveStringMatch(c.a, c.b));
    // Swapped arguments must give the same answer.
    EXPECT_EQ(c.match, CaseInsensitiveStringMatch(c.b, c.a));
    if (c.match) {
        EXPECT_EQ(CaseInsensitiveStringHash(c.a), CaseInsensitiveStringHash(c.b));
    } else {
        // Unequal hashes are more than matching requires; they hold for the rows listed, but a new
        // row whose texts happen to collide would fail here.
        EXPECT_NE(CaseInsensitiveStringHash(c.a), CaseInsensitiveStringHash(c.b));
    }
}

// Test-name text: both texts (ASCII letters and digits as they are, other units as uXXXX), the
// expectation and the position in the table.
void PrintTo(const MatchCase& c, std::ostream* os)
{
    size_t index = 0;
    while (index < std::size(kMatchCases) && !(kMatchCases[index] == c)) ++index;
    std::string name;
    for (const WChar* text : {c.a, c.b}) {
        if (!*text) name += "empty";
        for (const WChar* p = text; *p; ++p) {
            // The range check comes first because isalnum is defined only for unsigned char values
            // and EOF.
            if (*p < 128 && std::isalnum(static_cast<int>(*p))) {
                name += static_cast<char>(*p);
            } else {
                // Holds 'u', four hex digits and the terminator, six characters, since a unit has
                // 16 bits.
                char hex[8];
                std::snprintf(hex, sizeof hex, "u%04X", static_cast<unsigned>(*p));
                name += hex;
            }
        }
        name += '_';
    }
    *os << name << (c.match ? "match_" : "differ_") << index;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseInsensitivePair, ::testing::ValuesIn(kMatchCases));

TEST(CaseInsensitiveStringHash, StartsFromTheLength)
{
    // h = 1; h = 1 x 1673936089 + 'a' - 1673936067 = 119
    EXPECT_EQ(119u, CaseInsensitiveStringHash(u"a"));
    // An explicit length is both the start value and the number of units read, so "ab" cut to 1
    // hashes like "a".
    EXPECT_EQ(119u, CaseInsensitiveStringHash(u"A", 1));
    EXPECT_EQ(119u, CaseInsensitiveStringHash(u"ab", 1));
    EXPECT_EQ(0u, CaseInsensitiveStringHash(u""));
    // Same units, different lengths.
    EXPECT_NE(CaseInsensitiveStringHash(u"ab", 1), CaseInsensitiveStringHash(u"ab", 2));
}

TEST(DragonHash, EqualsTheElfHashForSevenBitBytes)
{
    const char* names[] = {"", "a", "printf", "_GLOBAL_OFFSET_TABLE_", "memcpy@GLIBC_2.14",
                           "a_rather_long_symbol_name_that_wraps_the_top_bits_many_times_over"};
    for (const char* n : names) {
        const size_t len = std::strlen(n);
        // For bytes below 0x80 signed and unsigned reading agree, so the reference applies to
        // these names.
        EXPECT_EQ(ReferenceElfHash(reinterpret_cast<const unsigned char*>(n), len), DragonHash(len, n)) << n;
    }
}

TEST(DragonHash, BytesAboveSevenBitsAreSigned)
{
    const unsigned char high[] = {0x80};
    // h = -128 = 0xFFFFFF80; g = 0xF0000000; h ^ g ^ (g >> 24) = 0x0FFFFF70.
    EXPECT_EQ(0x0FFFFF70u, DragonHash(1, high));
    // The reference reads the same byte as +128, so nothing reaches the top bits and the two
    // hashes part.
    EXPECT_EQ(0x80u, ReferenceElfHash(high, 1));
}

TEST(PhongHash, ByteSteps)
{
    const unsigned char a[] = {'a'};
    const unsigned char ff[] = {0xFF};
    // 97 - 1673936067 modulo 2^32
    EXPECT_EQ(2621031326u, PhongHash(1, a));
    // -1 - 1673936067 modulo 2^32
    EXPECT_EQ(2621031228u, PhongHash(1, ff));
    EXPECT_EQ(0u, PhongHash(0, a));
    const unsigned char ab[] = {'a', 'b'};
    // The second step multiplies the first result by 1673936089, then adds 'b' (98) less
    // 1673936067, modulo 2^32.
    EXPECT_EQ(2621031326u * 1673936089u + 98u - 1673936067u, PhongHash(2, ab));
}

TEST(IdHashes, ArePhongHashOfTheKeyBytesLowFirst)
{
    const u64 id = 0x0102030405060708ull;
    const unsigned char bytes[] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(PhongHash(8, bytes), DoidHash(id));
    EXPECT_EQ(PhongHash(8, bytes), HostAddrHash(id));
    int object = 0;
    const void* p = &object;
    unsigned char pointerBytes[sizeof p];
    const auto address = reinterpret_cast<uintptr_t>(p);
    // Shifting the address yields its low byte first whatever the byte order of the machine.
    for (size_t i = 0; i < sizeof p; ++i)
        pointerBytes[i] = static_cast<unsigned char>(address >> (8 * i));
    // Pointers are 8 bytes here: all of them are hashed.
    EXPECT_EQ(PhongHash(sizeof p, pointerBytes), PointerHash(p));
}

// Reference values from OpenSSL's SIPHASH MAC with c-rounds 1, d-rounds 3 and an 8-byte output.
TEST(SipHash13, MatchesTheReference)
{
    struct Case
    {
        u64 k0, k1, word, hash;
    };
    const Case cases[] = {
        {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, 0x0706050403020100ull, 0x369095118D299A8Eull},
        {0x08090a0b0c0d0e0full, 0x0001020304050607ull, 0x123456789abcdef0ull, 0x8C1B8E19B66A82E1ull},
        {0, 0, 0, 0xBD60ACB658C79E45ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SipHash13(c.k0, c.k1, c.word), c.hash) << std::hex << c.word;
}

TEST(KeyedIdHash, IsStableInAProcessAndKeyedByRandomBytes)
{
    // Both calls must use the same key, or ids stored under the first hash could not be found
    // again.
    EXPECT_EQ(KeyedIdHash(42), KeyedIdHash(42));
    EXPECT_NE(KeyedIdHash(42), KeyedIdHash(43));
    // Not the hash under a zero key, which anyone could compute.
    EXPECT_NE(KeyedIdHash(42), SipHash13(0, 0, 42));
}

}  // namespace
