#include "UuDob/UuDobMan.h"

#include "Camera/PixAnimoCam.h"
#include "Dob/DobDasp.h"
#include "DobDir/DobDir.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EnvSubsetTracker/EnvSubsetTracker.h"
#include "Fid/Fid.h"
#include "HostApi/PixDobDupSink.h"
#include "Inet/InetAddr.h"
#include "Os/OsFile.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"
#include "FixedCameraViewer.h"
#include "ScratchFolder.h"
#include "TestLogCapture.h"
#include "Settings/SettingsManager.h"
#include "Tbuf/PiTbufBlock.h"
#include "UuDob/UuDobDirFile.h"
#include "Viewer/Viewer1.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double Ground = 6000000.0;

// What the distributor received: the doid, visible or not, the clide and the upload version.
struct Sent
{
    u64 doid;
    bool visible;
    std::u16string clide;
    u32 uuVersion;
    bool uploaded;
    bool loopback;
};

class RecordingDupSink final : public PixDobDupSink
{
public:
    void receiveDup(DobDup dup) override
    {
        DobStandardDasp r{};
        unsigned used = 0;
        EXPECT_EQ(dup.dupType, 1);
        EXPECT_EQ(dup.recordCode, 0u);
        EXPECT_EQ(DobStandardDaspDemarshal(dup.payload->rawData(), dup.payload->length(), &r, &used), Ok);
        const WChar* clide = r.dStatic.clide.chars();
        sent.push_back({dup.doid, r.dStatic.visible != 0, clide != nullptr ? clide : u"", r.dStatic.uuVersion,
                        r.dStatic.isUuDob != 0, r.dStatic.zivozInetAddr == InetAddrLoopback});
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}

    std::vector<u64> visibleDoids() const
    {
        std::vector<u64> out;
        for (const Sent& s : sent)
            if (s.visible)
                out.push_back(s.doid);
        return out;
    }
    std::vector<u64> goneDoids() const
    {
        std::vector<u64> out;
        for (const Sent& s : sent)
            if (!s.visible)
                out.push_back(s.doid);
        return out;
    }
    std::vector<Sent> sent;
};

UuDobDirEntry DoidRecord(u64 doid, const char16_t* clide, const Triple& at, double r = 10.0, u32 version = 1,
                         u32 visClass = 0)
{
    UuDobDirEntry e{};
    e.doidOrSceneDobId.type = UuDobEntryDoid;
    e.doidOrSceneDobId.doid = doid;
    e.clide = StringIdToStringIdLeaky(StringId(clide));
    e.x = at.x();
    e.y = at.y();
    e.z = at.z();
    e.r = r;
    e.uuVersion = version;
    e.visClass = visClass;
    return e;
}

UuDobDirEntry SceneRecord(const char16_t* asset, u32 index, const Triple& at)
{
    UuDobDirEntry e = DoidRecord(0, u"Obstacle", at);
    e.doidOrSceneDobId.type = UuDobEntrySceneDob;
    e.doidOrSceneDobId.sceneDobId.sceneAssetName = StringIdToStringIdLeaky(StringId(asset));
    e.doidOrSceneDobId.sceneDobId.sceneDobIndex = index;
    return e;
}

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

class UuDobManTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env = store->environment();
        camera.position = Triple(0, Ground, 0);
        SetViewer(env, &camera);
        manager = NewUuDobMan();
        manager->setEnvironment(env);
        manager->setDirectoryPaths(Wide(scratch.path.string()).c_str(), u"stash", u"stash/cluster7");
        manager->setRunMode(RunModeOperating);
        face = manager->asUuDobMan();
        face->setDistributor(&sink);
    }
    void TearDown() override
    {
        manager->deleteMe();
        store->deleteMe();
    }
    // Writes the records as a directory file below the scratch root.
    void writeDirectory(const std::string& relative, const std::vector<UuDobDirEntry>& records)
    {
        UuDobDirFile file;
        ASSERT_TRUE(file.create(scratch.path.string(), relative));
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_TRUE(file.writeSlot(static_cast<u32>(i), records[i]));
    }
    std::vector<UuDobDirEntry> readDirectory(const std::string& relative)
    {
        std::vector<UuDobDirEntry> out;
        UuDobDirFile file;
        if (!file.open(scratch.path.string(), relative))
            return out;
        for (u32 i = 0;; ++i) {
            u8 slot[UuDobSlotSize];
            UuDobDirEntry e{};
            if (file.readSlot(i, slot) < UuDobSlotSize || !UuDobDecodeSlot(slot, UuDobSlotSize, &e))
                break;
            out.push_back(e);
        }
        return out;
    }
    double radiusOf(u64 doid)
    {
        double r = -1;
        manager->doidDir()->lookup(doid, nullptr, &r, nullptr);
        return r;
    }

    ScratchFolder scratch;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    FixedCameraViewer camera;
    RecordingDupSink sink;
    UuDobMan* manager = nullptr;
    PixUuDobMan* face = nullptr;
};

