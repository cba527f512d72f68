// The hoverpack as a registered product: its factory's values, the world making one by its type
// name, and two copies made by the real root over the loopback, whose clone follows the source and
// whose flight follows a seated rider's keys on both copies, and whose lock reaches the clone.
#include "Hoverpack/HoverpackRoot.h"

#include "Hoverpack/HoverpackRecords.h"

#include "Animob/AnimobSeat.h"

#include "HoverVehicleFxBanks.h"
#include "HoverVehicleProductRig.h"
#include "RecordingHoverVehicleLinks.h"
#include "ShippedAconfKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr u64 kPack = 0x44;
constexpr u64 kRider = 0x700;

TEST(HoverpackRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Hoverpack"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Hoverpack");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<HoverpackAnimobF*>(f)->defaultAconfName()), u"hp/hoverpack.aconf");
}

TEST(HoverpackRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    AnimobExpectWorldMakesAboveLowWater(u"Hoverpack");
}

// The board ball, the ball hanging below it, the driver's seat, and a push and frictions for balls
// of 2 units of mass.
const char* const kAconf =
    "return { object = { productName = 'Hoverpack' },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.3 },"
    "           hangBall = { mass = 1.0, radius = 0.2, offset = { 0, -1.2, 0 } } },"
    " appKeys = { forwardForce = 6, flyingGroundPlaneFriction = 0.01, brakingGroundPlaneFriction = 0.08,"
    "             noRiderSpinDegreesPerStep = 0.5, headingSpringConstant = 0.2, headingFriction = 0.5 } }";

struct PackCopy : HoverVehicleCopy<HoverpackAnimob>
{
    PackCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType, const char* aconf = kAconf)
        : HoverVehicleCopy(host, environment, diraType, kPack, u"Hoverpack", aconf)
    {
    }
};

// The clone's state record: the quantised fields as the source's; the orientation, made from the
// balls that reach the clone through the physics records, within their rounding.
void ExpectSameState(const HoverpackSimState& a, const HoverpackSimState& b)
{
    EXPECT_EQ(a.latched, b.latched);
    EXPECT_EQ(a.wallAhead, b.wallAhead);
    EXPECT_EQ(a.hasOrientation, b.hasOrientation);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.cruise, b.cruise);
    EXPECT_EQ(a.heading, b.heading);
    EXPECT_EQ(a.headingRate, b.headingRate);
    EXPECT_NEAR(a.orientation.x, b.orientation.x, 1e-4);
    EXPECT_NEAR(a.orientation.y, b.orientation.y, 1e-4);
    EXPECT_NEAR(a.orientation.z, b.orientation.z, 1e-4);
    EXPECT_NEAR(a.orientation.w, b.orientation.w, 1e-4);
}

// Unridden, the board spins by the configured rate each step; the clone's state equals the
// source's.
TEST(HoverpackRootTest, TwoCopiesMadeByTheRootSpinUnriddenAndTheCloneFollows)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    PackCopy sob(&host, envs.sob(), 1);
    PackCopy clone(&host, envs.clone(), 2);
    HoverVehicleOperate(host, sob, clone);
    for (int i = 0; i < 40; ++i) host.step();
    for (PackCopy* c : {&sob, &clone}) {
        AnimalRootObject* o = c->copy.object;
        ASSERT_TRUE(o->root()->settingsApplied());
        ASSERT_EQ(o->mass()->ballCount(), 2u);
        u32 length = 0;
        const auto* params = static_cast<const HoverpackParams*>(o->simulatorRoot()->productConfig(&length));
        ASSERT_EQ(length, sizeof(HoverpackParams));
        ASSERT_NE(params->noRiderSpinDegreesPerStep, 0.0);
    }
    u32 length = 0;
    const double spin =
        static_cast<const HoverpackParams*>(sob.copy.object->simulatorRoot()->productConfig(&length))->noRiderSpinDegreesPerStep;
    const s64 now = host.clock().currentStepNumber;
    for (s64 t = now - 10; t <= now - 3; ++t) {
        HoverpackSimState a, b, before;
        ASSERT_TRUE(sob.state(t, &a)) << t;
        ASSERT_TRUE(sob.state(t - 1, &before)) << t;
        ASSERT_TRUE(clone.state(t, &b)) << t;
        EXPECT_NEAR(HoverpackNormalizeAngle(a.heading - before.heading), spin, 1e-9) << t;
        EXPECT_EQ(a.headingRate, 0.0) << t;
        ExpectSameState(a, b);
    }
}

