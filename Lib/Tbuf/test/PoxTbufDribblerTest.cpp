/*
 * Runs the dribbler, which queues buffer chains and passes them to a sink, against a virtual
 * clock, so that rate limits are tested without waiting. A recording sink takes or refuses what it
 * is offered and can run a hook in the middle of an offer. A refused buffer stays queued until the
 * sink reports ready through the listener the dribbler registered with it. The fixture compares
 * block and buffer counts before and after each test, and expects no timer to be left in the event
 * queue.
 */
#include "EventApi/PoEventScheduler.h"

#include "VirtualClock.h"
#include "Tbuf/PoxTbufDribbler.h"
#include "Tbuf/PoTbufChain.h"
#include "TbufTestHelpers.h"
#include "TimeApi/PiTimeClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Keeps what it takes; refuses while refuse is set; runs onTbuf (if any) inside doTbuf.
class RecordingSink final : public PiTbufSink
{
public:
    // Answering true takes ownership of the buffer; false leaves it with the caller. The hook runs
    // after the offer is counted and before refuse is read, so a hook can decide the answer to the
    // very offer it sees. The next pointer is cleared before the buffer goes onto the sink's own
    // chain, so that no old link comes along.
    bool doTbuf(PoTbuf* tbuf) override
    {
        ++offers;
        offered.push_back(tbuf);
        if (onTbuf)
            onTbuf(tbuf);
        if (refuse)
            return false;
        tbuf->setNext(nullptr);
        TbufChainAppend(&kept, PoTbufChain::fromTbuf(tbuf));
        lengths.push_back(tbuf->length());
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener* l) override { listener = l; }
    Name name() override { return Name(u"RecordingSink"); }

    // Frees what was kept. Code that deletes the chain earlier has to set kept to null, or it
    // would be freed twice.
    ~RecordingSink() { TbufChainDelete(kept, TBUF_HERE); }

    // Bytes taken since the last call.
    u32 takeCount()
    {
        u32 n = 0;
        for (u32 l : lengths)
            n += l;
        lengths.clear();
        return n;
    }

    bool refuse = false;
    int offers = 0;
    std::vector<PoTbuf*> offered;
    std::vector<u32> lengths;
    PoTbufChain* kept = nullptr;
    PiTbufSinkListener* listener = nullptr;
    std::function<void(PoTbuf*)> onTbuf;
};

class Drained final : public PixTbufDribblerDrainedListener
{
public:
    void tbufDribblerDrained(PoxTbufDribbler* d) override
    {
        ++calls;
        if (action)
            action(d);
    }
    int calls = 0;
    std::function<void(PoxTbufDribbler*)> action;
};

// A chain of buffers of the given sizes, counting bytes on from first.
PoTbufChain* ChainOf(std::initializer_list<u32> sizes, u8 first = 0)
{
    PoTbufChain* chain = nullptr;
    u8 next = first;
    for (u32 n : sizes) {
        PoTbuf* t = NewTbuf();
        t->addTail(FilledBlock(n, next));
        next = static_cast<u8>(next + n);
        TbufChainAppend(&chain, MakeTbufChain(t));
    }
    return chain;
}

class DribblerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before anything is created, so that TearDown can expect exactly these counts
        // again.
        blocksBefore = BlocksInUse();
        tbufsBefore = DefaultTbufMan()->tbufsInUse();
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        scheduler->setCapacity(16);
        dribbler = NewTbufDribbler();
        dribbler->setEventQueue(scheduler->eventQueue());
    }
    void TearDown() override
    {
        // The dribbler goes first, because its deletion removes its timer and the queue is checked
        // for being empty right after. Tests that delete it themselves set the pointer to null.
        if (dribbler)
            dribbler->deleteMe();
        EXPECT_TRUE(scheduler->eventQueue()->isEmpty());
        scheduler->deleteMe();
        TbufChainDelete(sink.kept, TBUF_HERE);
        // The sink is a member and is destroyed after TearDown, so its destructor must find
        // nothing left to free.
        sink.kept = nullptr;
        EXPECT_EQ(BlocksInUse(), blocksBefore);
        EXPECT_EQ(DefaultTbufMan()->tbufsInUse(), tbufsBefore);
    }

    // Moves the clock to t and runs what is due.
    void runTo(double t)
    {
        // The clock is set first, since what counts as due depends on its time.
        clock.setTime(t);
        scheduler->runDueEvents();
    }

    VirtualClock clock{100.0};
    PoEventScheduler* scheduler = nullptr;
    PoxTbufDribbler* dribbler = nullptr;
    RecordingSink sink;
    int blocksBefore = 0;
    unsigned tbufsBefore = 0;
};

