// Game statistics requests through the service-request client factory against a fake "gstats"
// service of the local service host: the query each kind sends, the answers and their errors.
#include "Gstats/GstatsManager.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include "AvManFakes.h"
#include "NarrowText.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture gives this doid a local home address, Recorder returns it from gstatsHomeDoid(), and
// the insert test expects it back as "homedoid".
constexpr u64 kHome = 7001;

// One value of a query string as the service received it ("" when absent).
std::u16string QueryValue(const std::u16string& query, const WChar* key)
{
    // The value is looked up in a parsed query, so the tests do not depend on the order or the
    // escaping of its parameters.
    PoxHttpQuery q;
    q.setQueryString(query.c_str());
    const WChar* v = q.value(key);
    return v != nullptr ? std::u16string(v) : std::u16string();
}
// The doid expected as a call's authDoid while the host auth flag is 0.
constexpr u64 kPilot = 5005;

// Counts every callback in reports as well as in its own counter, so that reports == 1 catches
// both a request that never ends and one that ends twice.
struct Recorder final : PixGstatsRequester
{
    u64 gstatsHomeDoid() override { return kHome; }
    void onGstatsError(int k, const WChar* text) override
    {
        ++reports;
        kind = k;
        error = NarrowText(text);
    }
    void onGstatsInsertComplete() override { ++reports, ++inserts; }
    void onGstatsUpdateComplete() override { ++reports, ++updates; }
    void onGstatsDeleteComplete() override { ++reports, ++deletes; }
    void onGstatsQueryComplete(u32 count, const GstatsQueryResult* results) override
    {
        ++reports;
        rowsReported = count;
        // The rows are copied here because the results array is gone once this call returns.
        for (u32 i = 0; i < count; ++i)
            rows.push_back(results[i]);
    }
    // No GstatsKind is -1, so a kind of -1 means that no error came.
    int reports = 0, inserts = 0, updates = 0, deletes = 0, kind = -1;
    // Starts at 99 so that an answer of zero rows can be told from no answer: only a query
    // callback can turn it into 0.
    u32 rowsReported = 99;
    std::string error;
    std::vector<GstatsQueryResult> rows;
};

// A manager in mode 3, sending as the pilot, whose requests reach the fake service through a real
// client factory.
struct GstatsFixture : ::testing::Test
{
    GstatsFixture()
    {
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        // The environment is handed the address of pilot, a member that outlives the environment
        // because the destructor body deletes that first.
        env->setVariable(GetStringId(u"pilotDoid"), &pilot);
        const u64 local = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
        // The same address is listed as the host's own and as the home of kHome, so a request for
        // that home stays on this host.
        avMan.addresses.push_back(local);
        avMan.setAvManSessionFactory(u"gstats", &service);
        home.homes[kHome] = local;
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setDobHomeService(&home);
        factory->setAvMan(&avMan);
        factory->setNullHostAddrIsLocal(true);
        manager = NewGstatsManager();
        manager->setAvManClientFactory(factory);
        manager->setHostAuthFlag(0);
        manager->setEnvironment(env);
        // Comes last: mode 3 needs a manager that is ready, and any other mode would make it
        // forget the factory and environment just set.
        manager->setRunMode(3);
    }
    ~GstatsFixture() override
    {
        // Users go before what they use: the manager holds the factory and the environment, and
        // the factory was given the queue and the fakes, which are members and are destroyed only
        // after this body.
        manager->deleteMe();
        factory->deleteMe();
        hashing->deleteMe();
    }
    // Every test that starts a request calls this before it checks the outcome.
    void run() { vq.advance(0); }

    u64 pilot = kPilot;
    VirtualQueue vq;
    FakeDobHome home;
    FakeAvMan avMan;
    FakeAvManService service{u"gstats"};
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    PoxAvManClientFactory* factory = nullptr;
    PoxGstatsManager* manager = nullptr;
    Recorder rec;
};

