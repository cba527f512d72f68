// The World: its step clock against the remote clock, the step pass over diras and steppables
// with their domains, the dira factories, and the locatar with its users.
#include "World/PixWobPresenceDirectory.h"
#include "World/PixWorld.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "SysStat/PixSysStat.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/StringId.h"

#include "TestLogCapture.h"
#include "WorldFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The system scope closes on return, so the caller goes on in the domain it was already in. The
// size is 0x20000 bytes, the same 128 KB that TestFactory asks for.
unsigned NewDomain()
{
    FidSystemScope system;
    return FidProcessManager()->newFid(0x20000);
}

// An object of type T made in a domain of its own.
template <class T, class... A>
T* MakeInDomain(A&&... args)
{
    const unsigned fid = NewDomain();
    // Placement new puts the object in the domain's own memory, so FidManagerFidIdFromAddress on
    // its address gives the domain back. The helper keeps no owner and arranges no delete: the
    // object's memory goes with its domain.
    return new (FidProcessManager()->allocateIn(fid, sizeof(T))) T(std::forward<A>(args)...);
}

// Supplies the "Host" that begins the log lines the tests below compare in full.
struct NamedLog final : PixLogNameSource
{
    const WChar* logName(WChar* buffer, int size) override
    {
        const std::u16string n = u"Host";
        int i = 0;
        // Stops one short of size to leave room for the terminator: with size 3 the buffer gets
        // "Ho" and a zero. Size must be at least 1, since the zero is written in every case.
        for (; i + 1 < size && i < static_cast<int>(n.size()); ++i)
            buffer[i] = n[i];
        buffer[i] = 0;
        return buffer;
    }
};

// Keeps the calls in order with both arguments, so a test can check how many times a user was told
// as well as what it was told.
struct LocatarUser final : PixWobLocatarUser
{
    void onLocatarChanged(PiWobAvatar* locatar, bool cleared) override
    {
        calls.push_back({locatar, cleared});
    }
    std::vector<std::pair<PiWobAvatar*, bool>> calls;
};

// Holds nothing on the heap: it lives in a domain that ends without destroying it.
struct FaultingLocatarUser final : PixWobLocatarUser
{
    void onLocatarChanged(PiWobAvatar*, bool) override
    {
        ++calls;
        // Registering already makes one call. Letting that one pass puts the fault in the second
        // call, the one setLocatar makes.
        if (calls > 1)
            RaiseAccessFault();
    }
    int calls = 0;
};

// Reads the last value of a process-wide statistic. Counters carry over from earlier steps and
// tests, so callers take a reading before the step and compare the difference.
double Stat(const char* name)
{
    return GetSysStatValues()->lastValue(name, nullptr);
}

// Gives each test a fresh world in RunModeOperating with its own environment and a remote clock
// the test can set. Time passes for the world just as far as a test moves remote.seconds or the
// step number.
struct WorldFixture : ::testing::Test
{
    WorldFixture()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        world = NewWorld();
        world->setEnvironment(henv->environment());
        world->setForwardWindow(true);
        world->setTrailingWindow(false);
        world->setLogNameSource(&logName);
        world->setRunMode(PixWorld::RunModeOperating);
        world->setRemoteClock(&remote);
        clock = world->wobClock();
    }
    ~WorldFixture() override
    {
        // The world goes first because it was handed the environment and may still use it while it
        // shuts down.
        world->deleteMe();
        henv->deleteMe();
    }

    // A remote time whose goal is exactly the given step.
    void setGoal(s64 step) { remote.seconds = (static_cast<double>(step) + 0.5) / 30.0; }
    // Makes the avatar the locatar and steps once on the goal, with no latency left.
    void stepWithLocatar(PiWobAvatar* avatar)
    {
        world->setLocatar(avatar);
        // With the goal equal to the current step the offset is 0, so this step neither snaps nor
        // changes the step number.
        setGoal(clock->currentStepNumber);
        world->step();
        remote.latencySeconds = 0.0;
    }

    PoxHashingEnvironment* henv;
    PixWorld* world;
    WobClock* clock;
    // The clock, the log name source and the journal are destroyed after the destructor body has
    // run, so they outlive the world that holds pointers to them.
    SettableRemoteClock remote;
    NamedLog logName;
    StepJournal journal;
};

