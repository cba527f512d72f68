// The buggy object: made by its factory, ready only with every tuning member, its run modes, the
// editable position's modes, stepping its parts every 16 world steps while idle (staggered by the
// doid) and every step while occupied and for 59 after, the lock event, and its state record's text.
#include "Buggy/Buggy.h"
#include "Parts/PartsFramework.h"
#include "Buggy/test/BuggyTestMember.h"
#include "Buggy/test/BuggyTestSource.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Math/MathGeometry.h"
#include "Tbuf/PoTbuf.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZamtaCore/Heap.h"

#include "DirectDoidDiraMap.h"
#include "KeepingTbufSink.h"
#include "Sui/PixSuiTunnelDupSink.h"
#include "Sui/PoxSuiTunnel.h"
#include "RecordingDiraEntry.h"
#include "StubDiraMan.h"
#include "ZoneDouble.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

PoTbuf* Marshalled(const BuggyDasp& r)
{
    return BuggyDaspMarshal(r);
}

// A member of the state record with its code.
BuggyDasp Member(u32 code)
{
    return BuggyTestMember(code);
}

struct Seats final : PixBuggyControls
{
    BuggyUiDasp controlsAt(s64) override { return BuggyUiDasp{}; }
    u32 driverSeatStateAt(s64 step) override { return occupied.count(step) ? 3u : 0u; }
    std::set<s64> occupied;
};

struct BuggyObject : ::testing::Test
{
    BuggyObject()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 5000;
        buggy.setEnvironment(env->environment());
        buggy.setDoid(0x40000003);  // low four bits 3
        buggy.setDiraType(1);
        buggy.setControls(&seats);
    }
    ~BuggyObject() override
    {
        buggy.setRunMode(BuggyFrozen);
        env->deleteMe();
    }
    void give(u32 code)
    {
        PoTbuf* t = Marshalled(Member(code));
        ASSERT_TRUE(buggy.daspSink()->takeDasp(t, 0, t->length()));
    }
    void giveAll()
    {
        for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u})
            give(code);
    }
    // Placed at the origin, then stepped from 5001 to the last step.
    void placeAtOriginAndStepTo(s64 last)
    {
        EdpropPosOrDel placed{};
        placed.posMode = 0;
        placed.position = Triple(0, 0, 0);
        ASSERT_TRUE(buggy.setEdpropPosOrDel(placed));
        for (s64 s = 5001; s <= last; ++s) {
            clock.currentStepNumber = s;
            buggy.step();
        }
    }

    TestWobClock clock;
    PoxHashingEnvironment* env;
    Seats seats;
    Buggy buggy;
};

// The parts manager finds a car's parts through this query (index -1).
TEST(BuggyPartsTest, ThePartsQueryAnswersTheFrameworksFaceWhenTheBuggyHasOneAndUsesParts)
{
    Buggy buggy;
    EXPECT_EQ(buggy.getInterface(InterfaceStringId<PiPartsFramework>(), -1), nullptr);
    PartsFramework* framework = NewPartsFramework();
    buggy.setPartsFramework(framework);
    // Not while parts are off.
    EXPECT_EQ(buggy.getInterface(InterfaceStringId<PiPartsFramework>(), -1), nullptr);
    BuggyDasp member = BuggyTestMember(32);
    member.physProps.useParts = 1;
    PoTbuf* t = BuggyDaspMarshal(member);
    ASSERT_TRUE(buggy.daspSink()->takeDasp(t, 0, t->length()));
    buggy.step();
    EXPECT_EQ(buggy.getInterface(InterfaceStringId<PiPartsFramework>(), -1),
              static_cast<void*>(framework->partsFramework()));
    EXPECT_EQ(buggy.getInterface(InterfaceStringId<PiPartsFramework>(), 1), nullptr);
    EXPECT_EQ(buggy.partsFramework(), framework);
    // A replaced framework is released; the last goes with the buggy.
    buggy.setPartsFramework(NewPartsFramework());
    EXPECT_NE(buggy.getInterface(InterfaceStringId<PiPartsFramework>(), -1), nullptr);
    EXPECT_NE(buggy.partsFramework(), framework);
}

TEST(BuggyFactoryTest, FactoryMakesBuggies)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(u"Buggy"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Buggy");
    PiDira* d = f->createDira();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getInterface(InterfaceStringId<PiDira>(), -1), static_cast<void*>(d));
    EXPECT_NE(d->getInterface(InterfaceStringId<PixRovivStateMan>(), 0), nullptr);
    EXPECT_EQ(d->getInterface(GetStringId(u"PiWobNothing"), 0), nullptr);
    EXPECT_EQ(d->runMode(), BuggyFrozen);
    delete static_cast<Buggy*>(d);
}

