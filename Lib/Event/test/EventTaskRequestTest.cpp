// Event helpers and the event task requests on a virtual clock.
#include "EventApi/AsynchronizingTaskRequest.h"
#include "EventApi/DelayTaskRequest.h"
#include "EventApi/EventHelper.h"
#include "EventApi/PoEventScheduler.h"
#include "EventTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named outside the anonymous namespace, so that its run-time name is plain.
class EventHelperOwner
{
public:
    // Only the address of this object is stored here, so the helper may be built before ticks,
    // which is declared after it.
    explicit EventHelperOwner(PiEventQueue* q) : helper(q, this) {}
    void tick() { ticks.push_back(1); }
    void tock() { ticks.push_back(2); }
    EventHelper<EventHelperOwner> helper;
    std::vector<int> ticks;
};

namespace {

// Errors add no entry to times, so times holds one entry per completion, taken from the clock or
// 0.0 when no clock is set.
class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override
    {
        ++completes;
        times.push_back(clock != nullptr ? clock->time() : 0.0);
    }
    void onRequestError(int code, const WChar* text) override
    {
        ++errors;
        lastCode = code;
        lastText = text;
    }
    PiTimeClock* clock = nullptr;
    int completes = 0;
    int errors = 0;
    int lastCode = 0;
    std::u16string lastText;
    std::vector<double> times;
};

// A request the test finishes by hand; owned by the test.
class ManualRequest final : public PixTaskRequest
{
public:
    explicit ManualRequest(PiTimeClock* c) : clock(c) {}
    // With completeOnStart set, the report is made from inside this call, so a requester must have
    // been set before the start.
    void startRequest() override
    {
        ++starts;
        startTime = clock->time();
        if (completeOnStart)
            requester->onRequestComplete();
    }
    // Only counts the call; the requester hears nothing from a cancelled request.
    void cancelRequest() override { ++cancels; }
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"manual");
        return buffer.text();
    }
    PiTimeClock* clock;
    PixRequester* requester = nullptr;
    int starts = 0;
    int cancels = 0;
    double startTime = -1.0;
    bool completeOnStart = false;
};

// The clock starts at 10.0, so an event scheduled at the start of a test with delay d is due at
// 10.0 + d.
class EventTaskRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        // The capacity has to be set before eventQueue() is called, because that call allocates 12
        // records itself when none was set.
        scheduler->setCapacity(16);
        queue = scheduler->eventQueue();
        clock.setTime(10.0);
        requester.clock = &clock;
    }
    // Objects local to a test body are destroyed before this runs, so their destructors can still
    // remove events from the queue.
    void TearDown() override { scheduler->deleteMe(); }

    // Jumps straight to the given time and runs what is due by then. The clock does not advance on
    // its own, so a handler reads exactly this time.
    void runAt(double time)
    {
        clock.setTime(time);
        scheduler->runDueEvents();
    }

    FakeClock clock;
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* queue = nullptr;
    RecordingRequester requester;
};

// --- EventHelper -----------------------------------------------------------------------------