// The offset is the goal minus the current step. Small offsets leave the step number alone and
// change the period instead: 0.02 s to catch up when behind the goal, 1.4/30 s to wait when ahead
// of it. At offset 3 the clock stays at 10000 with period 0.02; at offset 4 it jumps to 10004 and
// the period is the plain 1/30 s.
TEST_F(WorldFixture, GoalOffsetSnapsBeyondThreeAheadAndSixtyBehind)
{
    struct Case
    {
        s64 offset;
        bool snaps;
        double period;
    };
    const Case cases[] = {
        {0, false, 1.0 / 30.0},  {1, false, 0.02},       {3, false, 0.02},        {4, true, 1.0 / 30.0},
        {-1, false, 1.4 / 30.0}, {-60, false, 1.4 / 30.0}, {-61, true, 1.0 / 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // A new capture for each case, so a snapping line from an earlier case cannot satisfy this
        // one.
        TestLogCapture log(u"World");
        // Set by hand because a snap in the previous case has moved it. It must come before the
        // step, which measures the offset from it.
        clock->currentStepNumber = 10000;
        setGoal(10000 + c.offset);
        const double snapped = Stat("WorldStepSnapped");
        world->step();
        EXPECT_EQ(world->goalOffset(), c.offset);
        EXPECT_EQ(clock->currentStepNumber, c.snaps ? 10000 + c.offset : 10000);
        EXPECT_DOUBLE_EQ(world->stepPeriod(), c.period);
        EXPECT_EQ(Stat("WorldStepSnapped") - snapped, c.snaps ? 1.0 : 0.0);
        EXPECT_EQ(log.contains(u"World: snapping currentStepNumber from 10000"), c.snaps);
        if (c.snaps) {
            // The amount is old minus new, the opposite sign of the offset: going from 10000 to
            // 10004 records -4, and going back to 9939 records 61.
            EXPECT_EQ(GetSysStatValues()->lastValue("WorldStepSnapAmount", nullptr), static_cast<double>(-c.offset));
        }
    }
}

// An offset of one step either counts nor logs nothing. From two steps the first counter and the
// log line come in, and -6 raises both counters. These offsets are all inside the range that does
// not snap, so the step number stays at 500.
TEST_F(WorldFixture, OffByStatisticsAndDivergenceLine)
{
    struct Case
    {
        s64 offset;
        double byOne, byFive;
        bool diverge;
    };
    const Case cases[] = {{1, 0, 0, false}, {2, 1, 0, true}, {-6, 1, 1, true}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TestLogCapture log(u"World");
        clock->currentStepNumber = 500;
        setGoal(500 + c.offset);
        const double one = Stat("WorldOffByOne"), five = Stat("WorldOffByFive");
        world->step();
        EXPECT_EQ(Stat("WorldOffByOne") - one, c.byOne);
        EXPECT_EQ(Stat("WorldOffByFive") - five, c.byFive);
        EXPECT_EQ(log.contains(u"***DIVERGE BY"), c.diverge);
        // One case is enough to fix the whole text of the line: current 500, goal 502, difference
        // 2.
        if (c.offset == 2) {
            EXPECT_TRUE(log.contains(u": Host: world: currentStepNumber=500 goal=502 ***DIVERGE BY 2***\n"));
        }
    }
}

// A change of clock is judged inside setRemoteClock itself, with no step taken, and its limits are
// not those of step(): 60 ahead is left to catch up and 61 snaps, while behind it is -59 and -60.
// For 61 the number goes from 1000 to 1061 at once.
TEST_F(WorldFixture, SetRemoteClockSnapsAtSixtyOneAheadAndSixtyBehind)
{
    struct Case
    {
        s64 difference;
        bool snaps;
    };
    const Case cases[] = {{61, true}, {60, false}, {-59, false}, {-60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difference);
        TestLogCapture log(u"World");
        clock->currentStepNumber = 1000;
        SettableRemoteClock other;
        // The added half step puts the time in the middle of the wanted step, so rounding in the
        // division by 30 cannot tip it into a neighbour.
        other.seconds = (1000.0 + c.difference + 0.5) / 30.0;
        world->setRemoteClock(&other);
        EXPECT_EQ(clock->currentStepNumber, c.snaps ? 1000 + c.difference : 1000);
        const std::u16string word = c.snaps ? u"snapping" : u"will catch up";
        EXPECT_TRUE(log.contains(u"world: changing remote clocks; currentStepNumber " + word + u" from 1000 to"));
        // The other clock ends with this iteration, so the world must be given the fixture's clock
        // back first. If that moves the step number, the next case overwrites it.
        world->setRemoteClock(&remote);
    }
}

// Each line compares the number being stepped with the last number stepped, not with what the
// clock held in between. The goal is moved along with the step number each time, so no snap alters
// the numbers under test.
TEST_F(WorldFixture, OopsLines)
{
    TestLogCapture log(u"World");
    setGoal(300);
    world->setRunMode(PixWorld::RunModeOperating);
    clock->currentStepNumber = 300;
    world->step();  // the first step: no line
    EXPECT_FALSE(log.contains(u"oops"));
    world->step();  // the same number again
    EXPECT_TRUE(log.has(u"Host: World: oops, we are stepping step 300 twice\n", 3));
    // Moves 300 to 301, the one change that counts as normal progress, so the count of lines stays
    // at 1 after the next step.
    world->advanceStepNumber();
    setGoal(301);
    world->step();
    EXPECT_EQ(log.count(u"oops"), 1);
    // The last step taken was 301, so 303 leaves out 302 and the line names 301 as the start.
    clock->currentStepNumber = 303;
    setGoal(303);
    world->step();
    EXPECT_TRUE(log.has(u"Host: World: oops, we are skipping to step 303 (from 301)\n", 3));
    clock->currentStepNumber = 302;
    setGoal(302);
    world->step();
    EXPECT_TRUE(log.has(u"Host: World: oops, we are going back in time to step 302 (from 303)\n", 3));
}

TEST_F(WorldFixture, LeadFromLatencyAndStepNumberForPosition)
{
    struct LeadCase
    {
        double latency;
        s32 lead;
    };
    // The lead is 6 steps plus the latency in steps at 30 a second, up to 18: 0.1 s adds 3 and
    // gives 9, 0.4 s adds 12 and gives 18, and 1.0 s is held at 18. The latency is taken in when
    // the clock is set, so each case sets it again.
    for (const LeadCase& c : {LeadCase{0.0, 6}, LeadCase{0.1, 9}, LeadCase{0.4, 18}, LeadCase{1.0, 18}}) {
        remote.latencySeconds = c.latency;
        world->setRemoteClock(&remote);
        EXPECT_EQ(clock->uiLead, c.lead) << c.latency;
    }
    // Back to a lead of 6, which the expected steps below are built on: 1006 is current plus lead
    // and 994 is current minus lead.
    remote.latencySeconds = 0.0;
    world->setRemoteClock(&remote);
    clock->currentStepNumber = 1000;
    struct Case
    {
        double distance, radius;
        s64 step;
    };
    // Near the pilot the step runs ahead by the lead, at 1.75 it is the current step, and past 3
    // it lags by the lead. The radius comes off the distance first: 3.5 with radius 1.0 counts as
    // 2.5 and gives 996, and a radius of 60 at distance 50 takes in the pilot and gives 1006.
    const Case cases[] = {
        {0.49, 0, 1006}, {1.75, 0, 1000}, {3.01, 0, 994}, {0.0, 0, 1006}, {50, 60, 1006}, {3.5, 1.0, 996},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clock->stepNumberForPosition(Triple(0, 0, c.distance), c.radius), c.step)
            << c.distance << " " << c.radius;
}

// The step reads the position through the avatar's main presence. With the pilot at x = 100, a
// point 0.2 away gets the full lead and the origin, 100 away, gets the full lag; without that
// reading the two results would be swapped.
TEST_F(WorldFixture, PilotPositionComesFromTheLocatarsPresence)
{
    FakePresence presence;
    presence.position = Triple(100, 0, 0);
    FakeAvatar avatar;
    avatar.presence = &presence;
    stepWithLocatar(&avatar);
    EXPECT_EQ(clock->stepNumberForPosition(Triple(100, 0, 0.2), 0), clock->currentStepNumber + clock->uiLead);
    EXPECT_EQ(clock->stepNumberForPosition(Triple(0, 0, 0), 0), clock->currentStepNumber - clock->uiLead);
    // The avatar is a local and the world outlives this body, so the world has to let go of it
    // here.
    world->setLocatar(nullptr);
}

// The avatar the world tracks is the one scripts and helpers are handed: one face, so an avatar
// that answers its doid first still gives the world its main presence.
TEST_F(WorldFixture, TheLocatarIsTheAvatarScriptsReceive)
{
    struct ScriptAvatar final : PiWobAvatar
    {
        u64 doid() override { return 77; }
        PiWobPresence* avatarMainPresence() override { return presence; }
        int pilotMode() override { return 2; }
        PiWobPresence* presence = nullptr;
    };
    FakePresence presence;
    presence.position = Triple(100, 0, 0);
    ScriptAvatar avatar;
    avatar.presence = &presence;
    stepWithLocatar(&avatar);
    EXPECT_EQ(clock->stepNumberForPosition(Triple(100, 0, 0.2), 0), clock->currentStepNumber + clock->uiLead);
    PiWobAvatar* locatar = world->wobLocatarDirectory()->locatar();
    // Checks that it is the same object, and stops the test on a mismatch before the calls below
    // go through the pointer.
    ASSERT_EQ(locatar, &avatar);
    EXPECT_EQ(locatar->doid(), 77u);
    EXPECT_EQ(locatar->pilotMode(), 2);
    world->setLocatar(nullptr);
}

// Each window covers 40 steps, as -20 to 19 or as -38 to 1. The trailing flag shifts it just when
// the forward flag is off; with both or neither set, the result is the forward window.
TEST_F(WorldFixture, WindowFromTheFlags)
{
    struct Case
    {
        bool forward, trailing;
        s32 low, high;
    };
    const Case cases[] = {{true, false, -20, 19}, {false, true, -38, 1}, {true, true, -20, 19}, {false, false, -20, 19}};
    for (const Case& c : cases) {
        world->setForwardWindow(c.forward);
        world->setTrailingWindow(c.trailing);
        // The run mode leaves Operating and enters it again so that the world works out its window
        // from the new flags.
        world->setRunMode(PixWorld::RunModeFrozen);
        world->setRunMode(PixWorld::RunModeOperating);
        EXPECT_EQ(clock->stateWindowLow, c.low);
        EXPECT_EQ(clock->stateWindowHigh, c.high);
    }
    // The fallback passed here is 0.0, so reading 0.1 shows that the variable was really set in
    // the environment.
    EXPECT_EQ(henv->environment()->doubleVariable(GetStringId(u"mDiraStepLimit"), 0.0), 0.1);
}

TEST_F(WorldFixture, DirasThenSteppablesMostRecentFirstWithTheirRecords)
{
    RecordingDiraRecords records;
    // Makes records for ids 1 and 2 and none for 3, so c also covers a dira that steps without a
    // record.
    records.records[1];
    records.records[2];
    world->setDiraRecordDirectory(&records);
    RecordingDira a("a", &journal, 1), b("b", &journal, 2), c("c", &journal, 3);
    // An inactive dira is still stepped. The difference shows in its record, which gets "idle"
    // where an active one gets "active".
    b.active = false;
    RecordingSteppable s1("s1", &journal), s2("s2", &journal);
    world->addDira(&a);
    world->addDira(&b);
    world->addDira(&c);
    world->wobStepService()->addSteppable(&s1);
    world->wobStepService()->addSteppable(&s2);
    setGoal(clock->currentStepNumber);
    world->step();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"c", "b", "a", "s2", "s1"}));
    EXPECT_EQ(records.records[1].calls, (std::vector<std::string>{"active", "count"}));
    EXPECT_EQ(records.records[2].calls, (std::vector<std::string>{"idle", "count"}));
    TestLogCapture log(u"World");
    world->removeDira(&b);
    world->wobStepService()->removeSteppable(&s1);
    // The second removal finds nothing: it logs one error and leaves the list as it was. The count
    // of 1 also shows that the first removal logged none.
    world->removeDira(&b);
    EXPECT_EQ(log.count(u"error, unable to find in dira list", 3), 1);
    journal.steps.clear();
    world->step();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"c", "a", "s2"}));
    // These objects are locals, so they must leave the world's lists before the test body ends and
    // the fixture deletes the world.
    world->removeDira(&a);
    world->removeDira(&c);
    world->wobStepService()->removeSteppable(&s2);
}

