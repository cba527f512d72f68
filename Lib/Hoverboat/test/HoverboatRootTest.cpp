// The hoverboat as a registered product: its factory's values, the world making one by its type
// name, and two copies made by the real root over the loopback, whose simulator reads its balls and
// seats from the configuration, whose clone follows the source, and whose drive follows a seated
// rider's keys on both copies.
#include "Hoverboat/HoverboatRoot.h"

#include "Hoverboat/HoverboatRecords.h"

#include "Animob/AnimobInteractable1.h"
#include "Animob/AnimobSeat.h"

#include "Emotion/EmotionInstance.h"
#include "Env/EnvAccessors.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include "HoverVehicleFxBanks.h"
#include "HoverVehicleProductRig.h"
#include "ShippedAconfKeys.h"
#include "RecordingHoverVehicleLinks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr u64 kBoat = 0x43;
constexpr u64 kRider = 0x700;

TEST(HoverboatRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Hoverboat"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Hoverboat");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<HoverboatAnimobF*>(f)->defaultAconfName()), u"hboat/hoverboat.aconf");
}

TEST(HoverboatRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    AnimobExpectWorldMakesAboveLowWater(u"Hoverboat");
}

// Three balls, the driver's seat and two of the four passenger seats.
const char* const kAconf = "return { object = { productName = 'Hoverboat' },"
                           " seats = { driver = { driver = 1 }, backLeft = {}, frontRight = {} },"
                           " balls = { root = { mass = 2.0, radius = 0.4, offset = { 0, 0, 1.5 } },"
                           "           frontLeft = { mass = 1.0, radius = 0.4, offset = { -1, 0, -1.5 } },"
                           "           frontRight = { mass = 1.0, radius = 0.4, offset = { 1, 0, -1.5 } } },"
                           " appKeys = { launchHeight = 2.5 } }";

struct BoatCopy : HoverVehicleCopy<HoverboatAnimob>
{
    BoatCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType, const char* aconf = kAconf)
        : HoverVehicleCopy(host, environment, diraType, kBoat, u"Hoverboat", aconf)
    {
    }
    // The simulator's table and analysis of its latest step on this copy.
    const HoverboatSharedBlock* block()
    {
        u32 length = 0;
        u8* bytes = shared(&length);  // the length is known once the block is
        return HoverboatShared(bytes, length);
    }
};

// The clone's state records equal the source's, bit for bit, from a step to three steps ago
// (the latest the loopback has delivered).
void ExpectSameStates(BoatCopy& sob, BoatCopy& clone, s64 from)
{
    const s64 to = sob.copy.host->clock().currentStepNumber - 3;
    for (s64 t = from; t <= to; ++t) {
        HoverboatSimState a, b;
        ASSERT_TRUE(sob.state(t, &a)) << t;
        ASSERT_TRUE(clone.state(t, &b)) << t;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << t;
    }
}

TEST(HoverboatRootTest, TwoCopiesMadeByTheRootReadTheConfigurationAndTheCloneFollows)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    BoatCopy sob(&host, envs.sob(), 1);
    BoatCopy clone(&host, envs.clone(), 2);
    HoverVehicleOperate(host, sob, clone);
    for (int i = 0; i < 40; ++i) host.step();
    for (BoatCopy* c : {&sob, &clone}) {
        AnimalRootObject* o = c->copy.object;
        ASSERT_TRUE(o->root()->settingsApplied());
        ASSERT_EQ(o->mass()->ballCount(), 3u);
        u32 length = 0;
        o->simulatorRoot()->productConfig(&length);
        EXPECT_EQ(length, sizeof(HoverboatParams));
        const HoverboatSharedBlock* block = c->block();
        ASSERT_NE(block, nullptr);
        // The balls by name, each a ball of the mass; the seats the file names, the others absent.
        AnimalPhysMass1* mass = o->mass();
        EXPECT_EQ(block->balls[HoverboatFrontLeftBall], mass->ballByName(u"frontLeft"));
        EXPECT_EQ(block->balls[HoverboatFrontRightBall], mass->ballByName(u"frontRight"));
        EXPECT_EQ(block->balls[HoverboatRearBall], mass->ballByName(u"root"));
        for (u32 b : block->balls) EXPECT_LT(b, 3u);
        const bool present[HoverboatSeatCount] = {true, false, true, true, false};
        for (u32 i = 0; i < HoverboatSeatCount; ++i) {
            EXPECT_EQ(block->seats[i].id != HoverVehicleNoId, present[i]) << i;
            EXPECT_EQ(std::u16string(block->seats[i].name.chars()), HoverboatSeatNames[i]) << i;
        }
        // Nobody drives: the boat brakes, high above any ground.
        EXPECT_EQ(block->analysis.driverDoid, 0u);
        EXPECT_TRUE(block->analysis.braking);
        EXPECT_FALSE(block->analysis.thrusting);
        EXPECT_EQ(block->analysis.height, 10.0);
    }
    ExpectSameStates(sob, clone, host.clock().currentStepNumber - 10);
}

