// Synchronous service questions about owned items, against in-process fake services.
#include "PobMessage/PobSyncFunctions.h"

#include "AvManFakes.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Inet/InetAddr.h"
#include "LambdaFiberTask.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class PobSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        avMan.addresses.push_back(kLocal);
        avMan.setAvManSessionFactory(u"pobman", &pobman);
        avMan.setAvManSessionFactory(u"moneyman", &moneyman);
        avMan.setAvManSessionFactory(u"GiveLend", &giveLend);
        for (u64 doid : {11ull, 21ull, 31ull, 32ull, 500ull})
            home.homes[doid] = kLocal;
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setDobHomeService(&home);
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
    }
    void TearDown() override
    {
        fibers->deleteMe();
        factory->deleteMe();
    }
    // Runs body on a fiber to its end; returns what body returned.
    int onFiber(std::function<WaitResult(PixFiber*)> body)
    {
        int result = -1;
        PixTaskRequest* fiber = fibers->newFiber(new LambdaFiberTask([&](PixFiber* f) { result = body(f); }));
        fiber->setRequester(&outcome);
        fiber->startRequest();
        for (int i = 0; i < 8; ++i)
            vq.advance(0);
        return result;
    }
    // The target doids the requests were sent to, in order.
    std::vector<u64> targets() const
    {
        std::vector<u64> doids;
        for (const auto& lookup : home.lookups)
            doids.push_back(lookup.first);
        return doids;
    }

    const u64 kLocal = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome home;
    FakeAvManService pobman{u"pobman"};
    FakeAvManService moneyman{u"moneyman"};
    FakeAvManService giveLend{u"GiveLend"};
    PoxAvManClientFactory* factory = nullptr;
    PixScheduler* fibers = nullptr;
    RecordingOutcome outcome;
};

TEST_F(PobSyncTest, GetPoidInfoAsksPobmanAndReadsTheAnswer)
{
    pobman.answer = u"<A><Pob><Owner>77</Owner><Flags>6</Flags><ProductsPid>9</ProductsPid></Pob></A>";
    u64 owner = 0, flags = 0, pid = 0;
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncGetPoidInfo(f, factory, 11, &owner, &flags, &pid); }), 0);
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_EQ(owner, 77u);
    EXPECT_EQ(flags, 6u);
    EXPECT_EQ(pid, 9u);
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_EQ(pobman.calls[0].command, u"getpobs");
    EXPECT_EQ(pobman.calls[0].query, u"poid=11");
    EXPECT_EQ(pobman.calls[0].authDoid, 1u);
    EXPECT_EQ(targets(), std::vector<u64>{11});
}

TEST_F(PobSyncTest, GetPoidInfoMissingValuesReadZeroAndOptionalOutputsMayBeNull)
{
    pobman.answer = u"<A><Flags>6</Flags></A>";
    u64 owner = 5, flags = 5, pid = 5;
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncGetPoidInfo(f, factory, 11, &owner, &flags, &pid); }), 0);
    EXPECT_EQ(owner, 0u);
    EXPECT_EQ(flags, 6u);
    EXPECT_EQ(pid, 0u);

    pobman.answer = u"<A><Owner>3</Owner></A>";
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncGetPoidInfo(f, factory, 11, &owner, nullptr, nullptr); }), 0);
    EXPECT_EQ(owner, 3u);
}

TEST_F(PobSyncTest, ServiceFailureReturnsTheWaitResultAndLeavesOutputs)
{
    pobman.errorText = u"pobman down";
    moneyman.errorText = u"moneyman down";
    u64 owner = 5, amount = 5;
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncGetPoidInfo(f, factory, 11, &owner, nullptr, nullptr); }),
              WaitResultFailed);
    EXPECT_EQ(owner, 5u);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_NE(outcome.error.find("pobman down"), std::string::npos) << outcome.error;
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncUpdatePobFlagsAndPid(f, factory, 11, 1, 2); }),
              WaitResultFailed);
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncGetZamtabucksAmountForDoid(f, factory, 21, &amount); }),
              WaitResultFailed);
    EXPECT_EQ(amount, 5u);
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncTransferPoidToAvatar(11, 31, 32, 4, f, factory); }),
              WaitResultFailed);
    EXPECT_TRUE(giveLend.calls.empty());
}

TEST_F(PobSyncTest, CanceledWaitIsReturnedUnchanged)
{
    pobman.hold = true;
    int result = -1;
    u64 owner = 5;
    PixTaskRequest* fiber = fibers->newFiber(new LambdaFiberTask(
        [&](PixFiber* f) { result = PobSyncGetPoidInfo(f, factory, 11, &owner, nullptr, nullptr); }));
    fiber->setRequester(&outcome);
    fiber->startRequest();
    for (int i = 0; i < 4; ++i)
        vq.advance(0);
    ASSERT_EQ(pobman.held.size(), 1u);
    fiber->cancelRequest();
    for (int i = 0; i < 4; ++i)
        vq.advance(0);
    EXPECT_EQ(result, WaitResultCanceled);
    EXPECT_EQ(owner, 5u);
    EXPECT_EQ(pobman.cancels, 1);
}

TEST_F(PobSyncTest, UpdateSendsItsKeysAndTakesAnyNonZeroSuccess)
{
    for (const char16_t* answer : {u"<A><Success>1</Success></A>", u"<A><Success>2</Success></A>"}) {
        pobman.answer = answer;
        EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncUpdatePobFlagsAndPid(f, factory, 11, 12, 13); }), 0);
    }
    EXPECT_EQ(outcome.errors, 0);
    ASSERT_EQ(pobman.calls.size(), 2u);
    EXPECT_EQ(pobman.calls[0].command, u"updatepob");
    EXPECT_EQ(pobman.calls[0].query, u"poid=11&flags=12&productspid=13");
    EXPECT_EQ(pobman.calls[0].authDoid, 1u);
    EXPECT_EQ(targets(), (std::vector<u64>{11, 11}));
}