TEST_F(UuDobManTest, ReloadCopiesANewerHarvestAndEntersTheSlots)
{
    // Without a directory file the manager turns itself off.
    face->reloadUuDobDir();
    EXPECT_FALSE(manager->enabled());
    EXPECT_FALSE(manager->updatable());

    writeDirectory("stash/uudobdir.dat", {DoidRecord(101, u"Chair", Triple(0, Ground, 0), 3.0),
                                          DoidRecord(102, u"Zone", Triple(50, Ground, 0), 250.0),
                                          SceneRecord(u"town.zip", 4, Triple(10, Ground, 0))});
    face->reloadUuDobDir();
    EXPECT_TRUE(manager->enabled());
    EXPECT_TRUE(manager->updatable());
    // Both directories keep 20 bytes of user data per entry.
    EXPECT_EQ(manager->doidDir()->userDataSize(), 20u);
    EXPECT_EQ(manager->sceneDobIdDir()->userDataSize(), 20u);
    EXPECT_TRUE(std::filesystem::exists(scratch.path / "stash/cluster7/uudobdir.dat"));
    EXPECT_EQ(manager->doidDir()->count(), 2u);
    EXPECT_EQ(manager->sceneDobIdDir()->count(), 1u);
    EXPECT_EQ(manager->slotCount(), 3u);
    // Without a perf-knob manager the fixed radius is 1; a zone keeps its own.
    EXPECT_EQ(manager->fixedRadius(), 1.0);
    EXPECT_EQ(radiusOf(101), 1.0);
    EXPECT_EQ(radiusOf(102), 250.0);

    // A harvest that is not newer than the cluster's copy leaves the copy as it is.
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(103, u"Lamp", Triple(0, Ground, 0))});
    face->reloadUuDobDir();
    EXPECT_EQ(manager->doidDir()->count(), 1u);
    EXPECT_EQ(manager->doidDir()->lookup(103, nullptr, nullptr, nullptr), 0);
}

// The cluster names its stash folders as its file system does, from "/": they are the same
// folders below the root as the bare names.
TEST_F(UuDobManTest, StashPathsFromTheRootAreTheFoldersBelowIt)
{
    writeDirectory("stash/uudobdir.dat", {DoidRecord(101, u"Chair", Triple(0, Ground, 0), 3.0)});
    const std::u16string root = Wide(scratch.path.string());
    struct Case
    {
        const char16_t* base;
        const char16_t* cluster;
    };
    for (const Case& c : {Case{u"stash", u"stash/cluster7"}, Case{u"/stash", u"/stash/cluster7"},
                          Case{u"//stash", u"//stash/cluster7"}}) {
        SCOPED_TRACE(std::string(c.base, c.base + std::char_traits<char16_t>::length(c.base)));
        std::filesystem::remove_all(scratch.path / "stash/cluster7");
        manager->setDirectoryPaths(root.c_str(), c.base, c.cluster);
        face->reloadUuDobDir();
        EXPECT_TRUE(std::filesystem::exists(scratch.path / "stash/cluster7/uudobdir.dat"));
        EXPECT_TRUE(manager->enabled());
        EXPECT_EQ(manager->doidDir()->lookup(101, nullptr, nullptr, nullptr), 0);
    }
}

