/*
 * Exercises the wide-character counterparts of the C library: number parsing, character classes
 * and case, tokens, Latin-1 conversion, the environment, files and folders, and URL detection.
 * Expected values come from tables in the tests, from a case fixture on disk and from
 * std::filesystem looking at the same files. File tests work in a folder of their own that is
 * removed when the test ends. Errors are checked through return values, errno and captured log
 * lines, so errno is cleared first wherever a test expects it to stay 0.
 */
#include "LogApi/Log.h"
#include "TestLogCapture.h"
#include "UnicodeApi/DirReader.h"
#include "Os/OsLocale.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/HashFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Widens byte by byte without decoding UTF-8. That is right for ASCII paths and Latin-1 text, but
// a UTF-8 name would come out as one unit per byte.
std::u16string U(const std::string& s)
{
    std::u16string r;
    for (unsigned char c : s)
        r.push_back(c);
    return r;
}

// A fresh folder below the system's temporary folder, removed at the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        // Shared by all instances, so two folders made in one process differ even if the random
        // parts were equal.
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("zamta_stdlibu_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // Gives the owner full access to the folder first, since a folder without write permission
        // could not be emptied. Both calls use the error_code form, because an exception leaving a
        // destructor ends the program.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // An empty name gives the folder itself, without a trailing separator.
    std::string str(const std::string& name = "") const { return name.empty() ? path_.string() : (path_ / name).string(); }
    std::u16string wide(const std::string& name = "") const { return U(str(name)); }

private:
    fs::path path_;
};

// Replaces any earlier content, since opening an output stream this way truncates the file.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream f(path, std::ios::binary);
    f << content;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(StrtoullU, OwnParserCases)
{
    // end is the offset at which parsing stops, and 0 means that nothing was read. The hexadecimal
    // prefix counts only with base 0: "0x1f" in base 16 is a plain 0 that stops at the x. "0755"
    // in base 0 is octal, 7 * 64 + 5 * 8 + 5 = 493. On overflow the remaining digits are still
    // consumed, so end lies behind all 20 of them.
    struct Case
    {
        const char* text;
        int base;
        u64 value;
        size_t end;
    } cases[] = {
        {" -5", 0, 0ULL - 5, 3},
        {"0x1f", 0, 31, 4},
        {"0x1f", 16, 0, 1},
        {"0755", 0, 493, 4},
        {"1234", 10, 1234, 4},
        {"  42z", 10, 42, 4},
        {"+5", 10, 0, 0},
        {"0X1f", 0, 0, 1},
        {"ff", 16, 255, 2},
        {"FF", 16, 255, 2},
        {"19", 8, 1, 1},
        {"18446744073709551615", 10, ~0ULL, 20},
        {"18446744073709551616", 10, ~0ULL, 20},  // overflow: the largest value
        {"0x10000000000000000", 0, ~0ULL, 19},
        {"-99999999999999999999", 10, ~0ULL, 21},
        {"\t5", 10, 0, 0},                    // only spaces are skipped
    };
    for (const Case& c : cases) {
        // The 8-bit and the 16-bit parser run over the same rows, so they cannot drift apart
        // unnoticed.
        char* end8 = nullptr;
        EXPECT_EQ(c.value, ZamtaStrtoull(c.text, &end8, c.base)) << c.text;
        EXPECT_EQ(c.end, static_cast<size_t>(end8 - c.text)) << c.text;
        const std::u16string w = U(c.text);
        WChar* end16 = nullptr;
        EXPECT_EQ(c.value, StrtoullU(w.c_str(), &end16, c.base)) << c.text;
        EXPECT_EQ(c.end, static_cast<size_t>(end16 - w.c_str())) << c.text;
    }
}

TEST(StrtoullU, OverflowIsReportedInErrno)
{
    // A successful parse does not reset errno, so an old value would spoil the check that follows.
    errno = 0;
    EXPECT_EQ(StrtoullU(u"18446744073709551615", nullptr, 10), ~0ULL);
    EXPECT_EQ(errno, 0);
    // The result is the same as for the largest value itself; only errno tells the two apart.
    EXPECT_EQ(StrtoullU(u"18446744073709551616", nullptr, 10), ~0ULL);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    EXPECT_EQ(ZamtaStrtoull("0x1ffffffffffffffff", nullptr, 0), ~0ULL);
    EXPECT_EQ(errno, ERANGE);
}

