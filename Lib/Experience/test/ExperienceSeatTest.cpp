// Seat geometry: seats at their model nodes on a placed prop, the rider blurred in and out through
// the seat's requests, timed node moves and turns, standing, ejection on pick-up, another master
// taking the rider away, and the cylinder that keeps real bodies out of a taken seat.
#include "ExperienceRig.h"

#include "Animation/PixAnimationPoseSource.h"
#include "Av3/PixHumanoidPoseAdvisor.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "PlaneTerrain/PlaneTerrain.h"
#include "Roviv/RovivSimpleObject.h"
#include "Skel/Skeleton.h"
#include "Sui/PixSuiGoalOrientationAdvisor.h"
#include "TimeApi/WobClock.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "Zamta/InterfaceStringId.h"

#include "ExpectTriple.h"
#include "RovivTestTesters.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class ExperienceSeatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (ExperienceCopy* c : {&two.sob, &two.clone}) {
            c->model.place(u"slot00", 10, Triple(2, 0, 0));
            c->model.place(u"slot01", 11, Triple(0, 0, 3));
            c->model.place(u"stage", 20, Triple(5, 0, 0));
            c->framework->setModelSource(&c->model);
            c->framework->setRootPosition(Triple(100, 0, 0));
        }
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
    }

    void seat(int slot, u64 who, s64 step) { two.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(step)); }
    // Pilot A seated in slot 0, and a face of his controller as his body asks for it.
    template <class Face>
    Face* seatedRidersFace()
    {
        seat(0, ExperiencePilotA, two.now() + 2);
        two.steps(30);
        ExperienceTestRider* rider = two.cloneWorld.rider(ExperiencePilotA);
        if (!rider || !rider->details)
            return nullptr;
        return static_cast<Face*>(
            rider->details->detailsAt(two.now())->detailsQueryInterface(InterfaceStringId<Face>(), -1));
    }

    ExperienceTwoCopies two;
};

TEST_F(ExperienceSeatTest, SeatsStandAtTheirNodesOnThePlacedProp)
{
    ExperienceFramework1* f = two.clone.framework;
    ExpectTriple(f->slot(0)->worldPosition(), 102, 0, 0, 1e-12);
    ExpectTriple(f->slot(1)->worldPosition(), 100, 0, 3, 1e-12);
    // Turned half round, the prop carries its seats along.
    FastOri half = FastOri::identity();
    half.yaw(180.0);
    f->setRootOrientation(half);
    ExpectTriple(f->slot(0)->worldPosition(), 98, 0, 0, 1e-6);
    ExpectTriple(f->slot(1)->worldPosition(), 100, 0, -3, 1e-6);
}

