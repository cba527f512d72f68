/*
 * Drives the hit handling of one ball as pilot, clone and source of truth, and checks what it asks
 * of its user. Host plays that user: its flags choose the role, and it logs the paint, report,
 * request and response calls as text. The fixture puts one bullet into the shot table, each test
 * feeds hits for its slot, and the log and the bullet's flags then show what was done and what was
 * held back. Because the bullet remembers its hit, the order of the calls within a test matters.
 */
#include "Paintgun/Paintgun4BallHits.h"

#include "ExpectTriple.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr u64 kShot = 5000;

// Comparing the whole log checks the order, number and arguments of the calls at once, and an
// empty log proves that none of the logged ones was made.
struct Host final : Paintgun4BallHitsUser
{
    bool ballsSourceOfTruth() override { return sob; }
    bool ballsPilotedAtStep(u64) override { return pilot; }
    PiWobPresence* ballsHolderAtStep(u64) override { return shooter; }
    Triple ballsVelocityAtStep(int, u64 step) override
    {
        velocityStep = step;
        return Triple(0, 0, -20.01);
    }
    bool ballsAcceptTarget(int, PiWobPresence*) override { return accepts; }
    bool ballsStick(int) override { return true; }
    void ballsPaint(int i, PiWobPresence*, PiWobPresence*, const Triple& pos, const Triple&, const Triple&) override
    {
        log.push_back("paint " + std::to_string(i));
        paintPos = pos;
    }
    void ballsHitReported(int i, u64 step, PiWobPresence* s, PiWobPresence*, const Triple& pos, const Triple& vel) override
    {
        log.push_back("reported " + std::to_string(i) + " " + std::to_string(step) + (s == shooter ? " shooter" : ""));
        reportedPos = pos;
        reportedVel = vel;
    }
    void ballsSendHitRequest(const Paintgun4HitRequest& r) override
    {
        log.push_back("request " + std::to_string(r.shotStep) + " " + std::to_string(r.hitStepPilot) + " " +
                      std::to_string(r.hitStepShadow) + " " + std::to_string(r.hitDoid) + "." +
                      std::to_string(r.hitPresenceId));
    }
    void ballsBroadcastHitResponse(const Paintgun4HitResponse& r) override
    {
        log.push_back("response " + std::to_string(r.shotStep) + " " + std::to_string(r.hitStep) + " " +
                      std::to_string(r.hitDoid));
        responsePos = Triple(r.hitPos.xPos, r.hitPos.yPos, r.hitPos.zPos);
    }

    bool sob = false;
    bool pilot = false;
    bool accepts = true;
    int storage[3] = {};
    // The presences are the addresses of three ints: distinct and not null, so they can be
    // compared, but nothing may be called through them.
    PiWobPresence* shooter = reinterpret_cast<PiWobPresence*>(&storage[0]);
    PiWobPresence* victim = reinterpret_cast<PiWobPresence*>(&storage[1]);
    PiWobPresence* other = reinterpret_cast<PiWobPresence*>(&storage[2]);
    u64 velocityStep = 0;
    Triple paintPos = Triple::zero(), reportedPos = Triple::zero(), reportedVel = Triple::zero(),
           responsePos = Triple::zero();
    Lines log;
};

class Paintgun4BallHitsTest : public ::testing::Test
{
protected:
    Paintgun4BallHitsTest()
    {
        index = table.findShotSlot(kShot, true);
        table.slot(index).bullet = std::make_unique<Paintgun4Bullet>(kShot, index, true);
    }
    Paintgun4BallHit Hit(PiWobPresence* target) const
    {
        Paintgun4BallHit h;
        h.target = target;
        // Different doids let the logged request or response show which target it names; the
        // victim appears as 500.1, its doid and presence id.
        h.targetDoid = target == host.victim ? 500 : 600;
        h.presenceId = 1;
        h.pos = Triple(1.01, 2, 3);
        h.normal = Triple(0, 0, 1);
        return h;
    }
    Paintgun4Bullet& bullet() { return *table.slot(index).bullet; }

