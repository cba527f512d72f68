/*
 * Checks a text value that holds either shared interned characters or its own copy, and the helper
 * functions around interned ids: lower case, numbers, truth values and tokens. Texts are compared
 * by content through one small helper, while raw pointer comparisons tell sharing from copying.
 * Reference counting is checked by what is still reachable after holders go away, first on one
 * thread and then on eight. Functions with many input forms run through tables of cases that also
 * pin the result of a failed call.
 */
#include "Unicode/UniString.h"

#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

// A null text becomes a visible marker, so a failed comparison can tell it from an empty text.
std::u16string Text(const UniString& s)
{
    return s.text() ? std::u16string(s.text()) : u"<null>";
}

TEST(UniString, MadeFromTheThreeKindsOfText)
{
    const StringId id(u"interned text");
    const UniString a(id);
    EXPECT_EQ(a.text(), id.chars());  // shares the interned characters

    const WChar wide[] = u"wide text";
    const UniString b(wide);
    EXPECT_EQ(Text(b), u"wide text");
    EXPECT_NE(b.text(), wide);  // an own copy

    // The 8-bit constructor reads UTF-8: C3 A9 gives 3 * 64 + 0x29 = 0xE9, and E2 82 AC gives
    // 0x20AC.
    const UniString c("caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Text(c), u"caf\u00e9 \u20ac");
    const UniString cut("ab\xE2\x82");  // a cut sequence at the end is dropped
    EXPECT_EQ(Text(cut), u"ab");

    // Null input of each kind stays null, while empty text is a real, empty text. The casts pick
    // the constructor, since a bare nullptr fits both pointer types.
    EXPECT_EQ(UniString().text(), nullptr);
    EXPECT_EQ(UniString(StringIdNull).text(), nullptr);
    EXPECT_EQ(UniString(static_cast<const WChar*>(nullptr)).text(), nullptr);
    EXPECT_EQ(UniString(static_cast<const char*>(nullptr)).text(), nullptr);
    EXPECT_EQ(Text(UniString(u"")), u"");
}

TEST(UniString, TwoFromOneStringIdAreEqualAndShareCharacters)
{
    const StringId id(u"shared");
    const UniString a(id), b(id);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.text(), b.text());
}

TEST(UniString, StringIdNodesHoldAReference)
{
    // Nothing else in the process may intern this text, or the last check would still find the
    // entry.
    const WChar text[] = u"only held by a UniString node 7f3a";
    UniString s;
    {
        const StringId id(text);
        s = UniString(id);
    }
    // The StringId is gone; the node's reference keeps the interned entry alive.
    EXPECT_FALSE(LookupStringId(text).isNull());
    EXPECT_EQ(Text(s), text);
    s = UniString();
    EXPECT_TRUE(LookupStringId(text).isNull());
}

TEST(UniString, EqualityTable)
{
    const UniString none;
    const UniString empty(u"");
    const UniString abc(u"abc");
    const UniString abc2("abc");
    const UniString abcInterned(StringId(u"abc"));
    const UniString abd(u"abd");
    const UniString ab(u"ab");
    EXPECT_TRUE(none == UniString());
    EXPECT_FALSE(none == empty);
    EXPECT_FALSE(empty == none);
    EXPECT_TRUE(abc == abc2);
    EXPECT_TRUE(abc == abcInterned);
    EXPECT_FALSE(abc == abd);
    // A prefix is tried on both sides, because a comparison that stops at the end of the shorter
    // text would call these equal.
    EXPECT_FALSE(abc == ab);
    EXPECT_FALSE(ab == abc);
    EXPECT_TRUE(abc == abc);
}

TEST(UniString, CopiesShareAndTheLastReleaseFrees)
{
    UniString a(u"value");
    const WChar* chars = a.text();
    {
        UniString b = a;
        UniString c;
        c = b;
        EXPECT_EQ(b.text(), chars);
        EXPECT_EQ(c.text(), chars);
        // Giving a new text to a drops only its own reference; b and c still hold the old
        // characters.
        a = UniString(u"other");
        EXPECT_EQ(Text(c), u"value");
    }
    UniString d(std::move(a));
    EXPECT_EQ(a.text(), nullptr);
    EXPECT_EQ(Text(d), u"other");
    UniString& same = d;
    // At this point d is the only holder, so an assignment that released the old text before
    // taking the new reference would free what it is about to keep.
    d = same;  // self-assignment keeps the value
    EXPECT_EQ(Text(d), u"other");
}

