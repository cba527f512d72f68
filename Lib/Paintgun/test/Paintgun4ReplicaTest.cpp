/*
 * Hands broadcast shots and hit decisions to Paintgun4Replica and checks what it does on the
 * pilot's copy, on the source of truth and on a viewer's. A single fake plays these roles by its
 * flags and logs the calls it receives. The shot table is shared: tests put a bullet into a slot
 * beforehand to stand for a shot already fired here, or look up the one the replica made. Hits on
 * unseen shots are painted later, when updateShots reaches the hit step.
 */
#include "Paintgun/Paintgun4Replica.h"

#include "ExpectTriple.h"
#include "PaintgunTestGun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr u64 kNow = 5000;
constexpr u64 kVictimDoid = 500;

struct Monitor final : PixGameKitWeaponMonitor
{
    void notifyWeaponFired(PixGameKitWeaponControls*) override {}
    void notifyTargetHit(PixGameKitWeaponControls*, const GameKitWeaponHit& hit, void*) override
    {
        // Joins victim and step, so "500@4999" also proves that the 12-bit hit step was widened
        // again.
        hits.push_back(std::to_string(hit.hitDoid) + "@" + std::to_string(hit.step));
    }
    bool isTriggerLocked(PixGameKitWeaponControls*, u64) override { return false; }
    Lines hits;
};

struct Copy final : Paintgun4ReplicaUser
{
    WobClock& replicaClock() override { return clock; }
    bool replicaIsSourceOfTruth() override { return sob; }
    bool replicaPilotedAtStep(u64) override { return piloted; }
    PiWobPresence* replicaHolderAtStep(u64) override { return shooter; }
    // Knows one pair only, doid 500 with presence id 1, the pair that Response() fills in.
    PiWobPresence* replicaPresenceFromDoid(u64 doid, u32 id) override
    {
        return doid == kVictimDoid && id == 1 ? victim : nullptr;
    }
    void replicaScheduleShot(u64 step, const Paintgun4Shot&) override { log.push_back("schedule " + std::to_string(step)); }
    bool replicaAmmoExplodes() override { return explodes; }
    void replicaHitReported(int i, u64 step, PiWobPresence* s, PiWobPresence* v, const Triple&, const Triple&) override
    {
        log.push_back("reported " + std::to_string(i) + " " + std::to_string(step) + who(s) + who(v));
    }
    bool replicaEffectSticks(int) override { return true; }
    void replicaPaint(int i, PiWobPresence* s, PiWobPresence* v, const Triple&, const Triple&, const Triple& n) override
    {
        log.push_back("paint " + std::to_string(i) + who(s) + who(v));
        normal = n;
    }
    void replicaHitFact(u64 victimDoid, const Triple&) override { log.push_back("fact " + std::to_string(victimDoid)); }

    // Compares addresses only. Null, like any other pointer, gives " none"; the leading space lets
    // the results be appended directly.
    std::string who(PiWobPresence* p) const { return p == victim ? " victim" : p == shooter ? " shooter" : " none"; }

    TestWobClock clock;
    bool sob = false;
    bool piloted = false;
    bool explodes = true;
    // Two ints lend their distinct addresses to the presences. No presence object lies behind
    // them, so they may be compared but never dereferenced.
    int storage[2] = {};
    PiWobPresence* victim = reinterpret_cast<PiWobPresence*>(&storage[0]);
    PiWobPresence* shooter = reinterpret_cast<PiWobPresence*>(&storage[1]);
    Triple normal = Triple::zero();
    Lines log;
};

class Paintgun4ReplicaTest : public ::testing::Test
{
protected:
    Paintgun4ReplicaTest()
    {
        SetPaintgunTestClock(copy.clock, kNow);
        monitors.add(&monitor);
    }
    // Packs full steps into the 12 bits of the message: shot 4994 becomes 898 and hit 4999 becomes
    // 903.
    static Paintgun4HitResponse Response(u64 shot, u64 hit)
    {
        Paintgun4HitResponse r{};
        r.shotStep = u32(shot % 4096);
        r.hitStep = u32(hit % 4096);
        r.hitDoid = kVictimDoid;
        r.hitPresenceId = 1;
        return r;
    }
    // Logs "table paint", to tell painting by the table's update from the replica's own "paint".
    Paintgun4ShotTable::Painter painter()
    {
        return [this](int i, PiWobPresence*, const Triple&, const Triple&, const Triple&) {
            copy.log.push_back("table paint " + std::to_string(i));
        };
    }

    Copy copy;
    PaintgunTestControls controls;
    Monitor monitor;
    // Declared after controls and monitor and before replica, so that on destruction each object
    // goes before those whose addresses it was given.
    PaintgunWeaponMonitors monitors{&controls};
    Paintgun4ShotTable table;
    Paintgun4Replica replica{&copy, &table, &monitors};
};

