/*
 * Feeds shots and hit requests to the handler at step 5000 and checks which get through. Gun
 * answers the handler's questions about pilot, permission and victim from its own fields, and
 * writes each broadcast or expected hit to log. An accepted message therefore shows as a line
 * there, while a refused one leaves log empty and, in some cases, a line in the captured log.
 * Messages carry steps modulo 4096, so the full steps in the expected lines also show that the
 * handler restores them.
 */
#include "Paintgun/Paintgun4SobDeves.h"

#include "TestLogCapture.h"
#include "PaintgunTestGun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr u64 kPilot = 77;
constexpr u64 kVictimDoid = 500;
constexpr u64 kNow = 5000;

// Locks the trigger at every step and notes the steps it was asked about, so a test can tell which
// of a message's steps the handler checks.
struct LockingMonitor final : PixGameKitWeaponMonitor
{
    void notifyWeaponFired(PixGameKitWeaponControls*) override {}
    void notifyTargetHit(PixGameKitWeaponControls*, const GameKitWeaponHit&, void*) override {}
    bool isTriggerLocked(PixGameKitWeaponControls*, u64 step) override
    {
        asked.push_back(step);
        return true;
    }
    std::vector<u64> asked;
};

struct Gun final : Paintgun4SobDevesUser
{
    WobClock& sobClock() override { return clock; }
    u64 sobGunDoid() override { return 4242; }
    // With pilotFrom at 0 the pilot holds the gun at every step; raising it leaves the earlier
    // steps with no pilot, answered as 0.
    u64 sobPilotDoidAtStep(u64 step) override { return step >= pilotFrom ? kPilot : 0; }
    bool sobShooterMayFireAtStep(u64) override { return mayFire; }
    PiWobPresence* sobPresenceFromDoid(u64 doid, u32 id) override
    {
        // The id 2 matches the one Request puts in each message; any other pair is an unknown
        // victim.
        return doid == kVictimDoid && id == 2 ? victim : nullptr;
    }
    void sobBroadcastShot(const Paintgun4Shot& shot) override
    {
        log.push_back("broadcast " + std::to_string(shot.shotStepPaintgun) + " " + std::to_string(shot.shotStepShooter));
    }
    void sobExpectHit(int index, u64 pilotStep, u64 shadowStep, PiWobPresence* v, bool now) override
    {
        log.push_back("expect " + std::to_string(index) + " " + std::to_string(pilotStep) + " " +
                      std::to_string(shadowStep) + (v == victim ? " victim" : " other") + (now ? " now" : " later"));
    }

    TestWobClock clock;
    u64 pilotFrom = 0;
    bool mayFire = true;
    int victimStorage = 0;
    PiWobPresence* victim = reinterpret_cast<PiWobPresence*>(&victimStorage);
    Lines log;
};

class Paintgun4SobDevesTest : public ::testing::Test
{
protected:
    Paintgun4SobDevesTest()
    {
        SetPaintgunTestClock(gun.clock, kNow);
    }
    // Keeps the low 12 bits of each step: 5003 travels as 907 and 4998 as 902.
    static Paintgun4Shot Shot(u64 paintgun, u64 shooter) { return {u32(paintgun % 4096), u32(shooter % 4096)}; }
    static Paintgun4HitRequest Request(u64 shot, u64 pilot, u64 shadow, u64 victim = kVictimDoid)
    {
        return {u32(shot % 4096), u32(pilot % 4096), u32(shadow % 4096), victim, 2};
    }
    // A flying bullet for the shot at step.
    int fly(u64 step)
    {
        const int i = table.findShotSlot(step, true);
        table.slot(i).bullet = std::make_unique<Paintgun4Bullet>(step, i, true);
        return i;
    }

    Gun gun;
    PaintgunTestControls controls;
    PaintgunWeaponMonitors monitors{&controls};
    Paintgun4ShotTable table;
    // Holds pointers to the members above, so it is declared last: built after them and destroyed
    // before them.
    Paintgun4SobDeves deves{&gun, &table, &monitors};
};

TEST_F(Paintgun4SobDevesTest, ThePilotsShotIsBroadcastAndAForgedOneDroppedWithALine)
{
    TestLogCapture capture(u"Paintgun");
    deves.onShotDeve(kPilot, Shot(kNow + 3, kNow - 2));
    EXPECT_EQ(gun.log, Lines{"broadcast " + std::to_string((kNow + 3) % 4096) + " " + std::to_string((kNow - 2) % 4096)});
    gun.log.clear();
    deves.onShotDeve(99, Shot(kNow + 4, kNow - 1));
    deves.onShotDeve(0, Shot(kNow + 4, kNow - 1));
    EXPECT_TRUE(gun.log.empty());
    // The message carried 908; the line names the restored step 5004.
    EXPECT_TRUE(capture.has(u"Paintgun 4242: shot from 99, who does not pilot the gun at step 5004; dropped\n"));
    // Nobody pilots the gun at the shot step.
    gun.pilotFrom = kNow + 10;
    // The shot step 5004 lies before pilotFrom, 5010, so even the usual pilot does not match.
    deves.onShotDeve(kPilot, Shot(kNow + 4, kNow - 1));
    EXPECT_TRUE(gun.log.empty());
}