TEST_F(BuggyObject, ReadyOnlyWithEveryTuningMember)
{
    const u32 codes[] = {32, 33, 34, 35, 36, 37, 38};
    for (u32 missing : codes) {
        SCOPED_TRACE(missing);
        Buggy b;
        for (u32 code : codes)
            if (code != missing) {
                PoTbuf* t = Marshalled(Member(code));
                ASSERT_TRUE(b.daspSink()->takeDasp(t, 0, t->length()));
            }
        EXPECT_FALSE(b.readyToGoOperating());
        b.setRunMode(BuggyOperating);
        EXPECT_EQ(b.runMode(), BuggyFrozen);
        PoTbuf* t = Marshalled(Member(missing));
        ASSERT_TRUE(b.daspSink()->takeDasp(t, 0, t->length()));
        EXPECT_TRUE(b.readyToGoOperating());
    }
}

TEST_F(BuggyObject, RunModes)
{
    buggy.setRunMode(BuggyOperating);
    EXPECT_EQ(buggy.runMode(), BuggyFrozen);  // not ready: stays frozen
    giveAll();
    buggy.setRunMode(BuggyOperating);
    EXPECT_EQ(buggy.runMode(), BuggyOperating);
    // Leaving operation resets the buggy: its state record is gone.
    buggy.setRunMode(BuggyFrozen);
    EXPECT_EQ(buggy.runMode(), BuggyFrozen);
    EXPECT_FALSE(buggy.readyToGoOperating());
    buggy.setRunMode(BuggyFrozen);
    EXPECT_EQ(buggy.runMode(), BuggyFrozen);
    giveAll();
    buggy.setRunMode(BuggyOperating);
    EXPECT_EQ(buggy.runMode(), BuggyOperating);
}

TEST_F(BuggyObject, EditablePositionModes)
{
    giveAll();
    buggy.setRunMode(BuggyOperating);
    TestLogCapture log(u"Buggy");
    EdpropPosOrDel carriedOut{};
    carriedOut.posMode = 2;
    EXPECT_TRUE(buggy.setEdpropPosOrDel(carriedOut));
    EXPECT_TRUE(log.has(u"The buggy does not support being carriedAndOut. It is assuming carriedAndHidden.", 4));
    EdpropPosOrDel bad{};
    bad.posMode = 4;
    EXPECT_FALSE(buggy.setEdpropPosOrDel(bad));
    EXPECT_TRUE(log.has(u"Buggy::setEdpropPosOrDel: doid 1073741827, bad posMode 4\n", 4));
    EXPECT_EQ(log.lines.size(), 2u);
    // Placed: the wheels' mean is the position.
    EdpropPosOrDel placed{};
    placed.posMode = 0;
    placed.position = Triple(3, 1, -2);
    EXPECT_TRUE(buggy.setEdpropPosOrDel(placed));
    const BuggyPose p = buggy.physics().poseAt(clock.currentStepNumber);
    EXPECT_NEAR(p.presence.x(), 3, 1e-3);  // positions travel on a fine grid
    EXPECT_NEAR(p.presence.z(), -2, 1e-3);
}

TEST_F(BuggyObject, IdleBuggyStepsItsPartsOnItsOwnSixteenthOfTheSteps)
{
    giveAll();
    buggy.setRunMode(BuggyOperating);
    std::set<s64> stepped;
    auto run = [&](s64 from, s64 to) {
        for (s64 s = from; s <= to; ++s) {
            clock.currentStepNumber = s;
            const u64 before = buggy.partSteps();
            buggy.step();
            if (buggy.partSteps() != before)
                stepped.insert(s);
        }
    };
    // The first look counts as a last use: 59 busy steps follow it.
    run(5001, 5070);
    EXPECT_EQ(stepped.size(), 59u);  // 5002 to 5060
    // Idle: only the steps whose low four bits are 3.
    stepped.clear();
    run(5071, 5110);
    EXPECT_EQ(stepped, (std::set<s64>{5075, 5091, 5107}));
    // Occupied at 5120 and 5121: every step through 5121 + 59, then idle again.
    seats.occupied = {5120, 5121};
    stepped.clear();
    run(5111, 5230);
    std::set<s64> expected = {5123, 5187, 5203, 5219};
    for (s64 s = 5120; s <= 5121 + 59; ++s)
        expected.insert(s);
    EXPECT_EQ(stepped, expected);
}

// A clone is shown behind the world's step (here the clock puts the step for its position 10
// steps back): it counts as in use while its seats are occupied at the step it is shown at, and
// for 59 steps after that one.
TEST_F(BuggyObject, ACloneIsInUseByTheStepItIsShownAt)
{
    env->environment()->setIntegerVariable(StringId(u"localHostAddr"), 0x0200007f);
    buggy.setDiraType(2);
    giveAll();
    buggy.setRunMode(BuggyOperating);
    clock.stepForPosition = 4990;
    placeAtOriginAndStepTo(5110);
    ASSERT_FALSE(HasFatalFailure());
    seats.occupied = {5120, 5121};
    std::vector<s64> busyWrong, lagging;
    for (s64 s = 5111; s <= 5260; ++s) {
        clock.currentStepNumber = s;
        clock.stepForPosition = s - 10;
        const u64 before = buggy.partSteps();
        buggy.step();
        const bool busy = buggy.partSteps() != before;
        const s64 shown = buggy.viewStep();
        if (shown != s)
            lagging.push_back(s);
        const bool inUse = shown >= 5120 && shown <= 5121 + 59;
        if (busy != (inUse || (s & 15) == 3))
            busyWrong.push_back(s);
    }
    EXPECT_GT(lagging.size(), 100u);
    EXPECT_EQ(busyWrong, std::vector<s64>{});
}

