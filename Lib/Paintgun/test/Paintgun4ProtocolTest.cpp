// The shot protocol end to end on three copies of a gun (the pilot's, the source of truth, a
// viewer's): a shot predicted on the pilot, checked and broadcast by the source of truth and fired
// on every copy; a hit the pilot saw, requested, decided and painted once everywhere; hit requests
// at the current step, too late or from a host that does not pilot the gun; a decision for a shot
// a late viewer never fired; balls removed 120 steps after their shot; facts only from the source.
#include "Paintgun/Paintgun4.h"
#include "Paintgun/Paintgun4Dasp.h"

#include "GameKitApi/PixGameKitWeaponControls.h"
#include "GameKitApi/PixGameKitWeaponMonitor.h"

#include "ExpectTriple.h"
#include "PaintgunThreeCopies.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace paintgun_test;

struct CountingMonitor final : PixGameKitWeaponMonitor
{
    void notifyWeaponFired(PixGameKitWeaponControls*) override { ++shots; }
    void notifyTargetHit(PixGameKitWeaponControls*, const GameKitWeaponHit& hit, void*) override
    {
        hits.push_back(hit.hitDoid);
    }
    bool isTriggerLocked(PixGameKitWeaponControls*, u64) override { return locked; }
    int shots = 0;
    std::vector<u64> hits;
    bool locked = false;
};

std::vector<u32> Codes(const std::vector<Fact>& facts)
{
    std::vector<u32> out;
    for (const Fact& f : facts)
        out.push_back(f.code);
    return out;
}

// The codes of the broadcasts a copy sent.
std::vector<u32> DanimCodes(const Entry& e)
{
    std::vector<u32> out;
    for (const std::vector<u8>& bytes : e.danims) {
        Paintgun4Danim r{};
        unsigned used = 0;
        EXPECT_EQ(Paintgun4DanimDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used), Ok);
        out.push_back(r.code);
    }
    return out;
}

class Protocol : public ::testing::Test
{
protected:
    explicit Protocol(std::array<s64, 3> latency = {0, 0, 0}, u32 shots = 10) : host(latency)
    {
        for (int i : {Pilot, Sob, Viewer})
            host.copy(i).load(shots);
        host.copy(Sob).gun->weaponControls()->registerWeaponMonitor(&monitor);
    }
    ~Protocol() override { host.copy(Sob).gun->weaponControls()->unregisterWeaponMonitor(&monitor); }

    Copy& pilot() { return host.copy(Pilot); }
    Copy& sob() { return host.copy(Sob); }
    Copy& viewer() { return host.copy(Viewer); }

    // The pilot presses fire at now; the shot leaves at now + 1 on every copy.
    u64 fireAndStep()
    {
        const u64 shot = static_cast<u64>(host.now() + 1);
        pilot().gun->requestFire();
        host.step();
        return shot;
    }

    TestLogCapture log{u"Paintgun"};
    ThreeCopyHost host;
    CountingMonitor monitor;
};

TEST_F(Protocol, ShotPredictedOnThePilotIsBroadcastAndFiredOnEveryCopy)
{
    const u64 shot = fireAndStep();
    ASSERT_EQ(shot, 101u);
    for (int i : {Pilot, Sob, Viewer}) {
        SCOPED_TRACE(i);
        Paintgun4Bullet* b = host.copy(i).bulletOf(shot);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->launched);
        ExpectTriple(b->launchPos, 10, 1.5, 10);
        // One shot taken from the ten from the step after it.
        EXPECT_EQ(host.copy(i).gun->ammoHelper()->ammoAtStep(101), 10u);
        EXPECT_EQ(host.copy(i).gun->ammoHelper()->ammoAtStep(102), 9u);
    }
    EXPECT_EQ(pilot().entry.deves.size(), 1u);
    EXPECT_EQ(DanimCodes(sob().entry), std::vector<u32>{32});
    EXPECT_EQ(monitor.shots, 1);
    ASSERT_EQ(Codes(sob().facts.facts), std::vector<u32>{10});
    EXPECT_EQ(sob().facts.facts[0].subject, kAvatar[Pilot]);
    // The query keeps its keys in lower case.
    EXPECT_NE(sob().facts.facts[0].query.find(u"projectiledoidkey=16962"), std::u16string::npos);
    EXPECT_NE(sob().facts.facts[0].query.find(u"shooter=7"), std::u16string::npos);
    EXPECT_TRUE(pilot().facts.facts.empty());
    EXPECT_TRUE(viewer().facts.facts.empty());
}

