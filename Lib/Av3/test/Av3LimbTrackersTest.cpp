// The six limb trackers and seven ragdoll springs: their set-up, the springs' bind-pose lengths,
// placement and the quiet switch-off, the ragdoll switch handing the balls their spring ends, the
// tracker users' forces, the legs' settings by speed and the limbs bent toward their trackers.
#include "Av3/Av3LimbTrackers.h"

#include "Av3PoseRig.h"
#include "Roviv/RovivLocalBall.h"
#include "Roviv/RovivSpring.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Av3LimbTrackersTest : ::testing::Test
{
    Av3LimbTrackersTest() { trackers.setUp(&root, body.helper(), &placement, &rig.description); }

    Triple bindPlace(int joint) const
    {
        const glm::dvec3 p = glm::dvec3(10.0, 0.0, 5.0) + Av3PoseRig::Glm(Av3AxisAngle(0, 1, 0, 90.0)) *
                                                              Av3PoseRig::Glm(rig.description.positions[joint]);
        return Triple(p.x, p.y, p.z);
    }

    Av3TestBallRoot root;
    Av3TestPlacement placement;
    Av3PoseRig rig;
    Av3TestBody body{&root, Triple(0.0, 0.0, -2.0)};
    Av3LimbTrackers trackers;
};

TEST_F(Av3LimbTrackersTest, BallsAndSpringsAreSetUpAsTheRagdollNeeds)
{
    for (int t = 0; t < Av3TrackerCount; ++t) {
        PoxRovivBallHelper* h = trackers.ball(t)->helper();
        EXPECT_EQ(h->mass(), 4.0) << t;
        EXPECT_EQ(h->radius(), t >= Av3TrackerFootLeg5 ? 0.3 : 0.2) << t;
        EXPECT_FALSE(trackers.ball(t)->isEnabled()) << "tracking off";
    }
    struct Spring
    {
        double first;
        double second;
    };
    const Spring springs[Av3LimbTrackers::Springs] = {{1000, 1000}, {1000, 1000}, {1000, 1000}, {200, 100},
                                                      {100, 200},   {100, 100},   {100, 100}};
    for (int i = 0; i < Av3LimbTrackers::Springs; ++i) {
        EXPECT_EQ(trackers.spring(i)->stretchStiffness(), springs[i].first) << i;
        EXPECT_EQ(trackers.spring(i)->compressStiffness(), springs[i].second) << i;
        EXPECT_NEAR(trackers.spring(i)->damping(), 3.0 * 0.7 * 30.0, 1e-12) << i;
        EXPECT_NEAR(trackers.spring(i)->maxForce(), 13220.0, 1e-9) << i;
        // Set to 3 (operating).
        EXPECT_EQ(trackers.spring(i)->runMode(), 3) << i;
    }
    // Bind-pose lengths: root to the right elbow (0.46, 0.55, 0), elbow to elbow 0.92, the forearm
    // 0.25 + 0.08 less 0.05, the leg from the root to the ankle less 0.1.
    EXPECT_NEAR(trackers.spring(0)->restLength(), std::hypot(0.46, 0.55), 1e-12);
    EXPECT_NEAR(trackers.spring(1)->restLength(), std::hypot(0.46, 0.55), 1e-12);
    EXPECT_NEAR(trackers.spring(2)->restLength(), 0.92, 1e-12);
    EXPECT_NEAR(trackers.spring(3)->restLength(), 0.33 - 0.05, 1e-12);
    EXPECT_NEAR(trackers.spring(4)->restLength(), 0.33 - 0.05, 1e-12);
    EXPECT_NEAR(trackers.spring(5)->restLength(), std::hypot(0.1, 0.92) - 0.1, 1e-12);
    EXPECT_NEAR(trackers.spring(6)->restLength(), std::hypot(0.1, 0.92) - 0.1, 1e-12);
}