TEST_F(GstatsFixture, InsertSendsThePairsAndIgnoresTheEleventh)
{
    PixGstatsInsertRequest* r = manager->newInsertRequest();
    r->setRequester(&rec);
    r->setAvatarDoid(5005);
    r->setGameDoid(31);
    // The pair is expected as "( score 12 )": the fraction of 12.9 is cut off, since rounding
    // would give 13.
    r->addAttributeValue(u"score", 12.9);
    r->addAttributeValue(u"level", 3);
    r->request()->startRequest();
    run();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].command, u"insert");
    EXPECT_EQ(service.calls[0].authDoid, kPilot);
    const std::u16string& q = service.calls[0].query;
    EXPECT_EQ(QueryValue(q, u"attributeValuePairs"), u"( score 12 ), ( level 3 )");
    EXPECT_EQ(QueryValue(q, u"tableName"), u"Gstats");
    EXPECT_EQ(QueryValue(q, u"avatarDoid"), u"5005");
    EXPECT_EQ(QueryValue(q, u"gameDoid"), u"31");
    EXPECT_EQ(QueryValue(q, u"homedoid"), u"7001");
    EXPECT_EQ(rec.inserts, 1);
    EXPECT_EQ(rec.reports, 1);

    PixGstatsInsertRequest* eleven = manager->newInsertRequest();
    eleven->setRequester(&rec);
    // Values 0 to 9 fill the ten places under the name "a"; the eleventh pair has a name of its
    // own, so that its absence can be searched for.
    for (int i = 0; i < 11; ++i)
        eleven->addAttributeValue(i == 10 ? u"eleventh" : u"a", i);
    eleven->request()->startRequest();
    run();
    ASSERT_EQ(service.calls.size(), 2u);
    const std::u16string pairs = QueryValue(service.calls[1].query, u"attributeValuePairs");
    EXPECT_EQ(pairs.find(u"eleventh"), std::u16string::npos);
    // The text ", ( a 9 )" is nine characters long, so this shows that the tenth pair is kept and
    // is the last.
    EXPECT_EQ(pairs.substr(pairs.size() - 9), u", ( a 9 )");
}

TEST_F(GstatsFixture, QueryRowsAndOrder)
{
    service.answer = u"<Answer><numrows>2</numrows><query>"
                     u"<row><avatars_avoid>11</avatars_avoid><avatarname>Ann</avatarname><games_gameid>31</games_gameid>"
                     u"<time>100.5</time><attributename>score</attributename><attributevalue>12</attributevalue></row>"
                     u"<row><avatars_avoid>12</avatars_avoid><avatarname>Bob</avatarname><games_gameid>31</games_gameid>"
                     u"<time>101</time><attributename>score</attributename><attributevalue>9.5</attributevalue></row>"
                     u"</query></Answer>";
    PixGstatsQueryRequest* r = manager->newQueryRequest();
    r->setRequester(&rec);
    // At most 5 rows, sorted by column 5 (the value), not ascending: hence maxSize "5" and
    // descendingOrder "attributevalue" below.
    r->setOrder(5, 5, false);
    r->setGameDoid(31);
    r->request()->startRequest();
    run();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].command, u"query");
    EXPECT_EQ(QueryValue(service.calls[0].query, u"maxSize"), u"5");
    EXPECT_EQ(QueryValue(service.calls[0].query, u"descendingOrder"), u"attributevalue");
    ASSERT_EQ(rec.rowsReported, 2u);
    ASSERT_EQ(rec.rows.size(), 2u);
    EXPECT_EQ(rec.rows[0].avatarDoid, 11u);
    EXPECT_EQ(std::u16string(rec.rows[0].avatarName), u"Ann");
    EXPECT_DOUBLE_EQ(rec.rows[0].time, 100.5);
    EXPECT_EQ(std::u16string(rec.rows[1].attributeName), u"score");
    EXPECT_DOUBLE_EQ(rec.rows[1].attributeValue, 9.5);
    EXPECT_EQ(rec.reports, 1);
}

