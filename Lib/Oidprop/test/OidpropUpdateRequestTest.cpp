// Update requests against an in-process "oidpropUpdate" service: the body, the answer, retries and
// waiting for the values.
#include "OidpropDbTestSupport.h"
#include "Oidprop/OidpropDbInternal.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManFakes.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Fid/StdFidImpl.h"

#include <new>

namespace {

using Strings = std::vector<std::string>;

// A null value becomes StringIdNull, which clears the node and is sent as valueisnull rather than
// as an empty value.
OidpropUpdate SetUpdate(const std::u16string& path, const WChar* value, bool recursive = false)
{
    OidpropUpdate u;
    u.type = 2;
    u.path = Sid(path);
    u.value = value != nullptr ? GetStringId(value) : StringIdNull;
    u.recursive = recursive ? 1 : 0;
    return u;
}

// Builds the service's success answer. The index is the position in the array that was sent, so
// {{0, 5}, {1, 6}} says the first update became version 5 and the second version 6.
std::u16string Answer(const std::vector<std::pair<int, u32>>& indexAndVersion)
{
    std::u16string out = u"<result><updates>";
    for (const auto& [index, version] : indexAndVersion)
        out += u"<update><type>2</type><index>" + std::u16string(StaticBufPrintfU(u"%d", index)) +
               u"</index><version>" + std::u16string(StaticBufPrintfU(u"%u", version)) + u"</version></update>";
    return out + u"</updates></result>";
}

// The service is a fake inside the process that records its calls and answers with a prepared
// string. Values do not follow from that answer: a test delivers them itself through sink, which
// lets it choose their order and version.
class OidpropUpdateTest : public OidpropDbTest
{
protected:
    OidpropUpdateTest()
    {
        avMan.setAvManSessionFactory(u"oidpropUpdate", &service);
        clients = NewAvManClientFactory();
        clients->setEventQueue(vq.queue());
        clients->setAvMan(&avMan);
        // The scheduler reads the same clock as the event queue, so advancing vq moves fibers and
        // retry timers together.
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        db->setAvManClientFactory(clients);
        db->setFiberTaskFactory(fibers);
        db->setHomeDoidInQuery(true);
    }
    ~OidpropUpdateTest() override
    {
        fibers->deleteMe();
        clients->deleteMe();
    }
    // Advancing by zero runs what is due without letting time pass. It is repeated because one
    // step can queue the next, as when a service answer wakes a request, so a single round could
    // stop halfway. No retry delay can elapse in here.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            vq.advance(0);
    }
    // Starts an update request of the subtree.
    void update(PixOidpropSubtree* s, const std::vector<OidpropUpdate>& updates, RecordingRequester* requester)
    {
        // A failed ASSERT leaves only this helper, not the calling test.
        PixTaskRequest* r = s->newUpdateRequest(updates.data(), static_cast<int>(updates.size()));
        ASSERT_NE(r, nullptr);
        r->setRequester(requester);
        r->startRequest();
        settle();
    }

    FakeAvMan avMan;
    FakeAvManService service{u"oidpropUpdate"};
    PoxAvManClientFactory* clients;
    PixScheduler* fibers;
};

