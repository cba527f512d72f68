/*
 * Tests the pool dispenser from its limit table up to its printed pages. A type has a fixed number
 * of instances, and the level of the requesting causality decides how many of them, counted from
 * index 0, it may use; most tests therefore fill a type to a computed limit and check that the
 * next request waits. Levels are read back through the causality value PRD, with GRL, BRL and one
 * entry per type name. Grants are expected to happen inside request, endUse or setReady, so
 * results are checked right after the call.
 */
#include "ResourceTestSupport.h"

#include "Causality/TbufChainCausalityChannel.h"
#include "SysStat/PixSysStat.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The cast is unchecked: it fits only faces handed out by the test factories, after a grant has
// filled the pointer.
TestResource* Res(void* face) { return static_cast<TestResource*>(face); }

// The limits vector has depth + 1 entries, one for each level from 0 to depth; entry n is the
// number of instances open to level n.
struct LimitCase
{
    unsigned count;
    unsigned depth;
    std::vector<unsigned> limits;
};

TEST(PoolResourceLimits, TableFollowsTheReserveRule)
{
    // Read each row from the top. For 500 at depth 10 the steps down are seven of 1, then 5 (a
    // hundredth) and 50 (a tenth), which leaves 500 - 62 = 438 at level 1. Level 0 gets half of
    // that, 219. The halving rounds down, so 7 gives 3 and 1 gives 0.
    const LimitCase cases[] = {
        {500, 10, {219, 438, 488, 493, 494, 495, 496, 497, 498, 499, 500}},
        {1000, 3, {445, 890, 990, 1000}},
        {10, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {7, 1, {3, 7}},
    };
    for (const LimitCase& c : cases) {
        // Filled with a value that no row expects, so an entry the function fails to write shows
        // up as a mismatch.
        std::vector<unsigned> limits(c.depth + 1, 12345);
        PoolResourceLimits(c.count, c.depth, limits.data());
        EXPECT_EQ(limits, c.limits) << "count " << c.count << " depth " << c.depth;
    }
}

TEST(PoolResourceLimits, ReservesLargerThanThePoolStayInsideIt)
{
    // 100 instances at depth 100 would reserve 108: the table must still rise to exactly 100.
    std::vector<unsigned> limits(101, 0);
    // There are 99 steps above level 1: one of 10 and 98 of 1, which makes the 108. Taken from 100
    // unsigned without a bound, that would wrap, hence the check of each entry against 100 and
    // against its neighbour.
    PoolResourceLimits(100, 100, limits.data());
    for (unsigned i = 1; i <= 100; ++i) {
        EXPECT_LE(limits[i - 1], limits[i]) << i;
        EXPECT_LE(limits[i], 100u) << i;
    }
    EXPECT_EQ(limits[100], 100u);
}

TEST_F(DispenserFixture, RefusesBadDepthCountsAndNames)
{
    PixResourceReport* r = nullptr;
    // A depth of 0 is refused outright, and the result is null.
    EXPECT_EQ(NewPoolResourceDispenser(factory, &clock, &r, 0), nullptr);
    make(4);
    // Three instances are too few for depth 4, while four are just enough, as the next call shows.
    EXPECT_FALSE(dispenser->addResourceType(&f, u"T", 3));
    EXPECT_EQ(f.dropped, 1) << "a refused factory is dropped at once";
    EXPECT_TRUE(dispenser->addResourceType(&f, u"T", 4));
    EXPECT_EQ(f.dropped, 1);
    // Eight would be a good count, but the name T is already taken. The second factory reference
    // is dropped and the registered type stays.
    EXPECT_FALSE(dispenser->addResourceType(&f, u"T", 8));
    EXPECT_EQ(f.dropped, 2);
    void* out = nullptr;
    EXPECT_EQ(dispenser->newRequest(u"u", nullptr, u"missing", &out), nullptr);
    dispenser->deleteMe();
    // Cleared because the object is gone and the fixture still has this pointer.
    dispenser = nullptr;
    EXPECT_EQ(f.dropped, 3) << "the dispenser drops the factories of its types";
}

TEST_F(DispenserFixture, AnonymousTakesTheFirstLevelAndFreshCausalitiesTheBaseline)
{
    make(10);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"T", 500));
    Recorder anon;
    void* out = nullptr;
    // No causality is entered here, so the requests run at level 0, and limits[0] = 219 opens
    // indices 0 to 218. None of them raises a level for the next, so the same limit holds
    // throughout.
    for (int i = 0; i < 219; ++i)
        request(u"T", &anon, &out);
    EXPECT_EQ(anon.completed, 219);
    EXPECT_EQ(Res(out)->serial, 219);  // instance 218
    Recorder anonLate;
    request(u"T", &anonLate, &out);
    EXPECT_EQ(anonLate.completed, 0);

    Recorder fresh;
    for (int i = 0; i < 219; ++i) {
        // A new causality for each request keeps each one at the baseline. Level 1 opens 438
        // instances, so 219 more fit on top of the anonymous ones, at indices 219 to 437.
        Inside in(newCausality(u"fresh"));
        request(u"T", &fresh, &out);
        EXPECT_EQ(prd(u"T"), 1);
        EXPECT_EQ(prd(u"GRL"), 1);
    }
    EXPECT_EQ(fresh.completed, 219);
    EXPECT_EQ(f.made, 438);  // instances 0 to 437
    Recorder freshLate;
    {
        // Another new causality has the same limit of 438, which is now used up, so its request
        // waits although 62 instances are still free.
        Inside in(newCausality(u"late"));
        request(u"T", &freshLate, &out);
    }
    EXPECT_EQ(freshLate.completed, 0);
    // The two are the anonymous request and the fresh one that came too late.
    EXPECT_NE(summary().find("<TR><TD>Outstanding Requests:</TD><TD>2</TD></TR>"), std::string::npos);
    EXPECT_EQ(GetSysStatValues()->lastValue("AARequests", nullptr), 2.0);
}