TEST_F(DribblerTest, UnlimitedPassesEverythingInOrderAndTellsDrained)
{
    Drained drained;
    dribbler->setDrainedNotify(&drained);
    EXPECT_EQ(drained.calls, 1);  // the empty queue counts as drained

    dribbler->addTbufChain(ChainOf({10, 20, 30}));
    EXPECT_EQ(dribbler->bytesQueued(), 60u);  // no sink yet
    EXPECT_EQ(drained.calls, 1);

    dribbler->setTbufSink(&sink);
    // The dribbler registers itself with the sink, and passing null as the sink further down
    // withdraws that again.
    EXPECT_EQ(sink.listener, dynamic_cast<PiTbufSinkListener*>(dribbler));
    EXPECT_EQ(sink.lengths, (std::vector<u32>{10, 20, 30}));
    EXPECT_EQ(BytesOf(sink.kept), Counting(60));
    EXPECT_EQ(dribbler->bytesQueued(), 0u);
    EXPECT_EQ(drained.calls, 2);

    // The dribbler's own sink face queues and passes at once.
    EXPECT_TRUE(dribbler->tbufSink()->doTbuf(BufferOf({5})));
    EXPECT_EQ(sink.lengths.back(), 5u);
    EXPECT_EQ(drained.calls, 3);

    dribbler->setTbufSink(nullptr);
    EXPECT_EQ(sink.listener, nullptr);
}

TEST_F(DribblerTest, RateLimitPassesAllowancePerInterval)
{
    dribbler->setTbufSink(&sink);
    dribbler->setRateLimit(0.25, 206);
    dribbler->addTbufChain(ChainOf({400, 600}));

    // The first allowance passes at once, when the chain is added, without waiting for an interval
    // to end.
    std::vector<u32> perStep{sink.takeCount()};
    for (int i = 1; i <= 5; ++i) {
        runTo(100.0 + 0.25 * i - 0.01);  // nothing is due before the interval ends
        EXPECT_EQ(sink.takeCount(), 0u) << i;
        runTo(100.0 + 0.25 * i);
        perStep.push_back(sink.takeCount());
    }
    // Four allowances of 206 make 824 and leave 176 of the 1000 bytes. The second one takes 194
    // bytes from the first buffer and 12 from the next, so the step adds up the lengths of several
    // buffers.
    EXPECT_EQ(perStep, (std::vector<u32>{206, 206, 206, 206, 176, 0}));
    EXPECT_EQ(BytesOf(sink.kept), Counting(1000));
    EXPECT_EQ(dribbler->bytesQueued(), 0u);

    // The timer keeps running with the limit: a later chain gets a fresh allowance.
    runTo(101.75);
    dribbler->addTbufChain(ChainOf({300}));
    // The 300 bytes split into 206 now and 94 when the next interval starts at 102.0.
    EXPECT_EQ(sink.takeCount(), 206u);
    runTo(102.0);
    EXPECT_EQ(sink.takeCount(), 94u);
}