TEST_F(Av3LimbTrackersTest, PlacedTrackersGoToTheBindPoseAndStopTrackingWhenQuiet)
{
    trackers.placeTrackers(100, nullptr);
    for (int t = 0; t < Av3TrackerCount; ++t) {
        EXPECT_TRUE(trackers.ball(t)->isEnabled()) << t;
        Triple p, v;
        ASSERT_EQ(trackers.ball(t)->helper()->posVelAt(100, &p, &v), 0);
        const Triple expected = bindPlace(Av3LimbTrackers::TrackerJoint[t]);
        EXPECT_NEAR(p.x(), expected.x(), 1e-9) << t;
        EXPECT_NEAR(p.y(), expected.y(), 1e-9) << t;
        EXPECT_NEAR(p.z(), expected.z(), 1e-9) << t;
        EXPECT_EQ(v.z(), -2.0) << "the body's velocity";
    }
    trackers.quietStep(119);
    EXPECT_TRUE(trackers.tracking());
    trackers.placeTrackers(110, nullptr);
    trackers.quietStep(129);
    EXPECT_TRUE(trackers.ball(0)->isEnabled());
    trackers.quietStep(130);
    EXPECT_FALSE(trackers.tracking());
    for (int t = 0; t < Av3TrackerCount; ++t)
        EXPECT_FALSE(trackers.ball(t)->isEnabled()) << t;
}

TEST_F(Av3LimbTrackersTest, TheRagdollSwitchHandsEachBallItsSpringEnds)
{
    trackers.setRagdoll(true);
    trackers.setRagdoll(true);  // twice: nothing more
    struct End
    {
        int tracker;
        int spring;
        int end;
    };
    const End ends[] = {{0, 0, 1}, {0, 2, 1}, {1, 1, 1}, {1, 2, 2}, {2, 3, 2}, {3, 4, 2}, {4, 5, 1}, {5, 6, 1}};
    auto endOf = [&](const End& e) {
        return e.end == 1 ? trackers.spring(e.spring)->end1() : trackers.spring(e.spring)->end2();
    };
    // Each held exactly once: removed once, then no more.
    for (const End& e : ends) {
        EXPECT_EQ(trackers.ball(e.tracker)->helper()->removeForceSource(endOf(e)), 0) << e.tracker;
        EXPECT_EQ(trackers.ball(e.tracker)->helper()->removeForceSource(endOf(e)), 1) << e.tracker;
        trackers.ball(e.tracker)->helper()->addForceSource(endOf(e));
    }
    // The right hand does not take spring 4's first end, nor the body any end.
    EXPECT_EQ(trackers.ball(2)->helper()->removeForceSource(trackers.spring(3)->end1()), 1);
    trackers.setRagdoll(false);
    for (const End& e : ends)
        EXPECT_EQ(trackers.ball(e.tracker)->helper()->removeForceSource(endOf(e)), 1) << e.tracker;
}

TEST_F(Av3LimbTrackersTest, AHeldTrackerIsPulledTowardItsLimbsWantedPlace)
{
    trackers.addStoredForce(Av3TrackerRightHand, 101, Triple(2.0, 0.0, 0.0));
    // Not held: the stored force at its step, nothing at another.
    Av3LimbTarget target;
    target.position = Triple(0.5, 0.6, -0.2);
    target.numbers[0] = 10;
    trackers.setLimbTarget(Av3TrackerRightHand, target);
    const Triple anchor = rig.description.positions[24];
    EXPECT_NEAR(trackers.table()[Av3TrackerRightHand].vector.x(), 0.5 - anchor.x(), 1e-12);
    EXPECT_EQ(trackers.table()[Av3TrackerRightHand].numbers[0], 10.0);
    // The wanted point: the target turned by the avatar's orientation, added to its position.
    const glm::dvec3 wanted =
        glm::dvec3(10.0, 0.0, 5.0) + Av3PoseRig::Glm(Av3AxisAngle(0, 1, 0, 90.0)) * glm::dvec3(0.5, 0.6, -0.2);
    // The ball 1 m beyond it along x, at rest; the body moves at (0, 0, -2).
    trackers.setTrackerPosition(Av3TrackerRightHand, 100, Triple(wanted.x + 1.0, wanted.y, wanted.z),
                                Triple(0, 0, 0));
    Triple f(9, 9, 9);
    trackers.setLimbHold(false);
    PixRovivForceSource* source = trackers.userOf(Av3TrackerRightHand);
    source->forceAtStep(&f, 101);
    EXPECT_EQ(f.x(), 2.0);
    source->forceAtStep(&f, 102);
    EXPECT_EQ(f.x(), 0.0);
    trackers.setLimbHold(true);
    source->forceAtStep(&f, 101);
    // 120 x (5 x (-1, 0, 0) + (0, 0, -2) - 0) + (2, 0, 0)
    EXPECT_NEAR(f.x(), -600.0 + 2.0, 1e-9);
    EXPECT_NEAR(f.y(), 0.0, 1e-9);
    EXPECT_NEAR(f.z(), -240.0, 1e-9);
}