TEST(UniString, FormattingEntryPoints)
{
    const UniString s = SprintfUniString(u"%s-%d-%a", u"x", 42, "y");
    EXPECT_EQ(Text(s), u"x-42-y");
    const StringId id = SprintfStringId(u"id%03d", 7);
    EXPECT_EQ(id, StringId(u"id007"));
    // A UniString formats as its text.
    WChar buf[64];
    SnprintfU(buf, 64, u"[%s]", s);
    EXPECT_EQ(std::u16string(buf), u"[x-42-y]");
    // At most 1,023 characters.
    const std::u16string longText(2000, u'z');
    EXPECT_EQ(Text(SprintfUniString(u"%s", longText.c_str())).size(), 1023u);
}

TEST(UniString, HashPolicy)
{
    const UniString a(u"key"), b(StringId(u"key"));
    // The 6 matches the three two-byte units of the key, without a terminator.
    EXPECT_EQ(SimpleHashTableUniStringPolicyType::hash(a), PhongHash(6, u"key"));
    // Keys that compare equal must hash equally however they were made, or a lookup with the other
    // kind would miss the entry.
    EXPECT_EQ(SimpleHashTableUniStringPolicyType::hash(a), SimpleHashTableUniStringPolicyType::hash(b));
    EXPECT_TRUE(SimpleHashTableUniStringPolicyType::keyMatch(a, b));
    SimpleHashTable<UniString, int, SimpleHashTableUniStringPolicyType> table(16);
    table.add(a, 5);
    ASSERT_NE(table.lookup(UniString("key")), nullptr);
    EXPECT_EQ(*table.lookup(UniString("key")), 5);
    EXPECT_EQ(table.lookup(UniString(u"other")), nullptr);
}

TEST(UniString, NodesMadeAndReleasedOnManyThreads)
{
    const StringId id(u"threads share this");
    std::vector<std::thread> threads;
    // Each pass takes two references to the interned entry and makes one separate text, then
    // releases them all: 8 * 2000 = 16,000 rounds competing for the same count. The lambda holds
    // id by reference, so the joins must come before id ends.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&id] {
            for (int i = 0; i < 2000; ++i) {
                UniString a(id);
                UniString b = a;
                UniString c(u"own copy");
                if (!(a == b) || a.text() != id.chars())
                    std::abort();
            }
        });
    for (auto& t : threads)
        t.join();
    // A count released once too often would have freed the entry although id still holds it.
    const UniString after(id);
    EXPECT_EQ(after.text(), id.chars());
}

TEST(StringIdFunctions, EmptyNullAndLength)
{
    EXPECT_EQ(EmptyStringId(), StringIdEmpty);
    EXPECT_EQ(EmptyStringId(), StringId(u""));
    EXPECT_TRUE(IsNullOrEmptyStringId(StringIdNull));
    EXPECT_TRUE(IsNullOrEmptyStringId(EmptyStringId()));
    EXPECT_FALSE(IsNullOrEmptyStringId(StringId(u"a")));
    EXPECT_EQ(StringLength(StringIdNull), 0);
    EXPECT_EQ(StringLength(StringId(u"")), 0);
    EXPECT_EQ(StringLength(StringId(u"four")), 4);
}

TEST(StringIdFunctions, LowerCase)
{
    EXPECT_EQ(LowerCaseStringId(u"MiXeD Case 123"), StringId(u"mixed case 123"));
    EXPECT_EQ(LowerCaseStringId(u"\u00c9T\u00c9 \u0416"), StringId(u"\u00e9t\u00e9 \u0436"));
    const std::u16string upper(200, u'Q');
    const std::u16string lower(200, u'q');
    EXPECT_EQ(LowerCaseStringId(upper.c_str()), StringId(lower.c_str()));
    // With its terminator this text fills exactly 128 units; the one above is well past that
    // length.
    const std::u16string edge(127, u'A');
    EXPECT_EQ(LowerCaseStringId(edge.c_str()), StringId(std::u16string(127, u'a').c_str()));
    EXPECT_TRUE(LowerCaseStringId(nullptr).isNull());
}