TEST_F(WorldFixture, AFaultingDiraEndsOnlyItsPassAndDropsOut)
{
    // Each object needs a domain of its own here, because a fault ends the domain it happens in
    // and takes the object's memory with it.
    auto* a = MakeInDomain<RecordingDira>("a", &journal);
    auto* bad = MakeInDomain<RecordingDira>("bad", &journal);
    auto* c = MakeInDomain<RecordingDira>("c", &journal);
    auto* s = MakeInDomain<RecordingSteppable>("s", &journal);
    bad->faultOnStep = true;
    world->addDira(a);
    world->addDira(bad);
    world->addDira(c);
    world->wobStepService()->addSteppable(s);
    TestLogCapture log(u"World");
    setGoal(clock->currentStepNumber);
    world->step();
    // The pass goes c, bad, a. The fault in bad ends it there, so a and the steppable miss this
    // step and run again in the next.
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"c", "bad"}));
    EXPECT_TRUE(log.has(u"World: caught fault while stepping dira\n", 4));
    journal.steps.clear();
    world->step();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"c", "a", "s"}));
    // The dead dira leaves the list without going through a failed removal.
    EXPECT_FALSE(log.contains(u"unable to find"));
    // A steppable whose domain dies drops out too.
    s->faultOnStep = true;
    // This step holds the fault and its journal is thrown away; the one after it shows that s is
    // gone while both diras remain.
    world->step();
    journal.steps.clear();
    world->step();
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"c", "a"}));
}