// The viewable keeps its own copy of the tuning: on both copies it holds the file's values (and
// the defaults of keys the file leaves out), as the copy the simulator hands the root does.
TEST(HoverpackRootTest, TheViewablesTuningIsTheFilesAsTheSimulatorsIsOnBothCopies)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    PackCopy sob(&host, envs.sob(), 1);
    PackCopy clone(&host, envs.clone(), 2);
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 5);
    const struct
    {
        double HoverpackParams::*field;
        double value;
    } keys[] = {{&HoverpackParams::forwardForce, 6.0},
                {&HoverpackParams::brakingGroundPlaneFriction, 0.08},
                {&HoverpackParams::noRiderSpinDegreesPerStep, 0.5},
                {&HoverpackParams::headingFriction, 0.5},
                {&HoverpackParams::steeringForce, 0.1},
                {&HoverpackParams::masterSoundAmpScalar, 1.0}};
    for (PackCopy* c : {&sob, &clone}) {
        AnimalRootObject* o = c->copy.object;
        u32 length = 0;
        const auto* simulated = static_cast<const HoverpackParams*>(o->simulatorRoot()->productConfig(&length));
        ASSERT_EQ(length, sizeof(HoverpackParams));
        ASSERT_NE(o->viewable(), nullptr);
        auto* view = static_cast<HoverVehicleViewableT<HoverpackViewable>*>(o->viewable()->productViewable());
        ASSERT_NE(view, nullptr);
        const HoverpackParams& seen = view->viewable().params();
        for (const auto& k : keys) {
            EXPECT_EQ(seen.*k.field, k.value);
            EXPECT_EQ(simulated->*k.field, k.value);
        }
    }
}

// The shipped configuration file, read as the world reads it: its board and hang ball and the
// driver's seat are found, its spring holds the hang ball below the board while it falls in free
// space, its tuning is the default one, and the clone follows the source.
TEST(HoverpackRootTest, TheShippedFileMakesABoardWithItsHangBallOnBothCopies)
{
    const std::string text = ShippedAconfKeys::text(ZAMTA_TEST_DATA_DIR, "hp/hoverpack.aconf");
    ASSERT_FALSE(text.empty());
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    PackCopy sob(&host, envs.sob(), 1, text.c_str());
    PackCopy clone(&host, envs.clone(), 2, text.c_str());
    HoverVehicleOperate(host, sob, clone);
    for (int i = 0; i < 40; ++i) host.step();
    for (PackCopy* c : {&sob, &clone}) {
        AnimalRootObject* o = c->copy.object;
        ASSERT_TRUE(o->root()->settingsApplied());
        ASSERT_EQ(o->mass()->ballCount(), 2u);
        ASSERT_NE(o->seatAt(0), nullptr);
        EXPECT_TRUE(o->seatAt(0)->driver());
        EXPECT_EQ(o->seatAt(1), nullptr);
        u32 length = 0;
        const auto* params = static_cast<const HoverpackParams*>(o->simulatorRoot()->productConfig(&length));
        ASSERT_EQ(length, sizeof(HoverpackParams));
        EXPECT_EQ(params->noRiderSpinDegreesPerStep, 0.1);
        EXPECT_EQ(params->translationResistanceVelMax, 0.6);
        EXPECT_EQ(params->renderDebug, 0);
        const u32 board = o->mass()->ballByName(u"root");
        const u32 hang = o->mass()->ballByName(u"hangBall");
        const RovivBallContactState* b = o->mass()->ballContactState(board);
        const RovivBallContactState* h = o->mass()->ballContactState(hang);
        ASSERT_TRUE(b && h);
        EXPECT_NEAR(Triple::distance(b->positionAfter, h->positionAfter), 0.1, 0.02);
    }
    const s64 now = host.clock().currentStepNumber;
    HoverpackSimState a, b;
    ASSERT_TRUE(sob.state(now - 3, &a));
    ASSERT_TRUE(clone.state(now - 3, &b));
    EXPECT_TRUE(a.hasOrientation);
    ExpectSameState(a, b);
}

