// The source of truth's carrying decisions: grab, drop and put-back requests with every refusal,
// the two-step carrier change, who may carry, and the refusal without permission services.
#include "Obstacle/ObstacleCarrying.h"

#include "HostApi/PiWobPresence.h"
#include "Obstacle/ObstacleDropPlacement.h"
#include "Roviv/RovivSingleBall.h"
#include "HostApi/PiWobAvatar.h"
#include "Sec/PiSectorMap.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include "ListedPresenceDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using R = ObstacleGrabDropResult;

// Up is +y at every point and every orientation is the identity, so positions in these tests can
// be reckoned in plain coordinates, with down being -y as Rays expects.
class FlatCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 1, 0);
        return out;
    }
    void orientationAt(const Triple&, FastOri* out) override { *out = FastOri::identity(); }
};

class Avatar final : public PiWobPresence
{
public:
    // The step is what the presence reports as its current one. The dropper-hidden row passes 0
    // instead of the default 100, which is what makes that avatar count as hidden.
    explicit Avatar(const Triple& at, u64 step = 100) : position(at), step(step) {}
    u64 presenceCurrentStep() override { return step; }
    int presencePositionAt(u64, Triple* p, double* r) override
    {
        *p = position;
        *r = 0.5;
        // Zero goes with filled outputs: the position and a radius of 0.5.
        return 0;
    }
    int presenceOrientationAt(u64, FastOri* o) override
    {
        *o = FastOri::identity();
        return 0;
    }
    Triple presencePosition() override { return position; }
    Triple position;
    u64 step;
};

// Ground hits for rays going down, obstructions for the others.
class Rays final : public PixObstacleRayCaster
{
public:
    bool rayCastDistance(const Triple&, const Triple& direction, s64, double, double* distance) override
    {
        // A direction of (0, -1, 0) takes the ground's distance, a level one the obstruction's. An
        // empty value means no hit, and the caller's distance is then left as it was.
        const std::optional<double>& hit = direction.y() < -0.5 ? ground : obstruction;
        if (!hit)
            return false;
        *distance = *hit;
        return true;
    }
    std::optional<double> obstruction;
    // By default the ground is 1 away and nothing stands in between, so a drop succeeds unless a
    // test changes one of the two.
    std::optional<double> ground = 1.0;
};

struct Fact
{
    // The tests expect kind 6 for a pick-up, 7 for a completed put-back, 93 for a refused grab and
    // 92 for some of the refused drops.
    u32 kind;
    u64 avatar;
};

struct Failed
{
    u64 avatar;
    R result;
};