// While an object is stepped, the active domain must be the one its address lies in. Each fake
// notes the active domain in steppedIn for the comparison.
TEST_F(WorldFixture, EachObjectStepsInItsOwnDomain)
{
    auto* a = MakeInDomain<RecordingDira>("a", &journal);
    auto* b = MakeInDomain<RecordingDira>("b", &journal);
    auto* s = MakeInDomain<RecordingSteppable>("s", &journal);
    RecordingDira plain("plain", &journal);
    world->addDira(a);
    world->addDira(b);
    world->addDira(&plain);
    world->wobStepService()->addSteppable(s);
    setGoal(clock->currentStepNumber);
    world->step();
    ASSERT_EQ(journal.steps.size(), 4u);
    EXPECT_EQ(a->steppedIn, FidManagerFidIdFromAddress(a));
    EXPECT_EQ(b->steppedIn, FidManagerFidIdFromAddress(b));
    EXPECT_EQ(s->steppedIn, FidManagerFidIdFromAddress(s));
    // Without these two checks the equalities above could hold with everything in one shared
    // domain, or in the system's.
    EXPECT_NE(a->steppedIn, b->steppedIn);
    EXPECT_NE(a->steppedIn, FidIdSystem);
    // An object of the process's own heap steps in the system's domain.
    EXPECT_EQ(plain.steppedIn, FidIdSystem);
    world->removeDira(&plain);
}

