/*
 * Pins down how PoxHttpQuery parses, stores, looks up and serialises pairs, and how the free URL
 * coding and chain functions treat their text. Many tests are tables: a fresh query is filled from
 * one row, then its pairs and its serialised text are compared as UTF-8. U8 and Pairs turn wide
 * text and whole queries into plain strings for that. The rules hang together across tests: the
 * parser ignores a final &, for example, so the serialiser has to write an empty last pair as an
 * equals sign.
 */
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaText/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Lets gtest compare and print wide text. One UTF-16 unit needs at most three UTF-8 bytes, so
// three per unit plus one spare is enough room; the string is then cut to the length written. Null
// becomes (null), which keeps it apart from empty text.
std::string U8(const WChar* text)
{
    if (!text)
        return "(null)";
    std::string out(std::char_traits<char16_t>::length(text) * 3 + 1, '\0');
    out.resize(WcharsToUtf8(out.data(), out.size(), text));
    return out;
}

// Pairs as "key=value;" for comparisons.
std::string Pairs(const PoxHttpQuery& q)
{
    std::string out;
    for (u32 i = 0; i < q.numKeys(); ++i) {
        const WChar* key = q.nthKey(i);
        out += U8(key) + "=";
        // The i-th value: walk the values of the key.
        const WChar* values[64];
        // Goes in as the room in values and comes out as the number filled.
        u32 count = 64;
        q.multiValues(key, values, &count);
        // Equal keys share one value list, so the i-th pair needs its rank among them. In
        // a=1;b=2;a=3 the pair at i = 2 has one earlier a, so index is 1 and values[1] is 3.
        u32 index = 0;
        for (u32 k = 0; k < i; ++k)
            if (std::u16string(q.nthKey(k)) == key)
                ++index;
        out += U8(index < count ? values[index] : nullptr) + ";";
    }
    return out;
}

TEST(HttpQueryParse, Table)
{
    struct Case
    {
        const char16_t* text;
        const char* plain;      // setQueryString
        const char* unescaped;  // setUnescapedQueryString
        const char* allEsc;     // setQueryStringAllEsc
    };
    // The columns differ in when escapes are decoded. For k%3dv%26x%3dy the first splits, then
    // decodes, giving one key k=v&x=y; the second keeps the escapes; the third finds the
    // separators inside them and gives k=v and x=y. An upper-case %3D is not taken as a separator
    // there. Keys are folded to lower case, which is why the second column shows %3d for %3D.
    const Case cases[] = {
        {u"Name=A%20B&name=c%2Bd+e", "name=A B;name=c+d e;", "name=A%20B;name=c%2Bd+e;", "name=A B;name=c+d e;"},
        {u"flag&x=1", "flag=;x=1;", "flag=;x=1;", "flag=;x=1;"},
        {u"a=1&", "a=1;", "a=1;", "a=1;"},
        {u"a=1&&b=2", "a=1;=;b=2;", "a=1;=;b=2;", "a=1;=;b=2;"},
        {u"", "", "", ""},
        {u"a=b=c", "a=b=c;", "a=b=c;", "a=b=c;"},
        {u"k%3dv%26x%3dy", "k=v&x=y=;", "k%3dv%26x%3dy=;", "k=v;x=y;"},
        {u"k%3dv", "k=v=;", "k%3dv=;", "k=v;"},
        {u"k%3Dv", "k=v=;", "k%3dv=;", "k=v=;"},
        {u"a=1%26b&c%3dd", "a=1&b;c=d=;", "a=1%26b;c%3dd=;", "a=1&b;c=d;"},
        {u"%C3%A9=%e2%82%ac", "\xc3\xa9=\xe2\x82\xac;", "%c3%a9=%e2%82%ac;", "\xc3\xa9=\xe2\x82\xac;"},
        {u"x=%", "x=;", "x=%;", "x=;"},
        {u"x=ab%4", "x=ab;", "x=ab%4;", "x=ab;"},
        {u"=v", "=v;", "=v;", "=v;"},
    };
    // One query takes the three calls in turn, so each must also replace the pairs left by the
    // call before.
    for (const Case& c : cases) {
        PoxHttpQuery q;
        q.setQueryString(c.text);
        EXPECT_EQ(Pairs(q), c.plain) << U8(c.text);
        q.setUnescapedQueryString(c.text);
        EXPECT_EQ(Pairs(q), c.unescaped) << U8(c.text);
        q.setQueryStringAllEsc(c.text);
        EXPECT_EQ(Pairs(q), c.allEsc) << U8(c.text);
    }
}