// A world scripted by the test; every outcome is recorded.
class World final : public ObstacleCarryingHost
{
public:
    // Time stands still until a test changes step, so a pending change can be checked to the exact
    // step.
    s64 now() override { return step; }
    u64 obstacleDoid() override { return 900; }
    bool operating() override { return true; }
    bool carriable() override { return isCarriable; }
    bool carriableByAnyone() override { return byAnyone; }
    bool useActivob() override { return activob; }
    int zoneType() override { return type; }
    u64 ownerDoid() override { return owner; }
    bool hasMovieHelper() override { return movie; }
    Triple position() override { return at; }
    FastOri orientation() override { return FastOri::identity(); }
    Triple lastLocalPosition() override { return lastLocal; }
    double lastLocalHeading() override { return 45.0; }
    u64 carrierAfterTransition() override { return after; }
    s64 transitionStep() override { return transition; }
    void writeCarrierRecord(u64 carrier, u32 step12, u64 carrierBefore) override
    {
        // The record is kept for the checks and also takes effect in this world: the next request
        // reads the new carrier and the widened step back through carrierAfterTransition() and
        // transitionStep(). Without that, a second request would never find a change pending.
        records.push_back({carrier, step12, carrierBefore});
        after = carrier;
        transition = pendingWiden(step12);
    }
    bool isAdministrator(u64 doid) override { return doid == admin; }
    bool avatarPrivileges(u64 doid, u32 (&words)[2]) override
    {
        // An avatar that is not listed has no known privileges and gives false with the words
        // unwritten. For the others only the first word is scripted; the second is 0.
        auto it = privileges.find(doid);
        if (it == privileges.end())
            return false;
        words[0] = it->second;
        words[1] = 0;
        return true;
    }
    PiWobPresence* carrierPresence(u64 doid) override
    {
        auto it = avatars.find(doid);
        return it != avatars.end() ? it->second : nullptr;
    }
    // x = 50 parts two neighbourhoods, 70 and 71. The obstacle starts at x = 10 and its last local
    // place is at x = 20, both in 70.
    u64 neighborhoodDoidAt(const Triple& p) override { return p.x() < 50 ? 70 : 71; }
    u64 neighborhoodOwnerAt(const Triple&) override { return hoodOwner; }
    bool activityZoneAdmits(const Triple&, u64) override { return zoneAdmits; }
    bool subtypeTooClose(const Triple&) override { return tooClose; }
    bool permissionServicesPresent() override { return services; }
    bool permissionOpinion(const WChar* name, const Triple&, u64 avatar, u32* opinion) override
    {
        // The avatar is noted by the last digit of its doid, so 11 asking to grab gives
        // "ObjectCarry:1". The question is noted before the services are looked at, so one that
        // gets no answer is recorded too.
        asked.push_back(std::u16string(name) + u":" + std::u16string(1, static_cast<char16_t>(u'0' + avatar % 10)));
        if (!services)
            return false;
        *opinion = opinionFor.count(avatar) ? opinionFor[avatar] : 1;
        return true;
    }
    R placementRules(u64, const Triple&, const FastOri&) override
    {
        // The count shows whether the rules were asked at all, which the result alone cannot tell.
        ++placementAsked;
        return placement;
    }
    PixRovivCompass* frames() override { return &compass; }
    PixObstacleRayCaster* rays() override { return &rayCaster; }
    bool extentBox(Triple*, Triple*) override { return false; }
    double signedDistanceDown(const Triple&) override { return downDistance; }
    FastOri dropOrientation(const Triple&, double) override { return FastOri::identity(); }
    // Instead of rounding, x is moved by 1000, so a position that went through the grid is plain
    // to see: 20 becomes 1020.
    Triple gridRounded(const Triple& p) override { return Triple(p.x() + 1000, p.y(), p.z()); }
    void sendCarriableFailed(u64 avatar, R result) override { failed.push_back({avatar, result}); }
    void sendCarriableSuccess(const Triple& from, const Triple& to, u64 paid) override
    {
        successes.push_back({from, to, paid});
    }
    void reportFact(u32 kind, u64 avatar, const Triple&) override { facts.push_back({kind, avatar}); }
    // Only the question is recorded. The test plays the service and answers through
    // onRealEstateDropAnswer().
    void realEstateCheckDrop(u64 avatar) override { realEstateAsked.push_back(avatar); }
    void reportRealEstate(u64, const WChar* command) override { realEstateReports.push_back(command); }
    void refreshPaidTime() override { ++refreshes; }
    u32 dropMinutesRemaining() override { return minutes; }
    void setRetrieveStep(s64 s) override { retrieveStep = s; }
    // The paid step is whatever setRetrieveStep() stored last, so a success message carries the
    // right value only if the retrieve step was set before it was sent.
    u64 dropPaidThrough() override { return static_cast<u64>(retrieveStep); }
    void showActivobBoundary() override { boundaryShown = true; }
    void placeDropped(const Triple& t, double heading) override
    {
        // The pose is recorded but the obstacle's own position stays as it was, so position()
        // still gives the old place after a drop.
        placed = t;
        placedHeading = heading;
        ++drops;
    }

    // Only the low 12 bits of a step travel in the record, so the full step has to be found again
    // from the current one. This works while the two lie less than 2048 steps apart.
    s64 pendingWiden(u32 step12)
    {
        // The nearest step to now with these low 12 bits.
        s64 base = step & ~static_cast<s64>(0xfff);
        s64 best = base + step12;
        // The blocks of 4096 before and after are tried as well, for a change that crosses a
        // block's end. At step 12280 a change 40 later is 12320, whose low bits are 32; the
        // current block gives 8224, which is 4056 away, the next one gives 12320, which is 40 away
        // and wins.
        for (s64 c : {base - 0x1000 + step12, base + 0x1000 + step12})
            if (std::abs(c - step) < std::abs(best - step))
                best = c;
        return best;
    }

    struct Record
    {
        u64 carrier;
        // The low 12 bits of the step at which the change takes effect, not the full step.
        u32 step12;
        u64 before;
    };
    struct Success
    {
        Triple from, to;
        u64 paid;
    };

