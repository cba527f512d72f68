// The reposition manager: its requests to "reposervice", their answers, and the run mode that
// admits and ends them; and a request served end to end by the service on this host.
#include "Repo/PoxRepoMan1.h"
#include "Repo/PoxRepoServiceFactory.h"

#include "LocalServices.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the manager against fake services and records the callbacks it makes. A request is
// created by the manager, started by the test and carried out while local.settle() runs, so
// results are looked at after that call. The fixture hands out a manager that is already
// operating; the first test makes its own to see the state before that. The last test uses the
// real service instead of the fake one, so a request passes through both sides.
struct Outcome
{
    PixRequest* request;
    bool success;
    std::string error;
};

// Both callbacks append to one list, in order of arrival, so a test can tell how often a request
// ended, which way and after which others. The request pointer is kept for comparison only and is
// not followed.
struct Recorder final : PixRepoManRequester
{
    void onRepoManSuccess(PixRequest* request) override { seen.push_back({request, true, ""}); }
    void onRepoManError(PixRequest* request, const WChar* text) override
    {
        seen.push_back({request, false, NarrowText(text)});
    }
    std::vector<Outcome> seen;
};

class RepoMan1Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        local.serve(&service);
        manager = NewRepoMan1();
        manager->setClientFactory(local.factory);
        manager->setRunMode(RunModeOperating);
    }
    // Runs before the members are destroyed, so the manager is gone while the services and the
    // recorder it may call still exist.
    void TearDown() override { manager->deleteMe(); }

    LocalServices local;
    FakeAvManService service{u"reposervice"};
    Recorder recorder;
    PoxRepoMan1* manager = nullptr;
};

}  // namespace

