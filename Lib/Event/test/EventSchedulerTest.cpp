/*
 * Drives the event scheduler and its queue on a fake clock, mostly through a fixture that makes a
 * fresh scheduler for each test and sets its capacity on request. A test adds events, then moves
 * the clock itself or lets the run loops sleep it forward, and compares the ids that recording
 * handlers were called with. The event tree is seen only through the text of dump(), caught by a
 * log capture and compared line by line or parsed. Two randomised tests hold the scheduler against
 * an ordered model and against the tree's own rules, and others add, remove or run events from
 * further threads.
 */
#include "Causality/PixCausality.h"
#include "EventApi/PoEventScheduler.h"
#include "EventTestSupport.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

// A causality factory that hands out one reference on a causality of its own and records the
// names it was asked for; the reference's switch makes it current and returns the previous one.
class FakeCausalityFactory final : public PixCausalityFactory
{
public:
    // Both Refs of the factory share one slot, the factory's current field, through current_. That
    // is what lets a switch made on either of them show up in the factory.
    class Ref final : public PixCausalityRef
    {
    public:
        explicit Ref(PixCausalityRef** current) : current_(current) {}
        PixCausalityRef* causality() override { return this; }
        // The caller gets the previous reference back, so it can restore the old state by
        // switching to that one afterwards.
        PixCausalityRef* switchTo() override
        {
            PixCausalityRef* previous = *current_;
            *current_ = this;
            return previous;
        }
        Block* block(const WChar*) override { return nullptr; }
        // Only counts. The Ref is a member of the factory, so releasing it must not delete
        // anything.
        void release() override { ++releases; }
        int releases = 0;

    private:
        PixCausalityRef** current_;
    };

    // This and the other calls that return null or do nothing are there to satisfy the interface;
    // the tests look only at isAnonymous and currentRef.
    PixCausality* newCausality(const WChar*, CausalityCompleteMode) override { return nullptr; }
    PixCausalityRef* newAutoCausalityRef(const WChar*, const WChar*) override { return nullptr; }
    PixCausality* newCausalityFromChannel(PixCausalityChannel*, const WChar*, CausalityCompleteMode) override
    {
        return nullptr;
    }
    PixCausalityFork* fork(PixCausalityChannel*, int, const WChar*) override { return nullptr; }
    PixCausalityState* hookState(const StringId&, bool) override { return nullptr; }
    bool isAnonymous() override { return anonymous; }
    void addHook(const StringId&, PixCausalityHook*) override {}
    void removeHook(PixCausalityHook*) override {}
    void deleteMe() override {}
    // Hands out the same Ref for each request, so its releases count adds up over all events of a
    // test.
    PixCausalityRef* currentRef(const WChar* name) override
    {
        names.emplace_back(name);
        return &ref;
    }

    bool anonymous = false;
    std::vector<std::u16string> names;
    // Points at a member declared further down, which is fine because only its address is taken
    // here. The three members refer to each other by address, so a copied factory would still
    // point into the one it was copied from.
    PixCausalityRef* current = &none;
    Ref none{&current};
    Ref ref{&current};
};

// Owns one scheduler per test, running on the fixture's clock. Handlers are locals of the test
// body and are gone before TearDown deletes the scheduler.
class EventSchedulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
    }
    void TearDown() override { scheduler->deleteMe(); }

    // Sets the capacity before handing out the queue. The scheduler holds two records more than
    // the number given: queue(0) takes two events and queue(20) takes 22, so tests that count
    // records pass Records - 2.
    PiEventQueue* queue(unsigned capacity)
    {
        scheduler->setCapacity(capacity);
        return scheduler->eventQueue();
    }

    // Dump lines (without the header) as logged.
    std::vector<std::u16string> dumpLines()
    {
        // The capture has to exist before dump() logs. In the lines, path is a tree position in
        // hexadecimal, with the root at 1 and the children of p at 2p and 2p + 1. "Zombie" marks a
        // cancelled record, "**zombie_**" the placeholder a run event left, and "**out of range**"
        // a right child that does not exist.
        TestLogCapture capture;
        scheduler->dump();
        std::vector<std::u16string> lines = capture.messages(4);
        // With nothing logged there is no header to drop, and erasing begin() of an empty vector
        // would be undefined.
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    }

    // Returns the header from " dump:" on, because the part before it is not fixed text. With no
    // log line the result is empty; a header without " dump:" makes substr throw and so fails the
    // test.
    std::u16string dumpHeader()
    {
        TestLogCapture capture;
        scheduler->dump();
        std::vector<std::u16string> lines = capture.messages(4);
        if (lines.empty())
            return u"";
        const std::u16string& h = lines.front();
        return h.substr(h.find(u" dump:"));
    }

    FakeClock clock;
    PoEventScheduler* scheduler = nullptr;
};

// Running the only event leaves its place in the tree as a placeholder, so the dump still counts
// one node. isEmpty() then changes the tree as well as answering, which is why the dumps are taken
// on both sides of it.
TEST_F(EventSchedulerTest, SingleRunLeavesPlaceholderThatIsEmptyClears)
{
    PiEventQueue* q = queue(10);
    RecordingHandler a(u"A", &clock);
    clock.setTime(5.0);
    const unsigned id = q->addEvent(&a, 5.0);
    EXPECT_EQ(id, 0x20000u);  // index 0, generation 2

    // An arbitrary start value, so that the -1.0 below must have been written by the call. It
    // means an event was run and there is nothing to wait for.
    double wait = 123.0;
    ASSERT_TRUE(scheduler->runNextEvent(&wait));
    EXPECT_EQ(wait, -1.0);
    ASSERT_EQ(a.ids, std::vector<unsigned>{id});

    EXPECT_EQ(dumpHeader(), u" dump: 1 nodes\n");
    EXPECT_EQ(dumpLines(), std::vector<std::u16string>{u"  path=1 **zombie_** Zombie\n"});

    EXPECT_TRUE(q->isEmpty());
    EXPECT_EQ(dumpHeader(), u" dump: 0 nodes\n");
    EXPECT_FALSE(scheduler->runNextEvent(&wait));
    EXPECT_EQ(wait, -1.0);  // unchanged when empty
}