TEST_F(DispenserFixture, HoldingRaisesTheLevelForEveryTypeAndReleasingLowersIt)
{
    make(10);
    ASSERT_TRUE(dispenser->addResourceType(&fa, u"A", 500));
    ASSERT_TRUE(dispenser->addResourceType(&fb, u"B", 500));
    Recorder rec;
    void* out = nullptr;
    // Each filler is a separate causality holding a single B, so together they use up exactly the
    // 438 instances that level 1 allows.
    for (int i = 0; i < 438; ++i) {
        Inside in(newCausality(u"filler"));
        request(u"B", &rec, &out);
    }
    ASSERT_EQ(fb.made, 438);

    Inside in(newCausality(u"c"));
    void* a1 = nullptr;
    void* a2 = nullptr;
    void* b1 = nullptr;
    // Holding an A lifts the whole causality, not just its requests for A. Without it the B
    // request below would wait, as 438 is the limit of a fresh causality.
    request(u"A", &rec, &a1);
    EXPECT_EQ(prd(u"GRL"), 1);
    EXPECT_EQ(prd(u"A"), 1);
    // Level 1 on top of the baseline reaches index 487.
    Recorder bRec;
    request(u"B", &bRec, &b1);
    ASSERT_EQ(bRec.completed, 1);
    EXPECT_EQ(Res(b1)->serial, 439);
    EXPECT_EQ(prd(u"B"), 1);
    // GRL follows the largest of the type levels and not their sum: A and B stand at 1 each and
    // GRL stays 1. It becomes 2 only when a second A is held.
    EXPECT_EQ(prd(u"GRL"), 1);
    request(u"A", &rec, &a2);
    EXPECT_EQ(prd(u"A"), 2);
    EXPECT_EQ(prd(u"GRL"), 2);

    Res(a2)->instance->endUse();
    EXPECT_EQ(prd(u"A"), 1);
    EXPECT_EQ(prd(u"GRL"), 1);
    Res(a1)->instance->endUse();
    // At zero the entry is removed from PRD rather than kept as 0; prd gives -1 for a missing one.
    EXPECT_EQ(prd(u"A"), -1);
    EXPECT_EQ(prd(u"GRL"), 1);  // B still held
    Res(b1)->instance->endUse();
    EXPECT_EQ(prd(u"B"), -1);
    EXPECT_EQ(prd(u"GRL"), -1);
}