    s64 step = 10000;
    bool isCarriable = true;
    bool byAnyone = false;
    bool activob = false;
    int type = 0;
    // The owner is 11 and the administrator 99, while the neighbourhood's owner, 1, is none of the
    // avatars the tests use. A test that needs 12 as that owner sets it.
    u64 owner = 11;
    u64 admin = 99;
    u64 hoodOwner = 1;
    bool movie = false;
    bool zoneAdmits = true;
    bool tooClose = false;
    bool services = true;
    double downDistance = 1.0;
    R placement = ObstacleGrabDropResultSuccess;
    u32 minutes = 0;
    // The obstacle's place and its last local one differ, so a put-back cannot be mistaken for a
    // drop on the spot.
    Triple at{10, 0, 10};
    Triple lastLocal{20, 0, 20};
    u64 after = 0;
    // Step 0 is far behind the starting step of 10000, so the first request finds no change
    // pending.
    s64 transition = 0;
    std::map<u64, u32> privileges;
    std::map<u64, u32> opinionFor;
    // The avatars belong to the tests; the map holds bare pointers, and an avatar must live as
    // long as it may be asked for.
    std::map<u64, PiWobPresence*> avatars;
    FlatCompass compass;
    Rays rayCaster;

    std::vector<Record> records;
    std::vector<Failed> failed;
    std::vector<Success> successes;
    std::vector<Fact> facts;
    std::vector<u64> realEstateAsked;
    std::vector<std::u16string> realEstateReports;
    std::vector<std::u16string> asked;
    int placementAsked = 0;
    int refreshes = 0;
    int drops = 0;
    s64 retrieveStep = 0;
    bool boundaryShown = false;
    Triple placed{0, 0, 0};
    double placedHeading = 0.0;
};

class ObstacleCarryingTest : public ::testing::Test
{
protected:
    ObstacleCarryingTest()
    {
        // All four avatars get the same first privilege word, so what sets 11 and 99 apart is
        // being the owner and the administrator. The owner's avatar stands where the obstacle is;
        // 12, 13 and 99 share one avatar at x = 12.
        for (u64 doid : {11ull, 12ull, 13ull, 99ull}) {
            world.privileges[doid] = 0x40;
            world.avatars[doid] = doid == 11 ? &owner : &other;
        }
    }
    // The obstacle is carried by doid since long ago.
    void carriedBy(u64 doid)
    {
        world.after = doid;
        // 500 steps back is well past the 40 of a change, so the next request is handled and not
        // ignored as pending.
        world.transition = world.step - 500;
    }

    World world;
    Avatar owner{Triple(10, 0, 10)};
    Avatar other{Triple(12, 0, 10)};
    // It is given the world's address, so it stands after the world, which is then built first and
    // destroyed last.
    ObstacleCarrying carrying{&world};
};

TEST_F(ObstacleCarryingTest, GrabHandsTheObstacleOverFortyStepsLater)
{
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusGrabbing);
    ASSERT_EQ(world.records.size(), 1u);
    EXPECT_EQ(world.records[0].carrier, 11u);
    // 10040 less the 8192 of its full blocks leaves 1848 as the low 12 bits.
    EXPECT_EQ(world.records[0].step12, static_cast<u32>((10000 + 40) & 0xfff));
    // Operating: the carrier before the change is the one in force now (none).
    EXPECT_EQ(world.records[0].before, 0u);
    EXPECT_EQ(world.refreshes, 1);
    // The pick-up fact and the animation from the obstacle to its new carrier.
    ASSERT_EQ(world.facts.size(), 1u);
    EXPECT_EQ(world.facts[0].kind, 6u);
    EXPECT_EQ(world.facts[0].avatar, 11u);
    ASSERT_EQ(world.successes.size(), 1u);
    // The grab reports the obstacle's place as it is, without the 1000 that gridRounded() would
    // add.
    EXPECT_TRUE(Triple::equal(world.successes[0].from, Triple(10, 0, 10)));
    EXPECT_TRUE(Triple::equal(world.successes[0].to, owner.position));
    EXPECT_EQ(world.successes[0].paid, 0u);
    EXPECT_TRUE(world.failed.empty());
    // A single question, under the name for a grab; the put-back test sees "ObjectDrop" instead.
    EXPECT_EQ(world.asked, (std::vector<std::u16string>{u"ObjectCarry:1"}));
}