// Checks the text character by character. The index counts positions in the array, the recursive
// element appears only for type 2, and type 4 has flags but no path.
TEST(OidpropUpdateBody, ExactTextOfEachType)
{
    OidpropUpdate flags;
    flags.type = 4;
    flags.flags = 12;
    OidpropUpdate make;
    make.type = 5;
    make.path = GetStringId(u"/p_prefs/n_new");
    make.flags = 3;
    const OidpropUpdate updates[] = {SetUpdate(u"a/b", u"<&>", true), SetUpdate(u"c", nullptr), flags, make};
    std::u16string body;
    const WChar* error = nullptr;
    ASSERT_TRUE(OidpropDbUpdateBody(updates, 4, &body, &error));
    EXPECT_EQ(body, u"<updates>\n"
                    u" <update>\n  <type>2</type>\n  <index>0</index>\n  <path>a/b</path>\n"
                    u"  <value>&lt;&amp;&gt;</value>\n<recursive>1</recursive>\n </update>\n"
                    u" <update>\n  <type>2</type>\n  <index>1</index>\n  <path>c</path>\n"
                    u"  <valueisnull>1</valueisnull>\n<recursive>0</recursive>\n </update>\n"
                    u" <update>\n  <type>4</type>\n  <index>2</index>\n  <flags>12</flags>\n </update>\n"
                    u" <update>\n  <type>5</type>\n  <index>3</index>\n  <path>/p_prefs/n_new</path>\n"
                    u"  <flags>3</flags>\n </update>\n"
                    u"</updates>\n");
    // A refused update makes the builder return false and point error at a fixed text, which the
    // requests pass on when they fail.
    OidpropUpdate badType;
    badType.type = 1;
    EXPECT_FALSE(OidpropDbUpdateBody(&badType, 1, &body, &error));
    EXPECT_EQ(std::u16string(error), u"bad update type");
    // The update is the valid type 5 one with only the last part of its path changed: "n_new" is
    // accepted as a subtree name, "plain" is not.
    OidpropUpdate badName = make;
    badName.path = GetStringId(u"/p_prefs/plain");
    EXPECT_FALSE(OidpropDbUpdateBody(&badName, 1, &body, &error));
    EXPECT_EQ(std::u16string(error), u"bad subtree name");
}

TEST_F(OidpropUpdateTest, CompletesOnlyWhenEveryValueCameBackWithItsVersion)
{
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}, {u"b", u"1"}});
    // Index 0 is the update of a and index 1 that of b, so the request must see a at version 5 and
    // b at version 6.
    service.answer = Answer({{0, 5}, {1, 6}});
    RecordingRequester requester;
    update(s, {SetUpdate(u"a", u"2"), SetUpdate(u"b", u"2")}, &requester);
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].command, u"processUpdates");
    // The service's copy of the query has its keys and escapes in lower case.
    EXPECT_EQ(service.calls[0].query, u"oid=42&homedoid=42&subtreename=%2fp_preferences");
    // 73 is the length of the expected text, 10 + 10 + 17 + 19 + 17 characters for its five lines,
    // and has to change along with it.
    EXPECT_EQ(service.calls[0].body.substr(0, 73),
              "<updates>\n <update>\n  <type>2</type>\n  <index>0</index>\n  <path>a</path>\n");
    // The service has answered by now, but the answer only names the versions to wait for.
    EXPECT_EQ(requester.completed, 0);
    // An older version does not count.
    sink->oidpropSetValue(42, Sid(u"/p_preferences"), Sid(u"a"), Sid(u"2"), 4);
    // This meets the wait for b. The value of a came with version 4, below the required 5, so the
    // request stays open although the text was already right.
    sink->oidpropSetValue(42, Sid(u"/p_preferences"), Sid(u"b"), Sid(u"2"), 6);
    EXPECT_EQ(requester.completed, 0);
    sink->oidpropSetValue(42, Sid(u"/p_preferences"), Sid(u"a"), Sid(u"2"), 5);
    EXPECT_EQ(requester.completed, 1);
    EXPECT_EQ(requester.failed, 0);
    s->release();
}

TEST_F(OidpropUpdateTest, AClearedNodeTheSubtreeDoesNotShowCountsAtOnce)
{
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}});
    service.answer = Answer({{0, 9}});
    RecordingRequester requester;
    // The subtree has no node "gone", so no later value could show that it was cleared. Waiting
    // for version 9 would never end, and the request completes on the answer alone.
    update(s, {SetUpdate(u"gone", nullptr)}, &requester);
    EXPECT_EQ(requester.completed, 1);
    s->release();
}

