// Slave requests by step: the winner's order, shortening and ending requests, the start a new
// request could get, the active request at a step, and masters that delete or fault while told.
#include "Din/DinSlaveTemplate.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Fatal.h"

#include "TestLogCapture.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Holds only plain values: some live in domains that end without destroying them.
struct FakeMaster final : PixDinMaster
{
    explicit FakeMaster(u64 id = 1) : id(id) {}
    u64 dinIdentifier() override { return id; }
    u64 suggestedDelay(u32, u64) override
    {
        ++delays;
        if (faultOnDelay)
            RaiseAccessFault();
        return delay;
    }
    void lostSlave(u32 cookie, u64 winnerStart) override
    {
        ++lost;
        lastCookie = cookie;
        lastWinnerStart = winnerStart;
        if (faultOnLoss)
            RaiseAccessFault();
        if (deleteOnLoss && helper)
            helper->deleteRequest(*mine);
        else if (endOnLoss && helper)
            helper->setRequestEnd(*mine, winnerStart);
    }
    void requestEnded(u32 cookie) override
    {
        ++ended;
        lastCookie = cookie;
    }
    void activeAt(u64 step, u32) override
    {
        ++active;
        lastActiveStep = step;
        if (faultOnActive)
            RaiseAccessFault();
    }

    u64 id;
    u64 delay = 0;
    int delays = 0, lost = 0, ended = 0, active = 0;
    u32 lastCookie = 0;
    u64 lastWinnerStart = 0, lastActiveStep = 0;
    bool faultOnLoss = false, deleteOnLoss = false, endOnLoss = false;
    bool faultOnDelay = false, faultOnActive = false;
    DinSlaveTemplateHelper* helper = nullptr;
    DinSlaveRequest** mine = nullptr;
};

FakeMaster* MasterInDomain(u64 id)
{
    FidSystemScope system;
    const unsigned fid = FidProcessManager()->newFid(0x20000);
    return new (FidProcessManager()->allocateIn(fid, sizeof(FakeMaster))) FakeMaster(id);
}

// The low 32 bits of an address as the log lines print it ("%08x").
std::u16string Hex32(const void* p)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu));
    return std::u16string(text, text + std::strlen(text));
}

struct DinFixture : ::testing::Test
{
    DinFixture()
    {
        FidEnableFidsInThread();
        clock.currentStepNumber = 1000;  // oldest changeable step 980
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        helper.setClock(&clock);
    }

    DinSlaveRequest* add(FakeMaster* m, u32 cookie, u64 start, u64 end, s32 priority)
    {
        DinRequestDesc d;
        d.master = m;
        d.cookie = cookie;
        d.start = start;
        d.end = end;
        d.priority = priority;
        DinSlaveRequest* r = nullptr;
        EXPECT_FALSE(helper.addRequest(d, &r));
        return r;
    }

    TestWobClock clock;
    DinSlaveTemplateHelper helper;
};