TEST(HttpQueryParse, LookupsAndCase)
{
    PoxHttpQuery q;
    q.setQueryString(u"Name=A%20B&name=c%2Bd+e&Other=1");
    EXPECT_EQ(U8(q.value(u"NAME")), "A B");
    EXPECT_EQ(U8(q.nthKey(2)), "other");
    EXPECT_EQ(q.nthKey(3), nullptr);
    EXPECT_EQ(q.value(u"missing"), nullptr);
    const WChar* values[5];
    u32 count = 5;
    EXPECT_TRUE(q.multiValues(u"name", values, &count));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(U8(values[0]), "A B");
    EXPECT_EQ(U8(values[1]), "c+d e");
    // With room for one of two matches the call still succeeds, and count tells what was stored,
    // not how many matches exist.
    count = 1;
    EXPECT_TRUE(q.multiValues(u"name", values, &count));
    EXPECT_EQ(count, 1u);
    count = 5;
    EXPECT_FALSE(q.multiValues(u"none", values, &count));
    EXPECT_EQ(count, 0u);

    PoxHttpQuery sensitive;
    // Set before the query is parsed, since keys are folded as they are stored.
    sensitive.setCaseSensitive(true);
    EXPECT_TRUE(sensitive.isCaseSensitive());
    sensitive.setQueryString(u"Name=1&name=2");
    EXPECT_EQ(U8(sensitive.value(u"Name")), "1");
    EXPECT_EQ(U8(sensitive.value(u"name")), "2");
    EXPECT_EQ(sensitive.value(u"NAME"), nullptr);
    EXPECT_EQ(U8(sensitive.queryString()), "Name=1&name=2");

    // Non-ASCII keys fold too.
    PoxHttpQuery wide;
    wide.setValue(u"\u00c9T\u00c9", u"x", false);
    EXPECT_EQ(U8(wide.nthKey(0)), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(U8(wide.value(u"\u00e9T\u00e9")), "x");
}

TEST(HttpQueryParse, LookupUsesAtMost127Characters)
{
    // The stored key keeps its full length, but the key asked for is cut to 127 characters. At 128
    // the cut key no longer equals the stored one, so value and unSetValue both miss it and the
    // pair stays.
    for (size_t length : {126u, 127u, 128u, 130u}) {
        std::u16string key(length, u'k');
        PoxHttpQuery q;
        q.setValue(key.c_str(), u"v", false);
        EXPECT_EQ(U8(q.nthKey(0)), std::string(length, 'k'));
        EXPECT_EQ(q.value(key.c_str()) != nullptr, length <= 127) << length;
        q.unSetValue(key.c_str());
        EXPECT_EQ(q.numKeys(), length <= 127 ? 0u : 1u) << length;
    }
    // A 127-character prefix finds a 127-character key even when the asked key is longer.
    PoxHttpQuery q;
    std::u16string key(127, u'k');
    q.setValue(key.c_str(), u"v", false);
    EXPECT_EQ(U8(q.value((key + u"extra").c_str())), "v");
}

TEST(HttpQueryString, EncodingAndCache)
{
    PoxHttpQuery q;
    EXPECT_EQ(U8(q.queryString()), "");
    q.setValue(u"a b", u"x/y?z", false);
    EXPECT_EQ(U8(q.queryString()), "a+b=x%2fy%3fz");
    // Compared as pointers: with no change between the calls, the same buffer comes back.
    const WChar* cached = q.queryString();
    EXPECT_EQ(q.queryString(), cached);
    q.setValue(u"flag", u"", false);
    q.setValue(u"\u00e9", u"\u20ac&=", false);
    // The later setValue calls must drop the cached text, or the new pairs would be missing here.
    // An empty value is written without an equals sign.
    EXPECT_EQ(U8(q.queryString()), "a+b=x%2fy%3fz&flag&%c3%a9=%e2%82%ac%26%3d");
    // A null key or a null value adds nothing, so the count stays at three.
    q.setValue(nullptr, u"v", false);
    q.setValue(u"k", nullptr, false);
    EXPECT_EQ(q.numKeys(), 3u);
}

TEST(HttpQueryString, ParsedQueriesSerialiseToTheSameBytes)
{
    // Texts already in the form the serialiser writes: lower-case hex, + for a space, no equals
    // sign before an empty value. The last row holds the two halves of a surrogate pair, each as
    // its own three-byte sequence, one as the key and one as the value.
    const char16_t* canonical[] = {
        u"a=1&b=2",
        u"ticket=ab12*-._&user=joe+smith&path=%2fx%2fy",
        u"flag&x=%c3%a9%e2%82%ac&x=2",
        u"&a=1",
        u"%01%7f",
        u"%ed%a0%bd=%ed%b8%80",
    };
    for (const char16_t* text : canonical) {
        PoxHttpQuery q;
        q.setQueryString(text);
        EXPECT_EQ(U8(q.queryString()), U8(text));
        PoxHttpQuery copy(q);
        EXPECT_EQ(U8(copy.queryString()), U8(text));
        PoxHttpQuery assigned;
        // Gives the target a pair of its own, which the assignment has to remove.
        assigned.setValue(u"old", u"1", false);
        assigned = q;
        EXPECT_EQ(U8(assigned.queryString()), U8(text));
    }
    // Any query: its text parses back to the same pairs and the same text.
    PoxHttpQuery q;
    q.setValue(u"Key One", u"v\u00e9 + 100%", false);
    // The separators inside the key must come out escaped, and the value takes two UTF-16 units;
    // both have to survive the parsing.
    q.setValue(u"k&=", u"\U0001F600", false);
    q.setValue(u"empty", u"", false);
    q.setValue(u"*-._~!", u"'()", false);
    PoxHttpQuery back;
    back.setQueryString(q.queryString());
    EXPECT_EQ(Pairs(back), Pairs(q));
    EXPECT_EQ(U8(back.queryString()), U8(q.queryString()));
}

TEST(HttpQueryString, AnEmptyLastPairSurvivesTheRoundTrip)
{
    // "%l" decodes to an empty key; "&&" keeps an empty pair in the middle.
    struct Case
    {
        const char16_t* text;
        const char* serialised;
    };
    // A final & makes no pair, so a=1& would read back as one pair; the equals sign keeps the
    // empty last one. In && each ampersand ends an empty pair: the first is written as nothing,
    // then come & and the = of the last.
    const Case cases[] = {
        {u"a=1&%l", "a=1&="},
        {u"%l", "="},
        {u"=", "="},
        {u"a=1&&b=2", "a=1&&b=2"},
        {u"&&", "&="},
    };
    for (const Case& c : cases) {
        PoxHttpQuery q;
        q.setQueryString(c.text);
        EXPECT_EQ(U8(q.queryString()), c.serialised) << U8(c.text);
        PoxHttpQuery copy(q);
        EXPECT_EQ(Pairs(copy), Pairs(q)) << U8(c.text);
        EXPECT_EQ(U8(copy.queryString()), c.serialised) << U8(c.text);
    }
}

TEST(HttpQueryValues, SetReplaceAndRemove)
{
    PoxHttpQuery q;
    q.setValue(u"k", u"1", false);
    q.setValue(u"other", u"x", false);
    // Folded to k, so the query now holds k=1, other=x and k=2.
    q.setValue(u"K", u"2", false);
    q.setValue(u"k", u"3", true);
    // Replacing removes the first k and appends the new pair; the second k stays. The unSetValue
    // below likewise takes out one pair, k=2.
    EXPECT_EQ(Pairs(q), "other=x;k=2;k=3;");
    q.unSetValue(u"k");
    EXPECT_EQ(Pairs(q), "other=x;k=3;");
    // The largest 64-bit number, which a signed conversion would print as -1.
    q.setNumericValue(u"n", 18446744073709551615ull, false);
    q.setSignedNumericValue(u"s", -5, false);
    q.setBoolValue(u"b", true, false);
    q.setBoolValue(u"f", false, false);
    q.setDoubleNumericValue(u"d", 2.5, false);
    EXPECT_EQ(U8(q.queryString()), "other=x&k=3&n=18446744073709551615&s=-5&b=1&f=0&d=2.500000");
    EXPECT_TRUE(q.boolValue(u"b"));
    EXPECT_FALSE(q.boolValue(u"f"));
    EXPECT_FALSE(q.boolValue(u"missing"));
    q.clear();
    EXPECT_EQ(q.numKeys(), 0u);
    EXPECT_EQ(U8(q.queryString()), "");
    // A cleared query can be filled again, and its text starts anew without a leading &.
    q.setValue(u"again", u"1", false);
    EXPECT_EQ(U8(q.queryString()), "again=1");

    PoxHttpQuery* heap = NewHttpQuery();
    heap->setQueryString(u"h=1");
    heap->setCaseSensitive(true);
    // The case setting is exchanged together with the pairs.
    q.swap(*heap);
    EXPECT_EQ(U8(q.queryString()), "h=1");
    EXPECT_TRUE(q.isCaseSensitive());
    EXPECT_EQ(U8(heap->queryString()), "again=1");
    EXPECT_FALSE(heap->isCaseSensitive());
    static_cast<PixStringMap*>(heap)->releaseStringMap();
}

// A replaced pair goes last with its new value, whether the value is shorter, as long or longer
// than the old one, and the serialised form follows.
TEST(HttpQueryValues, ReplacedPairGoesLast)
{
    struct Case
    {
        const char16_t* key;
        const char16_t* value;
        const char* pairs;
    };
    // The rows replace the first, the middle and the last pair, then one named in the other case,
    // and finally set a key that is not there yet and is just appended.
    const Case cases[] = {
        {u"a", u"1", "b=bb;c=ccc;a=1;"},
        {u"b", u"xy", "a=aaaa;c=ccc;b=xy;"},
        {u"c", u"longer-value", "a=aaaa;b=bb;c=longer-value;"},
        {u"C", u"z", "a=aaaa;b=bb;c=z;"},
        {u"new", u"n", "a=aaaa;b=bb;c=ccc;new=n;"},
    };
    for (const Case& c : cases) {
        PoxHttpQuery q;
        q.setQueryString(u"a=aaaa&b=bb&c=ccc");
        // Reading the text here also fills the cache, so a replace that kept the old text would
        // show below.
        EXPECT_EQ(U8(q.queryString()), "a=aaaa&b=bb&c=ccc");
        q.setValue(c.key, c.value, true);
        EXPECT_EQ(Pairs(q), c.pairs) << U8(c.key);
        // The expected text is made from the pairs: b=bb;c=ccc;a=1; becomes b=bb&c=ccc&a=1& and
        // loses its last &. This works because no row has an empty value or a character that needs
        // escaping.
        std::string serialised = c.pairs;
        for (char& ch : serialised)
            if (ch == ';')
                ch = '&';
        serialised.pop_back();
        EXPECT_EQ(U8(q.queryString()), serialised) << U8(c.key);
        // A second replace, on storage the first one has already rearranged.
        q.setValue(u"b", u"2", true);
        EXPECT_EQ(U8(q.value(u"b")), "2") << U8(c.key);
        EXPECT_EQ(U8(q.nthKey(q.numKeys() - 1)), "b") << U8(c.key);
    }
}

// A pair given its own value again, or a new value under its own key, keeps its key and takes the
// value (both are read before the old pair's storage changes).
TEST(HttpQueryValues, ReplacingAPairWithItsOwnValue)
{
    PoxHttpQuery q;
    q.setQueryString(u"a=1&b=two&c=three");
    q.setValue(u"a", q.value(u"a"), true);
    q.setValue(u"B", q.value(u"b"), true);
    // The first replace gives the order b, c, a and the second c, a, b.
    EXPECT_EQ(Pairs(q), "c=three;a=1;b=two;");
    EXPECT_EQ(U8(q.queryString()), "c=three&a=1&b=two");
    // A longer value under the pair's own key.
    q.setValue(q.nthKey(0), u"three-and-more", true);
    EXPECT_EQ(Pairs(q), "a=1;b=two;c=three-and-more;");
}

TEST(HttpQueryValues, NumberReaders)
{
    struct Case
    {
        const char16_t* value;
        bool u64ok;
        u64 u64v;
        bool intOk;
        int intV;
        bool doubleOk;
        double doubleV;
    };
    // Blanks around a number are accepted, blanks inside it are not. Read as unsigned, -7 wraps to
    // 2^64 - 7. The int reader stops at 2147483647 and still succeeds, while the unsigned reader
    // fails beyond 64 bits.
    const Case cases[] = {
        {u" 42 ", true, 42, true, 42, true, 42},
        {u"4 2", false, 0, false, 0, false, 0},
        {u"42x", false, 0, false, 0, false, 0},
        {u"", false, 0, false, 0, false, 0},
        {u"  ", false, 0, false, 0, false, 0},
        {u"-7", true, static_cast<u64>(-7), true, -7, true, -7},
        {u"2.5", false, 0, false, 0, true, 2.5},
        {u"\t1e3\n", false, 0, false, 0, true, 1000},
        {u"18446744073709551615", true, 18446744073709551615ull, true, 2147483647, true, 1.8446744073709552e19},
        {u"18446744073709551616", false, 0, true, 2147483647, true, 1.8446744073709552e19},  // beyond 64 bits
    };
    for (const Case& c : cases) {
        PoxHttpQuery q;
        q.setValue(u"v", c.value, false);
        // No row expects 99, so a failed read that wrote its output would show.
        u64 u = 99;
        int i = 99;
        double d = 99;
        EXPECT_EQ(q.numericValue(u"v", &u), c.u64ok) << U8(c.value);
        EXPECT_EQ(u, c.u64ok ? c.u64v : 99u) << U8(c.value);
        EXPECT_EQ(q.signedNumericValue(u"v", &i), c.intOk) << U8(c.value);
        EXPECT_EQ(i, c.intOk ? c.intV : 99) << U8(c.value);
        EXPECT_EQ(q.doubleNumericValue(u"v", &d), c.doubleOk) << U8(c.value);
        EXPECT_EQ(d, c.doubleOk ? c.doubleV : 99) << U8(c.value);
    }
    PoxHttpQuery q;
    u64 u = 0;
    EXPECT_FALSE(q.numericValue(u"missing", &u));

    // The value x is no number and is skipped without failing the call: 1, 3 and 4 arrive in
    // order. With room for two, the reading stops after 1 and 3.
    q.setQueryString(u"n=1&n=x&n=3&n=4");
    u64 values[8];
    u32 count = 8;
    EXPECT_TRUE(q.multiNumericValues(u"n", values, &count));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[1], 3u);
    EXPECT_EQ(values[2], 4u);
    count = 2;
    EXPECT_TRUE(q.multiNumericValues(u"n", values, &count));
    EXPECT_EQ(count, 2u);
}