    Host host;
    Paintgun4ShotTable table;
    // hits keeps pointers to host and table, so both are declared before it and outlive it.
    Paintgun4BallHits hits{&host, &table};
    int index = 0;
};

TEST_F(Paintgun4BallHitsTest, ThePilotPaintsOnceAndAsksForADecision)
{
    host.pilot = true;
    // The two steps differ so that the request shows which is which: 5009 becomes 913 for the
    // pilot and 5007 becomes 911 for the shadow. The report carries the full step 5010, one after
    // the pilot's.
    hits.onBallHit(index, kShot + 9, kShot + 7, false, Hit(host.victim));
    // Steps travel as their low 12 bits: 5000 % 4096 = 904.
    EXPECT_EQ(host.log, (Lines{"paint 0", "request 904 913 911 500.1", "reported 0 5010 shooter"}));
    EXPECT_EQ(host.velocityStep, kShot + 8);
    // The paint gets the exact point of the hit, not the rounded one.
    ExpectTriple(host.paintPos, 1.01, 2, 3);
    // Sent and reported on the 1/64 m grid.
    ExpectTriple(host.reportedPos, 65.0 / 64, 2, 3);
    // -20.01 * 64 is -1280.64, which rounds to -1281; cutting it off would give -1280. In the same
    // way 1.01 * 64 = 64.64 becomes 65.
    ExpectTriple(host.reportedVel, 0, 0, -1281.0 / 64);
    EXPECT_TRUE(bullet().hit);
    EXPECT_FALSE(bullet().waiting);
    EXPECT_TRUE(table.slot(index).effectShown);
    host.log.clear();
    // The bullet already has its hit, so a later one on another target neither paints nor sends.
    hits.onBallHit(index, kShot + 10, kShot + 8, false, Hit(host.other));
    EXPECT_TRUE(host.log.empty());
}

TEST_F(Paintgun4BallHitsTest, ACloneHidesTheBallUntilTheDecision)
{
    // With neither role flag set the host is a clone: it records the hit and waits, but paints and
    // reports nothing itself.
    hits.onBallHit(index, kShot + 9, kShot + 9, false, Hit(host.victim));
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(bullet().waiting);
    EXPECT_TRUE(bullet().hit);
    EXPECT_FALSE(table.isShotVisible(index, kShot + 9));
}

TEST_F(Paintgun4BallHitsTest, TheSourceOfTruthBroadcastsTheReplayedHitOnTheSameTargetOnce)
{
    host.sob = true;
    hits.onBallHit(index, kShot + 9, kShot + 9, false, Hit(host.victim));
    EXPECT_TRUE(host.log.empty());
    EXPECT_FALSE(bullet().waiting);
    // The first hit was recorded without a broadcast. A replay that strikes another target sends
    // nothing; one that strikes the recorded target sends the response, with step 5010 as 914.
    hits.onBallHit(index, kShot + 9, kShot + 9, true, Hit(host.other));
    EXPECT_TRUE(host.log.empty());
    hits.onBallHit(index, kShot + 9, kShot + 9, true, Hit(host.victim));
    EXPECT_EQ(host.log, Lines{"response 904 914 500"});
    ExpectTriple(host.responsePos, 65.0 / 64, 2, 3);
    EXPECT_TRUE(bullet().authoritative);
    // Once the bullet is authoritative, the same replay adds no second response.
    hits.onBallHit(index, kShot + 9, kShot + 9, true, Hit(host.victim));
    EXPECT_EQ(host.log.size(), 1u);
}

TEST_F(Paintgun4BallHitsTest, ATargetTheEffectRefusesIsNotRecorded)
{
    host.pilot = true;
    // The refusal comes before anything is recorded, so the ball keeps no target and is not marked
    // as having hit, although this host is the pilot.
    host.accepts = false;
    hits.onBallHit(index, kShot + 9, kShot + 9, false, Hit(host.victim));
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(bullet().target, nullptr);
    EXPECT_FALSE(bullet().hit);
}

}  // namespace