TEST_F(DispenserFixture, ReleasingInAnotherCausalityLeavesItsLevelsAlone)
{
    make(10);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"T", 500));
    Recorder rec;
    void* out = nullptr;
    {
        Inside in(newCausality(u"holder"));
        request(u"T", &rec, &out);
    }
    // A causality that holds no T (its level came from elsewhere) returns the instance.
    LocalCausalityChannel channel;
    PoxHttpQuery q;
    q.setCaseSensitive(true);
    // The string has levels but no entry for T, so this causality has nothing of T to count down.
    q.setQueryString(u"GRL=2&BRL=1");
    channel.setValue(StringId(u"PRD"), &q);
    Inside in(fromChannel(&channel, u"other"));
    // The instance itself is freed, but T must not appear with a wrapped or negative count, and
    // GRL must keep the 2 it arrived with.
    Res(out)->instance->endUse();
    EXPECT_EQ(prd(u"T"), -1);
    EXPECT_EQ(prd(u"GRL"), 2);
}

// Collects the user names in page order, which is the order of the waiting list. Each name is read
// up to the next '<', so entities such as &lt; would come back undecoded; the tests use plain
// names.
std::vector<std::string> WaitingUsers(const std::string& page)
{
    std::vector<std::string> users;
    const std::string key = "<TR><TD>User name:</TD><TD>";
    for (size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
        const size_t from = at + key.size();
        users.push_back(page.substr(from, page.find('<', from) - from));
    }
    return users;
}

TEST_F(DispenserFixture, WaitersTakeRandomPlacesAndTheFirstFittingOneIsServed)
{
    make(1);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"T", 2));  // anonymous requests reach index 0 only
    Recorder holder;
    void* held = nullptr;
    request(u"T", &holder, &held);
    ASSERT_EQ(holder.completed, 1);

    const unsigned seed = 20261213;
    std::vector<std::string> expected;
    // The expected order is worked out with the same random numbers the dispenser will draw, so
    // the seed is set here and again before the real requests. This holds only while the dispenser
    // calls rand once for each waiter added to a non-empty list, and nothing else calls it
    // between.
    std::srand(seed);
    const char* names[] = {"w0", "w1", "w2", "w3", "w4"};
    for (const char* n : names) {
        if (expected.empty()) {
            expected.push_back(n);
        } else {
            // The newcomer takes place p and the one who stood there moves to the end. With only
            // w0 waiting, p is 0, so adding w1 gives w1, w0. The push comes first, as the
            // assignment overwrites the old entry.
            const size_t p = static_cast<size_t>(std::rand()) % expected.size();
            expected.push_back(expected[p]);
            expected[p] = n;
        }
    }

    std::srand(seed);
    Recorder rec[5];
    PixTaskRequest* reqs[5];
    void* outs[5] = {};
    const WChar* users[] = {u"w0", u"w1", u"w2", u"w3", u"w4"};
    for (int i = 0; i < 5; ++i)
        reqs[i] = request(u"T", &rec[i], &outs[i], users[i]);
    EXPECT_EQ(WaitingUsers(typePage(u"T")), expected);
    EXPECT_EQ(GetSysStatValues()->lastValue("AARequests", nullptr), 5.0);

    // Cancel the one at position 1: the last takes its place.
    const int victim = expected[1][1] - '0';
    reqs[victim]->cancelRequest();
    expected[1] = expected.back();
    expected.pop_back();
    EXPECT_EQ(WaitingUsers(typePage(u"T")), expected);
    EXPECT_EQ(GetSysStatValues()->lastValue("AARequests", nullptr), 4.0);
    EXPECT_NE(summary().find("<TR><TD>Canceled Requests:</TD><TD>1</TD></TR>"), std::string::npos);

    // A request never started is only freed.
    PixTaskRequest* unstarted = dispenser->newRequest(u"x", nullptr, u"T", &held);
    unstarted->cancelRequest();
    EXPECT_NE(summary().find("<TR><TD>Canceled Requests:</TD><TD>1</TD></TR>"), std::string::npos);

    // The returned instance goes to the first waiter in vector order.
    clock.now += 3.0;
    Res(held)->instance->endUse();
    const std::string servedName = expected[0];
    const int served = servedName[1] - '0';
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rec[i].completed, i == served ? 1 : 0) << i;
    EXPECT_EQ(rec[victim].errors, 0);
    // A served waiter leaves the list as a cancelled one does: the last entry fills the gap.
    expected[0] = expected.back();
    expected.pop_back();
    const std::string page = typePage(u"T");
    EXPECT_EQ(WaitingUsers(page), expected);
    // At nesting depth 0 there are two grants, the holder and the served waiter, and one of them
    // had waited. Those still waiting and the cancelled one are not in this row.
    EXPECT_NE(page.find("<TR><TD COLSPAN=2>0</TD><TD>2</TD><TD>1</TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("BEGIN: user=&apos;" + servedName + "&apos; wait=3.00 sec"), std::string::npos);
    EXPECT_EQ(GetSysStatValues()->lastValue("AARequests", nullptr), 3.0);
}

TEST_F(DispenserFixture, NotReadyInstancesAreSkippedUntilReadyAgain)
{
    make(1);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"T", 2));
    Recorder a, b;
    void* out = nullptr;
    request(u"T", &a, &out);
    PixResourceInstance* instance = Res(out)->instance;
    // Marked while in use, so endUse frees an instance that may not be granted. With two instances
    // at depth 1 an anonymous request reaches index 0 only, so b has to wait.
    instance->setReady(false);
    instance->endUse();
    request(u"T", &b, &out);
    EXPECT_EQ(b.completed, 0);
    // Becoming ready must itself look for waiters, because no endUse follows that could serve b.
    instance->setReady(true);
    EXPECT_EQ(b.completed, 1);
}

