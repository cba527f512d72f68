// Signal events, waits on them from fibers, and the requester that sets an event.
#include "FiberTestSupport.h"

#include "Fiber/SignalEvent.h"

#include <gtest/gtest.h>

namespace {

// Exercises the event on two levels. Plain signals register directly and count their calls, and
// they can remove themselves or reset the event from inside the call. Fibers instead block in a
// wait and push its result into a vector, so the vector's size shows how many waits have ended.
// The expectations follow each set directly, with no scheduler pumping between, so they also
// require that waiters are called or resumed before set returns.
class CountingSignal final : public PixSignal
{
public:
    // The event may stay null only while both flags are false, because signal() dereferences it
    // only under them.
    explicit CountingSignal(SignalEvent* event = nullptr, bool removeSelf = false, bool resetEvent = false)
        : event_(event), removeSelf_(removeSelf), resetEvent_(resetEvent)
    {
    }
    void signal() override
    {
        ++calls;
        // Runs while the event is still delivering its set, so the event must tolerate its list
        // shrinking during the round.
        if (removeSelf_)
            event_->removeSignal(this);
        if (resetEvent_)
            event_->reset();
    }
    int calls = 0;

private:
    SignalEvent* event_;
    bool removeSelf_;
    bool resetEvent_;
};

TEST(SignalEvent, ManualResetCallsEveryWaiterWhileSignaled)
{
    SignalEvent event;
    CountingSignal a(&event, true), b(&event, true), c(&event, true);
    event.addSignal(&a);
    event.addSignal(&b);
    event.addSignal(&c);
    EXPECT_EQ(a.calls + b.calls + c.calls, 0);
    event.set();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(event.signaled());
    EXPECT_EQ(event.numSignals(), 0u);

    // A waiter that resets the event stops the round.
    SignalEvent second;
    // The resetter is registered first, so its reset comes before the later signal's turn: the
    // calls end at 1 and 0, and one entry remains.
    CountingSignal resetter(&second, true, true), later(&second, true);
    second.addSignal(&resetter);
    second.addSignal(&later);
    second.set();
    EXPECT_EQ(resetter.calls, 1);
    EXPECT_EQ(later.calls, 0);
    EXPECT_FALSE(second.signaled());
    EXPECT_EQ(second.numSignals(), 1u);
    // The signal is destroyed before the event, as it was declared after it; removing it keeps the
    // event from holding a dangling pointer.
    second.removeSignal(&later);
}

TEST(SignalEvent, AutoResetWakesOneAndKeepsASetWithoutWaiter)
{
    SignalEvent event(true);
    event.set();  // no waiter: stays signaled
    EXPECT_TRUE(event.signaled());
    CountingSignal first(&event, true), second(&event, true);
    event.addSignal(&first);  // satisfied at once by the pending set
    EXPECT_EQ(first.calls, 1);
    EXPECT_FALSE(event.signaled());
    // The first signal consumed the pending set, so this one stays at 0 calls until the next set.
    event.addSignal(&second);
    EXPECT_EQ(second.calls, 0);
    event.set();
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(event.signaled());

    // removeSignal drops every entry of the signal.
    CountingSignal twice;
    event.addSignal(&twice);
    event.addSignal(&twice);
    EXPECT_EQ(event.numSignals(), 2u);
    event.removeSignal(&twice);
    EXPECT_EQ(event.numSignals(), 0u);
}

class EventWaitTest : public ::testing::Test
{
protected:
    void SetUp() override { scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr); }
    void TearDown() override { scheduler->deleteMe(); }

    // The fiber's task keeps the raw pointers, so the event, vector and requester must outlive the
    // wait.
    void waitOn(SignalEvent* event, EventWait::Mode mode, std::vector<int>* results, RecordingRequester* requester)
    {
        PixTaskRequest* fiber = scheduler->newFiber(new LambdaTask([event, mode, results](PixFiber* f) {
            results->push_back(f->wait(new EventWait(event, true, mode)));
        }));
        fiber->setRequester(requester);
        fiber->startRequest();
    }

    VirtualClock clock{100.0};
    PixScheduler* scheduler = nullptr;
};

TEST_F(EventWaitTest, ManualEventWakesAllModeZeroWaitersAndSatisfiesLaterOnes)
{
    SignalEvent event;
    std::vector<int> results;
    RecordingRequester r[4];
    waitOn(&event, EventWait::ModeAcceptSignaled, &results, &r[0]);
    waitOn(&event, EventWait::ModeAcceptSignaled, &results, &r[1]);
    EXPECT_TRUE(results.empty());
    event.set();
    EXPECT_EQ(results, (std::vector<int>{0, 0}));
    // Already set: a mode-0 wait is satisfied at once, a next-set wait is not.
    waitOn(&event, EventWait::ModeAcceptSignaled, &results, &r[2]);
    EXPECT_EQ(results.size(), 3u);
    waitOn(&event, EventWait::ModeNextSet, &results, &r[3]);
    EXPECT_EQ(results.size(), 3u);
    // Setting an event that is already signaled still counts as a new set, which ends the next-set
    // wait.
    event.set();
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0}));
    for (const RecordingRequester& each : r)
        EXPECT_EQ(each.completed, 1);
}

TEST_F(EventWaitTest, EventRequesterSetsOnCompletionOnly)
{
    SignalEvent event(true);
    std::vector<int> results;
    RecordingRequester r;
    waitOn(&event, EventWait::ModeAcceptSignaled, &results, &r);
    EventRequester* failing = new EventRequester(&event, true);
    failing->onRequestError(1, u"no");
    EXPECT_TRUE(results.empty());
    ManualRequest* request = new ManualRequest();
    request->setRequester(new EventRequester(&event, true));
    request->startRequest();
    // Completion sets the event through its requester; the waiting fiber gets 0 and uses up the
    // auto-reset set.
    request->complete();
    EXPECT_EQ(results, (std::vector<int>{0}));
    EXPECT_FALSE(event.signaled());
}

TEST_F(EventWaitTest, CanceledWaitLeavesTheEvent)
{
    SignalEvent event;
    std::vector<int> results;
    RecordingRequester r;
    PixTaskRequest* fiber = scheduler->newFiber(new LambdaTask([&](PixFiber* f) {
        results.push_back(f->wait(new EventWait(&event, true, EventWait::ModeNextSet)));
    }));
    fiber->setRequester(&r);
    fiber->startRequest();
    EXPECT_EQ(event.numSignals(), 1u);
    // Canceling ends the wait with 2 (WaitResultCanceled) and removes its entry, so the set below
    // adds no second result.
    fiber->cancelRequest();
    EXPECT_EQ(results, (std::vector<int>{2}));
    EXPECT_EQ(event.numSignals(), 0u);
    event.set();
    EXPECT_EQ(results.size(), 1u);

    Name n;
    EventWait standalone(&event, false);
    EXPECT_EQ(std::u16string(standalone.name(n)), u"EventWait");
}

}  // namespace