// The shipped configuration file, read as the world reads it: its three balls and five seats are
// found, the seat "driver" is the driver's, its springs hold the boat in shape while it falls in
// free space, and its tuning is the default one.
TEST(HoverboatRootTest, TheShippedFileMakesABoatHeldInShapeOnBothCopies)
{
    const std::string text = ShippedAconfKeys::text(ZAMTA_TEST_DATA_DIR, "hboat/hoverboat.aconf");
    ASSERT_FALSE(text.empty());
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    BoatCopy sob(&host, envs.sob(), 1, text.c_str());
    BoatCopy clone(&host, envs.clone(), 2, text.c_str());
    HoverVehicleOperate(host, sob, clone);
    for (int i = 0; i < 40; ++i) host.step();
    for (BoatCopy* c : {&sob, &clone}) {
        AnimalRootObject* o = c->copy.object;
        ASSERT_TRUE(o->root()->settingsApplied());
        ASSERT_EQ(o->mass()->ballCount(), 3u);
        u32 length = 0;
        const auto* params = static_cast<const HoverboatParams*>(o->simulatorRoot()->productConfig(&length));
        ASSERT_EQ(length, sizeof(HoverboatParams));
        EXPECT_EQ(params->launchHeight, 0.1);
        EXPECT_EQ(params->soundRunningRadius, 40.0);
        EXPECT_EQ(params->debugDriveFromBackRight, 0);
        const HoverboatSharedBlock* block = c->block();
        ASSERT_NE(block, nullptr);
        for (u32 i = 0; i < HoverboatSeatCount; ++i) {
            ASSERT_NE(block->seats[i].id, HoverVehicleNoId) << i;
            const AnimobSeat* seat = o->seatAt(block->seats[i].id);
            ASSERT_NE(seat, nullptr) << i;
            EXPECT_EQ(seat->driver(), i == HoverboatDriverSeat) << i;
        }
        const RovivBallContactState* balls[HoverboatBallCount];
        for (u32 k = 0; k < HoverboatBallCount; ++k) {
            ASSERT_NE(block->balls[k], HoverVehicleNoId) << k;
            balls[k] = o->mass()->ballContactState(block->balls[k]);
            ASSERT_NE(balls[k], nullptr) << k;
        }
        const Triple& left = balls[HoverboatFrontLeftBall]->positionAfter;
        const Triple& right = balls[HoverboatFrontRightBall]->positionAfter;
        const Triple& rear = balls[HoverboatRearBall]->positionAfter;
        EXPECT_NEAR(Triple::distance(left, right), 1.0, 0.05);
        EXPECT_NEAR(Triple::distance(left, rear), 2.0616, 0.05);
        EXPECT_NEAR(Triple::distance(right, rear), 2.0616, 0.05);
    }
    const s64 now = host.clock().currentStepNumber;
    HoverboatSimState a, b;
    ASSERT_TRUE(sob.state(now - 3, &a));
    ASSERT_TRUE(clone.state(now - 3, &b));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// The rider's own client: the local user's keys make the interactable's control word, which goes
// into the tunnel for the next step and changes the drive on the source of truth and the clone.
TEST(HoverboatRootTest, TheLocalRidersKeysDriveTheBoatOnBothCopies)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleLocalRider rider(envs, kRider);
    ScriptedAnimobPilotInput& tunnel = rider.tunnel;
    {
        BoatCopy sob(&host, envs.sob(), 1);
        BoatCopy clone(&host, envs.clone(), 2);
        HoverVehicleOperate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        // Keys held before anyone sits: nothing is sent and the boat keeps braking.
        tunnel.keys = 1;
        for (int i = 0; i < 10; ++i) host.step();
        EXPECT_EQ(tunnel.submitted, 0);
        for (BoatCopy* c : {&sob, &clone}) EXPECT_FALSE(c->block()->analysis.thrusting);

        const s64 seated = host.clock().currentStepNumber + 1;
        rider.pilots(seated, 100);
        for (BoatCopy* c : {&sob, &clone}) c->seat(seated, kRider);
        const auto drive = [&](u32 keys, bool thrusting, bool braking, bool rising) {
            tunnel.keys = keys;
            for (int i = 0; i < 15; ++i) host.step();
            for (BoatCopy* c : {&sob, &clone}) {
                const HoverboatAnalysis& a = c->block()->analysis;
                EXPECT_EQ(a.driverDoid, kRider) << keys;
                EXPECT_EQ(a.thrusting != 0, thrusting) << keys;
                EXPECT_EQ(a.braking != 0, braking) << keys;
                EXPECT_EQ(a.rising != 0, rising) << keys;
            }
        };
        // Forward thrusts high above ground, backward brakes, both keys together lift.
        drive(1, true, false, false);
        drive(2, false, true, false);
        drive(3, false, false, true);
        drive(0, false, false, false);
        EXPECT_GE(tunnel.submitted, 50);
    }
}