// A factory that makes RecordingDiras in the domain the world gives it.
struct TestFactory final : PiDiraFactory
{
    // The default mark of 0 lets creation go ahead as long as at least one domain is free, since a
    // free count at or below the mark is refused.
    TestFactory(const char16_t* n, unsigned low = 0) : name(n), lowWater(low) {}
    StringId typeName() override { return GetStringId(name); }
    unsigned diraHeapSize() override { return 0x20000; }
    unsigned diraLowWaterFids() override { return lowWater; }
    PiDira* createDira() override
    {
        // Faults before createdIn is written and before anything is allocated, so a failed
        // creation leaves no dira behind.
        if (faultOnCreate)
            RaiseAccessFault();
        // The world makes the new domain active before it calls here, so the active id is both
        // where the dira must be allocated and what the tests compare.
        createdIn = FidActiveFidId();
        return new (FidProcessManager()->allocateIn(createdIn, sizeof(RecordingDira))) RecordingDira("made", nullptr);
    }
    const char16_t* name;
    unsigned lowWater;
    bool faultOnCreate = false;
    unsigned createdIn = 0;
};

// A newFid result of 0 means no domain could be had. Reporting 7 free gets past a low water mark
// of 0, so creation fails at newFid itself, and the 7 turns up in the logged line.
struct NoFids final : PixFidManager
{
    unsigned newFid(unsigned) override { return 0; }
    unsigned numFreeFids(unsigned) override { return 7; }
};