TEST_F(ExperienceSeatTest, TheRiderBlursFromWhereItStoodIntoTheSeatAndOutToTheLeavePoint)
{
    const s64 joinStep = two.now() + 10;
    seat(0, ExperiencePilotA, joinStep);
    two.steps(12);
    ExperienceTestRider* rider = two.cloneWorld.rider(ExperiencePilotA);
    Triple p;
    ASSERT_TRUE(rider->seatPoint(joinStep, &p));
    // From where it stood (1, 0, 1) at the join step to the seat (102, 0, 0) 20 steps later.
    EXPECT_NEAR(p.x(), 1.0, 1e-6);
    EXPECT_NEAR(p.z(), 1.0, 1e-6);
    // It glides over the first half and holds at the seat for the second.
    ASSERT_TRUE(rider->seatPoint(joinStep + 5, &p));
    EXPECT_NEAR(p.x(), 51.5, 1e-9);
    EXPECT_NEAR(p.z(), 0.5, 1e-9);
    ASSERT_TRUE(rider->seatPoint(joinStep + 10, &p));
    ExpectTriple(p, 102, 0, 0, 1e-9);
    ASSERT_TRUE(rider->seatPoint(joinStep + 3, &p));
    EXPECT_GT(p.x(), 1.0);
    EXPECT_LT(p.x(), 102.0);
    ASSERT_TRUE(rider->seatPoint(joinStep + 20, &p));
    ExpectTriple(p, 102, 0, 0, 1e-9);
    EXPECT_EQ(two.clone.framework->slot(0)->teleblurKind(), ExperienceSlot::BlurJoin);
    two.steps(30);
    ASSERT_TRUE(rider->seatPoint(two.now(), &p));
    ExpectTriple(p, 102, 0, 0, 1e-9);

    // The leave blur runs over the last 12 steps before the leave step, to the move-on-leave point.
    two.clone.framework->experienceControls()->setMoveOnLeave(0, 0, 0, -2);
    const s64 leaveStep = two.now() + 40;
    seat(0, 0, leaveStep);
    two.steps(10);
    ASSERT_TRUE(rider->seatPoint(leaveStep - 13, &p));
    ExpectTriple(p, 102, 0, 0, 1e-9);
    ASSERT_TRUE(rider->seatPoint(leaveStep + 1, &p));
    ExpectTriple(p, 102, 0, -2, 1e-9);
    ASSERT_TRUE(rider->seatPoint(leaveStep - 9, &p));
    EXPECT_LT(p.z(), 0.0);
    EXPECT_GT(p.z(), -2.0);
    EXPECT_EQ(two.clone.framework->slot(0)->teleblurKind(), ExperienceSlot::BlurLeave);
}