// An idle source of truth whose seats, driver control and in-use test are asked every world step
// still computes its physics only on its own sixteenth: over 160 steps the log grows on the 10
// steps whose low four bits are 3, and the buggy is shown at the current step on every step.
TEST_F(BuggyObject, AnIdleBuggyAskedEveryStepComputesOnOneStepInSixteen)
{
    giveAll();
    buggy.setRunMode(BuggyOperating);
    placeAtOriginAndStepTo(5100);
    ASSERT_FALSE(HasFatalFailure());
    auto* face = static_cast<PixWobAutoRepossessable*>(
        buggy.getInterface(InterfaceStringId<PixWobAutoRepossessable>(), 0));
    ASSERT_NE(face, nullptr);
    PixRovivStateMan* log = buggy.physics().root()->log()->stateMan();
    std::vector<s64> computed, unshown;
    for (s64 s = 5101; s <= 5260; ++s) {
        clock.currentStepNumber = s;
        const s64 latest = log->latestLoggedStep();
        buggy.step();
        EXPECT_FALSE(face->inUse()) << s;
        if (buggy.viewStep() != s)
            unshown.push_back(s);
        if (log->latestLoggedStep() != latest)
            computed.push_back(s);
    }
    std::vector<s64> own;
    for (s64 s = 5101; s <= 5260; ++s)
        if ((s & 15) == 3)
            own.push_back(s);
    EXPECT_EQ(own.size(), 10u);
    EXPECT_EQ(computed, own);
    EXPECT_EQ(unshown, std::vector<s64>{});
}

TEST_F(BuggyObject, LockEventOnTheSourceOfTruthSendsTheMembers)
{
    giveAll();
    buggy.setRunMode(BuggyOperating);
    KeepingTbufSink sink;
    buggy.setStateSink(&sink);
    // The owner's request locks it.
    BuggyDasp owner{};
    owner.code = 0;
    owner.dStatic.ownerDoid = 7;
    PoTbuf* ownerRecord = Marshalled(owner);
    ASSERT_TRUE(buggy.daspSink()->takeDasp(ownerRecord, 0, ownerRecord->length()));
    sink.records.clear();
    BuggyDeve lock{};
    lock.code = 33;
    lock.isLocked.isLocked = 1;
    PoTbuf* t = BuggyDeveMarshal(lock);
    ASSERT_TRUE(buggy.deveSink()->takeDeve(7, t, 0, t->length()));
    EXPECT_EQ(buggy.state().physProps.isLocked, 1u);
    clock.currentStepNumber = 5001;
    buggy.step();
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0][0], 32u);
    EXPECT_EQ(sink.records[1][0], 37u);
    BuggyDasp sent{};
    unsigned used = 0;
    ASSERT_EQ(BuggyDaspDemarshal(sink.records[0].data(), static_cast<unsigned>(sink.records[0].size()), &sent, &used),
              Ok);
    EXPECT_EQ(sent.physProps.isLocked, 1u);
}

TEST_F(BuggyObject, StateRecordTextThroughTheDira)
{
    PoTbuf* parsed = nullptr;
    const std::string text = "BuggyDasp={code=5 name={name=\"Dune\"}}\n";
    EXPECT_EQ(buggy.daspPrettyParse(parsed, text.c_str(), static_cast<int>(text.size())), text.size());
    ASSERT_NE(parsed, nullptr);
    char printed[256];
    EXPECT_GT(buggy.daspPrettyPrint(printed, sizeof printed, parsed), 0u);
    EXPECT_EQ(std::string(printed), text);
    ASSERT_TRUE(buggy.daspSink()->takeDasp(parsed, 0, parsed->length()));
    EXPECT_EQ(std::u16string(buggy.name().text()), u"Dune");
    PoTbuf* none = nullptr;
    EXPECT_EQ(buggy.daspPrettyParse(none, "BuggyDeve={code=33}", 19), 0u);
    EXPECT_EQ(none, nullptr);
}

}  // namespace