// The case-insensitive hashes fold every unit as towlowerU does, so the two comparisons agree.
TEST(CaseInsensitiveFold, AgreesWithTowlowerU)
{
    // The counter is wider than a unit, because a 16-bit one would wrap from 0xFFFF to 0 and never
    // end the loop.
    for (u32 c = 0; c <= 0xFFFF; ++c) {
        const WChar unit = static_cast<WChar>(c);
        // The backslash is left out, so nothing is claimed here about how the hash folds it.
        if (unit == u'\\')
            continue;
        ASSERT_EQ(CaseInsensitiveFold(unit), towlowerU(unit)) << std::hex << c;
    }
    // Ukrainian, Kazakh and archaic Greek capitals.
    EXPECT_TRUE(CaseInsensitiveStringMatch(u"\u0490\u04D8\u0462\u03D8\u0376", u"\u0491\u04D9\u0463\u03D9\u0377"));
    EXPECT_EQ(CaseInsensitiveStringHash(u"\u0490\u04E8"), CaseInsensitiveStringHash(u"\u0491\u04E9"));
}

// Case of every unit against Python's str.lower and str.upper, read from a fixture. Where Python
// gives more than one unit the simple mapping stands: U+0130 lowers to U+0069; of the units whose
// upper case is longer, those with a title-case form of one unit (the Greek letters with
// ypogegrammeni) go to it, every other one stays as it is.
TEST(CaseTables, EveryUnitAgreesWithPythonsStrLowerAndUpper)
{
    // Both tables start with each unit mapped to itself, so a unit the fixture does not list is
    // expected to stay unchanged.
    std::vector<WChar> lower(0x10000);
    std::vector<WChar> upper(0x10000);
    for (u32 c = 0; c <= 0xFFFF; ++c)
        lower[c] = upper[c] = static_cast<WChar>(c);
    const std::set<u32> upperToTitle = {0x1F80, 0x1F81, 0x1F82, 0x1F83, 0x1F84, 0x1F85, 0x1F86, 0x1F87, 0x1F90,
                                        0x1F91, 0x1F92, 0x1F93, 0x1F94, 0x1F95, 0x1F96, 0x1F97, 0x1FA0, 0x1FA1,
                                        0x1FA2, 0x1FA3, 0x1FA4, 0x1FA5, 0x1FA6, 0x1FA7};
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/PythonCaseBmp.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int lowered = 0;
    int longer = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string unit;
        std::string kind;
        fields >> unit >> kind;
        // A fixture line holds the unit in hexadecimal, then L or U, then one or more result
        // units, also in hexadecimal.
        const u32 c = static_cast<u32>(std::stoul(unit, nullptr, 16));
        std::vector<u32> result;
        for (std::string r; fields >> r;)
            result.push_back(static_cast<u32>(std::stoul(r, nullptr, 16)));
        ASSERT_FALSE(result.empty()) << line;
        ASSERT_TRUE(kind == "L" || kind == "U") << line;
        if (result.size() == 1) {
            (kind == "L" ? lower : upper)[c] = static_cast<WChar>(result[0]);
            lowered += kind == "L";
            continue;
        }
        ++longer;
        if (kind == "L") {
            // U+0130 is the only unit whose lower case may be longer than one unit; another one in
            // the fixture would fail here.
            ASSERT_EQ(c, 0x130u) << line;
            lower[c] = u'\u0069';
        } else if (upperToTitle.count(c) != 0) {
            // The title-case unit eight places on, as the fixture's own lower case of it shows.
            upper[c] = static_cast<WChar>(c + 8);
        } else if (c == 0x1FB3 || c == 0x1FC3 || c == 0x1FF3) {
            // These three have their title-case form nine places on, for example U+1FB3 to U+1FBC.
            // Other units with a longer upper case, such as U+00DF with "SS", keep the identity
            // set at the start.
            upper[c] = static_cast<WChar>(c + 9);
        }
    }
    // These bounds make sure the fixture was really read; an almost empty file would otherwise
    // leave mostly identity mappings to compare.
    EXPECT_GT(lowered, 1000);
    EXPECT_GT(longer, 100);
    for (u32 c = 0; c <= 0xFFFF; ++c) {
        const WChar unit = static_cast<WChar>(c);
        ASSERT_EQ(towlowerU(unit), lower[c]) << std::hex << c;
        ASSERT_EQ(towupperU(unit), upper[c]) << std::hex << c;
        if (unit != u'\\') {
            ASSERT_EQ(CaseInsensitiveFold(unit), lower[c]) << std::hex << c;
        }
    }
    // Beyond the units: Deseret and Adlam pair up as well, through the same tables.
    EXPECT_EQ(OsCharToLower(0x10400), 0x10428u);
    EXPECT_EQ(OsCharToUpper(0x1E922), 0x1E900u);
    // A value beyond the last code point, U+10FFFF, comes back unchanged.
    EXPECT_EQ(OsCharToLower(0x110000), 0x110000u);
}

