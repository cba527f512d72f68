// The string table's debugging pages, over a small table double and over the process's table.
#include "StringService/StringService.h"

#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/StringId.h"
#include "Zamta/UnicodeStringTable.h"

#include "AvManAnswerRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Answers = WideAvManAnswers;


// Two pools (the second the individually allocated texts) and three buckets.
class SmallTable final : public PixUnicodeStringTable
{
public:
    int numPools() override { return 2; }
    void poolStats(int index, int out[3]) override
    {
        out[0] = index == 0 ? 5 : 2;
        out[1] = index == 0 ? 3 : 0;
        out[2] = index == 0 ? 16 : 0;
    }
    int numBuckets() override { return 3; }
    int bucketLength(int bucket) override { return static_cast<int>(buckets.at(bucket).size()); }
    int nthBucketEntry(int bucket, int n, StringId& out, int& referenceCount) override
    {
        if (bucket >= 3 || n >= static_cast<int>(buckets[bucket].size()))
            return 1;
        out = GetStringId(buckets[bucket][n].first.c_str());
        referenceCount = buckets[bucket][n].second;
        return 0;
    }
    int referenceCount(const StringId&, int& out) override
    {
        out = 4;
        return 0;
    }
    void dumpStrings(std::FILE*) override {}
    int resetStatistics() override { return 0; }
    void statistics(int out[4]) override { out[0] = out[1] = out[2] = out[3] = 0; }
    void disableRefCounting() override {}

    std::vector<std::vector<std::pair<std::u16string, int>>> buckets = {
        {{u"alpha", 3}, {u"beta", 7}, {u"gamma", 7}},
        {},
        {{std::u16string(70, u'x'), 2}},
    };
};

std::u16string Ask(StringServiceFactory& factory, const char16_t* command, const char16_t* query, Answers& answers)
{
    PoxHttpQuery q;
    q.setQueryString(query);
    PixAvManSession* s = factory.newAvManSession();
    s->setCommand(command);
    s->setQuery(&q);
    s->setRequester(&answers.recorder);
    s->startRequest();
    answers.settle();
    return answers.page;
}

TEST(StringService, IndexAndUnknownCommand)
{
    StringServiceFactory factory;
    EXPECT_EQ(std::u16string(factory.description()), u"String table debugging service");
    Answers a;
    const std::u16string index = Ask(factory, u"", u"", a);
    EXPECT_EQ(index.substr(0, 12), u"<HTML><ul>\n<");
    EXPECT_NE(index.find(u"<li><A HREF=dump>dump - display all allocated strings (caution, expensive!)</A>"),
              std::u16string::npos);
    EXPECT_EQ(a.type, AvManResultText);
    Answers b;
    Ask(factory, u"Dump", u"", b);
    EXPECT_EQ(b.error, u"StringService: bad command, Dump");
    EXPECT_EQ(b.errorCode, -1);
    EXPECT_EQ(b.errorFlag, 0);
}

TEST(StringService, StatsCountsAndUnlimitedPool)
{
    SmallTable table;
    StringServiceFactory factory;
    factory.setStringTable(&table);
    Answers a;
    EXPECT_EQ(Ask(factory, u"stats", u"", a),
              u"<p>Allocated String Stats</p>\n<table border=\"1\">\n"
              u"<tr><th>PoolSize</th><th>Num Allocated</th><th>Num Free</th></tr>\n"
              u"<tr>\n <td>16</td>\n <td>5</td>\n <td>3</td>\n</tr>\n"
              u"<tr>\n <td>unlimited</td>\n <td>2</td>\n <td>0</td>\n</tr>\n"
              u"<tr>\n <td>Total</td>\n <td>7</td>\n <td>3</td>\n</tr>\n</table>\n");
}

TEST(StringService, BucketWalks)
{
    SmallTable table;
    StringServiceFactory factory;
    factory.setStringTable(&table);
    const std::u16string cut(60, u'x');
    Answers listing;
    const std::u16string dump = Ask(factory, u"dump", u"", listing);
    EXPECT_NE(dump.find(u"<tr>\n <td>2</td>\n <td>alpha</td>\n</tr>\n"), std::u16string::npos);
    EXPECT_NE(dump.find(u"<tr>\n <td>1</td>\n <td>" + cut + u"</td>\n</tr>\n"), std::u16string::npos);
    EXPECT_EQ(dump.find(std::u16string(61, u'x')), std::u16string::npos);
    Answers perBucket;
    const std::u16string extended = Ask(factory, u"extendedbucketinfo", u"", perBucket);
    // The first of equal counts stays; an empty bucket shows 0 and an empty cell.
    EXPECT_NE(extended.find(u"<tr>\n <td>0</td>\n <td>3</td>\n <td>6</td>\n <td>beta</td>\n</tr>\n"),
              std::u16string::npos)
        << std::string(extended.begin(), extended.end());
    EXPECT_NE(extended.find(u"<tr>\n <td>1</td>\n <td>0</td>\n <td>0</td>\n <td></td>\n</tr>\n"),
              std::u16string::npos);
    Answers summary;
    EXPECT_EQ(Ask(factory, u"bucketinfo", u"", summary),
              u"<table border=\"1\">String Bucket Info\n<tr><td>Num buckets</td><td>3</td>"
              u"<tr><td>Num strings</td><td>4</td><tr><td>Longest buckets</td><td>3</td>"
              u"<tr><td>Most references</td><td>6</td><tr><td>String with most references</td><td>beta</td>"
              u"</table>\n");
}

TEST(StringService, LookupDoesNotInternAndEscapes)
{
    StringServiceFactory factory;
    factory.setStringTable(GlobalUnicodeStringTable());
    Answers form;
    const std::u16string onlyForm = Ask(factory, u"lookup", u"", form);
    EXPECT_EQ(onlyForm, u"<HTML>\n  <FORM METHOD=GET ACTION=lookup>\n    String to lookup: <INPUT NAME=string><BR>\n"
                        u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n");
    const char16_t* never = u"<x>never-interned-9f3a";
    Answers a;
    const std::u16string page = Ask(factory, u"lookup", u"string=%3Cx%3Enever-interned-9f3a", a);
    EXPECT_NE(page.find(u"<tr><td>string</td><td>&lt;x&gt;never-interned-9f3a</td>"), std::u16string::npos);
    EXPECT_NE(page.find(u"<tr><td>address of string</td><td>not in string table</td>"), std::u16string::npos);
    EXPECT_TRUE(LookupStringId(never).isNull());
    const StringId held = GetStringId(u"held-by-the-test");
    Answers b;
    const std::u16string found = Ask(factory, u"lookup", u"string=held-by-the-test", b);
    EXPECT_NE(found.find(u"<tr><td>refcount</td><td>1</td>"), std::u16string::npos)
        << std::string(found.begin(), found.end());
}

}  // namespace