namespace {

TEST_F(BuggyObject, GameKitHoldWindowPlacementAndClass)
{
    giveAll();
    buggy.setRunMode(BuggyOperating);
    auto* kit = static_cast<PixGameKitVehicleControls*>(
        buggy.getInterface(InterfaceStringId<PixGameKitVehicleControls>(), 0));
    ASSERT_EQ(kit, static_cast<PixGameKitVehicleControls*>(&buggy));
    // Held over 5010 <= S < 5020: full brake for the steps after, from the controls of S.
    kit->setVehicleParkingBrakeRange(5010, 5020);
    for (s64 s : {5009, 5010, 5019, 5020}) {
        SCOPED_TRACE(s);
        const bool held = s >= 5010 && s < 5020;
        EXPECT_EQ(buggy.heldAt(s), held);
        EXPECT_EQ(buggy.physics().wheelInputsAt(s + 1, true).brake, held ? 1.0 : 0.0);
    }
    kit->setVehicleStepRange(5030, 5040);
    EXPECT_TRUE(buggy.boardingClosedAt(5030));
    EXPECT_FALSE(buggy.boardingClosedAt(5040));
    EXPECT_EQ(kit->doid(), 0x40000003u);
    EXPECT_EQ(std::u16string(kit->getVehicleClassIndex().chars()), u"Buggy");
    // A placement far ahead waits; within the window it is applied at its step.
    EXPECT_EQ(kit->lastVehicleTeleportStep(), 0u);
    kit->setVehiclePosOri(5100, Triple(7, 2990, -4), FastOri(0, 0, 0, 1));
    clock.currentStepNumber = 5001;
    buggy.step();
    EXPECT_EQ(kit->lastVehicleTeleportStep(), 0u);
    clock.currentStepNumber = 5090;
    buggy.step();
    EXPECT_EQ(kit->lastVehicleTeleportStep(), 5100u);
    const BuggyPose p = buggy.physics().poseAt(5100);
    EXPECT_NEAR(p.presence.x(), 7, 1e-3);
    EXPECT_NEAR(p.presence.z(), -4, 1e-3);
    kit->resetVehicleTeleportWatch();
    EXPECT_EQ(kit->lastVehicleTeleportStep(), 0u);
}

}  // namespace

namespace {

// The presences found within the sphere.
std::vector<PiWobPresence*> PresencesNear(PixWobPresenceDirectory* directory, const Triple& centre, double radius)
{
    std::vector<PiWobPresence*> found;
    PixWobPresenceIterator* it = directory->presencesInSphere(centre, radius);
    while (PiWobPresence* p = it->nextPresence())
        found.push_back(p);
    it->releaseIterator();
    return found;
}

// An operating buggy placed at (12, 0, -7) enters the world's presence database once its physics
// shows it: others find it near its wheels and reach its collision faces through the presence.
// Leaving operation takes it out again.
TEST_F(BuggyObject, ShownBuggyIsInTheWorldsDirectory)
{
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    PixWobPresenceDirectory* directory = db->wobPresenceDirectory();
    buggy.setPresenceDirectory(directory);
    giveAll();
    buggy.setRunMode(BuggyOperating);
    auto* presence = static_cast<PiWobPresence*>(buggy.getInterface(InterfaceStringId<PiWobPresence>(), 0));
    ASSERT_EQ(presence, static_cast<PiWobPresence*>(&buggy));
    EXPECT_EQ(buggy.getInterface(InterfaceStringId<PiWobPresence>(), 1), nullptr);
    const Triple at(12, 0, -7);
    EXPECT_TRUE(PresencesNear(directory, at, 5).empty());

    EdpropPosOrDel placed{};
    placed.posMode = 0;
    placed.position = at;
    ASSERT_TRUE(buggy.setEdpropPosOrDel(placed));
    for (s64 s = 5001; s <= 5040; ++s) {
        clock.currentStepNumber = s;
        buggy.step();
    }
    // The physics shows a step of its window, after the placement at 5000.
    const u64 current = presence->presenceCurrentStep();
    ASSERT_GT(current, 5000u);
    EXPECT_LE(current, 5040u + 19);
    Triple position;
    double radius = 0;
    ASSERT_EQ(presence->presencePositionAt(current, &position, &radius), 0);
    EXPECT_NEAR(position.x(), 12, 0.05);
    EXPECT_NEAR(position.z(), -7, 0.05);
    EXPECT_DOUBLE_EQ(radius, 1.1);  // half the 2.2 m chassis
    FastOri o;
    ASSERT_EQ(presence->presenceOrientationAt(current, &o), 0);
    EXPECT_NEAR(o.up().y(), 1.0, 1e-3);
    EXPECT_NEAR(o.back().z(), 1.0, 1e-3);
    // A step without physics states is unknown.
    EXPECT_EQ(presence->presencePositionAt(10, &position, &radius), 1);
    EXPECT_EQ(radius, 0.0);

    const std::vector<PiWobPresence*> near = PresencesNear(directory, at, 1.0);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0]->presenceDoid(), 0x40000003u);
    EXPECT_NE(near[0]->presenceQueryInterface(InterfaceStringId<PixRovivCollTester>(), 0), nullptr);
    EXPECT_NE(near[0]->presenceQueryInterface(InterfaceStringId<PixRovivTargetTester>(), 0), nullptr);
    EXPECT_TRUE(PresencesNear(directory, Triple(40, 0, -7), 5).empty());

    buggy.setRunMode(BuggyFrozen);
    EXPECT_EQ(presence->presenceCurrentStep(), 0u);
    EXPECT_TRUE(PresencesNear(directory, at, 5).empty());
    db->deleteMe();
}

// A doid map that finds one rider.
struct OneRider final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == 0x501 && name == InterfaceStringId<PiWobPresence>() ? presence : nullptr;
    }
    PiWobPresence* presence = nullptr;
};