TEST(StrtolU, CRulesWith32BitResults)
{
    WChar* end = nullptr;
    const WChar t1[] = u"  -123abc";
    EXPECT_EQ(-123, StrtolU(t1, &end, 10));
    // Two spaces, the sign and three digits make six units; parsing stops at the a.
    EXPECT_EQ(t1 + 6, end);
    EXPECT_EQ(0x1F, StrtolU(u"0x1F", nullptr, 0));
    EXPECT_EQ(8, StrtolU(u"010", nullptr, 0));
    EXPECT_EQ(35, StrtolU(u"z", nullptr, 36));
    errno = 0;
    // The limits are those of 32 bits whatever the width of long is: 2147483648 is one too many
    // and is held at the largest value.
    EXPECT_EQ(INT32_MAX, StrtolU(u"2147483648", nullptr, 10));
    EXPECT_EQ(ERANGE, errno);
    errno = 0;
    // The smallest value fits exactly, so it must not be reported as out of range.
    EXPECT_EQ(INT32_MIN, StrtolU(u"-2147483648", nullptr, 10));
    EXPECT_EQ(0, errno);
    EXPECT_EQ(INT32_MIN, StrtolU(u"-99999999999", nullptr, 10));
    const WChar t2[] = u"xyz";
    EXPECT_EQ(0, StrtolU(t2, &end, 10));
    // Without any digits end goes back to the start of the text, which is how a caller tells this
    // from a real 0.
    EXPECT_EQ(t2, end);
    EXPECT_EQ(0xFFFFFFFFu, StrtoulU(u"4294967295", nullptr, 10));
    errno = 0;
    EXPECT_EQ(0xFFFFFFFFu, StrtoulU(u"4294967296", nullptr, 10));
    EXPECT_EQ(ERANGE, errno);
    // A minus sign negates modulo 2 to the 32nd, so -1 becomes the largest value.
    EXPECT_EQ(0xFFFFFFFFu, StrtoulU(u"-1", nullptr, 10));
}

TEST(StrtodU, CLocaleNumbers)
{
    WChar* end = nullptr;
    const WChar t[] = u" 3.25e2x";
    EXPECT_DOUBLE_EQ(325.0, StrtodU(t, &end));
    // The leading space and the six units of "3.25e2" are consumed, and the x is not.
    EXPECT_EQ(t + 7, end);
    EXPECT_DOUBLE_EQ(-0.5, StrtodU(u"-.5", nullptr));
    EXPECT_DOUBLE_EQ(1.5, StrtodU(u"1,5", &end) + 0.5);  // the comma is not a decimal point
    EXPECT_TRUE(std::isinf(StrtodU(u"inf", nullptr)));
    const WChar none[] = u"abc";
    EXPECT_EQ(0.0, StrtodU(none, &end));
    EXPECT_EQ(none, end);
    // A unit outside ASCII must end the number, and end must count wide units: it points at the
    // third one.
    const WChar mixed[] = u"12\u00e93";
    EXPECT_DOUBLE_EQ(12.0, StrtodU(mixed, &end));
    EXPECT_EQ(mixed + 2, end);
}