// The rider's own client: the forward key pushes the board along its facing, the brake key takes
// the speed off again, on the source of truth and the clone alike.
TEST(HoverpackRootTest, TheLocalRidersKeysFlyTheBoardOnBothCopies)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleLocalRider rider(envs, kRider);
    ScriptedAnimobPilotInput& tunnel = rider.tunnel;
    {
        PackCopy sob(&host, envs.sob(), 1);
        PackCopy clone(&host, envs.clone(), 2);
        HoverVehicleOperate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        const s64 seated = host.clock().currentStepNumber + 1;
        rider.pilots(seated, 100);
        for (PackCopy* c : {&sob, &clone}) c->seat(seated, kRider);
        // The speed along the board's facing at a settled step, the same on both copies.
        const auto forwardSpeed = [&]() {
            const s64 t = host.clock().currentStepNumber - 3;
            double speed[2] = {};
            int i = 0;
            for (PackCopy* c : {&sob, &clone}) {
                HoverpackSimState s;
                EXPECT_TRUE(c->state(t, &s));
                speed[i++] = -Triple::dotProduct(c->ballVelocity(u"root", t), s.orientation.back());
            }
            EXPECT_NEAR(speed[0], speed[1], 1e-4);
            return speed[0];
        };
        for (int i = 0; i < 15; ++i) host.step();
        const double idle = forwardSpeed();
        tunnel.keys = 1;
        for (int i = 0; i < 15; ++i) host.step();
        // The push (6 on the board ball, 0.6 on the hanging one: 2.2 on 3 units of mass) acts for
        // about ten of the 15 steps at 30 a second before the step looked at: about 0.7, less 1% a
        // step of flying friction.
        const double pushed = forwardSpeed();
        EXPECT_NEAR(idle, 0.0, 0.01);
        EXPECT_GT(pushed, 0.5);
        tunnel.keys = 2;
        for (int i = 0; i < 15; ++i) host.step();
        // Braking friction takes 8% a step: about a third is left after 15 steps.
        EXPECT_LT(forwardSpeed(), pushed * 0.5);
        EXPECT_GE(tunnel.submitted, 40);
    }
}