TEST_F(DispenserFixture, EndUseOfAFreeInstanceChangesNothing)
{
    make(10);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"T", 500));
    Inside in(newCausality(u"c"));
    Recorder rec;
    void* a = nullptr;
    void* b = nullptr;
    request(u"T", &rec, &a);
    request(u"T", &rec, &b);
    ASSERT_EQ(prd(u"T"), 2);
    PixResourceInstance* instance = Res(a)->instance;
    instance->endUse();
    // The second call must not lower T from 1 to nothing, call the resource's end hook again or
    // post another END message.
    instance->endUse();  // already free
    EXPECT_EQ(prd(u"T"), 1);
    EXPECT_EQ(prd(u"GRL"), 1);
    EXPECT_EQ(Res(a)->endUses, 1);
    // BEGIN and END make 2. The instance still in use has only its BEGIN, so the match can come
    // from the returned one alone.
    EXPECT_NE(typePage(u"T").find("<TR><TD>Message Count:</TD><TD>2</TD>"), std::string::npos);
}

TEST_F(DispenserFixture, DirtyInstanceGetsAFreshResourceAtItsNextGrant)
{
    make(1);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"T", 2));
    Recorder rec;
    void* out = nullptr;
    request(u"T", &rec, &out);
    TestResource* first = Res(out);
    // The instance belongs to the pool and stays valid when its resource is deleted, so this
    // pointer is used through all the grants below; first is not.
    PixResourceInstance* instance = first->instance;
    instance->setDirty();
    EXPECT_EQ(f.deleted, 0);  // still in use
    // The deletion put off by setDirty takes place here, when the user is done. The new resource
    // is made only at the next grant.
    instance->endUse();
    EXPECT_EQ(f.deleted, 1);

    request(u"T", &rec, &out);
    EXPECT_EQ(f.made, 2);
    EXPECT_EQ(Res(out)->serial, 2);
    instance->endUse();
    request(u"T", &rec, &out);
    EXPECT_EQ(f.made, 2);  // a clean instance keeps its resource
    EXPECT_EQ(Res(out)->allocations, 2);
    instance->endUse();
    instance->setDirty();  // free: thrown away at once
    EXPECT_EQ(f.deleted, 2);
    // Three grants and three returns post 6 messages. The dirty count covers both setDirty calls,
    // the one in use and the one while free, and survives the change of resource.
    EXPECT_NE(typePage(u"T").find("<TR><TD>Message Count:</TD><TD>6</TD><TD>Dirty Count:</TD><TD>2</TD></TR>"),
              std::string::npos);
}