TEST_F(Paintgun4ReplicaTest, ShotsAreScheduledOnlyAfterTheWindowsLowBound)
{
    // At now = 5000 the low bound itself, 4980, is dropped and 4981 is the first step taken. Step
    // 5004 lies ahead of now and is scheduled as well.
    replica.onShotDanim(Paintgun4Shot{u32((kNow - 20) % 4096), 0});
    replica.onShotDanim(Paintgun4Shot{u32((kNow - 19) % 4096), 0});
    replica.onShotDanim(Paintgun4Shot{u32((kNow + 4) % 4096), 0});
    EXPECT_EQ(copy.log, (Lines{"schedule 4981", "schedule 5004"}));
}

TEST_F(Paintgun4ReplicaTest, AResponseForAnUnseenShotMakesAHiddenBulletShownAtTheHitStep)
{
    replica.onHitResponseDanim(Response(kNow - 6, kNow - 1), Triple(1, 2, 3), Triple(0, 0, -8));
    // With false the lookup does not create a slot, so finding one proves that the replica made
    // it.
    const int i = table.findShotSlot(kNow - 6, false);
    ASSERT_NE(i, Paintgun4ShotTable::NoSlot);
    ASSERT_NE(table.slot(i).bullet, nullptr);
    EXPECT_FALSE(table.slot(i).bullet->launched);
    // Reported at once but not painted, since the hit is still to be shown by the table.
    EXPECT_EQ(copy.log, Lines{"reported 0 4999 shooter victim"});
    EXPECT_TRUE(monitor.hits.empty());
    copy.log.clear();
    table.updateShots(kNow - 2, painter());
    EXPECT_FALSE(table.isShotVisible(i, kNow - 2));
    table.updateShots(kNow - 1, painter());
    // A second update past the hit step must not paint again, hence the single line below.
    table.updateShots(kNow, painter());
    EXPECT_TRUE(table.isShotVisible(i, kNow - 1));
    EXPECT_EQ(copy.log, Lines{"table paint 0"});
}

TEST_F(Paintgun4ReplicaTest, WithoutExplodingAmmunitionAnUnseenShotIsNotShown)
{
    copy.explodes = false;
    replica.onHitResponseDanim(Response(kNow - 6, kNow - 1), Triple(1, 2, 3), Triple(0, 0, -8));
    EXPECT_EQ(table.findShotSlot(kNow - 6, false), Paintgun4ShotTable::NoSlot);
    EXPECT_TRUE(copy.log.empty());
}

TEST_F(Paintgun4ReplicaTest, ThePilotPaintsItsOwnHitOnceAndDoesNotReportItAgain)
{
    copy.piloted = true;
    const int i = table.findShotSlot(kNow - 6, true);
    table.slot(i).bullet = std::make_unique<Paintgun4Bullet>(kNow - 6, i, true);
    // Marks the hit as already painted here, as on a pilot who saw it happen.
    table.slot(i).effectShown = true;
    replica.onHitResponseDanim(Response(kNow - 6, kNow - 1), Triple(1, 2, 3), Triple(0, 0, -8));
    EXPECT_TRUE(copy.log.empty());
    EXPECT_TRUE(table.slot(i).bullet->hit);
    // A host that has not painted yet paints, with +y for a zero velocity.
    table.slot(i).effectShown = false;
    replica.onHitResponseDanim(Response(kNow - 6, kNow - 1), Triple(1, 2, 3), Triple(0, 0, 0));
    // No "reported" line even now: effectShown decides about painting, piloted about reporting.
    EXPECT_EQ(copy.log, Lines{"paint 0 shooter victim"});
    ExpectTriple(copy.normal, 0, 1, 0);
}

TEST_F(Paintgun4ReplicaTest, TheSourceOfTruthSendsTheHitFactAndTellsTheMonitors)
{
    copy.sob = true;
    const int i = table.findShotSlot(kNow - 6, true);
    table.slot(i).bullet = std::make_unique<Paintgun4Bullet>(kNow - 6, i, true);
    replica.onHitResponseDanim(Response(kNow - 6, kNow - 1), Triple(1, 2, 3), Triple(0, 0, -8));
    // The order counts too: first the fact, then the report, then the paint.
    EXPECT_EQ(copy.log, (Lines{"fact 500", "reported 0 4999 shooter victim", "paint 0 shooter victim"}));
    EXPECT_EQ(monitor.hits, Lines{"500@4999"});
}

TEST_F(Paintgun4ReplicaTest, AHitStepOutsideTheWindowIsNotReportedAndHasNoShooter)
{
    const int i = table.findShotSlot(kNow - 60, true);
    table.slot(i).bullet = std::make_unique<Paintgun4Bullet>(kNow - 60, i, true);
    // The hit at 4970 lies 30 steps back. The fake would name a shooter for any step, so " none"
    // shows that the replica did not use one; the victim is still painted.
    replica.onHitResponseDanim(Response(kNow - 60, kNow - 30), Triple(1, 2, 3), Triple(0, 0, -8));
    EXPECT_EQ(copy.log, Lines{"paint 0 none victim"});
}

}  // namespace