TEST_F(UuDobManTest, ACorruptFileIsDeletedAndReloadedFromTheHarvest)
{
    writeDirectory("stash/uudobdir.dat", {DoidRecord(101, u"Chair", Triple(0, Ground, 0))});
    writeDirectory("stash/cluster7/uudobdir.dat",
                   {DoidRecord(201, u"Chair", Triple(0, Ground, 0)), DoidRecord(202, u"Chair", Triple(0, Ground, 0))});
    {
        // Slot 1 names doid 0.
        std::fstream f(scratch.path / "stash/cluster7/uudobdir.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(UuDobSlotSize);
        const char bad[9] = {0x40, 0, 0, 0, 0, 0, 0, 0, 0};
        f.write(bad, sizeof bad);
    }
    face->reloadUuDobDir();
    // The corrupt copy went; the harvest's came in its place.
    EXPECT_EQ(manager->doidDir()->count(), 1u);
    EXPECT_EQ(manager->doidDir()->lookup(101, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(manager->doidDir()->lookup(201, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(readDirectory("stash/cluster7/uudobdir.dat").size(), 1u);

    // Without a harvest a corrupt copy leaves the manager off.
    std::filesystem::remove(scratch.path / "stash/uudobdir.dat");
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(201, u"Chair", Triple(0, Ground, 0))});
    {
        std::fstream f(scratch.path / "stash/cluster7/uudobdir.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.put(static_cast<char>(0xC0));
    }
    face->reloadUuDobDir();
    EXPECT_EQ(manager->doidDir()->count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "stash/cluster7/uudobdir.dat"));
    EXPECT_FALSE(manager->enabled());
}

// A harvest that is corrupt itself is copied and found corrupt once per reload: its copy is
// deleted and the manager stays off instead of copying it again and again.
TEST_F(UuDobManTest, ACorruptHarvestIsCopiedOnceAndLeavesTheManagerOff)
{
    writeDirectory("stash/uudobdir.dat",
                   {DoidRecord(101, u"Chair", Triple(0, Ground, 0)), DoidRecord(102, u"Chair", Triple(0, Ground, 0))});
    {
        std::fstream f(scratch.path / "stash/uudobdir.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(UuDobSlotSize);
        const char bad[9] = {0x40, 0, 0, 0, 0, 0, 0, 0, 0};
        f.write(bad, sizeof bad);
    }
    TestLogCapture log(u"UuDobMan");
    face->reloadUuDobDir();
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const TestLogCapture::Line& l) {
                                return l.priority == 2 && l.message.find(u"tag=3fe643fe") != std::u16string::npos;
                            }),
              2);
    EXPECT_EQ(manager->doidDir()->count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "stash/cluster7/uudobdir.dat"));
    EXPECT_TRUE(std::filesystem::exists(scratch.path / "stash/uudobdir.dat"));
    EXPECT_FALSE(manager->enabled());
    EXPECT_FALSE(manager->updatable());

    // A good harvest in its place is taken at the next reload.
    writeDirectory("stash/uudobdir.dat", {DoidRecord(103, u"Chair", Triple(0, Ground, 0))});
    face->reloadUuDobDir();
    EXPECT_TRUE(manager->enabled());
    EXPECT_EQ(manager->doidDir()->lookup(103, nullptr, nullptr, nullptr), 0);
}

TEST_F(UuDobManTest, ASlotWithAnEmptyClideIsSkippedWithItsNumber)
{
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(101, u"Chair", Triple(0, Ground, 0)),
                                                   DoidRecord(102, u"", Triple(0, Ground, 0)),
                                                   DoidRecord(103, u"Lamp", Triple(0, Ground, 0))});
    TestLogCapture log(u"UuDobMan");
    face->reloadUuDobDir();
    EXPECT_TRUE(log.has(u"UuDobMan::reloadUuDobDir: error, ignoring an invalid record, 1, clide is \"\"\n", 4));
    EXPECT_EQ(manager->doidDir()->count(), 2u);
    EXPECT_EQ(manager->doidDir()->lookup(102, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(manager->slotCount(), 3u);
}

TEST_F(UuDobManTest, ObjectsAppearAndLeaveAroundAMovingPilotOnceASecond)
{
    env->setIntegerVariable(StringId(u"uuRateLimit"), 2);
    // Spheres of radius 1 (the fixed radius) need a wider reach: zones keep their radius.
    writeDirectory("stash/cluster7/uudobdir.dat",
                   {DoidRecord(1, u"Zone", Triple(0, Ground, 0), 30.0, 4), DoidRecord(2, u"Zone", Triple(10, Ground, 0), 30.0),
                    DoidRecord(3, u"Zone", Triple(20, Ground, 0), 30.0), DoidRecord(4, u"Zone", Triple(500, Ground, 0), 30.0)});
    face->reloadUuDobDir();
    camera.position = Triple(300, Ground, 0);
    // Without a known pilot nothing is visible.
    face->checkVisibility();
    EXPECT_TRUE(sink.sent.empty());

    face->setPilotPosition(Triple(5, Ground, 0));
    camera.position = Triple(5, Ground, 0);
    face->checkVisibility();
    // Three objects around the pilot, nearest first, at most two a second.
    EXPECT_EQ(manager->visibleCount(), 3u);
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1, 2}));
    ASSERT_FALSE(sink.sent.empty());
    EXPECT_EQ(sink.sent[0].clide, u"Zone");
    EXPECT_EQ(sink.sent[0].uuVersion, 4u);
    EXPECT_TRUE(sink.sent[0].uploaded);
    EXPECT_TRUE(sink.sent[0].loopback);
    EXPECT_TRUE(face->isLocallyVisible(3));
    EXPECT_FALSE(face->isLocallyVisible(4));
    // A second later (moved 9 m: no new pass) the pending one follows.
    face->setPilotPosition(Triple(14, Ground, 0));
    camera.position = Triple(14, Ground, 0);
    face->checkVisibility();
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1, 2, 3}));
    EXPECT_TRUE(sink.goneDoids().empty());

    // Far away: every one leaves with a "not visible" record; the far one appears.
    face->setPilotPosition(Triple(505, Ground, 0));
    camera.position = Triple(505, Ground, 0);
    face->checkVisibility();
    std::vector<u64> gone = sink.goneDoids();
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (std::vector<u64>{1, 2, 3}));
    EXPECT_EQ(sink.visibleDoids().back(), 4u);
    EXPECT_FALSE(face->isLocallyVisible(1));
    for (const Sent& s : sink.sent) {
        if (!s.visible) {
            EXPECT_EQ(s.clide, u"");
        }
    }
}