TEST(HttpQueryValues, CommaSeparatedNumbers)
{
    struct Case
    {
        const char16_t* value;
        u64 room;
        bool ok;
        // What is stored when the call returns, also when it fails: in 1,,2 the empty item ends
        // the reading after the 1. A final comma, as in 1,2, is accepted.
        std::vector<u64> numbers;
    };
    // Room 8 is the whole array.
    const Case cases[] = {
        {u"1,2,3", 8, true, {1, 2, 3}},  {u"1,2,3", 2, true, {1, 2}},   {u"1,,2", 8, false, {1}},
        {u"1,2,", 8, true, {1, 2}},      {u"7", 8, true, {7}},
        {u"1;2", 8, false, {1}},         {u"x", 8, false, {}},          {u"1, 2", 8, true, {1, 2}},
        {u"1,99999999999999999999", 8, false, {1}},
        // A full room ends the reading before what follows is looked at.
        {u"1,2x", 2, true, {1, 2}},      {u"1,2,3,4,5,6,7,8,9", 8, true, {1, 2, 3, 4, 5, 6, 7, 8}},
        // No room: nothing is read or written. An empty value fails first.
        {u"1,2,3", 0, true, {}},         {u"x", 0, true, {}},           {u"", 0, false, {}},
    };
    // Differs from each number in the table, so a slot still holding it was not written.
    constexpr u64 kUntouched = 0xA5A5A5A5A5A5A5A5ull;
    for (const Case& c : cases) {
        PoxHttpQuery q;
        q.setValue(u"v", c.value, false);
        // One slot more than the largest room, to catch a write past the end.
        u64 values[9];
        std::fill(std::begin(values), std::end(values), kUntouched);
        u64 count = c.room;
        EXPECT_EQ(q.numericValuesCommaSeparated(u"v", values, &count), c.ok) << U8(c.value);
        EXPECT_EQ(count, c.numbers.size()) << U8(c.value);
        for (size_t i = 0; i < c.numbers.size(); ++i)
            EXPECT_EQ(values[i], c.numbers[i]) << U8(c.value);
        // Nothing past the numbers read, and never past the room.
        for (size_t i = c.numbers.size(); i < std::size(values); ++i)
            EXPECT_EQ(values[i], kUntouched) << U8(c.value) << " at " << i;
    }
    // Without an array the whole list is counted, whatever the count said.
    const struct
    {
        const char16_t* value;
        bool ok;
        u64 count;
    } counts[] = {{u"1,2,3", true, 3}, {u"1,2,", true, 2}, {u"1,,2", false, 1}, {u"", false, 0}};
    for (const auto& c : counts) {
        PoxHttpQuery q;
        q.setValue(u"v", c.value, false);
        for (u64 given : {u64{0}, u64{1}, u64{5}}) {
            u64 counted = given;
            EXPECT_EQ(q.numericValuesCommaSeparated(u"v", nullptr, &counted), c.ok) << U8(c.value);
            // On failure the result alone is checked, not the count.
            if (c.ok) {
                EXPECT_EQ(counted, c.count) << U8(c.value) << " given " << given;
            }
        }
    }
    PoxHttpQuery q;
    u64 count = 0;
    EXPECT_FALSE(q.numericValuesCommaSeparated(u"missing", nullptr, &count));
}