TEST_F(ObstacleCarryingTest, RequestsWhileATransitionIsPendingAreIgnored)
{
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusGrabbing);
    ASSERT_EQ(world.records.size(), 1u);
    // 39 steps later the change is still pending: a second grab is ignored without answer.
    world.step += 39;
    // Both a stranger's grab and the new carrier's own drop are tried, so neither the kind nor the
    // sender gets round the wait.
    carrying.onCarriableMsg(12, ObstacleCarriableDeveStatusGrabbing);
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusDropping);
    EXPECT_EQ(world.records.size(), 1u);
    EXPECT_TRUE(world.failed.empty());
    // At 40 steps it is handled.
    world.step += 1;
    // Now step 10040 equals the change's own step, so the wait covers the steps before it and not
    // the step itself.
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusDropping);
    EXPECT_EQ(world.records.size(), 2u);
    EXPECT_EQ(world.records[1].carrier, 0u);
    // The grab has taken effect by now, so 11 is the carrier before this change; for the grab it
    // was 0.
    EXPECT_EQ(world.records[1].before, 11u);
}

TEST_F(ObstacleCarryingTest, IgnoredRequestsGetNoAnswer)
{
    // A drop by an avatar that is not the carrier.
    carriedBy(11);
    // Here 11 carries the obstacle and 12 asks, for a drop and then for a put-back.
    carrying.onCarriableMsg(12, ObstacleCarriableDeveStatusDropping);
    carrying.onCarriableMsg(12, ObstacleCarriableDeveStatusPuttingBack);
    // A grab the permission allows but that the avatar may not carry.
    world.after = 0;
    // With no entry in opinionFor the permission passes, and 12 is neither owner, administrator
    // nor neighbourhood owner. What stops the grab is the right to carry, and that gives no
    // answer.
    carrying.onCarriableMsg(12, ObstacleCarriableDeveStatusGrabbing);
    // A grab of an obstacle that is not carriable.
    world.isCarriable = false;
    // The owner's grab would succeed otherwise, so the carriable flag alone decides this one.
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusGrabbing);
    EXPECT_TRUE(world.records.empty());
    EXPECT_TRUE(world.failed.empty());
    EXPECT_TRUE(world.successes.empty());
    EXPECT_EQ(world.drops, 0);
}

TEST_F(ObstacleCarryingTest, WhoMayCarry)
{
    struct Row
    {
        const char* what;
        int zoneType;
        bool anyone;
        u64 avatar;
        u32 privileges;
        u64 neighborhoodOwner;
        bool expected;
    };
    // Each row changes one circumstance against the owner or a stranger at type 0. Types 10, 12
    // and 13 take the owner's right away while 11 leaves it; the neighbourhood's owner at 13 and
    // the administrator at 10 keep theirs. Bit 20 is the 0x100000 in its row.
    const Row rows[] = {
        {"owner", 0, false, 11, 0x40, 1, true},
        {"stranger", 0, false, 12, 0x40, 1, false},
        {"administrator", 0, false, 99, 0, 1, true},
        {"privilege bit 20", 0, false, 12, 0x40 | 0x100000, 1, true},
        {"neighbourhood owner", 0, false, 12, 0x40, 12, true},
        {"anyone flag", 0, true, 12, 0, 1, true},
        {"owner of a neighbourhood (10)", 10, false, 11, 0x40, 1, false},
        {"owner of a neighbourhood (12)", 12, false, 11, 0x40, 1, false},
        {"owner of a zone of type 13", 13, false, 11, 0x40, 1, false},
        {"owner of a lot (11)", 11, false, 11, 0x40, 1, true},
        {"neighbourhood owner, type 13", 13, false, 12, 0x40, 12, true},
        {"administrator, type 10", 10, false, 99, 0, 1, true},
    };
    for (const Row& r : rows) {
        // Every value a row depends on is set anew, so nothing carries over from the row before.
        world.type = r.zoneType;
        world.byAnyone = r.anyone;
        world.privileges[r.avatar] = r.privileges;
        world.hoodOwner = r.neighborhoodOwner;
        EXPECT_EQ(carrying.mayBeCarriedBy(r.avatar), r.expected) << r.what;
    }
    world.isCarriable = false;
    world.byAnyone = true;
    // Both the administrator and the anyone flag speak for carrying here, and the carriable flag
    // still overrules them.
    EXPECT_FALSE(carrying.mayBeCarriedBy(99));
}

