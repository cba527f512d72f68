// The arms' and legs' two-joint bending: the limb's end on a reachable target, the minimum and
// maximum reach, the hard cone limit, the soft limit's pull; every place checked by a glm chain and
// the legs also against the animation's limb solver.
#include "Av3/Av3LimbIk.h"

#include "Animation/AnimationIk.h"
#include "Av3PoseRig.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

// A body leaning and turned, so that every frame of the chain matters.
void Lean(Av3PoseRig* rig)
{
    rig->pose.orientation = Av3AxisAngle(0.0, 1.0, 0.0, 40.0);
    rig->pose.position = Triple(3.0, 0.5, -2.0);
    rig->oris[0] = Av3AxisAngle(0.0, 0.0, 1.0, 8.0);
    rig->oris[10] = Av3AxisAngle(1.0, 0.0, 0.0, 12.0);
    rig->oris[12] = Av3AxisAngle(0.0, 1.0, 0.0, -15.0);
}

// The world point at distance along the unit direction (in the frame of the root joint's parent)
// from the limb's root joint, by glm.
glm::dvec3 FromRoot(const Av3PoseRig& rig, int root, const glm::dvec3& direction, double distance)
{
    glm::dvec3 frameOrigin;
    glm::dquat frame;
    rig.glmPlace(rig.parents[root], &frameOrigin, &frame);
    return rig.glmPosition(root) + frame * (glm::normalize(direction) * distance);
}

Triple T(const glm::dvec3& v)
{
    return Triple(v.x, v.y, v.z);
}

