// The cache-revision service over an SQLite database in memory.
#include "CacheRevision/CacheRevisionService.h"

#include "AvManAnswerRecorder.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "SqliteStmtSource.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

namespace {

// Each test gets a new database in memory with an empty table, and a service whose clock is the
// member below.
class CacheRevisionServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.exec("create table cacherevision ( serial integer, path varchar(192), creationdate text )"));
        service = NewCacheRevisionService();
        service->setStmtSource(&db);
        // The function reads the member at each call, so a test sets the serial of the next row by
        // assigning to clock.
        service->setClock([this] { return clock; });
    }
    void TearDown() override { service->deleteMe(); }
    AvManAnswerRecorder ask(u64 doid, const std::u16string& command, const std::u16string& query, int method = 1)
    {
        AvManAnswerRecorder r;
        PoxHttpQuery q;
        q.setQueryString(query.c_str());
        // The SQLite source runs statements to their end inside execute, so the answer is complete
        // when this call returns. That is why the recorder and the query can be locals and exactly
        // one answer can be expected at once.
        service->startAvManRequest(doid, method, command.c_str(), &q, nullptr, &r);
        EXPECT_EQ(r.answers, 1) << std::string(command.begin(), command.end());
        return r;
    }
    int rows()
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db.db(), "select count(*) from cacherevision", -1, &s, nullptr);
        sqlite3_step(s);
        const int n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    }

    SqliteStmtSource db{":memory:"};
    PoxCacheRevisionService* service = nullptr;
    s64 clock = 1000;
};

TEST_F(CacheRevisionServiceTest, UpdatesAfterASerial)
{
    db.exec("insert into cacherevision values (10, '/a/one.txt', 'x'), (20, '/a/two.txt', 'x'), (30, '/a/<3>.txt', 'x')");
    // The statement selects serial >= 10 and so also delivers the row with serial 10, but the
    // answer must hold only the paths of 20 and 30. The path with angle brackets shows the
    // escaping.
    AvManAnswerRecorder r = ask(0, u"getcacheupdates", u"serial=10");
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.text, "<Answer>\n<path>/a/two.txt</path>\n<path>/a/&lt;3&gt;.txt</path>\n<serial>30</serial>\n</Answer>\n");
    // A serial above the table's maximum gets every path.
    r = ask(0, u"getcacheupdates", u"serial=99");
    EXPECT_EQ(r.text, "<Answer>\n<path>/a/one.txt</path>\n<path>/a/two.txt</path>\n<path>/a/&lt;3&gt;.txt</path>\n"
                      "<serial>30</serial>\n</Answer>\n");
    r = ask(0, u"getcachemaxserial", u"");
    EXPECT_EQ(r.text, "<Answer>\n<maxserial>30</maxserial>\n</Answer>\n");
    EXPECT_EQ(service->numSessions(), 0);
    // The given serial is a parameter, never part of the statement.
    EXPECT_EQ(db.prepared.back(), "select max(serial) from cacherevision");
    EXPECT_EQ(db.prepared[1], "select serial, path from cacherevision where serial >= :serial");
}

TEST_F(CacheRevisionServiceTest, IncrementOnlyForTheSystemDoid)
{
    // Doid 5 is refused and leaves no row behind; doid 1 is the one allowed below.
    AvManAnswerRecorder r = ask(5, u"incrementcacheserial", u"path=/x");
    EXPECT_EQ(r.error, "You don't have permission to perform this operation");
    EXPECT_EQ(rows(), 0);
    clock = 4242;
    // The path holds a quote and a second statement. Bound as a parameter it is stored as plain
    // text, so the table still exists with one row, whose serial is the clock's 4242.
    r = ask(1, u"incrementcacheserial", u"path=/x'); drop table cacherevision; --");
    EXPECT_EQ(r.text, "<Answer>\n<success>1</success>\n</Answer>\n");
    EXPECT_EQ(rows(), 1);
    r = ask(0, u"getcacheupdates", u"serial=0");
    EXPECT_EQ(r.text, "<Answer>\n<path>/x&#39;); drop table cacherevision; --</path>\n<serial>4242</serial>\n</Answer>\n");
}

TEST_F(CacheRevisionServiceTest, ErrorsAndForms)
{
    struct Case
    {
        u64 doid;
        int method;
        std::u16string command;
        std::u16string query;
        std::string error;
        std::string textStart;
    };
    // An empty command answers with the page of links. An empty query to getcacheupdates answers
    // with its form, while a query that lacks the serial is an error.
    const Case cases[] = {
        {0, 2, u"getcacheupdates", u"serial=1", "bad method", ""},
        {0, 1, u"getcacheupdates", u"serial=abc", "bad serial number passed in", ""},
        {0, 1, u"getcacheupdates", u"other=1", "bad serial number passed in", ""},
        {1, 1, u"incrementcacheserial", u"other=1", "bad path passed in", ""},
        {0, 1, u"nosuch", u"", "bad service", ""},
        {0, 1, u"", u"", "", "<HTML><ul>\n<li><A HREF=/cacherevisionservice/getcacheupdates>Get cache updates</A>\n"},
        {0, 1, u"getcacheupdates", u"", "",
         "<HTML>\n  <FORM METHOD=GET ACTION=/cacherevisionservice/getcacheupdates>\n    The fields below are "
         "required.<BR><BR>    Your cache serial number?     <INPUT NAME=serial><BR>\n"},
    };
    for (const Case& c : cases) {
        const AvManAnswerRecorder r = ask(c.doid, c.command, c.query, c.method);
        EXPECT_EQ(r.error, c.error);
        if (!c.error.empty()) {
            EXPECT_EQ(r.code, -1);
        }
        // Compares only the start of the page. An empty textStart matches whatever text there is,
        // so the error cases are settled by the checks above.
        EXPECT_EQ(r.text.substr(0, c.textStart.size()), c.textStart);
    }
}

TEST_F(CacheRevisionServiceTest, FailedStatementIsReported)
{
    // Without the table the statement already fails in prepare, before anything is executed, and
    // the session must still be ended.
    db.exec("drop table cacherevision");
    const AvManAnswerRecorder r = ask(0, u"getcachemaxserial", u"");
    EXPECT_NE(r.error.find("no such table"), std::string::npos) << r.error;
    EXPECT_EQ(service->numSessions(), 0);
}

} // namespace