TEST_F(Protocol, HitSeenByThePilotIsDecidedByTheSourceAndPaintedOnceEverywhere)
{
    const u64 shot = fireAndStep();  // now 101
    pilot().ballMeetsVictim(shot, 104, false);
    // The pilot paints at once and asks the source of truth.
    EXPECT_EQ(pilot().presences.victim.painted.size(), 1u);
    ASSERT_EQ(pilot().entry.deves.size(), 2u);

    host.step();  // 102: the request arrives ahead of its step
    Paintgun4Bullet* onSob = sob().bulletOf(shot);
    ASSERT_NE(onSob, nullptr);
    ASSERT_TRUE(onSob->hasExpectedHit);
    EXPECT_EQ(onSob->expected.pilotStep, 104u);
    EXPECT_EQ(onSob->expected.shadowStep, 103u);
    EXPECT_EQ(onSob->expected.victim, &sob().presences.victim);
    EXPECT_FALSE(onSob->expected.now);

    host.run(2);  // 104: the source's ball meets the victim it was told to expect
    sob().ballMeetsVictim(shot, 104, true);
    host.deliverDue();
    EXPECT_EQ(DanimCodes(sob().entry), (std::vector<u32>{32, 33}));
    for (int i : {Pilot, Sob, Viewer}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.copy(i).presences.victim.painted.size(), 1u);
        Paintgun4Bullet* b = host.copy(i).bulletOf(shot);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->hit);
        EXPECT_FALSE(b->waiting);
    }
    // The decided hit lands on the 1/64 m grid; the victim hears of it for the step after the hit.
    const PaintgunHitRecord& painted = viewer().presences.victim.painted[0];
    ExpectTriple(painted.position, 10.015625, 1.015625, -19.5, 0);
    EXPECT_EQ(painted.shooter, kAvatar[Pilot]);
    ASSERT_EQ(viewer().presences.victim.paintedAtStep.size(), 1u);
    EXPECT_EQ(viewer().presences.victim.paintedAtStep[0].first, 105u);

    host.run(3);
    for (int i : {Pilot, Sob, Viewer})
        EXPECT_EQ(host.copy(i).presences.victim.painted.size(), 1u) << i;
    EXPECT_EQ(monitor.hits, std::vector<u64>{kVictimDoid});
    EXPECT_EQ(Codes(sob().facts.facts), (std::vector<u32>{10, 11}));
    EXPECT_NE(sob().facts.facts[1].query.find(u"projectilevictimdoidkey=119"), std::u16string::npos);
    EXPECT_TRUE(pilot().facts.facts.empty());
    EXPECT_TRUE(viewer().facts.facts.empty());
}

TEST_F(Protocol, RequestAtTheCurrentStepIsReplayedAtOnceAndOneStepEarlierIsTooLate)
{
    const u64 first = fireAndStep();  // now 101
    host.run(2);                      // 103
    const u64 second = fireAndStep();  // 104
    // Arriving at 105: a hit at 105 is replayed at once, one at 104 has passed.
    pilot().ballMeetsVictim(first, 105, false);
    pilot().ballMeetsVictim(second, 104, false);
    host.step();
    Paintgun4Bullet* now = sob().bulletOf(first);
    ASSERT_NE(now, nullptr);
    ASSERT_TRUE(now->hasExpectedHit);
    EXPECT_TRUE(now->expected.now);
    Paintgun4Bullet* late = sob().bulletOf(second);
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->hasExpectedHit);
    EXPECT_TRUE(log.has(u"Paintgun 16962: HitRequest deve came too late; discarding.\n"));
}

TEST_F(Protocol, UnknownVictimAndLockedTriggerDiscardTheRequestWithTheirLines)
{
    const u64 first = fireAndStep();
    const u64 second = fireAndStep();  // now 102
    sob().presences.victimKnown = false;
    pilot().ballMeetsVictim(first, 110, false);
    host.step();
    EXPECT_FALSE(sob().bulletOf(first)->hasExpectedHit);
    EXPECT_TRUE(log.has(u"Paintgun 16962: HitRequest victim 119.0 not known; discarding.\n"));

    sob().presences.victimKnown = true;
    monitor.locked = true;
    pilot().ballMeetsVictim(second, 110, false);
    host.step();
    EXPECT_FALSE(sob().bulletOf(second)->hasExpectedHit);
    EXPECT_TRUE(log.has(u"Paintgun 16962: HitRequest discarded because gun trigger is locked.\n"));
}

TEST_F(Protocol, ShotAndHitRequestFromAHostThatDoesNotPilotTheGunAreDropped)
{
    // The viewer's host claims the pilot's shot; its events carry its own avatar.
    viewer().gun->requestFire();
    host.step();  // 101
    EXPECT_EQ(sob().bulletOf(101), nullptr);
    EXPECT_EQ(pilot().bulletOf(101), nullptr);
    EXPECT_TRUE(sob().entry.danims.empty());
    EXPECT_TRUE(log.has(u"Paintgun 16962: shot from 8, who does not pilot the gun at step 101; dropped\n"));

    const u64 shot = fireAndStep();  // 102
    Paintgun4Deve forged{};
    forged.code = 17;
    forged.hitRequest = {u32(shot), u32(shot + 3), u32(shot + 2), kVictimDoid, 0};
    std::vector<u8> bytes(256);
    bytes.resize(Paintgun4DeveMarshal(forged, bytes.data(), 256));
    host.toSob(Viewer, bytes);
    host.step();
    ASSERT_NE(sob().bulletOf(shot), nullptr);
    EXPECT_FALSE(sob().bulletOf(shot)->hasExpectedHit);
    EXPECT_TRUE(log.has(u"Paintgun 16962: hit request from 8, who does not pilot the gun at step 102; dropped\n"));
}