TEST(WideText, ClassesAndCase)
{
    EXPECT_TRUE(iswalnumU(u'a'));
    EXPECT_TRUE(iswalnumU(u'\u00e9'));
    EXPECT_TRUE(iswalnumU(u'\u4e2d'));
    EXPECT_FALSE(iswalnumU(u'-'));
    // A lone surrogate is not a character and so belongs to no class.
    EXPECT_FALSE(iswalnumU(0xD800));
    EXPECT_TRUE(iswpunctU(u'.'));
    EXPECT_FALSE(iswpunctU(u'a'));
    EXPECT_TRUE(iswspaceU(u'\t'));
    EXPECT_TRUE(iswprintableU(u'~'));
    EXPECT_FALSE(iswprintableU(127));
    EXPECT_TRUE(iswasciiU(127));
    EXPECT_FALSE(iswasciiU(128));
    EXPECT_EQ(7, wctodigit(u'7'));
    EXPECT_EQ(u'\u00e9', towlowerU(u'\u00c9'));
    EXPECT_EQ(u'\u0416', towupperU(u'\u0436'));
    // The text is changed in place, so it has to be an array and not a literal. Only ASCII letters
    // are changed here, and the capital E with acute stays; the comparison further down does fold
    // it.
    WChar a[] = u"AbC\u00c9";
    EXPECT_EQ(std::u16string(u"abc\u00c9"), strlwrU(a));
    WChar b[] = u"abc\u00e9";
    EXPECT_EQ(std::u16string(u"ABC\u00c9"), struprU(b));
    EXPECT_EQ(0, WcsicmpU(u"Hello\u00c9", u"hELLO\u00e9"));
    EXPECT_LT(WcsicmpU(u"abc", u"ABD"), 0);
    EXPECT_GT(WcsicmpU(u"abcd", u"ABC"), 0);
    // Only the first three units are compared, so the differing X and y do not matter.
    EXPECT_EQ(0, WcsnicmpU(u"abcX", u"ABCy", 3));
}

// Upper and lower case as the Unicode character data has them (the Uppercase and Lowercase
// properties, and title-case letters in both), whatever locales the machine has.
TEST(WideText, CaseClassesOfTheUnicodeData)
{
    // upper and lower are checked separately because they are not opposites: a title-case letter
    // has both, a digit or an ideograph has neither.
    const struct
    {
        char32_t c;
        bool upper, lower;
        const char* what;
    } cases[] = {
        {U'A', true, false, "ASCII capital"},
        {U'z', false, true, "ASCII small"},
        {U'\u00c9', true, false, "E with acute"},
        {U'\u00e9', false, true, "e with acute"},
        {U'\u00df', false, true, "sharp s, no single capital"},
        {U'\u00aa', false, true, "feminine ordinal, Lowercase without a mapping"},
        {U'\u0138', false, true, "kra"},
        {U'\u01c5', true, true, "title-case D with small z caron"},
        {U'\u0416', true, false, "Cyrillic capital zhe"},
        {U'\u03c9', false, true, "Greek small omega"},
        {U'\u1f88', true, false, "Greek capital alpha with psili and prosgegrammeni"},
        {U'\u2160', true, false, "Roman numeral one"},
        {U'\u24d0', false, true, "circled small a"},
        {U'\u2102', true, false, "double-struck capital C, Uppercase without a mapping"},
        {U'\u0130', true, false, "capital I with dot above"},
        {U'\u0131', false, true, "dotless i"},
        {U'7', false, false, "digit"},
        {U'\u4e2d', false, false, "ideograph"},
        {U'\u02b0', false, true, "modifier small h"},
        {0xD800, false, false, "surrogate"},
    };
    for (const auto& c : cases) {
        // The cast loses nothing, as the table holds only values below 0x10000. Larger code points
        // go through the OsChar functions after the loop.
        EXPECT_EQ(iswupperU(static_cast<WChar>(c.c)), c.upper) << c.what;
        EXPECT_EQ(iswlowerU(static_cast<WChar>(c.c)), c.lower) << c.what;
    }
    EXPECT_TRUE(OsCharIsUpper(0x1D400)) << "mathematical bold capital A";
    EXPECT_TRUE(OsCharIsLower(0x10428)) << "Deseret small long i";
    EXPECT_FALSE(OsCharIsUpper(0x110000));
    EXPECT_FALSE(OsCharIsLower(0xFFFFFFFFu));
}

TEST(WideText, Tokens)
{
    // Leading and doubled separators are there to show that no empty tokens come out.
    WChar text[] = u",,one, two,,three";
    WChar* ctx = nullptr;
    std::vector<std::u16string> tokens;
    // The text is passed on the first call only; after that ctx carries the position, and null
    // asks for the next token.
    for (WChar* t = WcstokU(text, u", ", &ctx); t; t = WcstokU(nullptr, u", ", &ctx))
        tokens.push_back(t);
    EXPECT_EQ((std::vector<std::u16string>{u"one", u"two", u"three"}), tokens);
    EXPECT_EQ(nullptr, WcstokU(nullptr, u", ", &ctx));
}