TEST_F(WorldFixture, NewDiraMakesEachInItsOwnDomain)
{
    TestFactory factory(u"WorldTestThing");
    PixDiraFactoryManager* m = world->diraFactoryManager();
    m->addDiraFactory(&factory);
    auto* dira = static_cast<RecordingDira*>(m->newDira(GetStringId(u"WorldTestThing")));
    ASSERT_NE(dira, nullptr);
    EXPECT_NE(factory.createdIn, FidIdSystem);
    EXPECT_EQ(FidManagerFidIdFromAddress(dira), factory.createdIn);
    EXPECT_EQ(dira->environment, henv->environment());
    // Saved now because the second newDira overwrites createdIn.
    const unsigned first = factory.createdIn;
    auto* other = m->newDira(GetStringId(u"WorldTestThing"));
    EXPECT_NE(FidManagerFidIdFromAddress(other), first);
}

// Four ways to fail, each giving null and a line of its own: an unknown name, too few free
// domains, a fault inside the factory, and no domain to be had.
TEST_F(WorldFixture, NewDiraFailures)
{
    TestFactory plain(u"WorldTestPlain");
    TestFactory greedy(u"WorldTestGreedy", 100000);
    TestFactory faulty(u"WorldTestFaulty");
    faulty.faultOnCreate = true;
    PixDiraFactoryManager* m = world->diraFactoryManager();
    for (TestFactory* f : {&plain, &greedy, &faulty})
        m->addDiraFactory(f);
    TestLogCapture log(u"World");
    EXPECT_EQ(m->newDira(GetStringId(u"WorldTestNone")), nullptr);
    EXPECT_TRUE(log.has(u"World: Unknown clide `WorldTestNone'; cannot create wob\n", 3));
    EXPECT_EQ(m->newDira(GetStringId(u"WorldTestGreedy")), nullptr);
    // Matched in two pieces because the number of free domains between them depends on the run.
    EXPECT_TRUE(log.contains(u"World: newDira( 'WorldTestGreedy' ): numFreeFids "));
    EXPECT_TRUE(log.contains(u", is at or below the low water mark, 100000, not creating a dira\n"));
    EXPECT_EQ(m->newDira(GetStringId(u"WorldTestFaulty")), nullptr);
    EXPECT_TRUE(log.has(u"World: Caught fault creating dira `WorldTestFaulty'\n", 3));

    NoFids none;
    // This world takes its domains from the manager passed in, which is a local, so the world is
    // deleted before the test ends.
    PixWorld* starved = NewWorld(&none);
    starved->diraFactoryManager()->addDiraFactory(&plain);
    EXPECT_EQ(starved->diraFactoryManager()->newDira(GetStringId(u"WorldTestPlain")), nullptr);
    EXPECT_TRUE(log.has(u"World: Out of fids for 128kb `WorldTestPlain' (free: 7)\n", 3));
    starved->deleteMe();
}

TEST_F(WorldFixture, FactoriesInNameOrderEqualNamesInOrderOfAddition)
{
    // A world that has not entered RunModeOperating has not taken the registered factories, so the
    // count below is exactly the five added here.
    PixWorld* w = NewWorld();
    TestFactory b1(u"B"), a(u"A"), b2(u"B"), c(u"C"), lower(u"a");
    PixDiraFactoryManager* m = w->diraFactoryManager();
    for (TestFactory* f : {&b1, &c, &a, &b2, &lower})
        m->addDiraFactory(f);
    ASSERT_EQ(m->numDiraFactories(), 5);
    // Names are ordered by character code, which puts the capitals before "a". The two factories
    // named "B" keep the order they were added in, and a lookup by name returns the first of them.
    const PiDiraFactory* expected[] = {&a, &b1, &b2, &c, &lower};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m->nthDiraFactory(i), expected[i]) << i;
    EXPECT_EQ(m->nthDiraFactory(5), nullptr);
    EXPECT_EQ(m->nthDiraFactory(-1), nullptr);
    EXPECT_EQ(m->diraFactory(GetStringId(u"B")), &b1);
    w->deleteMe();
}

