// The buggy's chassis: the model its res member names (bg/m001bg.model when none) comes from the
// environment's model factory at the start of operation with a skeleton over it; once the skeleton
// is built the chassis joints are looked up (a missing required joint logged) and the parts
// framework is handed the model and the skeleton; another model named replaces it; leaving
// operation lets it go. The framework is told the zone-check position.
#include "Buggy/Buggy.h"
#include "Buggy/test/BuggyTestSource.h"
#include "Fx/PiFxFlames.h"
#include "Fx/PiFxSmokeTrail2.h"
#include "Parts/PartsFramework.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/SomAssetManager.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Tbuf/PoTbuf.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaCore/Heap.h"

#include "Buggy/test/BuggyTestModels.h"
#include "MemScriptAssets.h"
#include "RecordingRenderer.h"
#include "RecordingSoundManager3.h"
#include "RegisteringViewer.h"
#include "SomWrittenModel.h"
#include "TestLogCapture.h"
#include "VehicleRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kBuggy = 0x7a23;
constexpr u64 kOwner = 0x61;

// A chassis model with the named joints, each a child of the root at its own place.
std::string ChassisModel(const std::vector<const WChar*>& joints)
{
    std::vector<Triple> positions;
    for (size_t i = 0; i < joints.size(); ++i)
        positions.emplace_back(0.1 * static_cast<double>(i + 1), 0.5, -0.25 * static_cast<double>(i));
    return SomWrittenJointModel(joints, positions);
}

// The same with the glass below the hood and the driver's left hand below the steering wheel.
std::string ChassisModelWithChildren(const std::vector<const WChar*>& joints)
{
    std::vector<Triple> positions;
    std::vector<int> parents(joints.size(), -1);
    for (size_t i = 0; i < joints.size(); ++i) {
        positions.emplace_back(0.1 * static_cast<double>(i + 1), 0.5, -0.25 * static_cast<double>(i));
        if (joints[i] == BuggyJointName(BuggyJointGlass) || joints[i] == BuggyJointName(BuggyJointDriverHandLeft))
            parents[i] = static_cast<int>(i) - (joints[i] == BuggyJointName(BuggyJointGlass) ? 4 : 1);
    }
    return SomWrittenJointModel(joints, positions, parents);
}

// v turned by o.
Triple Turned(const FastOri& o, const Triple& v)
{
    Triple out;
    FastOri::apply(v, o, &out);
    return out;
}

void ExpectNear(const Triple& a, const Triple& b, double tolerance, const char* what)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance) << what;
    EXPECT_NEAR(a.y(), b.y(), tolerance) << what;
    EXPECT_NEAR(a.z(), b.z(), tolerance) << what;
}

std::vector<const WChar*> AllJoints()
{
    std::vector<const WChar*> names;
    for (int j = 0; j < BuggyJointCount; ++j)
        names.push_back(BuggyJointName(j));
    return names;
}

struct BuggyChassisModel : ::testing::Test
{
    BuggyChassisModel() { FidEnableFidsInThread(); }
    ~BuggyChassisModel() override { buggy.reset(); }
    // An operating source of truth whose res member names the chassis (empty: none).
    void make(const char16_t* chassis, bool useParts = true)
    {
        buggy = std::make_unique<Buggy>();
        BuggyTestStartSource(*buggy, rig, env, kBuggy, kOwner, [&](BuggyDasp& member) {
            member.res.chassis = StringIdToStringIdLeaky(GetStringId(chassis));
            member.physProps.useParts = useParts ? 1 : 0;
        });
    }
    void give(const BuggyDasp& member) { BuggyTestGive(*buggy, member); }
    // An operating buggy on the chassis with every joint, seen by the viewer; its viewable face.
    PixViewable* makeViewed(bool useParts = true)
    {
        models.put(u"bg/dune.model", ChassisModel(AllJoints()));
        viewer.renderer = &renderer;
        SetViewer(env, &viewer);
        make(u"bg/dune.model", useParts);
        return static_cast<PixViewable*>(buggy->getInterface(InterfaceStringId<PixViewable>(), 0));
    }
    // World steps, with the model cache past its wait and the manager stepped after each.
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            rig.host().step();
            models.settle();
        }
    }

    VehicleRig rig;
    VirtualQueue vq;
    PixEnvironment* env = rig.sobEnvironment();
    BuggyTestModels models{env, vq};
    RegisteringViewer viewer;
    RecordingRenderer renderer;
    RecordingSoundManager3 speakers;
    std::unique_ptr<Buggy> buggy;
};