TEST(UrlCoding, EncodeTable)
{
    struct Case
    {
        const char16_t* in;
        const char* wide;
        const char* narrow;
    };
    // UrlEncode (wide) keeps characters that have a meaning in a URL, such as / ? = and &.
    // UrlQueryEncode (narrow) escapes them so the text can be a key or a value; of the signs in
    // these rows it keeps * - . and _. Both write a space as + and a non-ASCII character as the
    // escapes of its UTF-8 bytes.
    const Case cases[] = {
        {u"a b", "a+b", "a+b"},
        {u"/?=&", "/?=&", "%2f%3f%3d%26"},
        {u"$&*+,-./:;=?@_", "$&*+,-./:;=?@_", "%24%26*%2b%2c-.%2f%3a%3b%3d%3f%40_"},
        {u"~!'()#%", "%7e%21%27%28%29%23%25", "%7e%21%27%28%29%23%25"},
        {u"\u00e9\u20ac", "%c3%a9%e2%82%ac", "%c3%a9%e2%82%ac"},
        {u"AZaz09", "AZaz09", "AZaz09"},
        {u"\x01\x7f", "%01%7f", "%01%7f"},
    };
    for (const Case& c : cases) {
        WChar out[128];
        EXPECT_EQ(U8(UrlEncode(c.in, 0)), c.wide) << U8(c.in);
        // The result leaves out the terminator, though the room of 128 includes it.
        EXPECT_EQ(UrlEncode(out, 128, c.in, 0), std::string(c.wide).size());
        EXPECT_EQ(U8(out), c.wide);
        EXPECT_EQ(UrlEncodedLength(c.in, 0, false), std::string(c.wide).size());
        EXPECT_EQ(U8(UrlQueryEncode(c.in, 0)), c.narrow) << U8(c.in);
        EXPECT_EQ(UrlQueryEncode(out, 128, c.in, 0), std::string(c.narrow).size());
        EXPECT_EQ(U8(out), c.narrow);
        EXPECT_EQ(U8(UrlEncodeToUniString(c.in, 0).text()), c.wide);
        EXPECT_EQ(U8(UrlQueryEncodeToUniString(c.in, 0).text()), c.narrow);
    }
    // Longer than the static buffers.
    std::u16string big(3000, u'/');
    // Each / grows to three characters, so 3000 become 9000. UrlEncode keeps the / and its 10
    // limits the input. The static buffer of UrlQueryEncode ends the text at 2046, which is 682
    // whole escapes.
    EXPECT_EQ(std::char_traits<char16_t>::length(UrlQueryEncodeToUniString(big.c_str(), 0).text()), 9000u);
    EXPECT_EQ(std::char_traits<char16_t>::length(UrlEncodeToUniString(big.c_str(), 10).text()), 10u);
    EXPECT_EQ(std::char_traits<char16_t>::length(UrlQueryEncode(big.c_str(), 0)), 2046u);
    // n limits the input; count the output, and a character goes whole or not at all.
    WChar out[16];
    EXPECT_EQ(UrlEncode(out, 16, u"abcdef", 3), 3u);
    EXPECT_EQ(U8(out), "abc");
    // The room includes the terminator: a%2fb needs 5 + 1 = 6. With 5 the b is dropped. With 4 two
    // places remain after the a and the terminator, too few for %2f.
    EXPECT_EQ(UrlQueryEncode(out, 6, u"a/b", 0), 5u);
    EXPECT_EQ(U8(out), "a%2fb");
    EXPECT_EQ(UrlQueryEncode(out, 5, u"a/b", 0), 4u);
    EXPECT_EQ(U8(out), "a%2f");
    EXPECT_EQ(UrlQueryEncode(out, 4, u"a/b", 0), 1u);
    EXPECT_EQ(U8(out), "a");
    // U+20AC takes nine characters. Its first escape, %e2, would fit, but a part of a character is
    // not written.
    EXPECT_EQ(UrlEncode(out, 5, u"a\u20ac", 0), 1u);
    EXPECT_EQ(U8(out), "a");
    // Room for the terminator alone still gives a terminated, empty text.
    EXPECT_EQ(UrlEncode(out, 1, u"abc", 0), 0u);
    EXPECT_EQ(out[0], 0);
}

