// The object home service: the block cache, shared lookups, login avatars, cancelling, task
// requests and the "dobhome" pages.
#include "DobHome/PoxDobHomeService.h"

#include "AvManFakes.h"
#include "HeldTnsResolver.h"
#include "LocalServices.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome
{
    std::string kind;  // "home" or "error"
    u64 doid = 0;
    u64 address = 0;
    std::string text;
};

struct Recorder final : PixDobHomeRequester
{
    void onDobHomeResult(PixTaskRequest*, u64 doid, u64 home) override { seen.push_back({"home", doid, home, ""}); }
    void onDobHomeError(PixTaskRequest*, u64 doid, const WChar* text) override
    {
        seen.push_back({"error", doid, 0, NarrowText(text)});
    }
    std::vector<Outcome> seen;
};

struct ServiceAnswer final : PixAvManRequester
{
    void onAvManRequestResult(PoTbufChain* answer, int) override
    {
        text = Utf16ChainText(answer);
        answer->deleteMe(TBUF_HERE);
        ++answers;
    }
    void onAvManResult(PoTbufChain* answer, int t) override
    {
        type = t;
        onAvManRequestResult(answer, 1);
    }
    void onAvManRequestError(const WChar* t, int, int) override
    {
        error = NarrowText(t);
        ++answers;
    }
    int answers = 0;
    int type = 0;
    std::string text;
    std::string error;
};

const u64 kHomeA = MakeHostAddr(MakeInetAddr(10, 0, 0, 7), InetPortToNet(9000));
const u64 kOwn = MakeHostAddr(MakeInetAddr(10, 0, 0, 9), InetPortToNet(9001));

class DobHomeServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
        service = NewDobHomeService();
        service->setRegistry(&avMan);
        service->setNameResolver(&tns);
        service->setOwnHostAddr(kOwn);
        service->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // Lookups a test left waiting fail, so that the requests waiting on them report and go.
        for (size_t i = 0; i < tns.held.size(); ++i)
            if (!tns.held[i].answered && !tns.held[i].cancelled)
                tns.fail(i, TnsErrorNotFound, u"test over");
        vq.advance(0);
        service->deleteMe();
        SetDefaultEventQueue(previous);
    }
    PixTaskRequest* lookup(u64 doid)
    {
        PixTaskRequest* r = service->newHomeAvManRequest(doid, &recorder);
        r->startRequest();
        return r;
    }
    ServiceAnswer ask(const WChar* command, const WChar* query, u64 authDoid = 1, int method = 1)
    {
        ServiceAnswer answer;
        PoxHttpQuery* q = NewHttpQuery();
        q->setQueryString(query);
        PixAvManSession* session = avMan.newAvManSession(u"dobhome");
        session->setAuthDoid(authDoid);
        session->setMethod(method);
        session->setCommand(command);
        session->setQuery(q);
        session->setRequester(&answer);
        session->startRequest();
        vq.advance(0);
        q->deleteMe();
        return answer;
    }

    PiEventQueue* previous = nullptr;
    VirtualQueue vq;
    FakeAvMan avMan;
    HeldTnsResolver tns;
    Recorder recorder;
    PoxDobHomeService* service = nullptr;
};

}  // namespace

TEST(DobHomeKeyTest, Blocks)
{
    EXPECT_EQ(DobHomeKey(123456789), 123450000u);
    EXPECT_EQ(DobHomeKey(123459999), 123450000u);
    EXPECT_EQ(DobHomeKey(10000), 10000u);
    EXPECT_EQ(DobHomeKey(9999), 9999u);
    EXPECT_EQ(DobHomeKey(9000), 9000u);
    EXPECT_EQ(DobHomeKey(8999), 0u);
    EXPECT_EQ(DobHomeKey(42), 0u);
}

TEST_F(DobHomeServiceTest, RegistersDobhomeWhenOperating)
{
    EXPECT_EQ(avMan.factories.count(u"dobhome"), 1u);
    EXPECT_EQ(service->runMode(), RunModeOperating);
}

