// A physics root for local balls, an avatar standing still at one place, and a 32-joint avatar skeleton of Lib/Skel with its description (the legs 1-4 and 5-8, the spine
// 9-13, the arms 14-17 and 24-27 held out sideways, the neck 22 and head 23), a pose over it and a
// glm chain that places joints independently of Lib/Skel.
#pragma once

#include "Av3/Av3SkeletonDescription.h"
#include "Av3/PixAv3BrainUser.h"
#include "Fid/Fid.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivLocalBall.h"
#include "Math/FastOri.h"
#include "Skel/Skeleton.h"

#include <glm/gtc/quaternion.hpp>

#include <array>

// Sets up the skeleton, avatar placement and physics body that pose tests work on. One joint table
// fills the skeleton's templates, the description and the parent list, so the three agree. A test
// turns entries of oris, which the pose points to, and compares the library's result with
// glmPosition or glmPlace, which walk the same table with glm alone. The classes after it stand in
// for the world: a ball root with a fixed clock, an avatar that never moves, and a local ball as
// its body.
struct Av3PoseRig
{
    static constexpr int Joints = Av3SkeletonJointCount;

    Av3PoseRig()
    {
        // parent, offset from it
        struct J
        {
            int parent;
            Triple offset;
        };
        // A parent must come before its children, because the loop below adds up positions from
        // the parent's finished entry. The array index is the joint number.
        const std::array<J, Joints> joints = {{
            {-1, {0.0, 0.0, 0.0}},                                                           // 0 root
            {0, {-0.1, -0.05, 0.0}}, {1, {0.0, -0.45, 0.0}}, {2, {0.0, -0.42, 0.0}},         // 1-3
            {3, {0.0, -0.08, -0.15}},                                                        // 4 toe
            {0, {0.1, -0.05, 0.0}}, {5, {0.0, -0.45, 0.0}}, {6, {0.0, -0.42, 0.0}},          // 5-7
            {7, {0.0, -0.08, -0.15}},                                                        // 8 toe
            {0, {0.0, 0.1, 0.0}}, {9, {0.0, 0.1, 0.0}}, {10, {0.0, 0.1, 0.0}},               // 9-11
            {11, {0.0, 0.1, 0.0}}, {12, {0.0, 0.1, 0.0}},                                    // 12-13
            {13, {-0.18, 0.05, 0.0}}, {14, {-0.28, 0.0, 0.0}}, {15, {-0.25, 0.0, 0.0}},      // 14-16
            {16, {-0.08, 0.0, 0.0}},                                                         // 17
            {17, {-0.03, 0.0, -0.02}}, {17, {-0.03, 0.0, 0.02}}, {17, {-0.03, 0.0, 0.0}},    // 18-20
            {17, {-0.03, -0.01, 0.0}},                                                       // 21
            {13, {0.0, 0.1, 0.0}}, {22, {0.0, 0.1, 0.0}},                                    // 22-23
            {13, {0.18, 0.05, 0.0}}, {24, {0.28, 0.0, 0.0}}, {25, {0.25, 0.0, 0.0}},         // 24-26
            {26, {0.08, 0.0, 0.0}},                                                          // 27
            {27, {0.03, 0.0, -0.02}}, {27, {0.03, 0.0, 0.02}}, {27, {0.03, 0.0, 0.0}},       // 28-30
            {27, {0.03, -0.01, 0.0}},                                                        // 31
        }};
        SkeletonJointTemplate templates[Joints] = {};
        for (int j = 0; j < Joints; ++j) {
            templates[j].name[0] = static_cast<WChar>(u'A' + j);
            templates[j].parent = joints[j].parent;
            templates[j].localPosition = joints[j].offset;
            parents[j] = joints[j].parent;
            description.offsets[j] = joints[j].offset;
            description.positions[j] = joints[j].offset;
            // The root's parent is -1 and must not be used as an index. The others add their
            // parent's position: the ankle, joint 3, ends at y = -0.05 - 0.45 - 0.42 = -0.92.
            if (j > 0)
                description.positions[j].add(description.positions[joints[j].parent]);
        }
        // Follows from the table: the leg offsets down to toe 4 add up to -1.0, so a change to the
        // leg offsets has to be matched here and in rootJointPosition.
        description.rootHeight = 1.0;  // the root over the toes
        description.legFirstAngle = 0.0;
        description.legMiddleAngle = 180.0;
        description.armFirstAngle = 0.0;
        description.armMiddleAngle = 180.0;
        skeleton->setJoints(templates, Joints);
        for (FastOri& o : oris)
            o.setIdentity();
        pose.numJoints = Joints;
        // The pose points into this rig's own oris, so a test that changes an entry changes the
        // pose without setting it again.
        pose.jointOrientations = oris;
        pose.description = skeleton->animationParams();
        pose.orientation.setIdentity();
        pose.position = Triple(0.0, 0.0, 0.0);
        // Lifts the root joint by the root height, which puts the toes at y = 0 while the avatar's
        // position stays at the origin.
        pose.rootJointPosition = Triple(0.0, 1.0, 0.0);
    }
    ~Av3PoseRig() { skeleton->release(); }
    // A copied rig's pose would still point at the first rig's oris, and both destructors would
    // release the same skeleton.
    Av3PoseRig(const Av3PoseRig&) = delete;
    Av3PoseRig& operator=(const Av3PoseRig&) = delete;