TEST_F(BuggyChassisModel, TheNamedModelLoadsWithItsSkeletonAndTheFrameworkGetsItOnceBuilt)
{
    models.put(u"bg/dune.model", ChassisModel(AllJoints()));
    TestLogCapture log(u"Buggy");
    make(u"bg/dune.model");
    BuggyChassis& chassis = buggy->chassis();
    ASSERT_NE(chassis.model(), nullptr);
    EXPECT_EQ(chassis.modelName(), GetStringId(u"bg/dune.model"));
    PartsFramework* parts = buggy->partsFramework();
    ASSERT_NE(parts, nullptr);
    // Not built yet: the framework waits.
    EXPECT_FALSE(chassis.jointsBound());
    EXPECT_EQ(parts->chassisSkeleton(), nullptr);
    run(3);
    ASSERT_TRUE(chassis.jointsBound());
    EXPECT_EQ(parts->chassisSkeleton(), static_cast<PixPartsChassisSkeleton*>(&chassis));
    EXPECT_EQ(parts->chassisModel(), static_cast<PixPartsChassisModel*>(&chassis));
    // The joints in the order written.
    for (int j = 0; j < BuggyJointCount; ++j)
        EXPECT_EQ(chassis.joint(j), j) << j;
    EXPECT_EQ(log.count(u"is missing joint"), 0);
    // The wheels (joints 0 to 3) and the steering wheel (16) make the mask.
    EXPECT_EQ(chassis.jointMask()[0], (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 16));
    EXPECT_EQ(chassis.jointMask()[1], 0u);
    // The framework reads the joints at rest through its face.
    PixPartsChassisSkeleton* nodes = parts->chassisSkeleton();
    ASSERT_EQ(nodes->nodeCount(), static_cast<u32>(BuggyJointCount));
    EXPECT_EQ(std::u16string(nodes->nodeName(9)), u"Driver");
    // (The file keeps positions to about a thousandth.)
    const Triple driver = nodes->nodePosition(9);
    EXPECT_NEAR(driver.x(), 1.0, 2e-3);
    EXPECT_NEAR(driver.y(), 0.5, 2e-3);
    EXPECT_NEAR(driver.z(), -2.25, 2e-3);
    // A frame's pose: the wheel joints where they are given, the others at rest.
    const Triple wheels[4] = {{-0.8, -0.4, -1.1}, {0.8, -0.4, -1.1}, {-0.8, -0.4, 1.1}, {0.8, -0.4, 1.1}};
    ASSERT_TRUE(chassis.framePose(wheels));
    const std::vector<Triple>& posed = chassis.posePositions();
    ASSERT_EQ(posed.size(), static_cast<size_t>(BuggyJointCount));
    for (int w = 0; w < 4; ++w) {
        EXPECT_DOUBLE_EQ(posed[static_cast<size_t>(w)].x(), wheels[w].x()) << w;
        EXPECT_DOUBLE_EQ(posed[static_cast<size_t>(w)].z(), wheels[w].z()) << w;
    }
    EXPECT_NEAR(posed[9].x(), 1.0, 2e-3);
    EXPECT_NEAR(posed[9].z(), -2.25, 2e-3);
    // One level of detail at 100.
    EXPECT_TRUE(parts->chassisModel()->isReady());
    ASSERT_EQ(parts->chassisModel()->lodCount(), 1u);
    EXPECT_NEAR(parts->chassisModel()->lodDistance(0), 100.0, 1e-4);
}

// A frame's pose turns each joint and what lies below it: the hood pitched 90 swings the glass
// below it, the steering wheel yawed 90 swings the driver's left hand; the engine moves by its
// shake, the left door yaws, the front-right wheel sits where given with its turn.
TEST_F(BuggyChassisModel, TheFramePoseTurnsEachJointAndWhatLiesBelowIt)
{
    std::vector<const WChar*> joints = AllJoints();
    models.put(u"bg/dune.model", ChassisModelWithChildren(joints));
    make(u"bg/dune.model");
    run(3);
    BuggyChassis& chassis = buggy->chassis();
    ASSERT_TRUE(chassis.jointsBound());
    std::vector<Triple> rest;
    for (u32 j = 0; j < static_cast<u32>(BuggyJointCount); ++j)
        rest.push_back(chassis.nodePosition(j));
    BuggyChassisPose pose;
    for (int w = 0; w < 4; ++w)
        pose.wheels[w] = Triple(w % 2 == 0 ? -0.8 : 0.8, -0.4, w < 2 ? -1.1 : 1.1);
    pose.wheelTurns[1].setAxisAngle(Triple(0, 1, 0), 90);
    pose.engineShake = Triple(0.05, 0.02, 0);
    pose.steeringYaw = 90;
    pose.hoodPitch = 90;
    pose.doorLeftYaw = -30;
    ASSERT_TRUE(chassis.framePose(pose));
    const std::vector<Triple>& at = chassis.posePositions();
    const std::vector<FastOri>& ori = chassis.poseOrientations();
    ASSERT_EQ(at.size(), static_cast<size_t>(BuggyJointCount));
    const Triple right(1, 0, 0), up(0, 1, 0);
    // A yaw of 90 takes (x, y, z) to (z, y, -x), a pitch of 90 to (x, -z, y).
    Triple hand = rest[BuggyJointDriverHandLeft];
    hand.addScaled(rest[BuggyJointSteeringWheel], -1.0);
    Triple expected = rest[BuggyJointSteeringWheel];
    expected.add(Triple(hand.z(), hand.y(), -hand.x()));
    ExpectNear(at[BuggyJointDriverHandLeft], expected, 1e-5, "hand");
    ExpectNear(Turned(ori[BuggyJointDriverHandLeft], right), Triple(0, 0, -1), 1e-6, "hand axis");
    ExpectNear(at[BuggyJointSteeringWheel], rest[BuggyJointSteeringWheel], 1e-9, "steering wheel");
    Triple glass = rest[BuggyJointGlass];
    glass.addScaled(rest[BuggyJointHood], -1.0);
    expected = rest[BuggyJointHood];
    expected.add(Triple(glass.x(), -glass.z(), glass.y()));
    ExpectNear(at[BuggyJointGlass], expected, 1e-5, "glass");
    ExpectNear(Turned(ori[BuggyJointHood], up), Triple(0, 0, 1), 1e-6, "hood");
    expected = rest[BuggyJointEngine];
    expected.add(Triple(0.05, 0.02, 0));
    ExpectNear(at[BuggyJointEngine], expected, 1e-9, "engine");
    ExpectNear(Turned(ori[BuggyJointEngine], right), right, 0.0, "engine unturned");
    // A yaw of -30 takes right to (cos 30, 0, sin 30).
    ExpectNear(Turned(ori[BuggyJointDoorLeft], right), Triple(0.8660254, 0, 0.5), 1e-6, "left door");
    ExpectNear(Turned(ori[BuggyJointDoorRight], right), right, 0.0, "right door");
    ExpectNear(at[BuggyJointWheelFrontRight], pose.wheels[1], 0.0, "front right");
    ExpectNear(Turned(ori[BuggyJointWheelFrontRight], right), Triple(0, 0, -1), 1e-6, "front right axis");
    ExpectNear(Turned(ori[BuggyJointWheelFrontLeft], right), right, 0.0, "front left axis");
    ExpectNear(at[BuggyJointDriver], rest[BuggyJointDriver], 1e-9, "driver");
}