TEST_F(ExperienceSeatTest, ATimedMoveCarriesTheAvatarToANodeAndTellsTheControllerOnce)
{
    seat(0, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    PixExperienceControls* c = two.clone.framework->experienceControls();
    c->moveAvatarToNode(0, u"stage", 0, 0, 0.5, 0, 30);
    ExperienceSlot* s = two.clone.framework->slot(0);
    EXPECT_TRUE(s->nodeMoving(two.now()));
    EXPECT_FALSE(s->atHome());
    two.steps(15);
    EXPECT_GT(c->nodeOffsetX(0), 0.0);
    EXPECT_LT(c->nodeOffsetX(0), 3.0);
    EXPECT_TRUE(two.clone.controller.only("moved").empty());
    two.steps(16);
    // The stage lies 3 beyond the seat; the offset is taken in the node's frame.
    EXPECT_NEAR(c->nodeOffsetX(0), 3.0, 1e-6);
    EXPECT_NEAR(c->nodeOffsetZ(0), 0.5, 1e-6);
    EXPECT_EQ(two.clone.controller.only("moved"), std::vector<std::string>{"moved 0 161 pilot @" + std::to_string(two.now() - 1)});
    Triple p;
    FastOri o;
    s->seatPointInWorld(false, &p, &o);
    ExpectTriple(p, 105, 0, 0.5, 1e-6);

    c->returnAvatarToHomeNode(0, 15);
    two.steps(20);
    EXPECT_NEAR(c->nodeOffsetX(0), 0.0, 1e-6);
    EXPECT_TRUE(s->atHome());
    EXPECT_EQ(two.clone.controller.only("moved").size(), 2u);
}

TEST_F(ExperienceSeatTest, AMoveWithoutTheRidersSkeletonIsClearedAtOnce)
{
    two.clone.framework->experienceControls()->moveAvatarToNode(1, u"stage", 0, 0, 0, 0, 30);
    EXPECT_FALSE(two.clone.framework->slot(1)->nodeMoving(two.now()));
    EXPECT_NEAR(two.clone.framework->experienceControls()->nodeOffsetX(1), 5.0, 1e-9);
}

TEST_F(ExperienceSeatTest, TurnsSweepTheShortOrTheLongWayAndEndAtTheTarget)
{
    struct Case
    {
        int mode;
        double at5;  // the heading 5 of 20 steps in, not eased
    };
    const Case cases[] = {
        {ExperienceTurnShortest, 355.0},  // 350 up through 360 to 370, then 10
        {ExperienceTurnRight, 355.0},
        {ExperienceTurnLongest, 265.0},   // 350 down through 180 to 10
        {ExperienceTurnLeft, 265.0},
    };
    for (const Case& c : cases) {
        ExperienceSlot* s = two.clone.framework->slot(0);
        double h = 0.0;
        s->beginTurn(ExperienceTurnRight, false, 1, 0, 350.0);
        s->turnAngleAt(two.now() + 2, &h);
        ASSERT_EQ(h, 350.0);
        s->beginTurn(c.mode, false, 20, 0, 10.0);
        EXPECT_TRUE(s->turnAngleAt(two.now() + 5, &h));
        EXPECT_NEAR(h, c.at5, 1e-9) << c.mode;
        EXPECT_TRUE(s->turnAngleAt(two.now() + 20, &h));
        EXPECT_EQ(h, 10.0);
    }
    // Eased: slow at both ends, half way at the middle; 360 answers false.
    ExperienceSlot* s = two.clone.framework->slot(0);
    double h = 0.0;
    s->beginTurn(ExperienceTurnRight, false, 1, 0, 350.0);
    s->turnAngleAt(two.now() + 2, &h);
    s->beginTurn(ExperienceTurnShortest, true, 20, 0, 10.0);
    EXPECT_FALSE(s->turnAngleAt(two.now() + 10, &h));
    EXPECT_NEAR(h, 360.0, 1e-9);
    s->turnAngleAt(two.now() + 2, &h);
    EXPECT_NEAR(h, 350.0 + 20.0 * (std::sin((0.1 - 0.5) * M_PI) + 1.0) / 2.0, 1e-9);
}

TEST_F(ExperienceSeatTest, StandingWithoutAFloorTakesTheFullProbeDistance)
{
    two.cloneWorld.heights[ExperiencePilotA] = 0.8;
    seat(0, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    PixExperienceControls* c = two.clone.framework->experienceControls();
    c->setStanding(0, true, true, true);
    ExperienceSlot* s = two.clone.framework->slot(0);
    EXPECT_TRUE(s->standing());
    // Nothing below: the probe gives its maximum 5.0, the point moves along the up direction by
    // 0.8 - 5.0.
    EXPECT_NEAR(c->nodeOffsetY(0), -4.2, 1e-9);
    EXPECT_EQ(s->standingRecheck(), two.now() + 150);
    // Re-checks come 150, 300, 600 and 1200 steps apart while nothing moves.
    s64 last = s->standingRecheck();
    for (const s64 gap : {300, 600, 1200}) {
        while (two.now() <= last)
            two.steps(1);
        EXPECT_EQ(s->standingRecheck(), two.now() + gap) << gap;
        last = s->standingRecheck();
    }
    while (two.now() <= last)
        two.steps(1);
    EXPECT_EQ(s->standingRecheck(), 0);
    c->setStanding(0, false, false, false);
    EXPECT_NEAR(c->nodeOffsetY(0), 0.0, 1e-9);
}

// A seat set standing while empty stands its rider once it takes him.
TEST_F(ExperienceSeatTest, ASeatSetStandingBeforeTheJoinStandsTheRiderWhenItTakesHim)
{
    two.cloneWorld.heights[ExperiencePilotA] = 0.8;
    PixExperienceControls* c = two.clone.framework->experienceControls();
    c->setStanding(0, true, false, false);
    EXPECT_NEAR(c->nodeOffsetY(0), 0.0, 1e-9) << "nobody to stand yet";
    seat(0, ExperiencePilotA, two.now() + 10);
    two.steps(30);
    ASSERT_EQ(two.clone.framework->slot(0)->riderDoid(), ExperiencePilotA);
    // No floor below: the probe's maximum 5.0, the point moves up by 0.8 - 5.0.
    EXPECT_NEAR(c->nodeOffsetY(0), -4.2, 1e-9);
}

TEST_F(ExperienceSeatTest, StandingOnAFloorKeepsTheParticipantsHeightAboveIt)
{
    RovivTestPlane floor;
    floor.offset = -0.5;  // half a metre below the seat
    RovivTestDirectory space;
    space.shapes.push_back(&floor);
    two.clone.services.presences = &space;
    two.clone.framework->setServices(two.clone.services);
    two.cloneWorld.heights[ExperiencePilotA] = 0.8;
    seat(0, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    two.clone.framework->experienceControls()->setStanding(0, true, false, false);
    // 0.8 above the floor: 0.3 above the seat (the probe keeps 0.001 off the surface).
    EXPECT_NEAR(two.clone.framework->experienceControls()->nodeOffsetY(0), 0.3 + 0.001, 1e-9);
    two.clone.framework->experienceControls()->setStanding(0, false, false, false);
    EXPECT_NEAR(two.clone.framework->experienceControls()->nodeOffsetY(0), 0.0, 1e-9);
}

TEST_F(ExperienceSeatTest, PickingThePropUpEjectsEveryMemberOnTheSourceOfTruth)
{
    seat(0, ExperiencePilotA, two.now() + 2);
    seat(1, ExperiencePilotB, two.now() + 2);
    two.steps(30);
    TestLogCapture log(u"Experience");
    two.sob.framework->setCarriedState(3);
    two.clone.framework->setCarriedState(3);
    two.steps(1);
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, 0u);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0u);
    EXPECT_EQ(static_cast<s64>(two.sob.framework->warehouse().slot[0].step), two.now());
    EXPECT_TRUE(log.has(u"ExperienceFramework 20480: ejecting av 161 because I am being picked up\n"));
    EXPECT_EQ(two.clone.framework->warehouse().slot[0].who, ExperiencePilotA);  // clones only follow
    two.steps(5);
    EXPECT_EQ(two.clone.framework->slot(0)->occupant(), 0u);
}

// Another master taking the rider's placement.
class Thief final : public PixDinMaster
{
public:
    u64 dinIdentifier() override { return 7; }
    u64 suggestedDelay(u32, u64) override { return 0; }
    void lostSlave(u32, u64) override {}
    void requestEnded(u32) override {}
    void activeAt(u64, u32) override {}
};

TEST_F(ExperienceSeatTest, AnotherMasterTakingTheRiderEmptiesTheSeatAtItsStep)
{
    seat(0, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    ASSERT_EQ(two.sob.framework->avInSlot(0), ExperiencePilotA);
    Thief thief;
    DinRequestDesc d;
    d.master = &thief;
    d.cookie = 1;
    d.start = static_cast<u64>(two.now() + 4);
    d.priority = 3;
    DinSlaveRequest* taken = nullptr;
    ASSERT_EQ(two.world.rider(ExperiencePilotA)->faces[0].addRequest(d, &taken), 0);
    ASSERT_NE(taken, nullptr);
    // The seat's three requests end where the other one starts, and the seat empties there.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().end, d.start) << n;
    two.steps(1);
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].who, 0u);
    EXPECT_EQ(two.sob.framework->warehouse().slot[0].step, d.start);
    two.steps(5);
    EXPECT_EQ(two.clone.framework->slot(0)->occupantStep(), d.start);
    two.world.rider(ExperiencePilotA)->faces[0].deleteRequest(taken);
}

