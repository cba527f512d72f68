// Handlers in their own fault-isolation domains: faults are contained, dead handlers dropped.
#include "EventApi/PoEventScheduler.h"
#include "EventTestSupport.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

// Calls of onEvent per slot, held outside the handler objects so that a count can still be read
// after the handler's domain has ended. Two tests use slot 4, which works because SetUp zeroes the
// counts before each test.
int gCalls[5];

// A handler that lives inside a domain; it counts its calls and may fault.
class DomainHandler final : public PiEventHandler
{
public:
    DomainHandler(int slot, bool faultInEvent, bool faultInName)
        : slot_(slot), faultInEvent_(faultInEvent), faultInName_(faultInName)
    {
    }
    void onEvent(unsigned) override
    {
        // Counted before the fault, so a handler that faults in onEvent still shows one call, and
        // a count of 0 means onEvent was not entered.
        ++gCalls[slot_];
        if (faultInEvent_)
            RaiseAccessFault();
    }
    Name name() override
    {
        if (faultInName_)
            RaiseAccessFault();
        return Name(u"domainHandler");
    }

    // Lets a test arm the name fault after the event has been added, so that a later name() call
    // is the one that faults.
    void setFaultInName(bool on) { faultInName_ = on; }

private:
    int slot_;
    bool faultInEvent_;
    bool faultInName_;
};

// One isolation domain with a DomainHandler placed in memory allocated from it. There is no
// destructor, so leaving scope does not end the domain; a fault or terminateFid does, and id stays
// readable afterwards for alive().
struct Domain
{
    Domain(const WChar* name, int slot, bool faultInEvent, bool faultInName = false)
    {
        FidEnableFidsInThread();
        StdFidImpl* m = FidProcessManager();
        // Stays in force until the constructor returns, so the domain is made and named and its
        // handler constructed inside this scope.
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, name);
        handler = new (m->allocateIn(id, sizeof(DomainHandler))) DomainHandler(slot, faultInEvent, faultInName);
    }
    bool alive() const { return FidProcessManager()->isValidFid(id); }
    unsigned id = 0;
    DomainHandler* handler = nullptr;
};

class EventFidTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int& c : gCalls)
            c = 0;
        FidEnableFidsInThread();
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        scheduler->setCapacity(10);
        queue = scheduler->eventQueue();
    }
    void TearDown() override { scheduler->deleteMe(); }

    FakeClock clock;
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* queue = nullptr;
};