TEST_F(OidpropUpdateTest, AnswersThatFailTheRequest)
{
    struct Case
    {
        std::u16string answer;
        const char16_t* text;
    };
    // The rows cover an error code with and without text, an answer without a result, missing
    // type, index and version, index 3 for a request of one update, and an answer of type 4. Only
    // part of the final text is compared, since the request may add to it.
    const Case cases[] = {
        {u"<result><errorcode>3500004</errorcode><error>no right</error></result>", u"no right"},
        {u"<result><errorcode>3500001</errorcode></result>", u"unknown error"},
        {u"<result><nothing>1</nothing></result>", u"unable to find result in xml"},
        {u"<result><updates><update><index>0</index></update></updates></result>", u"unable to find update type"},
        {u"<result><updates><update><type>2</type></update></updates></result>", u"unable to find update index"},
        {u"<result><updates><update><type>2</type><index>3</index></update></updates></result>",
         u"the update index is too large"},
        {u"<result><updates><update><type>4</type><index>0</index></update></updates></result>", u"bad update type"},
        {u"<result><updates><update><type>2</type><index>0</index></update></updates></result>",
         u"unable to find version for setValue"},
    };
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}});
    // One subtree serves all rows, so each failed request has to leave it usable for the next.
    for (const Case& c : cases) {
        service.answer = c.answer;
        RecordingRequester requester;
        update(s, {SetUpdate(u"a", u"2")}, &requester);
        // No time has passed since the start, so the failure is immediate: none of these answers
        // leads to a retry.
        ASSERT_EQ(requester.failed, 1) << Narrow(Sid(c.answer));
        EXPECT_NE(requester.text.find(c.text), std::u16string::npos) << Narrow(Sid(requester.text));
    }
    // A bad update fails before anything is sent.
    service.calls.clear();
    OidpropUpdate bad;
    bad.type = 1;
    RecordingRequester requester;
    // Type 1 is refused while the body is built, so the requester fails although the service sees
    // no call.
    update(s, {bad}, &requester);
    EXPECT_EQ(requester.failed, 1);
    EXPECT_NE(requester.text.find(u"bad update type"), std::u16string::npos);
    EXPECT_TRUE(service.calls.empty());
    s->release();
}

TEST_F(OidpropUpdateTest, ServiceErrorsAreRetriedWithGrowingDelays)
{
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}});
    // This code means try again, while 3500001 and 3500004 in the test above end the request at
    // once.
    service.answer = u"<result><errorcode>3500003</errorcode><error>busy</error></result>";
    RecordingRequester requester;
    update(s, {SetUpdate(u"a", u"2")}, &requester);
    ASSERT_EQ(service.calls.size(), 1u);
    // The delay doubles from 2 to 128 seconds and is then capped at 240 instead of reaching 256.
    const double delays[] = {2, 4, 8, 16, 32, 64, 128, 240, 240};
    for (size_t i = 0; i < std::size(delays); ++i) {
        // Stopping 0.01 short pins each delay from both sides: for the first one there is still
        // one call after 1.99 seconds and a second one at 2.00.
        vq.advance(delays[i] - 0.01);
        EXPECT_EQ(service.calls.size(), i + 1) << delays[i];
        // Set just before the 16-second wait ends, so the fifth call is the first to fail in
        // transport. The next wait is still 32 seconds, which shows that both kinds of failure
        // share one growing delay.
        if (i == 3) {
            // A transport failure is retried the same way.
            service.errorText = u"connection refused";
        }
        vq.advance(0.01);
        settle();
        EXPECT_EQ(service.calls.size(), i + 2) << delays[i];
    }
    // Nine retries have gone by and the requester has heard nothing: the request does not give up
    // by itself.
    EXPECT_EQ(requester.completed + requester.failed, 0);
    service.errorText.clear();
    service.answer = Answer({{0, 3}});
    // The last failed call started another wait at the cap, so the good answer is fetched only
    // after 240 more seconds.
    vq.advance(240);
    settle();
    sink->oidpropSetValue(42, Sid(u"/p_preferences"), Sid(u"a"), Sid(u"2"), 3);
    EXPECT_EQ(requester.completed, 1);
    s->release();
}

TEST_F(OidpropUpdateTest, CancelEndsTheRequestWithoutACallAndGivesBackTheSubtree)
{
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}});
    // The service keeps its answer back, so the request is cancelled while its call is in flight.
    service.hold = true;
    RecordingRequester requester;
    // The temporary vector is gone at the end of this statement, which works because the request
    // copies its updates.
    PixTaskRequest* r = s->newUpdateRequest(std::vector<OidpropUpdate>{SetUpdate(u"a", u"2")}.data(), 1);
    r->setRequester(&requester);
    r->startRequest();
    settle();
    ASSERT_EQ(service.held.size(), 1u);
    r->cancelRequest();
    settle();
    EXPECT_EQ(requester.completed + requester.failed, 0);
    // The subtree lost the request's user and reference.
    s->release();
    // Giving up the last reference does not unsubscribe at once; the subtree lingers and goes
    // within the next 61 seconds. A reference or user left behind by the cancelled request would
    // keep the Unsubscribe from appearing.
    EXPECT_EQ(source.take(), Strings{});
    vq.advance(61);
    EXPECT_EQ(source.take(), Strings{"Unsubscribe 42 /p_preferences"});
}

