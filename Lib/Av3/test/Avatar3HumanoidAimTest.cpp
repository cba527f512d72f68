// The avatar's body as an object it holds and aims sees it (PixWobHumanoidAim, found through the
// avatar and its presence): joints and frames at a step turned as the body faces, the goal
// orientation its pilot looks along, and the right arm bent to a target.
#include "Av3/Avatar3.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Av3/Av3SkeletonDescription.h"
#include "DummyDira/DummyDiraManager.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PixWobHumanoidAim.h"
#include "Swob/SwobInventory.h"
#include "Ui/UiEvent.h"
#include "Zamta/InterfaceStringId.h"

#include "Av3PoseRig.h"
#include "Avatar3FloorWorld.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace avatar3_humanoid_aim_test {

constexpr u64 Doid = 0x5115;

Triple Front(double headingDegrees, double pitchDegrees)
{
    const double h = headingDegrees * 3.14159265358979323846 / 180.0;
    const double p = pitchDegrees * 3.14159265358979323846 / 180.0;
    return Triple(-std::sin(h) * std::cos(p), std::sin(p), -std::cos(h) * std::cos(p));
}

void ExpectNear(const Triple& a, const Triple& b, double tolerance)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.z(), b.z(), tolerance);
}

class Avatar3HumanoidAim : public ::testing::Test, protected Avatar3FloorWorld
{
protected:
    Avatar3HumanoidAim()
    {
        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(env);
        avatar->setDoid(Doid);
        avatar->setDiraType(1);
    }
    ~Avatar3HumanoidAim() override { delete avatar; }
    void start()
    {
        avatar->setPilotMode(Avatar3FloorWorld::LocalHost, nullptr);
        avatar->body()->setPosVel(clock.currentStepNumber, Triple(10, 1.02, 20), Triple(0, 0, 0));
        avatar->setRunMode(RunModeOperating);
        steps(3);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance();
            avatar->step();
        }
    }
    s64 now() const { return clock.currentStepNumber; }
    void* presenceFace()
    {
        return avatar->collisions().presenceQueryInterface(InterfaceStringId<PixAnimatableSkeleton>(), -1);
    }
    PixWobHumanoidAim* body()
    {
        return static_cast<PixWobHumanoidAim*>(avatar->getInterface(InterfaceStringId<PixWobHumanoidAim>(), -1));
    }
    Triple position()
    {
        Triple p(0, 0, 0), v(0, 0, 0);
        EXPECT_TRUE(avatar->bodyAt(now(), &p, &v));
        return p;
    }
    // The pilot looks along a heading and pitch: the advice of this step, then a step.
    void lookAndStep(double heading, double pitch)
    {
        avatar->orientation().steer(heading, pitch);
        UiEvent all;
        all.type = UiEventTypeAllUiProcessed;
        avatar->input().onUiEvent(all);
        steps(1);
    }

    Avatar3* avatar = nullptr;
};

TEST_F(Avatar3HumanoidAim, TheFaceIsFoundThroughTheAvatarAndItsPresence)
{
    start();
    PixWobHumanoidAim* face = body();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixWobHumanoidAim>(), 0), face);
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixWobHumanoidAim>(), 1), nullptr);
    PiWobPresence* presence = &avatar->collisions();
    EXPECT_EQ(presence->presenceQueryInterface(InterfaceStringId<PixWobHumanoidAim>(), -1), face);
    // The pose step is the physics step P.
    EXPECT_EQ(face->poseStepNumber(), avatar->physicsStep());
    EXPECT_EQ(face->poseStepNumber(), static_cast<u64>(now()));
}