TEST_F(DispenserFixture, MessageRingKeepsTheLastHundred)
{
    make(1);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"T", 2));
    Recorder rec;
    void* out = nullptr;
    request(u"T", &rec, &out);
    PixResourceInstance* instance = Res(out)->instance;
    // With BEGIN and END this makes 152 messages for a ring of 100, so the first 52 go: BEGIN and
    // m1 to m51.
    for (int i = 1; i <= 150; ++i) {
        std::u16string text = u"m";
        for (char c : std::to_string(i))
            text += static_cast<char16_t>(c);
        instance->postMessage(text.c_str());
    }
    instance->endUse();  // BEGIN, m1..m150, END: the ring holds m52..m150 and END
    const std::string page = typePage(u"T");
    EXPECT_NE(page.find("<A HREF=\"#messages_0\">100 Message(s)</A>"), std::string::npos);
    EXPECT_NE(page.find("<TR><TD>Message Count:</TD><TD>152</TD>"), std::string::npos);
    // Both sides of the edge are checked: m51 must be gone and m52, below, must be the oldest one
    // left. The closing tag in the pattern keeps it from matching a longer text.
    EXPECT_EQ(page.find("<TD COLSPAN=3>m51</TD>"), std::string::npos);
    EXPECT_EQ(page.find("BEGIN"), std::string::npos);
    const size_t oldest = page.find("<TD COLSPAN=3>m52</TD>");
    const size_t newest = page.find("<TD COLSPAN=3>m150</TD>");
    const size_t end = page.find("<TD COLSPAN=3>END: user=&apos;u&apos;</TD>");
    ASSERT_NE(oldest, std::string::npos);
    ASSERT_NE(newest, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // The ring has wrapped by now, so printing must start at the oldest entry and not at the first
    // slot.
    EXPECT_LT(oldest, newest);
    EXPECT_LT(newest, end);
}