TEST_F(ObstacleCarryingTest, RefusedGrabAnswersOnlyTheRequester)
{
    // 12 may not carry the obstacle either, which alone would give silence as in
    // IgnoredRequestsGetNoAnswer. That an answer is expected here shows the permission is judged
    // before the right to carry.
    world.opinionFor[12] = 0;
    carrying.onCarriableMsg(12, ObstacleCarriableDeveStatusGrabbing);
    ASSERT_EQ(world.failed.size(), 1u);
    EXPECT_EQ(world.failed[0].avatar, 12u);
    EXPECT_EQ(world.failed[0].result, ObstacleGrabDropResultPermissionDenied);
    ASSERT_EQ(world.facts.size(), 1u);
    EXPECT_EQ(world.facts[0].kind, 93u);
    EXPECT_TRUE(world.records.empty());
}

TEST_F(ObstacleCarryingTest, MissingPermissionServiceRefuses)
{
    // Without services there is no opinion at all, and that has to count as a refusal even for the
    // owner.
    world.services = false;
    for (int type : {0, 10, 11}) {
        world.type = type;
        // Failures pile up in the world, so the list is emptied for each type to keep the count at
        // one.
        world.failed.clear();
        carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusGrabbing);
        ASSERT_EQ(world.failed.size(), 1u) << type;
        EXPECT_EQ(world.failed[0].result, ObstacleGrabDropResultPermissionDenied) << type;
    }
    EXPECT_TRUE(world.records.empty());
    // A drop is refused the same way.
    carriedBy(11);
    // The loop left type 11 behind; the drop is to be tried at plain type 0.
    world.type = 0;
    world.failed.clear();
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusDropping);
    ASSERT_EQ(world.failed.size(), 1u);
    EXPECT_EQ(world.failed[0].result, ObstacleGrabDropResultPermissionDenied);
    EXPECT_EQ(world.drops, 0);
}

TEST_F(ObstacleCarryingTest, NeighbourhoodOwnerTakesALotUpForItsOwner)
{
    world.type = 11;
    world.hoodOwner = 12;
    carrying.onCarriableMsg(12, ObstacleCarriableDeveStatusGrabbing);
    ASSERT_EQ(world.records.size(), 1u);
    // The request came from 12, but the lot goes to its owner, 11, and the real estate service is
    // told of the pick-up.
    EXPECT_EQ(world.records[0].carrier, 11u);
    EXPECT_EQ(world.realEstateReports, (std::vector<std::u16string>{u"pickuplot"}));
}

TEST_F(ObstacleCarryingTest, DropRefusals)
{
    struct Row
    {
        const char* what;
        std::function<void(World&)> setUp;
        u32 kind;
        R expected;
        // Whether the refusal is also reported as fact 92. The result does not settle it:
        // permission denied by opinion reports the fact, permission denied by the movie zone does
        // not.
        bool fact92;
    };
    // Each set-up spoils one condition of a drop that would otherwise succeed. The hidden avatar
    // is static because the world keeps only its address, which is used after the set-up has
    // returned. The put-back row moves the last local place to x = 60, into neighbourhood 71,
    // while the obstacle is in 70.
    const Row rows[] = {
        {"no dropper", [](World& w) { w.avatars.erase(11); }, ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultNoDropper, false},
        {"dropper hidden", [](World& w) { static Avatar hidden(Triple(0, 0, 0), 0); w.avatars[11] = &hidden; },
         ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultDropperHidden, false},
        {"too high", [](World& w) { w.rayCaster.ground.reset(); }, ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultTooHigh, false},
        {"obscured", [](World& w) { w.rayCaster.obstruction = 0.1; }, ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultObscured, false},
        {"permission", [](World& w) { w.opinionFor[11] = 0; }, ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultPermissionDenied, true},
        {"too close", [](World& w) { w.tooClose = true; }, ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultTooClose, false},
        {"overlaps", [](World& w) { w.activob = true; w.placement = ObstacleGrabDropResultOverlapsAnotherZone; },
         ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultOverlapsAnotherZone, true},
        {"avatars in the way", [](World& w) { w.activob = true; w.placement = ObstacleGrabDropResultSpaceOccupiedByOtherAvatars; },
         ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultSpaceOccupiedByOtherAvatars, true},
        {"sector locked", [](World& w) { w.activob = true; w.placement = ObstacleGrabDropResultSectorLocked; },
         ObstacleCarriableDeveStatusDropping, ObstacleGrabDropResultSectorLocked, true},
        {"put back out of the neighbourhood", [](World& w) { w.lastLocal = Triple(60, 0, 20); },
         ObstacleCarriableDeveStatusPuttingBack, ObstacleGrabDropResultPutBackOutOfHood, false},
        {"movie zone refuses", [](World& w) { w.movie = true; w.zoneAdmits = false; }, ObstacleCarriableDeveStatusDropping,
         ObstacleGrabDropResultPermissionDenied, false},
    };
    for (const Row& r : rows) {
        // A new world for each row, so one row's refusal cannot leak into the next.
        World w;
        w.privileges[11] = 0x40;
        Avatar a(Triple(10, 0, 10));
        w.avatars[11] = &a;
        w.after = 11;
        w.transition = w.step - 500;
        // The set-up comes after the defaults so that it can undo them; the first row erases the
        // avatar entered just above.
        r.setUp(w);
        ObstacleCarrying c(&w);
        c.onCarriableMsg(11, r.kind);
        ASSERT_EQ(w.failed.size(), 1u) << r.what;
        EXPECT_EQ(w.failed[0].avatar, 11u) << r.what;
        EXPECT_EQ(w.failed[0].result, r.expected) << r.what;
        // The fact must be the only one reported for a true row; for a false row it is enough that
        // this is not so.
        EXPECT_EQ(w.facts.size() == 1 && w.facts[0].kind == 92u, r.fact92) << r.what;
        EXPECT_EQ(w.drops, 0) << r.what;
        // A refused drop writes no carrier change, so the avatar goes on carrying the obstacle.
        EXPECT_TRUE(w.records.empty()) << r.what;
    }
}

