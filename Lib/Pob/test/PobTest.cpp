// The fid-safe pointer, the fiber lock holder, member tasks and the mouse step curves.
#include "Pob/FiberLockHolder.h"
#include "Pob/FidSafePtr.h"
#include "Pob/MemberTask.h"
#include "Pob/MouseSteps.h"

#include "Fid/StdFidImpl.h"
#include "Fiber/FiberLock.h"
#include "Fiber/Scheduler.h"
#include "Fiber/PixFiberDriver.h"
#include "VirtualClock.h"
#include "ZamtaRequestApi/Request.h"

#include <functional>

#include <gtest/gtest.h>

#include <memory>

// Outside the unnamed namespace: their run-time names are plain.
class Amount
{
public:
    u64 value;
};
class Counted
{
public:
    void lockMe() { ++locks; }
    void unlockMe() { --locks; }
    WaitResult step(PixFiber*)
    {
        ++calls;
        return WaitResultCompleted;
    }
    WaitResult add(PixFiber*, Amount amount)
    {
        total += amount.value;
        return WaitResultFailed;
    }
    int locks = 0;
    int calls = 0;
    u64 total = 0;
};

namespace {

StdFidImpl* Manager()
{
    FidEnableFidsInThread();
    return FidProcessManager();
}

// A small domain with one object inside it.
struct Domain
{
    explicit Domain(const WChar* name)
    {
        FidSystemScope system;
        id = Manager()->newFid(0x100);
        Manager()->setFidName(id, name);
        object = static_cast<int*>(Manager()->allocateIn(id, 64));
    }
    unsigned id = 0;
    int* object = nullptr;
};

TEST(FidSafePtr, ReadsNullOnceTheTargetsDomainEnds)
{
    Domain d(u"target");
    FidSafePtr<int> p(d.object);
    EXPECT_EQ(p.get(), d.object);
    EXPECT_TRUE(p.registered());
    FidSafePtr<int> copy(p);
    EXPECT_EQ(copy.get(), d.object);
    EXPECT_TRUE(copy.registered());
    EXPECT_NE(copy.handle(), p.handle());
    Manager()->terminateFid(d.id);
    EXPECT_EQ(p.get(), nullptr);
    EXPECT_FALSE(p.registered());
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_FALSE(copy.registered());
}

TEST(FidSafePtr, RewatchingNullAndDestroyingLeaveNoRegistration)
{
    Domain d(u"rewatch");
    {
        FidSafePtr<int> p(d.object);
        void* first = p.handle();
        p = d.object;
        EXPECT_TRUE(p.registered());
        EXPECT_NE(p.handle(), nullptr);
        (void)first;
        p = nullptr;
        EXPECT_FALSE(p.registered());
        EXPECT_EQ(p.get(), nullptr);
        FidSafePtr<int> unregistered;
        FidSafePtr<int> copy(unregistered);
        EXPECT_FALSE(copy.registered());
        // Destroyed while registered: it unregisters, so the domain's end tells nobody.
        auto* live = new FidSafePtr<int>(d.object);
        delete live;
    }
    Manager()->terminateFid(d.id);
    SUCCEED() << "no notification reached a destroyed pointer";
}

TEST(FidSafePtr, OwnCallbackRunsInsteadOfTheReset)
{
    Domain d(u"callback");
    static const void* seen;
    seen = nullptr;
    FidSafePtr<int> p(d.object);
    p.setTerminationCallback([](FidTerminationWatch*, const void* target) { seen = target; });
    FidSafePtr<int> copy(p);
    Manager()->terminateFid(d.id);
    EXPECT_EQ(seen, d.object);
    // The copy took the callback: neither pointer was reset by it.
    EXPECT_EQ(p.get(), d.object);
    EXPECT_FALSE(p.registered());
}

class LambdaTask final : public PixTask
{
public:
    explicit LambdaTask(std::function<void(PixFiber*)> body) : body_(std::move(body)) {}
    void run(PixFiber* fiber) override { body_(fiber); }
    StringId name() override { return StringId(u"LambdaTask"); }
    void deleteMe() override { delete this; }

private:
    std::function<void(PixFiber*)> body_;
};

class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { ++completed; }
    void onRequestError(int, const WChar*) override { ++failed; }
    int completed = 0;
    int failed = 0;
};

struct LockFixture : ::testing::Test
{
    LockFixture()
    {
        scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
        lock = NewFiberLock();
    }
    ~LockFixture() override
    {
        lock->deleteMe();
        scheduler->deleteMe();
    }
    void runFiber(std::function<void(PixFiber*)> body, RecordingRequester* requester)
    {
        PixTaskRequest* r = scheduler->newFiber(new LambdaTask(std::move(body)));
        r->setRequester(requester);
        r->startRequest();
    }
    VirtualClock clock{100.0};
    PixScheduler* scheduler;
    PixFiberLock* lock;
};