TEST_F(DinFixture, WinnerOrder)
{
    struct Case
    {
        const char* name;
        u64 idA, startA;
        s32 priorityA;
        u64 idB, startB;
        s32 priorityB;
        bool aWins;
    };
    const Case cases[] = {
        {"higher priority", 1, 1000, 2, 9, 1000, 1, true},
        {"later start at equal priority", 9, 1010, 1, 1, 1000, 1, true},
        {"equal priority and start: smaller identifier", 3, 1000, 1, 7, 1000, 1, true},
        {"equal priority and start: larger identifier loses", 7, 1000, 1, 3, 1000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DinSlaveTemplateHelper h;
        h.setClock(&clock);
        FakeMaster a(c.idA), b(c.idB);
        DinRequestDesc da, db;
        da.master = &a;
        da.cookie = 1;
        da.start = c.startA;
        da.priority = c.priorityA;
        db.master = &b;
        db.cookie = 2;
        db.start = c.startB;
        db.priority = c.priorityB;
        DinSlaveRequest *ra = nullptr, *rb = nullptr;
        EXPECT_FALSE(h.addRequest(da, &ra));
        EXPECT_FALSE(h.addRequest(db, &rb));
        EXPECT_EQ(h.winner(), c.aWins ? ra : rb);
        FakeMaster& loser = c.aWins ? b : a;
        FakeMaster& winner = c.aWins ? a : b;
        EXPECT_EQ(loser.lost, 1);
        EXPECT_EQ(loser.lastWinnerStart, c.aWins ? c.startA : c.startB);
        EXPECT_EQ(winner.lost, 0);
    }
}

TEST_F(DinFixture, MasterlessRequestNeverWins)
{
    FakeMaster* gone = MasterInDomain(1);
    FakeMaster kept(50);
    DinSlaveRequest* low = add(&kept, 2, 1000, 0, 1);
    DinSlaveRequest* high = add(gone, 1, 1000, 0, 9);
    EXPECT_EQ(helper.winner(), high);
    FidProcessManager()->terminateFidOfAddress(gone);
    // Any change rescans: the request without master is passed over.
    TestLogCapture log(u"Roviv");
    helper.setRequestEnd(low, 5000);
    EXPECT_EQ(helper.winner(), low);
    EXPECT_TRUE(log.hasPrefix(
        u"DinSlaveTemplateHelper::rescanRequestList 0 - master NULL assigning the WINNER, not doing it "));
}

TEST_F(DinFixture, ShortenIsKeptAndExtendIsRefused)
{
    FakeMaster m(1);
    DinSlaveRequest* r = add(&m, 5, 1000, 0, 1);
    helper.setRequestEnd(r, 1200);
    EXPECT_EQ(r->desc().end, 1200u);
    helper.setRequestEnd(r, 1150);
    EXPECT_EQ(r->desc().end, 1150u);
    TestLogCapture log(u"Roviv");
    helper.setRequestEnd(r, 1180);
    EXPECT_EQ(r->desc().end, 1150u);
    EXPECT_TRUE(log.has(u"DinRequest 5 trying to extend pas t 1150.  Extending to 1180\n", 4));
}

TEST_F(DinFixture, RequestOverAlreadyEndsAtOnce)
{
    FakeMaster m(1);
    DinRequestDesc d;
    d.master = &m;
    d.cookie = 8;
    d.start = 900;
    d.end = 950;  // before the oldest changeable step 980
    DinSlaveRequest* r = reinterpret_cast<DinSlaveRequest*>(1);
    EXPECT_TRUE(helper.addRequest(d, &r));
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(m.ended, 1);
    EXPECT_EQ(m.lastCookie, 8u);
    EXPECT_EQ(helper.liveRequestCount(), 0u);
    // An end at the oldest changeable step is still live.
    d.end = 980;
    EXPECT_FALSE(helper.addRequest(d, &r));
    EXPECT_NE(r, nullptr);
}

TEST_F(DinFixture, SuggestedStartTime)
{
    FakeMaster holder(5), asker(9);
    holder.delay = 10;
    DinRequestDesc d;
    d.master = &asker;
    d.start = 1000;
    d.priority = 1;
    EXPECT_EQ(helper.suggestedStartTime(d), 1000u);
    // A request with an end pushes the start to it.
    DinSlaveRequest* closed = add(&holder, 1, 1000, 1500, 1);
    EXPECT_EQ(helper.suggestedStartTime(d), 1500u);
    helper.deleteRequest(closed);
    // An open request at least as good holds the slave: no start.
    add(&holder, 2, 1000, 0, 1);
    EXPECT_EQ(helper.suggestedStartTime(d), 0u);
    EXPECT_EQ(holder.delays, 0);
    // A better descriptor asks the holder for a delay.
    d.priority = 2;
    EXPECT_EQ(helper.suggestedStartTime(d), 1010u);
    EXPECT_EQ(holder.delays, 1);
}

TEST_F(DinFixture, ActiveRequestAtStep)
{
    FakeMaster first(1), second(2);
    DinSlaveRequest* early = add(&first, 1, 970, 1100, 1);
    DinSlaveRequest* late = add(&second, 2, 1100, 0, 1);
    EXPECT_EQ(helper.winner(), late);
    EXPECT_EQ(helper.activeRequestAtStep(1150), late);
    EXPECT_EQ(second.lastActiveStep, 1150u);
    EXPECT_EQ(helper.activeRequestAtStep(1050), early);
    EXPECT_EQ(first.active, 1);
    EXPECT_EQ(helper.activeRequestAtStep(969), nullptr);
    // Now: the oldest changeable step without a step source.
    EXPECT_EQ(helper.activeRequestNow(), early);
    EXPECT_EQ(first.lastActiveStep, 980u);
}

TEST_F(DinFixture, DeletedWhileToldIsFreedAfterwards)
{
    struct Recorder final : PixDinSlaveUser
    {
        u32 slaveOperation(u32) override { return 0; }
        u64 slaveDoid() override { return 77; }
        void slaveRefresh() override {}
        void requestEnded(DinSlaveRequest*) override { ++ended; }
        void requestsChanged() override { ++changed; }
        int ended = 0, changed = 0;
    } user;
    helper.setUser(&user);
    FakeMaster strong(1), weak(2), stronger(3);
    add(&strong, 1, 1000, 0, 5);
    DinSlaveRequest* mine = add(&weak, 2, 1000, 1200, 9);
    EXPECT_EQ(helper.winner(), mine);
    EXPECT_EQ(weak.lost, 0);
    // The weak master deletes its request while it is told of the loss: the request is unlinked
    // at once and freed when the notice returns (the sanitizer build checks the order).
    weak.helper = &helper;
    weak.mine = &mine;
    weak.deleteOnLoss = true;
    DinSlaveRequest* top = add(&stronger, 3, 1010, 0, 20);
    EXPECT_EQ(weak.lost, 1);
    EXPECT_EQ(weak.lastWinnerStart, 1010u);
    EXPECT_EQ(helper.winner(), top);
    EXPECT_EQ(helper.liveRequestCount(), 2u);
    EXPECT_EQ(helper.nthRequest(0), top);
    EXPECT_GT(user.changed, 0);
}

TEST_F(DinFixture, FaultingMasterDropsOnlyItsRequest)
{
    FakeMaster winner(1);
    FakeMaster* faulty = MasterInDomain(2);
    faulty->faultOnLoss = true;
    add(faulty, 1, 1000, 0, 1);
    const std::u16string faultyAt = Hex32(faulty);
    TestLogCapture log(u"Roviv");
    DinSlaveRequest* w = add(&winner, 2, 1000, 0, 5);
    EXPECT_EQ(helper.winner(), w);
    EXPECT_EQ(helper.liveRequestCount(), 1u);
    EXPECT_EQ(winner.lost, 0);
    // The notice that ended in the fault is the one line.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.has(u"DinSlaveTemplateHelper::rescanRequestList 0 - notifying master 0x" + faultyAt +
                            u"(Doid 2) lost slave to winner 0x" + Hex32(&winner) +
                            u"(Doid 1).  LoserStart: 1000, WinnerStart: 1000\n",
                        4));
}

