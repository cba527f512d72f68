/*
 * Checks the firing decision and the choice and timing of the fire sound as plain functions of
 * their arguments, with no gun, clock or environment. The firing cases start from one state that
 * may fire and spoil a single condition each.
 */
#include "Paintgun/Paintgun4Fire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

Paintgun4FireState Ready()
{
    Paintgun4FireState s;
    s.aimState = 3;
    s.hasAmmo = true;
    s.shotScheduled = true;
    s.countBefore = 5;
    s.ammoHolderBefore = 4242;
    s.gunDoid = 4242;
    // At step 1000 this shot lies exactly minDelay back (1000 - 990 = 10), the nearest that still
    // fires; 991 leaves 9 and is refused. barrelBlocked keeps its default, which must be false for
    // this state to fire.
    s.latestShotBefore = 990;
    s.minDelay = 10;
    return s;
}

TEST(Paintgun4FireTest, FiresOnlyWhenEveryConditionHolds)
{
    EXPECT_TRUE(Paintgun4ShouldFire(1000, Ready()));
    struct Case
    {
        const char* what;
        std::function<void(Paintgun4FireState&)> change;
    };
    const std::vector<Case> cases = {
        {"raising", [](Paintgun4FireState& s) { s.aimState = 2; }},
        {"lowering", [](Paintgun4FireState& s) { s.aimState = 4; }},
        {"no ammunition", [](Paintgun4FireState& s) { s.hasAmmo = false; }},
        {"no shot for the step", [](Paintgun4FireState& s) { s.shotScheduled = false; }},
        {"barrel blocked", [](Paintgun4FireState& s) { s.barrelBlocked = true; }},
        {"empty", [](Paintgun4FireState& s) { s.countBefore = 0; }},
        {"ammunition held elsewhere", [](Paintgun4FireState& s) { s.ammoHolderBefore = 77; }},
        {"too soon after the last shot", [](Paintgun4FireState& s) { s.latestShotBefore = 991; }},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so a refusal can come only from the one field changed.
        Paintgun4FireState s = Ready();
        c.change(s);
        EXPECT_FALSE(Paintgun4ShouldFire(1000, s)) << c.what;
    }
    Paintgun4FireState first = Ready();
    first.latestShotBefore = 0;
    EXPECT_TRUE(Paintgun4ShouldFire(1000, first));
}

TEST(Paintgun4FireTest, FireSoundBySpeedAndNotRepeatedWithinTheDelay)
{
    // Speeds on a bound take the higher index: 85.0 gives 3, 170.0 gives 4.
    EXPECT_EQ(Paintgun4FireSoundIndex(0.0), 2);
    EXPECT_EQ(Paintgun4FireSoundIndex(84.9), 2);
    EXPECT_EQ(Paintgun4FireSoundIndex(85.0), 3);
    EXPECT_EQ(Paintgun4FireSoundIndex(169.9), 3);
    EXPECT_EQ(Paintgun4FireSoundIndex(170.0), 4);
    // The delay is inclusive: 110 - 100 = 10 is due, 109 - 100 = 9 is not.
    EXPECT_TRUE(Paintgun4FireSoundDue(110, 100, 10));
    EXPECT_FALSE(Paintgun4FireSoundDue(109, 100, 10));
    EXPECT_TRUE(Paintgun4FireSoundDue(5, 0, 5));
}

}  // namespace
