/*
 * Checks the wide formatter in three ways: against fixed expected texts, against the C library's
 * snprintf over many generated formats, and through handlers registered for extra letters and byte
 * buffers. Most checks go through one helper that formats into a local buffer and compares the
 * returned count with the text's length. Registered handlers outlive the call that sets them, so
 * the tests that install one take it out again before their local handler object is gone.
 */
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Formats into a fixed buffer, which limits a result to 511 characters. The count check runs on
// each use, so a wrong return value fails a test even where the text is right.
template <class... A>
std::u16string F(const WChar* format, const A&... args)
{
    WChar buf[512];
    const int n = SnprintfU(buf, ZAMTA_ARRAY_COUNT(buf), format, args...);
    EXPECT_EQ(static_cast<size_t>(n), WcslenU(buf));
    return std::u16string(buf);
}

// The cast to unsigned char keeps a byte such as 0xE9 at U+00E9; a signed char would be extended
// to 0xFFE9.
std::u16string Wide(const char* s)
{
    std::u16string r;
    for (; *s; ++s)
        r.push_back(static_cast<unsigned char>(*s));
    return r;
}

// Units outside ASCII become '?', so a stray wide character shows up as a mismatch instead of
// being cut down to a byte that might match.
std::string Narrow(const std::u16string& s)
{
    std::string r;
    for (char16_t c : s)
        r.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return r;
}

// The reference hash of the engine's %h conversions: little-endian bytes, each taken signed.
u32 RefHash(u32 h, const void* p, size_t n)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    // The arithmetic wraps at 32 bits. From h = 0, one byte of 0 gives 2621031229, so zero bytes
    // change the hash too, and a byte of 0xFE counts as -2. Passing the result back in as h
    // continues the hash over the next argument.
    for (size_t i = 0; i < n; ++i)
        h = h * 1673936089u + static_cast<u32>(static_cast<int>(static_cast<signed char>(b[i]))) - 1673936067u;
    return h;
}

}  // namespace

// --- argument typing -------------------------------------------------------------------------

struct Opaque
{
    int x;
};

// Asks only whether the call would compile, which lets the assertions below cover refused types
// without breaking the build.
template <class T>
concept Formattable = requires(WChar* out, const T& v) { SnprintfU(out, 8, u"%d", v); };

static_assert(Formattable<int> && Formattable<long long> && Formattable<unsigned long long>);
static_assert(Formattable<const WChar*> && Formattable<const char*> && Formattable<double>);
static_assert(!Formattable<long>, "long is refused: its width differs between platforms");
static_assert(!Formattable<unsigned long>, "unsigned long is refused");
static_assert(!Formattable<Opaque>, "class objects without a text conversion are refused");
static_assert(!PrintfArgument<std::u16string>);

// --- the case table --------------------------------------------------------------------------