TEST_F(ExperienceSeatTest, ARiderWhoseChannelsRefuseIsNotSeatedAndTriedAgain)
{
    two.cloneWorld.rider(ExperiencePilotA)->refuse = true;
    seat(0, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    EXPECT_EQ(two.clone.framework->avInSlot(0), 0u);
    EXPECT_TRUE(two.clone.controller.only("startJoin").empty());
    two.cloneWorld.rider(ExperiencePilotA)->refuse = false;
    two.steps(1);
    EXPECT_EQ(two.clone.framework->avInSlot(0), ExperiencePilotA);
}

// The seated body asks its controller how to pose: its feet meet the ground only while the seat
// stands it with the stand flag, and its root moves while a node move runs.
TEST_F(ExperienceSeatTest, TheRidersPoseAdviceFitsTheFeetWhileStandingAndMovesTheRootDuringANodeMove)
{
    auto* advisor = seatedRidersFace<PixHumanoidPoseAdvisor>();
    ASSERT_NE(advisor, nullptr);
    EXPECT_EQ(static_cast<PixHumanoidPoseAdvisor*>(two.clone.framework->slot(0)->queryInterface(
                  InterfaceStringId<PixHumanoidPoseAdvisor>(), 0)),
              advisor);
    EXPECT_EQ(two.clone.framework->slot(0)->queryInterface(InterfaceStringId<PixHumanoidPoseAdvisor>(), 1), nullptr);
    EXPECT_TRUE(advisor->acceptsAvatar(two.now()));
    EXPECT_EQ(advisor->objectState(two.now()), 0u);

    PixExperienceControls* c = two.clone.framework->experienceControls();
    struct Case
    {
        bool standing, stand;
        bool feet;
    };
    for (const Case& k : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true},
                          Case{false, true, false}}) {
        c->setStanding(0, k.standing, k.stand, false);
        EXPECT_EQ(advisor->allowsFeetFitting(two.now()), k.feet) << k.standing << k.stand;
    }
    c->setStanding(0, false, false, false);

    EXPECT_FALSE(advisor->movesRoot(two.now()));
    const s64 start = two.now();
    c->moveAvatarToNode(0, u"stage", 0, 0, 0, 0, 30);
    EXPECT_TRUE(advisor->movesRoot(start));
    EXPECT_TRUE(advisor->movesRoot(start + 15));
    EXPECT_FALSE(advisor->movesRoot(start - 1));
    two.steps(40);
    EXPECT_FALSE(advisor->movesRoot(two.now()));
}