// A joint the model lacks takes index 0 (here the front-left wheel); the pose does not turn that
// joint for it.
TEST_F(BuggyChassisModel, AMissingJointDoesNotTurnTheJointAtIndexZero)
{
    std::vector<const WChar*> joints;
    for (int j = 0; j < BuggyJointCount; ++j)
        if (j != BuggyJointHood && j != BuggyJointSteeringWheel)
            joints.push_back(BuggyJointName(j));
    models.put(u"bg/dune.model", ChassisModel(joints));
    make(u"bg/dune.model");
    run(3);
    BuggyChassis& chassis = buggy->chassis();
    ASSERT_TRUE(chassis.jointsBound());
    ASSERT_EQ(chassis.joint(BuggyJointHood), 0);
    ASSERT_EQ(chassis.joint(BuggyJointWheelFrontLeft), 0);
    BuggyChassisPose pose;
    pose.hoodPitch = 90;
    pose.steeringYaw = 45;
    ASSERT_TRUE(chassis.framePose(pose));
    ExpectNear(Turned(chassis.poseOrientations()[0], Triple(0, 1, 0)), Triple(0, 1, 0), 0.0, "index 0");
}

// With the buggy's script run the framework reports the chassis the buggy handed it: its nodes,
// materials and levels (the model's one level at 100 m, no vertices without graphics).
TEST_F(BuggyChassisModel, TheFrameworkReportsTheChassisItWasHanded)
{
    models.put(u"bg/dune.model", ChassisModel(AllJoints()));
    auto scripts = std::make_unique<MemScriptAssets>(env, vq.queue());
    scripts->put(u"bg/buggy.zs", "chassisSettings = { chassisId = 'dune' }\n");
    TestLogCapture log(u"Parts");
    make(u"bg/dune.model");
    run(5);
    PartsFramework* parts = buggy->partsFramework();
    ASSERT_NE(parts, nullptr);
    EXPECT_TRUE(parts->chassisLoaded());
    EXPECT_FALSE(parts->chassisReportPending());
    EXPECT_EQ(log.count(u"Chassis Skeleton Nodes:"), 1);
    EXPECT_EQ(log.count(u"--- Node "), BuggyJointCount);
    EXPECT_TRUE(log.has(u"--- Lod 0 of 1 - 100.00 Meters, 0 verts\n", 4));
    EXPECT_DOUBLE_EQ(parts->partDrawDistance(), 100.0);
    buggy.reset();
    DeleteMyFidScriptEngine(env);
    DeleteDefaultScriptFactory(env);
}

TEST_F(BuggyChassisModel, AMissingRequiredJointIsLoggedAndTakesTheRoot)
{
    // No "Driver" (required) and no "Glass" (optional).
    std::vector<const WChar*> joints;
    for (int j = 0; j < BuggyJointCount; ++j)
        if (j != BuggyJointDriver && j != BuggyJointGlass)
            joints.push_back(BuggyJointName(j));
    models.put(u"bg/m001bg.model", ChassisModel(joints));
    TestLogCapture log(u"Buggy");
    // No model named: the default chassis.
    make(u"");
    EXPECT_EQ(buggy->chassis().modelName(), GetStringId(u"bg/m001bg.model"));
    run(3);
    ASSERT_TRUE(buggy->chassis().jointsBound());
    EXPECT_EQ(buggy->chassis().joint(BuggyJointDriver), 0);
    EXPECT_EQ(buggy->chassis().joint(BuggyJointGlass), 0);
    EXPECT_EQ(buggy->chassis().joint(BuggyJointPassenger), BuggyJointPassenger - 1);  // one joint fewer before it
    EXPECT_TRUE(log.has(u"Buggy: 31267 model bg/m001bg.model is missing joint Driver\n", 3));
    EXPECT_EQ(log.count(u"is missing joint"), 1);
}