// The manager's own periodic check on the event queue: one a second, each second again.
TEST_F(UuDobManTest, ThePeriodicCheckRunsOnceASecondOnTheEventQueue)
{
    VirtualQueue vq;
    env->setVariable(EventQueueEnvName, vq.queue(), true);
    env->setIntegerVariable(StringId(u"uuRateLimit"), 1);
    manager->setRunMode(RunModeReboot);
    manager->setRunMode(RunModeOperating);
    face->setDistributor(&sink);
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(1, u"Zone", Triple(0, Ground, 0), 30.0),
                                                   DoidRecord(2, u"Zone", Triple(10, Ground, 0), 30.0),
                                                   DoidRecord(3, u"Zone", Triple(900, Ground, 0), 30.0)});
    face->reloadUuDobDir();
    face->setPilotPosition(Triple(0, Ground, 0));
    vq.advance(0.9);
    EXPECT_TRUE(sink.sent.empty());
    vq.advance(0.2);
    // The nearest first, one a second.
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1}));
    vq.advance(0.5);
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1}));
    vq.advance(0.5);
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1, 2}));
    // The pilot goes away: with the next tick both leave and the far one comes.
    face->setPilotPosition(Triple(900, Ground, 0));
    camera.position = Triple(900, Ground, 0);
    vq.advance(1.0);
    std::vector<u64> gone = sink.goneDoids();
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, (std::vector<u64>{1, 2}));
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1, 2, 3}));
    // Stopped, it checks no more.
    manager->setRunMode(RunModeReboot);
    const size_t sent = sink.sent.size();
    vq.advance(3.0);
    EXPECT_EQ(sink.sent.size(), sent);
    env->setVariable(EventQueueEnvName, nullptr, true);
}

// The fixed radius follows the perf knob "perfUuDobRadius": taken at start, and a change while
// operating reloads the directory with the new radius.
TEST_F(UuDobManTest, TheFixedRadiusFollowsThePerfKnob)
{
    PoxPerfKnobManager* knobs = NewPerfKnobManager();
    knobs->setEnvironment(env);
    knobs->setFileFolder(scratch.path.string());
    knobs->setMachine(u64(512) << 20, 1500);
    knobs->setRunMode(RunModeOperating);
    SetPerfKnobManager(env, knobs->perfKnobManager());
    knobs->perfKnobManagerController()->setUuDobRadius(40.0f);
    knobs->perfKnobManagerController()->notifyPerfKnobListeners();
    manager->setRunMode(RunModeReboot);
    manager->setRunMode(RunModeOperating);
    EXPECT_EQ(manager->fixedRadius(), 40.0);
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(1, u"Chair", Triple(0, Ground, 0), 3.0),
                                                   DoidRecord(2, u"Zone", Triple(0, Ground, 0), 250.0)});
    face->reloadUuDobDir();
    EXPECT_EQ(radiusOf(1), 40.0);
    EXPECT_EQ(radiusOf(2), 250.0);

    TestLogCapture log(u"UuDobMan");
    knobs->perfKnobManagerController()->setUuDobRadius(25.0f);
    knobs->perfKnobManagerController()->notifyPerfKnobListeners();
    EXPECT_TRUE(log.has(u"UuDobMan::onPerfKnobChanged - changing radius divisor from 40.000000 to 25.000000.\n", 5));
    EXPECT_TRUE(log.has(u"UuDobMan: loading UuDob directory\n"));
    EXPECT_EQ(manager->fixedRadius(), 25.0);
    EXPECT_EQ(radiusOf(1), 25.0);
    EXPECT_EQ(radiusOf(2), 250.0);
    // The same value again changes nothing.
    log.lines.clear();
    knobs->perfKnobManagerController()->notifyPerfKnobListeners();
    EXPECT_FALSE(log.has(u"UuDobMan: loading UuDob directory\n"));

    manager->setRunMode(RunModeReboot);
    SetPerfKnobManager(env, nullptr);
    knobs->deleteMe();
}