TEST_F(EventTaskRequestTest, HelperRunsTheLatestScheduledMethodOnce)
{
    EventHelperOwner owner(queue);
    owner.helper.schedule(1.0, &EventHelperOwner::tick);
    EXPECT_EQ(owner.helper.time(), 11.0);
    // Scheduling again first cancels the pending event, so the tick due at 11.0 is gone and only
    // the tock at 10.0 + 2.0 = 12.0 remains.
    owner.helper.schedule(2.0, &EventHelperOwner::tock);
    EXPECT_EQ(owner.helper.time(), 12.0);
    // 11.5 lies between the two due times, so a tick that had survived the replacement would show
    // up here.
    runAt(11.5);
    EXPECT_TRUE(owner.ticks.empty());
    runAt(12.0);
    EXPECT_EQ(owner.ticks, (std::vector<int>{2}));
    EXPECT_FALSE(owner.helper.pending());
    // The helper clears its id and time before it calls the method, so it reads as idle once the
    // event has run.
    EXPECT_EQ(owner.helper.time(), 0.0);
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(EventTaskRequestTest, HelperNamesItsOwnersClassAndLeavesNoEventWhenDestroyed)
{
    {
        EventHelperOwner owner(queue);
        EXPECT_EQ(std::u16string(owner.helper.name().text()), u"EventHelper< class EventHelperOwner >");
        owner.helper.schedule(1.0, &EventHelperOwner::tick);
        // The event is still pending when the scope ends, so it is the helper's destructor that
        // has to remove it.
        EXPECT_FALSE(queue->isEmpty());
    }
    EXPECT_TRUE(queue->isEmpty());
}

// --- DelayTaskRequest ------------------------------------------------------------------------

TEST_F(EventTaskRequestTest, DelayCompletesAfterItsDelay)
{
    DelayTaskRequest delay(queue, 2.5, u"fetch");
    PixTaskRequest* task = delay.taskRequest();
    Name name;
    EXPECT_EQ(std::u16string(task->name(name)), u"fetch[2.500 secs].DelayTaskRequest");
    task->setRequester(&requester);
    task->startRequest();
    runAt(12.49);
    EXPECT_EQ(requester.completes, 0);
    runAt(12.5);
    EXPECT_EQ(requester.completes, 1);
    // Exact comparison of doubles works because 10.0, 2.5 and their sum have exact binary
    // representations.
    EXPECT_EQ(requester.times, (std::vector<double>{12.5}));
    EXPECT_FALSE(delay.pending());

    // Again, with a new delay and the same name.
    delay.setDelay(1.0, nullptr);
    // The null name kept "fetch", while the delay shown in the name follows the new value.
    EXPECT_EQ(std::u16string(task->name(name)), u"fetch[1.000 secs].DelayTaskRequest");
    task->setRequester(&requester);
    task->startRequest();
    // The second start happened with the clock at 12.5, so the new delay of 1.0 ends at 13.5.
    runAt(13.5);
    EXPECT_EQ(requester.completes, 2);
    delay.setDelay(1.0, u"other");
    EXPECT_EQ(std::u16string(task->name(name)), u"other[1.000 secs].DelayTaskRequest");
}

TEST_F(EventTaskRequestTest, CancelledDelayTellsNobody)
{
    DelayTaskRequest delay(queue, 2.5, u"fetch");
    PixTaskRequest* task = delay.taskRequest();
    task->setRequester(&requester);
    task->startRequest();
    runAt(11.0);
    task->cancelRequest();
    EXPECT_FALSE(delay.pending());
    EXPECT_TRUE(queue->isEmpty());
    // Goes well past the original due time of 12.5, so an event left behind by the cancel would
    // have fired.
    runAt(20.0);
    EXPECT_EQ(requester.completes, 0);
}

TEST_F(EventTaskRequestTest, StartingAPendingDelayAgainReplacesIt)
{
    DelayTaskRequest delay(queue, 2.5, u"fetch");
    PixTaskRequest* task = delay.taskRequest();
    task->setRequester(&requester);
    task->startRequest();
    runAt(11.0);
    // The delay counts from this second start: 11.0 + 2.5 = 13.5, replacing the event due at 12.5.
    task->startRequest();
    runAt(12.5);
    EXPECT_EQ(requester.completes, 0);
    runAt(13.5);
    EXPECT_EQ(requester.times, (std::vector<double>{13.5}));
    // A late run shows that the replaced event does not surface afterwards as a second completion.
    runAt(30.0);
    EXPECT_EQ(requester.completes, 1);
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(EventTaskRequestTest, DelayWithoutRequesterIsLoggedNotCalled)
{
    TestLogCapture capture;
    DelayTaskRequest delay(queue, 1.0, u"orphan");
    // No requester was set, so when the event comes due at 11.0 the request has nobody to call and
    // writes a log line instead.
    delay.taskRequest()->startRequest();
    runAt(11.0);
    EXPECT_TRUE(capture.has(u"DelayTaskRequest::onEvent: orphan[1.000 secs].DelayTaskRequest completed with no requester\n", 3));
}

// --- AsynchronizingTaskRequest ---------------------------------------------------------------

TEST_F(EventTaskRequestTest, AsynchronizingStartsFromTheNextTurnEvenWithoutDelay)
{
    ManualRequest inner(&clock);
    PixTaskRequest* outer = NewAsynchronizingTaskRequest(queue, 0.0, &inner);
    Name name;
    EXPECT_EQ(std::u16string(outer->name(name)), u"AsynchronizingTaskRequest");
    // The wrapper registers itself as the inner request's requester on creation, which is how it
    // receives the report to pass on.
    EXPECT_NE(inner.requester, nullptr);
    outer->setRequester(&requester);
    outer->startRequest();
    EXPECT_EQ(inner.starts, 0);
    // The clock has not moved: with delay 0 the event is due at 10.0 at once, but it still needs a
    // run of the queue.
    runAt(10.0);
    EXPECT_EQ(inner.starts, 1);
    EXPECT_EQ(requester.completes, 0);
    // The wrapper frees itself after passing on this report, so outer must not be used from here
    // on.
    inner.requester->onRequestComplete();
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(requester.errors, 0);
}

TEST_F(EventTaskRequestTest, AsynchronizingWaitsItsDelayAndPassesErrorsOn)
{
    ManualRequest inner(&clock);
    PixTaskRequest* outer = NewAsynchronizingTaskRequest(queue, 1.5, &inner);
    outer->setRequester(&requester);
    outer->startRequest();
    runAt(11.4);
    EXPECT_EQ(inner.starts, 0);
    runAt(11.5);
    EXPECT_EQ(inner.startTime, 11.5);
    // Reported by hand after the start at 10.0 + 1.5 = 11.5; code and text must arrive unchanged,
    // and the wrapper is then gone.
    inner.requester->onRequestError(42, u"no route");
    EXPECT_EQ(requester.errors, 1);
    EXPECT_EQ(requester.lastCode, 42);
    EXPECT_EQ(requester.lastText, u"no route");
    EXPECT_EQ(requester.completes, 0);
}

TEST_F(EventTaskRequestTest, AsynchronizingCompletesWhenTheInnerRequestCompletesAtOnce)
{
    ManualRequest inner(&clock);
    // The inner request now reports from within its own start, so the wrapper gets the completion
    // while it is still handling its event.
    inner.completeOnStart = true;
    PixTaskRequest* outer = NewAsynchronizingTaskRequest(queue, 0.5, &inner);
    outer->setRequester(&requester);
    outer->startRequest();
    runAt(10.5);
    EXPECT_EQ(requester.completes, 1);
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(EventTaskRequestTest, CancellingAsynchronizingBeforeItsEventCancelsTheInnerOne)
{
    ManualRequest inner(&clock);
    PixTaskRequest* outer = NewAsynchronizingTaskRequest(queue, 1.0, &inner);
    outer->setRequester(&requester);
    outer->startRequest();
    // Cancelling also frees the wrapper, so outer is invalid afterwards; inner belongs to the test
    // and can still be inspected.
    outer->cancelRequest();
    EXPECT_EQ(inner.cancels, 1);
    EXPECT_TRUE(queue->isEmpty());
    runAt(20.0);
    EXPECT_EQ(inner.starts, 0);
    // Neither counter ever decreases, so a sum of 0 means that neither a completion nor an error
    // was reported.
    EXPECT_EQ(requester.completes + requester.errors, 0);
}

TEST_F(EventTaskRequestTest, AsynchronizingWithoutARequestIsRefused)
{
    // A missing wrapped request or a missing queue gives null instead of a wrapper, so callers
    // have to check the result before using it.
    EXPECT_EQ(NewAsynchronizingTaskRequest(queue, 1.0, nullptr), nullptr);
    ManualRequest inner(&clock);
    EXPECT_EQ(NewAsynchronizingTaskRequest(nullptr, 1.0, &inner), nullptr);
}

}  // namespace