// A master that faults when asked for a delay or told that its request is active loses that
// request; the slave goes on and one line tells of it.
TEST_F(DinFixture, MasterFaultingWhenAskedLosesItsRequestWithOneLine)
{
    enum class Asked
    {
        Delay,
        Active
    };
    struct Case
    {
        const char* name;
        Asked asked;
        const char16_t* operation;
    };
    const Case cases[] = {
        {"suggested delay", Asked::Delay, u"suggestedStartTime"},
        {"active at a step", Asked::Active, u"activeRequestAtStep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DinSlaveTemplateHelper h;
        h.setClock(&clock);
        FakeMaster* faulty = MasterInDomain(4);
        faulty->faultOnDelay = c.asked == Asked::Delay;
        faulty->faultOnActive = c.asked == Asked::Active;
        DinRequestDesc held;
        held.master = faulty;
        held.cookie = 1;
        held.start = 990;
        held.priority = 1;
        DinSlaveRequest* r = nullptr;
        ASSERT_FALSE(h.addRequest(held, &r));
        const std::u16string faultyAt = Hex32(faulty);
        TestLogCapture log(u"Roviv");
        if (c.asked == Asked::Delay) {
            // A better descriptor asks the open request's master for a delay; without the request
            // the descriptor's own start is the answer.
            FakeMaster asker(9);
            DinRequestDesc better;
            better.master = &asker;
            better.start = 1000;
            better.priority = 2;
            EXPECT_EQ(h.suggestedStartTime(better), 1000u);
        } else {
            EXPECT_EQ(h.activeRequestAtStep(1050), nullptr);
        }
        EXPECT_EQ(h.liveRequestCount(), 0u);
        EXPECT_EQ(h.winner(), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.has(u"DinSlaveTemplateHelper::" + std::u16string(c.operation) +
                                u" 0 - caught fault, deleting request master " + faultyAt + u"\n",
                            4));
    }
}

}  // namespace