TEST_F(PobSyncTest, UpdateWithoutSuccessPostsTheAnswersError)
{
    struct Case
    {
        const char16_t* answer;
        const char* error;
        int code;
    };
    const Case cases[] = {
        // The code is cut to its low 32 bits.
        {u"<A><Success>0</Success><ErrorCode>4294967301</ErrorCode><ErrorDetails>stale pob</ErrorDetails></A>",
         "stale pob", 5},
        {u"<A><ErrorCode>7</ErrorCode><Error>no such pob</Error></A>", "no such pob", 7},
        {u"<A></A>", "unknown error", 0},
    };
    for (const Case& c : cases) {
        pobman.answer = c.answer;
        outcome = RecordingOutcome();
        EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncUpdatePobFlagsAndPid(f, factory, 11, 12, 13); }), 1);
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.code, c.code);
    }
}

TEST_F(PobSyncTest, BalanceAsksMoneymanForTheAvatar)
{
    moneyman.answer = u"<A><Balance>1250</Balance></A>";
    u64 amount = 0;
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncGetZamtabucksAmountForDoid(f, factory, 21, &amount); }), 0);
    EXPECT_EQ(amount, 1250u);
    ASSERT_EQ(moneyman.calls.size(), 1u);
    EXPECT_EQ(moneyman.calls[0].command, u"getbalance");
    EXPECT_EQ(moneyman.calls[0].query, u"avatardoid=21");
    EXPECT_EQ(moneyman.calls[0].authDoid, 1u);
    EXPECT_EQ(targets(), std::vector<u64>{21});

    moneyman.answer = u"<A><Other>1</Other></A>";
    amount = 3;
    EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncGetZamtabucksAmountForDoid(f, factory, 21, &amount); }), 1);
    EXPECT_EQ(amount, 3u);
}

TEST_F(PobSyncTest, TransferGivesThePobOrTheDeedsObject)
{
    struct Case
    {
        const char16_t* pob;
        u64 from;
        const char16_t* query;
        std::vector<u64> targets;
    };
    // The service sees query keys in lower case.
    const Case cases[] = {
        {u"<A><Type>1</Type><Details>500</Details><Owner>31</Owner></A>", 31,
         u"donotsendfailuremesgs=1&doid1=31&doid1name=doesntmatter&doid2=32&description=doesntmatter&islend=0"
         u"&noask=1&poidtogive=11&transactionid=44&initiatortransactiontype=4&recipienttransactiontype=4"
         u"&application=2&applicationreference=44",
         {11, 31}},
        // A deed gives its object; no owner given: the current owner gives.
        {u"<A><Type>2</Type><Details>500</Details><Owner>31</Owner></A>", 0,
         u"donotsendfailuremesgs=1&doid1=31&doid1name=doesntmatter&doid2=32&description=doesntmatter&islend=0"
         u"&noask=1&doidtogive=500&transactionid=44&initiatortransactiontype=4&recipienttransactiontype=4"
         u"&application=2&applicationreference=44",
         {11, 31}},
    };
    for (const Case& c : cases) {
        pobman.answer = c.pob;
        giveLend.answer = u"<A><Success>1</Success></A>";
        pobman.calls.clear();
        giveLend.calls.clear();
        home.lookups.clear();
        EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncTransferPoidToAvatar(11, c.from, 32, 44, f, factory); }),
                  0);
        ASSERT_EQ(pobman.calls.size(), 1u);
        EXPECT_EQ(pobman.calls[0].command, u"getpobs");
        EXPECT_EQ(pobman.calls[0].query, u"poid=11");
        ASSERT_EQ(giveLend.calls.size(), 1u);
        EXPECT_EQ(giveLend.calls[0].command, u"initiategivelend");
        EXPECT_EQ(giveLend.calls[0].query, c.query);
        EXPECT_EQ(giveLend.calls[0].authDoid, 1u);
        EXPECT_EQ(targets(), c.targets);
    }
    EXPECT_EQ(outcome.errors, 0);
}

TEST_F(PobSyncTest, TransferFailuresPostTheirReason)
{
    struct Case
    {
        const char16_t* pob;
        u64 from;
        const char16_t* give;
        const char* error;
        size_t gives;
    };
    const Case cases[] = {
        {u"<A><Owner>31</Owner></A>", 31, u"<A></A>", "Could not get pob type for Poid: 11", 0},
        {u"<A><Type>2</Type><Owner>31</Owner></A>", 31, u"<A></A>", "Could not get pob details for Poid: 11", 0},
        {u"<A><Type>1</Type></A>", 0, u"<A></A>", "Could not get current owner for Poid: 11", 0},
        // Only a Success of exactly 1 counts.
        {u"<A><Type>1</Type></A>", 31, u"<A><Success>2</Success></A>",
         "No success giving Poid: 11, fromAvatar: 31, toAvatar: 32", 1},
        {u"<A><Type>1</Type><Owner>31</Owner></A>", 0, u"<A></A>",
         "No success giving Poid: 11, fromAvatar: 31, toAvatar: 32", 1},
    };
    for (const Case& c : cases) {
        pobman.answer = c.pob;
        giveLend.answer = c.give;
        giveLend.calls.clear();
        outcome = RecordingOutcome();
        EXPECT_EQ(onFiber([&](PixFiber* f) { return PobSyncTransferPoidToAvatar(11, c.from, 32, 44, f, factory); }),
                  1);
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.code, -1);
        EXPECT_EQ(giveLend.calls.size(), c.gives);
    }
}

}  // namespace