TEST(WideText, Latin1Conversions)
{
    char out[8];
    // The result counts the characters without the terminator.
    EXPECT_EQ(4u, WcstombsU(out, u"caf\u00e9", sizeof out));
    EXPECT_STREQ("caf\xe9", out);
    // U+4E2D does not fit in one byte, and the whole conversion fails instead of putting in a
    // substitute.
    EXPECT_EQ(static_cast<size_t>(-1), WcstombsU(out, u"\u4e2d", sizeof out));
    // Without an output buffer the call only measures, and the size is ignored.
    EXPECT_EQ(3u, WcstombsU(nullptr, u"abc", 0));
    WChar w[8];
    EXPECT_EQ(4u, MbstowcsU(w, "caf\xe9", 8));
    EXPECT_EQ(std::u16string(u"caf\u00e9"), w);
    char c;
    EXPECT_EQ(1, WctombU(&c, u'\u00ff'));
    EXPECT_EQ('\xff', c);
    // U+00FF is the last unit with a Latin-1 byte, and U+0100 is the first without one.
    EXPECT_EQ(-1, WctombU(&c, u'\u0100'));
    WChar wc;
    EXPECT_EQ(1, MbtowcU(&wc, "\xe9", 1));
    EXPECT_EQ(u'\u00e9', wc);
    EXPECT_EQ(0, MbtowcU(&wc, "", 1));
}

TEST(Environment, GetAndPut)
{
    EXPECT_EQ(0, PutenvU(u"ZAMTA_STDLIBU_TEST", u"value \u00e9"));
    const WChar* v = GetenvU(u"ZAMTA_STDLIBU_TEST");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(std::u16string(u"value \u00e9"), v);
    // Setting an empty value removes the variable, so the lookup after it finds nothing.
    EXPECT_EQ(0, PutenvU(u"ZAMTA_STDLIBU_TEST", u""));
    EXPECT_EQ(nullptr, GetenvU(u"ZAMTA_STDLIBU_TEST"));
    // A name with a lone surrogate cannot be converted and is treated as not found.
    EXPECT_EQ(nullptr, GetenvU(u"\xD800"));
    EXPECT_EQ(0, PutenvU(u"ZAMTA_STDLIBU_TEST", u"\u4e2d\u6587"));
    // Read through the C library to see the stored bytes, which are UTF-8 and not Latin-1.
    EXPECT_STREQ("\xe4\xb8\xad\xe6\x96\x87", std::getenv("ZAMTA_STDLIBU_TEST"));
    EXPECT_EQ(std::u16string(u"\u4e2d\u6587"), GetenvU(u"ZAMTA_STDLIBU_TEST"));
    // The equals sign separates name and value in the environment, so a name may not contain one.
    EXPECT_EQ(-1, PutenvU(u"A=B", u"x"));
    // Values longer than the thread's buffer are cut to 199 units.
    const std::u16string longValue(300, u'x');
    EXPECT_EQ(-1, PutenvU(u"ZAMTA_STDLIBU_LONG", longValue.c_str()));  // over 200 bytes
    // 200 bytes are still accepted for writing, while reading back returns one unit less, with the
    // terminator taking the last place.
    EXPECT_EQ(0, PutenvU(u"ZAMTA_STDLIBU_LONG", longValue.substr(0, 200).c_str()));
    EXPECT_EQ(199u, WcslenU(GetenvU(u"ZAMTA_STDLIBU_LONG")));
}

TEST(Files, RenameIsOneAtomicReplace)
{
    TempFolder dir;
    WriteFile(dir.str("from"), "new");
    WriteFile(dir.str("to"), "old");
    fs::permissions(dir.str("from"), fs::perms::owner_read | fs::perms::owner_write);
    // On POSIX systems renaming over a file needs write access to the folder, not to the file, so
    // this must not get in the way.
    fs::permissions(dir.str("to"), fs::perms::owner_read);  // read-only target
    // The second link keeps pointing at the source's file after the rename, which is what allows a
    // move to be told from a copy.
    fs::create_hard_link(dir.str("from"), dir.str("witness"));
    EXPECT_EQ(0, RenameU(dir.wide("from").c_str(), dir.wide("to").c_str()));
    // The target is the very file that was renamed (no copy, no delete-then-create), with the
    // source's permissions, never opened up to everyone.
    EXPECT_TRUE(fs::equivalent(dir.str("to"), dir.str("witness")));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(dir.str("to")).permissions());
    EXPECT_EQ("new", ReadFile(dir.str("to")));
    EXPECT_FALSE(fs::exists(dir.str("from")));
    // A failed rename leaves the target alone.
    EXPECT_EQ(-1, RenameU(dir.wide("missing").c_str(), dir.wide("to").c_str()));
    // errno has to be read straight after the failed call, before another one can change it.
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ("new", ReadFile(dir.str("to")));
}