TEST_F(DribblerTest, SmallQueueWithinAllowancePassesAtOnce)
{
    Drained drained;
    dribbler->setTbufSink(&sink);
    dribbler->setRateLimit(1.0, 100);
    dribbler->setDrainedNotify(&drained);
    // Setting the listener on an empty queue already calls it once, so the test counts from here.
    const int drainedBefore = drained.calls;
    dribbler->addTbufChain(ChainOf({30, 40}));
    EXPECT_EQ(sink.takeCount(), 70u);
    EXPECT_EQ(drained.calls, drainedBefore + 1);
    dribbler->addTbufChain(ChainOf({50}, 70));  // 30 left this interval
    // 70 of the 100 bytes were used, so the 50-byte buffer is split: 30 pass now and 20 wait for
    // the next interval.
    EXPECT_EQ(sink.takeCount(), 30u);
    EXPECT_EQ(dribbler->bytesQueued(), 20u);
    runTo(101.0);
    EXPECT_EQ(sink.takeCount(), 20u);
    EXPECT_EQ(BytesOf(sink.kept), Counting(120));
}

TEST_F(DribblerTest, RefusalKeepsQueueAndReadyResumesFromSameBuffer)
{
    dribbler->addTbufChain(ChainOf({10, 20, 30}));
    sink.refuse = true;
    dribbler->setTbufSink(&sink);
    // One refusal stops the passing; the other two buffers are not offered. The refused one still
    // counts among the queued bytes.
    ASSERT_EQ(sink.offers, 1);
    PoTbuf* first = sink.offered[0];
    EXPECT_EQ(dribbler->bytesQueued(), 60u);
    EXPECT_EQ(sink.takeCount(), 0u);

    // Still refusing: the same buffer comes again.
    sink.listener->tbufSinkReady(&sink);
    ASSERT_EQ(sink.offers, 2);
    EXPECT_EQ(sink.offered[1], first);

    // Take one, then refuse the next.
    sink.refuse = false;
    // Offer 3 is taken and offer 4 refused, since the count has already gone up when the hook
    // runs.
    sink.onTbuf = [&](PoTbuf*) { sink.refuse = sink.offers >= 4; };
    sink.listener->tbufSinkReady(&sink);
    EXPECT_EQ(sink.offered[2], first);
    EXPECT_EQ(sink.lengths, (std::vector<u32>{10}));
    EXPECT_EQ(dribbler->bytesQueued(), 50u);

    // Clearing refuse alone would not do: with the hook in place, the next offer would set it
    // again.
    sink.onTbuf = nullptr;
    sink.refuse = false;
    sink.listener->tbufSinkReady(&sink);
    EXPECT_EQ(BytesOf(sink.kept), Counting(60));
    EXPECT_EQ(dribbler->bytesQueued(), 0u);

    // Appends after a refusal land behind the refused buffer.
    sink.refuse = true;
    dribbler->addTbufChain(ChainOf({4}));
    dribbler->addTbufChain(ChainOf({5}));
    dribbler->addTbuf(BufferOf({6}));
    EXPECT_EQ(dribbler->bytesQueued(), 15u);
    sink.refuse = false;
    sink.lengths.clear();
    sink.listener->tbufSinkReady(&sink);
    EXPECT_EQ(sink.lengths, (std::vector<u32>{4, 5, 6}));
}

TEST_F(DribblerTest, RefusalUnderRateLimitKeepsAllowance)
{
    dribbler->setRateLimit(0.5, 50);
    dribbler->addTbufChain(ChainOf({120}));
    sink.refuse = true;
    dribbler->setTbufSink(&sink);
    EXPECT_EQ(sink.offers, 1);
    EXPECT_EQ(sink.offered[0]->length(), 50u);  // the head was cut at the allowance
    // The 50 bytes cut off for the sink are still part of the queue, so the count stays at 120
    // after the refusal.
    EXPECT_EQ(dribbler->bytesQueued(), 120u);

    sink.refuse = false;
    sink.listener->tbufSinkReady(&sink);
    // The refused offer did not use up the allowance, so the 50 bytes pass at once when the sink
    // is ready. They are not passed on top of a fresh 50 either: the next bytes wait until 100.5.
    EXPECT_EQ(sink.takeCount(), 50u);
    runTo(100.5);
    EXPECT_EQ(sink.takeCount(), 50u);
    runTo(101.0);
    EXPECT_EQ(sink.takeCount(), 20u);
    EXPECT_EQ(BytesOf(sink.kept), Counting(120));
}

