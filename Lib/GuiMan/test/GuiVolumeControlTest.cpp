// The volume control on recording drivers and a recording sound manager.
#include "GuiMan/GuiVoiceDucking.h"
#include "GuiMan/PixGuiVolumeControl.h"

#include "NullSoundManager3.h"
#include "RecordingSoundDriver.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "SoundDriver/SoundDrivers.h"

#include <gtest/gtest.h>

namespace {

// Both scales start at -1, a value the tests never expect, so a match proves that the control
// wrote them.
class ScaleRecordingSoundManager final : public NullSoundManager3
{
public:
    void setOneShotVolumeScale(double s) override { oneShot = s; }
    void setContinuousVolumeScale(double s) override { continuous = s; }
    double oneShot = -1;
    double continuous = -1;
};

// The environment is where the parts meet: the drivers and the sound manager are put into it, and
// the control is made from it and reaches them through it.
class VolumeControlTest : public ::testing::Test
{
protected:
    VolumeControlTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        PutDlsSoundMidiDriver(&dls, env);
        PutGmSoundMidiDriver(&gm, env);
        PutSoundSampleDriver(&samples, env);
        SetSoundManager3(env, &sounds);
        // Made last, because creation already sends the full volume to the sinks, which have to be
        // in the environment by then.
        control = NewGuiVolumeControl(env);
    }
    ~VolumeControlTest() override
    {
        // The control goes before the store that holds its environment.
        DeleteGuiVolumeControl(control);
        store->deleteMe();
    }

    // Every sink holds v.
    void expectEverywhere(double v)
    {
        EXPECT_DOUBLE_EQ(dls.masterVolume, v);
        EXPECT_DOUBLE_EQ(gm.masterVolume, v);
        EXPECT_DOUBLE_EQ(samples.volumeScale, v);
        EXPECT_DOUBLE_EQ(sounds.oneShot, v);
        EXPECT_DOUBLE_EQ(sounds.continuous, v);
    }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    RecordingMidiDriver dls{SoundMidiDriverTypeDls};
    RecordingMidiDriver gm{SoundMidiDriverTypeGm};
    RecordingSoundDriver samples{1};
    ScaleRecordingSoundManager sounds;
    PixGuiVolumeControl* control;
};

TEST_F(VolumeControlTest, CreationPublishesTheControlAndSetsFullVolume)
{
    EXPECT_EQ(GetGuiVolumeControl(env), control);
    EXPECT_DOUBLE_EQ(control->volume(), 1.0);
    expectEverywhere(1.0);
}

TEST_F(VolumeControlTest, LevelsAreClampedToTheLowestAndFullLevel)
{
    struct Case
    {
        // Levels below 0.16 are raised to it and levels above 1 are lowered to it; 0.5 and 0.16
        // itself pass unchanged.
        double given, stored;
    } cases[] = {{0, 0.16}, {2, 1}, {0.5, 0.5}, {-3, 0.16}, {0.16, 0.16}};
    for (const Case& c : cases) {
        PixGuiVolumeLevelControl* level = control->newLevelControl();
        EXPECT_FALSE(level->active());
        level->setLevel(c.given);
        EXPECT_TRUE(level->active());
        // The level shows in where the master volume settles.
        for (int i = 0; i < 200; ++i)
            control->step();
        EXPECT_DOUBLE_EQ(control->volume(), c.stored) << c.given;
        level->release();
        for (int i = 0; i < 200; ++i)
            control->step();
    }
}

TEST_F(VolumeControlTest, GlidingFromFullToTheLowestLevelTakes112StepsAndReachesEverySink)
{
    PixGuiVolumeLevelControl* level = control->newLevelControl();
    level->setLevel(0);
    control->step();
    EXPECT_NEAR(control->volume(), 1.0 - 0.0075, 1e-12);
    expectEverywhere(control->volume());
    // 0.84 / 0.0075 is 112. After 111 steps the volume is 1 - 0.8325 = 0.1675, and the last step
    // lands on 0.16 and stays there.
    for (int i = 1; i < 111; ++i)
        control->step();
    EXPECT_GT(control->volume(), 0.16 + 0.001);
    control->step();
    EXPECT_DOUBLE_EQ(control->volume(), 0.16);
    expectEverywhere(0.16);
    control->step();
    EXPECT_DOUBLE_EQ(control->volume(), 0.16);
}

TEST_F(VolumeControlTest, TheLowestActiveLevelWinsAndReleaseClimbsBack)
{
    PixGuiVolumeLevelControl* low = control->newLevelControl();
    PixGuiVolumeLevelControl* high = control->newLevelControl();
    low->setLevel(0.985);
    high->setLevel(0.995);
    // Two steps already reach 0.985; the other eight show that the volume rests on the lower of
    // the two active levels.
    for (int i = 0; i < 10; ++i)
        control->step();
    EXPECT_DOUBLE_EQ(control->volume(), 0.985);
    low->clear();
    // With the lower level cleared, the target is 0.995. One step gives 0.9925, and the next stops
    // at the target instead of going on to 1.0.
    control->step();
    EXPECT_NEAR(control->volume(), 0.985 + 0.0075, 1e-12);
    control->step();
    EXPECT_DOUBLE_EQ(control->volume(), 0.995);
    // No active level is left, so the target is full volume again.
    high->release();
    control->step();
    EXPECT_DOUBLE_EQ(control->volume(), 1.0);
    expectEverywhere(1.0);
    low->release();
}

// Voice ducks other sound through level controls: 0.8 while a call's speaker talks, restored after.
TEST_F(VolumeControlTest, AVoiceDuckingHandleIsALevelControlOfItsOwn)
{
    GuiVoiceDucking ducking(control);
    PixVoiceDuckingHandle* handle = ducking.newDuckingHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->active());
    handle->setLevel(0.8);
    EXPECT_TRUE(handle->active());
    // From 1.0 to 0.8 in steps of 0.0075: 27 steps.
    for (int i = 0; i < 27; ++i)
        control->step();
    EXPECT_NEAR(control->volume(), 0.8, 1e-12);
    expectEverywhere(control->volume());
    // Restoring makes the handle inactive but keeps it usable until its release; the volume climbs
    // back by one step at a time.
    handle->restore();
    EXPECT_FALSE(handle->active());
    control->step();
    EXPECT_NEAR(control->volume(), 0.8075, 1e-12);
    handle->release();
    // Without a volume control there is nothing to duck, and no handle is given.
    EXPECT_EQ(GuiVoiceDucking(nullptr).newDuckingHandle(), nullptr);
}

TEST(VolumeControlWithoutSound, StepsWithNoDriversOrManager)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixGuiVolumeControl* control = NewGuiVolumeControl(store->environment());
    control->newLevelControl()->setLevel(0.5);
    control->step();
    // The volume glides as usual, 1 - 0.0075, though no sink is there to receive it.
    EXPECT_NEAR(control->volume(), 0.9925, 1e-12);
    DeleteGuiVolumeControl(control);
    store->deleteMe();
}

} // namespace
