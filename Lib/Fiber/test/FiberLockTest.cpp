// Shared and exclusive fiber locks, their FIFO grants and cancellation, named locks and the pool.
#include "FiberTestSupport.h"

#include "Fiber/FiberLock.h"
#include "Fiber/SignalEvent.h"

#include <gtest/gtest.h>

namespace {

// Drives locks step by step from the test's own thread. The fixture's holder() starts a fiber that
// waits for the lock, notes the grant in trace and then parks on a SignalEvent. Setting that event
// lets it unlock, so a test picks the order of releases and compares trace with the order of
// grants. Fibers run inside the startRequest(), set() and unlock() calls, which is why
// expectations can follow directly. Later tests use bare requests for cancellation and deletion,
// and end with locks shared by name and by key.
class FiberLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
        lock = NewFiberLock();
    }
    void TearDown() override
    {
        lock->deleteMe();
        scheduler->deleteMe();
    }

    // A fiber that takes the lock, records it, holds it until release is set, then unlocks.
    PixTaskRequest* holder(const std::string& who, bool exclusive, SignalEvent* release)
    {
        // The captures are copies because the fiber is usually still parked when holder() returns.
        // Of release only the pointer is copied, so the event has to outlive the fiber's wait.
        PixTaskRequest* fiber = scheduler->newFiber(new LambdaTask([=, this](PixFiber* f) {
            int result = -1;
            const WaitResult r = f->wait(lock->newLockRequest(exclusive, &result, "dir/FiberLockTest.cpp", 42));
            // The flag starts at -1; a grant writes 0 and a cancel writes 1, so the trace also
            // shows that the flag was written before the wait returned.
            trace.push_back(who + (r == WaitResultCompleted ? " got" : " canceled") + " flag " + std::to_string(result));
            // A canceled waiter does not own the lock, so it must leave before the unlock() below.
            if (r != WaitResultCompleted)
                return;
            f->wait(new EventWait(release, true, EventWait::ModeAcceptSignaled));
            trace.push_back(who + " unlock");
            lock->unlock();
        }));
        fiber->setRequester(&requester);
        fiber->startRequest();
        return fiber;
    }

    VirtualClock clock{100.0};
    PixScheduler* scheduler = nullptr;
    PixFiberLock* lock = nullptr;
    RecordingRequester requester;
    std::vector<std::string> trace;
};

TEST_F(FiberLockTest, SharedHoldersMakeExclusiveWaitAndTryLockFailBehindIt)
{
    SignalEvent releaseA, releaseB, releaseX;
    holder("a", false, &releaseA);
    holder("b", false, &releaseB);
    holder("x", true, &releaseX);
    EXPECT_EQ(trace, (std::vector<std::string>{"a got flag 0", "b got flag 0"}));
    // Shared would be compatible, but a request is waiting: first come, first served.
    EXPECT_NE(lock->tryLock(false, __FILE__, __LINE__), 0);
    // One shared holder remains after this, so x stays in the queue: the last entry is a's unlock,
    // not a grant.
    releaseA.set();
    EXPECT_EQ(trace.back(), "a unlock");
    releaseB.set();
    EXPECT_EQ(trace, (std::vector<std::string>{"a got flag 0", "b got flag 0", "a unlock", "b unlock", "x got flag 0"}));
    EXPECT_NE(lock->tryLock(false, __FILE__, __LINE__), 0);  // held exclusively
    releaseX.set();
    EXPECT_EQ(lock->tryLock(false, __FILE__, __LINE__), 0);
    EXPECT_EQ(lock->tryLock(false, __FILE__, __LINE__), 0);
    EXPECT_NE(lock->tryLock(true, __FILE__, __LINE__), 0);
    // Shared holds are counted: two tryLock() calls succeeded, so it takes two unlocks before the
    // exclusive try can get through.
    lock->unlock();
    lock->unlock();
    EXPECT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    lock->unlock();
    EXPECT_EQ(requester.completed, 3);
}

TEST_F(FiberLockTest, WaitersAreGrantedInArrivalOrder)
{
    ASSERT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    SignalEvent r1, r2, r3, r4;
    holder("x1", true, &r1);
    holder("s1", false, &r2);
    holder("s2", false, &r3);
    holder("x2", true, &r4);
    EXPECT_TRUE(trace.empty());
    lock->unlock();
    EXPECT_EQ(trace, (std::vector<std::string>{"x1 got flag 0"}));
    r1.set();
    // Both shared requests together; the exclusive one behind them waits.
    EXPECT_EQ(trace, (std::vector<std::string>{"x1 got flag 0", "x1 unlock", "s1 got flag 0", "s2 got flag 0"}));
    // r3 belongs to s2 and r2 to s1, so the shared holders leave in reverse order; x2 gets the
    // lock after the second one.
    r3.set();
    r2.set();
    EXPECT_EQ(trace.back(), "x2 got flag 0");
    r4.set();
    EXPECT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    lock->unlock();
}