TEST_F(Paintgun4SobDevesTest, ShotsOfAShooterThatMayNotFireOrALockedTriggerAreDroppedSilently)
{
    TestLogCapture capture(u"Paintgun");
    gun.mayFire = false;
    deves.onShotDeve(kPilot, Shot(kNow + 3, kNow - 2));
    gun.mayFire = true;
    LockingMonitor lock;
    monitors.add(&lock);
    deves.onShotDeve(kPilot, Shot(kNow + 3, kNow - 2));
    EXPECT_TRUE(gun.log.empty());
    // The monitor is asked about the shooter's step 4998, not the paintgun's step 5003.
    EXPECT_EQ(lock.asked, std::vector<u64>{kNow - 2});
    EXPECT_TRUE(capture.lines.empty());
}

TEST_F(Paintgun4SobDevesTest, HitRequestsByPilotStep)
{
    struct Case
    {
        u64 pilotStep;
        std::string outcome;  // the call made, or the log line
    };
    // A pilot step equal to the current step is passed on as now, a later one up to 5019 as later;
    // 4999 and 5020 fall just outside the window.
    const Case cases[] = {
        {kNow, "expect 0 5000 4998 victim now"},
        {kNow + 5, "expect 0 5005 4998 victim later"},
        {kNow + 19, "expect 0 5019 4998 victim later"},
        {kNow - 1, "Paintgun 4242: HitRequest deve came too late; discarding.\n"},
        {kNow + 20, "Paintgun 4242: HitRequest pilot step 5020 beyond the step window; discarding.\n"},
    };
    for (const Case& c : cases) {
        TestLogCapture capture(u"Paintgun");
        // Empties the table so that each case's bullet gets slot 0, the index the expected lines
        // name.
        table.clearAll();
        gun.log.clear();
        // Without a bullet in the slot an accepted request would only be stored, with no expected
        // hit to log.
        fly(kNow - 10);
        deves.onHitRequestDeve(kPilot, Request(kNow - 10, c.pilotStep, kNow - 2));
        // Searching from position 0 only makes this a test for the prefix, which tells a call from
        // a log line.
        if (c.outcome.rfind("expect", 0) == 0) {
            EXPECT_EQ(gun.log, Lines{c.outcome}) << c.pilotStep;
            EXPECT_EQ(table.slot(0).hitStepPilot, c.pilotStep);
            EXPECT_EQ(table.slot(0).victim, gun.victim);
            // Accepting the request fills in the slot but does not yet count as the response.
            EXPECT_FALSE(table.slot(0).responseReceived);
        } else {
            EXPECT_TRUE(gun.log.empty()) << c.pilotStep;
            EXPECT_TRUE(capture.has(std::u16string(c.outcome.begin(), c.outcome.end()))) << c.pilotStep;
            EXPECT_EQ(table.slot(0).victim, nullptr);
        }
    }
}

TEST_F(Paintgun4SobDevesTest, UnknownVictimsLockedTriggersAndForgedRequestsAreDiscarded)
{
    TestLogCapture capture(u"Paintgun");
    fly(kNow - 10);
    deves.onHitRequestDeve(kPilot, Request(kNow - 10, kNow, kNow - 2, 600));
    EXPECT_TRUE(capture.has(u"Paintgun 4242: HitRequest victim 600.2 not known; discarding.\n"));
    deves.onHitRequestDeve(99, Request(kNow - 10, kNow, kNow - 2));
    EXPECT_TRUE(capture.has(u"Paintgun 4242: hit request from 99, who does not pilot the gun at step 4990; dropped\n"));
    LockingMonitor lock;
    // Added only now, so that the two requests before it are refused for their own reasons and the
    // monitor is asked once, about the shot step 4990.
    monitors.add(&lock);
    deves.onHitRequestDeve(kPilot, Request(kNow - 10, kNow, kNow - 2));
    EXPECT_TRUE(capture.has(u"Paintgun 4242: HitRequest discarded because gun trigger is locked.\n"));
    EXPECT_EQ(lock.asked, std::vector<u64>{kNow - 10});
    EXPECT_TRUE(gun.log.empty());
    EXPECT_EQ(table.slot(0).victim, nullptr);
}

TEST_F(Paintgun4SobDevesTest, ARequestBeforeItsBulletIsKeptInANewSlot)
{
    // The steps are 4997 for the shot, 5002 for the pilot's hit and 4999 for the shadow's. With no
    // bullet yet, the request takes a slot and waits there.
    deves.onHitRequestDeve(kPilot, Request(kNow - 3, kNow + 2, kNow - 1));
    EXPECT_TRUE(gun.log.empty());
    const int i = table.findShotSlot(kNow - 3, false);
    ASSERT_NE(i, Paintgun4ShotTable::NoSlot);
    // The shadow step becomes hitStep, while the pilot's own step is kept apart in hitStepPilot.
    EXPECT_EQ(table.slot(i).hitStep, kNow - 1);
    EXPECT_EQ(table.slot(i).hitStepPilot, kNow + 2);
    EXPECT_EQ(table.slot(i).bullet, nullptr);
}

}  // namespace