TEST_F(BuggyChassisModel, AnotherModelNamedReplacesTheChassisAndIsBoundAgain)
{
    models.put(u"bg/dune.model", ChassisModel(AllJoints()));
    std::vector<const WChar*> reversed = AllJoints();
    std::reverse(reversed.begin(), reversed.end());
    models.put(u"bg/racer.model", ChassisModel(reversed));
    make(u"bg/dune.model");
    run(3);
    ASSERT_TRUE(buggy->chassis().jointsBound());
    PixSom* first = buggy->chassis().model();
    // The same model named again changes nothing.
    give(BuggyTestMember(36, u"bg/dune.model"));
    run(1);
    EXPECT_EQ(buggy->chassis().model(), first);
    EXPECT_TRUE(buggy->chassis().jointsBound());

    give(BuggyTestMember(36, u"bg/racer.model"));
    run(1);
    EXPECT_EQ(buggy->chassis().modelName(), GetStringId(u"bg/racer.model"));
    run(3);
    ASSERT_TRUE(buggy->chassis().jointsBound());
    EXPECT_EQ(buggy->chassis().joint(BuggyJointWheelFrontLeft), BuggyJointCount - 1);
    EXPECT_EQ(buggy->chassis().joint(BuggyJointHood), BuggyJointCount - 1 - BuggyJointHood);
    EXPECT_EQ(buggy->partsFramework()->chassisSkeleton(), static_cast<PixPartsChassisSkeleton*>(&buggy->chassis()));
}

TEST_F(BuggyChassisModel, LeavingOperationLetsTheChassisGo)
{
    models.put(u"bg/dune.model", ChassisModel(AllJoints()));
    make(u"bg/dune.model");
    run(3);
    PartsFramework* parts = buggy->partsFramework();
    ASSERT_NE(parts->chassisSkeleton(), nullptr);
    buggy->setRunMode(BuggyFrozen);
    EXPECT_EQ(buggy->chassis().model(), nullptr);
    EXPECT_FALSE(buggy->chassis().jointsBound());
    EXPECT_EQ(parts->chassisSkeleton(), nullptr);
    EXPECT_EQ(parts->chassisModel(), nullptr);
}

TEST_F(BuggyChassisModel, WithoutTheModelFileNothingIsBoundAndTheFrameworkWaits)
{
    make(u"bg/nowhere.model");
    run(5);
    EXPECT_FALSE(buggy->chassis().jointsBound());
    EXPECT_EQ(buggy->partsFramework()->chassisSkeleton(), nullptr);
}

// The res member comes from outside: a name that leaves the resources folder loads nothing.
TEST_F(BuggyChassisModel, AChassisNameLeavingTheResourcesLoadsNothing)
{
    models.files.putFile(u"/secret.model", ChassisModel(AllJoints()));
    models.put(u"bg/dune.model", ChassisModel(AllJoints()));
    make(u"../secret.model");
    run(5);
    EXPECT_FALSE(buggy->chassis().jointsBound());
    EXPECT_EQ(buggy->partsFramework()->chassisSkeleton(), nullptr);
    // A good name afterwards loads as usual.
    give(BuggyTestMember(36, u"bg/dune.model"));
    run(4);
    EXPECT_TRUE(buggy->chassis().jointsBound());
}

TEST_F(BuggyChassisModel, TheFrameworkIsToldTheZoneCheckPosition)
{
    make(u"bg/dune.model");
    PartsFramework* parts = buggy->partsFramework();
    ASSERT_NE(parts, nullptr);
    // The zone check runs on the steps whose low five bits are the doid's.
    run(33);
    const Triple at = buggy->zoneCheckPosition();
    EXPECT_NE(at.z(), 6000000.0);  // taken from the presence
    EXPECT_DOUBLE_EQ(parts->position().x(), at.x());
    EXPECT_DOUBLE_EQ(parts->position().y(), at.y());
    EXPECT_DOUBLE_EQ(parts->position().z(), at.z());
}