TEST_F(Protocol, BallsAreRemoved120StepsAfterTheirShot)
{
    const u64 shot = fireAndStep();
    host.run(119);  // 220
    for (int i : {Pilot, Sob, Viewer})
        EXPECT_NE(host.copy(i).bulletOf(shot), nullptr) << i;
    host.step();  // 221 = 101 + 120
    for (int i : {Pilot, Sob, Viewer})
        EXPECT_EQ(host.copy(i).slotOf(shot), -1) << i;
}

struct Messages final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { sent.emplace_back(text); }
    void sendSysMesgWithDelay(u64, int, const WChar* text, double) override { sent.emplace_back(text); }
    std::vector<std::u16string> sent;
};

TEST_F(Protocol, NoShotUnderAForcefieldAndOnlyTheOwnAvatarIsTold)
{
    Messages pilotMessages;
    Messages viewerMessages;
    SetSysMesgSender(pilot().env->environment(), &pilotMessages);
    SetSysMesgSender(viewer().env->environment(), &viewerMessages);
    for (int i : {Pilot, Viewer}) {
        host.copy(i).holding.forcefield = true;
        host.copy(i).gun->requestFire();
    }
    host.step();
    // The built-in text, marked so while no data-driven table is loaded.
    EXPECT_EQ(pilotMessages.sent,
              std::vector<std::u16string>{u"*NO DATA*: System Message: No fire while forcefield on."});
    EXPECT_TRUE(viewerMessages.sent.empty());
    EXPECT_TRUE(pilot().entry.deves.empty());
    EXPECT_TRUE(viewer().entry.deves.empty());
    for (int i : {Pilot, Sob, Viewer})
        EXPECT_EQ(host.copy(i).bulletOf(101), nullptr) << i;
}

// One shot in the gun.
class LastShot : public Protocol
{
protected:
    LastShot() : Protocol({0, 0, 0}, 1) {}
};

TEST_F(LastShot, AShotWithNoCountLeftIsBroadcastButFiredNowhere)
{
    const u64 first = fireAndStep();  // 101
    host.step();                      // 102
    const u64 second = fireAndStep();  // 103
    EXPECT_EQ(DanimCodes(sob().entry), (std::vector<u32>{32, 32}));
    for (int i : {Pilot, Sob, Viewer}) {
        SCOPED_TRACE(i);
        EXPECT_NE(host.copy(i).bulletOf(first), nullptr);
        EXPECT_EQ(host.copy(i).bulletOf(second), nullptr);
        EXPECT_EQ(host.copy(i).gun->ammoHelper()->ammoAtStep(102), 0u);
    }
    EXPECT_EQ(monitor.shots, 1);
    EXPECT_EQ(Codes(sob().facts.facts), std::vector<u32>{10});
}

// The viewer's link to the source of truth takes three steps.
class LateViewer : public Protocol
{
protected:
    LateViewer() : Protocol({0, 0, 3}) {}
};

TEST_F(LateViewer, DecisionForAShotNeverFiredHereShowsAHiddenBallAtItsHitStep)
{
    const u64 shot = fireAndStep();  // 101
    host.run(3);                     // 104: the broadcast arrives after its step
    EXPECT_EQ(viewer().bulletOf(shot), nullptr);
    pilot().ballMeetsVictim(shot, 106, false);
    host.run(2);  // 106
    sob().ballMeetsVictim(shot, 106, true);
    host.run(2);  // 108: not yet at the viewer
    EXPECT_EQ(viewer().bulletOf(shot), nullptr);

    // 109: the decision arrives for a hit at 107; the ball is made unlaunched and hidden, and
    // painted when the view step reaches the hit step.
    host.clock().advance();
    host.deliverDue();
    Paintgun4Bullet* b = viewer().bulletOf(shot);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->launched);
    const int i = viewer().slotOf(shot);
    EXPECT_TRUE(viewer().gun->shots()->slot(i).responseReceived);
    EXPECT_EQ(viewer().gun->shots()->slot(i).hitStep, 107u);
    EXPECT_FALSE(viewer().gun->shots()->isShotVisible(i, 106));
    EXPECT_TRUE(viewer().presences.victim.painted.empty());
    ASSERT_EQ(viewer().presences.victim.paintedAtStep.size(), 1u);
    EXPECT_EQ(viewer().presences.victim.paintedAtStep[0].first, 107u);

    viewer().gun->dira()->step();
    EXPECT_TRUE(viewer().gun->shots()->isShotVisible(i, 109));
    EXPECT_EQ(viewer().presences.victim.painted.size(), 1u);
    host.run(3);
    EXPECT_EQ(viewer().presences.victim.painted.size(), 1u);
    EXPECT_TRUE(viewer().facts.facts.empty());
}

}  // namespace