// With the configuration tracker published, the switches follow "uudmEnabled" and
// "uudmUpdatable" as they change, not only at a reload; a deleted manager is followed no more.
TEST_F(UuDobManTest, TheSwitchesFollowTheirVariablesThroughTheConfigTracker)
{
    PoxEnvSubsetTracker* tracker = NewEnvSubsetTracker();
    tracker->setEnvironment(env);
    tracker->setRunMode(RunModeOperating);
    env->setVariable(StringId(u"configTracker"), tracker, true);
    manager->setRunMode(RunModeReboot);
    manager->setRunMode(RunModeOperating);
    face->setDistributor(&sink);
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(1, u"Zone", Triple(0, Ground, 0), 30.0)});
    face->reloadUuDobDir();
    ASSERT_TRUE(manager->enabled());

    env->setIntegerVariable(StringId(u"uudmEnabled"), 0);
    env->setIntegerVariable(StringId(u"uudmUpdatable"), 0);
    EXPECT_FALSE(manager->enabled());
    EXPECT_FALSE(manager->updatable());
    face->setPilotPosition(Triple(0, Ground, 0));
    face->checkVisibility();
    EXPECT_FALSE(face->isLocallyVisible(1));
    env->setIntegerVariable(StringId(u"uudmEnabled"), 1);
    EXPECT_TRUE(manager->enabled());
    face->noteUuDob(2, StringId(u"Lamp"), Triple(0, Ground, 0), 1.0, 1, 0);
    EXPECT_EQ(readDirectory("stash/cluster7/uudobdir.dat").size(), 1u);

    manager->deleteMe();
    manager = NewUuDobMan();
    env->setIntegerVariable(StringId(u"uudmEnabled"), 0);
    env->setIntegerVariable(StringId(u"uudmUpdatable"), 1);
    env->setVariable(StringId(u"configTracker"), nullptr, true);
    tracker->setRunMode(RunModeFrozen);
    tracker->deleteMe();
}

TEST_F(UuDobManTest, AForgottenPilotSeesNothing)
{
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(1, u"Zone", Triple(0, Ground, 0), 30.0)});
    face->reloadUuDobDir();
    face->setPilotPosition(Triple(0, Ground, 0));
    face->checkVisibility();
    ASSERT_TRUE(face->isLocallyVisible(1));
    manager->forgetPilot();
    Triple unused;
    EXPECT_FALSE(manager->pilotPosition(&unused));
    manager->setEnabled(true);
    face->checkVisibility();
    EXPECT_FALSE(face->isLocallyVisible(1));
    EXPECT_EQ(sink.goneDoids(), std::vector<u64>{1});
}

TEST_F(UuDobManTest, TheCheckStandsAtThePilotWhenTheCameraIsNear)
{
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(1, u"Zone", Triple(0, Ground, 0), 5.0)});
    face->reloadUuDobDir();
    struct Case
    {
        double cameraDistance;
        bool visible;
    };
    // The object lies around the pilot; the camera stands away from it.
    for (const Case c : {Case{99.0, true}, Case{101.0, false}}) {
        face->reloadUuDobDir();
        face->setPilotPosition(Triple(0, Ground, 0));
        camera.position = Triple(c.cameraDistance, Ground, 0);
        manager->setEnabled(true);
        face->checkVisibility();
        EXPECT_EQ(face->isLocallyVisible(1), c.visible) << c.cameraDistance;
    }
}

TEST_F(UuDobManTest, EyeCandyBeyondTheLimitsIsSuppressed)
{
    env->setIntegerVariable(StringId(u"eyeCandyMeters"), 10);
    env->setIntegerVariable(StringId(u"eyeCandyDobs"), 1);
    env->setIntegerVariable(StringId(u"uuRateLimit"), 50);
    struct Group
    {
        const char16_t* clide;
        u32 visClass;
        double distance;
        bool suppressible;
    };
    // Beyond 10 m and past the first entry found: class 4 obstacles go, class 7 ones only beyond
    // sqrt(8) x 10 m; other clides and near entries stay.
    const Group groups[] = {
        {u"Chair", 4, 0.0, false},     {u"Obstacle", 4, 20.0, true}, {u"ObLite", 7, 20.0, false},
        {u"ObLite", 7, 40.0, true},    {u"Chair", 4, 40.0, false},   {u"Obstacle", 12, 5.0, false},
    };
    std::vector<UuDobDirEntry> records;
    std::vector<bool> suppressible;
    for (const Group& g : groups)
        for (int i = 0; i < 3; ++i) {
            records.push_back(DoidRecord(records.size() + 1, g.clide, Triple(g.distance, Ground, i * 0.1), 1, 1, g.visClass));
            suppressible.push_back(g.suppressible);
        }
    writeDirectory("stash/cluster7/uudobdir.dat", records);
    face->reloadUuDobDir();
    // Every entry reaches 100 m.
    for (u64 doid = 1; doid <= records.size(); ++doid) {
        Triple at;
        manager->doidDir()->lookup(doid, &at, nullptr, nullptr);
        manager->doidDir()->update(doid, at, 100.0);
    }
    face->setPilotPosition(Triple(0, Ground, 0));
    camera.position = Triple(0, Ground, 0);
    face->checkVisibility();
    int suppressedVisible = 0;
    for (u64 doid = 1; doid <= records.size(); ++doid) {
        if (suppressible[doid - 1])
            suppressedVisible += face->isLocallyVisible(doid);
        else
            EXPECT_TRUE(face->isLocallyVisible(doid)) << doid;
    }
    // Only the very first entry found can escape (the count limit is 1).
    EXPECT_LE(suppressedVisible, 1);
}

