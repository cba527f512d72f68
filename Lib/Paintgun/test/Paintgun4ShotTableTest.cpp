/*
 * Drives the shot table step by step without a gun. The fixture gives the table a switch callback
 * that writes to shown and a painter that writes to painted and the last* fields, so a test fills
 * slots, calls updateShots with a chosen step and reads back what was switched or painted. The
 * last two tests need no fixture: they check the paint normal and the window of steps in which a
 * hit request is accepted.
 */
#include "Paintgun/Paintgun4ShotTable.h"

#include "ExpectTriple.h"
#include "PaintgunTestGun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class Paintgun4ShotTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table.setSubviewableSwitch([this](int i, bool on) { shown.push_back((on ? "on " : "off ") + std::to_string(i)); });
    }
    // A flying bullet in the slot of step.
    int fly(u64 step, bool launched = true)
    {
        // With true the table takes a slot for a step it does not hold; with false it only looks
        // the step up. The slot comes first because the bullet is built with its index.
        const int i = table.findShotSlot(step, true);
        table.slot(i).bullet = std::make_unique<Paintgun4Bullet>(step, i, launched);
        return i;
    }
    Paintgun4ShotTable::Painter painter()
    {
        return [this](int i, PiWobPresence* victim, const Triple& pos, const Triple& vel, const Triple& n) {
            painted.push_back(i);
            lastVictim = victim;
            lastPos = pos;
            lastVel = vel;
            lastNormal = n;
        };
    }

    Paintgun4ShotTable table;
    Lines shown;
    std::vector<int> painted;
    PiWobPresence* lastVictim = nullptr;
    Triple lastPos = Triple::zero(), lastVel = Triple::zero(), lastNormal = Triple::zero();
    // Any address stands for a victim: the table only passes it on.
    PiWobPresence* const victim = reinterpret_cast<PiWobPresence*>(&victimStorage);
    // Declared after the pointer that holds its address; only the address is used, so the order of
    // initialisation does not matter.
    int victimStorage = 0;
};

TEST_F(Paintgun4ShotTableTest, ShotsTakeFreeSlotsAndANinthEvictsTheSmallestStep)
{
    // The steps are out of order so that the smallest, 200, sits in slot 3; eviction by order of
    // filling would take slot 0 instead.
    const u64 steps[] = {500, 300, 700, 200, 900, 250, 800, 600};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fly(steps[i]), i);
    EXPECT_EQ(table.findShotSlot(700, false), 2);
    EXPECT_EQ(table.findShotSlot(701, false), Paintgun4ShotTable::NoSlot);
    shown.clear();
    // 200 in slot 3 is the oldest: it is cleared and reused.
    EXPECT_EQ(table.findShotSlot(1000, true), 3);
    EXPECT_EQ(table.slot(3).shotStep, 1000u);
    EXPECT_EQ(table.slot(3).bullet, nullptr);
    EXPECT_EQ(shown, Lines{"off 3"});
    EXPECT_EQ(table.findShotSlot(200, false), Paintgun4ShotTable::NoSlot);
    // Then 250 in slot 5.
    EXPECT_EQ(table.findShotSlot(1001, true), 5);
    // A free slot goes before eviction: the smallest step left is 300 in slot 1, yet 1002 lands in
    // the cleared slot 6.
    table.clearShotSlot(6);
    EXPECT_EQ(table.findShotSlot(1002, true), 6);
}

TEST_F(Paintgun4ShotTableTest, LatestBulletShotBelowAStepCountsOnlySlotsWithBullets)
{
    EXPECT_EQ(table.latestBulletShotStepBefore(100), 0u);
    fly(40);
    fly(90);
    fly(100);
    table.findShotSlot(95, true);  // a request without bullet
    // The bound is exclusive, so 100 itself does not count, and 95 is passed over for want of a
    // bullet; that leaves 90.
    EXPECT_EQ(table.latestBulletShotStepBefore(100), 90u);
    EXPECT_EQ(table.latestBulletShotStepBefore(90), 40u);
}

TEST_F(Paintgun4ShotTableTest, ABulletIsRemoved120StepsAfterItsShotWithoutResponse)
{
    const int i = fly(1000);
    // 1119 is 119 steps after the shot, one short of the limit.
    table.updateShots(1119, painter());
    EXPECT_NE(table.slot(i).bullet, nullptr);
    table.updateShots(1120, painter());
    EXPECT_EQ(table.slot(i).bullet, nullptr);
    EXPECT_EQ(table.slot(i).shotStep, 0u);
    EXPECT_TRUE(painted.empty());
}

