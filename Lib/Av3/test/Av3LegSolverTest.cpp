// The legs on the ground: the thigh's forward angle and its smoothing, a leg bent onto a point with
// the toe put back straight, and the feet fitted onto sloped ground (a raised foot left alone, a
// sunken one lifted onto the ground and laid on it, fading in); places checked by a glm chain.
#include "Av3/Av3LegSolver.h"

#include "Av3PoseRig.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

namespace {

void ExpectAt(const glm::dvec3& actual, const glm::dvec3& expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

bool Same(const FastOri& a, const FastOri& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TEST(Av3LegSolver, ThighAngleIsTheForwardSwingInDegrees)
{
    struct Case
    {
        FastOri thigh;
        bool measured;
        double degrees;
    };
    const Case cases[] = {
        {Av3AxisAngle(1, 0, 0, 0.0), true, 0.0},      // hanging straight
        {Av3AxisAngle(1, 0, 0, 30.0), true, 30.0},    // forward
        {Av3AxisAngle(1, 0, 0, -20.0), true, -20.0},  // behind
        {Av3AxisAngle(1, 0, 0, 120.0), true, 120.0},  // past the horizontal
        {Av3AxisAngle(0, 0, 1, 50.0), true, 0.0},     // swung sideways only
        {Av3AxisAngle(0, 1, 0, 90.0), false, 0.0},    // its back across the body
    };
    for (const Case& c : cases) {
        double degrees = -999.0;
        EXPECT_EQ(Av3LegSolver::thighAngle(c.thigh, &degrees), c.measured) << c.degrees;
        if (c.measured)
            EXPECT_NEAR(degrees, c.degrees, 1e-4);
    }
}

TEST(Av3LegSolver, FootAnglesAreSmoothedAndKeptWhenNotMeasurable)
{
    Av3PoseRig rig;
    Av3LegSolver legs;
    legs.setPose(&rig.pose, &rig.description);
    rig.oris[1] = Av3AxisAngle(1, 0, 0, 40.0);
    legs.updateFootAngles();
    EXPECT_NEAR(legs.footAngle(0), 10.0, 1e-4);
    legs.updateFootAngles();
    EXPECT_NEAR(legs.footAngle(0), 17.5, 1e-4);
    EXPECT_NEAR(legs.footAngle(1), 0.0, 1e-9);
    rig.oris[1] = Av3AxisAngle(0, 1, 0, 90.0);
    legs.updateFootAngles();
    EXPECT_NEAR(legs.footAngle(0), 17.5, 1e-4);
    // The root's turn counts: the body's own vertical plane.
    rig.oris[1].setIdentity();
    rig.oris[5] = Av3AxisAngle(1, 0, 0, -10.0);
    rig.oris[0] = Av3AxisAngle(1, 0, 0, 30.0);
    legs.updateFootAngles();
    EXPECT_NEAR(legs.footAngle(0), 0.25 * 30.0 + 0.75 * 17.5, 1e-4);
    EXPECT_NEAR(legs.footAngle(1), 0.25 * 20.0, 1e-4);
}

TEST(Av3LegSolver, ALegIsBentOntoItsTargetWithTheToeStraight)
{
    for (int foot : {0, 1}) {
        Av3PoseRig rig;
        rig.pose.orientation = Av3AxisAngle(0, 1, 0, 35.0);
        rig.pose.position = Triple(1.0, 2.0, 3.0);
        const int hip = foot == 0 ? 1 : 5;
        const int other = foot == 0 ? 5 : 1;
        rig.oris[hip + 3] = Av3AxisAngle(1, 0, 0, 25.0);
        rig.oris[other + 1] = Av3AxisAngle(1, 0, 0, 5.0);
        Av3LegSolver legs;
        legs.setPose(&rig.pose, &rig.description);
        const glm::dvec3 target = rig.glmPosition(hip) + glm::dvec3(0.05, -0.7, -0.25);
        legs.solveLeg(foot, Triple(target.x, target.y, target.z));
        ExpectAt(rig.glmPosition(hip + 2), target, 2e-4, "ankle");
        EXPECT_TRUE(Same(rig.oris[hip + 3], FastOri(0, 0, 0, 1))) << foot;
        EXPECT_TRUE(Same(rig.oris[other + 1], Av3AxisAngle(1, 0, 0, 5.0))) << foot;
    }
    Av3PoseRig rig;
    Av3LegSolver legs;
    legs.setPose(&rig.pose, &rig.description);
    legs.solveLeg(2, Triple(0, 0, 0));
    for (const FastOri& o : rig.oris)
        EXPECT_TRUE(Same(o, FastOri(0, 0, 0, 1)));
}

// Ground sloping down toward +x through the standing ankles' height: the ankle of joints 1-4
// (x = -0.1) stands 0.03 above it, that of joints 5-8 (x = +0.1) 0.03 below.
Av3Ground Slope()
{
    Av3Ground g;
    g.point = Triple(0.0, 0.08, 0.0);
    g.normal = Triple(-0.3, 1.0, 0.0);
    g.normal.normalize();
    return g;
}

TEST(Av3LegSolver, ASunkenFootIsLiftedOntoTheGroundAndARaisedOneLeftAlone)
{
    Av3PoseRig rig;
    Av3LegSolver legs;
    legs.setPose(&rig.pose, &rig.description);
    Av3FeetOnGround feet;
    legs.fitFeet(&feet, Slope(), nullptr);
    // The vertical through the sunken ankle (0.1, 0.08, 0) meets the ground at y = 0.08 + 0.03.
    ExpectAt(rig.glmPosition(7), glm::dvec3(0.1, 0.11, 0.0), 2e-4, "sunken ankle");
    glm::dvec3 p;
    glm::dquat ankle;
    rig.glmPlace(7, &p, &ankle);
    ExpectAt(ankle * glm::dvec3(0, 1, 0), Av3PoseRig::Glm(Slope().normal), 1e-5, "ankle's up");
    EXPECT_NEAR(glm::dot(ankle * glm::dvec3(1, 0, 0), glm::dvec3(0, 0, 1)), 0.0, 1e-5) << "right kept";
    EXPECT_TRUE(Same(rig.oris[8], FastOri(0, 0, 0, 1)));
    for (int j = 1; j <= 4; ++j)
        EXPECT_TRUE(Same(rig.oris[j], FastOri(0, 0, 0, 1))) << j;
    ExpectAt(rig.glmPosition(3), glm::dvec3(-0.1, 0.08, 0.0), 1e-9, "raised ankle");
}

TEST(Av3LegSolver, ASwungThighStillLandsItsSunkenFootOnTheGround)
{
    Av3PoseRig rig;
    Av3LegSolver legs;
    legs.setPose(&rig.pose, &rig.description);
    // A thigh swung 20 degrees forward for a while: its smoothed angle near 20.
    rig.oris[5] = Av3AxisAngle(1, 0, 0, 20.0);
    for (int i = 0; i < 20; ++i)
        legs.updateFootAngles();
    EXPECT_GT(legs.footAngle(1), 19.0);
    // Its ankle forward of the hip; the ground 0.05 above it there.
    glm::dvec3 ankle = rig.glmPosition(7);
    Av3Ground ground;
    ground.point = Triple(0.0, ankle.y + 0.05, 0.0);
    Av3FeetOnGround feet;
    legs.fitFeet(&feet, ground, nullptr);
    ExpectAt(rig.glmPosition(7), glm::dvec3(ankle.x, ankle.y + 0.05, ankle.z), 2e-4, "ankle on the ground");
}

TEST(Av3LegSolver, NothingIsFittedWhileTheRootIsDownOnTheGround)
{
    Av3PoseRig rig;
    rig.pose.rootJointPosition = Triple(0.0, 0.3, 0.0);
    Av3LegSolver legs;
    legs.setPose(&rig.pose, &rig.description);
    Av3FeetOnGround feet;
    Av3Ground ground;
    ground.point = Triple(0.0, 0.2, 0.0);  // the root 0.1 above it, every joint below
    legs.fitFeet(&feet, ground, nullptr);
    for (const FastOri& o : rig.oris)
        EXPECT_TRUE(Same(o, FastOri(0, 0, 0, 1)));
}

TEST(Av3LegSolver, AFootThatStartsBeingFittedFadesInFromThePreviousPose)
{
    Av3PoseRig fitted;
    Av3LegSolver fit;
    fit.setPose(&fitted.pose, &fitted.description);
    Av3FeetOnGround plain;
    fit.fitFeet(&plain, Slope(), nullptr);

    Av3PoseRig rig;
    FastOri previous[Av3PoseRig::Joints];
    for (int j = 0; j < Av3PoseRig::Joints; ++j)
        previous[j] = Av3AxisAngle(0, 0, 1, 10.0);
    Av3LegSolver legs;
    legs.setPose(&rig.pose, &rig.description);
    Av3FeetOnGround feet;
    legs.fitFeet(&feet, Slope(), previous);
    // First of five poses: the weight 1.0 less 0.2; hip and knee by 0.2 of it, ankle and toe by it.
    for (int j = 5; j <= 8; ++j) {
        FastOri expected;
        expected.lerp(fitted.oris[j], previous[j], j <= 6 ? 0.2 * 0.8 : 0.8);
        EXPECT_NEAR(rig.oris[j].x, expected.x, 1e-6) << j;
        EXPECT_NEAR(rig.oris[j].y, expected.y, 1e-6) << j;
        EXPECT_NEAR(rig.oris[j].z, expected.z, 1e-6) << j;
        EXPECT_NEAR(rig.oris[j].w, expected.w, 1e-6) << j;
    }
    // The foot of joints 1-4 was never fitted, yet its weight runs from its start too: blended.
    EXPECT_FALSE(Same(rig.oris[3], FastOri(0, 0, 0, 1)));
}

}  // namespace