// Without an animation the rider's pose is turned by the seat's turn (by minus its heading) and,
// outside a blur, moved to the seat point: the root joint carries both.
TEST_F(ExperienceSeatTest, TheSeatsTurnAndSeatPointShapeTheRootOfTheRidersPose)
{
    auto* source = seatedRidersFace<PixAnimationPoseSource>();
    ASSERT_NE(source, nullptr);
    FastOri joints[1];
    SkeletonPose pose{};
    pose.numJoints = 1;
    pose.jointOrientations = joints;
    auto posed = [&](Triple root) {
        joints[0] = FastOri::identity();
        pose.rootJointPosition = root;
        source->setPose(two.now(), 0.0, &pose);
    };
    posed(Triple(1, 1, 0));
    ExpectTriple(pose.rootJointPosition, 1, 1, 0, 1e-12);

    // Turned half round: the root joint's offset and facing turn with it.
    two.clone.framework->slot(0)->beginTurn(ExperienceTurnRight, false, 1, 0, 180.0);
    two.steps(3);
    posed(Triple(1, 1, 0));
    ExpectTriple(pose.rootJointPosition, -1, 1, 0, 1e-9);
    Triple facing;
    FastOri::apply(Triple(1, 0, 0), joints[0], &facing);
    ExpectTriple(facing, -1, 0, 0, 1e-6);

    // Moved to the stage, 3 beyond the seat and 0.5 aside: the seat point is added after the turn.
    two.clone.framework->experienceControls()->moveAvatarToNode(0, u"stage", 0, 0, 0.5, 0, 30);
    two.steps(40);
    posed(Triple(1, 1, 0));
    ExpectTriple(pose.rootJointPosition, 2, 1, 0.5, 1e-6);
}