TEST_F(OidpropUpdateTest, ARequesterWhoseDomainEndedIsNeverCalled)
{
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}});
    StdFidImpl* m = FidProcessManager();
    unsigned id;
    RecordingRequester* requester;
    {
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, u"updateRequester");
        // The requester is built in memory that belongs to the new domain. It is therefore not
        // deleted here, and the test does not read it once the domain has ended.
        requester = new (m->allocateIn(id, sizeof(RecordingRequester))) RecordingRequester;
    }
    // Holding the answer keeps the request in flight when the domain ends, so there is a requester
    // it could still wrongly call.
    service.hold = true;
    OidpropUpdate update = SetUpdate(u"a", u"2");
    PixTaskRequest* r = s->newUpdateRequest(&update, 1);
    r->setRequester(requester);
    r->startRequest();
    settle();
    ASSERT_EQ(service.held.size(), 1u);
    m->terminateFid(id);
    // The request went: its service request was cancelled and the subtree is free to go.
    EXPECT_EQ(service.cancels, 1);
    s->release();
    vq.advance(61);
    EXPECT_EQ(source.take(), Strings{"Unsubscribe 42 /p_preferences"});
}

} // namespace

namespace {

// Writes nothing and completes nothing: enough to make the database local.
class SilentStore final : public PixOidpropStore
{
public:
    void setValue(PixOidpropSinkResult*, u64, const StringId&, const StringId&, const StringId&, u32, bool) override {}
    void newSubtree(PixOidpropSinkResult*, u64, const StringId&, u32, u32) override {}
    void setFlags(PixOidpropSinkResult*, u64, const StringId&, u32) override {}
};

TEST_F(OidpropUpdateTest, GetOrMakeRunsOnAFiberAndAsksForTheSubtreeToBeMade)
{
    Get get;
    // The last argument asks for the subtree to be made when it is missing, which is what adds
    // "make" to the subscription.
    startGet(get, 7, u"/p_doc", true);
    settle();
    EXPECT_EQ(source.take(), Strings{"Subscribe 7 /p_doc make"});
    sync(7, u"/p_doc", {{u"a", u"1"}});
    // The subtree arriving only makes the waiting fiber ready; it takes another round for the
    // fiber to run and answer the requester.
    settle();
    ASSERT_EQ(get.requester.completed, 1);
    ASSERT_NE(get.subtree, nullptr);
    EXPECT_EQ(get.subtree->rootNode()->child(Sid(u"a"))->value(), Sid(u"1"));
    // The get hands its caller a reference, which has to be given back.
    get.subtree->release();
    // A failure ends it with the get request's error.
    Get denied;
    startGet(denied, 7, u"/p_secret", true);
    settle();
    // Reason 4 of the cancelled subscription reaches the requester as OidpropErrorPermission,
    // through the fiber that was waiting for it.
    sink->oidpropSubscriptionCancelled(7, Sid(u"/p_secret"), 4);
    settle();
    EXPECT_EQ(denied.requester.failed, 1);
    EXPECT_EQ(denied.requester.code, OidpropErrorPermission);
    EXPECT_EQ(denied.subtree, nullptr);
}

TEST_F(OidpropUpdateTest, LocalGetOrMakeOfATransientSubtreeGetsItsParentFirst)
{
    SilentStore store;
    // Having a store is what puts the database into local mode, and it must be set before the get
    // starts.
    db->setOidpropStore(&store);
    Get get;
    // The last part starts with "n_", which marks the subtree as transient; the nearest subtree
    // above it is "/p_top".
    startGet(get, 8, u"/p_top/n_live", true);
    settle();
    // The transient subtree is not there: its parent is asked for (without making it: local
    // mode), then the subtree is made under it.
    EXPECT_EQ(source.take(), Strings{"Subscribe 8 /p_top"});
    // An empty parent is enough: it only has to be loaded before the child can be made under it.
    sync(8, u"/p_top", {});
    settle();
    ASSERT_EQ(get.requester.completed, 1);
    ASSERT_NE(get.subtree, nullptr);
    EXPECT_EQ(get.subtree->name(), Sid(u"/p_top/n_live"));
    EXPECT_TRUE(get.subtree->isLocal());
    get.subtree->release();
}

} // namespace