// With no sinks and no directory given by a host, the buggy uses its environment's: its state
// records and its updates go into the host's entry of its doid, it is placed in the world's
// directory of presences, and its riders are found through the doid map.
TEST_F(BuggyObject, RecordsGoToTheHostsEntryAndTheBuggyIsInTheWorldsDirectory)
{
    StubDiraMan host;
    RecordingDiraEntry entry;
    host.admins[0x40000003] = &entry;
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    OneRider riders;
    riders.presence = &buggy;
    PixEnvironment* e = env->environment();
    e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
    e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&riders));
    SetWobPresenceDirectory(e, db->wobPresenceDirectory());
    buggy.setEnvironment(e);
    EXPECT_EQ(buggy.riders().findPresence(0x501), static_cast<PiWobPresence*>(&buggy));
    EXPECT_EQ(buggy.riders().findPresence(0x502), nullptr);

    giveAll();
    buggy.setRunMode(BuggyOperating);
    EdpropPosOrDel placed{};
    placed.posMode = 0;
    placed.position = Triple(12, 0, -7);
    ASSERT_TRUE(buggy.setEdpropPosOrDel(placed));
    BuggyDasp owner{};
    owner.code = 0;
    owner.dStatic.ownerDoid = 7;
    PoTbuf* ownerRecord = Marshalled(owner);
    ASSERT_TRUE(buggy.daspSink()->takeDasp(ownerRecord, 0, ownerRecord->length()));
    for (s64 s = 5001; s <= 5005; ++s) {
        clock.currentStepNumber = s;
        buggy.step();
    }
    const std::vector<PiWobPresence*> near = PresencesNear(db->wobPresenceDirectory(), Triple(12, 0, -7), 1.0);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0]->presenceDoid(), 0x40000003u);

    // The owner's lock request leaves as update 33 ...
    entry.sent.clear();
    buggy.requestLock(true);
    ASSERT_EQ(entry.deves.size(), 1u);
    BuggyDeve asked{};
    unsigned used = 0;
    ASSERT_EQ(BuggyDeveDemarshal(entry.deves[0].data(), static_cast<unsigned>(entry.deves[0].size()), &asked, &used),
              Ok);
    EXPECT_EQ(asked.code, 33u);
    EXPECT_EQ(asked.isLocked.isLocked, 1u);
    // ... and the source of truth, taking it, sends the changed members as state records.
    PoTbuf* t = BuggyDeveMarshal(asked);
    ASSERT_TRUE(buggy.deveSink()->takeDeve(7, t, 0, t->length()));
    clock.currentStepNumber = 5006;
    buggy.step();
    // (The physics' own position records, code 2, go the same way.)
    std::vector<u8> codes;
    for (const std::vector<u8>& r : entry.sent)
        if (r[0] != 2)
            codes.push_back(r[0]);
    EXPECT_EQ(codes, (std::vector<u8>{32, 37}));

    buggy.setRunMode(BuggyFrozen);
    EXPECT_TRUE(PresencesNear(db->wobPresenceDirectory(), Triple(12, 0, -7), 5).empty());
    e->setVariable(DiraManEnvName, nullptr);
    e->setVariable(DoidDiraMapEnvName, nullptr);
    SetWobPresenceDirectory(e, nullptr);
    buggy.setEnvironment(e);
    db->deleteMe();
}

// An input tunnel that keeps what its receiving face is handed.
struct ReceivingTunnel final : PoxSuiTunnel, PixSuiTunnelDupSink
{
    PixSubthob* subthob() override { return nullptr; }
    PixRovivVsnPeer* vsnPeer() override { return nullptr; }
    u32 addChannel(u32, u32) override { return channels++; }
    void setRovivStateMan(PixRovivStateMan*) override {}
    void resetTunnelState(u64) override {}
    PixSuiTunnelDupSink* dupSink() override { return this; }
    u32 pilotMode() override { return 1; }
    void setSobPilotMode(bool) override {}
    void addAction(u64, u32, const SuiAction&) override {}
    SuiAction action(u64, u32, bool) override { return SuiAction{}; }
    u64 suggestedUiStepNumber() override { return 0; }
    u64 stepNumberLimit() override { return 0; }
    u64 oldestUnseenUiStepNumber() override { return 0; }
    void setRovivPilotHostAddrSource(PixRovivPilotHostAddrSource*) override {}
    void setRovivPilotDoidSource(PixRovivPilotDoidSource*) override {}
    void receiveDeve(u64 authDoid, const SuiTunnelDeve& holder) override
    {
        senders.push_back(authDoid);
        deves.push_back(holder);
    }
    void receiveDanim(const SuiTunnelDanim& holder) override { danims.push_back(holder); }
    u32 channels = 0;
    std::vector<u64> senders;
    std::vector<SuiTunnelDeve> deves;
    std::vector<SuiTunnelDanim> danims;
};