TEST_F(Avatar3HumanoidAim, JointsAndFramesStandAtTheBodyTurnedAsItFacesAtTheStep)
{
    Av3SkeletonDescription d;
    d.positions[0] = Triple(0, 0.1, 0);
    d.positions[23] = Triple(0, 0.65, 0.05);
    d.positions[27] = Triple(0.3, 0.3, 0);
    avatar->setSkeletonDescription(d);
    start();
    PixWobHumanoidAim* face = body();
    ASSERT_NE(face, nullptr);
    // Turned about +y by h: (x, y, z) -> (x cos h + z sin h, y, -x sin h + z cos h). Joint 64 is the
    // head's bind place with the eyes' (0, 0.15, -0.2): (0, 0.8, -0.15); joint 65 the root joint's.
    struct Case
    {
        double heading;
        u32 joint;
        Triple offset;
    };
    const Case cases[] = {
        {0, 65, Triple(0, 0.1, 0)},
        {-45, 65, Triple(0, 0.1, 0)},
        {0, 64, Triple(0, 0.8, -0.15)},
        {-45, 64, Triple(0.106066, 0.8, -0.106066)},
        {90, 64, Triple(-0.15, 0.8, 0)},
        {90, 27, Triple(0, 0.3, -0.3)},
        {-45, 27, Triple(0.212132, 0.3, 0.212132)},
    };
    const s64 s = now();
    const Triple root = position();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "joint " << c.joint << " heading " << c.heading);
        avatar->orientation().setHeading(s, c.heading);
        Triple at;
        FastOri o;
        ASSERT_TRUE(face->jointAtStep(s, c.joint, &at, &o));
        Triple want = root;
        want.add(c.offset);
        // The heading is kept in the fine packed form (within 0.003 degrees).
        ExpectNear(at, want, 1e-4);
        ExpectNear(o.front(), Front(c.heading, 0), 1e-4);
    }
}

TEST_F(Avatar3HumanoidAim, NoJointIsPlacedOutsideTheBodysHistoryOrBeyondTheSkeleton)
{
    Triple at;
    FastOri o;
    // Not operating: no pose step and no history.
    ASSERT_NE(body(), nullptr);
    EXPECT_EQ(body()->poseStepNumber(), 0u);
    EXPECT_FALSE(body()->jointAtStep(now(), 65, &at, &o));
    FastOri goal;
    EXPECT_FALSE(body()->currentGoalOrientation(&goal));
    start();
    EXPECT_TRUE(body()->jointAtStep(now(), 65, &at, &o));
    EXPECT_TRUE(body()->jointAtStep(now(), 31, &at, &o));
    const struct
    {
        s64 step;
        u32 joint;
    } refused[] = {{0, 65}, {now(), 32}, {now(), 63}, {now(), 66}, {now() + 5000, 65}};
    for (const auto& r : refused)
        EXPECT_FALSE(body()->jointAtStep(r.step, r.joint, &at, &o)) << r.step << " " << r.joint;
    EXPECT_FALSE(body()->goalOrientationAtStep(&goal, 0, now()));
}

// The far-away people's dummies are placed around joint 5 of the user's avatar.
TEST_F(Avatar3HumanoidAim, AJointIsPlacedAtTheCurrentStepForTheDummies)
{
    Av3SkeletonDescription d;
    d.positions[5] = Triple(0.2, 0.5, 0);
    avatar->setSkeletonDescription(d);
    auto* joints = static_cast<PixSkeletonJointPlacement*>(
        avatar->getInterface(InterfaceStringId<PixSkeletonJointPlacement>(), -1));
    ASSERT_NE(joints, nullptr);
    Triple at;
    FastOri o;
    // Not operating: the body has no place yet.
    EXPECT_FALSE(joints->jointPlacement(DummyDiraFocusJoint, &at, &o));
    start();
    avatar->orientation().setHeading(now(), 90);
    ASSERT_TRUE(joints->jointPlacement(DummyDiraFocusJoint, &at, &o));
    // Turned 90 degrees about +y: (0.2, 0.5, 0) -> (0, 0.5, -0.2).
    Triple want = position();
    want.add(Triple(0, 0.5, -0.2));
    ExpectNear(at, want, 1e-4);
    ExpectNear(o.front(), Front(90, 0), 1e-4);
    for (int joint : {-1, 32, 64, 65})
        EXPECT_FALSE(joints->jointPlacement(joint, &at, &o)) << joint;
}

