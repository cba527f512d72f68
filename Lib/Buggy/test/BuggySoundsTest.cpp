// The buggy's sounds on a recording sound manager, frame by frame: a bump per jolted wheel, the
// chassis noise, nitro started once per press, the engine's ignition then running loops following
// the revolution ratio, the skid from one sliding wheel, and the loops stopped when carried.
#include "Buggy/BuggySounds.h"

#include "RecordingSoundManager3.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The order of the members matters: sounds is built from a pointer to manager, so it must come
// after it. The lambda reads random at each call, so a test can set it after construction. It
// captures this, so a Rig must not be copied.
struct Rig
{
    Rig() : sounds(&manager, [this] { return random; }) {}
    RecordingSoundManager3::Source& at(u32 sound) { return *manager.sources[sound]; }
    RecordingSoundManager3 manager;
    double random = 0.0;
    BuggySounds sounds;
};

BuggySoundFrame Rolling()
{
    BuggySoundFrame f;
    f.chassis = Triple(1, 2, 3);
    f.presence = Triple(1, 1.5, 3);
    f.velocity = Triple(0, 0, -4);
    f.backSpeed = -4.0;
    for (BuggyFrameWheel& w : f.wheels)
        w = {true, false, 0.1};
    return f;
}

TEST(BuggySoundsTest, SourcesAreMadeFromTheirFiles)
{
    Rig r;
    ASSERT_EQ(r.manager.sources.size(), static_cast<size_t>(BuggySoundCount));
    EXPECT_EQ(r.at(BuggySoundIgnition).name, u"bg/engine_ignition.ogg");
    // The bump files count from 1 and the offsets from 0, so offset 13 is file 14.
    EXPECT_EQ(r.at(BuggySoundBump1 + 13).name, u"bg/bump_14.ogg");
    EXPECT_EQ(r.at(BuggySoundSkid).name, u"bg/skid.ogg");
    EXPECT_EQ(r.at(BuggySoundHorn).vol, BuggySoundVolume);
    EXPECT_TRUE(r.at(BuggySoundEngineLow).loops);
}

TEST(BuggySoundsTest, EachWheelBumpsOnItsOwnJolt)
{
    for (int w = 0; w < 4; ++w) {
        Rig r;
        r.random = 0.3;
        BuggySoundFrame f = Rolling();
        // The jolt is negative and still bumps: its size counts, not its sign.
        f.wheels[w].jolt = -0.8;
        r.sounds.frame(f);
        ASSERT_EQ(r.manager.played.size(), 1u) << w;
        const RecordingSoundManager3::Played& p = r.manager.played[0];
        EXPECT_EQ(p.name, u"bg/bump_10.ogg");  // 9-12, the second by the random value
        EXPECT_NEAR(p.volume, 0.32, 1e-12);
        EXPECT_EQ(p.range, 55.0);
        EXPECT_EQ(p.at.y(), 1.5);
        EXPECT_NEAR(r.at(BuggySoundBump1 + 9).bend, 0.075, 1e-12);
        // Off the ground it plays nothing.
        Rig air;
        f.wheels[w].touches = false;
        // A second rig starts with an empty record, and the frame still carries the jolt, so only
        // the lost contact can silence it.
        air.sounds.frame(f);
        EXPECT_TRUE(air.manager.played.empty());
    }
}

TEST(BuggySoundsTest, ChassisNoiseNitroAndSkid)
{
    Rig r;
    BuggySoundFrame f = Rolling();
    // The sign matters here: -20 sounds the noise and 9 stops it.
    f.backSpeed = -20.0;
    r.sounds.frame(f);
    EXPECT_FALSE(r.at(BuggySoundChassisNoise).stopped);
    EXPECT_NEAR(r.at(BuggySoundChassisNoise).vol, 0.05, 1e-12);
    EXPECT_NEAR(r.at(BuggySoundChassisNoise).bend, 0.0, 1e-12);
    f.backSpeed = 9.0;
    r.sounds.frame(f);
    EXPECT_TRUE(r.at(BuggySoundChassisNoise).stopped);

    f.nitro = true;
    // The button is held for three frames and counts as one press. A frame without nitro must come
    // between for the next press to sound.
    for (int i = 0; i < 3; ++i)
        r.sounds.frame(f);
    EXPECT_EQ(r.at(BuggySoundNitro).plays, 1);
    f.nitro = false;
    r.sounds.frame(f);
    f.nitro = true;
    r.sounds.frame(f);
    EXPECT_EQ(r.at(BuggySoundNitro).plays, 2);
    EXPECT_EQ(r.at(BuggySoundNitro).range, 100.0);

    // One wheel of the four is enough for the skid, and it ends on the first frame without a
    // sliding wheel.
    f.wheels[2].slides = true;
    f.velocity = Triple(0, 0, -10);
    r.sounds.frame(f);
    EXPECT_FALSE(r.at(BuggySoundSkid).stopped);
    EXPECT_NEAR(r.at(BuggySoundSkid).vol, 0.5, 1e-12);
    EXPECT_NEAR(r.at(BuggySoundSkid).bend, 0.0, 1e-12);
    f.wheels[2].slides = false;
    r.sounds.frame(f);
    EXPECT_TRUE(r.at(BuggySoundSkid).stopped);
}

TEST(BuggySoundsTest, IgnitionThenRunningLoopsFollowTheRevolutionRatio)
{
    Rig r;
    BuggySoundFrame f = Rolling();
    f.engineState = 0;
    r.sounds.frame(f);
    EXPECT_EQ(r.at(BuggySoundIgnition).plays, 1);
    EXPECT_EQ(r.at(BuggySoundIgnition).vol, 0.7);
    f.engineState = 2;
    f.revolutionRatio = 0.5;
    r.sounds.frame(f);  // the ignition still sounds: no engine loops yet
    EXPECT_EQ(r.at(BuggySoundEngineLow).plays, 0);
    // Ends the ignition by hand, which lets the next frame start the engine loops.
    r.at(BuggySoundIgnition).stop();
    // The level climbs by 0.07 a frame towards the ratio of 0.5. Seven frames give 0.49, and the
    // eighth stops at 0.5 instead of reaching 0.56.
    const double levels[] = {0.07, 0.14, 0.21, 0.28, 0.35, 0.42, 0.49, 0.5, 0.5};
    for (double level : levels) {
        r.sounds.frame(f);
        EXPECT_NEAR(r.sounds.engineLevel(), level, 1e-12);
        // At the final level of 0.5 the high loop has volume 0.45 and bend 0.325, the low loop
        // 0.35 and 0.25.
        EXPECT_NEAR(r.at(BuggySoundEngineHigh).vol, 0.15 + 0.6 * level, 1e-12);
        EXPECT_NEAR(r.at(BuggySoundEngineHigh).bend, 0.65 * level, 1e-12);
        EXPECT_NEAR(r.at(BuggySoundEngineLow).vol, 0.25 + 0.2 * level, 1e-12);
        EXPECT_NEAR(r.at(BuggySoundEngineLow).bend, 0.5 * level, 1e-12);
    }
    // Nine frames, one start: the running loops are adjusted, not played anew.
    EXPECT_EQ(r.at(BuggySoundEngineLow).plays, 1);
    // The loops stop within this call, without waiting for another frame.
    r.sounds.carryChanged();
    EXPECT_TRUE(r.at(BuggySoundEngineLow).stopped);
    EXPECT_TRUE(r.at(BuggySoundEngineHigh).stopped);
    f.engineState = 3;
    r.sounds.frame(f);
    EXPECT_EQ(r.at(BuggySoundShutdown).plays, 1);
}

}  // namespace
