// Requests waiting for a home lookup hold the causality they were started in and are answered in
// it; a cancelled waiter lets its causality go.
#include "DobHome/PoxDobHomeService.h"

#include "AvManFakes.h"
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "HeldTnsResolver.h"
#include "Inet/InetAddr.h"
#include "Platform/Platform.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const u64 kHome = MakeHostAddr(MakeInetAddr(10, 0, 0, 7), InetPortToNet(9000));

struct CausalityRecorder final : PixDobHomeRequester
{
    void onDobHomeResult(PixTaskRequest*, u64, u64) override
    {
        calledIn = GetCurrentCausality();
        events.push_back("home");
    }
    void onDobHomeError(PixTaskRequest*, u64, const WChar*) override
    {
        calledIn = GetCurrentCausality();
        events.push_back("error");
    }
    PixCausalityRef* startedIn = nullptr;
    PixCausalityRef* calledIn = nullptr;
    std::vector<std::string> events;
};

class DobHomeCausalityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetMainThread();
        factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &scheduler, &report);
        previousScheduler = GetGlobalCausalityScheduler();
        SetGlobalCausalityScheduler(scheduler);
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
        service = NewDobHomeService();
        service->setRegistry(&avMan);
        service->setNameResolver(&tns);
        service->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        service->deleteMe();
        SetDefaultEventQueue(previousQueue);
        SetGlobalCausalityScheduler(previousScheduler);
        factory->deleteMe();
    }
    std::string reportText()
    {
        scheduler->reapCompleted();
        PoPrintableTbufChain out(TBUF_HERE);
        report->printHtml(&out);
        return Utf16ChainText(out.getTbufChain());
    }
    PixTaskRequest* start(CausalityRecorder& recorder, const WChar* name, u64 doid)
    {
        AutoCausality scope(factory, name);
        recorder.startedIn = GetCurrentCausality();
        PixTaskRequest* request = service->newHomeAvManRequest(doid, &recorder);
        request->startRequest();
        return request;
    }

    VirtualQueue vq;
    FakeAvMan avMan;
    HeldTnsResolver tns;
    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PoxDobHomeService* service = nullptr;

private:
    PixCausalityScheduler* previousScheduler = nullptr;
    PiEventQueue* previousQueue = nullptr;
};

}  // namespace

TEST_F(DobHomeCausalityTest, EachWaiterIsAnsweredInItsOwnCausality)
{
    PixCausalityRef* const none = GetCurrentCausality();
    CausalityRecorder first, second, failing;
    start(first, u"first", 123456789);
    start(second, u"second", 123459999);
    start(failing, u"failing", 555550000);
    ASSERT_EQ(tns.held.size(), 2u);
    const std::string waiting = reportText();
    for (const char* name : {"(first)", "(second)", "(failing)", "DobHomeServiceAvManHomeRequest::startRequest"})
        EXPECT_NE(waiting.find(name), std::string::npos) << name;

    tns.answer(0, kHome);
    tns.fail(1, TnsErrorNotFound, u"no such block");
    EXPECT_EQ(first.events, std::vector<std::string>{"home"});
    EXPECT_EQ(second.events, std::vector<std::string>{"home"});
    EXPECT_EQ(failing.events, std::vector<std::string>{"error"});
    for (CausalityRecorder* r : {&first, &second, &failing})
        EXPECT_EQ(r->calledIn, r->startedIn);
    EXPECT_EQ(GetCurrentCausality(), none);
    const std::string after = reportText();
    for (const char* name : {"(first)", "(second)", "(failing)", "DobHomeServiceAvManHomeRequest::startRequest"})
        EXPECT_EQ(after.find(name), std::string::npos) << name;
}

TEST_F(DobHomeCausalityTest, ACancelledWaiterLetsItsCausalityGo)
{
    CausalityRecorder cancelled, kept;
    PixTaskRequest* request = start(cancelled, u"cancelled", 777770001);
    start(kept, u"kept", 777770002);
    request->cancelRequest();
    EXPECT_EQ(reportText().find("(cancelled)"), std::string::npos);
    EXPECT_NE(reportText().find("(kept)"), std::string::npos);
    tns.answer(0, kHome);
    EXPECT_EQ(kept.calledIn, kept.startedIn);
    EXPECT_TRUE(cancelled.events.empty());
}

TEST_F(DobHomeCausalityTest, AKnownHomeHoldsNoCausality)
{
    CausalityRecorder first, cached;
    start(first, u"first", 888880001);
    tns.answer(0, kHome);
    start(cached, u"cached", 888880002);
    EXPECT_EQ(reportText().find("DobHomeServiceAvManHomeRequest::startRequest"), std::string::npos);
    vq.advance(0);
    EXPECT_EQ(cached.events, std::vector<std::string>{"home"});
}