TEST_F(LockFixture, WithoutAWaiterABusyLockFailsAtOnceAndHoldsNothing)
{
    ASSERT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    {
        FiberLockHolder holder;
        EXPECT_NE(holder.acquire(nullptr, lock, true, __FILE__, __LINE__), 0);
        EXPECT_EQ(holder.held(), nullptr);
    }
    lock->unlock();
    {
        FiberLockHolder holder;
        EXPECT_EQ(holder.acquire(nullptr, lock, true, __FILE__, __LINE__), 0);
        EXPECT_EQ(holder.held(), lock);
        EXPECT_NE(lock->tryLock(false, __FILE__, __LINE__), 0);
    }
    // Leaving the scope released it.
    EXPECT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    lock->unlock();
}

TEST_F(LockFixture, AFiberWaitsForTheLockAndReleasesItAtTheEnd)
{
    ASSERT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    int acquired = -1;
    bool heldInside = false;
    RecordingRequester requester;
    runFiber(
        [&](PixFiber* fiber) {
            FiberLockHolder holder;
            acquired = holder.acquire(fiber, lock, true, __FILE__, __LINE__);
            heldInside = holder.held() == lock;
        },
        &requester);
    EXPECT_EQ(acquired, -1) << "still waiting";
    lock->unlock();
    EXPECT_EQ(requester.completed, 1);
    EXPECT_EQ(acquired, 0);
    EXPECT_TRUE(heldInside);
    EXPECT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0) << "released when the holder went";
    lock->unlock();
}

namespace {

// A waiter whose task is cancelled in the same turn in which its lock request is granted: the
// wait starts the request, the lock's other holder lets go (which grants the request), and the
// wait answers cancelled.
class CancelledAfterGrantFiber final : public PixFiber
{
public:
    explicit CancelledAfterGrantFiber(PixFiberLock* lock) : lock_(lock) {}
    PixTodo* newTodo(StringId) override { return nullptr; }
    WaitResult yield() override { return WaitResultCanceled; }
    Name lastError(int* code) override
    {
        *code = -1;
        return Name(u"request canceled");
    }
    void postError(const WChar*, int) override {}
    void clearError() override {}
    void logAndClearError(const WChar*) override {}
    int status() override { return 2; }
    RecordingRequester requester;

protected:
    WaitResult startWait(PixTaskRequest* request, FiberSwitch*) override
    {
        request->setRequester(&requester);
        request->startRequest();
        // Granting completes the request, which then destroys itself.
        lock_->unlock();
        return WaitResultCanceled;
    }
    WaitResult endWait() override { return WaitResultCanceled; }

private:
    PixFiberLock* lock_;
};

}  // namespace

TEST_F(LockFixture, AWaitCancelledAfterTheGrantReleasesTheLock)
{
    ASSERT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    CancelledAfterGrantFiber fiber(lock);
    {
        FiberLockHolder holder;
        EXPECT_EQ(holder.acquire(&fiber, lock, true, __FILE__, __LINE__), static_cast<int>(WaitResultCanceled));
        EXPECT_EQ(fiber.requester.completed, 1) << "the request was granted";
        EXPECT_EQ(holder.held(), nullptr);
        // Released at once, not only when the holder goes.
        EXPECT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
        lock->unlock();
    }
    EXPECT_EQ(lock->tryLock(true, __FILE__, __LINE__), 0);
    lock->unlock();
}

TEST(MemberTask, RunsTheMemberAndHoldsAReferenceWhileItLives)
{
    Counted object;
    auto* plain = NewMemberTask(&object, &Counted::step);
    EXPECT_EQ(object.locks, 1);
    plain->run(nullptr);
    EXPECT_EQ(object.calls, 1);
    EXPECT_EQ(plain->result(), WaitResultCompleted);
    EXPECT_EQ(std::u16string(plain->name().chars()), u"MemberTask.WithoutParam<class Counted>");
    plain->deleteMe();
    EXPECT_EQ(object.locks, 0);

    auto* withParam = NewMemberTask(&object, &Counted::add, Amount{7}, GetStringId(u"adder"));
    withParam->run(nullptr);
    EXPECT_EQ(object.total, 7u);
    EXPECT_EQ(withParam->result(), WaitResultFailed);
    EXPECT_EQ(std::u16string(withParam->name().chars()), u"adder");
    withParam->deleteMe();
    auto* unnamed = NewMemberTask(&object, &Counted::add, Amount{1});
    EXPECT_EQ(std::u16string(unnamed->name().chars()), u"MemberTask.OneParam<class Counted, class Amount>");
    unnamed->deleteMe();
    EXPECT_EQ(object.locks, 0);
}

TEST(MouseSteps, HeadingAndPitchCurves)
{
    struct Case
    {
        int steps;
        double heading;
        double pitch;
    };
    const Case cases[] = {{0, 0.0, 0.0}, {1, -0.018, -0.018}, {-1, 0.018, 0.018}, {11, -0.308, -0.209}};
    for (const Case& c : cases) {
        EXPECT_NEAR(HeadingDeltaFromMouse(c.steps), c.heading, 1e-12) << c.steps;
        EXPECT_NEAR(PitchDeltaFromMouse(c.steps), c.pitch, 1e-12) << c.steps;
    }
}

}  // namespace