TestFactory sRegistered(u"WorldTestRegistered");
// Registered during static construction, before a test runs, so each fixture world picks this
// factory up when it enters RunModeOperating.
DiraFactoryRegistrant sRegistrant([]() -> PiDiraFactory* { return &sRegistered; });

TEST_F(WorldFixture, OperatingTakesTheRegisteredFactoriesOnce)
{
    PixDiraFactoryManager* m = world->diraFactoryManager();
    EXPECT_EQ(m->diraFactory(GetStringId(u"WorldTestRegistered")), &sRegistered);
    const int count = m->numDiraFactories();
    // Entering RunModeOperating a second time must not add the registered factories again, or the
    // count would grow.
    world->setRunMode(PixWorld::RunModeFrozen);
    world->setRunMode(PixWorld::RunModeOperating);
    EXPECT_EQ(m->numDiraFactories(), count);
}

TEST_F(WorldFixture, LocatarUsers)
{
    // The directory holds plain pointers to the users. Separate allocations keep their addresses
    // fixed while the vector grows.
    std::vector<std::unique_ptr<LocatarUser>> users;
    FakeAvatar avatar;
    world->setLocatar(&avatar);
    PixWobLocatarDirectory* dir = world->wobLocatarDirectory();
    // The directory has room for 100 users, so the last of these 101 is turned away. Each one
    // accepted is told the current locatar at once.
    for (int i = 0; i < 101; ++i) {
        users.push_back(std::make_unique<LocatarUser>());
        dir->addLocatarUser(users.back().get());
    }
    EXPECT_EQ(users[0]->calls.size(), 1u);
    EXPECT_EQ(users[0]->calls[0], std::make_pair(static_cast<PiWobAvatar*>(&avatar), false));
    EXPECT_TRUE(users[100]->calls.empty());  // the 101st is not registered
    dir->addLocatarUser(users[0].get());
    EXPECT_EQ(users[0]->calls.size(), 1u);  // nor called again
    world->setLocatar(nullptr);
    EXPECT_EQ(users[99]->calls.size(), 2u);
    EXPECT_TRUE(users[100]->calls.empty());
    // Freed entries take new users.
    dir->removeLocatarUser(users[5].get());
    dir->addLocatarUser(users[100].get());
    // The user is called on being added even though the locatar is null by now.
    EXPECT_EQ(users[100]->calls.size(), 1u);
    // All users are taken out before the vector frees them. users[5] was removed earlier, so this
    // also removes one that is not registered.
    for (auto& u : users)
        dir->removeLocatarUser(u.get());
}

TEST_F(WorldFixture, AFaultingListenerOrAvatarClearsOnlyItself)
{
    PixWobLocatarDirectory* dir = world->wobLocatarDirectory();
    auto* bad = MakeInDomain<FaultingLocatarUser>();
    LocatarUser good;
    dir->addLocatarUser(bad);
    dir->addLocatarUser(&good);
    // Checked before setLocatar, because the fault there ends the domain that holds this object.
    EXPECT_EQ(bad->calls, 1);
    auto* avatar = MakeInDomain<FakeAvatar>();
    world->setLocatar(avatar);
    // One call from registering and one from setLocatar. The faulting user was added first, so its
    // fault did not stop the calls to those after it.
    EXPECT_EQ(good.calls.size(), 2u);
    EXPECT_EQ(dir->locatar(), avatar);
    // The avatar faults while its position is read: the locatar is cleared, users told so.
    avatar->faultOnRead = true;
    setGoal(clock->currentStepNumber);
    world->step();
    EXPECT_EQ(dir->locatar(), nullptr);
    // Told once, though both the fault and the end of the avatar's domain clear it.
    ASSERT_EQ(good.calls.size(), 3u);
    EXPECT_EQ(good.calls[2], std::make_pair(static_cast<PiWobAvatar*>(nullptr), true));
    dir->removeLocatarUser(&good);
}

