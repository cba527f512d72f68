// Footstep sounds: the file names, the volume by speed, no walk or run sound twice in a row across
// avatars, landings, the gate and the thump.
#include "Av3/Av3Footsteps.h"
#include "Av3/PixAv3FootstepGate.h"

#include "ForceFeedback/PiForceFeedback.h"
#include "ForceFeedback/PiImmDevice.h"
#include "RecordingForceFeedback.h"
#include "NullSoundManager3.h"
#include "RecordingImmDevice.h"
#include "RecordingSoundManager3.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using RecordingManager = RecordingSoundManager3;
using Played = RecordingSoundManager3::Played;

// The tests pass this by pointer and change the flag between calls. It starts open, so a test that
// wants silence must close it first.
class Gate final : public PixAv3FootstepGate
{
public:
    bool footstepAllowed() override { return allowed; }
    bool allowed = true;
};

using Thump = RecordingForceFeedbackConstant;

// A string shorter than the prefix simply compares unequal: compare clamps the count to the length
// of the string, so nothing is read past its end.
bool StartsWith(const std::u16string& s, const std::u16string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(Av3Footsteps, LoadsEighteen3dSourcesByName)
{
    RecordingManager manager;
    {
        // The inner scope ends the footsteps while the manager is still alive. The released flags
        // read afterwards therefore show that destruction alone, without a call to release(),
        // gives up the sources.
        Av3Footsteps steps;
        steps.load(&manager);
        std::vector<std::u16string> names;
        for (const auto& s : manager.sources) {
            names.push_back(s->name);
            EXPECT_EQ(s->mode, SoundMode3d);
        }
        // Seven walks, eight runs, two jumps and the tumble make eighteen. Comparing whole vectors
        // checks the count and the loading order as well as the names.
        const std::vector<std::u16string> expected = {
            u"Av/foot_walk_1.ogg", u"Av/foot_walk_2.ogg", u"Av/foot_walk_3.ogg", u"Av/foot_walk_4.ogg",
            u"Av/foot_walk_5.ogg", u"Av/foot_walk_6.ogg", u"Av/foot_walk_7.ogg", u"Av/foot_run_1.ogg",
            u"Av/foot_run_2.ogg",  u"Av/foot_run_3.ogg",  u"Av/foot_run_4.ogg",  u"Av/foot_run_5.ogg",
            u"Av/foot_run_6.ogg",  u"Av/foot_run_7.ogg",  u"Av/foot_run_8.ogg",  u"Av/foot_jump_1.ogg",
            u"Av/foot_jump_2.ogg", u"Av/body_tumble.ogg"};
        EXPECT_EQ(names, expected);
    }
    for (const auto& s : manager.sources)
        EXPECT_TRUE(s->released);
}

TEST(Av3Footsteps, WithoutASoundManagerNothingSounds)
{
    Av3Footsteps steps;
    steps.load(nullptr);
    Thump thump;
    steps.setThump(&thump);
    // A null gate counts as open, as the thump started by this step shows.
    steps.footstep(2.0, Triple(0, 0, 0), false, nullptr);
    steps.tumble(Triple(0, 0, 0), 1.0);
    // The thump does not need the sounds.
    EXPECT_EQ(thump.starts, 1);
}

TEST(Av3Footsteps, AManagerThatMakesNoSourcesLeavesThemSilent)
{
    NullSoundManager3 manager;
    Av3Footsteps steps;
    steps.load(&manager);
    Thump thump;
    steps.setThump(&thump);
    steps.footstep(2.0, Triple(0, 0, 0), false, nullptr);
    steps.footstep(5.0, Triple(0, 0, 0), false, nullptr);
    steps.footstep(1.0, Triple(0, 0, 0), true, nullptr);
    steps.tumble(Triple(0, 0, 0), 1.0);
    steps.tumbleStep(true, Triple(0, 0, 0), 10.0);
    steps.tumbleStep(false, Triple(0, 0, 0), 0.0);
    steps.release();
    // The two ordinary footsteps, at 2.0 and 5.0, account for both starts. The landing and the
    // tumble calls add none.
    EXPECT_EQ(thump.starts, 2);
}

TEST(Av3Footsteps, VolumeSpeedAndPlacement)
{
    RecordingManager manager;
    Av3Footsteps steps;
    steps.load(&manager);
    struct Case
    {
        double speed;
        const char16_t* kind;  // empty: silent
        double volume;
    };
    // The volume follows 0.02 x speed + 0.2: 3.49 gives 0.2698 and 10 gives 0.4. At 25 the formula
    // would give 0.7, but the result is held at 0.6. The pairs 0.04/0.05 and 3.49/3.5 sit on
    // either side of the limits where sound begins and where walk turns into run.
    const Case cases[] = {
        {0.04, u"", 0},
        {0.05, u"Av/foot_walk_", 0.201},
        {3.49, u"Av/foot_walk_", 0.2698},
        {3.5, u"Av/foot_run_", 0.27},
        {10.0, u"Av/foot_run_", 0.4},
        {25.0, u"Av/foot_run_", 0.6},
    };
    for (const Case& c : cases) {
        // The record grows over the whole loop, so each case is judged by what it adds. Without
        // this count a silent case could not be told from one that played.
        const size_t before = manager.played.size();
        steps.footstep(c.speed, Triple(1, 2, 3), false, nullptr);
        if (std::u16string(c.kind).empty()) {
            EXPECT_EQ(manager.played.size(), before) << c.speed;
            continue;
        }
        // This has to stop the test on failure, because back() would otherwise read an older
        // case's sound, or an empty vector.
        ASSERT_EQ(manager.played.size(), before + 1) << c.speed;
        const Played& p = manager.played.back();
        EXPECT_TRUE(StartsWith(p.name, c.kind)) << c.speed;
        EXPECT_NEAR(p.volume, c.volume, 1e-12) << c.speed;
        EXPECT_EQ(p.at.x_, 1.0);
        EXPECT_EQ(p.at.z_, 3.0);
        EXPECT_EQ(p.velocity.lengthSquared(), 0.0);
        EXPECT_EQ(p.range, 40.0);
    }
    // Each source is stopped before it is placed and started again.
    for (const auto& source : manager.sources)
        EXPECT_TRUE(source->playedWhileStopped) << std::string(source->name.begin(), source->name.end());
}

TEST(Av3Footsteps, NoWalkOrRunSoundTwiceInARowEvenAcrossAvatars)
{
    RecordingManager manager;
    Av3Footsteps a, b;
    a.load(&manager);
    b.load(&manager);
    std::u16string lastWalk, lastRun;
    int walks = 0, runs = 0;
    // Indexed by the digit in the file name, 1 to 7, so slot 0 stays unused.
    std::vector<int> walkUse(8, 0);
    for (int k = 0; k < 400; ++k) {
        // Avatar a takes every third step and b the two between. Most neighbouring steps thus come
        // from different avatars, and the check holds only if the last sound is remembered across
        // instances.
        Av3Footsteps& who = (k % 3 == 0) ? a : b;
        // Walking and running alternate in blocks of seven steps: 0 to 6 walk, 7 to 13 run, 14
        // walks again. Step 14 is compared with step 6, so the last walk sound must survive the
        // runs between them.
        const bool running = (k / 7) % 2 == 1;
        who.footstep(running ? 6.0 : 1.5, Triple(0, 0, 0), false, nullptr);
        const std::u16string& name = manager.played.back().name;
        if (running) {
            EXPECT_NE(name, lastRun) << k;
            lastRun = name;
            ++runs;
        } else {
            EXPECT_NE(name, lastWalk) << k;
            lastWalk = name;
            ++walks;
            // The prefix "Av/foot_walk_" is 13 characters long, so index 13 is the digit of the
            // sound.
            walkUse[name[13] - u'0'] += 1;
        }
    }
    EXPECT_EQ(walks + runs, 400);
    // Every walk sound is used.
    for (int n = 1; n <= 7; ++n)
        EXPECT_GT(walkUse[n], 0) << n;
}

TEST(Av3Footsteps, LandingsPlayAJumpSoundWithoutTheThump)
{
    RecordingManager manager;
    Av3Footsteps steps;
    steps.load(&manager);
    Thump thump;
    steps.setThump(&thump);
    // A landing sounds even at speed 0, where an ordinary footstep would be silent, and gets the
    // base volume: 0.02 x 0 + 0.2 = 0.2.
    for (int k = 0; k < 20; ++k)
        steps.footstep(0.0, Triple(0, 0, 0), true, nullptr);
    ASSERT_EQ(manager.played.size(), 20u);
    for (const Played& p : manager.played) {
        EXPECT_TRUE(p.name == u"Av/foot_jump_1.ogg" || p.name == u"Av/foot_jump_2.ogg");
        EXPECT_NEAR(p.volume, 0.2, 1e-12);
    }
    EXPECT_EQ(thump.starts, 0);
    // An ordinary step on the same object starts the thump, which proves it was connected during
    // the landings.
    steps.footstep(1.0, Triple(0, 0, 0), false, nullptr);
    EXPECT_EQ(thump.starts, 1);
}

TEST(Av3Footsteps, AClosedGateSilencesEverything)
{
    RecordingManager manager;
    Av3Footsteps steps;
    steps.load(&manager);
    Thump thump;
    steps.setThump(&thump);
    Gate gate;
    gate.allowed = false;
    steps.footstep(1.0, Triple(0, 0, 0), false, &gate);
    steps.footstep(1.0, Triple(0, 0, 0), true, &gate);
    EXPECT_TRUE(manager.played.empty());
    EXPECT_EQ(thump.starts, 0);
    gate.allowed = true;
    steps.footstep(1.0, Triple(0, 0, 0), false, &gate);
    EXPECT_EQ(manager.played.size(), 1u);
    // The tumble takes no gate, and its second argument is the volume itself, not a speed.
    steps.tumble(Triple(4, 0, 0), 0.5);
    EXPECT_EQ(manager.played.back().name, u"Av/body_tumble.ogg");
    EXPECT_EQ(manager.played.back().volume, 0.5);
}

}  // namespace