// The seated avatar's head gaze keeps within the controller's limits, pitch then heading, upper
// bound first; a momentum of 0 or below asks for the other mode.
TEST(ExperienceSeatGazeTest, TheSeatAdvisesTheHeadGazeLimitsOfTheControllersGlobals)
{
    struct Case
    {
        double momentum;
        u32 mode;
    };
    for (const Case& k : {Case{0.5, 1}, Case{0.0, 3}, Case{-1.0, 3}}) {
        ExperienceTwoCopies two;
        for (ExperienceCopy* copy : {&two.sob, &two.clone}) {
            copy->scripts.globals["MinHeadPitch"] = {-30};
            copy->scripts.globals["MaxHeadPitch"] = {40};
            copy->scripts.globals["MinHeadHeading"] = {-70};
            copy->scripts.globals["MaxHeadHeading"] = {60};
            copy->scripts.globals["AvatarGazeMomentumMultiplier"] = {k.momentum};
        }
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
        auto* advisor = static_cast<PixSuiGoalOrientationAdvisor*>(
            two.clone.framework->slot(0)->queryInterface(InterfaceStringId<PixSuiGoalOrientationAdvisor>(), 0));
        ASSERT_NE(advisor, nullptr);
        EXPECT_EQ(two.clone.framework->slot(0)->queryInterface(InterfaceStringId<PixSuiGoalOrientationAdvisor>(), 1),
                  nullptr);
        SuiGoalOrientationOutput advice;
        advice.clear();
        ASSERT_TRUE(advisor->goalOrientationAdvice(&advice));
        EXPECT_EQ(advice.type_, SuiGoalOrientationAdviceAvRelativeLimits);
        EXPECT_EQ(advice.flags, k.mode) << k.momentum;
        EXPECT_EQ(advice.maxPitchLimit, 40.0);
        EXPECT_EQ(advice.minPitchLimit, -30.0);
        EXPECT_EQ(advice.maxHeadingLimit, 60.0);
        EXPECT_EQ(advice.minHeadingLimit, -70.0);
        EXPECT_EQ(advice.momentumMultiplier, k.momentum);
    }
}

}  // namespace

namespace {

// A taken seat keeps other bodies out with an upright cylinder of height 2.0 and radius 0.35
// centred on the seat (class 4).
class ExperienceSeatCollisionTest : public ExperienceSeatTest
{
protected:
    void SetUp() override
    {
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&two.host.clock()));
        SetWobPresenceDirectory(env->environment(), db->wobPresenceDirectory());
        two.clone.services.presences = db->wobPresenceDirectory();
        ExperienceSeatTest::SetUp();
        two.clone.framework->setServices(two.clone.services);
        two.steps(1);
        ASSERT_TRUE(two.clone.framework->slot(0)->presenceRegistered());
    }
    void TearDown() override
    {
        if (ground)
            ground->deleteMe();
        two.clone.framework->releaseSubthob();
        two.clone.framework = nullptr;
        db->deleteMe();
        env->deleteMe();
    }

    PixRovivCollTester* tester(int slot)
    {
        return static_cast<PixRovivCollTester*>(two.clone.framework->slot(slot)->presence()->presenceQueryInterface(
            InterfaceStringId<PixRovivCollTester>(), 0));
    }

    // A real item of class 1 (radius 0.1) let go at a point with a velocity; the steps run the
    // experience and the item together.
    struct Item
    {
        explicit Item(ExperienceSeatCollisionTest* t) : test(t)
        {
            o->setPresenceDirectory(test->db->wobPresenceDirectory());
            o->setCollisionClass(1);
            o->subthob()->setEnvironment(test->env->environment());
            o->subthob()->setDoid(0x77);
            o->subthob()->setDiraType(1);
            o->subthob()->setRunMode(RunModeOperating);
        }
        ~Item() { o->subthob()->releaseSubthob(); }
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;
        void letGo(const Triple& at, const Triple& velocity) { o->setPosVel(test->two.now(), at, velocity); }
        // The path, one position per step.
        std::vector<Triple> run(int steps)
        {
            std::vector<Triple> path;
            for (int i = 0; i < steps; ++i) {
                test->two.steps(1);
                o->subthob()->step();
                Triple p;
                o->posVelSource()->positionAt(&p, test->two.now());
                path.push_back(p);
            }
            return path;
        }
        ExperienceSeatCollisionTest* test;
        PoxRovivSimpleObject* o = NewRovivSimpleObject();
    };

    // The flat terrain's ground (its air gives the items their weight), the prop standing on it
    // with its seats 1.0 above.
    void standOnTheGround()
    {
        ground = NewPlaneTerrain();
        ground->setEnvironment(env->environment());
        ground->setRunMode(RunModeOperating);
        two.clone.framework->setRootPosition(Triple(100, PlaneTerrainGroundY + 1.0, 0));
        two.steps(1);
    }

    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    PoxPlaneTerrain* ground = nullptr;
};