TEST_F(DribblerTest, SinkDeletingDribblerInsideDoTbuf)
{
    struct Case
    {
        const char* what;
        bool limited;
        bool refuse;
    };
    for (const Case& c : {Case{"unlimited, taken", false, false}, Case{"unlimited, refused", false, true},
                          Case{"limited, taken", true, false}, Case{"limited, refused", true, true}}) {
        SCOPED_TRACE(c.what);
        RecordingSink killer;
        PoxTbufDribbler* d = NewTbufDribbler();
        d->setEventQueue(scheduler->eventQueue());
        if (c.limited)
            d->setRateLimit(0.25, 15);
        d->addTbufChain(ChainOf({10, 20, 30}));
        killer.refuse = c.refuse;
        // The dribbler is deleted while its own call to the sink is still running. When doTbuf
        // returns it must not touch its members or offer another buffer, whatever the answer was.
        // With a refusal, the buffer on offer must be freed as well, which the counts below check.
        killer.onTbuf = [&](PoTbuf*) { d->deleteMe(); };
        d->setTbufSink(&killer);
        EXPECT_EQ(killer.offers, 1);  // it stopped at once
        EXPECT_EQ(killer.listener, nullptr);
        EXPECT_TRUE(scheduler->eventQueue()->isEmpty());  // its timer went with it
        TbufChainDelete(killer.kept, TBUF_HERE);
        killer.kept = nullptr;
        EXPECT_EQ(BlocksInUse(), blocksBefore);
        EXPECT_EQ(DefaultTbufMan()->tbufsInUse(), tbufsBefore);
    }
}

TEST_F(DribblerTest, DrainedListenerMayDeleteDribbler)
{
    Drained drained;
    dribbler->setTbufSink(&sink);
    dribbler->addTbufChain(ChainOf({8}));
    drained.action = [&](PoxTbufDribbler* d) {
        d->deleteMe();
        dribbler = nullptr;
    };
    // The queue is already empty, so the listener is called from inside this call and the dribbler
    // is gone when it returns.
    dribbler->setDrainedNotify(&drained);
    EXPECT_EQ(drained.calls, 1);
    EXPECT_EQ(dribbler, nullptr);
    EXPECT_EQ(sink.listener, nullptr);
}

TEST_F(DribblerTest, DeleteWithQueueAndTimerFreesEverything)
{
    dribbler->setRateLimit(0.25, 10);
    dribbler->setTbufSink(&sink);
    dribbler->addTbufChain(ChainOf({100, 100}));
    EXPECT_EQ(sink.takeCount(), 10u);
    EXPECT_FALSE(scheduler->eventQueue()->isEmpty());
    dribbler->deleteMe();
    dribbler = nullptr;
    EXPECT_EQ(sink.listener, nullptr);
    // TearDown checks that the timer and the queued buffers are gone.
}

TEST_F(DribblerTest, ClearDropsQueue)
{
    dribbler->addTbufChain(ChainOf({100, 100}));
    dribbler->clear();
    EXPECT_EQ(dribbler->bytesQueued(), 0u);
    dribbler->setTbufSink(&sink);
    // The sink arrives after the queue was cleared, so there is nothing to offer.
    EXPECT_EQ(sink.offers, 0);
}

TEST_F(DribblerTest, RateLimitNeedsPositiveInterval)
{
    dribbler->setRateLimit(0.0, 10);
    dribbler->setRateLimit(-1.0, 10);
    dribbler->setTbufSink(&sink);
    dribbler->addTbufChain(ChainOf({100}));
    // An interval of zero or less is ignored as a whole: the limit of 10 does not apply and no
    // timer is started.
    EXPECT_EQ(sink.takeCount(), 100u);  // still unlimited
    EXPECT_TRUE(scheduler->eventQueue()->isEmpty());
}

}  // namespace