// The driver's input travels as the buggy's records of code 6: an update (to the source of truth)
// and a broadcast (to every copy) are handed whole to the tunnel's receiving face, the update with
// its sender; without a tunnel they are taken and dropped.
TEST_F(BuggyObject, InputTunnelRecordsReachTheTunnel)
{
    BuggyDeve up{};
    up.code = 6;
    up.suiTunnel.type = 0;
    up.suiTunnel.raw.raw.count = 3;
    up.suiTunnel.raw.raw.bytes[0] = 0x11;
    up.suiTunnel.raw.raw.bytes[2] = 0x33;
    BuggyDanim down{};
    down.code = 6;
    down.suiTunnel.type = 1;
    down.suiTunnel.stats.timeInterval = 15;
    down.suiTunnel.stats.blocksReceivedOnTime = 300;
    down.suiTunnel.stats.blocksReceivedLate = 2;
    down.suiTunnel.stats.blocksReceivedEarly = 511;
    auto give = [&] {
        PoTbuf* t = BuggyDeveMarshal(up);
        EXPECT_TRUE(buggy.deveSink()->takeDeve(0x77, t, 0, t->length()));
        PoTbuf* d = BuggyDanimMarshal(down);
        EXPECT_TRUE(buggy.danimSink()->takeDanim(d, 0, d->length()));
    };
    give();  // no tunnel yet

    ReceivingTunnel tunnel;
    buggy.riders().setInputTunnel(&tunnel);
    EXPECT_EQ(tunnel.channels, 5u);
    give();
    ASSERT_EQ(tunnel.deves.size(), 1u);
    EXPECT_EQ(tunnel.senders[0], 0x77u);
    EXPECT_EQ(tunnel.deves[0].type, 0u);
    ASSERT_EQ(tunnel.deves[0].raw.raw.count, 3u);
    EXPECT_EQ(tunnel.deves[0].raw.raw.bytes[0], 0x11u);
    EXPECT_EQ(tunnel.deves[0].raw.raw.bytes[1], 0u);
    EXPECT_EQ(tunnel.deves[0].raw.raw.bytes[2], 0x33u);
    ASSERT_EQ(tunnel.danims.size(), 1u);
    EXPECT_EQ(tunnel.danims[0].type, 1u);
    EXPECT_EQ(tunnel.danims[0].stats.timeInterval, 15u);
    EXPECT_EQ(tunnel.danims[0].stats.blocksReceivedOnTime, 300u);
    EXPECT_EQ(tunnel.danims[0].stats.blocksReceivedLate, 2u);
    EXPECT_EQ(tunnel.danims[0].stats.blocksReceivedEarly, 511u);
    buggy.riders().setInputTunnel(nullptr);
}

// A click hits when its segment meets or lies inside the sphere of the presence position and
// radius (1.1) at the current step; nothing is hit while the buggy is not shown (not operating).
TEST_F(BuggyObject, ClickTestOnThePresenceSphere)
{
    giveAll();
    auto* click = static_cast<PixWobClickable*>(buggy.getInterface(InterfaceStringId<PixWobClickable>(), 0));
    ASSERT_NE(click, nullptr);
    Triple hit;
    EXPECT_FALSE(click->clickTest(Triple(-5, 0, 0), Triple(5, 0, 0), &hit));
    buggy.setRunMode(BuggyOperating);
    placeAtOriginAndStepTo(5005);
    ASSERT_FALSE(HasFatalFailure());
    Triple centre;
    double radius = 0;
    ASSERT_EQ(buggy.presencePositionAt(buggy.presenceCurrentStep(), &centre, &radius), 0);
    struct Case
    {
        Triple a, b;
        bool hits;
    };
    const Case cases[] = {
        {Triple(-5, 0, 0), Triple(5, 0, 0), true},      // across the centre
        {Triple(-5, 1.0, 0), Triple(5, 1.0, 0), true},  // 1.0 from the centre: inside 1.1
        {Triple(-5, 1.2, 0), Triple(5, 1.2, 0), false}, // 1.2 away: passes by
        {Triple(-0.1, 0, 0), Triple(0.1, 0, 0), true},  // wholly inside
        {Triple(-5, 0, 0), Triple(-3, 0, 0), false},    // stops short
    };
    for (const Case& c : cases) {
        Triple a = c.a, b = c.b;
        a.add(centre);
        b.add(centre);
        SCOPED_TRACE(testing::Message() << a.x() << "," << a.y() << " to " << b.x() << "," << b.y());
        EXPECT_EQ(click->clickTest(a, b, &hit), c.hits);
        if (c.hits) {
            EXPECT_LE(Triple::distance(hit, centre), 1.1 + 1e-9);
        }
    }
}

// An idle source of truth (parts stepped on one world step in 16) shows the current step on every
// world step, with a world lead of 20 steps for clones: its presence is known there and a click
// across it hits.
TEST_F(BuggyObject, IdleSourceOfTruthIsShownAndHitOnEveryStep)
{
    clock.uiLead = 20;
    giveAll();
    buggy.setRunMode(BuggyOperating);
    auto* click = static_cast<PixWobClickable*>(buggy.getInterface(InterfaceStringId<PixWobClickable>(), 0));
    ASSERT_NE(click, nullptr);
    placeAtOriginAndStepTo(5080);
    ASSERT_FALSE(HasFatalFailure());
    // Where it rests, from the last step its parts computed (5075 ends in 3).
    Triple centre;
    double radius = 0;
    ASSERT_EQ(buggy.presencePositionAt(5075, &centre, &radius), 0);
    Triple a = centre, b = centre;
    a.add(Triple(-5, 0, 0));
    b.add(Triple(5, 0, 0));
    std::vector<s64> missed;
    for (s64 s = 5081; s <= 5112; ++s) {
        clock.currentStepNumber = s;
        const u64 before = buggy.partSteps();
        buggy.step();
        const bool stepped = buggy.partSteps() != before;
        EXPECT_EQ(stepped, (s & 15) == 3) << s;  // idle: its own sixteenth only
        Triple hit;
        if (buggy.presenceCurrentStep() != static_cast<u64>(s) ||
            !click->clickTest(a, b, &hit))
            missed.push_back(s);
    }
    EXPECT_EQ(missed, std::vector<s64>{});
}