TEST_F(Av3LimbTrackersTest, TheLegsPullAndSpringsFollowTheBodysSpeed)
{
    struct Case
    {
        double speed;
        double pull;
        double spring;
    };
    const Case cases[] = {{0.0, 0.0, 5.0}, {4.0, 0.0, 5.0}, {7.0, 0.2, 52.5}, {10.0, 0.4, 100.0}, {30.0, 0.4, 100.0}};
    for (const Case& c : cases) {
        trackers.setBodySpeed(c.speed);
        for (int i : {5, 6}) {
            EXPECT_NEAR(trackers.spring(i)->stretchStiffness(), c.spring, 1e-12) << c.speed;
            EXPECT_NEAR(trackers.spring(i)->compressStiffness(), c.spring, 1e-12) << c.speed;
        }
        EXPECT_EQ(trackers.spring(0)->stretchStiffness(), 1000.0);
        // A foot 1 m from its wanted place: the pull is 5 x the strength, times 120.
        trackers.setLimbHold(true);
        const glm::dvec3 w = glm::dvec3(10.0, 0.0, 5.0) +
                             Av3PoseRig::Glm(Av3AxisAngle(0, 1, 0, 90.0)) *
                                 (Av3PoseRig::Glm(trackers.table()[4].vector) +
                                  Av3PoseRig::Glm(rig.description.positions[5]));
        trackers.setTrackerPosition(4, 100, Triple(w.x, w.y + 1.0, w.z), Triple(0, 0, -2.0));
        Triple f;
        trackers.userOf(4)->forceAtStep(&f, 101);
        EXPECT_NEAR(f.y(), -120.0 * 5.0 * c.pull, 1e-9) << c.speed;
        EXPECT_NEAR(f.z(), 0.0, 1e-9) << c.speed;
    }
}

TEST_F(Av3LimbTrackersTest, ALimbBendsTowardItsTrackerAndAnUnreachableOneIsMovedToItsReach)
{
    // The right arm's hand tracker 0.4 from the shoulder, right, down and forward of it.
    glm::dvec3 shoulder = rig.glmPosition(24);
    const glm::dvec3 target = shoulder + 0.4 * glm::normalize(glm::dvec3(0.8, -0.2, -0.3));
    trackers.setTrackerPosition(2, 100, Triple(target.x, target.y, target.z), Triple(0, 0, 0));
    trackers.solveLimb(2, 100, &rig.pose);
    const glm::dvec3 wrist = rig.glmPosition(26);
    EXPECT_NEAR(glm::length(wrist - target), 0.0, 2e-4);
    // A foot tracker at the hip: moved out to the leg's shortest reach, 0.03 + 0.3.
    const glm::dvec3 hip = rig.glmPosition(5);
    trackers.setTrackerPosition(4, 100, Triple(hip.x, hip.y - 0.1, hip.z - 0.05), Triple(0, 0, 0));
    trackers.solveLimb(4, 100, &rig.pose);
    Triple p;
    trackers.ball(4)->helper()->posVelAt(100, &p, nullptr);
    EXPECT_NEAR(glm::length(Av3PoseRig::Glm(p) - hip), 0.33, 1e-9);
    EXPECT_NEAR(glm::length(rig.glmPosition(7) - Av3PoseRig::Glm(p)), 0.0, 2e-4);
    // Limbs outside 2 to 5 do nothing.
    const FastOri before = rig.oris[15];
    trackers.solveLimb(1, 100, &rig.pose);
    EXPECT_EQ(rig.oris[15].w, before.w);
    EXPECT_EQ(trackers.trackerSource(6), nullptr);
    EXPECT_NE(trackers.trackerSource(5), nullptr);
}

}  // namespace
