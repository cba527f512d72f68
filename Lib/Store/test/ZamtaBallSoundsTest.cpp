// The ball's sounds on a recording sound manager: which roll sounds start and how loud, the pitch
// bend by size, fading, and the bounce and hard-hit sounds of sudden changes of speed.
#include "Store/ZamtaBallSounds.h"

#include "NarrowText.h"
#include "RecordingSoundManager3.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The scripted random draws, read in order. A draw past the end makes at() throw, so a test that
// leaves the list empty also proves that no roll sound is chosen.
std::vector<double> gRandom;
size_t gNext = 0;
double NextRandom()
{
    return gRandom.at(gNext++);
}

// Wires the sounds to the recording manager before each test. Sources are found by creation order,
// rolls at 0 to 2, bounce at 3 and hard hit at 4, so after a second start these helpers still
// return the first set.
class ZamtaBallSoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRandom.clear();
        gNext = 0;
        sounds.setRandom(NextRandom);
        sounds.start(&manager);
    }
    RecordingSoundManager3::Source* roll(int n) { return manager.sources.at(n).get(); }
    RecordingSoundManager3::Source* bounce() { return manager.sources.at(3).get(); }
    RecordingSoundManager3::Source* hit() { return manager.sources.at(4).get(); }
    // A ball in contact whose speed has not changed since the step before, so there is no impact
    // unless a test alters previousSpeed.
    static ZamtaBallSoundState Rolling(double speed, double radius = 0.3)
    {
        ZamtaBallSoundState s;
        s.position = Triple(1, 2, 3);
        s.radius = radius;
        s.speed = speed;
        s.inContact = true;
        s.hasPreviousSpeed = true;
        s.previousSpeed = speed;
        return s;
    }

    // Declared before the sounds, so it is destroyed after them and outlives the pointer they were
    // given.
    RecordingSoundManager3 manager;
    ZamtaBallSounds sounds;
};

TEST_F(ZamtaBallSoundsTest, StartingMakesFiveSilentSounds)
{
    ASSERT_EQ(manager.sources.size(), 5u);
    const char* names[] = {"Zamtaball/ball_roll_1.ogg", "Zamtaball/ball_roll_2.ogg", "Zamtaball/ball_roll_3.ogg",
                           "Zamtaball/ball_bounce.ogg", "Zamtaball/ball_hit_hard.ogg"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(NarrowText(manager.sources[i]->name.c_str()), names[i]);
        EXPECT_EQ(manager.sources[i]->vol, 0.0);
        EXPECT_EQ(manager.sources[i]->mode, SoundMode3d);
        EXPECT_EQ(manager.sources[i]->range, i < 3 ? 45.0 : 50.0);
    }
    // Bounce and hard hit are made once; the roll sounds anew.
    sounds.start(&manager);
    // Five sources from the first start plus three new roll sounds.
    EXPECT_EQ(manager.sources.size(), 8u);
    EXPECT_TRUE(roll(0)->released);
    sounds.stop();
    for (auto& s : manager.sources)
        EXPECT_TRUE(s->released);
    EXPECT_EQ(sounds.rollSound(0), nullptr);
    ZamtaBallSounds none;
    none.start(nullptr);
    // Without a manager an update must pass quietly and leave no roll sound behind.
    none.update(Rolling(3.5));
    EXPECT_EQ(none.rollSound(0), nullptr);
}

TEST_F(ZamtaBallSoundsTest, RollingStartsTwoDifferentRollSoundsThenOneMore)
{
    gRandom = {0.5, 0.4, 0.0};  // 1, then 1 again (moved to 2); then 0
    // Draws map to thirds: 0.5 gives index 1, and 0.4 gives 1 again, which is taken, so 2 starts.
    // Speed 3.5 is half of the full 7, hence half of 0.085.
    sounds.update(Rolling(3.5, 5.0));
    EXPECT_EQ(roll(0)->plays, 0);
    EXPECT_EQ(roll(1)->plays, 1);
    EXPECT_EQ(roll(2)->plays, 1);
    EXPECT_DOUBLE_EQ(roll(1)->vol, 0.0425);
    EXPECT_EQ(roll(1)->bend, -0.75);
    EXPECT_EQ(roll(2)->at.z(), 3.0);
    // One stops: one more is chosen, moved on when the chosen one plays.
    roll(2)->stop();
    gRandom.push_back(0.4);  // 1 plays: moved to 2
    // Points the script at the 0.4 just appended at index 3, past the 0.0.
    gNext = 3;
    sounds.update(Rolling(7.0, 0.1));
    EXPECT_EQ(roll(2)->plays, 2);
    EXPECT_EQ(roll(1)->plays, 1);  // playing: updated, not restarted
    EXPECT_DOUBLE_EQ(roll(1)->vol, 0.085);
    EXPECT_EQ(roll(1)->bend, 0.75);
    EXPECT_EQ(roll(0)->plays, 0);
}

TEST_F(ZamtaBallSoundsTest, AtRestTheRollSoundsFadeAndStop)
{
    gRandom = {0.0, 0.5};
    sounds.update(Rolling(7.0));
    ASSERT_EQ(roll(0)->plays, 1);
    // The previous speed is 0 here too, so the stop from 7 makes no impact and only the fade
    // shows: one update multiplies the volume by 0.8.
    sounds.update(Rolling(0.0));
    EXPECT_DOUBLE_EQ(roll(0)->vol, 0.085 * 0.8);
    // Sets the volume almost to silence by hand. The next update stops this sound, while the
    // other, faded only twice from 0.085, keeps playing.
    roll(0)->vol = 0.000009;
    sounds.update(Rolling(0.0));
    EXPECT_TRUE(roll(0)->stopped);
    EXPECT_FALSE(roll(1)->stopped);
}