TEST_F(DispenserFixture, ForkCarriesTheBaselineToTheCausalityMadeFromItsChannel)
{
    make(10);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"A", 500));
    ASSERT_TRUE(dispenser->addResourceType(&fs, u"S", 10));  // limits 0, 1, 2, ... 10
    Recorder rec;
    void* out = nullptr;
    LocalCausalityChannel channel;
    {
        Inside in(newCausality(u"parent"));
        request(u"A", &rec, &out);
        request(u"A", &rec, &out);
        ASSERT_EQ(prd(u"GRL"), 2);
        ASSERT_EQ(prd(u"BRL"), -1);
        // The parent holds two A, so its GRL is 2, and it has no BRL entry, which counts as the
        // baseline of 1. The fork hands on 1 + 2 = 3 as the new baseline.
        PixCausalityFork* fork = factory->fork(&channel, 0, u"test");
        ASSERT_NE(fork, nullptr);
        fork->abandon();
    }
    PoxHttpQuery carried;
    ASSERT_TRUE(channel.getValue(StringId(u"PRD"), &carried));
    u64 brl = 0;
    ASSERT_TRUE(carried.numericValue(u"BRL", &brl));
    EXPECT_EQ(brl, 3u);

    // Each causality made from the channel starts at level 3: S's indices 0 to 2.
    Recorder remote;
    // All four start from the same channel and each gets its own causality, so the level stays 3
    // and does not build up. limits[3] is 3 for S, so the fourth request waits.
    for (int i = 0; i < 4; ++i) {
        Inside in(fromChannel(&channel, u"remote"));
        EXPECT_EQ(prd(u"BRL"), 3);
        request(u"S", &remote, &out, u"r");
    }
    EXPECT_EQ(remote.completed, 3);
    EXPECT_EQ(fs.made, 3);
    const std::string page = typePage(u"S");
    EXPECT_NE(page.find("<TR><TD>Context</TD><TD COLSPAN=3>remote</TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("<TR><TD>Baseline Level:</TD><TD>3</TD>"), std::string::npos);
}

TEST_F(DispenserFixture, LevelsFromOtherHostsAreClampedToTheDepth)
{
    make(10);
    ASSERT_TRUE(dispenser->addResourceType(&fs, u"S", 10));
    // The values are chosen at the edges of integer types: 4000000000 fits 32 bits only unsigned,
    // 99999999999 does not fit at all, and 18446744073709551615 is the largest u64, where adding 1
    // gives 0.
    const WChar* hostile[] = {u"BRL=4000000000&GRL=99999999999", u"BRL=-1", u"BRL=18446744073709551615&GRL=-7"};
    for (const WChar* values : hostile) {
        LocalCausalityChannel channel;
        PoxHttpQuery q;
        q.setCaseSensitive(true);
        q.setQueryString(values);
        channel.setValue(StringId(u"PRD"), &q);
        Inside in(fromChannel(&channel, u"hostile"));
        Recorder rec;
        // Sized in advance, because the waiting request keeps the address of its element until it
        // is granted; a vector that grew would move it.
        std::vector<void*> outs(11, nullptr);
        for (int i = 0; i < 11; ++i)
            request(u"S", &rec, &outs[i]);
        // Clamped to level 10 the causality reaches all ten instances but no further, so the
        // eleventh request waits.
        EXPECT_EQ(rec.completed, 10);
        const std::string page = typePage(u"S");
        EXPECT_NE(page.find("<TR><TD>Baseline Level:</TD><TD>10</TD>"), std::string::npos);
        EXPECT_NE(page.find("<TD>Type Level:</TD><TD>10</TD>"), std::string::npos);

        LocalCausalityChannel forked;
        PixCausalityFork* fork = factory->fork(&forked, 0, u"test");
        fork->abandon();
        PoxHttpQuery carried;
        ASSERT_TRUE(forked.getValue(StringId(u"PRD"), &carried));
        u64 brl = 0;
        ASSERT_TRUE(carried.numericValue(u"BRL", &brl));
        // The causality now holds ten S on top of its baseline, and the value handed on must still
        // stop at the depth.
        EXPECT_EQ(brl, 10u);

        for (int i = 0; i < 10; ++i)
            Res(outs[i])->instance->endUse();  // the waiter gets one, then returns it below
        ASSERT_EQ(rec.completed, 11);
        // With this one back all ten instances are free again, which the next round needs, since
        // it uses the same dispenser.
        Res(outs[10])->instance->endUse();
    }
}

TEST_F(DispenserFixture, ReportsMatchTheirGoldenPages)
{
    make(1);
    ASSERT_TRUE(dispenser->addResourceType(&f, u"a b&c", 2));
    // The printed times are differences from the final 105: bob's grant at 100 gives 5.00, eve's
    // wait since 102.5 gives 2.50 and the message at 104 gives 1.00. The instance never used
    // counts from 0 and shows 105.00.
    clock.now = 100.0;
    Recorder bob, eve;
    void* out = nullptr;
    request(u"a b&c", &bob, &out, u"<bob>");
    clock.now = 102.5;
    void* waiting = nullptr;
    request(u"a b&c", &eve, &waiting, u"eve");
    clock.now = 104.0;
    Res(out)->instance->postMessage(u"x<y");
    clock.now = 105.0;

    // The type name is encoded twice over: for the link as a+b%26c and for the text as a b&amp;c.
    // Request Waits already counts eve, who is still waiting, while Unique Users counts only bob,
    // who was granted.
    const std::string goldenSummary = R"(<TABLE>
<TR><TD COLSPAN=2><B>Dispenser Summary</B></TD></TR>
<TR><TD>Nesting Depth:</TD><TD>1</TD></TR>
<TR><TD COLSPAN=2><B><A HREF="?Name=a+b%26c">a b&amp;c</A></B></TD></TR>
<TR><TD>Maximum Instances:</TD><TD>2</TD></TR>
<TR><TD>Request Attempts:</TD><TD>2</TD></TR>
<TR><TD>Request Waits:</TD><TD>1</TD></TR>
<TR><TD>Marshal Block Waits:</TD><TD>0</TD></TR>
<TR><TD>Requests Completed:</TD><TD>1</TD></TR>
<TR><TD>Unique Users:</TD><TD>1</TD></TR>
<TR><TD>Instance Count:</TD><TD>2</TD></TR>
<TR><TD>Resources Allocated:</TD><TD>1</TD></TR>
<TR><TD>Resources In Use:</TD><TD>1</TD></TR>
<TR><TD>Outstanding Requests:</TD><TD>1</TD></TR>
<TR><TD>Canceled Requests:</TD><TD>0</TD></TR>
</TABLE>
)";
    EXPECT_EQ(summary(), goldenSummary);

    // The Waits column stays 0 here because it is filled at the grant, unlike the summary's
    // figure. Resource Level is the lowest level that reaches an instance: with limits 1 and 2,
    // instance 0 needs level 0 and instance 1 needs level 1.
    const std::string goldenType = R"(<TABLE>
<TR><TD COLSPAN=2><B>Nesting Depth</B></TD><TD><B>Allocations</B></TD><TD><B>Waits</B></TD></TR>
<TR><TD COLSPAN=2>0</TD><TD>1</TD><TD>0</TD></TR>
<TR><TD COLSPAN=4><B>Outstanding Requests</B></TD></TR>
<TR><TD COLSPAN=4><B>Waiting Request #0</B></TD></TR>
<TR><TD>User name:</TD><TD>eve</TD><TD>Wait Time:</TD><TD>2.50 sec</TD></TR>
<TR><TD>Context</TD><TD COLSPAN=3>(anonymous)</TD></TR>
<TR><TD>Allocate Level:</TD><TD>0</TD><TD>Type Level:</TD><TD>0</TD></TR>
<TR><TD>Baseline Level:</TD><TD>0</TD><TD>Can Allocate:</TD><TD>Yes</TD></TR>
<TR><TD COLSPAN=4><B>Resource Instances</B></TD></TR>
<TR><TD COLSPAN=3><B>Instance #0</B></TD><TD><A HREF="#messages_0">2 Message(s)</A></TD></TR>
<TR><TD>User:</TD><TD>&lt;bob&gt;</TD><TD>Last Allocate:</TD><TD>5.00 sec</TD></TR>
<TR><TD>In Use:</TD><TD>Yes</TD><TD>Dirty:</TD><TD>No</TD></TR>
<TR><TD>Instantiated:</TD><TD>Yes</TD><TD>Use Count:</TD><TD>1</TD></TR>
<TR><TD>Message Count:</TD><TD>2</TD><TD>Dirty Count:</TD><TD>0</TD></TR>
<TR><TD>Resource Level:</TD><TD>0</TD><TD>Ready:</TD><TD>Yes</TD></TR>
<TR><TD COLSPAN=3><B>Instance #1</B></TD><TD><A HREF="#messages_1">0 Message(s)</A></TD></TR>
<TR><TD>User:</TD><TD>(never used)</TD><TD>Last Allocate:</TD><TD>105.00 sec</TD></TR>
<TR><TD>In Use:</TD><TD>No</TD><TD>Dirty:</TD><TD>No</TD></TR>
<TR><TD>Instantiated:</TD><TD>No</TD><TD>Use Count:</TD><TD>0</TD></TR>
<TR><TD>Message Count:</TD><TD>0</TD><TD>Dirty Count:</TD><TD>0</TD></TR>
<TR><TD>Resource Level:</TD><TD>1</TD><TD>Ready:</TD><TD>Yes</TD></TR>
<TR><TD COLSPAN=4><B>Resource User Summary</B></TD></TR>
<TR><TD COLSPAN=2><B>Name</B></TD><TD>Requests</TD><TD>Waits</TD></TR>
<TR><TD COLSPAN=2>&lt;bob&gt;</TD><TD>1</TD><TD>0</TD></TR>
<TR><TD COLSPAN=4><B>Resource Instance Messages</B></TD></TR>
<TR><TD COLSPAN=4><A NAME="messages_0"></A><B>Messages for Instance #0</B></TD></TR>
<TR><TD>5.00 sec</TD><TD COLSPAN=3>BEGIN: user=&apos;&lt;bob&gt;&apos; wait=0.00 sec</TD></TR>
<TR><TD>1.00 sec</TD><TD COLSPAN=3>x&lt;y</TD></TR>
<TR><TD COLSPAN=4><A NAME="messages_1"></A><B>Messages for Instance #1</B></TD></TR>
</TABLE>
)";
    EXPECT_EQ(typePage(u"a b&c"), goldenType);
    PoPrintableTbufChain none(TBUF_HERE);
    // For an unknown type nothing may be printed before the refusal, so a caller can answer with
    // an error of its own.
    EXPECT_FALSE(report->printType(u"nope", &none));
    EXPECT_EQ(none.length(), 0u);
}

}  // namespace