TEST_F(ObstacleCarryingTest, PlacementRulesOnlyForActivityZonesDroppedByOthersThanAdministrators)
{
    carriedBy(99);
    world.activob = true;
    // The rules would refuse this drop if asked, so its success and the count of 0 both show that
    // they were skipped for the administrator.
    world.placement = ObstacleGrabDropResultSectorLocked;
    carrying.onCarriableMsg(99, ObstacleCarriableDeveStatusDropping);
    EXPECT_EQ(world.placementAsked, 0);
    EXPECT_TRUE(world.failed.empty());
    EXPECT_EQ(world.drops, 1);
}

TEST_F(ObstacleCarryingTest, PutBackGoesToTheLastLocalPose)
{
    carriedBy(11);
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusPuttingBack);
    ASSERT_EQ(world.drops, 1);
    // The obstacle is placed at the exact last local position; only the positions in the success
    // message go through the grid.
    EXPECT_TRUE(Triple::equal(world.placed, Triple(20, 0, 20)));
    EXPECT_EQ(world.placedHeading, 45.0);
    ASSERT_EQ(world.successes.size(), 1u);
    // Both ends rounded to the grid; the target is the last local position.
    EXPECT_TRUE(Triple::equal(world.successes[0].to, Triple(1020, 0, 20)));
    EXPECT_EQ(world.asked, (std::vector<std::u16string>{u"ObjectDrop:1"}));
    ASSERT_EQ(world.facts.size(), 1u);
    EXPECT_EQ(world.facts[0].kind, 7u);
    ASSERT_EQ(world.records.size(), 1u);
    EXPECT_EQ(world.records[0].carrier, 0u);
    // A put-back changes the carrier 40 steps later, just as a grab does.
    EXPECT_EQ(world.records[0].step12, static_cast<u32>((10000 + 40) & 0xfff));
}

TEST_F(ObstacleCarryingTest, FunSpotDropSetsItsRetrieveStep)
{
    carriedBy(11);
    world.activob = true;
    world.minutes = 90;
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusDropping);
    ASSERT_EQ(world.drops, 1);
    // The retrieve step is absolute, the current 10000 plus 162300 for the 90 minutes, and not a
    // length of time.
    EXPECT_EQ(world.retrieveStep, 10000 + 162300);
    EXPECT_TRUE(world.boundaryShown);
    ASSERT_EQ(world.successes.size(), 1u);
    // The message carries the same step, which requires the retrieve step to be set before the
    // message is sent.
    EXPECT_EQ(world.successes[0].paid, static_cast<u64>(10000 + 162300));
    // The dropper is the owner and no administrator, so the activity zone's rules are asked, once.
    EXPECT_EQ(world.placementAsked, 1);
}