// Where the environment has a viewer the buggy registers its viewable at the start of operation;
// the viewer's frame draws the chassis at the chassis ball through the helper's renderer, and
// leaving operation takes the viewable away.
TEST_F(BuggyChassisModel, WithAViewerTheFrameIsDrawnThroughTheViewableHelper)
{
    models.put(u"bg/dune.model", ChassisModel(AllJoints()));
    viewer.renderer = &renderer;
    SetViewer(env, &viewer);
    make(u"bg/dune.model");
    ASSERT_NE(buggy->viewableHelper(), nullptr);
    auto* face = static_cast<PixViewable*>(buggy->getInterface(InterfaceStringId<PixViewable>(), 0));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(viewer.viewable, face);
    EXPECT_EQ(viewer.registrations, 1);
    run(3);
    ASSERT_TRUE(buggy->chassis().jointsBound());
    face->prerender(Triple(0, 0, 0));
    const u64 step = buggy->presenceCurrentStep();
    ASSERT_NE(step, 0u);
    Triple presence;
    double radius = 0.0;
    buggy->presencePositionAt(step, &presence, &radius);
    const ViewerSubviewableDescNode* node = buggy->viewableHelper()->subviewable(0);
    ASSERT_NE(node, nullptr);
    EXPECT_DOUBLE_EQ(node->centre.y(), presence.y());
    EXPECT_DOUBLE_EQ(node->radius, 1.1);  // half the chassis length
    face->render(nullptr);
    // Reset, then the chassis ball's place.
    const Triple at = buggy->physics().poseAt(static_cast<s64>(step)).balls[BuggyBallChassis];
    char expected[96];
    std::snprintf(expected, sizeof expected, "transform %g,%g,%g", at.x(), at.y(), at.z());
    // Between them the antenna, at the chassis ball unturned, with its tip.
    ASSERT_EQ(renderer.shapes.size(), 4u);
    EXPECT_EQ(renderer.shapes[0], "transform 0,0,0 identity s1");
    EXPECT_EQ(renderer.shapes[1], std::string(expected) + " identity s1");
    EXPECT_EQ(renderer.shapes[2].rfind("sphere ", 0), 0u) << renderer.shapes[2];
    EXPECT_EQ(renderer.shapes[3].rfind(expected, 0), 0u) << renderer.shapes[3];

    buggy->setRunMode(BuggyFrozen);
    EXPECT_EQ(buggy->viewableHelper(), nullptr);
    EXPECT_EQ(viewer.viewable, nullptr);
    SetViewer(env, nullptr);
}

// In the domain its factory asks for, as in the program: the chassis comes from the model factory
// and is bound there, and the end of the domain leaves the model asset manager serving the model.
TEST_F(BuggyChassisModel, TheChassisLoadsInTheBuggysOwnDomain)
{
    models.put(u"bg/dune.model", ChassisModel(AllJoints()));
    PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(u"Buggy"));
    ASSERT_NE(f, nullptr);
    const unsigned fid = DefaultFidManager_->newFid(f->diraHeapSize());
    ASSERT_NE(fid, 0u);
    BuggyTestDomainStore store;
    bool bound = false;
    const bool ran = FidGuardedCall(nullptr, [&] {
        void* token = FidPushEntry(fid);
        make(u"bg/dune.model");
        FidPopEntry(token);
        for (int i = 0; i < 4; ++i) {
            token = FidPushEntry(fid);
            rig.host().step();
            FidPopEntry(token);
            models.settle();
        }
        bound = buggy->chassis().jointsBound();
        token = FidPushEntry(fid);
        buggy.reset();
        FidPopEntry(token);
    });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(bound);
    DefaultFidManager_->terminateFid(fid);
    PixSom* again = models.manager->somFactory()->makeSom(GetStringId(u"bg/dune.model"));
    ASSERT_NE(again, nullptr);
    for (int i = 0; i < 3 && !again->isLoaded(); ++i)
        models.settle();
    EXPECT_TRUE(again->isLoaded());
    ASSERT_NE(again->skeleton(0), nullptr);
    again->releaseSom();
    models.manager->step();
}

// A driver seated from the start, with no controls.
struct DriverSeated final : PixBuggyControls
{
    BuggyUiDasp controlsAt(s64) override { return BuggyUiDasp{}; }
    u32 driverSeatStateAt(s64) override { return 3; }
};

// A driver steering half way (heading 0.5) from the start.
struct DriverSteering final : PixBuggyControls
{
    BuggyUiDasp controlsAt(s64) override
    {
        BuggyUiDasp controls{};
        controls.heading = 0.5;
        return controls;
    }
    u32 driverSeatStateAt(s64) override { return 3; }
};

// A drawn frame poses the chassis from the physics: the front wheels steered by heading x 49
// (24.5), the steering wheel three times that (73.5), the rear wheels not steered; their axles
// (which the spin leaves) show it. With a parts framework there is no suspension roll; without
// one each wheel rolls by its compression, the chassis height less the chassis ball's height above
// the wheel, 0.25 giving 13 degrees, the right wheels the other way.
TEST_F(BuggyChassisModel, ADrawnFrameSteersTheFrontWheelsAndTheSteeringWheel)
{
    const double pi = 3.14159265358979323846;
    for (bool useParts : {true, false}) {
        SCOPED_TRACE(useParts ? "parts" : "no parts");
        PixViewable* face = makeViewed(useParts);
        ASSERT_NE(face, nullptr);
        ASSERT_EQ(buggy->partsFramework() != nullptr, useParts);
        DriverSteering steering;
        buggy->setControls(&steering);
        run(22);
        ASSERT_TRUE(buggy->chassis().jointsBound());
        face->render(nullptr);
        const std::vector<FastOri>& ori = buggy->chassis().poseOrientations();
        ASSERT_EQ(ori.size(), static_cast<size_t>(BuggyJointCount));
        const Triple right(1, 0, 0);
        ExpectNear(Turned(ori[BuggyJointSteeringWheel], right), Triple(0.2840153, 0, -0.9588197), 1e-5, "steering");
        const BuggyPose pose = buggy->physics().poseAt(static_cast<s64>(buggy->presenceCurrentStep()));
        const double height = buggy->tuning().physProps.height;
        for (u32 w = 0; w < 4; ++w) {
            Triple above = pose.balls[BuggyBallChassis];
            above.addScaled(pose.balls[BuggyBallFrontLeft + w], -1.0);
            const double c = height - Triple::dotProduct(above, pose.chassis.up);
            double roll = useParts ? 0.0 : (c <= 0 ? 0.0 : c >= 0.25 ? 13.0 : c / 0.25 * 13.0);
            if (w % 2 == 1)
                roll = -roll;
            const double yaw = w < 2 ? 24.5 : 0.0;
            // The axle yawed, then rolled.
            const double cy = std::cos(yaw * pi / 180), sy = std::sin(yaw * pi / 180);
            const double cr = std::cos(roll * pi / 180), sr = std::sin(roll * pi / 180);
            ExpectNear(Turned(ori[w], right), Triple(cy * cr, cy * sr, -sy), 1e-5, "axle");
        }
        buggy.reset();
        SetViewer(env, nullptr);
    }
}