void ExpectAt(const glm::dvec3& actual, const glm::dvec3& expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

struct LimbCase
{
    int limb;
    int root;
    int end;
    glm::dvec3 direction;  // in the root's parent frame
    double distance;
    bool moved;
    double endDistance;  // where the end lands from the root
};

TEST(Av3LimbIk, TheLimbsEndLandsOnTheTargetOrAtTheNearestReach)
{
    const Av3LimbTable table = Av3InitialLimbTable();
    // Arms: upper 0.28, lower 0.25, reach at least 0.03 + 0.2. Legs: 0.45 and 0.42, reach from
    // 0.03 + 0.3 to 0.96 x 0.87.
    const LimbCase cases[] = {
        {2, 24, 26, {0.8, -0.2, -0.3}, 0.40, false, 0.40},
        {3, 14, 16, {-0.8, -0.2, -0.3}, 0.45, false, 0.45},
        {2, 24, 26, {0.8, 0.1, -0.3}, 0.10, true, 0.23},
        {4, 5, 7, {0.2, -1.4, -0.9}, 0.70, false, 0.70},
        {5, 1, 3, {-0.1, -1.4, -0.8}, 0.60, false, 0.60},
        {5, 1, 3, {-0.2, -1.4, -0.9}, 0.20, true, 0.33},
        {4, 5, 7, {0.2, -1.4, -0.9}, 1.20, true, 0.96 * 0.87},
    };
    for (const LimbCase& c : cases) {
        Av3PoseRig rig;
        Lean(&rig);
        const Triple target = T(FromRoot(rig, c.root, c.direction, c.distance));
        const Av3LimbSolve r = Av3SolveLimb(c.limb, table[c.limb], rig.description, target, &rig.pose);
        const std::string what = "limb " + std::to_string(c.limb) + " at " + std::to_string(c.distance);
        ASSERT_TRUE(r.solved) << what;
        EXPECT_EQ(r.moved, c.moved) << what;
        const glm::dvec3 expected = FromRoot(rig, c.root, c.direction, c.endDistance);
        ExpectAt(rig.glmPosition(c.end), expected, 2e-4, what.c_str());
        ExpectAt(Av3PoseRig::Glm(r.reachableEnd), expected, 1e-6, what.c_str());
    }
}

TEST(Av3LimbIk, ADirectionPastTheHardLimitIsTurnedBackOntoIt)
{
    const Av3LimbTable table = Av3InitialLimbTable();
    struct Case
    {
        int limb;
        int root;
        int end;
        glm::dvec3 direction;
    };
    // Straight up for the right arm (rest direction right and forward, hard limit 65 degrees) and
    // straight back for a leg (rest direction down and forward, hard limit 35).
    const Case cases[] = {{2, 24, 26, {0.0, 1.0, 0.0}}, {4, 5, 7, {0.0, -0.2, 1.0}}};
    for (const Case& c : cases) {
        Av3PoseRig rig;
        Lean(&rig);
        const Triple target = T(FromRoot(rig, c.root, c.direction, 0.4));
        const Av3LimbSolve r = Av3SolveLimb(c.limb, table[c.limb], rig.description, target, &rig.pose);
        ASSERT_TRUE(r.solved);
        glm::dvec3 origin;
        glm::dquat frame;
        rig.glmPlace(rig.parents[c.root], &origin, &frame);
        const glm::dvec3 reached = glm::inverse(frame) * (rig.glmPosition(c.end) - rig.glmPosition(c.root));
        const glm::dvec3 rest = Av3PoseRig::Glm(table[c.limb].vector);
        const double angle = std::acos(glm::dot(glm::normalize(reached), glm::normalize(rest))) * 180.0 / Pi;
        EXPECT_NEAR(angle, table[c.limb].numbers[2], 0.05) << c.limb;
        EXPECT_NEAR(glm::length(reached), 0.4, 2e-4) << c.limb;
        // Turned in the plane of the rest direction and the asked one.
        EXPECT_NEAR(glm::dot(glm::normalize(reached), glm::normalize(glm::cross(rest, c.direction))), 0.0, 1e-4);
    }
}

TEST(Av3LimbIk, BetweenTheSoftAndHardLimitsTheArmIsPulledTowardItsRest)
{
    const Av3LimbTable table = Av3InitialLimbTable();
    Av3PoseRig rig;
    // The right hand's rest direction turned 58 degrees about the vertical: past the soft limit (50)
    // by 8, so pulled back by 0.8 of the difference to the rest direction.
    const glm::dvec3 rest = glm::normalize(Av3PoseRig::Glm(table[2].vector));
    const glm::dvec3 asked = glm::angleAxis(58.0 * Pi / 180.0, glm::dvec3(0.0, 1.0, 0.0)) * rest;
    const double length = 0.4;
    const Triple target = T(FromRoot(rig, 24, asked, length));
    const Av3LimbSolve r = Av3SolveLimb(2, table[2], rig.description, target, &rig.pose);
    ASSERT_TRUE(r.solved);
    const glm::dvec3 pull = 0.8 * length * (rest - asked);
    ExpectAt(Av3PoseRig::Glm(r.pull), pull, 1e-6, "pull");
    ExpectAt(rig.glmPosition(26), FromRoot(rig, 24, asked * length + pull, length), 2e-4, "hand");
}

TEST(Av3LimbIk, LegsLandWhereTheAnimationsLimbSolverPutsThem)
{
    const Av3LimbTable table = Av3InitialLimbTable();
    for (int limb : {4, 5}) {
        const int hip = limb == 4 ? 5 : 1;
        Av3PoseRig ours;
        Av3PoseRig theirs;
        Lean(&ours);
        Lean(&theirs);
        const Triple target = T(FromRoot(ours, hip, {0.1 * (limb == 4 ? 1 : -1), -1.4, -0.7}, 0.65));
        ASSERT_TRUE(Av3SolveLimb(limb, table[limb], ours.description, target, &ours.pose).solved);
        FastOri world;
        AnimationSolveLimbIk(theirs.description.positions, hip, hip + 1, hip + 2, 0.0, 180.0, target, 0.0, false,
                             1.0, &theirs.pose, &world);
        ExpectAt(ours.glmPosition(hip + 2), theirs.glmPosition(hip + 2), 5e-4, "ankle");
        ExpectAt(ours.glmPosition(hip + 2), Av3PoseRig::Glm(target), 2e-4, "target");
    }
}

TEST(Av3LimbIk, OtherLimbsAreLeftAlone)
{
    const Av3LimbTable table = Av3InitialLimbTable();
    for (int limb : {0, 1, 6, -1}) {
        Av3PoseRig rig;
        Lean(&rig);
        const FastOri before = rig.oris[24];
        const Av3LimbSolve r = Av3SolveLimb(limb, table[0], rig.description, Triple(0, 0, 0), &rig.pose);
        EXPECT_FALSE(r.solved) << limb;
        EXPECT_EQ(rig.oris[24].w, before.w);
    }
}

}  // namespace