TEST_F(ObstacleCarryingTest, RealEstateDropWaitsForTheService)
{
    carriedBy(11);
    world.type = 11;
    world.activob = true;
    // Type 11 sends the drop through the real estate service; all that happens now is that the
    // drop is remembered and the question asked.
    carrying.onCarriableMsg(11, ObstacleCarriableDeveStatusDropping);
    // Every check passed: nothing is sent until the service answers.
    EXPECT_EQ(world.realEstateAsked, (std::vector<u64>{11}));
    EXPECT_TRUE(world.successes.empty());
    EXPECT_TRUE(world.failed.empty());
    // A refusal there ends the drop silently.
    carrying.onRealEstateDropAnswer(false);
    // Unlike the refusals in DropRefusals, this one sends the avatar no failure.
    EXPECT_TRUE(world.failed.empty());
    EXPECT_EQ(world.drops, 0);
    // Allowed: the remembered drop completes and the service hears of it.
    carrying.onRealEstateDropAnswer(true);
    // The same carrying object takes a second answer here, so a refusal must leave the remembered
    // drop in place for this step to work.
    EXPECT_EQ(world.drops, 1);
    EXPECT_TRUE(world.boundaryShown);
    // No time is paid for on a lot, in contrast to the fun spot drop with its 90 minutes.
    EXPECT_EQ(world.retrieveStep, 0);
    EXPECT_EQ(world.realEstateReports, (std::vector<std::u16string>{u"droplot"}));
}

TEST_F(ObstacleCarryingTest, NeighbourhoodDropsTenAboveTheAvatar)
{
    carriedBy(99);
    world.type = 10;
    carrying.onCarriableMsg(99, ObstacleCarriableDeveStatusDropping);
    // A neighbourhood waits for the service as a lot does, so the drop has not happened yet and
    // its target is read from lastDrop().
    ASSERT_EQ(world.realEstateAsked.size(), 1u);
    // Ten above the avatar, heading 0; the ground 1 below the raised point (0.5 x 1 above it).
    EXPECT_EQ(carrying.lastDrop().heading, 0.0);
    // Avatar 99 is the shared one at x = 12, z = 10, and the target keeps both. The height is not
    // compared.
    EXPECT_DOUBLE_EQ(carrying.lastDrop().target.x(), other.position.x());
    EXPECT_DOUBLE_EQ(carrying.lastDrop().target.z(), other.position.z());
}

}  // namespace

namespace {

// Presences found in a sphere: each with its doid, position and whether it is an avatar.
class Crowd final : public ListedPresenceDirectory
{
public:
    struct Someone final : PiWobPresence
    {
        Someone(u64 d, Triple at, bool avatar) : doid(d), position(at), isAvatar(avatar) {}
        void* presenceQueryInterface(const StringId& name, s32) override
        {
            // Only someone marked as an avatar answers to the avatar interface; the others give
            // null, which is how the search tells them apart.
            return isAvatar && name == InterfaceStringId<PiWobAvatar>() ? this : nullptr;
        }
        u64 presenceDoid() override { return doid; }
        Triple presencePosition() override { return position; }
        u64 doid;
        Triple position;
        bool isAvatar;
    };
    size_t presenceCount() override { return people.size(); }
    // The pointer leads into the vector, so people must be added before a search and not during
    // one.
    PiWobPresence* presenceAt(size_t i) override { return &people[i]; }