// An activity zone over x from 0 to 20 in which only one avatar may manipulate.
struct OwnersZone final : PixActivityZone
{
    u64 doid() override { return 0x2001; }
    u64 ownerDoid() override { return manipulator; }
    bool canManipulate(u64 doid) override { return doid == manipulator; }
    int name(WChar* buffer, u32 size) override { return SnprintfU(buffer, size, u"%s", u"Lot"); }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple& p) override { return p.x() >= 0 && p.x() <= 20; }
    u64 manipulator = 0;
};

struct OneZoneMan final : ZoneManDouble
{
    void* interfaceAt(const Triple& p, const char* name) override
    {
        return std::string(name) == "PixActivityZone" && zone.containsPoint(p) ? static_cast<PixActivityZone*>(&zone)
                                                                              : nullptr;
    }
    OwnersZone zone;
};

// Every 32 world steps, on those whose low five bits are the doid's (3 here), the buggy notes its
// position and whether it stands in an activity zone that accepts its owner; without a zone
// manager the flag keeps its value.
TEST_F(BuggyObject, OwnerZoneCheckedEveryThirtyTwoStepsAtItsPosition)
{
    OneZoneMan zones;
    zones.zone.manipulator = 0x99;
    BuggyDasp owner{};
    owner.code = 0;
    owner.dStatic.ownerDoid = 0x99;
    PoTbuf* t = Marshalled(owner);
    ASSERT_TRUE(buggy.daspSink()->takeDasp(t, 0, t->length()));
    giveAll();
    buggy.setRunMode(BuggyOperating);
    EXPECT_EQ(buggy.zoneCheckPosition().z(), 6000000.0);
    EdpropPosOrDel placed{};
    placed.posMode = 0;
    placed.position = Triple(12, 0, -7);
    ASSERT_TRUE(buggy.setEdpropPosOrDel(placed));
    env->environment()->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
    auto runTo = [&](s64 last) {
        while (clock.currentStepNumber < last) {
            ++clock.currentStepNumber;
            buggy.step();
        }
    };
    runTo(5026);
    EXPECT_FALSE(buggy.inOwnerZone());
    runTo(5027);  // 5027 = 157 * 32 + 3
    EXPECT_TRUE(buggy.inOwnerZone());
    EXPECT_NEAR(buggy.zoneCheckPosition().x(), 12, 0.05);
    EXPECT_NEAR(buggy.zoneCheckPosition().z(), -7, 0.05);
    // The zone changes hands: noticed at the next check only.
    zones.zone.manipulator = 0x77;
    runTo(5058);
    EXPECT_TRUE(buggy.inOwnerZone());
    runTo(5059);
    EXPECT_FALSE(buggy.inOwnerZone());
    // Outside the zone.
    zones.zone.manipulator = 0x99;
    placed.position = Triple(-30, 0, -7);
    ASSERT_TRUE(buggy.setEdpropPosOrDel(placed));
    runTo(5091);
    EXPECT_FALSE(buggy.inOwnerZone());
    EXPECT_NEAR(buggy.zoneCheckPosition().x(), -30, 0.05);
    // No zone manager: the flag stays as it was.
    env->environment()->setVariable(ZoneManEnvName, nullptr);
    buggy.setInOwnerZone(true);
    runTo(5123);
    EXPECT_TRUE(buggy.inOwnerZone());
}