TEST_F(DobHomeServiceTest, OneBlockOneResolverCallEarlyWaitersInOrderThenTheCache)
{
    lookup(123456789);
    lookup(123459999);
    ASSERT_EQ(tns.held.size(), 1u);
    EXPECT_EQ(tns.held[0].kind, u"oidHome");
    EXPECT_EQ(tns.held[0].oid, 123450000u);
    EXPECT_TRUE(tns.held[0].started);
    EXPECT_TRUE(recorder.seen.empty());
    tns.answer(0, kHomeA);
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].doid, 123456789u);
    EXPECT_EQ(recorder.seen[1].doid, 123459999u);
    EXPECT_EQ(recorder.seen[0].address, kHomeA);
    EXPECT_EQ(recorder.seen[1].address, kHomeA);

    // Known now: answered from the queue, never inside start, without the name service.
    lookup(123451111);
    EXPECT_EQ(recorder.seen.size(), 2u);
    vq.advance(0);
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[2].address, kHomeA);
    EXPECT_EQ(tns.held.size(), 1u);
}

TEST_F(DobHomeServiceTest, LoginAvatarsFromThisHostOrTheNameService)
{
    service->setLoginAvatarHome(true);
    lookup(9500);
    EXPECT_TRUE(recorder.seen.empty());
    vq.advance(0);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].address, kOwn);
    EXPECT_TRUE(tns.held.empty());

    service->setLoginAvatarHome(false);
    lookup(9501);
    ASSERT_EQ(tns.held.size(), 1u);
    EXPECT_EQ(tns.held[0].kind, u"serverType");
    EXPECT_EQ(tns.held[0].type, u"loginavatar");
}

TEST_F(DobHomeServiceTest, LowDoidsAreAskedEveryTime)
{
    lookup(42);
    tns.answer(0, kHomeA);
    lookup(42);
    vq.advance(0);
    ASSERT_EQ(tns.held.size(), 2u);
    EXPECT_EQ(tns.held[1].oid, 0u);
    EXPECT_EQ(recorder.seen.size(), 1u);
}

TEST_F(DobHomeServiceTest, CancellingTheOnlyWaiterCancelsTheResolverRequest)
{
    PixTaskRequest* first = lookup(20000);
    PixTaskRequest* second = lookup(20001);
    first->cancelRequest();
    EXPECT_FALSE(tns.held[0].cancelled);
    second->cancelRequest();
    EXPECT_TRUE(tns.held[0].cancelled);
    // A new request starts a new lookup.
    lookup(20002);
    EXPECT_EQ(tns.held.size(), 2u);
    EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(DobHomeServiceTest, FailuresReachEveryWaiterWithTheirType)
{
    const struct {
        int code;
        unsigned type;
    } cases[] = {{TnsErrorNotFound, 1}, {TnsErrorBadName, 2}};
    u64 doid = 30000;
    for (const auto& c : cases) {
        u64 address = 77;
        RecordingOutcome outcome;
        PixTaskRequest* task = service->newHomeAvManTaskRequest(doid, &address);
        task->setRequester(&outcome);
        task->startRequest();
        tns.fail(tns.held.size() - 1, c.code, u"no such name");
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.code, static_cast<int>(c.type));
        EXPECT_EQ(outcome.error, "no such name");
        EXPECT_EQ(address, 77u);
        doid += 10000;
    }
    u64 address = 0;
    RecordingOutcome outcome;
    PixTaskRequest* task = service->newHomeAvManTaskRequest(50000, &address);
    task->setRequester(&outcome);
    task->startRequest();
    tns.answer(tns.held.size() - 1, kHomeA);
    EXPECT_EQ(outcome.completes, 1);
    EXPECT_EQ(address, kHomeA);
}