TEST_F(ExperienceSeatCollisionTest, TheSeatsTesterIsClassFourOfTheExperienceKnownThroughTheLatency)
{
    PixRovivCollTester* t = tester(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->collisionClass(), 4u);
    EXPECT_EQ(t->collTesterId(), 20480u);
    EXPECT_EQ(t->knownThroughStep(), two.now() + 3);
    EXPECT_EQ(t->collResponder(), nullptr);
    EXPECT_NE(tester(0), tester(1));
    // Only asked with index 0 or below.
    EXPECT_EQ(two.clone.framework->slot(0)->presence()->presenceQueryInterface(InterfaceStringId<PixRovivCollTester>(), 1),
              nullptr);
}

TEST_F(ExperienceSeatCollisionTest, ASphereMeetsTheCylinderOnlyWhileTheSeatIsTaken)
{
    const s64 joinStep = two.now() + 10;
    seat(0, ExperiencePilotA, joinStep);
    two.steps(40);
    ExperienceSlot* s = two.clone.framework->slot(0);
    ASSERT_EQ(s->occupant(), ExperiencePilotA);
    ExpectTriple(s->worldPosition(), 102, 0, 0, 1e-12);
    ASSERT_NE(tester(0), nullptr);
    struct Case
    {
        Triple centre;
        double radius;
        bool hit;
        Triple normal;
        Triple pushedTo;  // the contact point moved out by the radius
    } cases[] = {
        {{102.64, 0, 0}, 0.3, true, {1, 0, 0}, {102.65 + 1e-12 * 0.3, 0, 0}},  // side, 0.01 deep
        {{102.66, 0, 0}, 0.3, false, {}, {}},                                  // side, 0.01 short
        {{102, 0.5, -0.44}, 0.1, true, {0, 0, -1}, {102, 0.5, -0.45 - 1e-13}},  // other side
        {{102, 1.09, 0}, 0.1, true, {0, 1, 0}, {102, 1.1 + 1e-13, 0}},         // top cap
        {{102, 1.11, 0}, 0.1, false, {}, {}},                                  // above
        {{102, -1.09, 0}, 0.1, true, {0, -1, 0}, {102, -1.1 - 1e-13, 0}},      // bottom cap
        {{102.1, 0, 0}, 0.1, true, {1, 0, 0}, {102.45 + 1e-13, 0, 0}},          // wholly inside
    };
    for (const Case& c : cases) {
        RovivBallContactState state;
        state.step = two.now();
        state.positionBefore = c.centre;
        state.contactRadius = c.radius;
        tester(0)->addContacts(&state, state.slots, RovivContactSlotCount);
        const RovivContactSlot& k = state.slots[0];
        SCOPED_TRACE(c.centre.x());
        SCOPED_TRACE(c.centre.y());
        ASSERT_EQ(k.kind != RovivContactFree, c.hit);
        if (!c.hit)
            continue;
        EXPECT_EQ(state.slots[1].kind, RovivContactFree);
        EXPECT_EQ(k.other, s->presence());
        ExpectTriple(k.normal, c.normal.x(), c.normal.y(), c.normal.z(), 1e-12);
        ExpectTriple(k.velocity, 0, 0, 0, 0);
        EXPECT_EQ(k.staticFriction, 0.75);
        EXPECT_EQ(k.kineticFriction, 0.7);
        EXPECT_EQ(k.bounce, 0.3);
        EXPECT_EQ(k.flag1, 0);
        EXPECT_EQ(k.flag2, 0);
        ExpectTriple(k.corrected, c.pushedTo.x(), c.pushedTo.y(), c.pushedTo.z(), 1e-12);
    }

    // Taken from the join step + 20, and after a leave up to and including its step.
    auto touches = [&](s64 step) {
        RovivBallContactState state;
        state.step = step;
        state.positionBefore = Triple(102.3, 0, 0);
        state.contactRadius = 0.1;
        tester(0)->addContacts(&state, state.slots, RovivContactSlotCount);
        return state.slots[0].kind != RovivContactFree;
    };
    EXPECT_FALSE(touches(joinStep + 19));
    EXPECT_TRUE(touches(joinStep + 20));
    const s64 leaveStep = two.now() + 10;
    seat(0, 0, leaveStep);
    two.steps(5);
    ASSERT_EQ(s->occupant(), 0u);
    EXPECT_TRUE(touches(leaveStep));
    EXPECT_FALSE(touches(leaveStep + 1));
    // A seat nobody took never collides.
    EXPECT_FALSE(two.clone.framework->slot(1)->takenAt(two.now()));
}