TEST(Av3Footsteps, TheThumpIsSetUpInTheManagersOrder)
{
    Thump thump;
    Av3Footsteps::setUpThump(&thump);
    // The leading six of 0, 1, 1, 0.4, 0, 0.2, 0, 3: no polar direction, the pair (1, 1), the level,
    // the polar angle, the time in seconds.
    const std::vector<std::pair<std::string, double>> expected = {
        {"polar", 0.0}, {"pairX", 1.0}, {"pairY", 1.0}, {"level", 0.4}, {"polarValue", 0.0}, {"time", 0.2}};
    EXPECT_EQ(thump.calls, expected);
    EXPECT_EQ(thump.starts, 0);
    // Null is accepted; getting past this call is the whole check.
    Av3Footsteps::setUpThump(nullptr);
}

TEST(Av3Footsteps, TheThumpIsDownloadedBeforeItsFirstStartAndAgainAfterAReset)
{
    Av3Footsteps steps;
    Thump thump;
    steps.setThump(&thump);
    using Calls = std::vector<std::pair<std::string, double>>;
    // The download appears in the record as a single run mode call, while starts are counted
    // apart. An unchanged list after the second footstep therefore means that nothing was
    // downloaded again.
    const Calls download = {{"runMode", 3.0}};
    steps.footstep(1.0, Triple(0, 0, 0), false, nullptr);
    EXPECT_EQ(thump.calls, download);
    EXPECT_EQ(thump.starts, 1);
    steps.footstep(4.0, Triple(0, 0, 0), false, nullptr);
    EXPECT_EQ(thump.calls, download);
    EXPECT_EQ(thump.starts, 2);
    // A reset loses the download; the next footstep downloads again.
    thump.setRunMode(RunModeReboot);
    // Emptied after the reset, so that the list holds only what the next footstep causes.
    thump.calls.clear();
    steps.footstep(1.0, Triple(0, 0, 0), false, nullptr);
    EXPECT_EQ(thump.calls, download);
    EXPECT_EQ(thump.starts, 3);
}