    std::vector<Someone> people;
};

TEST(ObstacleAvatarsInTheWay, OnlyOtherAvatarsInsideTheSquare)
{
    const Triple right(1, 0, 0), back(0, 0, 1);
    // With a side of 10 and heading 0, the square reaches from 95 to 105 in x and from 195 to 205
    // in z.
    const Triple p(100, 0, 200);
    struct Row
    {
        const char* what;
        Crowd::Someone someone;
        double heading;
        bool blocked;
    };
    // At 107 someone is 7 from the middle, past the half side of 5 but within the sphere of 10.
    // Turned by 45 degrees, the point 6.5 along x is inside the corner, while (104.5, 204.5) lies
    // about 6.36 out along the diagonal, past the side at 5, though the unturned square would hold
    // it.
    const Row rows[] = {
        {"another avatar inside", {8, Triple(103, 0, 198), true}, 0, true},
        {"the dropper itself", {7, Triple(103, 0, 198), true}, 0, false},
        {"not an avatar", {8, Triple(103, 0, 198), false}, 0, false},
        {"outside the square, inside the sphere", {8, Triple(107, 0, 200), true}, 0, false},
        // Turned by 45 degrees the square's corner reaches 7.07 along x.
        {"inside the turned square's corner", {8, Triple(106.5, 0, 200), true}, 45, true},
        {"outside the turned square's side", {8, Triple(104.5, 0, 204.5), true}, 45, false},
        // Height does not count.
        {"above the square", {8, Triple(101, 30, 201), true}, 0, true},
    };
    for (const Row& r : rows) {
        Crowd crowd;
        crowd.people.push_back(r.someone);
        FastOri o;
        o.setHpr(r.heading, 0, 0);
        u64 blocker = 0;
        // 7 is the dropper's doid, which the search must pass over; the second row uses it.
        EXPECT_EQ(ObstacleAvatarInTheWay(&crowd, right, back, 10.0, p, o, 7, &blocker), r.blocked) << r.what;
        // The blocker is written only when there is one and otherwise keeps its 0.
        EXPECT_EQ(blocker, r.blocked ? 8u : 0u) << r.what;
        EXPECT_EQ(crowd.asked, 10.0);
        // What the search took from the directory is given back exactly once, whether it ended on
        // a find or not.
        EXPECT_EQ(crowd.released, 1) << r.what;
    }
    u64 blocker = 0;
    // Without a directory nobody can be found, so the place counts as free.
    EXPECT_FALSE(ObstacleAvatarInTheWay(nullptr, right, back, 10.0, p, FastOri::identity(), 7, &blocker));
}

}  // namespace

namespace {

// Sectors split at x = 0; the one at x >= 0 is locked.
class Sectors final : public PiSectorMap
{
public:
    class Sector final : public PiSector
    {
    public:
        Sector(Sectors* map, u16 id, bool locked) : map_(map), id_(id), locked_(locked) {}
        u16 sectorId() override { return id_; }
        // The answer does not depend on which sector is asked, so a lookup may start from either.
        // A point at exactly x = 0 belongs to the east one.
        PiSector* sectorForPos(const Triple& p) override { return p.x() < 0 ? &map_->west : &map_->east; }
        double squaredDistance(const Triple&, double) override { return 0; }
        bool isNear(const Triple&, double) override { return false; }
        bool containsPolygon(u16, const Poly&) override { return false; }
        void adjacentSectors(SectorAdjacencyOut* out) override { out->count = 0; }
        int arbitraryPointWithinSector(Triple*) override { return 1; }
        double area() override { return 1; }
        bool isLocked() override { return locked_; }
        u32 hostAt(int) override { return 0; }
        u32 hostForKey(u32, u32, int) override { return 0; }
        int layerOfHost(u32) override { return -1; }
        int getHosts(u32*, int) override { return 0; }
        int setHosts(const u32*, int, StringId*) override { return 1; }
        int removeHost(u32, StringId*) override { return 1; }
        int addHost(u32) override { return 1; }

    private:
        Sectors* map_;
        u16 id_;
        bool locked_;
    };
    // The first sector is the unlocked one, so a check that looked at its lock instead of going on
    // to the sector at the position would miss the locked drop at x = 5.
    PiSector* firstSector() override { return &west; }
    PiSector* sector(u16 id) override { return id == 1 ? &west : &east; }
    PiSector* sectorForHost(u32) override { return nullptr; }
    u16 lowestSectorId() override { return 1; }
    u16 highestSectorId() override { return 2; }
    u32 hostTableSize() override { return 0; }
    PiSecZivozRep* hostAt(u32) override { return nullptr; }
    void sectorSummary(u16, SectorSummary*) override {}

    // The sectors only store the map's address while the map is still being built; they follow it
    // later, when asked for a position.
    Sector west{this, 1, false};
    Sector east{this, 2, true};
};

TEST(ObstacleSectorLock, TheSectorAtTheDropDecides)
{
    Sectors map;
    EXPECT_TRUE(ObstacleSectorLockedAt(&map, Triple(5, 0, 0)));
    EXPECT_FALSE(ObstacleSectorLockedAt(&map, Triple(-5, 0, 0)));
    // Without a map no sector is known, and the drop is not held to be locked.
    EXPECT_FALSE(ObstacleSectorLockedAt(nullptr, Triple(5, 0, 0)));
}

}  // namespace