TEST(Files, MktempCreatesExclusivelyWithOwnerOnlyMode)
{
    TempFolder dir;
    std::set<std::u16string> names;
    for (int i = 0; i < 3; ++i) {
        std::u16string tmpl = dir.wide("tmpXXXXXX");
        // The pattern is replaced inside the caller's buffer, so it must be writable and
        // afterwards holds the name of the file.
        EXPECT_EQ(0, MktempU(tmpl.data()));
        EXPECT_EQ(std::u16string::npos, tmpl.find(u"XXXXXX"));
        std::string name(tmpl.begin(), tmpl.end());
        // The file must already exist when the call returns; a name alone could be taken by
        // another process first.
        ASSERT_TRUE(fs::is_regular_file(name));
        EXPECT_EQ(0u, fs::file_size(name));
        EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(name).permissions());
        names.insert(tmpl);
    }
    EXPECT_EQ(3u, names.size());
    // A name without the pattern is refused, and no file of that name may be left behind.
    std::u16string bad = dir.wide("noPattern");
    EXPECT_EQ(-1, MktempU(bad.data()));
    EXPECT_FALSE(fs::exists(dir.str("noPattern")));
    // Backslashes name folders.
    std::u16string back = dir.wide() + u"\\bXXXXXX";
    EXPECT_EQ(0, MktempU(back.data()));
    EXPECT_TRUE(fs::exists(std::string(back.begin(), back.end())));
}