TEST_F(FiberLockTest, CanceledRequestSetsTheFlagAndIsNeverGranted)
{
    ASSERT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    SignalEvent ra, rb;
    PixTaskRequest* a = holder("a", true, &ra);
    holder("b", true, &rb);
    // a is first in line, so the unlock() below has to pass over its place and grant b.
    a->cancelRequest();
    EXPECT_EQ(trace, (std::vector<std::string>{"a canceled flag 1"}));
    lock->unlock();
    EXPECT_EQ(trace.back(), "b got flag 0");
    rb.set();
    EXPECT_EQ(trace.size(), 3u);

    // Without a fiber: the request's own cancel.
    int result = -1;
    ASSERT_EQ(lock->tryLock(false, __FILE__, __LINE__), 0);
    PixTaskRequest* r = lock->newLockRequest(true, &result, "x.cpp", 1);
    RecordingRequester direct;
    r->setRequester(&direct);
    r->startRequest();
    // The request is still queued behind the shared hold, so nothing has been written to the flag.
    EXPECT_EQ(result, -1);
    Name name;
    const std::u16string text = r->name(name);
    EXPECT_EQ(text.substr(0, 18), u"FiberLock1::Node.0");
    EXPECT_EQ(text.substr(text.size() - 8), u".x.cpp:1");
    // Canceling a bare request sets the flag to 1 but tells the requester nothing, as the last
    // check shows.
    r->cancelRequest();
    EXPECT_EQ(result, 1);
    lock->unlock();
    EXPECT_EQ(direct.completed + direct.failed, 0);
}

TEST_F(FiberLockTest, DeletingALockFailsItsWaiters)
{
    PixFiberLock* other = NewFiberLock();
    ASSERT_EQ(other->tryLock(true, __FILE__, __LINE__), 0);
    int result = -1;
    RecordingRequester r;
    PixTaskRequest* request = other->newLockRequest(false, &result, __FILE__, __LINE__);
    request->setRequester(&r);
    request->startRequest();
    // The request is still pending here because the lock is held exclusively. Unlike a cancel,
    // deleting the lock reports an error to the requester as well as setting the flag.
    other->deleteMe();
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(result, 1);
}

TEST(NamedFiberLock, SameNameSameLock)
{
    PixFiberLock* a = NamedFiberLock(StringId(u"NamedFiberLock.a"));
    EXPECT_EQ(a, NamedFiberLock(StringId(u"NamedFiberLock.a")));
    EXPECT_NE(a, NamedFiberLock(StringId(u"NamedFiberLock.b")));
}

TEST(FiberLockFactory, KeysShareALockUntilTheirLastUse)
{
    FiberLockFactory factory;
    PixFiberLockHandle* a = factory.lockForKey(7);
    PixFiberLockHandle* b = factory.lockForKey(7);
    PixFiberLockHandle* other = factory.lockForKey(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);

    RecordingRequester first, second;
    PixTaskRequest* u1 = a->newUser(true, __FILE__, __LINE__);
    u1->setRequester(&first);
    u1->startRequest();
    EXPECT_EQ(first.completed, 1);
    PixTaskRequest* u2 = b->newUser(true, __FILE__, __LINE__);
    u2->setRequester(&second);
    u2->startRequest();
    EXPECT_EQ(second.completed, 0);  // the key's lock is held
    a->unlock();
    EXPECT_EQ(second.completed, 1);
    // Key 7 was asked for twice, and each handle got one user and one unlock; this second unlock
    // ends the last use.
    b->unlock();
    // No use of key 7 remains: its entry is handed out again, for another key.
    EXPECT_EQ(factory.lockForKey(9), a);
    PixFiberLockHandle* again = factory.lockForKey(7);
    EXPECT_NE(again, a);
    EXPECT_NE(again, other);

    // A cancelled user gives its use back.
    PixTaskRequest* held = other->newUser(true, __FILE__, __LINE__);
    held->setRequester(&first);
    held->startRequest();
    PixFiberLockHandle* otherAgain = factory.lockForKey(8);
    ASSERT_EQ(otherAgain, other);
    PixTaskRequest* waiting = otherAgain->newUser(false, __FILE__, __LINE__);
    waiting->setRequester(&second);
    waiting->startRequest();
    waiting->cancelRequest();
    // Key 8 was also asked for twice. The cancel ended one use and this unlock ends the other, so
    // the entry is free for key 10.
    other->unlock();
    EXPECT_EQ(factory.lockForKey(10), other);
}

}  // namespace