TEST_F(ExperienceSeatCollisionTest, AnItemDroppedOnATakenSeatRestsOnItsTopAndFallsThroughAnEmptyOne)
{
    standOnTheGround();
    const double g = PlaneTerrainGroundY;
    ExpectTriple(two.clone.framework->slot(0)->worldPosition(), 102, g + 1.0, 0, 1e-9);
    // Let go 4 above the ground over the seat: after 24 steps an item that met nothing is below the
    // top (a taken seat holds it at 2.1) and not yet on the ground.
    auto fallsThrough = [&] {
        Item item(this);
        item.letGo(Triple(102, g + 4, 0), Triple(0, 0, 0));
        const std::vector<Triple> path = item.run(24);
        EXPECT_LT(path.back().y() - g, 2.1 - 0.3);
        EXPECT_GT(path.back().y() - g, 0.2);
        EXPECT_NEAR(path.back().x(), 102.0, 1e-3);
    };
    // Nobody seated: through the seat.
    fallsThrough();
    seat(0, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    ASSERT_TRUE(two.clone.framework->slot(0)->takenAt(two.now()));
    {
        Item item(this);
        item.letGo(Triple(102, g + 4, 0), Triple(0, 0, 0));
        const std::vector<Triple> path = item.run(90);
        // On the top cap, 1.0 above the seat, plus the item's radius 0.1.
        EXPECT_NEAR(path.back().y() - g, 2.1, 0.02);
        EXPECT_NEAR(path.back().x(), 102.0, 0.02);
        EXPECT_NEAR(path.back().z(), 0.0, 0.02);
    }
    {
        // Thrown at the side at 3 m/s (0.1 a step), the item is pushed back out of the cylinder
        // (0.35 plus its 0.1) after at most one step inside.
        Item item(this);
        item.letGo(Triple(103, g + 1.5, 0), Triple(-3, 0, 0));
        const std::vector<Triple> path = item.run(16);
        double nearest = 1e9;
        for (const Triple& p : path)
            nearest = std::fmin(nearest, p.x());
        EXPECT_GT(nearest, 102.45 - 0.1);
        EXPECT_GT(path.back().x(), 102.45);
        EXPECT_GT(path.back().y() - g, 0.1);  // still clear of the ground
    }
    // Once the seat is empty the item falls through again.
    seat(0, 0, two.now() + 2);
    two.steps(10);
    ASSERT_EQ(two.clone.framework->slot(0)->occupant(), 0u);
    fallsThrough();
}

}  // namespace