TEST_F(GstatsFixture, AnswerErrorsTable)
{
    // In order: two rows promised but one present; no query element; no numrows; a row that ends
    // before its avatar name; 4294967297 rows, which is 2^32 + 1 and would pass as 1 if cut to 32
    // bits, so that the one empty row would be found and another error reported; and a service
    // error, which wins over numrows and arrives without the "GstatsError: " prefix.
    const struct
    {
        std::u16string answer;
        std::string error;
    } cases[] = {
        {u"<Answer><numrows>2</numrows><query><row><avatars_avoid>1</avatars_avoid><avatarname>A</avatarname>"
         u"<games_gameid>3</games_gameid><time>1</time><attributename>s</attributename><attributevalue>2</attributevalue>"
         u"</row></query></Answer>",
         "GstatsError: Can't find row expected in xml document."},
        {u"<Answer><numrows>1</numrows></Answer>", "GstatsError: Can't find query element of xml document."},
        {u"<Answer><Result>1</Result></Answer>", "GstatsError: Poorly formed xml answer."},
        {u"<Answer><numrows>1</numrows><query><row><avatars_avoid>1</avatars_avoid></row></query></Answer>",
         "GstatsError: Can't avatar name expected in xml document."},
        {u"<Answer><numrows>4294967297</numrows><query><row></row></query></Answer>",
         "GstatsError: Can't find row expected in xml document."},
        {u"<Answer><numrows>2</numrows><Error>table locked</Error></Answer>", "table locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        service.answer = c.answer;
        // A new recorder for each case keeps the counts and texts of earlier cases out of its
        // checks.
        Recorder one;
        PixGstatsQueryRequest* r = manager->newQueryRequest();
        r->setRequester(&one);
        r->request()->startRequest();
        run();
        EXPECT_EQ(one.reports, 1);
        EXPECT_EQ(one.kind, GstatsQuery);
        EXPECT_EQ(one.error, c.error);
        // The first case holds one complete row, yet it is not delivered: a query reports all its
        // rows or an error.
        EXPECT_TRUE(one.rows.empty());
    }
}

TEST_F(GstatsFixture, ZeroRowsAndTransportError)
{
    // With a count of 0 the query element may be missing; with a count of 1 the same gap is an
    // error in the table above.
    service.answer = u"<Answer><numrows>0</numrows></Answer>";
    PixGstatsQueryRequest* q = manager->newQueryRequest();
    q->setRequester(&rec);
    q->request()->startRequest();
    run();
    EXPECT_EQ(rec.rowsReported, 0u);

    service.errorText = u"service down";
    Recorder failed;
    // Must exist before the request runs, or the line checked at the end would be missed.
    TestLogCapture log(u"Gstats");
    PixGstatsDeleteRequest* d = manager->newDeleteRequest();
    d->setRequester(&failed);
    d->setAttributeName(u"score");
    d->request()->startRequest();
    run();
    EXPECT_EQ(failed.reports, 1);
    EXPECT_EQ(failed.kind, GstatsDelete);
    EXPECT_FALSE(failed.error.empty());
    // The expected text stops at the quote that opens the error, so the wording of the error
    // itself is not fixed here.
    EXPECT_TRUE(log.contains(u"GstatsManagerRequest::onAvManClientXmlUserError - error: '", 3));
}

TEST_F(GstatsFixture, HostAuthFlagSendsAsDoidOneOnlyWhenSet)
{
    PixGstatsUpdateRequest* u1 = manager->newUpdateRequest();
    u1->setRequester(&rec);
    u1->setAttributeValueModification(2.5);
    u1->request()->startRequest();
    run();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].command, u"update");
    EXPECT_EQ(service.calls[0].authDoid, kPilot);
    EXPECT_EQ(rec.updates, 1);

    // The flag is changed while the manager is operating and counts for the request made after it.
    manager->setHostAuthFlag(1);
    PixGstatsUpdateRequest* u2 = manager->newUpdateRequest();
    u2->setRequester(&rec);
    u2->request()->startRequest();
    run();
    ASSERT_EQ(service.calls.size(), 2u);
    EXPECT_EQ(service.calls[1].authDoid, 1u);
    // A request sent as the cluster carries no homedoid, unlike the pilot's insert request, whose
    // query names the home.
    EXPECT_EQ(service.calls[1].query.find(u"homedoid"), std::u16string::npos);
    EXPECT_EQ(rec.updates, 2);
}

TEST_F(GstatsFixture, RunModeAndUnstartedRequest)
{
    EXPECT_EQ(manager->runMode(), 3);
    // A started request deletes itself, so deleteMe() is only for one like this that never starts;
    // it needs no requester.
    PixGstatsDeleteRequest* d = manager->newDeleteRequest();
    d->request()->deleteMe(); // never started: nothing sent
    run();
    EXPECT_TRUE(service.calls.empty());
    // Any mode but 3 reads back as 1, so 2 does too. The manager only forgets its factory and
    // environment here; the fixture still deletes both.
    manager->setRunMode(2);
    EXPECT_EQ(manager->runMode(), 1);
}

} // namespace