TEST(UrlCoding, DecodeTable)
{
    struct Case
    {
        const char16_t* in;
        size_t n;
        // A string object and not a pointer, because the %zz row expects one character of value 0,
        // which a terminated text could not show.
        std::u16string out;
    };
    // A digit that is not hex counts as 0, so %4g is 0x40, the @ sign. An escape or sequence cut
    // off by the end of the input gives nothing: with n = 4, %41%42 is read as %41% and leaves A.
    // A four-byte sequence does not become a surrogate pair but one U+00FE.
    const Case cases[] = {
        {u"%C3%A9", 100, u"\u00e9"},
        {u"%c3%a9%E2%82%AC", 100, u"\u00e9\u20ac"},
        {u"a+b%20c", 100, u"a b c"},
        {u"ab%", 100, u"ab"},
        {u"ab%4", 100, u"ab"},
        {u"%zz", 100, std::u16string(1, 0)},
        {u"%4g!", 100, u"@!"},
        {u"%C3\u00a9", 100, u"\u00e9"},  // a continuation byte from a plain character
        {u"%C3", 100, u""},              // the input ends inside the sequence
        {u"%E2%82", 100, u""},
        {u"%F0%9F%98%80", 100, u"\u00fe"},
        {u"%FF!", 100, u"\u00fe!"},
        {u"\u00e9+", 100, u"\u00e9 "},
        {u"abcdef", 3, u"abc"},
        {u"%41%42", 4, u"A"},
    };
    for (const Case& c : cases) {
        WChar out[64];
        // Unlike the encoders, UrlDecode takes its room without the terminator: 63 leaves the last
        // slot for it, and the call with 2 below fills three of its four slots.
        size_t n = UrlDecode(out, 63, c.in, c.n);
        EXPECT_EQ(std::u16string(out, n), c.out) << U8(c.in);
    }
    WChar out[4];
    EXPECT_EQ(UrlDecode(out, 2, u"abcd", 100), 2u);
    EXPECT_EQ(U8(out), "ab");
}

}  // namespace