TEST_F(DobHomeServiceTest, ServicePagesAndRefusals)
{
    const struct {
        const WChar* command;
        const WChar* query;
        u64 auth;
        int method;
        const char* text;
        const char* error;
    } cases[] = {
        {u"", u"", 1, 1,
         "<HTML><ul>\n<li><A HREF=/dobhome/lookup>lookup</A>\n<li><A HREF=/dobhome/ihostlookup>ihostlookup</A>\n"
         "</ul></HTML>\n",
         ""},
        {u"lookup", u"", 1, 1,
         "<HTML>\n  <FORM METHOD=GET ACTION=/dobhome/lookup>\n    What doid do you want to look up the avman for?"
         "     <INPUT NAME=doid>\n  </FORM>\n</HTML>\n",
         ""},
        {u"lookup", u"doid=12x", 1, 1, "", "missing doid in avmanlookup request?"},
        {u"lookup", u"other=5", 1, 1, "", "missing doid in avmanlookup request?"},
        {u"lookup", u"doid=123", 77, 1, "", "you do not have permission to access this resource"},
        {u"lookup", u"doid=123", DoidNull, 1, "", "you do not have permission to access this resource"},
        {u"lookup", u"doid=0", DoidNull, 1, "", "you do not have permission to access this resource"},
        {u"lookup", u"doid=123", 1, 2, "", "bad request due to method"},
        {u"nothing", u"", 1, 1, "", "unknown command"},
        {u"ihostlookup", u"doid=5", 5, 1, "",
         "The zivozLookup request is not available since the avManClientFactory_ is not set."},
    };
    for (const auto& c : cases) {
        ServiceAnswer answer = ask(c.command, c.query, c.auth, c.method);
        EXPECT_EQ(answer.answers, 1) << NarrowText(c.command);
        EXPECT_EQ(answer.text, c.text) << NarrowText(c.command);
        EXPECT_EQ(answer.error, c.error) << NarrowText(c.command);
    }
    EXPECT_TRUE(tns.held.empty());
}

TEST_F(DobHomeServiceTest, ServiceLookupAnswersXmlByTheOwnerOrDoidOne)
{
    ServiceAnswer first;
    {
        PoxHttpQuery* q = NewHttpQuery();
        q->setQueryString(u"doid=123456");
        PixAvManSession* session = avMan.newAvManSession(u"dobhome");
        session->setAuthDoid(123456);
        session->setMethod(1);
        session->setCommand(u"lookup");
        session->setQuery(q);
        session->setRequester(&first);
        session->startRequest();
        q->deleteMe();
    }
    EXPECT_EQ(first.answers, 0);
    tns.answer(0, kHomeA);
    EXPECT_EQ(first.type, AvManResultXml);
    EXPECT_EQ(first.text, "<answer><doid>123456</doid><home>10.0.0.7:9000</home></answer>");
    ServiceAnswer cached = ask(u"lookup", u"doid=123457", 1);
    EXPECT_EQ(cached.text, "<answer><doid>123457</doid><home>10.0.0.7:9000</home></answer>");
    EXPECT_EQ(tns.held.size(), 1u);

    ServiceAnswer failing;
    {
        PoxHttpQuery* q = NewHttpQuery();
        q->setQueryString(u"doid=888888");
        PixAvManSession* session = avMan.newAvManSession(u"dobhome");
        session->setAuthDoid(1);
        session->setMethod(3);
        session->setCommand(u"lookup");
        session->setQuery(q);
        session->setRequester(&failing);
        session->startRequest();
        q->deleteMe();
    }
    tns.fail(1, TnsErrorNotFound, u"gone");
    EXPECT_EQ(failing.error, "DobHomeService::printError - doid 888888, type 1, message 'gone'");
}

TEST_F(DobHomeServiceTest, LeavingOperatingForgetsTheConfiguration)
{
    service->setRunMode(RunModeReboot);
    EXPECT_EQ(service->runMode(), RunModeReboot);
    lookup(60000);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].kind, "error");
    EXPECT_TRUE(tns.held.empty());
}

TEST_F(DobHomeServiceTest, IhostLookupsAskTheObjectRepositoryAsDoidOne)
{
    LocalServices local;
    FakeAvManService repository{u"dobRepository"};
    local.serve(&repository);
    local.homeHere({777});
    service->setClientFactory(local.factory);
    const struct {
        const char16_t* answer;
        const char16_t* errorText;
        const char* kind;
        u64 address;
        const char* text;
    } cases[] = {
        {u"<answer><addr>10.0.0.7:9000</addr></answer>", u"", "home", kHomeA, ""},
        {u"<answer><addr>nonsense</addr></answer>", u"", "error", 0,
         "Unable to parse result from dobrepository service to find a host addr."},
        {u"<answer></answer>", u"", "error", 0, "Unable to parse result from dobrepository service to find a host addr."},
        {u"", u"repository down", "error", 0, "repository down"},
    };
    for (const auto& c : cases) {
        repository.answer = c.answer;
        repository.errorText = c.errorText;
        recorder.seen.clear();
        service->newHomeIhostRequest(777, &recorder)->startRequest();
        local.settle();
        ASSERT_EQ(recorder.seen.size(), 1u) << NarrowText(c.answer);
        EXPECT_EQ(recorder.seen[0].kind, c.kind) << NarrowText(c.answer) << recorder.seen[0].text;
        EXPECT_EQ(recorder.seen[0].address, c.address) << NarrowText(c.answer);
        EXPECT_NE(recorder.seen[0].text.find(c.text), std::string::npos) << recorder.seen[0].text;
    }
    ASSERT_EQ(repository.calls.size(), 4u);
    EXPECT_EQ(repository.calls[0].command, u"dobZivozLookup");
    EXPECT_EQ(repository.calls[0].query, u"doid=777");
    EXPECT_EQ(repository.calls[0].authDoid, 1u);
    EXPECT_TRUE(tns.held.empty());
}