    // The glm constructor takes w first, ahead of x, y and z.
    static glm::dquat Glm(const FastOri& o) { return glm::dquat(o.w, o.x, o.y, o.z); }
    static glm::dvec3 Glm(const Triple& t) { return glm::dvec3(t.x(), t.y(), t.z()); }

    // The joint's world position and orientation by glm: the chain from the root down, each joint
    // turning what lies below it.
    void glmPlace(int joint, glm::dvec3* position, glm::dquat* orientation) const
    {
        // Filled from the joint up to the root, whose parent -1 ends the walk, then read backwards
        // so that turns build up from the root down.
        int chain[Joints];
        int n = 0;
        for (int j = joint; j >= 0; j = parents[j])
            chain[n++] = j;
        glm::dvec3 p(0.0);
        glm::dquat q(1.0, 0.0, 0.0, 0.0);
        for (int i = n - 1; i >= 0; --i) {
            // The offset is turned by the joints above only, so this comes before the joint's own
            // orientation is multiplied in. Turning joint 1 moves joint 2 and leaves joint 1 where
            // it is; with the two lines swapped, joint 1 would swing about its parent.
            p += q * Glm(description.offsets[chain[i]]);
            q = q * Glm(oris[chain[i]]);
        }
        // The avatar's orientation turns the root joint's position as well as the chain, since
        // both are in the avatar's own frame.
        const glm::dquat world = Glm(pose.orientation);
        *position = Glm(pose.position) + world * (p + Glm(pose.rootJointPosition));
        *orientation = world * q;
    }
    glm::dvec3 glmPosition(int joint) const
    {
        glm::dvec3 p;
        glm::dquat q;
        glmPlace(joint, &p, &q);
        return p;
    }

    PixSkeleton* skeleton = NewSkeleton();
    int parents[Joints] = {};
    Av3SkeletonDescription description;
    FastOri oris[Joints];
    SkeletonPose pose{};
};

inline FastOri Av3AxisAngle(double x, double y, double z, double degrees)
{
    FastOri o;
    // The angle is in degrees: 90.0 is a quarter turn.
    o.setAxisAngle(Triple(x, y, z), degrees);
    return o;
}

// A root that stays put: up is y everywhere, the clock stands at step 100, and calls about
// instability or reference frames are ignored.
class Av3TestBallRoot final : public PixRovivBallRoot
{
public:
    u64 rovivDoid() override { return 5; }
    Triple upAt(const Triple&, s64) override { return Triple(0, 1, 0); }
    void markInstability() override {}
    void setDobRefFrameOrigin(const Triple&, s32) override {}
    void setDobRefFrameLayer(s32) override {}
    void clearDobRefFrame() override {}
    s32 layer() override { return 0; }
    void ensureRootStateAt(s64) override {}
    s64 clockStep() override { return 100; }
    PixRovivVsnPeer* rootPeer() override { return nullptr; }
};

// The avatar stands at (10, 0, 5) turned 90 degrees about the vertical.
class Av3TestPlacement final : public PixAv3BrainUser
{
public:
    // The step is ignored, so the avatar is at the same place at every step. The quarter turn and
    // the offset from the origin make a mix-up of local and world coordinates show in the numbers.
    bool placementAt(s64, Triple* position, FastOri* orientation) override
    {
        *position = Triple(10.0, 0.0, 5.0);
        *orientation = Av3AxisAngle(0, 1, 0, 90.0);
        return true;
    }
    PixRovivLocomotionAdvisor* locomotionAdvisorAt(s64) override { return nullptr; }
    s64 visibleStep() override { return 0; }
};

// The avatar's body: a local ball on the root at (10, 1, 5) moving at velocity from step 99.
struct Av3TestBody
{
    Av3TestBody(PixRovivBallRoot* root, const Triple& velocity)
    {
        FidEnableFidsInThread();
        ball = NewRovivLocalBall();
        // The root comes from the caller and is not released here.
        ball->setRoot(root);
        ball->setRunMode(RunModeOperating);
        // Both steps get the same position whatever the velocity, so the ball has a speed without
        // having moved. Step 100 is the step at which Av3TestBallRoot's clock stands, and 99 is
        // the one before it.
        ball->setPosVel(99, Triple(10.0, 1.0, 5.0), velocity);
        ball->setPosVel(100, Triple(10.0, 1.0, 5.0), velocity);
    }
    ~Av3TestBody()
    {
        // Takes the ball out of operation before giving it up; it is released by releaseStore, not
        // by delete.
        ball->setRunMode(RunModeReboot);
        ball->releaseStore();
    }
    // A copy would release the same ball a second time.
    Av3TestBody(const Av3TestBody&) = delete;
    Av3TestBody& operator=(const Av3TestBody&) = delete;
    PoxRovivBallHelper* helper() { return ball->helper(); }

    PoxRovivLocalBall* ball = nullptr;
};