TEST_F(ZamtaBallSoundsTest, OutOfContactOnlyFades)
{
    gRandom = {0.0, 0.5};
    sounds.update(Rolling(7.0));
    // A change from 0 to 14 would be a full impact on the ground. In the air it makes neither
    // bounce nor hit, and the roll sounds fade despite the speed.
    ZamtaBallSoundState flying = Rolling(14.0);
    flying.inContact = false;
    flying.previousSpeed = 0.0;
    sounds.update(flying);
    EXPECT_DOUBLE_EQ(roll(0)->vol, 0.085 * 0.8);
    EXPECT_EQ(bounce()->plays, 0);
    EXPECT_EQ(hit()->plays, 0);
}

TEST_F(ZamtaBallSoundsTest, ImpactsBounceAndHit)
{
    struct Case
    {
        double before, now;
        double bounceVolume, hitVolume;
    };
    // The impact is the size of the speed change divided by 7, capped at 1, so 2.1 gives 0.3. The
    // hit grows evenly from 0.25 to 1: (0.3 - 0.25) / 0.75 * 0.25 = 0.25 / 15. The bounce rises
    // faster at first and is already 0.12 there.
    const Case cases[] = {
        {7.0, 0.0, 0.2, 0.25},          // a change of 7: full impact
        {0.0, 9.0, 0.2, 0.25},          // beyond 7 stays full
        {1.5, 0.0, 0.0, 0.0},           // impact 3/14: below the bounce's start
        {0.0, 2.1, 0.12, 0.25 / 15},    // impact 0.3
    };
    for (const Case& c : cases) {
        // Sources are shared by all cases. Marking them stopped matters for the hard hit, which is
        // not restarted while it plays.
        for (auto& s : manager.sources) {
            s->plays = 0;
            s->stopped = true;
        }
        gRandom = {0.0, 0.5};
        gNext = 0;
        ZamtaBallSoundState s = Rolling(c.now, 5.0);
        s.previousSpeed = c.before;
        sounds.update(s);
        EXPECT_EQ(bounce()->plays, c.bounceVolume > 0 ? 1 : 0) << c.before << " " << c.now;
        EXPECT_EQ(hit()->plays, c.hitVolume > 0 ? 1 : 0) << c.before << " " << c.now;
        if (c.bounceVolume > 0) {
            EXPECT_NEAR(bounce()->vol, c.bounceVolume, 1e-12);
            EXPECT_EQ(bounce()->bend, -0.75);
        }
        if (c.hitVolume > 0)
            EXPECT_NEAR(hit()->vol, c.hitVolume, 1e-12);
    }
}

TEST_F(ZamtaBallSoundsTest, APlayingHardHitIsNotRestartedButTheBounceIs)
{
    ZamtaBallSoundState s = Rolling(0.0);
    s.previousSpeed = 7.0;
    // The same state is passed twice, so both updates see a full impact of 7 to 0.
    sounds.update(s);
    sounds.update(s);
    EXPECT_EQ(hit()->plays, 1);
    EXPECT_EQ(bounce()->plays, 2);
}

TEST_F(ZamtaBallSoundsTest, PuttingTheBallDownSuppressesTheNextImpact)
{
    ZamtaBallSoundState s = Rolling(0.0);
    s.previousSpeed = 7.0;
    sounds.suppressNextImpact();
    // The suppression lasts for one update and is used up by it; the same state then bounces.
    sounds.update(s);
    EXPECT_EQ(bounce()->plays, 0);
    EXPECT_EQ(hit()->plays, 0);
    EXPECT_FALSE(sounds.impactSuppressed());
    sounds.update(s);
    EXPECT_EQ(bounce()->plays, 1);
    // Without a state for the step before there is no impact.
    ZamtaBallSoundState first = Rolling(0.0);
    first.hasPreviousSpeed = false;
    first.previousSpeed = 7.0;
    sounds.update(first);
    EXPECT_EQ(bounce()->plays, 1);
}

TEST(ZamtaBallSoundCurves, PitchByRadiusAndVolumesByImpact)
{
    // The bend falls in a straight line from 0.75 at radius 0.1 to -0.75 at 5, crossing zero at
    // the midpoint 2.55, and stays level outside that range.
    const std::pair<double, double> pitches[] = {{0.05, 0.75}, {0.1, 0.75}, {2.55, 0.0}, {5.0, -0.75}, {6.0, -0.75}};
    for (const auto& [radius, bend] : pitches)
        EXPECT_NEAR(ZamtaBallPitchBend(radius), bend, 1e-12) << radius;
    EXPECT_EQ(ZamtaBallRollVolumeAt(0.0), 0.0);
    EXPECT_EQ(ZamtaBallRollVolumeAt(10.0), 0.085);
    EXPECT_EQ(ZamtaBallImpact(3.0, 10.0), 1.0);
    EXPECT_EQ(ZamtaBallBounceVolume(0.225), 0.0);
    EXPECT_EQ(ZamtaBallBounceVolume(1.0), 0.2);
    EXPECT_EQ(ZamtaBallHitVolume(0.25), 0.0);
    EXPECT_EQ(ZamtaBallHitVolume(1.0), 0.25);
}

}  // namespace