TEST_F(UuDobManTest, TheHostsReportsKeepTheDirectoryAndItsSlots)
{
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(1, u"Chair", Triple(0, Ground, 0))});
    face->reloadUuDobDir();
    face->noteUuDob(77, StringId(u"Lamp"), Triple(3, Ground, 4), 1.0, 2, 9);
    std::vector<UuDobDirEntry> slots = readDirectory("stash/cluster7/uudobdir.dat");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[1].doidOrSceneDobId.doid, 77u);
    EXPECT_EQ(std::u16string(slots[1].clide.chars()), u"Lamp");
    EXPECT_EQ(slots[1].x, 3.0);
    EXPECT_EQ(slots[1].uuVersion, 2u);
    EXPECT_EQ(slots[1].visClass, 9u);
    EXPECT_EQ(manager->slotCount(), 2u);
    // The same report again writes nothing new; a new version rewrites the same slot.
    face->noteUuDob(77, StringId(u"Lamp"), Triple(3, Ground, 4), 1.0, 2, 9);
    EXPECT_EQ(manager->slotCount(), 2u);
    face->noteUuDob(77, StringId(u"Lamp"), Triple(8, Ground, 4), 1.0, 3, 9);
    slots = readDirectory("stash/cluster7/uudobdir.dat");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[1].uuVersion, 3u);
    // Forgetting removes the entry; its slot stays.
    face->forgetUuDob(77);
    EXPECT_EQ(manager->doidDir()->lookup(77, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(readDirectory("stash/cluster7/uudobdir.dat").size(), 2u);
    // Not updatable: reports change nothing.
    manager->setUpdatable(false);
    EXPECT_EQ(env->integerVariable(StringId(u"uudmUpdatable"), 9), 0u);
    face->noteUuDob(78, StringId(u"Lamp"), Triple(0, Ground, 0), 1.0, 1, 0);
    EXPECT_EQ(manager->doidDir()->lookup(78, nullptr, nullptr, nullptr), 1);
    // A value that does not fit its field is not written.
    manager->setUpdatable(true);
    face->noteUuDob(79, StringId(u"Lamp"), Triple(1e9, Ground, 0), 1.0, 1, 0);
    EXPECT_EQ(readDirectory("stash/cluster7/uudobdir.dat").size(), 2u);
}

// Switched on before the directory was ever read, the manager reads the file it finds instead
// of replacing it with an empty one.
TEST_F(UuDobManTest, SwitchingOnKeepsADirectoryFileNotReadYet)
{
    writeDirectory("stash/cluster7/uudobdir.dat",
                   {DoidRecord(1, u"Chair", Triple(0, Ground, 0)), DoidRecord(2, u"Lamp", Triple(0, Ground, 0))});
    manager->setEnabled(true);
    EXPECT_EQ(readDirectory("stash/cluster7/uudobdir.dat").size(), 2u);
    EXPECT_EQ(manager->doidDir()->count(), 2u);
    EXPECT_EQ(manager->slotCount(), 2u);
    // A new entry takes the next slot, not the first.
    face->noteUuDob(3, StringId(u"Desk"), Triple(0, Ground, 0), 1.0, 1, 0);
    const std::vector<UuDobDirEntry> slots = readDirectory("stash/cluster7/uudobdir.dat");
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].doidOrSceneDobId.doid, 1u);
    EXPECT_EQ(slots[2].doidOrSceneDobId.doid, 3u);
}

TEST_F(UuDobManTest, TheDirectoryFileIsWrittenForItsOwnerOnly)
{
    manager->setEnabled(true);
    unsigned mode = 0;
    ASSERT_EQ(OsFilePermissionsBelow(scratch.path.c_str(), "stash/cluster7/uudobdir.dat", &mode), 0);
    EXPECT_EQ(mode & 0777, 0600u);
    face->noteUuDob(5, StringId(u"Chair"), Triple(0, Ground, 0), 1.0, 1, 0);
    EXPECT_EQ(readDirectory("stash/cluster7/uudobdir.dat").size(), 1u);
}