TEST_F(RepoMan1Test, RefusedUntilOperating)
{
    PoxRepoMan1* fresh = NewRepoMan1();
    // The client factory is set first, so the null below comes from the run mode and not from a
    // missing factory.
    fresh->setClientFactory(local.factory);
    EXPECT_EQ(fresh->runMode(), RunModeReboot);
    EXPECT_EQ(fresh->newRepositionRequest(400000042, 700000123, RepoPositionAvatar, &recorder), nullptr);
    fresh->setOwnerValue(77);
    fresh->setRunMode(RunModeOperating);
    PixRequest* request = fresh->newRepositionRequest(400000042, 700000123, RepoPositionAvatar, &recorder);
    ASSERT_NE(request, nullptr);
    // Cancelled before it was started: neither the requester nor the service may hear of it, even
    // after the manager is deleted and pending work has run.
    request->cancelRequest();
    fresh->deleteMe();
    local.settle();
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(RepoMan1Test, RequestsAndTheirAnswers)
{
    TestLogCapture log(u"RepoMan");
    // A null query skips the check of the query text. Position 7 is neither avatar nor home, so
    // its query ends after doidtoreposition with no position part. Success may stand alone or
    // inside Answer; an Answer with neither Success nor Error gives the general error text.
    const struct {
        int position;
        const char16_t* answer;
        const char16_t* failure;
        const char16_t* query;
        bool success;
        const char* error;
    } cases[] = {
        {RepoPositionAvatar, u"<Success>1</Success>\n", u"",
         u"requesterdoid=400000042&doidtoreposition=700000123&position=avatar", true, ""},
        {RepoPositionHome, u"<Answer><Success>1</Success></Answer>", u"",
         u"requesterdoid=400000042&doidtoreposition=700000123&position=home", true, ""},
        {7, u"<Answer><Error>locked</Error></Answer>", u"", u"requesterdoid=400000042&doidtoreposition=700000123",
         false, "locked"},
        {RepoPositionHome, u"<Answer></Answer>", u"", nullptr, false, "Server unspecified error"},
        {RepoPositionHome, u"", u"requester does not match authdoid", nullptr, false,
         "requester does not match authdoid"},
    };
    for (const auto& c : cases) {
        service.calls.clear();
        recorder.seen.clear();
        service.answer = c.answer;
        service.errorText = c.failure;
        PixRequest* request = manager->newRepositionRequest(400000042, 700000123, c.position, &recorder);
        ASSERT_NE(request, nullptr);
        request->startRequest();
        local.settle();
        ASSERT_EQ(service.calls.size(), 1u);
        EXPECT_EQ(service.calls[0].command, u"repositionobject");
        EXPECT_EQ(service.calls[0].authDoid, 400000042u);
        if (c.query != nullptr) {
            EXPECT_EQ(service.calls[0].query, c.query);
        }
        ASSERT_EQ(recorder.seen.size(), 1u);
        EXPECT_EQ(recorder.seen[0].request, request);
        EXPECT_EQ(recorder.seen[0].success, c.success) << NarrowText(c.answer);
        // A failed request's text is the service's, with the request described after it.
        EXPECT_EQ(recorder.seen[0].error.substr(0, strlen(c.error)), c.error);
        EXPECT_EQ(recorder.seen[0].error.empty(), c.success);
    }
    EXPECT_TRUE(log.hasPrefix(u"RepoManRequest::onAvManClientXmlUserError - error: 'requester does not match authdoid"));
}

TEST_F(RepoMan1Test, LeavingOperatingFailsEveryPendingRequest)
{
    // Held calls stay unanswered, so two requests wait at the service while the third has not been
    // started.
    service.hold = true;
    PixRequest* first = manager->newRepositionRequest(1001, 2001, RepoPositionAvatar, &recorder);
    PixRequest* second = manager->newRepositionRequest(1002, 2002, RepoPositionHome, &recorder);
    PixRequest* unstarted = manager->newRepositionRequest(1003, 2003, RepoPositionHome, &recorder);
    first->startRequest();
    second->startRequest();
    local.settle();
    ASSERT_EQ(service.held.size(), 2u);
    manager->setRunMode(RunModeReboot);
    // No settle() in between: the requesters are told inside setRunMode itself.
    ASSERT_EQ(recorder.seen.size(), 3u);
    // Newest first.
    EXPECT_EQ(recorder.seen[0].request, unstarted);
    EXPECT_EQ(recorder.seen[1].request, second);
    EXPECT_EQ(recorder.seen[2].request, first);
    for (const Outcome& o : recorder.seen)
        EXPECT_EQ(o.error, "Service going into RunModeReboot");
    // One cancel for each held call; the unstarted request had none to cancel.
    EXPECT_EQ(service.cancels, 2);
    EXPECT_EQ(manager->newRepositionRequest(1004, 2004, RepoPositionHome, &recorder), nullptr);
}

TEST(RepoEndToEndTest, ARecallServedByTheServiceOnThisHost)
{
    LocalServices local;
    FakeAvManService dobhome{u"dobhome"};
    FakeAvManService repository{u"dobRepository"};
    FakeAvManService versioned{u"VersionedXmlSvc"};
    FakeAvManService sql{u"sql"};
    for (FakeAvManService* s : {&dobhome, &repository, &versioned, &sql})
        local.serve(s);
    local.homeHere({700000123});
    dobhome.answer = u"<answer><home>10.0.0.9:9001</home></answer>";
    sql.answer = u"<answer><r><c>1</c></r></answer>";
    repository.answer = u"<answer><edprops><WAVP><WA>posOrDel</WA><WAT>P</WAT><WV>0</WV><WV_0>1,2,3</WV_0></WAVP>"
                        u"<WAVP><WA>objectName</WA><WAT>S</WAT><WV>Chair</WV></WAVP></edprops></answer>";
    FakeAvMan thisHost;
    // The same address and port as the home in dobhome's answer, so the service does the work
    // itself instead of forwarding it.
    thisHost.addresses.push_back(MakeHostAddr(MakeInetAddr(10, 0, 0, 9), InetPortToNet(9001)));
    PoxRepoServiceFactory* service = NewRepoServiceFactory();
    service->setClientFactory(local.factory);
    service->setLocalHost(&thisHost);
    // No fake named reposervice is served here, so the manager's call reaches the attached
    // service.
    service->attach(&local.avMan);
    PoxRepoMan1* manager = NewRepoMan1();
    manager->setClientFactory(local.factory);
    manager->setRunMode(RunModeOperating);
    Recorder recorder;
    manager->newRepositionRequest(400000042, 700000123, RepoPositionAvatar, &recorder)->startRequest();
    local.settle();
    local.settle();
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_TRUE(recorder.seen[0].success) << recorder.seen[0].error;
    // The manager sends the requester 400000042 as the authenticated doid, not 1, so the deed is
    // looked up.
    EXPECT_EQ(sql.calls.size(), 1u);
    ASSERT_EQ(repository.calls.size(), 2u);
    EXPECT_EQ(repository.calls[1].command, u"setEdprops");
    manager->deleteMe();
    service->deleteMe();
}