// All three events are due in one runDueEvents call. The first handler faults, yet the other
// domain's handler and the system handler still run in that call, and -1.0 says nothing is left
// waiting.
TEST_F(EventFidTest, FaultInHandlerEndsItsDomainAndTheQueueGoesOn)
{
    Domain faulty(u"faulty", 0, true);
    Domain fine(u"fine", 1, false);
    RecordingHandler system(u"system");
    queue->addEvent(faulty.handler, 1.0);
    queue->addEvent(fine.handler, 2.0);
    queue->addEvent(&system, 3.0);
    // Taken before the run and compared after it: a fault must not leave the thread's domain stack
    // deeper than it was.
    const unsigned depth = FidStackDepth();
    clock.setTime(3.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(gCalls[0], 1);
    EXPECT_EQ(gCalls[1], 1);
    EXPECT_EQ(system.ids.size(), 1u);
    EXPECT_FALSE(faulty.alive());
    EXPECT_TRUE(fine.alive());
    EXPECT_EQ(FidStackDepth(), depth);
}

// The domain ends while two of its events are pending. Both are dropped without a call into the
// dead handler, and the system event between them and the end of the queue still runs.
TEST_F(EventFidTest, HandlerWhoseDomainDiedIsDropped)
{
    Domain doomed(u"doomed", 2, false);
    RecordingHandler system(u"system");
    queue->addEvent(doomed.handler, 1.0);
    queue->addEvent(doomed.handler, 2.0);
    queue->addEvent(&system, 2.5);
    FidProcessManager()->terminateFid(doomed.id);
    clock.setTime(3.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(gCalls[2], 0);
    EXPECT_EQ(system.ids.size(), 1u);
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(EventFidTest, DomainHandlersAddedAmongSystemOnesAreDroppedWithTheirDomain)
{
    // Whatever was added before, each domain handler's events follow its domain; system
    // handlers' events run in order with the ids their adds returned.
    Domain first(u"first", 0, false);
    Domain second(u"second", 1, false);
    RecordingHandler system(u"system");
    std::vector<unsigned> systemIds;
    systemIds.push_back(queue->addEvent(&system, 1.0));
    queue->addEvent(first.handler, 1.5);
    systemIds.push_back(queue->addEvent(&system, 2.0));
    queue->addEvent(second.handler, 2.5);
    queue->addEvent(first.handler, 3.0);
    systemIds.push_back(queue->addEvent(&system, 3.5));
    // Cancelled before the run, so the second domain's handler is called once (for 2.5) and not
    // twice.
    const unsigned removed = queue->addEvent(second.handler, 3.6);
    queue->removeEvent(removed);
    FidProcessManager()->terminateFid(first.id);
    clock.setTime(5.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(gCalls[0], 0);
    EXPECT_EQ(gCalls[1], 1);
    EXPECT_EQ(system.ids, systemIds);
    EXPECT_TRUE(second.alive());
    EXPECT_TRUE(queue->isEmpty());

    // Only a dead domain's event pending: the queue is empty at once.
    const unsigned kept = queue->addEvent(&system, 9.0);
    queue->addEvent(second.handler, 9.5);
    queue->removeEvent(kept);
    // The second domain still lives, so its event at 9.5 counts as pending. Once the domain ends,
    // isEmpty() must notice that by itself, with no run in between.
    EXPECT_FALSE(queue->isEmpty());
    FidProcessManager()->terminateFid(second.id);
    EXPECT_TRUE(queue->isEmpty());
}

// The clock is at 10.0 and the event asks for 5.0, so the add logs a warning that needs the
// handler's name. Fetching it faults, and the warning must still come out with a substitute text.
TEST_F(EventFidTest, FaultWhileFetchingTheNameIsReplacedByAText)
{
    Domain unnamed(u"unnamed", 3, false, true);
    TestLogCapture capture;
    clock.setTime(10.0);
    const unsigned id = queue->addEvent(unnamed.handler, 5.0);
    // The add itself succeeds and returns an id, even though the handler's domain ended during the
    // call.
    EXPECT_NE(id, EventIdNull);
    bool found = false;
    for (const auto& l : capture.lines)
        if (l.priority == 3 && l.message.find(u"error fetching name from PiEventHandler ") != std::u16string::npos &&
            l.message.find(u"asked for an event to be scheduled 5.0 seconds in the past") != std::u16string::npos)
            found = true;
    EXPECT_TRUE(found);
    // The fault ended the handler's domain, so its event is gone too.
    EXPECT_FALSE(unnamed.alive());
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_EQ(gCalls[3], 0);
}

TEST_F(EventFidTest, NameFaultOfAnEventOnTimeEndsTheDomainWhenAdded)
{
    // On time and without a causality to name it, the add still asks for the name.
    Domain unnamed(u"unnamedOnTime", 4, false, true);
    RecordingHandler system(u"system");
    const unsigned depth = FidStackDepth();
    // A valid id comes back although the handler is already unusable; the later run then skips
    // that event and goes on to the system one.
    EXPECT_NE(queue->addEvent(unnamed.handler, 1.0), EventIdNull);
    EXPECT_FALSE(unnamed.alive());
    EXPECT_EQ(FidStackDepth(), depth);
    queue->addEvent(&system, 2.0);
    clock.setTime(2.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(gCalls[4], 0);
    EXPECT_EQ(system.ids.size(), 1u);
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(EventFidTest, NameFaultWhenTheEventIsDueDropsIt)
{
    // The name answers when the event is added and faults when it is due.
    Domain unnamed(u"unnamedLater", 4, false, false);
    RecordingHandler system(u"system");
    EXPECT_NE(queue->addEvent(unnamed.handler, 1.0), EventIdNull);
    queue->addEvent(&system, 2.0);
    EXPECT_TRUE(unnamed.alive());
    // Armed only now, so the add got its name and the domain is still alive until the run asks
    // again. The count of 0 below shows that the name is fetched before onEvent is entered.
    unnamed.handler->setFaultInName(true);
    const unsigned depth = FidStackDepth();
    clock.setTime(2.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_FALSE(unnamed.alive());
    EXPECT_EQ(gCalls[4], 0);
    EXPECT_EQ(system.ids.size(), 1u);
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_EQ(FidStackDepth(), depth);
}

}  // namespace