TEST_F(Paintgun4ShotTableTest, AResponseForAnUnseenShotIsInvisibleUntilItsHitStepThenPaintedOnce)
{
    const int i = fly(1000, false);
    Paintgun4ShotSlot& s = table.slot(i);
    s.responseReceived = true;
    s.hitStep = 1010;
    s.hitPos = Triple(1, 2, 3);
    s.hitVel = Triple(0, 0, 4);
    s.victim = victim;
    for (u64 u : {1000u, 1005u, 1009u}) {
        table.updateShots(u, painter());
        EXPECT_FALSE(table.isShotVisible(i, u)) << u;
    }
    EXPECT_TRUE(painted.empty());
    table.updateShots(1010, painter());
    EXPECT_TRUE(table.isShotVisible(i, 1010));
    EXPECT_EQ(painted, std::vector<int>{i});
    EXPECT_EQ(lastVictim, victim);
    // The velocity (0, 0, 4) reversed and brought to length one.
    ExpectTriple(lastNormal, 0, 0, -1);
    EXPECT_TRUE(s.bullet->hit && s.bullet->authoritative);
    ExpectTriple(s.bullet->hitPos, 1, 2, 3);
    table.updateShots(1011, painter());
    EXPECT_EQ(painted.size(), 1u);
}

TEST_F(Paintgun4ShotTableTest, ALaunchedBulletWithAPendingResponseFliesUntilTheHitStep)
{
    const int i = fly(1000, true);
    Paintgun4ShotSlot& s = table.slot(i);
    EXPECT_TRUE(table.isShotVisible(i, 1000));
    s.responseReceived = true;
    s.hitStep = 1010;
    // Visible from the shot step 1000 up to, but not including, the hit step 1010. No updateShots
    // has run here to mark the bullet as hit, which is why 1010 is hidden.
    EXPECT_FALSE(table.isShotVisible(i, 999));
    EXPECT_TRUE(table.isShotVisible(i, 1009));
    EXPECT_FALSE(table.isShotVisible(i, 1010));
    // A waiting bullet is hidden even at a step inside that range.
    s.bullet->waiting = true;
    EXPECT_FALSE(table.isShotVisible(i, 1005));
}

TEST_F(Paintgun4ShotTableTest, APilotThatAlreadyPaintedDoesNotPaintAgainOnTheResponse)
{
    const int i = fly(1000);
    Paintgun4ShotSlot& s = table.slot(i);
    // The mark that the paint is already there: the update still records the hit on the bullet but
    // does not call the painter.
    s.effectShown = true;
    s.responseReceived = true;
    s.hitStep = 1004;
    s.victim = victim;
    table.updateShots(1004, painter());
    EXPECT_TRUE(painted.empty());
    EXPECT_TRUE(s.bullet->hit);
}

TEST(Paintgun4PaintNormal, ReversedVelocityOrPlusYForAZeroVelocity)
{
    ExpectTriple(Paintgun4ShotTable::paintNormal(Triple(0, 0, 0)), 0, 1, 0);
    // A length of 1e-13 counts as zero; normalising it would give (-1, 0, 0).
    ExpectTriple(Paintgun4ShotTable::paintNormal(Triple(1e-13, 0, 0)), 0, 1, 0);
    ExpectTriple(Paintgun4ShotTable::paintNormal(Triple(3, 0, 0)), -1, 0, 0);
    const Triple n = Paintgun4ShotTable::paintNormal(Triple(0, 3, 4));
    // The length of (0, 3, 4) is 5, hence -3/5 and -4/5.
    EXPECT_NEAR(n.y(), -0.6, 1e-12);
    EXPECT_NEAR(n.z(), -0.8, 1e-12);
}

TEST(Paintgun4HitRequestStepTest, TooLateBeforeNowAndTooEarlyBeyondTheHighBound)
{
    TestWobClock clock;
    SetPaintgunTestClock(clock, 5000);
    struct Case
    {
        u64 pilotStep;
        Paintgun4HitRequestStep verdict;
    };
    // At step 5000 the accepted steps run from 5000 to 5019. The largest u64 must come out as too
    // early: a signed difference from 5000 would wrap to -5001 and look too late.
    for (const Case& c : {Case{4999, Paintgun4HitRequestStep::TooLate}, Case{0, Paintgun4HitRequestStep::TooLate},
                          Case{5000, Paintgun4HitRequestStep::Accepted}, Case{5001, Paintgun4HitRequestStep::Accepted},
                          Case{5019, Paintgun4HitRequestStep::Accepted},
                          Case{5020, Paintgun4HitRequestStep::TooEarly},
                          Case{~u64{0}, Paintgun4HitRequestStep::TooEarly}})
        EXPECT_EQ(JudgeHitRequestStep(clock, c.pilotStep), c.verdict) << c.pilotStep;
}

}  // namespace