// The driver's own client: the driver seat holds the viewer's camera, and the interactable, given
// the driver's goal record, keeps the chase view whatever direction key is held (a passenger's
// key would switch to a fixed view) and sets the camera from the chase tuning every step. The
// source of truth's host, where the driver is nobody's local user, has no advisor and its camera
// hears nothing.
TEST(HoverboatRootTest, TheLocalDriversCameraKeepsTheChaseView)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleLocalRider rider(envs, kRider);
    HoverVehicleViewerCameras cameras(envs);
    std::string text = kAconf;
    text.replace(text.find("driver = 1"), 10, "driver = 1, cameras = { chase = { cameraMode = 2 } }");
    text.replace(text.find("appKeys = {"), 11,
                 "appKeys = { chaseCameraFocusPullTightness = 0.25, fixedCameraFocusPullTightness = 0.5,");
    {
        BoatCopy sob(&host, envs.sob(), 1, text.c_str());
        BoatCopy clone(&host, envs.clone(), 2, text.c_str());
        HoverVehicleOperate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        const s64 seated = host.clock().currentStepNumber + 1;
        rider.pilots(seated, 100);
        for (BoatCopy* c : {&sob, &clone}) c->seat(seated, kRider);
        for (int i = 0; i < 5; ++i) host.step();
        ASSERT_EQ(cameras.advisors[1].advisors.size(), 1u);
        EXPECT_TRUE(cameras.advisors[0].advisors.empty());
        cameras.take();
        for (const u32 keys : {4u, 0u, 8u, 0u, 1u}) {
            rider.tunnel.keys = keys;
            for (int i = 0; i < 3; ++i) host.step();
        }
        EXPECT_GE(cameras.count(1, "setFocusPullTightness 0.2500"), 14u);
        EXPECT_EQ(cameras.count(1, "setFocusPullTightness 0.5000"), 0u);
        EXPECT_EQ(cameras.count(1, "setSubjectPos"), cameras.count(1, "setFocusPullTightness"));
        for (PixCameraAdvisor* caller : cameras.cameras[1].callers)
            EXPECT_EQ(caller, cameras.advisors[1].advisors[0].advisor);
        EXPECT_TRUE(cameras.cameras[0].calls.empty());
    }
}