// Folding asks no locale: under LC_ALL=C, and in a process that can open no file (so that no
// locale data can be loaded), capitals beyond ASCII still fold. Each case runs in a fresh process.
TEST(StringIdFunctionsDeathTest, LowerCaseNeedsNoLocale)
{
    // This style starts the test binary anew for the child instead of carrying on from a fork, so
    // nothing the parent has loaded is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool noFiles : {false, true}) {
        // The child reports through its exit code, 0 when the folding was right. Its locale and
        // limit changes end with it and cannot reach other tests.
        EXPECT_EXIT(
            {
                setenv("LC_ALL", "C", 1);
                std::setlocale(LC_ALL, "C");
                if (noFiles) {
                    rlimit files{};
                    getrlimit(RLIMIT_NOFILE, &files);
                    // Only the soft limit drops to 0. Descriptors already open keep working, but
                    // no new one can be opened.
                    files.rlim_cur = 0;
                    setrlimit(RLIMIT_NOFILE, &files);
                }
                const bool folded =
                    LowerCaseStringId(u"\u00c9T\u00c9 \u0416 \u01c5") == StringId(u"\u00e9t\u00e9 \u0436 \u01c6");
                std::_Exit(folded ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (noFiles ? "with no locale files" : "under LC_ALL=C");
    }
}

TEST(StringIdFunctions, NumericValues)
{
    struct Case
    {
        const WChar* text;
        bool ok;
        u64 value;
    };
    // Success depends on whether the parser moved, so blanks alone succeed with 0 and trailing
    // letters are ignored. "-1" wraps to 2^64 - 1, the same value as the largest number that fits;
    // one that does not fit fails and gives 0, not the saturated value.
    const Case cases[] = {
        {u"123", true, 123},
        {u"  42abc", true, 42},
        {u"-1", true, ~0ull},
        {u"18446744073709551615", true, ~0ull},
        {u"99999999999999999999", false, 0},  // beyond 2^64 - 1
        {u"   ", true, 0},  // the parser moved past the spaces
        {u"abc", false, 0},
        {u"", false, 0},
        {u"+5", false, 0},
    };
    for (const Case& c : cases) {
        // The odd starting value shows that a failed parse also writes the result, as 0.
        u64 v = 77;
        EXPECT_EQ(StringToNumericValue(c.text, &v), c.ok) << std::string(c.text, c.text + WcslenU(c.text));
        EXPECT_EQ(v, c.value);
    }
    u64 v = 5;
    EXPECT_FALSE(NumericValue(StringIdNull, &v));
    EXPECT_EQ(v, 0u);
    v = 5;
    EXPECT_FALSE(NumericValue(EmptyStringId(), &v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(NumericValue(StringId(u"900"), &v));
    EXPECT_EQ(v, 900u);
}

TEST(StringIdFunctions, BoolValues)
{
    struct Case
    {
        const WChar* text;
        bool value;
    };
    // A word must match to its very end, in either case and after leading spaces: "  on" is true,
    // "yes " and "onion" are not. Numbers count by value, so "0e5" is 0 and false while "1e3" is
    // 1000 and true.
    const Case cases[] = {
        {u"0.0", false}, {u"2", true},     {u"Yes", true},    {u"yes ", false}, {u"  on", true},
        {u"TRUE", true}, {u"false", false}, {u"-1", true},    {u".5", true},    {u"0", false},
        {u"-", false},   {u".", false},     {u"", false},     {u"no", false},   {u"1e3", true},
        {u"0e5", false}, {u"onion", false}, {u"\u00f6n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringBoolValue(c.text), c.value) << std::string(c.text, c.text + WcslenU(c.text));
    EXPECT_FALSE(StringBoolValue(nullptr));
}

TEST(StringIdFunctions, StrtokKeepsItsPositionPerThread)
{
    std::u16string text = u"  a,b;;c ";
    WChar* unused = nullptr;
    std::vector<std::u16string> tokens;
    // Runs of delimiters collapse, so the double semicolon and the outer spaces yield no empty
    // tokens.
    for (WChar* t = StrtokU(text.data(), u" ,;", &unused); t; t = StrtokU(nullptr, u" ,;", &unused))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::u16string>{u"a", u"b", u"c"}));
    EXPECT_EQ(unused, nullptr);
    EXPECT_EQ(StrtokU(nullptr, u",", &unused), nullptr);

    std::u16string mine = u"x y";
    ASSERT_NE(StrtokU(mine.data(), u" ", nullptr), nullptr);
    // The other thread stops after "q". With a shared position the next call here would continue
    // in that thread's text, which is already destroyed, instead of returning "y".
    std::thread other([] {
        std::u16string theirs = u"p q r";
        StrtokU(theirs.data(), u" ", nullptr);
        StrtokU(nullptr, u" ", nullptr);
    });
    other.join();
    WChar* next = StrtokU(nullptr, u" ", nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(std::u16string(next), u"y");
}

}  // namespace