// The rider's avatar, known on both hosts, steers toward a goal turned a quarter to the right of
// the ground frame (its back along +x): the ridden board's heading, atan2 of the goal's back axis
// in the local frame, settles at 90 degrees on both copies. An avatar that offers no goal is
// steered as by the identity: the heading settles at 0.
TEST(HoverpackRootTest, TheRiddenBoardTurnsToItsRidersGoalOrientationOnBothCopies)
{
    for (const bool offersGoal : {true, false}) {
        SCOPED_TRACE(offersGoal);
        FidEnableFidsInThread();
        TwoCopyHost host(2);
        TwoCopyEnvironments envs(host);
        HoverVehicleLocalRider rider(envs, kRider);
        rider.knownToSource();
        rider.avatar.offersGoal = offersGoal;
        rider.avatar.goal.setRightUpBackward(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
        {
            PackCopy sob(&host, envs.sob(), 1);
            PackCopy clone(&host, envs.clone(), 2);
            HoverVehicleOperate(host, sob, clone);
            // Unridden it spins; seated, it turns to the goal within about 30 steps.
            for (int i = 0; i < 20; ++i) host.step();
            const s64 seated = host.clock().currentStepNumber + 1;
            rider.pilots(seated, 200);
            for (PackCopy* c : {&sob, &clone}) c->seat(seated, kRider);
            for (int i = 0; i < 90; ++i) host.step();
            const s64 t = host.clock().currentStepNumber - 3;
            for (PackCopy* c : {&sob, &clone}) {
                HoverpackSimState s;
                ASSERT_TRUE(c->state(t, &s));
                EXPECT_NEAR(s.heading, offersGoal ? 90.0 : 0.0, 0.5);
                EXPECT_NEAR(s.headingRate, 0.0, 0.1);
            }
        }
    }
}

// The rider's client: the driver seat's advisor, handed the viewer's camera, sets it every step
// from the pack's tuning: the pack as the subject, the rider's goal as its orientation, the
// configured tightnesses. The source of truth's host, where the rider is nobody's local user,
// registers no advisor and its camera hears nothing; once the rider is off, nothing more comes.
TEST(HoverpackRootTest, TheDriverCameraSteersOnlyTheLocalRidersView)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleLocalRider rider(envs, kRider);
    rider.avatar.offersGoal = true;
    rider.avatar.goal.setRightUpBackward(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
    HoverVehicleViewerCameras cameras(envs);
    std::string text = kAconf;
    text.replace(text.find("driver = 1"), 10, "driver = 1, cameras = { chase = { cameraMode = 2 } }");
    text.replace(text.find("appKeys = {"), 11,
                 "appKeys = { cameraFocusPullTightness = 0.25, cameraPositionPullTightness = 0.75,");
    {
        PackCopy sob(&host, envs.sob(), 1, text.c_str());
        PackCopy clone(&host, envs.clone(), 2, text.c_str());
        HoverVehicleOperate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        const s64 seated = host.clock().currentStepNumber + 1;
        rider.pilots(seated, 100);
        for (PackCopy* c : {&sob, &clone}) c->seat(seated, kRider);
        for (int i = 0; i < 5; ++i) host.step();
        ASSERT_EQ(cameras.advisors[1].advisors.size(), 1u);
        EXPECT_TRUE(cameras.advisors[0].advisors.empty());
        cameras.take();
        for (int i = 0; i < 10; ++i) host.step();
        const RecordingCameraAdvisable& seen = cameras.cameras[1];
        EXPECT_GE(cameras.count(1, "setSubjectPos"), 9u);
        EXPECT_EQ(cameras.count(1, "setSubjectOri"), cameras.count(1, "setSubjectPos"));
        EXPECT_GE(cameras.count(1, "setUpBackDistance"), 9u);
        EXPECT_GE(cameras.count(1, "setFocusPullTightness 0.2500"), 9u);
        EXPECT_GE(cameras.count(1, "setPositionPullTightness 0.7500"), 9u);
        for (PixCameraAdvisor* caller : seen.callers) EXPECT_EQ(caller, cameras.advisors[1].advisors[0].advisor);
        // The subject is the pack's board ball; its orientation the rider's goal.
        Triple ball, velocity;
        AnimalRootObject* o = clone.copy.object;
        o->simulatorRoot()->ballPositionVelocity(o->mass()->ballByName(u"root"), host.clock().currentStepNumber, &ball,
                                                 &velocity);
        EXPECT_NEAR(Triple::distance(seen.subjectPos, ball), 0.0, 0.5);
        EXPECT_NEAR(seen.subjectOri.back().x_, 1.0, 1e-6);
        EXPECT_TRUE(cameras.cameras[0].calls.empty());

        const s64 off = host.clock().currentStepNumber + 1;
        for (PackCopy* c : {&sob, &clone}) c->seat(off, 0);
        host.step();
        const size_t before = cameras.count(1, "setSubjectPos");
        for (int i = 0; i < 10; ++i) host.step();
        EXPECT_EQ(cameras.count(1, "setSubjectPos"), before);
    }
}

// The brain steps on the source of truth only: a driver who rode for 90 seconds and got off is
// reported once, through the source's fact sender, with the pack and the driver.
TEST(HoverpackRootTest, TheBrainReportsADriversTimeFromTheSourceOfTruth)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    RecordingHoverVehicleFacts sobFacts, cloneFacts;
    const u64 pack = HoverVehicleRideNinetySeconds<PackCopy>(host, envs, kRider, &sobFacts, &cloneFacts,
                                                   [&] { EXPECT_TRUE(sobFacts.facts.empty()); });
    EXPECT_TRUE(cloneFacts.facts.empty());
    ASSERT_EQ(sobFacts.facts.size(), 1u);
    const auto& f = sobFacts.facts[0];
    EXPECT_EQ(f.code, 267u);
    EXPECT_EQ(f.subject, kRider);
    ASSERT_EQ(f.keys, (std::vector<std::u16string>{u"hoverpackDoid", u"driverDoid", u"durationInMinutes"}));
    const std::string doid = std::to_string(pack);
    EXPECT_EQ(f.values[0], std::u16string(doid.begin(), doid.end()));
    EXPECT_EQ(f.values[1], u"1792");  // 0x700
    // The clock runs on from the time set: 90 seconds and the moments the steps took.
    EXPECT_NEAR(std::stod(std::string(f.values[2].begin(), f.values[2].end())), 1.5, 0.01);
}