TEST_F(Avatar3HumanoidAim, TheGoalIsWhereThePilotLooksAtTheStepAndNow)
{
    start();
    PixWobHumanoidAim* face = body();
    ASSERT_NE(face, nullptr);
    // Nothing looked at yet: level ahead (-z).
    FastOri goal;
    ASSERT_TRUE(face->currentGoalOrientation(&goal));
    ExpectNear(goal.front(), Front(0, 0), 1e-6);
    // The look is kept on the input's fine grid (steps of 2/8191 over [-1, 1] of heading/180 and
    // pitch/90): -30 and 15 become -29.996337, 14.998169; -60 and -5 become -60.014650, -4.999390.
    const struct
    {
        double heading, pitch;
        Triple front;
    } cases[] = {{-30, 15, Front(-29.996337, 14.998169)}, {-60, -5, Front(-60.014650, -4.999390)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const s64 advised = now() + clock.uiLead + 1;
        for (int i = 0; i < 3; ++i)
            lookAndStep(c.heading, c.pitch);
        ASSERT_TRUE(face->goalOrientationAtStep(&goal, advised, now()));
        ExpectNear(goal.front(), c.front, 1e-5);
        ASSERT_TRUE(face->currentGoalOrientation(&goal));
        ExpectNear(goal.front(), c.front, 1e-5);
    }
}

TEST_F(Avatar3HumanoidAim, TheRightArmBendsToTheTargetByTheWeight)
{
    Av3PoseRig rig;
    avatar->setSkeletonDescription(rig.description);
    // The right arm (24-26, upper 0.28 and lower 0.25) held out sideways; a target 0.4 from the
    // shoulder, forward and down (the body is unturned: the shoulder's parent frame is the world's).
    const glm::dvec3 shoulder = rig.glmPosition(24);
    const glm::dvec3 end = rig.glmPosition(26);
    const glm::dvec3 target = shoulder + glm::normalize(glm::dvec3(0.8, -0.2, -0.3)) * 0.4;
    const Triple goal(target.x, target.y, target.z);
    PixWobHumanoidAim* face = body();
    ASSERT_NE(face, nullptr);
    FastOri before[Av3PoseRig::Joints];
    for (int j = 0; j < Av3PoseRig::Joints; ++j)
        before[j] = rig.oris[j];
    auto unchanged = [&] {
        for (int j = 0; j < Av3PoseRig::Joints; ++j)
            if (!FastOri::equal(rig.oris[j], before[j]))
                return false;
        return true;
    };
    // Another chain, no weight or no pose: nothing moves.
    face->solveArmChain(2, goal, FastOri::identity(), 30.0, 1.0, &rig.pose);
    EXPECT_TRUE(unchanged());
    face->solveArmChain(1, goal, FastOri::identity(), 30.0, 0.0, &rig.pose);
    EXPECT_TRUE(unchanged());
    face->solveArmChain(1, goal, FastOri::identity(), 30.0, 1.0, nullptr);
    // Half the weight: the end moves, short of the target.
    face->solveArmChain(1, goal, FastOri::identity(), 30.0, 0.5, &rig.pose);
    const double halfway = glm::length(rig.glmPosition(26) - target);
    EXPECT_GT(glm::length(rig.glmPosition(26) - end), 1e-3);
    EXPECT_GT(halfway, 1e-3);
    // The whole weight: the end reaches it.
    for (int j = 0; j < Av3PoseRig::Joints; ++j)
        rig.oris[j] = before[j];
    face->solveArmChain(1, goal, FastOri::identity(), 30.0, 1.0, &rig.pose);
    EXPECT_LT(glm::length(rig.glmPosition(26) - target), 2e-4);
    // Only the arm's joints turn.
    for (int j = 0; j < Av3PoseRig::Joints; ++j)
        if (j < 24 || j > 26)
            EXPECT_TRUE(FastOri::equal(rig.oris[j], before[j])) << j;
}

// A borrower of the avatar's channels: its request's master, and the details it gives, which answer
// one face by its name.
struct Borrower final : PixDinMaster, PixDinDetailsLookup, PixDinDetails
{
    u64 dinIdentifier() override { return 77; }
    u64 suggestedDelay(u32, u64) override { return 0; }
    void lostSlave(u32, u64) override {}
    void requestEnded(u32) override {}
    void activeAt(u64, u32) override {}
    PixDinDetails* detailsAt(s64) override { return this; }
    void* detailsQueryInterface(const StringId& name, s32) override
    {
        return name == InterfaceStringId<PixAnimationPoseSource>() ? face : nullptr;
    }
    int tag = 0;
    void* face = &tag;
};

TEST_F(Avatar3HumanoidAim, TheControlChannelsAreLentByKindAndPartWithTheBorrowersDetails)
{
    start();
    auto* skeleton =
        static_cast<PixAnimatableSkeleton*>(avatar->getInterface(InterfaceStringId<PixAnimatableSkeleton>(), -1));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(presenceFace(), skeleton);
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixAnimatableSkeleton>(), 1), nullptr);
    // The placement is channel 0, body parts 1 to 3 are channels 1 to 3 (none for 0 and 4), the
    // third channel is channel 4.
    const struct
    {
        u32 kind, part;
        int channel;
    } cases[] = {{DinChannelPosOri, 0, 0}, {DinChannelPart, 0, -1}, {DinChannelPart, 1, 1}, {DinChannelPart, 2, 2},
                 {DinChannelPart, 3, 3}, {DinChannelPart, 4, -1}, {DinChannelThird, 0, 4}, {7, 0, -1}};
    const StringId& poseSource = InterfaceStringId<PixAnimationPoseSource>();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " part " << c.part);
        PixDinSlaveTemplate* t = skeleton->channelTemplate(c.kind, c.part);
        if (c.channel < 0) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        Borrower borrower;
        DinRequestDesc desc;
        desc.master = &borrower;
        desc.start = static_cast<u64>(now() + 1);
        desc.end = static_cast<u64>(now() + 4);
        desc.priority = 2;
        DinSlaveRequest* request = nullptr;
        ASSERT_EQ(t->addRequest(desc, &request), 0);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(avatar->controlChannel(c.channel).activeRequestAtStep(static_cast<u64>(now() + 1)), request);
        // Granted without details yet: nothing answers.
        EXPECT_EQ(avatar->channelInterface(c.channel, now() + 1, poseSource), nullptr);
        skeleton->setRequestDetails(c.kind, c.part, request, &borrower);
        EXPECT_EQ(avatar->channelInterface(c.channel, now() + 1, poseSource), borrower.face);
        EXPECT_EQ(avatar->channelInterface(c.channel, now() + 3, poseSource), borrower.face);
        // Before its start and from its end the channel has no controller.
        EXPECT_EQ(avatar->channelInterface(c.channel, now(), poseSource), nullptr);
        EXPECT_EQ(avatar->channelInterface(c.channel, now() + 4, poseSource), nullptr);
        t->deleteRequest(request);
        EXPECT_EQ(avatar->channelInterface(c.channel, now() + 1, poseSource), nullptr);
    }
}