TEST(Files, NamesWithBackslashesAndOtherCase)
{
    TempFolder dir;
    fs::create_directories(dir.str("Data/Sub"));
    WriteFile(dir.str("Data/Sub/File.TXT"), "content");
    // Differs from the name on disk in both the separators and the case of each part, so a plain
    // open would fail on a case-sensitive file system.
    const std::u16string name = dir.wide() + u"\\data\\SUB\\file.txt";
    FILE* f = FopenU(name.c_str(), u"rb");
    ASSERT_NE(nullptr, f);
    // Zero-filled and longer than the content, so the seven bytes read are followed by a
    // terminator.
    char buf[16] = {};
    EXPECT_EQ(7u, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
    EXPECT_STREQ("content", buf);
    StatInfo info{};
    EXPECT_EQ(0, StatU(name.c_str(), &info));
    EXPECT_EQ(7u, info.size);
    EXPECT_TRUE(info.isRegularFile);
    EXPECT_FALSE(info.isDirectory);
    EXPECT_TRUE(info.writable);
    // A rough lower bound in seconds since 1970, enough to show that the time of the new file was
    // filled in.
    EXPECT_GT(info.modificationTime, 1600000000u);
    // A new file keeps the case it is given, in the folder found without regard to case.
    FILE* g = FopenU((dir.wide() + u"/DATA/NewFile").c_str(), u"w");
    ASSERT_NE(nullptr, g);
    std::fclose(g);
    EXPECT_TRUE(fs::exists(dir.str("Data/NewFile")));
    EXPECT_EQ(0, MkdirU((dir.wide() + u"/data/Made").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.str("Data/Made")));
    // The folder was created as "Made" and is found as "made": case is kept when creating and
    // ignored when looking up.
    EXPECT_EQ(0, StatU((dir.wide() + u"/data/made").c_str(), &info));
    EXPECT_TRUE(info.isDirectory);
    EXPECT_EQ(0, RmdirU((dir.wide() + u"/DATA/MADE").c_str()));
    EXPECT_FALSE(fs::exists(dir.str("Data/Made")));
    EXPECT_EQ(0, UnlinkU((dir.wide() + u"/data/newfile").c_str()));
    EXPECT_FALSE(fs::exists(dir.str("Data/NewFile")));
    // Names are UTF-8 on disk.
    FILE* h = FopenU((dir.wide() + u"/\u4e2d\u00e9").c_str(), u"w");
    ASSERT_NE(nullptr, h);
    std::fclose(h);
    // Written out as bytes: E4 B8 AD is U+4E2D and C3 A9 is U+00E9.
    EXPECT_TRUE(fs::exists(dir.str("\xe4\xb8\xad\xc3\xa9")));
    EXPECT_EQ(-1, StatU((dir.wide() + u"/nothing").c_str(), &info));
    EXPECT_EQ(ENOENT, errno);
}

TEST(Files, CopyAndTimes)
{
    TempFolder dir;
    WriteFile(dir.str("a"), "alpha");
    WriteFile(dir.str("b"), "something longer");
    EXPECT_EQ(0, CopyU(dir.wide("a").c_str(), dir.wide("b").c_str()));
    // The old content was longer, so a copy that did not truncate would leave "alphahing longer".
    EXPECT_EQ("alpha", ReadFile(dir.str("b")));
    EXPECT_EQ(-1, CopyU(dir.wide("none").c_str(), dir.wide("c").c_str()));
    // The second number is the modification time, as the check of the file's information shows.
    const UtimeBuf times{1000000000u, 1234567890u};
    EXPECT_EQ(0, UtimeU(dir.wide("a").c_str(), &times));
    StatInfo info{};
    EXPECT_EQ(0, StatU(dir.wide("a").c_str(), &info));
    EXPECT_EQ(1234567890u, info.modificationTime);
    // Set up only here, so that the count of one line covers the failing call alone.
    TestLogCapture capture;
    EXPECT_EQ(-1, UtimeU(dir.wide("none").c_str(), &times));
    ASSERT_EQ(1u, capture.lines.size());
    EXPECT_EQ(capture.narrowLines(true)[0], "Unicode 3 Utime Failed with ENOENT\n");
}

TEST(Files, UnconvertibleAndOverlongNamesFailCleanly)
{
    TestLogCapture capture;
    StatInfo info{};
    // A lone surrogate has no valid UTF-8 form, so the name is refused with EINVAL and one line in
    // the log.
    EXPECT_EQ(-1, StatU(u"/tmp/\xD800x", &info));
    EXPECT_EQ(EINVAL, errno);
    ASSERT_EQ(1u, capture.lines.size());
    EXPECT_EQ(capture.narrowLines(true)[0], "Unicode 4 unable to convert filename to ascii\n");
    // Longer than Linux's limit of 4096 bytes for a path. The functions below must report failure,
    // not work on a shortened name.
    const std::u16string longName = u"/tmp/" + std::u16string(5000, u'a');
    EXPECT_EQ(-1, StatU(longName.c_str(), &info));
    EXPECT_EQ(ENAMETOOLONG, errno);
    EXPECT_EQ(-1, MkdirU(longName.c_str()));
    EXPECT_EQ(-1, RenameU(longName.c_str(), u"/tmp/x"));
    EXPECT_EQ(nullptr, FopenU(longName.c_str(), u"r"));
    std::u16string tmpl = longName + u"XXXXXX";
    EXPECT_EQ(-1, MktempU(tmpl.data()));
    EXPECT_EQ(nullptr, FopenU(u"/tmp/\xDC00", u"r"));
}

TEST(Files, CurrentFolderAndFullPath)
{
    TempFolder dir;
    // The current folder belongs to the whole process, so it is saved here and restored at the
    // end. That also happens before the temporary folder is removed.
    WChar saved[4096];
    ASSERT_NE(nullptr, GetCwdU(saved, 4096));
    ASSERT_EQ(0, ChdirU(dir.wide().c_str()));
    WChar cwd[4096];
    ASSERT_NE(nullptr, GetCwdU(cwd, 4096));
    // The system reports the path with symbolic links resolved, so the expected path is made
    // canonical too.
    EXPECT_EQ(U(fs::canonical(dir.str()).string()), cwd);
    WChar tiny[4];
    EXPECT_EQ(nullptr, GetCwdU(tiny, 4));
    WChar full[4096];
    // None of these folders exist, so the path is worked out from its text: b is dropped by the
    // "..", and the "." disappears. The backslash counts as a separator.
    ASSERT_NE(nullptr, FullPathU(full, u"a\\b/../c/./d", 4096));
    EXPECT_EQ(std::u16string(cwd) + u"/a/c/d", full);
    // A ".." at the root stays at the root, and doubled or trailing slashes vanish.
    ASSERT_NE(nullptr, FullPathU(full, u"/x/../../y//z/", 4096));
    EXPECT_EQ(std::u16string(u"/y/z"), full);
    EXPECT_EQ(nullptr, FullPathU(tiny, u"/abcdef", 4));
    EXPECT_EQ(0, ChdirU(saved));
}

TEST(DirReader, ListsEntriesThenEmptyNames)
{
    TempFolder dir;
    WriteFile(dir.str("one.txt"), "12345");
    WriteFile(dir.str("\xc3\xa9t\xc3\xa9"), "");
    fs::create_directories(dir.str("Sub"));
    PoxDirReader* reader = NewDirReader((dir.wide() + u"\\").c_str());
    std::set<std::u16string> names;
    WChar name[256];
    StatInfo info{};
    // An end is expected after five entries; the bound keeps a reader that never reports one from
    // looping forever.
    for (int guard = 0; guard < 10; ++guard) {
        // False means an error, while the end of the listing is a true result with an empty name.
        ASSERT_TRUE(reader->readEntry(name, 256, &info));
        if (name[0] == 0)
            break;
        names.insert(name);
        if (std::u16string(name) == u"one.txt") {
            EXPECT_EQ(5u, info.size);
            EXPECT_TRUE(info.isRegularFile);
        }
        if (std::u16string(name) == u"Sub") {
            EXPECT_TRUE(info.isDirectory);
            EXPECT_FALSE(info.isRegularFile);
        }
    }
    // Compared as a set because the order of a listing is not fixed. The entries "." and ".." are
    // passed on as well.
    EXPECT_EQ((std::set<std::u16string>{u".", u"..", u"one.txt", u"Sub", u"\u00e9t\u00e9"}), names);
    for (int i = 0; i < 2; ++i) {
        // Puts in a non-empty name, so the reader has to write the empty one again on each call
        // after the end.
        name[0] = u'x';
        EXPECT_TRUE(reader->readEntry(name, 256, nullptr));
        EXPECT_EQ(0, name[0]);
    }
    EXPECT_EQ(nullptr, reader->errorMessage());
    reader->deleteMe();

    PoxDirReader* missing = NewDirReader((dir.wide() + u"/none").c_str());
    // A folder that cannot be opened still yields a reader; the failure appears at the first read
    // and is repeated at the next.
    EXPECT_FALSE(missing->readEntry(name, 256, nullptr));
    EXPECT_EQ(std::u16string(u"unable to open directory for reading"), missing->errorMessage());
    EXPECT_FALSE(missing->readEntry(name, 256, nullptr));
    missing->deleteMe();

    PoxDirReader* bad = NewDirReader(u"/tmp/\xD800");
    EXPECT_FALSE(bad->readEntry(name, 256, nullptr));
    // A name that cannot be converted has a message of its own, apart from that of a folder that
    // cannot be opened.
    EXPECT_EQ(std::u16string(u"unable to convert directory to a multi-byte string"), bad->errorMessage());
    bad->deleteMe();
}

TEST(ParseStringForValidURL, Cases)
{
    // Not a usable address, just a value other than null, so that the null expected below must
    // have been written by the call.
    const WChar* end = reinterpret_cast<const WChar*>(1);
    const WChar t1[] = u"  http://a b";
    EXPECT_TRUE(ParseStringForValidURL(t1, &end));
    EXPECT_EQ(t1 + 10, end);
    EXPECT_TRUE(ParseStringForValidURL(u"www.abcdef", &end));
    // Null says that the address runs to the end of the text.
    EXPECT_EQ(nullptr, end);
    EXPECT_FALSE(ParseStringForValidURL(u"www.a", &end));
    EXPECT_FALSE(ParseStringForValidURL(u"http://", &end));
    EXPECT_FALSE(ParseStringForValidURL(u"http:// x", &end));
    EXPECT_FALSE(ParseStringForValidURL(u"ftp://host", &end));
    EXPECT_FALSE(ParseStringForValidURL(u"www.ab cd.com", &end));
    const WChar t2[] = u"www.x\u00e9mple.com\tmore";
    EXPECT_TRUE(ParseStringForValidURL(t2, &end));
    // The accented letter is part of the address, and the tab ends it just as a space does.
    EXPECT_EQ(t2 + 14, end);
    EXPECT_FALSE(ParseStringForValidURL(u"www.ex ample.com", &end));
}