// The seats' menu entries carry the boat's fixed titles in the configuration's seat order, each
// as offered as the seat makes it; the interactions of the two seats the configuration lacks
// stay absent.
TEST(HoverboatRootTest, TheSeatsEntriesTakeTheBoatsTitles)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleLocalRider rider(envs, kRider);
    rider.avatar.position = Triple(501, 3000, 200);
    {
        BoatCopy sob(&host, envs.sob(), 1);
        BoatCopy clone(&host, envs.clone(), 2);
        HoverVehicleOperate(host, sob, clone);
        for (int i = 0; i < 10; ++i) host.step();
        AnimobInteractable1* menu = clone.copy.object->interactable();
        ASSERT_NE(menu, nullptr);
        const std::u16string titles[] = {u"Left front", u"Right back", u"Left back"};
        for (int slot = 1; slot <= 5; ++slot) {
            SCOPED_TRACE(slot);
            bool offered = false;
            u8 extra = 0;
            const StringId name = menu->nthInteraction(0, slot, &rider.avatar, &offered, &extra);
            if (slot <= 3) {
                EXPECT_TRUE(offered);
                EXPECT_EQ(std::u16string(name.isNull() ? u"" : name.chars()), titles[slot - 1]);
            } else {
                EXPECT_FALSE(offered);
            }
        }
    }
}

// The brain steps on the source of truth only: a rider who sat in the driver's seat for 90 seconds
// and left is reported once, through the source's fact sender, with the seat and no driver left.
TEST(HoverboatRootTest, TheBrainReportsARidersTimeFromTheSourceOfTruth)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    RecordingHoverVehicleFacts sobFacts, cloneFacts;
    HoverVehicleRideNinetySeconds<BoatCopy>(host, envs, kRider, &sobFacts, &cloneFacts,
                                                   [&] { EXPECT_TRUE(sobFacts.facts.empty()); });
    EXPECT_TRUE(cloneFacts.facts.empty());
    ASSERT_EQ(sobFacts.facts.size(), 1u);
    const auto& f = sobFacts.facts[0];
    EXPECT_EQ(f.code, 294u);
    EXPECT_EQ(f.subject, kRider);
    const std::vector<std::u16string> keys = {u"HoverboatDoid", u"avatarDoid", u"seatPosition", u"durationInMinutes",
                                              u"driverDoid"};
    ASSERT_EQ(f.keys, keys);
    EXPECT_EQ(f.values[1], u"1792");  // 0x700
    EXPECT_EQ(f.values[2], u"0");
    // The clock runs on from the time set: 90 seconds and the moments the steps took.
    EXPECT_NEAR(std::stod(std::string(f.values[3].begin(), f.values[3].end())), 1.5, 0.01);
    EXPECT_EQ(f.values[4], u"0");
}

// A boat with a model and three of its sounds, whose viewable runs on hosts with a viewer and a
// sound manager: unridden it idles, and a driver's arrival and departure are heard.
const char* const kHeardAconf =
    "return { object = { productName = 'Hoverboat', appearance = { modelName = 'boat.som' } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.4, offset = { 0, 0, 1.5 } },"
    "           frontLeft = { mass = 1.0, radius = 0.4, offset = { -1, 0, -1.5 } },"
    "           frontRight = { mass = 1.0, radius = 0.4, offset = { 1, 0, -1.5 } } },"
    " Sounds3d = { ambient = { soundName = 'hum.ogg', looping = 1 }, startUp = { soundName = 'start.ogg' },"
    "              shutDown = { soundName = 'stop.ogg' } },"
    " appKeys = { soundMasterVolumeScalar = 0.5, soundDefaultRampStepSize = 1, ambientSoundIdleVolume = 0.3,"
    "             soundIdleRadius = 15, ambientSoundVolumeMax = 0.9, startUpSoundVolume = 0.8,"
    "             shutDownSoundVolume = 0.6 } }";

using HeardBoat = HoverVehicleCopy<HoverboatAnimob>;

