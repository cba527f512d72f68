/*
 * Checks when Paintgun4RequestFire lets a shot go and for which step. A fake pilot answers its
 * questions from plain fields and logs what comes back, so the tests see the calls and their
 * order. The default fields describe a pilot who can fire, and each refusal test spoils one of
 * them at a time.
 */
#include "Paintgun/Paintgun4Pilot.h"

#include "PaintgunTestGun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

struct Pilot final : Paintgun4PilotUser
{
    WobClock& pilotClock() override { return clock; }
    u64 pilotCurrentStep() override { return current; }
    // Fills in the step even when not aiming, so a refusal there rests on the return value alone.
    bool pilotHolderPoseStep(u64, u64* out) override
    {
        *out = poseStep;
        return aiming;
    }
    bool pilotForcefieldOn(u64) override { return forcefield; }
    bool pilotHolderIsOwnAvatar(u64) override { return ownAvatar; }
    void pilotNoFireMessage() override { log.push_back("no fire"); }
    // The log holds the full step beside the shot's 12-bit steps: 5007 is 4096 + 911.
    void pilotScheduleShot(u64 step, const Paintgun4Shot& s) override
    {
        log.push_back("schedule " + std::to_string(step) + " " + std::to_string(s.shotStepPaintgun) + " " +
                      std::to_string(s.shotStepShooter));
    }
    void pilotSendShot(const Paintgun4Shot& s) override
    {
        log.push_back("send " + std::to_string(s.shotStepPaintgun) + " " + std::to_string(s.shotStepShooter));
    }

    TestWobClock clock;
    u64 current = 5003;
    u64 poseStep = 4999;
    bool aiming = true;
    bool forcefield = false;
    bool ownAvatar = true;
    Lines log;
};

class Paintgun4PilotTest : public ::testing::Test
{
protected:
    Paintgun4PilotTest()
    {
        SetPaintgunTestClock(pilot.clock, 5000);
        pilot.clock.uiLead = 6;
    }
    Pilot pilot;
};

TEST_F(Paintgun4PilotTest, TheShotIsScheduledAtNowPlusLeadPlusOneAndSent)
{
    // f = 5000 + 6 + 1 = 5007 (911 in 12 bits); the shooter saw 5007 - (5003 - 4999) = 5003 (907).
    EXPECT_EQ(Paintgun4RequestFire(&pilot), 5007u);
    EXPECT_EQ(pilot.log, (Lines{"schedule 5007 911 907", "send 911 907"}));
}

TEST_F(Paintgun4PilotTest, NothingIsFiredWithoutStepAimOrInTheFuture)
{
    pilot.current = 0;
    EXPECT_EQ(Paintgun4RequestFire(&pilot), 0u);
    pilot.current = 5003;
    pilot.aiming = false;
    EXPECT_EQ(Paintgun4RequestFire(&pilot), 0u);
    pilot.aiming = true;
    // One step past the current 5003; as u64, 5003 - 5004 would wrap to a huge pose age.
    pilot.poseStep = 5004;
    EXPECT_EQ(Paintgun4RequestFire(&pilot), 0u);
    EXPECT_TRUE(pilot.log.empty());
}

TEST_F(Paintgun4PilotTest, AForcefieldStopsTheShotAndTellsOnlyTheOwnAvatar)
{
    pilot.forcefield = true;
    EXPECT_EQ(Paintgun4RequestFire(&pilot), 0u);
    EXPECT_EQ(pilot.log, Lines{"no fire"});
    pilot.ownAvatar = false;
    EXPECT_EQ(Paintgun4RequestFire(&pilot), 0u);
    // The log is not cleared, so a single line means the second refusal added none.
    EXPECT_EQ(pilot.log, Lines{"no fire"});
}

}  // namespace