// A pack with a model and an effects bank: its "idle" kick-up and its "thrust" flame (the scripts'
// annotation passes the definitions on unchanged).
const char* const kPackWithEffects =
    "function AnnotateTableWithName(t) return t end"
    " return { object = { productName = 'Hoverpack', appearance = { modelName = 'pack.som' },"
    "   fxDefs = { { name = 'idle', type = 'TerrainKickUp' }, { name = 'thrust', type = 'Flame' } } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.3 },"
    "           hangBall = { mass = 1.0, radius = 0.2, offset = { 0, -1.2, 0 } } } }";

// The viewable makes its effects bank through the links on every copy and finds its two effects
// there: a driver lights the idle kick-up (no thrust without a thrust key), and leaving puts it out.
TEST(HoverpackRootTest, TheViewableSwitchesItsBanksIdleEffectForItsDriverOnEveryCopy)
{
    ExpectTheBanksIdleEffectFollowsItsDriver<HoverpackAnimob>(kPack, u"Hoverpack", kPackWithEffects, kRider, 0);
}

// A pack with a model and its "ground" sound, the stop of slow motion turned off so that it falls
// freely: the viewable finds its board ball by name, and a driven board is heard on the ground
// sound in proportion to the ball's speed (as a share of 16 units a second) and to its height's
// share of the cruise ceiling. Without its board ball the pack knows no speed and no published
// height, and the sound stays silent.
const char* const kHeardPack =
    "return { object = { productName = 'Hoverpack', appearance = { modelName = 'pack.som' } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.3 },"
    "           hangBall = { mass = 1.0, radius = 0.2, offset = { 0, -1.2, 0 } } },"
    " Sounds3d = { ground = { soundName = 'ground.ogg', looping = 1 } },"
    " appKeys = { cruiseHeightMax = 100, soundRampDefaultStepSize = 1, translationResistanceScale = 0 } }";

TEST(HoverpackRootTest, TheViewableHearsItsBoardBallsSpeedOnEveryCopy)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    HoverVehicleCopy<HoverpackAnimob> sob(&host, envs.sob(), 1, kPack, u"Hoverpack", kHeardPack);
    HoverVehicleCopy<HoverpackAnimob> clone(&host, envs.clone(), 2, kPack, u"Hoverpack", kHeardPack);
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 10);
    for (int h : {0, 1}) {
        const auto* ground = heard.source(h, u"/ground.ogg");
        ASSERT_NE(ground, nullptr) << h;
        EXPECT_EQ(ground->plays, 0) << h;
    }
    const s64 seated = host.clock().currentStepNumber + 1;
    for (auto* c : {&sob, &clone}) c->seat(seated, kRider);
    heard.steps(host, sob, clone, 20);
    const s64 now = host.clock().currentStepNumber;
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        auto& c = h == 0 ? sob : clone;
        const auto* ground = heard.source(h, u"/ground.ogg");
        EXPECT_EQ(ground->plays, 1);
        EXPECT_FALSE(ground->stopped);
        // Aloft the height is held at 1: 0.35 * (1 - 1 / 100) of the speed's share.
        const double speed = c.ballVelocity(u"root", now).length() * 0.0625;
        EXPECT_GT(speed, 0.05);
        EXPECT_NEAR(ground->vol, 0.35 * 0.99 * speed, 0.02);
    }
}