// A driver seated from the start with the nitro bit set or not.
struct NitroDriver final : PixBuggyControls
{
    BuggyUiDasp controlsAt(s64) override
    {
        BuggyUiDasp controls{};
        controls.bits = nitro ? BuggyBitNitro : 0;
        return controls;
    }
    u32 driverSeatStateAt(s64) override { return 3; }
    bool nitro = true;
};

TEST(BuggyEffectsTest, ExhaustSmokeDensityFollowsThePedalAndTheRevolutions)
{
    const struct
    {
        double pedal, ratio, density;
    } cases[] = {{0.0, 0.5, 0.1}, {-0.3, 1.0, 0.1}, {0.5, 0.5, 0.25}, {1.0, 1.0, 0.4}, {0.01, 0.0, 0.1}};
    for (const auto& c : cases)
        EXPECT_NEAR(BuggyExhaustSmokeDensity(c.pedal, c.ratio), c.density, 1e-12) << c.pedal << " " << c.ratio;
}

TEST(BuggyEffectsTest, ARearWheelKicksUpBelowItselfWithItsVelocityWhileItTouches)
{
    const Triple wheel(1, 2, 3), velocity(4, 0, -2), up(0, 1, 0), back(0, 0, 1);
    const struct
    {
        Triple up, back;
        bool touches, spins;
        double along, lift, radius;
        Triple position, velocity;
    } cases[] = {
        {up, back, true, true, 0.5, 0.5, 0.5, {1, 1.5, 3.25}, {4, 0, 18}},
        {up, back, true, false, 0.5, 0.5, 0.5, {1, 1.5, 3.25}, {4, 0, -2}},
        {up, back, false, true, 0.5, 0.5, 0.5, {1, 1.5, 3.25}, {0, 0, 0}},
        {up, back, true, false, 0.0, 0.0, 0.5, {1, 1.4, 3}, {4, 0, -2}},
        {up, back, true, false, 1.0, 1.0, 0.5, {1, 1.6, 3.5}, {4, 0, -2}},
        // Tilted: up along z, back along x; radius 0.4.
        {{0, 0, 1}, {1, 0, 0}, true, true, 0.25, 1.0, 0.4, {1.1, 2, 2.7}, {24, 0, -2}},
    };
    for (const auto& c : cases) {
        const BuggyKickUpPlace k =
            BuggyKickUp(wheel, velocity, c.up, c.back, c.radius, c.touches, c.spins, c.along, c.lift);
        ExpectNear(k.position, c.position, 1e-12, "position");
        ExpectNear(k.velocity, c.velocity, 1e-12, "velocity");
    }
}

// Before each frame the shadow takes the chassis length x 1.3 x 0.5 (2.2 long: 1.43), which the
// shadow widens by its own factor of 1.3 into the radius of its subviewable (1.859).
TEST_F(BuggyChassisModel, TheShadowFollowsTheChassisLength)
{
    PixViewable* face = makeViewed();
    ASSERT_NE(face, nullptr);
    ASSERT_NE(buggy->effects(), nullptr);
    ASSERT_NE(buggy->effects()->shadow(), nullptr);
    ASSERT_NE(buggy->effects()->splatter(), nullptr);
    ASSERT_DOUBLE_EQ(buggy->tuning().physProps.length, 2.2);
    run(25);
    face->prerender(Triple(0, 0, 0));
    const ViewerSubviewableDescNode* node = buggy->viewableHelper()->subviewable(1);
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->radius, 1.859, 1e-9);
    face->render(nullptr);
    buggy->setRunMode(BuggyFrozen);
    SetViewer(env, nullptr);
}

// The kick-ups follow the rear wheels, the first the right one, the second the left.
TEST_F(BuggyChassisModel, TheKickUpsFollowTheRearWheels)
{
    PixViewable* face = makeViewed();
    ASSERT_NE(face, nullptr);
    buggy->setRandom([] { return 0.5; });
    ASSERT_NE(buggy->effects(), nullptr);
    ASSERT_NE(buggy->effects()->kickUp(0), nullptr);
    // The presence shows a step 20 behind the latest: the balls have a state there after 21.
    run(25);
    face->render(nullptr);
    const BuggyPose pose = buggy->physics().poseAt(static_cast<s64>(buggy->presenceCurrentStep()));
    ASSERT_GT(std::fabs(pose.balls[BuggyBallRearRight].x() - pose.balls[BuggyBallRearLeft].x()), 0.5);
    const double r = buggy->tuning().rearWheels.radius;
    ASSERT_GT(r, 0.0);
    const BuggyBall balls[2] = {BuggyBallRearRight, BuggyBallRearLeft};
    for (int i = 0; i < 2; ++i) {
        // Half the radius back and no lift (0.5 x 0.2 - 0.1).
        Triple expected = pose.balls[balls[i]];
        expected.addScaled(pose.chassis.up, -r);
        expected.addScaled(pose.chassis.back, 0.5 * r);
        ExpectNear(buggy->effects()->kickUpPlace(i).position, expected, 1e-9, i == 0 ? "right" : "left");
    }
    buggy->setRunMode(BuggyFrozen);
    SetViewer(env, nullptr);
}

