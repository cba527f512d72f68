// Header fields: line splitting, lookups, numbers and the causality channel over them.
#include "Http/PoxHttpHeader.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "HttpTestSupport.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpHeaderTest, AddHeaderLineSplitsAtTheFirstColon)
{
    PoxHttpHeader h;
    h.addHeaderLine(u"no colon here");
    EXPECT_EQ(h.numKeys(), 0u);
    h.addHeaderLine(u"Content-Length:   12");
    h.addHeaderLine(u"X-Url: http://a:80/b");
    h.addHeaderLine(u"Spaced Key :value");
    h.addHeaderLine(u"Empty:");
    ASSERT_EQ(h.numKeys(), 4u);
    EXPECT_EQ(Narrow(h.nthKey(0)), "content-length");
    EXPECT_EQ(Narrow(h.nthValue(0)), "12");
    EXPECT_EQ(Narrow(h.value(u"x-url")), "http://a:80/b");
    EXPECT_EQ(Narrow(h.nthKey(2)), "spaced key ");
    EXPECT_EQ(Narrow(h.value(u"EMPTY")), "");
    EXPECT_EQ(h.nthKey(4), nullptr);
}

TEST(HttpHeaderTest, ValuesAreCutAt1024Characters)
{
    PoxHttpHeader h;
    const std::u16string line = u"k: " + std::u16string(2000, u'v');
    h.addHeaderLine(line.c_str());
    EXPECT_EQ(std::u16string(h.value(u"k")).size(), 1024u);
}

TEST(HttpHeaderTest, SetValueNeverReplacesAndLookupsFindTheFirst)
{
    PoxHttpHeader h;
    h.setValue(u"Key", u"one");
    h.setValue(u"KEY", u"two");
    h.setValue(nullptr, u"x");
    h.setValue(u"x", nullptr);
    EXPECT_EQ(h.numKeys(), 1u);
    EXPECT_EQ(Narrow(h.value(u"key")), "one");
    h.addHeaderLine(u"key: three");
    EXPECT_EQ(h.numKeys(), 2u);
    EXPECT_EQ(Narrow(h.value(u"kEy")), "one");
    EXPECT_EQ(h.value(u"missing"), nullptr);
    h.clear();
    EXPECT_EQ(h.numKeys(), 0u);
    EXPECT_EQ(h.value(u"key"), nullptr);
}

TEST(HttpHeaderTest, TextsWithLineBreaksAddNoField)
{
    PoxHttpHeader h;
    h.setValue(u"X-Name", u"a\r\nSet-Cookie: b");
    h.setValue(u"X-Bad\nKey", u"v");
    h.addHeaderLine(u"X-Line: a\nInjected: b");
    h.setValue(u"X-Name", u"plain");
    ASSERT_EQ(h.numKeys(), 1u);
    EXPECT_EQ(Narrow(h.value(u"x-name")), "plain");
    EXPECT_EQ(h.value(u"set-cookie"), nullptr);
}

TEST(HttpHeaderTest, NumericValueReadsTheWholeValueInAnyBase)
{
    struct Case {
        const char16_t* value;
        bool ok;
        u64 number;
    } cases[] = {{u"12", true, 12}, {u"0x10", true, 16}, {u"010", true, 8}, {u"12abc", false, 0}, {u"", false, 0}};
    for (const Case& c : cases) {
        PoxHttpHeader h;
        h.setValue(u"n", c.value);
        u64 out = 99;
        EXPECT_EQ(h.numericValue(u"n", &out), c.ok) << Narrow(c.value);
        if (c.ok) {
            EXPECT_EQ(out, c.number);
        }
    }
}

TEST(HttpHeaderTest, DecimalValueTakesDigitsOnlyAndRefusesConflicts)
{
    struct Case {
        std::vector<const char16_t*> lines;
        HttpHeaderNumberResult result;
        u64 number;
    } cases[] = {
        {{u"Content-Length: 010"}, HttpHeaderNumberFound, 10},
        {{u"Content-Length: 5", u"content-length: 5"}, HttpHeaderNumberFound, 5},
        {{u"Content-Length: 5", u"content-length: 6"}, HttpHeaderNumberInvalid, 0},
        {{u"Content-Length: 0x10"}, HttpHeaderNumberInvalid, 0},
        {{u"Content-Length: -1"}, HttpHeaderNumberInvalid, 0},
        {{u"Content-Length:"}, HttpHeaderNumberInvalid, 0},
        {{u"Content-Length: 99999999999999999999999"}, HttpHeaderNumberInvalid, 0},
        {{u"Other: 1"}, HttpHeaderNumberAbsent, 0},
    };
    for (const Case& c : cases) {
        PoxHttpHeader h;
        for (const char16_t* line : c.lines)
            h.addHeaderLine(line);
        u64 out = 0;
        EXPECT_EQ(HttpHeaderDecimalValue(&h, u"Content-Length", &out), c.result) << Narrow(c.lines[0]);
        if (c.result == HttpHeaderNumberFound) {
            EXPECT_EQ(out, c.number);
        }
    }
}