#include "Tbuf/PoPrintableTbufChain.h"

namespace {

TEST(HttpQueryChains, WireFormRoundTripAndValues)
{
    PoxHttpQuery q;
    q.setQueryString(u"a=1&b=caf%c3%a9");
    PoTbufChain* rest = MakeTbufChain(0, __FILE__, __LINE__);
    EXPECT_EQ(HttpQueryEncodeTbufChain(q, rest), Ok);
    ASSERT_EQ(rest->chainLength(), 1 + std::string("a=1&b=caf%c3%a9").size());
    u8 first = 0;
    rest->copyChainData(0, &first, 1);
    // The text follows one length byte: a=1& has 4 characters, b= has 2, caf has 3 and the two
    // escapes have 6, together 15.
    EXPECT_EQ(first, 15);

    PoxHttpQuery back;
    bool ok = false;
    // Decoding takes the chain over and returns what follows the string; here nothing does, hence
    // the null.
    PoTbufChain* left = HttpQueryDecodeTbufChain(rest, back, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(left, nullptr);
    EXPECT_EQ(U8(back.value(u"b")), "caf\xc3\xa9");
    EXPECT_EQ(U8(back.queryString()), "a=1&b=caf%c3%a9");

    // A cut string leaves the query alone.
    PoPrintableTbufChain cut(__FILE__, __LINE__);
    // The length says 5 but two bytes follow.
    u8 bytes[] = {5, 'a', '='};
    cut.appendData(bytes, 3);
    PoxHttpQuery untouched;
    untouched.setValue(u"k", u"v", false);
    // Starts as true, so the call itself has to report the failure.
    ok = true;
    left = HttpQueryDecodeTbufChain(cut.getTbufChain(), untouched, &ok);
    EXPECT_FALSE(ok);
    TbufChainDelete(left, __FILE__, __LINE__);
    EXPECT_EQ(U8(untouched.queryString()), "k=v");

    // Too long for the wire form: refused, nothing appended.
    PoxHttpQuery huge;
    // Escaping turns the 20000 slashes into 60000 characters.
    std::u16string value(20000, u'/');
    huge.setValue(u"v", value.c_str(), false);
    PoPrintableTbufChain holder(__FILE__, __LINE__);
    // One byte is there beforehand, so a partly written query would show in the chain's length.
    holder.appendData("z", 1);
    PoTbufChain* target = holder.getTbufChain();
    EXPECT_EQ(HttpQueryEncodeTbufChain(huge, target), Error);
    EXPECT_EQ(target->chainLength(), 1u);
    // The refused encoding leaves the chain with the caller, which deletes it here.
    target->deleteMe(__FILE__, __LINE__);

    // A chain of UTF-16 text becomes a value; the chain is consumed.
    PoPrintableTbufChain text(__FILE__, __LINE__);
    text.appendString(u"from a chain \u00e9");
    PoxHttpQuery values;
    values.setValue(u"k", u"old", false);
    // K is folded to k and the last argument asks for a replacement, so the old pair goes and one
    // key remains.
    values.setValueFromTbufChain(u"K", text.getTbufChain(), true);
    EXPECT_EQ(values.numKeys(), 1u);
    EXPECT_EQ(U8(values.value(u"k")), "from a chain \xc3\xa9");
}

}  // namespace