TEST(HoverboatRootTest, TheViewablePlaysTheBoatsSoundsOnEveryCopy)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleHearing heard(envs);
    HeardBoat sob(&host, envs.sob(), 1, kBoat, u"Hoverboat", kHeardAconf);
    HeardBoat clone(&host, envs.clone(), 2, kBoat, u"Hoverboat", kHeardAconf);
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 20);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        ASSERT_EQ(heard.sounds[h].sources.size(), 3u);
        const auto* ambient = heard.source(h, u"/hum.ogg");
        const auto* startUp = heard.source(h, u"/start.ogg");
        ASSERT_NE(ambient, nullptr);
        ASSERT_NE(startUp, nullptr);
        // Idle: the hum at its idle volume scaled by the master volume, over the idle radius.
        EXPECT_EQ(ambient->plays, 1);
        EXPECT_FALSE(ambient->stopped);
        EXPECT_DOUBLE_EQ(ambient->vol, 0.3 * 0.5);
        EXPECT_DOUBLE_EQ(ambient->range, 15.0);
        EXPECT_EQ(startUp->plays, 0);
    }
    const s64 seated = host.clock().currentStepNumber + 1;
    for (HeardBoat* c : {&sob, &clone}) c->seat(seated, kRider);
    heard.steps(host, sob, clone, 10);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        // The driver's arrival starts the engine once; the hum rises to its running volume.
        const auto* startUp = heard.source(h, u"/start.ogg");
        EXPECT_EQ(startUp->plays, 1);
        EXPECT_DOUBLE_EQ(startUp->vol, 0.8 * 0.5);
        EXPECT_EQ(heard.source(h, u"/stop.ogg")->plays, 0);
        EXPECT_DOUBLE_EQ(heard.source(h, u"/hum.ogg")->vol, 0.9 * 0.5);
        EXPECT_EQ(heard.source(h, u"/hum.ogg")->plays, 1);
    }
    const s64 left = host.clock().currentStepNumber + 1;
    for (HeardBoat* c : {&sob, &clone}) c->seat(left, 0);
    heard.steps(host, sob, clone, 10);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        const auto* shutDown = heard.source(h, u"/stop.ogg");
        EXPECT_EQ(shutDown->plays, 1);
        EXPECT_DOUBLE_EQ(shutDown->vol, 0.6 * 0.5);
        EXPECT_DOUBLE_EQ(heard.source(h, u"/hum.ogg")->vol, 0.3 * 0.5);
    }
}

// A boat with an effects bank: its "idle" smoke and its "thrust" flame (the scripts' annotation
// passes the definitions on unchanged).
const char* const kBoatWithEffects =
    "function AnnotateTableWithName(t) return t end"
    " return { object = { productName = 'Hoverboat', appearance = { modelName = 'boat.som' },"
    "   fxDefs = { { name = 'thrust', type = 'Flame' }, { name = 'idle', type = 'SmokeTrail2' } } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.4, offset = { 0, 0, 1.5 } },"
    "           frontLeft = { mass = 1.0, radius = 0.4, offset = { -1, 0, -1.5 } },"
    "           frontRight = { mass = 1.0, radius = 0.4, offset = { 1, 0, -1.5 } } } }";

// The viewable makes its effects bank through the links on every copy and finds its two effects
// there: a driver lights the idle smoke (no thrust without the forward key), and leaving puts it out.
TEST(HoverboatRootTest, TheViewableSwitchesItsBanksIdleEffectForItsDriverOnEveryCopy)
{
    ExpectTheBanksIdleEffectFollowsItsDriver<HoverboatAnimob>(kBoat, u"Hoverboat", kBoatWithEffects, kRider, 1);
}

// The emotion the copy's own player holds under the trigger's tag (loading, waiting or playing),
// or null.
const EmotionEvent* PlayingUnderTag(AnimalRootObject* object, const char16_t* tag)
{
    EmotionInstance* player = object->viewable() != nullptr ? object->viewable()->emotionPlayer() : nullptr;
    for (int i = 0; player != nullptr && i < EmotionInstanceEventQueueMax; ++i) {
        const EmotionEvent* e = player->slot(i);
        if (e != nullptr && e->state != EmotionEventFree && e->state != EmotionEventFinishing && !e->info.tag.isNull() &&
            std::u16string(e->info.tag.chars()) == tag)
            return e;
    }
    return nullptr;
}