// Zones whose interior spans x from 2990 to 3100; the object 4 owns it.
class InteriorZones final : public ZoneManDouble
{
public:
    bool sameInteriorOrOwner(const Triple& a, const Triple& b, u64 doid) override
    {
        auto inside = [](const Triple& p) { return p.x() >= 2990 && p.x() < 3100; };
        return inside(a) == inside(b) || doid == 4;
    }
};

TEST_F(UuDobManTest, AOneWayZoneHoldsBackNewObjectsAndInteriorsKeepTheirOwn)
{
    ZoneDouble oneway;
    oneway.onewayFlag = true;
    oneway.containsFn = [](const Triple& p) { return p.x() >= 900 && p.x() < 2000; };
    InteriorZones zones;
    zones.zones = {&oneway};
    SetZoneMan(&zones, env);
    manager->setRunMode(RunModeReboot);
    manager->setRunMode(RunModeOperating);
    face->setDistributor(&sink);
    ASSERT_EQ(zones.listeners.size(), 1u);
    writeDirectory("stash/cluster7/uudobdir.dat",
                   {DoidRecord(1, u"Zone", Triple(1000, Ground, 0), 30.0), DoidRecord(2, u"Zone", Triple(1060, Ground, 0), 30.0),
                    DoidRecord(3, u"Zone", Triple(2995, Ground, 0), 30.0), DoidRecord(4, u"Zone", Triple(3000, Ground, 0), 30.0)});
    face->reloadUuDobDir();
    auto at = [&](double x) {
        camera.position = Triple(x, Ground, 0);
        face->setPilotPosition(camera.position);
        face->checkVisibility();
    };
    // Entering the one-way zone is a full check.
    at(1000);
    EXPECT_TRUE(face->isLocallyVisible(1));
    // Moving 50 m inside it shows nothing new and drops nothing.
    at(1050);
    EXPECT_FALSE(face->isLocallyVisible(2));
    EXPECT_TRUE(face->isLocallyVisible(1));
    // Changed zone data makes the next check a full one.
    zones.listeners[0]->onZoneManChanged(&zones);
    at(1050);
    EXPECT_TRUE(face->isLocallyVisible(2));
    EXPECT_FALSE(face->isLocallyVisible(1));
    // Out of it, beside an interior: only the interior's owner shows.
    at(2980);
    EXPECT_FALSE(face->isLocallyVisible(2));
    EXPECT_FALSE(face->isLocallyVisible(3));
    EXPECT_TRUE(face->isLocallyVisible(4));
    manager->setRunMode(RunModeReboot);
    EXPECT_TRUE(zones.listeners.empty());
    SetZoneMan(nullptr, env);
}

TEST_F(UuDobManTest, WhileTheVeilIsUpTheViewerHearsOfTheImportantObjects)
{
    writeDirectory("stash/cluster7/uudobdir.dat",
                   {DoidRecord(1, u"Obstacle", Triple(0, Ground, 0)), DoidRecord(2, u"Chair", Triple(0, Ground, 0)),
                    DoidRecord(3, u"ObLite", Triple(300, Ground, 0))});
    face->reloadUuDobDir();
    face->setPilotPosition(Triple(0, Ground, 0));
    camera.position = Triple(0, Ground, 0);
    // The veil down: the viewer hears nothing.
    face->checkVisibility();
    EXPECT_TRUE(face->isLocallyVisible(1));
    EXPECT_TRUE(camera.uuDoidsAdded.empty());
    face->reloadUuDobDir();
    // The veil up: every check is a full one; new obstacles are told, other clides are not.
    camera.veilUp = true;
    face->checkVisibility();
    EXPECT_EQ(camera.uuDoidsAdded, (std::vector<u64>{1}));
    // Without moving, the objects that leave are told too.
    face->setPilotPosition(Triple(300, Ground, 0));
    camera.position = Triple(300, Ground, 0);
    face->checkVisibility();
    EXPECT_EQ(camera.uuDoidsAdded, (std::vector<u64>{1, 3}));
    std::vector<u64> removed = camera.uuDoidsRemoved;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<u64>{1, 2}));
}