// With a viewer the buggy makes its exhaust smoke (grey, 0.8 s puffs), its skid smoke (black, 2 s)
// and its nitro flames; the flames burn only while the engine runs with the nitro bit set, and a
// drawn frame with the pedal up sets the exhaust smoke's density to 0.1.
TEST_F(BuggyChassisModel, TheNitroFlamesBurnWhileTheEngineRunsWithTheNitroBit)
{
    PixViewable* face = makeViewed();
    ASSERT_NE(face, nullptr);
    BuggyEffects* effects = buggy->effects();
    ASSERT_NE(effects, nullptr);
    const struct
    {
        u32 color;
        double radius, growth, lifespan;
    } smoke[3] = {{0x969696, 0.1, 0.6, 0.8}, {0x969696, 0.1, 0.6, 0.8}, {0, 0.1, 1.0, 2.0}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(effects->smoke(i), nullptr);
        EXPECT_EQ(effects->smoke(i)->color(), smoke[i].color) << i;
        EXPECT_NEAR(effects->smoke(i)->puffInitialRadius(), smoke[i].radius, 1e-9) << i;
        EXPECT_NEAR(effects->smoke(i)->puffRadiusGrowthRate(), smoke[i].growth, 1e-9) << i;
        EXPECT_NEAR(effects->smoke(i)->puffLifespan(), smoke[i].lifespan, 1e-9) << i;
    }
    EXPECT_NEAR(effects->smoke(2)->density(), 0.5, 1e-9);
    NitroDriver driver;
    buggy->setControls(&driver);
    auto engineState = [&] {
        return buggy->physics().poseAt(static_cast<s64>(buggy->presenceCurrentStep())).engine.engineState;
    };
    // Starting: no flames whatever the bit.
    run(22);
    ASSERT_NE(engineState(), 2u);
    face->render(nullptr);
    EXPECT_FALSE(effects->flame(0)->isOn());
    EXPECT_FALSE(effects->flame(1)->isOn());
    EXPECT_NEAR(effects->smoke(0)->density(), 0.1, 1e-9);
    for (int i = 0; i < 300 && engineState() != 2u; ++i)
        run(1);
    ASSERT_EQ(engineState(), 2u);
    face->render(nullptr);
    EXPECT_TRUE(effects->flame(0)->isOn());
    EXPECT_TRUE(effects->flame(1)->isOn());
    driver.nitro = false;
    run(1);
    face->render(nullptr);
    EXPECT_FALSE(effects->flame(0)->isOn());
    EXPECT_FALSE(effects->flame(1)->isOn());
    EXPECT_NEAR(effects->smoke(1)->density(), 0.1, 1e-9);

    buggy->setRunMode(BuggyFrozen);
    EXPECT_EQ(buggy->effects(), nullptr);
    SetViewer(env, nullptr);
}

// With a viewer and a sound manager the buggy makes its sounds with its viewable; a drawn frame
// sets them from the pose: the driver seated, the engine's ignition plays at the presence.
TEST_F(BuggyChassisModel, ADrawnFramePlaysTheEnginesSounds)
{
    models.put(u"bg/dune.model", ChassisModel(AllJoints()));
    viewer.renderer = &renderer;
    SetViewer(env, &viewer);
    SetSoundManager3(env, &speakers);
    make(u"bg/dune.model");
    ASSERT_NE(buggy->sounds(), nullptr);
    ASSERT_EQ(speakers.sources.size(), static_cast<size_t>(BuggySoundCount));
    EXPECT_EQ(speakers.sources[BuggySoundIgnition]->name, u"bg/engine_ignition.ogg");
    DriverSeated seated;
    buggy->setControls(&seated);
    // The source of truth is shown at the current step: the ignition (the first 17 steps) is in
    // view after 5 steps.
    run(5);
    auto* face = static_cast<PixViewable*>(buggy->getInterface(InterfaceStringId<PixViewable>(), 0));
    ASSERT_NE(face, nullptr);
    const u64 step = buggy->presenceCurrentStep();
    ASSERT_EQ(buggy->physics().poseAt(static_cast<s64>(step)).engine.engineState, 0u);  // ignition
    face->render(nullptr);
    const RecordingSoundManager3::Source& ignition = *speakers.sources[BuggySoundIgnition];
    EXPECT_EQ(ignition.plays, 1);
    EXPECT_DOUBLE_EQ(ignition.vol, 0.7);
    EXPECT_DOUBLE_EQ(ignition.range, 100.0);
    const Triple presence = buggy->physics().poseAt(static_cast<s64>(step)).presence;
    EXPECT_DOUBLE_EQ(ignition.at.y(), presence.y());
    // Playing: a second frame does not start it again.
    face->render(nullptr);
    EXPECT_EQ(ignition.plays, 1);
    // Nothing else plays while the engine starts.
    EXPECT_EQ(speakers.played.size(), 1u);

    buggy->setRunMode(BuggyFrozen);
    EXPECT_EQ(buggy->sounds(), nullptr);
    EXPECT_TRUE(speakers.sources[BuggySoundIgnition]->released);
    SetSoundManager3(env, nullptr);
    SetViewer(env, nullptr);
}