// A boat with a model whose "activated" trigger plays "boatOn" of the library "Boat", blended by
// the "UiAxis" thrust (front-back) and turn (left-right) components.
const char* const kActivatedAconf =
    "function AnnotateTableWithName(t) local r = {} local i = 1 while t[i] do local d = t[i][2] d.name = t[i][1]"
    " r[i] = d i = i + 1 end return r end"
    " return { object = { productName = 'Hoverboat', appearance = { modelName = 'boat.som' },"
    "   animationTriggers = { { 'activated', { emotionName = 'boatOn', libName = 'Boat',"
    "     axes = { { axisName = 'UiAxis', direction = 'FB' }, { axisName = 'UiAxis', direction = 'LR' } } } } } },"
    " seats = { driver = { driver = 1 } },"
    " balls = { root = { mass = 2.0, radius = 0.4, offset = { 0, 0, 1.5 } },"
    "           frontLeft = { mass = 1.0, radius = 0.4, offset = { -1, 0, -1.5 } },"
    "           frontRight = { mass = 1.0, radius = 0.4, offset = { 1, 0, -1.5 } } },"
    " appKeys = { launchHeight = 2.5 } }";

// The local rider of the clone's host takes the driver's seat and drives forward turning left:
// on both copies the boat's viewable starts "activated" once, its blend follows the "UiAxis" the
// viewable sets from the control word (thrust 1, turn -1), and the drive is the same on the source
// and the clone; when the rider leaves, the animation stops on both.
TEST(HoverboatRootTest, TheClonesRiderActivatesTheBoatAndBothCopiesDriveAlike)
{
    FidEnableFidsInThread();
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    HoverVehicleEmotions emotions(envs);
    HoverVehicleHearing heard(envs);
    HoverVehicleLocalRider rider(envs, kRider);
    BoatCopy sob(&host, envs.sob(), 1, kActivatedAconf);
    BoatCopy clone(&host, envs.clone(), 2, kActivatedAconf);
    HoverVehicleOperate(host, sob, clone);
    heard.steps(host, sob, clone, 10);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        BoatCopy& c = h == 0 ? sob : clone;
        ASSERT_NE(c.copy.object->viewable(), nullptr);
        ASSERT_TRUE(c.copy.object->viewable()->initialized());
        EXPECT_EQ(emotions.files[h].count("boatOn"), 0);
        EXPECT_EQ(PlayingUnderTag(c.copy.object, u"activated"), nullptr);
    }

    const s64 seated = host.clock().currentStepNumber + 1;
    rider.pilots(seated, 200);
    for (BoatCopy* c : {&sob, &clone}) c->seat(seated, kRider);
    rider.tunnel.keys = 1 | 4;  // forward and left
    heard.steps(host, sob, clone, 20);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        BoatCopy& c = h == 0 ? sob : clone;
        EXPECT_EQ(emotions.files[h].count("Boat/boatOn.emotion"), 1);
        const EmotionEvent* on = PlayingUnderTag(c.copy.object, u"activated");
        ASSERT_NE(on, nullptr);
        EXPECT_EQ(std::u16string(on->info.emotionName.chars()), u"boatOn");
        EXPECT_FLOAT_EQ(on->info.blendParameters[0], 1.0f);  // thrust 1 -> (1 + 1) / 2
        EXPECT_FLOAT_EQ(on->info.blendParameters[1], 0.0f);  // turn -1 -> (-1 + 1) / 2
        EXPECT_TRUE(c.copy.object->viewable()->productHelper()->isTriggerActive(GetStringId(u"activated")));
        const HoverboatAnalysis& a = c.block()->analysis;
        EXPECT_EQ(a.driverDoid, kRider);
        EXPECT_TRUE(a.thrusting);
    }
    EXPECT_GE(rider.tunnel.submitted, 15);
    ExpectSameStates(sob, clone, host.clock().currentStepNumber - 12);

    const s64 left = host.clock().currentStepNumber + 1;
    for (BoatCopy* c : {&sob, &clone}) c->seat(left, 0);
    heard.steps(host, sob, clone, 10);
    for (int h : {0, 1}) {
        SCOPED_TRACE(h);
        BoatCopy& c = h == 0 ? sob : clone;
        EXPECT_EQ(PlayingUnderTag(c.copy.object, u"activated"), nullptr);
        EXPECT_FALSE(c.copy.object->viewable()->productHelper()->isTriggerActive(GetStringId(u"activated")));
        EXPECT_EQ(emotions.files[h].count("boatOn"), 1);
    }
}

}  // namespace