TEST_F(UuDobManTest, TheDetailLevelSetsTheRateLimit)
{
    SettingsManager settings;
    settings.setEnvironment(env);
    manager->setRunMode(RunModeReboot);
    manager->setRunMode(RunModeOperating);
    face->setDistributor(&sink);
    std::vector<UuDobDirEntry> records;
    for (u64 doid = 1; doid <= 260; ++doid)
        records.push_back(DoidRecord(doid, u"Zone", Triple(doid * 0.01, Ground, 0), 30.0));
    writeDirectory("stash/cluster7/uudobdir.dat", records);
    struct Case
    {
        int detail;
        size_t perSecond;
    };
    // The detail level's rate limit; other levels keep the default (100).
    for (const Case c : {Case{1, 200}, Case{2, 100}, Case{3, 25}, Case{0, 100}}) {
        settings.setDetail(c.detail, false);
        face->reloadUuDobDir();
        sink.sent.clear();
        face->setPilotPosition(Triple(0, Ground, 0));
        camera.position = Triple(0, Ground, 0);
        manager->setEnabled(true);
        face->checkVisibility();
        EXPECT_EQ(sink.visibleDoids().size(), c.perSecond) << c.detail;
    }
    manager->setRunMode(RunModeReboot);
}

TEST_F(UuDobManTest, TheWorldViewerTellsTheManagerWhenItsOverridePositionIsSet)
{
    VirtualClock clock{1000.0};
    PixViewerSetup* viewer = NewViewer1(&clock);
    viewer->setEnvironment(env);
    SetViewer(env, viewer->viewer());
    // Started with the world viewer published, the manager hands the viewer its hook.
    manager->setRunMode(RunModeReboot);
    manager->setRunMode(RunModeOperating);
    face->setDistributor(&sink);
    writeDirectory("stash/cluster7/uudobdir.dat", {DoidRecord(1, u"Chair", Triple(0, Ground, 0))});
    face->reloadUuDobDir();
    face->setPilotPosition(Triple(0, Ground, 0));
    viewer->viewer()->setViewOverride(true);
    viewer->viewer()->setOverridePosition(Triple(0, Ground, 0));
    face->checkVisibility();
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1}));
    // An object the host reports: without moving, the next check only feeds what is pending.
    face->noteUuDob(2, StringId(u"Lamp"), Triple(0.5, Ground, 0), 1.0, 1, 0);
    face->checkVisibility();
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1}));
    // The override position set again: the check after it is a full one.
    viewer->viewer()->setOverridePosition(Triple(0.5, Ground, 0));
    face->checkVisibility();
    EXPECT_EQ(sink.visibleDoids(), (std::vector<u64>{1, 2}));

    // Deleted, the manager has taken its hook back: the viewer no longer calls it.
    manager->deleteMe();
    manager = NewUuDobMan();
    viewer->viewer()->setOverridePosition(Triple(0, Ground, 0));
    viewer->viewer()->setIgnoringWorld(true);
    SetViewer(env, nullptr);
    viewer->deleteMe();
}

TEST_F(UuDobManTest, AManagerDeletedAfterItsViewerLeavesItAlone)
{
    VirtualClock clock{1000.0};
    PixViewerSetup* viewer = NewViewer1(&clock);
    viewer->setEnvironment(env);
    SetViewer(env, viewer->viewer());
    UuDobMan* second = NewUuDobMan();
    second->setEnvironment(env);
    second->setRunMode(RunModeOperating);
    // The client withdraws the viewer and deletes it before the manager.
    SetViewer(env, nullptr);
    viewer->deleteMe();
    second->deleteMe();
    SetViewer(env, &camera);
}

TEST_F(UuDobManTest, WhenTheVeilGoesUpTheViewerHearsOfTheVisibleObstaclesAgain)
{
    writeDirectory("stash/cluster7/uudobdir.dat",
                   {DoidRecord(1, u"Obstacle", Triple(0, Ground, 0)), DoidRecord(2, u"Chair", Triple(0, Ground, 0)),
                    DoidRecord(3, u"ObLite", Triple(0, Ground, 0)), DoidRecord(4, u"Obstacle", Triple(300, Ground, 0))});
    face->reloadUuDobDir();
    face->setPilotPosition(Triple(0, Ground, 0));
    camera.position = Triple(0, Ground, 0);
    face->checkVisibility();
    ASSERT_TRUE(camera.uuDoidsAdded.empty());
    for (const auto& [doid, visible] : std::vector<std::pair<u64, bool>>{{1, true}, {2, true}, {3, true}, {4, false}})
        ASSERT_EQ(face->isLocallyVisible(doid), visible) << doid;
    // With the veil down the hook only forces the next check.
    manager->asViewerHook()->onViewerIgnoringWorld();
    EXPECT_TRUE(camera.uuDoidsAdded.empty());
    // The viewer raised its veil and forgot its uu-doids: the visible obstacles are told again,
    // the other clides and the objects out of sight are not.
    camera.veilUp = true;
    manager->asViewerHook()->onViewerIgnoringWorld();
    std::vector<u64> added = camera.uuDoidsAdded;
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<u64>{1, 3}));
}

}  // namespace