// A new event rises only past a parent that is due strictly later. B (5.0) stays at position 2
// under A (5.0); C (4.0) arrives at position 3, beats A and swaps with it, so A ends at 3.
TEST_F(EventSchedulerTest, EqualTimesDoNotDisplaceOnInsertion)
{
    PiEventQueue* q = queue(10);
    RecordingHandler a(u"A"), b(u"B"), c(u"C");
    q->addEvent(&a, 5.0);
    q->addEvent(&b, 5.0);
    q->addEvent(&c, 4.0);
    EXPECT_EQ(dumpLines(), (std::vector<std::u16string>{
                               u"  path=1 id=20002 time=4.000: C\n",
                               u"    path=2 id=20001 time=5.000: B\n",
                               u"    path=3 id=20000 time=5.000: A\n",
                           }));
    // B at position 2 kept A at the root until C came.
    clock.setTime(5.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(a.ids.size() + b.ids.size() + c.ids.size(), 3u);
}

// Equal times, a cancelled record that stays in the tree and adds and removals from inside a
// running event, worked by hand through the insertion and root removal: the tree after each step
// as the dump shows it, and the order in which the events run (equal times not in adding order).
TEST_F(EventSchedulerTest, EqualTimesCancelsAndAddsFromARunningEventKeepTheTreeAndOrder)
{
    PiEventQueue* q = queue(10);
    std::vector<std::u16string> order;
    RecordingHandler a(u"A"), b(u"B"), c(u"C"), d(u"D"), e(u"E"), f(u"F"), g(u"G");
    // Each handler appends its own name when run. h is copied into the lambda because the loop
    // variable is gone by then, while order is shared by reference.
    for (RecordingHandler* h : {&a, &b, &c, &d, &e, &f, &g})
        h->action = [h, &order](unsigned) { order.push_back(h->name().text()); };
    const unsigned idA = q->addEvent(&a, 5.0);
    const unsigned idB = q->addEvent(&b, 5.0);
    const unsigned idC = q->addEvent(&c, 3.0);
    const unsigned idD = q->addEvent(&d, 5.0);
    const unsigned idE = q->addEvent(&e, 4.0);
    // A sits at position 3 by now, having been pushed down by C. Cancelling leaves the record
    // there with its time of 5.0, so F (6.0), added next at position 6, stays below it.
    q->removeEvent(idA);
    const unsigned idF = q->addEvent(&f, 6.0);
    EXPECT_EQ(dumpLines(), (std::vector<std::u16string>{
                               u"  path=1 id=20002 time=3.000: C\n",
                               u"    path=2 id=20004 time=4.000: E\n",
                               u"      path=4 id=20003 time=5.000: D\n",
                               u"      path=5 id=20001 time=5.000: B\n",
                               u"    path=3 Zombie\n",
                               u"      path=6 id=20005 time=6.000: F\n",
                               u"      path=7 **out of range** NULL\n",
                           }));

    // C, running, adds G (which fills the placeholder C left) and removes F.
    unsigned idG = EventIdNull;
    // Replaces the action set in the loop, so it has to record "C" itself. When it runs, C has
    // already left the root: E rose to 1, B rose to 2 on the tie with D, and the hole is at 5. G
    // (4.0) enters there, passes B (5.0) and stops under E (4.0), its equal.
    c.action = [&](unsigned) {
        order.push_back(u"C");
        idG = q->addEvent(&g, 4.0);
        q->removeEvent(idF);
    };
    clock.setTime(3.0);
    double wait = 0.0;
    ASSERT_TRUE(scheduler->runNextEvent(&wait));
    EXPECT_EQ(wait, -1.0);
    // Index 6, generation 2: a record not used before, since A to F took indices 0 to 5.
    EXPECT_EQ(idG, 0x20006u);
    EXPECT_EQ(dumpHeader(), u" dump: 6 nodes\n");
    EXPECT_EQ(dumpLines(), (std::vector<std::u16string>{
                               u"  path=1 id=20004 time=4.000: E\n",
                               u"    path=2 id=20006 time=4.000: G\n",
                               u"      path=4 id=20003 time=5.000: D\n",
                               u"      path=5 id=20001 time=5.000: B\n",
                               u"    path=3 Zombie\n",
                               u"      path=6 Zombie\n",
                               u"      path=7 **out of range** NULL\n",
                           }));

    // E's hole sinks to the right on the tie of D and B; the placeholder is at 5.
    clock.setTime(10.0);
    // E leaves the root, G rises from 2 to 1 and B from 5 to 2, which puts the hole back at 5.
    ASSERT_TRUE(scheduler->runNextEvent(&wait));
    EXPECT_EQ(dumpLines(), (std::vector<std::u16string>{
                               u"  path=1 id=20006 time=4.000: G\n",
                               u"    path=2 id=20001 time=5.000: B\n",
                               u"      path=4 id=20003 time=5.000: D\n",
                               u"      path=5 **zombie_** Zombie\n",
                               u"    path=3 Zombie\n",
                               u"      path=6 Zombie\n",
                               u"      path=7 **out of range** NULL\n",
                           }));
    // G's removal first fills the placeholder from the end (F and E go), then sinks to the right
    // on the tie of B and the cancelled A.
    ASSERT_TRUE(scheduler->runNextEvent(&wait));
    // Two nodes fewer than before: the cancelled F at position 6 and the placeholder at 5 were
    // both at the end and are cut off.
    EXPECT_EQ(dumpHeader(), u" dump: 4 nodes\n");
    EXPECT_EQ(dumpLines(), (std::vector<std::u16string>{
                               u"  path=1 Zombie\n",
                               u"    path=2 id=20001 time=5.000: B\n",
                               u"      path=4 id=20003 time=5.000: D\n",
                               u"      path=5 **out of range** NULL\n",
                               u"    path=3 **zombie_** Zombie\n",
                           }));
    // The cancelled root goes (D fills the placeholder and rises), D runs, and B is left alone.
    ASSERT_TRUE(scheduler->runNextEvent(&wait));
    EXPECT_EQ(dumpLines(), std::vector<std::u16string>{u"  path=1 id=20001 time=5.000: B\n"});
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    // B was added before D with the same time but runs after it, so callers cannot rely on adding
    // order among equal times.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"C", u"E", u"G", u"D", u"B"}));
    EXPECT_EQ(c.ids, std::vector<unsigned>{idC});
    EXPECT_EQ(e.ids, std::vector<unsigned>{idE});
    EXPECT_EQ(g.ids, std::vector<unsigned>{idG});
    EXPECT_EQ(d.ids, std::vector<unsigned>{idD});
    EXPECT_EQ(b.ids, std::vector<unsigned>{idB});
    EXPECT_TRUE(a.ids.empty());
    EXPECT_TRUE(f.ids.empty());
    EXPECT_TRUE(q->isEmpty());
    EXPECT_EQ(dumpHeader(), u" dump: 0 nodes\n");
}

// A late event is accepted with a warning and runs on the next call. A time that cannot be used at
// all gives EventIdNull or Error instead, with nothing logged at priorities 2 and 3.
TEST_F(EventSchedulerTest, PastEventsWarnAndRunInvalidTimesAreRefused)
{
    PiEventQueue* q = queue(10);
    RecordingHandler h(u"late");
    clock.setTime(10.0);
    {
        TestLogCapture capture;
        // Due at 8.0 with the clock at 10.0, hence the 2.0 seconds in the message.
        const unsigned id = q->addEvent(&h, 8.0);
        EXPECT_NE(id, EventIdNull);
        EXPECT_TRUE(capture.has(
            u"EventScheduler::addEvent: late asked for an event to be scheduled 2.0 seconds in the past\n", 3));
    }
    double wait = 0.0;
    EXPECT_TRUE(scheduler->runNextEvent(&wait));
    EXPECT_EQ(h.ids.size(), 1u);

    // A negative time, one far too large and one that is not a number; both ways of adding must
    // refuse each of them.
    for (double t : {-1.0, 1e20, std::nan("")}) {
        TestLogCapture capture;
        EXPECT_EQ(q->addEvent(&h, t), EventIdNull) << t;
        // Starts as a non-null value to prove that a failed add overwrites the caller's id with
        // EventIdNull.
        unsigned id = 7;
        EXPECT_EQ(q->addEventThreadSafe(&h, t, StringId(u"ts"), &id), Error);
        EXPECT_EQ(id, EventIdNull);
        EXPECT_TRUE(capture.messages(2).empty() && capture.messages(3).empty()) << t;
    }
    EXPECT_TRUE(q->isEmpty());
}

// With both records in use the third add returns EventIdNull, logs one message at priority 2 and
// dumps the tree at priority 4, so the log shows what filled the queue.
TEST_F(EventSchedulerTest, FreeListExhaustionLogsAndDumps)
{
    PiEventQueue* q = queue(0);  // two records
    RecordingHandler a(u"A"), b(u"B"), c(u"C");
    EXPECT_EQ(q->addEvent(&a, 1.0), 0x20000u);
    EXPECT_EQ(q->addEvent(&b, 2.0), 0x20001u);
    // Started only after the two adds that succeed, so the captured lines belong to the failing
    // one.
    TestLogCapture capture;
    EXPECT_EQ(q->addEvent(&c, 3.0), EventIdNull);
    EXPECT_TRUE(capture.has(
        u"tag=cc444e69 EventScheduler::addEvent: CANNOT ADD EVENT BECAUSE THE FREE LIST IS EMPTY!\n", 2));
    std::vector<std::u16string> dump = capture.messages(4);
    ASSERT_EQ(dump.size(), 4u);
    EXPECT_EQ(dump[0].substr(0, 15), u"EventScheduler ");
    EXPECT_EQ(dump[0].substr(dump[0].find(u" dump:")), u" dump: 2 nodes\n");
    EXPECT_EQ(dump[1], u"  path=1 id=20000 time=1.000: A\n");
    EXPECT_EQ(dump[2], u"    path=2 id=20001 time=2.000: B\n");
    EXPECT_EQ(dump[3], u"    path=3 **out of range** NULL\n");
}

// An event may run slightly before its time. At clock 100.0 one due at 100.001 runs at once, while
// one due at 100.003 is left waiting.
TEST_F(EventSchedulerTest, DueThreshold)
{
    PiEventQueue* q = queue(10);
    RecordingHandler h(u"h");
    clock.setTime(100.0);
    q->addEvent(&h, 100.001);
    double wait = 0.0;
    EXPECT_TRUE(scheduler->runNextEvent(&wait));
    EXPECT_EQ(wait, -1.0);
    EXPECT_EQ(h.ids.size(), 1u);

    q->addEvent(&h, 100.003);
    // True although nothing ran: the result says an event is pending, and wait tells the two cases
    // apart, -1.0 after a run and the remaining seconds otherwise. The comparison needs a
    // tolerance because 100.003 - 100.0 is not exactly 0.003 in binary.
    EXPECT_TRUE(scheduler->runNextEvent(&wait));
    EXPECT_NEAR(wait, 0.003, 1e-9);
    EXPECT_EQ(h.ids.size(), 1u);
    EXPECT_NEAR(scheduler->runDueEvents(), 0.003, 1e-9);
}

// The next time is counted from the event's own due time and not from the clock. Due at 10.0 but
// run at 12.5 with interval 1.0, the event skips 11.0 and 12.0 and comes back at 13.0.
TEST_F(EventSchedulerTest, RescheduleKeepsPhaseAndSkipsMissedPeriods)
{
    PiEventQueue* q = queue(10);
    RecordingHandler h(u"tick", &clock);
    unsigned next = EventIdNull;
    // Reschedules on the first call only, or the event would go on for ever. The handler has
    // already stored the id when the action runs, so the size is 1 at that point.
    h.action = [&](unsigned) {
        if (h.ids.size() == 1)
            next = q->addRescheduledCurrentEventAtInterval(1.0);
    };
    q->addEvent(&h, 10.0);
    clock.setTime(12.5);
    double wait = 0.0;
    ASSERT_TRUE(scheduler->runNextEvent(&wait));
    ASSERT_NE(next, EventIdNull);
    EXPECT_TRUE(scheduler->runNextEvent(&wait));
    EXPECT_NEAR(wait, 0.5, 1e-9);  // due at 13.0
    clock.setTime(13.0);
    EXPECT_TRUE(scheduler->runNextEvent(&wait));
    ASSERT_EQ(h.ids.size(), 2u);
    EXPECT_EQ(h.ids[1], next);
    // Outside onEvent there is no current event.
    EXPECT_EQ(q->addRescheduledCurrentEventAtInterval(1.0), EventIdNull);
}

// An id holds the record's index in the low 16 bits and a generation above them. The generation is
// what keeps an old id from cancelling a later event that happens to use the same record.
TEST_F(EventSchedulerTest, RemoveEventCancelsAndStaleIdsAreIgnored)
{
    // Just two records, so that once A has run, B can only get A's record.
    PiEventQueue* q = queue(0);
    RecordingHandler a(u"A"), x(u"X"), b(u"B");
    q->removeEvent(EventIdNull);
    const unsigned idA = q->addEvent(&a, 1.0);
    q->addEvent(&x, 2.0);
    clock.setTime(1.0);
    double wait = 0.0;
    ASSERT_TRUE(scheduler->runNextEvent(&wait));
    ASSERT_EQ(a.ids.size(), 1u);
    // A's record is free again and now carries B.
    const unsigned idB = q->addEvent(&b, 3.0);
    // Same index, but a different id because the generation has moved on.
    EXPECT_EQ(idB & 0xFFFFu, idA & 0xFFFFu);
    EXPECT_NE(idB, idA);
    q->removeEvent(idA);  // stale: ignored
    q->removeEvent(0x0002FFF0u);  // index beyond the array
    clock.setTime(3.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(x.ids.size(), 1u);
    EXPECT_EQ(b.ids, std::vector<unsigned>{idB});

    const unsigned only = q->addEvent(&a, 4.0);
    EXPECT_FALSE(q->isEmpty());
    q->removeEvent(only);
    // Cancelling the last live event is enough for the queue to count as empty; no run is needed
    // first.
    EXPECT_TRUE(q->isEmpty());
    clock.setTime(4.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(a.ids.size(), 1u);
}

// A cancelled record stays in the tree for a while. Here 12 records hold two kept events, so
// without taking cancelled ones back the eleventh round (i = 10) would find no free record.
TEST_F(EventSchedulerTest, CancelledRecordsDoNotExhaustTheFreeList)
{
    PiEventQueue* q = queue(10);
    RecordingHandler keep(u"keep"), gone(u"gone");
    q->addEvent(&keep, 1.0);
    q->addEvent(&keep, 500.0);
    TestLogCapture capture;
    for (int i = 0; i < 100; ++i) {
        const unsigned id = q->addEvent(&gone, 10.0 + i);
        ASSERT_NE(id, EventIdNull) << i;
        q->removeEvent(id);
    }
    EXPECT_TRUE(capture.messages(2).empty());
    clock.setTime(1000.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(keep.ids.size(), 2u);
    EXPECT_TRUE(gone.ids.empty());
}

// With all records in use and only the last leaf cancelled, an add has to take that leaf out and
// use its record, and the tree must stay whole while it does.
TEST_F(EventSchedulerTest, CancelledRecordAtTheLastPositionIsReusedWhenFull)
{
    constexpr unsigned Records = 12;
    PiEventQueue* q = queue(Records - 2);
    RecordingHandler h(u"h");
    // Increasing times: each event is added as the last leaf.
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < Records; ++i)
        ids.push_back(q->addEvent(&h, 10.0 + i));
    // None of the 12 adds was refused, so the free list is now empty.
    ASSERT_EQ(std::count(ids.begin(), ids.end(), EventIdNull), 0);
    q->removeEvent(ids.back());
    // The new event takes the cancelled record (recycled, then added: two generations on) and
    // rises to the root.
    const unsigned id = q->addEvent(&h, 1.0);
    EXPECT_EQ(id & 0xFFFFu, ids.back() & 0xFFFFu);
    EXPECT_EQ(id >> 16, (ids.back() >> 16) + 2);
    // Every position holds a live event; no cancelled record and no placeholder is left.
    const std::vector<std::u16string> lines = dumpLines();
    // Only live events print an id, so 12 such lines mean that all 12 records are live.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::u16string& line) { return line.find(u" id=") != std::u16string::npos; }),
              static_cast<std::ptrdiff_t>(Records));
    for (const std::u16string& line : lines) {
        EXPECT_EQ(line.find(u"Zombie"), std::u16string::npos);
        EXPECT_EQ(line.find(u"zombie"), std::u16string::npos);
    }
    // Full again: the one cancelled record has been used up, so there is nothing left to take
    // back.
    EXPECT_EQ(q->addEvent(&h, 500.0), EventIdNull);
    clock.setTime(1000.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    // The new event at 1.0 comes first, then the old ones in time order without the cancelled
    // last.
    std::vector<unsigned> order{id};
    order.insert(order.end(), ids.begin(), ids.end() - 1);
    EXPECT_EQ(h.ids, order);
}

TEST_F(EventSchedulerTest, CancelledRecordsAnywhereInTheTreeAreReusedWhenFull)
{
    constexpr unsigned Records = 64;
    PiEventQueue* q = queue(Records - 2);
    // A fixed seed, so a failure comes back on the next run.
    std::mt19937 rng(99);
    std::vector<double> times;
    for (unsigned i = 0; i < Records; ++i)
        times.push_back(1.0 + i);
    std::shuffle(times.begin(), times.end(), rng);
    std::map<unsigned, double> ids;
    RecordingHandler h(u"h");
    for (double t : times) {
        const unsigned id = q->addEvent(&h, t);
        ASSERT_NE(id, EventIdNull);
        ids[id] = t;
    }
    // Every record is in use: cancel a third of them, spread over the whole tree.
    std::map<double, unsigned> expected;
    unsigned k = 0;
    // The map is walked in id order while the times were shuffled, so the cancelled events differ
    // widely in time and place. k = 1, 4, ... 61 are removed, 21 of the 64.
    for (const auto& [id, t] : ids) {
        if (k++ % 3 == 1)
            q->removeEvent(id);
        else
            expected[t] = id;
    }
    // Each cancelled record is taken out for one new event (times between the old ones).
    const unsigned cancelled = Records - static_cast<unsigned>(expected.size());
    // New times are 1.5, 4.5, ... 61.5. The old ones are whole numbers, so no two are equal;
    // expected is keyed by time and would lose an entry otherwise, and the run order would not be
    // fixed.
    for (unsigned i = 0; i < cancelled; ++i) {
        const double t = 1.5 + 3.0 * i;
        const unsigned id = q->addEvent(&h, t);
        ASSERT_NE(id, EventIdNull) << i;
        expected[t] = id;
    }
    {
        TestLogCapture capture;
        // All 64 records are live once more, so this add must fail, with a single message at
        // priority 2.
        EXPECT_EQ(q->addEvent(&h, 500.0), EventIdNull);
        EXPECT_EQ(capture.messages(2).size(), 1u);
    }
    clock.setTime(1000.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    std::vector<unsigned> order;
    for (const auto& [t, id] : expected)
        order.push_back(id);
    EXPECT_EQ(h.ids, order);
}

// Clearing the queue drops the events without running them, even when the clock later passes their
// times, and gives back all 22 records.
TEST_F(EventSchedulerTest, RemoveAllEventsCallsNoHandler)
{
    PiEventQueue* q = queue(20);
    RecordingHandler h(u"h");
    for (int i = 0; i < 15; ++i)
        q->addEvent(&h, 1.0 + i);
    q->removeAllEvents();
    EXPECT_TRUE(q->isEmpty());
    clock.setTime(100.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_TRUE(h.ids.empty());
    // Every record is free again.
    for (int i = 0; i < 22; ++i)
        EXPECT_NE(q->addEvent(&h, 200.0), EventIdNull);
    // The 23rd add is one more than the queue has records.
    EXPECT_EQ(q->addEvent(&h, 200.0), EventIdNull);
}

// Four threads add 1000 events each at once. 4000 distinct ids show that no add failed and that no
// two were given the same record and generation.
TEST_F(EventSchedulerTest, ThreadSafeAddsFromFourThreads)
{
    PiEventQueue* q = queue(4100);
    RecordingHandler h(u"h");
    const StringId name(u"worker");
    std::vector<std::thread> threads;
    // Sized before the threads start. Each thread appends only to its own element, so the vectors
    // need no lock.
    std::vector<std::vector<unsigned>> ids(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                unsigned id = EventIdNull;
                // The times run from 1.00 to 1.36 and repeat every 37 adds, so the threads keep
                // inserting among equal times.
                if (q->addEventThreadSafe(&h, 1.0 + (i % 37) * 0.01, name, &id) == Ok)
                    ids[t].push_back(id);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<unsigned> all;
    for (const auto& v : ids)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), 4000u);
    clock.setTime(2.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    // Comparing sets hides an event that ran twice; the loop below catches a repeat that directly
    // follows the first call.
    EXPECT_EQ(std::set<unsigned>(h.ids.begin(), h.ids.end()), all);
    for (size_t i = 1; i < h.ids.size(); ++i)
        ASSERT_NE(h.ids[i], h.ids[i - 1]);
}

// Random adds, removes and runs against an ordered model.
TEST_F(EventSchedulerTest, MatchesOrderedModel)
{
    // The number of records here, not the argument of setCapacity, which is two lower.
    constexpr unsigned Capacity = 200;
    PiEventQueue* q = queue(Capacity - 2);
    std::mt19937 rng(12345);
    RecordingHandler h(u"m");
    // The model is kept twice: pending finds an event's time by id, and byTime gives the earliest
    // time. Each add, removal and run has to update both.
    std::map<unsigned, double> pending;  // id -> time
    std::multimap<double, unsigned> byTime;
    double now = 0.0;
    unsigned ran = 0;
    for (int step = 0; step < 20000; ++step) {
        // Half of the steps add, two in ten remove and three in ten run. A removal with nothing
        // pending falls through to the run branch.
        const unsigned op = rng() % 10;
        if (op < 5) {
            const double t = now + static_cast<double>(rng() % 50);
            const unsigned id = q->addEvent(&h, t);
            // With 200 live events there is nothing to take back, so the add must fail and the
            // model stays as it is.
            if (pending.size() >= Capacity) {
                ASSERT_EQ(id, EventIdNull);
                continue;
            }
            // Cancelled records still in the tree are taken out when the free list runs dry.
            ASSERT_NE(id, EventIdNull) << pending.size();
            ASSERT_EQ(pending.count(id), 0u);
            pending[id] = t;
            byTime.emplace(t, id);
        } else if (op < 7 && !pending.empty()) {
            auto it = pending.begin();
            std::advance(it, rng() % pending.size());
            q->removeEvent(it->first);
            // Several events can share a time, so the entry is looked up by id from the first one
            // with that time. pending is erased last because the loop still reads it.
            for (auto b = byTime.lower_bound(it->second); b != byTime.end(); ++b)
                if (b->second == it->first) {
                    byTime.erase(b);
                    break;
                }
            pending.erase(it);
        } else {
            ASSERT_EQ(q->isEmpty(), pending.empty());
            if (pending.empty())
                continue;
            // Moves the clock to the earliest pending time. New events are never added before now,
            // so the clock does not go backwards and no event is late.
            now = byTime.begin()->first;
            clock.setTime(now);
            double wait = 0.0;
            ASSERT_TRUE(scheduler->runNextEvent(&wait));
            ASSERT_EQ(wait, -1.0);
            ASSERT_EQ(h.ids.size(), ran + 1);
            const unsigned id = h.ids.back();
            ++ran;
            ASSERT_EQ(pending.count(id), 1u);
            // Only the time is compared with the model, not which event ran, because the order
            // among equal times is not the adding order.
            ASSERT_EQ(pending[id], now);
            for (auto b = byTime.lower_bound(now); b != byTime.end(); ++b)
                if (b->second == id) {
                    byTime.erase(b);
                    break;
                }
            pending.erase(id);
        }
    }
    // Guards against a run of random steps that hardly reaches the run branch and so proves
    // little.
    EXPECT_GT(ran, 1000u);
}

// After random adds, removals and runs with many equal times, the dump shows positions 1..count
// each filled once, no live event due before a live event above it, and at most one placeholder,
// which is a leaf.
TEST_F(EventSchedulerTest, TreeKeepsItsShapeAndOrderUnderChurn)
{
    // Small enough that the free list runs dry and cancelled records are taken out.
    constexpr unsigned Capacity = 40;
    PiEventQueue* q = queue(Capacity - 2);
    std::mt19937 rng(777);
    RecordingHandler h(u"t");
    std::vector<unsigned> ids;
    double now = 0.0;
    for (int step = 0; step < 3000; ++step) {
        // Four in eight steps add, two remove and two advance the clock by one second and run at
        // most one event.
        const unsigned op = rng() % 8;
        if (op < 4) {
            const unsigned id = q->addEvent(&h, now + static_cast<double>(rng() % 8));
            // A null id is expected now and then, when 40 live events fill the queue.
            if (id != EventIdNull)
                ids.push_back(id);
        } else if (op < 6 && !ids.empty()) {
            const size_t k = rng() % ids.size();
            // ids is not pruned when an event runs, so this also passes ids of events long gone,
            // whose records may since carry other events. Those calls must change nothing.
            q->removeEvent(ids[k]);
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            now += 1.0;
            clock.setTime(now);
            double wait = 0.0;
            scheduler->runNextEvent(&wait);
        }
        if (step % 50 != 0)
            continue;
        const std::u16string header = dumpHeader();
        // Skips the seven characters of " dump: " and reads the number after them; stoul stops at
        // the blank before "nodes".
        const unsigned count = static_cast<unsigned>(std::stoul(std::string(header.begin() + 7, header.end())));
        std::map<unsigned, double> live;  // position -> time
        std::set<unsigned> seen;
        unsigned placeholders = 0;
        unsigned placeholderAt = 0;
        for (const std::u16string& line : dumpLines()) {
            const std::string text(line.begin(), line.end());
            // A node with only a left child shows its missing right one past the end.
            if (text.find("**out of range** NULL") != std::string::npos)
                continue;
            ASSERT_EQ(text.find("NULL"), std::string::npos) << text;
            ASSERT_EQ(text.find("out of range"), std::string::npos) << text;
            // Positions are printed in hexadecimal, hence base 16. The insert fails if a position
            // shows up twice.
            const unsigned position = static_cast<unsigned>(std::stoul(text.substr(text.find("path=") + 5), nullptr, 16));
            ASSERT_TRUE(seen.insert(position).second) << text;
            if (text.find("**zombie_**") != std::string::npos) {
                ++placeholders;
                placeholderAt = position;
            }
            // Cancelled records and the placeholder print no time and so do not get into live.
            if (const size_t at = text.find(" time="); at != std::string::npos)
                live[position] = std::stod(text.substr(at + 6));
        }
        // count distinct positions of which the highest is count: together these mean that
        // positions 1 to count are all filled.
        ASSERT_EQ(seen.size(), count);
        if (count > 0) {
            ASSERT_EQ(*seen.rbegin(), count);
        }
        ASSERT_LE(placeholders, 1u);
        if (placeholders == 1) {
            // The left child of p would be at 2p. With 6 nodes a placeholder at 5 is a leaf (10 >
            // 6), while one at 3 would have a child at 6.
            ASSERT_GT(placeholderAt * 2, count) << "the placeholder has a child";
        }
        for (const auto& [position, time] : live) {
            // Goes all the way up and not just to the parent, because a parent may be cancelled
            // and show no time. Position 6 is checked against 3 and then 1.
            for (unsigned above = position / 2; above >= 1; above /= 2) {
                if (auto it = live.find(above); it != live.end()) {
                    ASSERT_LE(it->second, time) << position << " below " << above;
                }
            }
        }
    }
    // Events are added at most 7 seconds ahead, so this makes all that remain due.
    clock.setTime(now + 100.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_TRUE(q->isEmpty());
}

// run() returns once the queue is empty. The 1.5 seconds between the events are slept as 1.0 and
// 0.5, so a single sleep is no longer than a second here.
TEST_F(EventSchedulerTest, RunSleepsBetweenEventsAndEstimatesIdle)
{
    PiEventQueue* q = queue(10);
    RecordingHandler h(u"h", &clock);
    q->addEvent(&h, 1.0);
    q->addEvent(&h, 2.5);
    scheduler->run();
    EXPECT_EQ(h.times, (std::vector<double>{1.0, 2.5}));
    EXPECT_EQ(clock.sleeps, (std::vector<double>{1.0, 1.0, 0.5}));
    // 2.5 s slept in 2.5 s: idle fraction 1 this period, weighted by the depreciation.
    EXPECT_NEAR(scheduler->idleEstimator()->idlePercentage(), 0.005, 1e-12);
    // Within 1/30 s nothing is recomputed.
    clock.setTime(2.51);
    // Only 0.01 s have passed since 2.5, so the estimate must come back unchanged and not be
    // lowered for this short stretch without sleep.
    EXPECT_NEAR(scheduler->idleEstimator()->idlePercentage(), 0.005, 1e-12);
}

// The event at 1.0 runs. The next one is due at 5.0, beyond the limit, so the loop sleeps to
// exactly 3.0 and returns with that event still pending.
TEST_F(EventSchedulerTest, RunUntilNeverSleepsPastItsTime)
{
    PiEventQueue* q = queue(10);
    RecordingHandler h(u"h", &clock);
    q->addEvent(&h, 1.0);
    q->addEvent(&h, 5.0);
    scheduler->runUntil(3.0);
    EXPECT_EQ(h.times, std::vector<double>{1.0});
    EXPECT_EQ(clock.time(), 3.0);
    EXPECT_FALSE(q->isEmpty());
}

// Says stop once the watched vector holds n ids. It keeps only a pointer, so the handler that owns
// the vector must outlive it.
class StopAfter final : public PixEventStopCondition
{
public:
    explicit StopAfter(const std::vector<unsigned>* ids, size_t n) : ids_(ids), n_(n) {}
    bool shouldStop() override { return ids_->size() >= n_; }

private:
    const std::vector<unsigned>* ids_;
    size_t n_;
};

TEST_F(EventSchedulerTest, StopConditionEndsTheRunLoops)
{
    PiEventQueue* q = queue(10);
    RecordingHandler h(u"h", &clock);
    StopAfter stop(&h.ids, 2);
    scheduler->setStopCondition(&stop);
    for (double t : {1.0, 1.0, 1.0, 4.0})
        q->addEvent(&h, t);
    // Three events are due at 1.0, but the loop returns after the second because the condition
    // holds by then.
    scheduler->run();
    EXPECT_EQ(h.ids.size(), 2u);
    // The condition already holds, yet one more event runs: it is asked after an event and not
    // before the first. Here -1.0 does not mean an empty queue, since the event at 4.0 is still
    // pending.
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);
    EXPECT_EQ(h.ids.size(), 3u);
}

// Values outside 0 to 1 are pulled to the nearer end and logged at priority 2.
TEST_F(EventSchedulerTest, IdleDepreciationIsClamped)
{
    PiEventQueue* q = queue(10);
    struct Case
    {
        double value;
        const char16_t* message;
    } cases[] = {
        {1.5, u"EventScheduler::setIdleTimeDepreciation now allowed 1.500000 > 1, using 1\n"},
        {-0.5, u"EventScheduler::setIdleTimeDepreciation not allowed -0.500000 < 0, using 0\n"},
    };
    // The order of the cases matters: -0.5 comes last and leaves the depreciation at 0, which the
    // rest of the test builds on.
    for (const Case& c : cases) {
        TestLogCapture capture;
        q->setIdleTimeDepreciation(c.value);
        EXPECT_TRUE(capture.has(c.message, 2)) << c.value;
    }
    // Depreciation 0 keeps the old estimate whatever the idle time.
    RecordingHandler h(u"h", &clock);
    q->addEvent(&h, 1.0);
    scheduler->run();
    // run() slept a full second, but with weight 0 that idle time adds nothing to the starting
    // estimate of 0.
    EXPECT_EQ(scheduler->idleEstimator()->idlePercentage(), 0.0);
}

TEST(EventDepreciation, Conversions)
{
    // The two ends are special: zero seconds gives the full weight 1, and weight 0, which would
    // never fade, is reported as 0 seconds.
    EXPECT_EQ(SecondsToLoadDepreciation(0.0), 1.0);
    EXPECT_EQ(LoadDepreciationToSeconds(0.0), 0.0);
    // Seconds are the half-life at 30 updates per second. With a weight of 0.005 that is ln(0.5) /
    // ln(0.995) / 30, about 4.609.
    EXPECT_NEAR(LoadDepreciationToSeconds(LoadDepreciationDefault), 4.6091, 1e-3);
    // There and back must give the same seconds; the tolerance grows with s to stay relative.
    for (double s : {0.1, 1.0, 4.6, 60.0})
        EXPECT_NEAR(LoadDepreciationToSeconds(SecondsToLoadDepreciation(s)), s, 1e-9 * s) << s;
    // Half the weight is left after s seconds of 30 updates.
    EXPECT_NEAR(std::pow(1.0 - SecondsToLoadDepreciation(2.0), 60.0), 0.5, 1e-12);
}

// Follows one causality reference through an event's life: asked for when the event is added,
// current while the handler runs, and released after the run or on removal.
TEST_F(EventSchedulerTest, EventsTakeTheirCausalityFromTheGivenFactory)
{
    FakeCausalityFactory factory;
    scheduler->setCausalityFactory(&factory);
    PiEventQueue* q = queue(10);
    RecordingHandler h(u"tick");
    PixCausalityRef* during = nullptr;
    // Notes which reference is current from inside the handler, the only moment at which the
    // event's own one should be.
    h.action = [&](unsigned) { during = factory.current; };

    q->addEvent(&h, 1.0);
    factory.anonymous = true;  // the handler's name is not needed then
    const unsigned second = q->addEvent(&h, 2.0);
    EXPECT_EQ(factory.names, (std::vector<std::u16string>{u"tick.event", u".event"}));

    clock.setTime(1.0);
    // The second event is due at 2.0 and the clock is at 1.0, so the call reports one second to
    // wait.
    EXPECT_EQ(scheduler->runDueEvents(), 1.0);
    ASSERT_EQ(h.ids.size(), 1u);
    EXPECT_EQ(during, &factory.ref);  // the handler ran in the event's causality
    // The scheduler switched back to the reference that was current before the event.
    EXPECT_EQ(factory.current, &factory.none);
    EXPECT_EQ(factory.ref.releases, 1);

    // A removed event gives its reference back at once.
    q->removeEvent(second);
    EXPECT_EQ(factory.ref.releases, 2);

    // Without a factory the queue asks it nothing.
    scheduler->setCausalityFactory(nullptr);
    q->addEvent(&h, 3.0);
    EXPECT_EQ(factory.names.size(), 2u);
    q->removeAllEvents();
}

// Another thread adds and removes events while the thread that made the scheduler adds, removes
// and runs its own: every kept event runs once, no removed one runs.
TEST_F(EventSchedulerTest, AnotherThreadAddsAndRemovesWhileTheOwnerRuns)
{
    // The clock is not moved until the other thread has finished. Events at 0.0 are thus due at
    // once, and those at 50.0 cannot run before they are removed.
    PiEventQueue* q = queue(4000);
    RecordingHandler own(u"own");
    RecordingHandler ownRemoved(u"ownRemoved");
    RecordingHandler kept(u"kept");
    RecordingHandler removed(u"removed");
    constexpr int Rounds = 1500;
    // Filled by the other thread alone and read here only after join(), so it needs no lock.
    std::vector<unsigned> keptIds;
    std::atomic<bool> done{false};
    std::thread other([&] {
        const StringId name(u"other");
        for (int i = 0; i < Rounds; ++i) {
            unsigned id = EventIdNull;
            EXPECT_EQ(q->addEventThreadSafe(&removed, 50.0, name, &id), Ok);
            q->removeEvent(id);
            unsigned keep = EventIdNull;
            EXPECT_EQ(q->addEventThreadSafe(&kept, 0.0, name, &keep), Ok);
            keptIds.push_back(keep);
        }
        done.store(true);
    });
    std::set<unsigned> ownIds;
    unsigned ownAdds = 0;
    // The second condition makes sure of at least 100 own rounds, even if the other thread is done
    // before this loop starts.
    while (!done.load() || ownAdds < 100) {
        const unsigned id = q->addEvent(&own, 0.0);
        ASSERT_NE(id, EventIdNull);
        ownIds.insert(id);
        ++ownAdds;
        q->removeEvent(q->addEvent(&ownRemoved, 50.0));
        scheduler->runDueEvents();
    }
    other.join();
    // Moves past 50.0, so an event whose removal was lost would run now and show up in the removed
    // handlers.
    clock.setTime(100.0);
    EXPECT_EQ(scheduler->runDueEvents(), -1.0);

    EXPECT_TRUE(removed.ids.empty());
    EXPECT_TRUE(ownRemoved.ids.empty());
    EXPECT_EQ(own.ids.size(), ownAdds);
    // As many distinct ids as calls, and as many calls as adds: each own event ran exactly once.
    EXPECT_EQ(std::set<unsigned>(own.ids.begin(), own.ids.end()).size(), own.ids.size());
    ASSERT_EQ(kept.ids.size(), static_cast<size_t>(Rounds));
    // Multisets ignore the order but keep repeats, so an event that ran twice or not at all makes
    // them differ.
    std::multiset<unsigned> ran(kept.ids.begin(), kept.ids.end());
    EXPECT_EQ(ran, std::multiset<unsigned>(keptIds.begin(), keptIds.end()));
    EXPECT_TRUE(q->isEmpty());
}

// A scheduler made on one thread and driven by another works the same there.
TEST(EventSchedulerOwner, MadeOnAnotherThreadRunsHere)
{
    PoEventScheduler* s = nullptr;
    // join() returns only after the thread has stored the pointer, so s is set before it is used
    // below.
    std::thread([&] { s = NewEventScheduler(); }).join();
    FakeClock clock;
    s->setTimeClock(&clock);
    s->setCapacity(4);
    PiEventQueue* q = s->eventQueue();
    RecordingHandler h(u"h");
    const unsigned late = q->addEvent(&h, 2.0);
    const unsigned early = q->addEvent(&h, 1.0);
    q->removeEvent(q->addEvent(&h, 1.5));
    clock.setTime(3.0);
    EXPECT_EQ(s->runDueEvents(), -1.0);
    // early was added after late but is due first; the event at 1.5 was cancelled and leaves no
    // id.
    EXPECT_EQ(h.ids, (std::vector<unsigned>{early, late}));
    EXPECT_TRUE(q->isEmpty());
    s->deleteMe();
}

TEST(EventDefaultQueue, IsPerThread)
{
    PoEventScheduler* s = NewEventScheduler();
    PiEventQueue* q = s->eventQueue();
    SetDefaultEventQueue(q);
    EXPECT_EQ(DefaultEventQueue(), q);
    // Starts as the queue itself, so the null below must have been read by the other thread.
    PiEventQueue* seen = q;
    std::thread([&] { seen = DefaultEventQueue(); }).join();
    EXPECT_EQ(seen, nullptr);
    // Cleared before the scheduler is deleted, or this thread's default would go on pointing at a
    // queue that is gone.
    SetDefaultEventQueue(nullptr);
    s->deleteMe();
}

}  // namespace