// The automatic return to the owner: in use while occupied at the presence's step and for 59
// steps after; the idle time is the "Zaruv idle return to inventory (minutes)" reward at 1800
// steps a minute; postponed with the buggy's name while it shows no step or stands in a zone that
// lets its owner manipulate.
TEST_F(BuggyObject, AutoReturnToTheOwner)
{
    auto* face = static_cast<PixWobAutoRepossessable*>(
        buggy.getInterface(InterfaceStringId<PixWobAutoRepossessable>(), 0));
    ASSERT_NE(face, nullptr);
    int reward = 0, multiplier = 0;
    face->retrieveParameters(&reward, &multiplier);
    EXPECT_EQ(static_cast<u32>(reward), StringHashPortable(u"Zaruv idle return to inventory (minutes)", -1));
    EXPECT_EQ(multiplier, 1800);
    EXPECT_FALSE(face->flag());
    // It takes part, and a negotiated offset is left as it is.
    EXPECT_TRUE(face->autoReturnEnabled());
    s64 offset = 4321;
    face->negotiatedOffset(100, &offset);
    EXPECT_EQ(offset, 4321);

    PoTbuf* named = nullptr;
    const std::string text = "BuggyDasp={code=5 name={name=\"Dune\"}}\n";
    ASSERT_GT(buggy.daspPrettyParse(named, text.c_str(), static_cast<int>(text.size())), 0u);
    ASSERT_TRUE(buggy.daspSink()->takeDasp(named, 0, named->length()));
    BuggyDasp owner{};
    owner.code = 0;
    owner.dStatic.ownerDoid = 0x99;
    PoTbuf* t = Marshalled(owner);
    ASSERT_TRUE(buggy.daspSink()->takeDasp(t, 0, t->length()));
    StringId name;
    EXPECT_TRUE(face->postpone(nullptr, &name));  // no step shown yet
    EXPECT_EQ(std::u16string(name.chars()), u"Dune");

    giveAll();
    buggy.setRunMode(BuggyOperating);
    EdpropPosOrDel placed{};
    placed.posMode = 0;
    placed.position = Triple(12, 0, -7);
    ASSERT_TRUE(buggy.setEdpropPosOrDel(placed));
    for (s64 s = 5001; s <= 5100; ++s) {
        clock.currentStepNumber = s;
        buggy.step();
    }
    const s64 shown = static_cast<s64>(buggy.presenceCurrentStep());
    ASSERT_GT(shown, 5000);
    EXPECT_FALSE(face->inUse());  // idle for more than 60 steps
    seats.occupied = {shown};
    EXPECT_TRUE(face->inUse());

    EXPECT_FALSE(face->postpone(nullptr, nullptr));  // no zones
    OneZoneMan zones;
    env->environment()->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
    EXPECT_FALSE(face->postpone(nullptr, nullptr));  // a zone not the owner's
    zones.zone.manipulator = 0x99;
    EXPECT_TRUE(face->postpone(nullptr, nullptr));
    placed.position = Triple(-30, 0, -7);
    ASSERT_TRUE(buggy.setEdpropPosOrDel(placed));
    for (s64 s = 5101; s <= 5130; ++s) {
        clock.currentStepNumber = s;
        buggy.step();
    }
    EXPECT_FALSE(face->postpone(nullptr, nullptr));  // outside it
    env->environment()->setVariable(ZoneManEnvName, nullptr);
}

// The factory's domain size (0x21800) asks the domain manager for its large range; a buggy made in
// such a domain, given every tuning member and driven for 300 occupied steps there (its body built,
// its physics log filled), commits less than that size.
TEST(BuggyDomainTest, ABuggyRunsInsideTheDomainItsFactoryAsksFor)
{
    FidEnableFidsInThread();
    PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(u"Buggy"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->diraHeapSize(), 0x21800u);
    ASSERT_NE(DefaultFidManager_, nullptr);
    const unsigned fid = DefaultFidManager_->newFid(f->diraHeapSize());
    ASSERT_NE(fid, 0u);
    EXPECT_EQ(DefaultFidManager_->fidReservedBytes(fid), 0x100000u);

    // Allocations go to the active domain's store, as in the program.
    BuggyTestDomainStore storeScope;
    TestWobClock clock;
    clock.currentStepNumber = 5000;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    Seats seats;
    for (s64 s = 5000; s < 5400; ++s)
        seats.occupied.insert(s);
    Buggy* buggy = nullptr;
    unsigned peak = 0;
    const bool ran = FidGuardedCall(nullptr, [&] {
        void* token = FidPushEntry(fid);
        buggy = static_cast<Buggy*>(f->createDira());
        if (buggy) {
            buggy->setEnvironment(env->environment());
            buggy->setDoid(0x40000003);
            buggy->setDiraType(1);
            buggy->setControls(&seats);
            for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u}) {
                PoTbuf* t = Marshalled(Member(code));
                buggy->daspSink()->takeDasp(t, 0, t->length());
            }
            buggy->setRunMode(BuggyOperating);
            for (s64 s = 5001; s <= 5300; ++s) {
                clock.currentStepNumber = s;
                buggy->step();
                peak = std::max(peak, DefaultFidManager_->fidCommittedBytes(fid));
            }
        }
        FidPopEntry(token);
    });
    ASSERT_TRUE(ran);
    ASSERT_NE(buggy, nullptr);
    EXPECT_EQ(buggy->runMode(), BuggyOperating);
    EXPECT_GT(buggy->partSteps(), 250u);
    std::printf("buggy domain: %u bytes committed at the most, of %u reserved\n", peak,
                DefaultFidManager_->fidReservedBytes(fid));
    EXPECT_GT(peak, 0u);  // its allocations were the domain's
    // Within the factory's size itself, even were it a limit rather than a hint.
    EXPECT_LT(peak, f->diraHeapSize());
    {
        void* token = FidPushEntry(fid);
        buggy->setRunMode(BuggyFrozen);
        delete buggy;
        FidPopEntry(token);
    }
    DefaultFidManager_->terminateFid(fid);
    env->deleteMe();
}

}  // namespace