TEST_F(WorldFixture, APresenceWhoseDomainDiesLeavesTheIndex)
{
    PixWobPresenceDirectory* dir = world->wobPresenceDirectory();
    auto* doomed = MakeInDomain<FakePresence>();
    FakePresence kept;
    // The node is not kept: nothing here removes this presence by hand, and the end of its domain
    // has to take it out of the index.
    dir->updatePresence(dir->addPresence(doomed), Triple(5, 5, 5), 1);
    WobPresenceNode* keptNode = dir->addPresence(&kept);
    dir->updatePresence(keptNode, Triple(5, 5, 6), 1);
    // Made while both presences are alive and within 3 of the centre, so it has to cope with one
    // of them going before it is read.
    PixWobPresenceIterator* before = dir->presencesInSphere(Triple(5, 5, 5), 3);
    {
        FidSystemScope system;
        FidProcessManager()->terminateFid(FidManagerFidIdFromAddress(doomed));
    }
    // The query made before skips it; a new one does not find it.
    EXPECT_EQ(before->nextPresence(), &kept);
    EXPECT_EQ(before->nextPresence(), nullptr);
    before->releaseIterator();
    PixWobPresenceIterator* after = dir->presencesInSphere(Triple(5, 5, 5), 3);
    EXPECT_EQ(after->nextPresence(), &kept);
    EXPECT_EQ(after->nextPresence(), nullptr);
    after->releaseIterator();
    dir->removePresence(keptNode);
}

TEST_F(WorldFixture, PresenceDirectoryAndFaces)
{
    PixWobPresenceDirectory* dir = world->wobPresenceDirectory();
    FakePresence p;
    WobPresenceNode* node = dir->addPresence(&p);
    dir->updatePresence(node, Triple(1, 2, 3), 1);
    PixWobPresenceIterator* it = dir->presencesInSphere(Triple(1, 2, 3), 1);
    EXPECT_EQ(it->nextPresence(), &p);
    it->releaseIterator();
    // Taken out while the database that made the node is still in use; the change to RunModeReady
    // further down replaces it.
    dir->removePresence(node);
    EXPECT_EQ(world->renLightSource()->lightColour(nullptr), 0xFFFFFFu);
    // The cluster clock reads the remote clock directly, so the new time shows without a step.
    remote.seconds = 12.5;
    EXPECT_EQ(world->clusterTimeClock()->time(), 12.5);
    EXPECT_FALSE(world->clusterTimeClock()->virtualClock());
    world->setUserValue(77);
    EXPECT_EQ(world->userValue(), 77u);
    // Becoming ready again makes a new, empty database.
    world->setRunMode(PixWorld::RunModeReady);
    EXPECT_EQ(world->runMode(), PixWorld::RunModeReady);
}

TEST_F(WorldFixture, InputStatisticsListenerIsFoundUnderItsName)
{
    PixEnvironment* env = henv->environment();
    EXPECT_EQ(GetSuiTunnelStatsListener(env), nullptr);
    EXPECT_EQ(GetSuiTunnelStatsListener(nullptr), nullptr);
    RecordingSuiTunnelStatsListener listener;
    SetSuiTunnelStatsListener(env, &listener);
    // The cast gives the address of the listener's base part, which is the pointer that was stored
    // and need not equal the address of the whole object.
    EXPECT_EQ(env->variable(GetStringId(u"suiTunnelStatsListener")), static_cast<PixSuiTunnelStatsListener*>(&listener));
    PixSuiTunnelStatsListener* found = GetSuiTunnelStatsListener(env);
    ASSERT_EQ(found, &listener);
    found->onBlocksSent({7, 256, 250});
    found->onSobReport({7, 512, 240, 10, 6});
    ASSERT_EQ(listener.sent.size(), 1u);
    EXPECT_EQ(listener.sent[0].stepsSent, 250u);
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0].late, 10u);
    // Setting null takes the listener out again, which must happen before the local goes because
    // the environment lives on in the fixture.
    SetSuiTunnelStatsListener(env, nullptr);
    EXPECT_EQ(GetSuiTunnelStatsListener(env), nullptr);
}

}  // namespace