// The antenna hangs from the "Antenna00" joint along the joint's up axis: each drawn frame steps
// its six links and draws them relative to the chassis ball as five grey lines, with a red-brown
// ball of radius 0.04 at the tip. Standing still it straightens to its length, 0.3, along the
// axis. A script that hides it leaves no antenna to draw.
TEST_F(BuggyChassisModel, TheAntennaHangsFromItsJointAndIsDrawnAsAGreyStripWithItsTip)
{
    PixViewable* face = makeViewed();
    ASSERT_NE(face, nullptr);
    run(22);
    ASSERT_TRUE(buggy->chassis().jointsBound());
    ASSERT_NE(buggy->antenna(), nullptr);
    for (int i = 0; i < 60; ++i)
        face->render(nullptr);
    renderer.primitives.clear();
    renderer.state.clear();
    renderer.shapes.clear();
    face->render(nullptr);
    const BuggyPose pose = buggy->physics().poseAt(static_cast<s64>(buggy->presenceCurrentStep()));
    // The joint's place in the model, (0.1 (a + 1), 0.5, -0.25 a) for its index a, in the chassis
    // axes and relative to the chassis ball.
    const double a = BuggyJointAntenna;
    Triple anchor(0, 0, 0);
    anchor.addScaled(pose.chassis.right, 0.1 * (a + 1));
    anchor.addScaled(pose.chassis.up, 0.5);
    anchor.addScaled(pose.chassis.back, -0.25 * a);
    std::vector<RecordingRenderer::Primitive> lines;
    for (const RecordingRenderer::Primitive& p : renderer.primitives)
        if (p.kind == 'l')
            lines.push_back(p);
    ASSERT_EQ(lines.size(), 5u);
    // The model keeps its joints to about a millimetre.
    ExpectNear(lines[0].points[0], anchor, 2e-3, "anchor");
    const Triple root = lines[0].points[0];
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        Triple from = root, to = root;
        from.addScaled(pose.chassis.up, 0.06 * static_cast<double>(k));
        to.addScaled(pose.chassis.up, 0.06 * static_cast<double>(k + 1));
        ExpectNear(lines[k].points[0], from, 1e-6, "from");
        ExpectNear(lines[k].points[1], to, 1e-6, "to");
        EXPECT_EQ(lines[k].red, 94);
        EXPECT_EQ(lines[k].green, 94);
        EXPECT_EQ(lines[k].blue, 94);
    }
    ASSERT_FALSE(renderer.state.empty());
    EXPECT_EQ(std::count(renderer.state.begin(), renderer.state.end(), "colour 128 64 64"), 1);
    ASSERT_FALSE(renderer.shapes.empty());
    Triple tip = root;
    tip.addScaled(pose.chassis.up, 0.3);
    ExpectNear(lines[4].points[1], tip, 1e-6, "tip");
    tip = lines[4].points[1];
    char expected[96];
    std::snprintf(expected, sizeof expected, "sphere %g,%g,%g r0.04 5 5", tip.x(), tip.y(), tip.z());
    EXPECT_EQ(std::count(renderer.shapes.begin(), renderer.shapes.end(), std::string(expected)), 1);
    // In the world, the tip stands above the chassis ball.
    Triple world = tip;
    world.add(pose.balls[BuggyBallChassis]);
    ExpectNear(buggy->antenna()->link(BuggyAntennaLinks - 1), world, 1e-6, "tip");
    buggy.reset();

    auto scripts = std::make_unique<MemScriptAssets>(env, vq.queue());
    scripts->put(u"bg/buggy.zs", "chassisSettings = { chassisId = 'dune', hideAntenna = 1 }\n");
    face = makeViewed();
    run(22);
    EXPECT_EQ(buggy->antenna(), nullptr);
    renderer.primitives.clear();
    face->render(nullptr);
    EXPECT_TRUE(std::none_of(renderer.primitives.begin(), renderer.primitives.end(),
                             [](const RecordingRenderer::Primitive& p) { return p.kind == 'l'; }));
    buggy.reset();
    DeleteMyFidScriptEngine(env);
    DeleteDefaultScriptFactory(env);
    SetViewer(env, nullptr);
}

TEST_F(BuggyChassisModel, WithoutAViewerNoViewableIsMade)
{
    SetSoundManager3(env, &speakers);
    make(u"bg/dune.model");
    EXPECT_EQ(buggy->viewableHelper(), nullptr);
    EXPECT_EQ(buggy->sounds(), nullptr);
    EXPECT_TRUE(speakers.sources.empty());
    SetSoundManager3(env, nullptr);
}

}  // namespace