TEST(SnprintfU, CaseTable)
{
    const WChar quoted[] = u"say \"hi\"";
    // The low 32 bits are 1 and the whole value is 4294967297, so the printed number tells whether
    // a conversion read 32 or 64 bits.
    const long long big = 0x100000001LL;
    // The formatted texts are produced while the array is built, before the loop compares any of
    // them; what is the label shown on a mismatch. In the row for %10.3s the text is first padded
    // to four spaces and "abcdef", and the precision then keeps the first three characters, all
    // spaces. With the minus flag the padding comes last, so the same cut keeps "abc".
    struct Case
    {
        const char* what;
        std::u16string expected;
        std::u16string actual;
    } cases[] = {
        {"plain text", u"hello", F(u"hello")},
        {"%5s", u"   ab", F(u"%5s", u"ab")},
        {"%-5s", u"ab   ", F(u"%-5s", u"ab")},
        {"%10.3s cuts the padded field", u"   ", F(u"%10.3s", u"abcdef")},
        {"%-10.3s", u"abc", F(u"%-10.3s", u"abcdef")},
        {"%.3s", u"abc", F(u"%.3s", u"abcdef")},
        {"%2s of a longer text", u"abcdef", F(u"%2s", u"abcdef")},
        {"%05s pads with spaces", u"   ab", F(u"%05s", u"ab")},
        {"quote flag", u"say 'hi'", F(u"%'s", quoted)},
        {"without quote flag", u"say \"hi\"", F(u"%s", quoted)},
        {"quote flag with width", u"  say 'hi'", F(u"%'10s", quoted)},
        {"null wide text", u"(null)", F(u"%s", static_cast<const WChar*>(nullptr))},
        {"nullptr", u"(null)", F(u"%s", nullptr)},
        {"null 8-bit text", u"(null)", F(u"%a", static_cast<const char*>(nullptr))},
        {"%a widens Latin-1", u"caf\u00e9", F(u"%a", "caf\xe9")},
        {"%8a", u"     abc", F(u"%8a", "abc")},
        {"%s of 8-bit text", u"abc", F(u"%s", "abc")},
        {"%d", u"-42", F(u"%d", -42)},
        {"%u", u"4294967295", F(u"%u", 0xFFFFFFFFu)},
        {"%x", u"deadbeef", F(u"%x", 0xDEADBEEFu)},
        {"%lld", u"4294967297", F(u"%lld", big)},
        {"%Ld", u"4294967297", F(u"%Ld", big)},
        {"%qd", u"4294967297", F(u"%qd", big)},
        {"%ld is 32 bits", u"1", F(u"%ld", big)},
        {"%d of a 64-bit value takes the low 32 bits", u"1", F(u"%d", big)},
        {"%d of -1LL", u"-1", F(u"%d", -1LL)},
        {"%llu", u"18446744073709551615", F(u"%llu", ~0ULL)},
        {"%llx", u"ffffffffffffffff", F(u"%llx", ~0ULL)},
        {"%Lx", u"123456789abc", F(u"%Lx", 0x123456789ABCULL)},
        {"%05d", u"-0042", F(u"%05d", -42)},
        {"%-5d|", u"42   |", F(u"%-5d|", 42)},
        {"%+d", u"+42", F(u"%+d", 42)},
        {"%.0d of 0", u"", F(u"%.0d", 0)},
        {"%*d", u"   42", F(u"%*d", 5, 42)},
        {"%-*d|", u"42   |", F(u"%*d|", -5, 42)},
        {"%.*s", u"ab", F(u"%.*s", 2, u"abcdef")},
        {"%4x", u"  ff", F(u"%4x", 255)},
        {"%08x", u"000000ff", F(u"%08x", 255)},
        {"%5.2f", u" 3.14", F(u"%5.2f", 3.14159)},
        {"%e", u"1.500000e+00", F(u"%e", 1.5)},
        {"%g", u"0.0001", F(u"%g", 0.0001)},
        {"%lf is a double", u"2.500000", F(u"%lf", 2.5)},
        {"%c", u"A", F(u"%c", 'A')},
        {"%c widens Latin-1", u"\u00e9", F(u"%c", 0xE9)},
        {"%c takes the low 8 bits", u"A", F(u"%c", 0x141)},
        {"%lc takes 16 bits", u"\u263a", F(u"%lc", 0x263A)},
        {"%c ignores the width", u"A", F(u"%5c", 'A')},
        {"%%", u"100%", F(u"100%%")},
        {"flags in %%", u"a%b", F(u"a%-5%b")},
        {"%p", u"0x00001234", F(u"%p", reinterpret_cast<const void*>(0x1234))},
        {"%p of a 64-bit pointer", u"0x123456789abc", F(u"%p", reinterpret_cast<const void*>(0x123456789ABCULL))},
        {"%i ends the output", u"ab", F(u"ab%icd", 5)},
        {"a lone % at the end", u"ab", F(u"ab%")},
        {"%# ends the output", u"x", F(u"x%#x", 1)},
        {"an unregistered letter ends the output", u"a", F(u"a%Wb", 1)},
        {"%tT without handler ends", u"a", F(u"a%tTb", 1)},
        {"%Tt ends", u"a", F(u"a%Ttb", 1)},
        {"missing arguments print as zero", u"0 (null)", F(u"%d %s")},
        {"a double given to %d", u"3", F(u"%d", 3.9)},
        {"an int given to %f", u"2.000000", F(u"%f", 2)},
        {"huge width is bounded", std::u16string(63, u' '), F(u"%99999999999999d", 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.what;
}

TEST(SnprintfU, NumberTextsAreAtMost63Characters)
{
    // The field would be 99 spaces and then the digit, so the cut at 63 loses the digit.
    EXPECT_EQ(std::u16string(63, u' '), F(u"%100d", 1));
    EXPECT_EQ(std::u16string(62, u' ') + u"1", F(u"%63d", 1));
    // The bar after the number still appears: the limit holds for one number's text, not for the
    // whole output.
    EXPECT_EQ(u"1" + std::u16string(62, u' ') + u"|", F(u"%-100d|", 1));
    EXPECT_EQ(63u, F(u"%.100f", 1.0).size());
}

TEST(SnprintfU, SizesZeroAndOne)
{
    WChar buf[4] = {u'x', u'y', u'z', 0};
    // With size 0 not even a terminator may be written, which the untouched 'x' shows.
    EXPECT_EQ(0, SnprintfU(buf, 0, u"abc"));
    EXPECT_EQ(u'x', buf[0]);
    // Size 1 has room for the terminator alone.
    EXPECT_EQ(0, SnprintfU(buf, 1, u"abc"));
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ(u'y', buf[1]);
}

// The result is the count of characters written, unlike C's snprintf, which returns the length the
// full text would have had. Here "abcdefgh" into size 6 gives 5, not 8.
TEST(SnprintfU, OutputStopsAtTheRoom)
{
    WChar buf[8];
    for (WChar& c : buf)
        c = u'#';
    EXPECT_EQ(5, SnprintfU(buf, 6, u"abcdefgh"));
    EXPECT_EQ(std::u16string(u"abcde"), buf);
    // With size 6 the terminator sits at index 5, so index 6 is the first unit that must keep its
    // filling.
    EXPECT_EQ(u'#', buf[6]);
    EXPECT_EQ(5, SnprintfU(buf, 6, u"%s", u"0123456789"));
    EXPECT_EQ(std::u16string(u"01234"), buf);
    EXPECT_EQ(5, SnprintfU(buf, 6, u"%10s", u"x"));
    EXPECT_EQ(std::u16string(u"     "), buf);
    EXPECT_EQ(5, SnprintfU(buf, 6, u"%d", 1234567));
    EXPECT_EQ(std::u16string(u"12345"), buf);
    // The hash text obeys the room as well: after "ab" three characters are left, enough for
    // "has".
    EXPECT_EQ(5, SnprintfU(buf, 6, u"ab%hdcd", 1));
    EXPECT_EQ(std::u16string(u"abhas"), buf);
    // The room is used up before the conversion is reached, so the number adds nothing.
    EXPECT_EQ(5, SnprintfU(buf, 6, u"abcde%d", 1));
    EXPECT_EQ(std::u16string(u"abcde"), buf);
}

TEST(SnprintfU, HashingArguments)
{
    const int a = 1, b = -2;
    // The hash of the first argument seeds that of the second, because neighbouring hash
    // conversions share one running value and print it once.
    u32 h = RefHash(0, &a, 4);
    h = RefHash(h, &b, 4);
    WChar expected[32];
    // The X stands for ordinary text after the conversions, which is what makes the formatter
    // print the collected hash.
    SnprintfU(expected, 32, u"hash=%08xX", h);
    EXPECT_EQ(std::u16string(expected), F(u"%hd%hdX", a, b));
    // A width of 2 hashes two arguments.
    EXPECT_EQ(std::u16string(expected), F(u"%2hdX", a, b));
    // The hash ends the format when nothing follows.
    EXPECT_EQ(std::u16string(expected).substr(0, 13), F(u"%2hd", a, b));
    // 64-bit values hash eight bytes, doubles their eight bytes.
    const long long big = -5;
    const double d = 0.5;
    u32 h2 = RefHash(0, &big, 8);
    h2 = RefHash(h2, &d, 8);
    SnprintfU(expected, 32, u"[hash=%08x]", h2);
    // Different types still join one run: the eight bytes of the integer are hashed first and
    // those of the double after them.
    EXPECT_EQ(std::u16string(expected), F(u"[%llhd%hf]", big, d));
    // Hashing consumes the arguments: the next conversion takes the one after.
    EXPECT_EQ(F(u"%hd", 7) + u" 9", F(u"%hd %d", 7, 9));
    // A letter after h that takes no argument hashes nothing.
    SnprintfU(expected, 32, u"hash=%08x 3", 0u);
    // The running value is still 0, so the text is "hash=00000000", and the 3 is left for %d.
    EXPECT_EQ(std::u16string(expected), F(u"%hs %d", 3));
}

// Two buffers take turns, so a returned text stays valid through one further call and is
// overwritten by the second.
TEST(StaticBufPrintfU, ThirdCallReturnsToTheFirstBuffer)
{
    const WChar* first = StaticBufPrintfU(u"one %d", 1);
    const WChar* second = StaticBufPrintfU(u"two %d", 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::u16string(u"one 1"), first);
    EXPECT_EQ(std::u16string(u"two 2"), second);
    const WChar* third = StaticBufPrintfU(u"three");
    EXPECT_EQ(first, third);
    EXPECT_EQ(std::u16string(u"three"), third);
    EXPECT_EQ(std::u16string(u"two 2"), second);
}

namespace {

// Prints "<n>" for each of its integer arguments, as many as the width says (at least one).
class AngleExtension final : public PixStdioPrintfExtension
{
public:
    // Returns the number of units put in out, which may not exceed room. Arguments are taken from
    // source one at a time, and those taken are gone for the conversions that follow.
    int format(WChar* out, int room, const WChar* percent, PrintfArgSource& source) override
    {
        seenPercent = percent;
        int count = 0;
        int width = 0;
        for (const WChar* p = percent + 1; *p >= u'0' && *p <= u'9'; ++p)
            width = width * 10 + (*p - u'0');
        // No width, or a width of 0, means one argument.
        for (int i = 0; i < (width ? width : 1); ++i) {
            // next() gives null when the arguments are used up, and the output then shows <-1>.
            const PrintfArg* a = source.next();
            WChar tmp[32];
            // Formatting into tmp first allows the copy below to stop in the middle of a number
            // when room runs out.
            const int n = SnprintfU(tmp, 32, u"<%d>", a ? a->i32 : -1);
            for (int k = 0; k < n && count < room; ++k)
                out[count++] = tmp[k];
        }
        return count;
    }
    // Keeps the address of the percent sign from the latest call, so a test can check where in the
    // format it pointed.
    const WChar* seenPercent = nullptr;
};

}  // namespace

TEST(SnprintfU, RegisteredExtensionLetter)
{
    AngleExtension ext;
    SetStdioPrintfExtension(u'Y', &ext);
    const WChar* format = u"a%Yb%2Yc%d";
    WChar buf[64];
    // The first %Y takes 1, %2Y takes 2 and 3, and %d gets the 4 that is left. The text
    // "a<1>b<2><3>c4" has 13 characters.
    EXPECT_EQ(13, SnprintfU(buf, 64, format, 1, 2, 3, 4));
    EXPECT_EQ(std::u16string(u"a<1>b<2><3>c4"), buf);
    // Index 4 is the percent sign of "%2Y", the last one handed to the extension.
    EXPECT_EQ(format + 4, ext.seenPercent);
    // The handler is given only the room that is left.
    EXPECT_EQ(5, SnprintfU(buf, 6, u"ab%Y", 123));
    EXPECT_EQ(std::u16string(u"ab<12"), buf);
    // The extension is a local object, so it must be unregistered before the test returns. After
    // that the letter ends the output, as an unknown one does.
    SetStdioPrintfExtension(u'Y', nullptr);
    EXPECT_EQ(u"a", F(u"a%Yb", 1));
}

namespace {

// Stands in for an engine buffer: a list of byte pieces that are read in order as one stream.
struct FakeChain
{
    std::vector<std::vector<u8>> pieces;
};

class FakeByteSource final : public PixPrintfByteSource
{
public:
    // Stops at the first visit that returns false, which is how the caller ends the walk once it
    // has enough. The object must really be a FakeChain, since the cast is unchecked.
    void forEachPiece(const void* object, bool chain, bool (*visit)(const u8*, size_t, void*), void* context) override
    {
        lastChain = chain;
        ++calls;
        for (const auto& p : static_cast<const FakeChain*>(object)->pieces)
            if (!visit(p.data(), p.size(), context))
                return;
    }
    bool lastChain = false;
    int calls = 0;
};

}  // namespace

TEST(SnprintfU, BufferAndChainBytes)
{
    FakeByteSource source;
    SetPrintfByteSource(&source);
    // "hi!" as UTF-16LE, split inside a unit.
    FakeChain fake{{{'h', 0, 'i'}, {0, '!', 0}}};
    // The engine hands the object on as it came; the fake source reads it back as a FakeChain.
    const auto* chain = reinterpret_cast<const PoTbufChain*>(&fake);
    const auto* tbuf = reinterpret_cast<const PoTbuf*>(&fake);
    // The 'i' and its zero high byte lie in different pieces, so the formatter has to carry half a
    // unit over from one piece to the next.
    EXPECT_EQ(u"[hi!]", F(u"[%Ts]", chain));
    EXPECT_TRUE(source.lastChain);
    EXPECT_EQ(u"[hi!]", F(u"[%ts]", tbuf));
    EXPECT_FALSE(source.lastChain);
    // Width, precision and flags do not apply.
    EXPECT_EQ(u"[hi!]", F(u"[%-10.1Ts]", chain));
    // With the letter a each byte is one character, so 0xE9 prints as U+00E9.
    FakeChain fakeBytes{{{'a', 0xE9}, {'z'}}};
    const auto* bytes = reinterpret_cast<const PoTbufChain*>(&fakeBytes);
    EXPECT_EQ(u"<a\u00e9z>", F(u"<%Ta>", bytes));
    // At most one character less than the room left.
    WChar buf[5];
    // Size 5 leaves four characters beside the terminator, and one less than that is three. Size 4
    // below gives two in the same way.
    EXPECT_EQ(3, SnprintfU(buf, 5, u"%Ts", chain));
    EXPECT_EQ(std::u16string(u"hi!"), buf);
    EXPECT_EQ(3, SnprintfU(buf, 5, u"%Ta", bytes));
    EXPECT_EQ(2, SnprintfU(buf, 4, u"%Ta", bytes));
    EXPECT_EQ(std::u16string(u"a\u00e9"), buf);
    EXPECT_EQ(u"[]", F(u"[%Ts]", nullptr));
    // A pointer of another kind never reaches the source.
    const int calls = source.calls;
    // The pointer's type decides, not the object behind it: this is the same address as chain, but
    // typed as FakeChain, and nothing is printed.
    EXPECT_EQ(u"[]", F(u"[%Ts]", &fake));
    EXPECT_EQ(u"[]", F(u"[%ts]", chain));
    EXPECT_EQ(calls, source.calls);
    // The source is local to this test, so it is withdrawn here; a conversion without a source
    // prints nothing.
    SetPrintfByteSource(nullptr);
    EXPECT_EQ(u"[]", F(u"[%Ts]", chain));
}

// --- numbers against the C library ------------------------------------------------------------

TEST(SnprintfU, IntegersMatchTheCLibrary)
{
    std::vector<long long> values = {0, 1, -1, 7, -7, 42, 255, 256, 65535, -65536, 2147483647, -2147483647 - 1,
                                     4294967295LL, 4294967296LL, 9223372036854775807LL, -9223372036854775807LL - 1};
    // Runs through 1, 4, 13, 40 and so on, 40 values in all, to cover each magnitude up to 63
    // bits. The step past the last one stays below 2 to the 64th, so v does not wrap before the
    // loop ends.
    for (u64 v = 1; v != 0 && v < (1ULL << 63); v = v * 3 + 1) {
        values.push_back(static_cast<long long>(v));
        values.push_back(-static_cast<long long>(v));
    }
    const char* flagSets[] = {"", "-", "+", "0", "-0", "+0", "-+"};
    const char* widths[] = {"", "1", "5", "12", "25"};
    const char* precisions[] = {"", ".", ".0", ".1", ".4", ".20"};
    const char convs[] = {'d', 'u', 'x'};
    int checked = 0;
    for (long long v : values) {
        for (const char* fl : flagSets) {
            for (const char* w : widths) {
                for (const char* p : precisions) {
                    for (char c : convs) {
                        for (int wide64 = 0; wide64 < 2; ++wide64) {
                            char fmt8[32];
                            // Joins the parts into one format, for example "-0", "12", ".4" and
                            // "ll" with x into "%-012.4llx".
                            std::snprintf(fmt8, sizeof fmt8, "%%%s%s%s%s%c", fl, w, p, wide64 ? "ll" : "", c);
                            char expected[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                            // The C library must get an argument of the exact type its format
                            // names. The engine is given the 64-bit value in both cases and has to
                            // take the low 32 bits itself.
                            if (wide64)
                                std::snprintf(expected, sizeof expected, fmt8, v);
                            else
                                std::snprintf(expected, sizeof expected, fmt8, static_cast<int>(v));
#pragma GCC diagnostic pop
                            const std::u16string fmt = Wide(fmt8);
                            const std::u16string actual = F(fmt.c_str(), v);
                            ASSERT_EQ(std::string(expected), Narrow(actual)) << fmt8 << " of " << v;
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    // The 96 values and 1260 formats make 120960 checks; this bound catches a loop that has
    // silently become empty.
    EXPECT_GT(checked, 10000);
}

TEST(SnprintfU, DoublesMatchTheCLibrary)
{
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1.0 / 3.0, 2.0 / 3.0, 123456.789, -9.875e-7, 1e21,
                                  1e-300, 5e-324, 1.7976931348623157e308, INFINITY, -INFINITY, NAN, 0.1, 0.125, 99.995};
    std::mt19937_64 rng(11);
    for (int i = 0; i < 3000; ++i) {
        // Random bit patterns reach the whole exponent range, including infinities, NaNs and
        // subnormal numbers. The scaled values pushed after them have ordinary magnitudes, which
        // bare patterns seldom give.
        u64 bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 80));
    }
    const char* specs[] = {"%f", "%e", "%g", "%.0f", "%.3e", "%.10g", "%12.4f", "%-12.4f", "%+f", "%012.3f",
                           "%+.2e", "%.0e", "%.17g", "%.20f", "%30.20e", "%.0g", "%.40e", "%.41e", "%-9.1g"};
    for (double v : values) {
        for (const char* s : specs) {
            char expected[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // Size 64 rather than the whole buffer cuts the reference at 63 characters, the
            // engine's own limit for a number. Without it "%.20f" of 1e21 would still match, but
            // the largest double would not.
            std::snprintf(expected, 64, s, v);
#pragma GCC diagnostic pop
            const std::u16string fmt = Wide(s);
            EXPECT_EQ(std::string(expected), Narrow(F(fmt.c_str(), v))) << s << " of " << v;
        }
    }
}

// Here the arguments come from an array of ids and its count instead of a variable argument list.
// A null id and an id past the end both print "(null)", so the first check sees it three times
// from a three-element array.
TEST(VsnprintfU, StringIdArray)
{
    const StringId ids[] = {StringId(u"alpha"), StringId(u"be\"ta"), StringIdNull};
    WChar buf[64];
    EXPECT_EQ(33, VsnprintfU(buf, 64, u"%s|%6s|%'s|%s|%s", 3, ids));
    EXPECT_EQ(std::u16string(u"alpha| be\"ta|(null)|(null)|(null)"), buf) << "null id, then the array is used up";
    // Only %s takes an id; other conversions find no argument.
    EXPECT_EQ(std::u16string(u"0 alpha be'ta"), (VsnprintfU(buf, 64, u"%d %s %'s", 2, ids), std::u16string(buf)));
    EXPECT_EQ(4, VsnprintfU(buf, 5, u"%s", 1, ids));
    EXPECT_EQ(std::u16string(u"alph"), buf);
    // With a count of 0 the array is not needed, and null may be passed for it.
    EXPECT_EQ(6, VsnprintfU(buf, 64, u"%s", 0, nullptr));
}