namespace {

// The maker is a plain function without arguments, so the test's device can reach it only through
// a global.
RecordingImmDevice* gThumpDevice = nullptr;

PiImmDevice* MakeThumpDevice()
{
    return gThumpDevice;
}

}  // namespace

TEST(Av3Footsteps, TheThumpReachesTheDeviceWithItsSettingsBeforeItStarts)
{
    RecordingImmDevice device;
    gThumpDevice = &device;
    // The maker is shared by the whole process. It is kept here and put back at the end so that
    // later tests don't get a device that is gone.
    const ImmDeviceMaker previous = GetImmDeviceMaker();
    SetImmDeviceMaker(MakeThumpDevice);
    PiForceFeedbackDriver* driver = GetWin32ImmersionFFDriver()->forceFeedbackDriver();
    driver->setRunMode(RunModeOperating);
    PiForceFeedbackManager* manager = NewForceFeedbackManager();
    manager->setDriver(driver);
    manager->setRunMode(RunModeOperating);
    PiForceFeedbackConstant* effect = manager->newConstant();
    ASSERT_NE(effect, nullptr);
    Av3Footsteps::setUpThump(effect);
    // Drops whatever the setup has recorded so far, leaving only the calls caused by the
    // footsteps.
    device.take();
    {
        // The footsteps hold a pointer to the effect, so they go out of scope before the test
        // deletes it.
        Av3Footsteps steps;
        steps.setThump(effect);
        steps.footstep(1.0, Triple(0, 0, 0), false, nullptr);
        steps.footstep(1.0, Triple(0, 0, 0), false, nullptr);
    }
    // The pair (1, 1), 0.2 s as 200 ms and the level 0.4 as 4000, without an envelope; started
    // with the device's defaults. The second footstep only starts it.
    const std::vector<std::string> expected = {"CImmConstant::Initialize(device, 1, 1, 200, 4000, none, 0)",
                                               "CImmConstant::Start(2147483648, 0, 1)",
                                               "CImmConstant::Start(2147483648, 0, 1)"};
    EXPECT_EQ(device.take(), expected);
    // Taken down in the reverse order of use: the effect came from the manager, and the manager
    // works through the driver.
    effect->deleteMe();
    manager->deleteMe();
    driver->deleteMe();
    SetImmDeviceMaker(previous);
    gThumpDevice = nullptr;
}
