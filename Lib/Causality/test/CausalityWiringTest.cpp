// The causality seen by event handlers and by requests of the kernel's request container.
#include "CausalityTestSupport.h"

#include "VirtualClock.h"

#include "Causality/CausalityScopes.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "ZamtaText/Name.h"

#include <functional>

namespace {

// Records the current causality at each event before running the optional action, and counts how
// often its name is asked for.
class Handler final : public PiEventHandler
{
public:
    void onEvent(unsigned) override
    {
        seen.push_back(GetCurrentCausality());
        if (action)
            action();
    }
    Name name() override
    {
        ++names;
        return Name(u"tick");
    }
    std::vector<PixCausalityRef*> seen;
    int names = 0;
    std::function<void()> action;
};

class WiringTest : public CausalityFixture
{
protected:
    // The event queue has its own clock, so a test can make events due without moving the frozen
    // clock of the causalities.
    void SetUp() override
    {
        CausalityFixture::SetUp();
        events = NewEventScheduler();
        events->setTimeClock(&eventClock);
        events->setCapacity(16);
        queue = events->eventQueue();
    }
    // Deletes the event scheduler first, while the factory behind any causality its events still
    // hold is alive.
    void TearDown() override
    {
        events->deleteMe();
        CausalityFixture::TearDown();
    }
    bool Contains(const std::string& text) { return ReportText(report).find(text) != std::string::npos; }

    VirtualClock eventClock{0.0};
    PoEventScheduler* events = nullptr;
    PiEventQueue* queue = nullptr;
};

TEST_F(WiringTest, EventsRunInTheCausalityThatAddedThem)
{
    Handler handler;
    PixCausality* c = factory->newCausality(u"adder", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    PixCausalityRef* previous = r->switchTo();
    // Added while r's causality is current, so the queue takes a reference of its own, named after
    // the handler: tick becomes tick.event in the report.
    queue->addEvent(&handler, 1.0);
    previous->switchTo();
    queue->addEvent(&handler, 2.0);  // added with no causality current
    EXPECT_TRUE(Contains("'tick.event' (0.00 secs)"));

    // The value that stands for no current causality; the tests compare with it and do not assume
    // it is null.
    PixCausalityRef* none = GetCurrentCausality();
    eventClock.now = 5.0;
    events->runDueEvents();
    ASSERT_EQ(handler.seen.size(), 2u);
    // The handler sees the causality's own reference, not the r that was switched to.
    EXPECT_EQ(handler.seen[0], r->causality());
    EXPECT_EQ(handler.seen[1], none);
    EXPECT_TRUE(factory->isAnonymous());
    EXPECT_FALSE(Contains("tick.event"));  // the event's reference went with the call
    PixCausalityRef* last = r->switchTo();
    r->release();
    last->switchTo();
}

// Three adds cover three cases: none current, one current, and an event already late. The name
// count rises by exactly one each time.
TEST_F(WiringTest, EveryAddAsksForTheNameOnceWithOrWithoutACausality)
{
    Handler handler;
    queue->addEvent(&handler, 1.0);
    EXPECT_EQ(handler.names, 1);
    {
        AutoCausality scope(factory, u"named");
        queue->addEvent(&handler, 2.0);
    }
    EXPECT_EQ(handler.names, 2);
    // The scope has ended, but the queued event still holds its causality, so the report lists the
    // reference.
    EXPECT_TRUE(Contains("'tick.event'"));
    // A late event carries no causality either.
    eventClock.now = 10.0;
    queue->addEvent(&handler, 3.0);
    EXPECT_EQ(handler.names, 3);

    PixCausalityRef* none = GetCurrentCausality();
    events->runDueEvents();
    ASSERT_EQ(handler.seen.size(), 3u);
    EXPECT_EQ(handler.seen[0], none);
    EXPECT_NE(handler.seen[1], none);
    EXPECT_EQ(handler.seen[2], none);
    EXPECT_EQ(GetCurrentCausality(), none);
}

TEST_F(WiringTest, AutoCausalityHeldByAnEventCompletesAfterItRunsAndIsReaped)
{
    Handler handler;
    // Checked from inside the event, since click is current again only while the handler runs.
    handler.action = [&] { EXPECT_TRUE(Contains("<TD>Current:</TD><TD>click</TD>")); };
    {
        AutoCausality scope(factory, u"click");
        queue->addEvent(&handler, 1.0);
    }
    // The event's reference keeps the causality running: the end of the scope alone does not
    // complete it.
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>1</TD><TD>Pending Complete:</TD><TD>0</TD>"));
    eventClock.now = 1.0;
    events->runDueEvents();
    EXPECT_EQ(handler.seen.size(), 1u);
    // Released after the call, completed, and reaped by the queue.
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>0</TD><TD>Pending Complete:</TD><TD>0</TD>"));
}

TEST_F(WiringTest, RemovedEventReleasesItsReference)
{
    Handler handler;
    unsigned id;
    {
        AutoCausality scope(factory, u"dropped");
        id = queue->addEvent(&handler, 1.0);
    }
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>1</TD>"));
    queue->removeEvent(id);
    // Removing the event drops the reference and leaves the causality pending complete. Unlike a
    // run of the queue, removal does not reap it, so the test does that itself.
    EXPECT_TRUE(Contains("<TD>Pending Complete:</TD><TD>1</TD>"));
    scheduler->reapCompleted();
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>0</TD>"));
}

// An inner request that completes when told.
class ManualRequest final : public PixTaskRequest
{
public:
    // Only notes where it was started; it stays open until the test calls onRequestComplete on its
    // requester.
    void startRequest() override { startedIn = GetCurrentCausality(); }
    void cancelRequest() override { cancelled = true; }
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"manual");
        return buffer.text();
    }
    PixRequester* requester = nullptr;
    PixCausalityRef* startedIn = nullptr;
    bool cancelled = false;
};

TEST_F(WiringTest, ContainerStartsInnerRequestsInTheStartersCausality)
{
    // With a limit of 1 the second request has to wait for the first, which separates its real
    // start from the call to startRequest.
    PixTaskRequestAdapter* adapter = NewRateLimitTaskRequestAdapter(nullptr, 1);
    ManualRequest first, second;
    PixTaskRequest* a = adapter->adaptTaskRequest(&first);
    PixTaskRequest* b = adapter->adaptTaskRequest(&second);
    RecordingRequester ra, rb;
    a->setRequester(&ra);
    b->setRequester(&rb);
    PixCausality* c = factory->newCausality(u"starter", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    PixCausalityRef* previous = r->switchTo();
    a->startRequest();
    b->startRequest();  // waits for the first
    previous->switchTo();
    EXPECT_EQ(first.startedIn, r->causality());
    EXPECT_TRUE(Contains("'MultiRequestContainerTaskRequestAdapter::Request::startRequest'"));
    // The test has already switched back, so the causality the second request sees must have been
    // kept by the container.
    first.requester->onRequestComplete();  // the second starts now, still in the starter's causality
    EXPECT_EQ(second.startedIn, r->causality());
    EXPECT_TRUE(factory->isAnonymous());
    // The container's reference lasts until the waiting request starts, not until it completes:
    // second is still open here.
    EXPECT_FALSE(Contains("MultiRequestContainerTaskRequestAdapter"));
    second.requester->onRequestComplete();
    EXPECT_EQ(ra.completed + rb.completed, 2);
    adapter->deleteMe();
    PixCausalityRef* last = r->switchTo();
    r->release();
    last->switchTo();
}

}  // namespace