namespace {

TEST_F(OidpropUpdateTest, AnUpdateWaitingForItsValuesAnswersInTheCallersCausality)
{
    CallerCausality causality;
    db->setCausalityFactory(causality.factory);
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}});
    service.answer = Answer({{0, 5}});
    RecordingRequester requester;
    PixCausalityRef* answeredIn = nullptr;
    // Runs inside the requester's callback, so it records the causality that is current at the
    // moment of the answer.
    requester.action = [&] { answeredIn = GetCurrentCausality(); };
    const OidpropUpdate updates[] = {SetUpdate(u"a", u"2")};
    {
        // The causality is current only while the request is created and started. Everything after
        // this block runs outside it, so the request has to remember it for the answer.
        ResumeCausality in(causality.ref);
        PixTaskRequest* r = s->newUpdateRequest(updates, 1);
        r->setRequester(&requester);
        r->startRequest();
    }
    settle();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(requester.completed, 0);
    // While it waits, the request is listed in the causality's report under this name; the entry
    // must be gone once it has answered, as checked below.
    EXPECT_TRUE(causality.reportNames("OidpropDbUpdateRequest::maybeSendSuccessThenDeleteMe"));
    // The value comes back from the network, outside any causality.
    EXPECT_TRUE(IsGlobalCausalityAnonymous());
    sink->oidpropSetValue(42, Sid(u"/p_preferences"), Sid(u"a"), Sid(u"2"), 5);
    ASSERT_EQ(requester.completed, 1);
    EXPECT_EQ(answeredIn, causality.ref->causality());
    EXPECT_TRUE(IsGlobalCausalityAnonymous());
    EXPECT_FALSE(causality.reportNames("maybeSendSuccessThenDeleteMe"));
    s->release();
    // The causality factory is local to this test, so the database that was given it has to go
    // before the test ends. A new one takes its place for the fixture.
    db->deleteMe();
    db = NewOidpropDb();
    // The scheduler keeps a reference from the causality factory: it goes before the factory.
    fibers->deleteMe();
    fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
}

} // namespace

namespace {

TEST_F(OidpropUpdateTest, UpdatesAndGetOrMakesOnFibersEndWhenTheDatabaseGoes)
{
    PixOidpropSubtree* s = load(42, u"/p_preferences", {{u"a", u"1"}});
    service.answer = Answer({{0, 5}});
    RecordingRequester waiting;
    // The service answers with version 5 but no value follows, so this request is left waiting for
    // its value.
    update(s, {SetUpdate(u"a", u"2")}, &waiting);
    ASSERT_EQ(service.calls.size(), 1u);
    // The second request waits at a different point: its fiber is blocked on a subscription that
    // is not answered.
    Get made;
    startGet(made, 43, u"/p_new", true);
    settle();
    EXPECT_EQ(source.take(), Strings{"Subscribe 43 /p_new make"});
    s->release();
    // Both requesters are checked right after this call without settling, so deleteMe has to fail
    // them before it returns.
    db->deleteMe();
    for (RecordingRequester* r : {&waiting, &made.requester}) {
        EXPECT_EQ(r->completed, 0);
        ASSERT_EQ(r->failed, 1);
        EXPECT_EQ(r->code, 3500000);
        EXPECT_EQ(r->text, u"oidprop database deleted");
    }
    EXPECT_EQ(made.subtree, nullptr);
    // The fibers were cancelled with their requests: nothing wakes later.
    settle();
    // 300 seconds is more than the longest retry delay of 240, so a timer left behind would fire
    // here and disturb the counts.
    vq.advance(300);
    EXPECT_EQ(waiting.failed + made.requester.failed, 2);
    // The fixture is torn down with a live database, as in the other tests.
    db = NewOidpropDb();
}

} // namespace