TEST(HttpHeaderTest, WalksInOrderVisitEachFieldOnce)
{
    // 100,000 fields: a walk by index, forEach and the decimal lookup each go down the list once.
    PoxHttpHeader h;
    for (int i = 0; i < 100000; ++i)
        h.addHeaderLine(i == 99999 ? u"content-length: 7" : u"a: b");
    u32 keys = 0;
    for (u32 i = 0; i < h.numKeys(); ++i)
        keys += h.nthKey(i)[0] == u'a' && Narrow(h.nthValue(i)) == "b";
    EXPECT_EQ(keys, 99999u);
    u32 visited = 0;
    h.forEach([&](const WChar*, const WChar*) { return ++visited < 10; });
    EXPECT_EQ(visited, 10u);
    u64 length = 0;
    EXPECT_EQ(HttpHeaderDecimalValue(&h, u"Content-Length", &length), HttpHeaderNumberFound);
    EXPECT_EQ(length, 7u);
    // Index order backwards and after a clear still finds the right fields.
    EXPECT_EQ(Narrow(h.nthKey(99999)), "content-length");
    EXPECT_EQ(Narrow(h.nthKey(0)), "a");
    EXPECT_EQ(h.nthKey(100000), nullptr);
    h.clear();
    h.addHeaderLine(u"x: 1");
    EXPECT_EQ(Narrow(h.nthValue(0)), "1");
    EXPECT_EQ(h.nthValue(1), nullptr);
}

TEST(HttpHeaderTest, CausalityChannelCarriesQueriesInFields)
{
    PoxHttpHeader h;
    HttpHeaderCausalityChannel channel(&h);
    PoxHttpQuery in;
    in.setQueryString(u"a=1&b=two");
    channel.setValue(GetStringId(u"zamta-causality"), &in);
    ASSERT_EQ(h.numKeys(), 1u);
    PoxHttpQuery out;
    EXPECT_TRUE(channel.getValue(GetStringId(u"Zamta-Causality"), &out));
    EXPECT_EQ(Narrow(out.value(u"b")), "two");

    // An empty query writes nothing; an existing field is kept.
    PoxHttpQuery empty;
    channel.setValue(GetStringId(u"other"), &empty);
    EXPECT_EQ(h.numKeys(), 1u);
    PoxHttpQuery second;
    second.setQueryString(u"c=3");
    channel.setValue(GetStringId(u"zamta-causality"), &second);
    EXPECT_EQ(h.numKeys(), 1u);
    PoxHttpQuery none;
    EXPECT_FALSE(channel.getValue(GetStringId(u"missing"), &none));
}

TEST(HttpTextTest, SecretsAreRedactedFromQueries)
{
    EXPECT_EQ(Narrow(HttpRedactSecrets(u"/login/do?user=ann&password=hunter2&x=1")), "/login/do?user=ann&password=*&x=1");
    EXPECT_EQ(Narrow(HttpRedactSecrets(u"GET /a?ccNumber=4111 HTTP/1.1")), "GET /a?ccNumber=* HTTP/1.1");
    EXPECT_EQ(Narrow(HttpRedactSecrets(u"md5mac=abc;name=b")), "md5mac=*;name=b");
    EXPECT_EQ(Narrow(HttpRedactSecrets(u"/plain/path")), "/plain/path");
}

TEST(HttpTextTest, Utf8RoundTrips)
{
    const std::u16string text = u"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(HttpFromUtf8(HttpUtf8(text)), text);
    EXPECT_EQ(HttpFromUtf8("\xC3"), u"\xFFFD");
    EXPECT_EQ(HttpFromUtf8("\xC0\x80"), u"\xFFFD\xFFFD");
}

}  // namespace