TEST_F(DobHomeServiceTest, KnownHomesStartedTogetherAreReportedTogetherInOrder)
{
    lookup(123456789);
    tns.answer(0, kHomeA);
    recorder.seen.clear();

    // The first report cancels the third request and starts one more lookup.
    struct Reacting final : PixDobHomeRequester
    {
        void onDobHomeResult(PixTaskRequest*, u64 doid, u64 home) override
        {
            seen.push_back({"home", doid, home, ""});
            if (seen.size() == 1) {
                cancel->cancelRequest();
                service->newHomeAvManRequest(123450005, this)->startRequest();
                seenAfterStart = seen.size();
            }
        }
        void onDobHomeError(PixTaskRequest*, u64 doid, const WChar*) override
        {
            seen.push_back({"error", doid, 0, ""});
        }
        std::vector<Outcome> seen;
        size_t seenAfterStart = 0;
        PixTaskRequest* cancel = nullptr;
        PixDobHomeService* service = nullptr;
    } reacting;
    reacting.service = service->dobHomeService();
    u64 address = 0;
    PixTaskRequest* task = service->newHomeAvManTaskRequest(123450004, &address);
    for (u64 doid : {123450001ull, 123450002ull, 123450003ull}) {
        PixTaskRequest* r = service->newHomeAvManRequest(doid, &reacting);
        r->startRequest();
        if (doid == 123450003)
            reacting.cancel = r;
    }
    task->startRequest();
    EXPECT_TRUE(reacting.seen.empty());
    EXPECT_EQ(address, 0u);

    vq.advance(0);
    // The cancelled request never reports; the one started inside a report is not answered there
    // but from a later event.
    EXPECT_EQ(reacting.seenAfterStart, 1u);
    ASSERT_EQ(reacting.seen.size(), 3u);
    EXPECT_EQ(reacting.seen[0].doid, 123450001u);
    EXPECT_EQ(reacting.seen[1].doid, 123450002u);
    EXPECT_EQ(reacting.seen[2].doid, 123450005u);
    EXPECT_EQ(reacting.seen[2].address, kHomeA);
    EXPECT_EQ(address, kHomeA);
    vq.advance(0);
    EXPECT_EQ(reacting.seen.size(), 3u);
    EXPECT_EQ(tns.held.size(), 1u);
    EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(DobHomeServiceTest, ManyKnownBlocksEachAnswerTheirOwnHome)
{
    // 300 blocks learned in a scrambled order, each with its own home; then a doid of every block,
    // in another order, is answered from the cache with that block's home.
    constexpr u64 Blocks = 300;
    auto blockOf = [](u64 i) { return 200000000 + ((i * 7919) % Blocks) * 10000; };
    auto homeOf = [](u64 block) { return MakeHostAddr(MakeInetAddr(10, 1, 0, 1), InetPortToNet(static_cast<u16>(block / 10000 % 60000))); };
    for (u64 i = 0; i < Blocks; ++i) {
        lookup(blockOf(i) + 17);
        ASSERT_EQ(tns.held.size(), i + 1);
        tns.answer(i, homeOf(blockOf(i)));
    }
    recorder.seen.clear();
    for (u64 i = 0; i < Blocks; ++i)
        lookup(blockOf(Blocks - 1 - i) + 9999);
    vq.advance(0);
    EXPECT_EQ(tns.held.size(), Blocks);
    ASSERT_EQ(recorder.seen.size(), Blocks);
    for (u64 i = 0; i < Blocks; ++i) {
        EXPECT_EQ(recorder.seen[i].doid, blockOf(Blocks - 1 - i) + 9999);
        EXPECT_EQ(recorder.seen[i].address, homeOf(blockOf(Blocks - 1 - i)));
    }
}