// A pack whose "lock" sound is heard, and whose first seat names its unlock entry.
const char* const kLockedPack =
    "return { object = { productName = 'Hoverpack' },"
    " seats = { driver = { driver = 1, unlockTitle = 'Unlock' } },"
    " balls = { root = { mass = 2.0, radius = 0.3 },"
    "           hangBall = { mass = 1.0, radius = 0.2, offset = { 0, -1.2, 0 } } },"
    " Sounds3d = { lock = { soundName = 'lock.ogg' } } }";

// The lock is the source of truth's replicated state: set there, it reaches the clone through the
// state records, and the pack's viewable sounds each change once on both copies. The owner, the
// clone's local user, unlocks it from the clone's menu; a stranger's request changes nothing.
TEST(HoverpackRootTest, TheLockReachesTheCloneAndSoundsOnBothCopies)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    HoverVehicleLocalRider owner(envs, kRider);
    using Pack = HoverVehicleCopy<HoverpackAnimob>;
    Pack sob(&host, envs.sob(), 1, kPack, u"Hoverpack", kLockedPack);
    Pack clone(&host, envs.clone(), 2, kPack, u"Hoverpack", kLockedPack);
    for (Pack* c : {&sob, &clone}) {
        auto owned = std::make_unique<AnimalRootDasp>();
        owned->code = 0;
        owned->dStatic.ownerDoid = kRider;
        c->copy.object->root()->receiveState(*owned);
    }
    sob.entry.keepDasps = true;
    HoverVehicleOperate(host, sob, clone);
    size_t delivered = 0;
    host.setClone(
        [&](s64) {
            AnimobDeliverDasps(clone.copy.object, sob.entry.dasps, &delivered);
            clone.copy.object->dira()->step();
        },
        [&](const TwoCopyRecord& r) { clone.copy.receive(r); });
    heard.steps(host, sob, clone, 10);
    const auto lockPlays = [&](int h) {
        const auto* lock = heard.source(h, u"/lock.ogg");
        return lock != nullptr ? lock->plays : -1;
    };
    const auto locked = [&](Pack& c) { return c.copy.object->root()->state().lock.isLocked; };
    EXPECT_EQ(lockPlays(0), 0);
    EXPECT_EQ(lockPlays(1), 0);
    const std::vector<std::u16string> menu = AnimobMenu(clone.copy.object, &owner.avatar);
    EXPECT_EQ(std::find(menu.begin(), menu.end(), u"Unlock"), menu.end());

    sob.copy.object->root()->editLock(1, 1);
    heard.steps(host, sob, clone, 5);
    EXPECT_EQ(locked(clone), 1u);
    EXPECT_EQ(lockPlays(0), 1);
    EXPECT_EQ(lockPlays(1), 1);

    // A stranger's request from the clone's host is refused on the source of truth.
    AnimalRootDeve request{};
    request.code = 33;
    request.isLocked = 0;
    PoTbuf* tbuf = AnimalRootDeveMarshal(request);
    const std::vector<u8> bytes = AnimobHostEntry::Take(tbuf, 0, tbuf->length());
    AnimobDeliverDeve(sob.copy.object, 0x999, bytes);
    heard.steps(host, sob, clone, 5);
    EXPECT_EQ(locked(sob), 1u);
    EXPECT_EQ(locked(clone), 1u);
    EXPECT_EQ(lockPlays(1), 1);

    // The owner unlocks from the clone's menu; the clone's request reaches the source of truth
    // from the owner.
    const size_t before = clone.entry.deves.size();
    ASSERT_TRUE(AnimobPick(clone.copy.object, &owner.avatar, u"Unlock"));
    if (clone.entry.deves.size() == before) heard.steps(host, sob, clone, 1);
    ASSERT_EQ(clone.entry.deves.size(), before + 1);
    EXPECT_EQ(locked(clone), 1u);  // not before the source of truth says so
    AnimobDeliverDeve(sob.copy.object, kRider, clone.entry.deves.back());
    heard.steps(host, sob, clone, 5);
    EXPECT_EQ(locked(sob), 0u);
    EXPECT_EQ(locked(clone), 0u);
    EXPECT_EQ(lockPlays(0), 2);
    EXPECT_EQ(lockPlays(1), 2);
}

}  // namespace