TEST_F(Avatar3HumanoidAim, ItCarriesThroughItsInventoryAndPutsThingsDownThreeAhead)
{
    start();
    auto* carrier = static_cast<PiWobCarrier*>(avatar->getInterface(InterfaceStringId<PiWobCarrier>(), 0));
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(avatar->inventory(), nullptr);
    EXPECT_EQ(carrier, static_cast<PoSwobInventory*>(avatar->inventory())->carrier());
    EXPECT_EQ(carrier->doid(), Doid);
    PiWobPresence* presence = &avatar->collisions();
    EXPECT_EQ(carrier->presence(), presence);
    EXPECT_EQ(avatar->avatarMainPresence(), presence);
    // Facing heading 90 (-x), the drop place lies 3 along -x from the body.
    const s64 s = now();
    avatar->orientation().setHeading(s, 90.0);
    Triple at;
    FastOri o;
    ASSERT_TRUE(carrier->proposeDropPose(nullptr, s, &at, &o, 0));
    Triple want = position();
    want.add(Triple(-3, 0, 0));
    ExpectNear(at, want, 1e-3);
    ExpectNear(o.front(), Front(90, 0), 1e-4);
    EXPECT_FALSE(carrier->proposeDropPose(nullptr, s + 5000, &at, &o, 0));
}

}  // namespace avatar3_humanoid_aim_test
