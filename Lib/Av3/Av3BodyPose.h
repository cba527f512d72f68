// The final shaping of an avatar's animated pose: the arms reaching toward a point, the tumbling
// body hung between its trackers, the cross-fades of every change, the feet fitted to the ground
// and the root's motion between poses.
#pragma once

#include "Av3/Av3FeetOnGround.h"
#include "Av3/Av3LegSolver.h"
#include "Av3/Av3LimbTrackers.h"
#include "Av3/Av3PoseMixer.h"
#include "Av3/Av3Ragdoll.h"
#include "Av3/PixAv3BodyPosePasses.h"

class PixHumanoidPoseAdvisor;

class Av3BodyPose final : public PixAv3BodyPosePasses
{
public:
    static constexpr u32 ReachEndBlend = Av3ArmReach::EndBlend;
    static constexpr int TumbleCountLimit = 14;

    // The physics root, the body's ball, the avatar's placement and its description; none owned.
    void setUp(PixRovivBallRoot* root, PoxRovivBallHelper* body, PixAv3BrainUser* user,
               const Av3SkeletonDescription* description);
    // The ground under the avatar (null: none, no feet fitting); copied.
    void setGround(const Av3Ground* ground);

    Av3LimbTrackers& trackers() { return trackers_; }
    Av3FeetOnGround& feet() { return feet_; }
    Av3PoseMixer& mixer() { return mixer_; }
    Av3LegSolver& legs() { return legs_; }
    int armState() const { return reach_.state(); }

    // The hands reach toward a point (world) along a direction, from the step on.
    void reachToward(s64 step, const Triple& target, const Triple& direction);
    // After every locomotion pose: while reaching the arms are held and bent toward their
    // trackers; a reach out of its window ends. The blend the arms ask for (0: none).
    u32 armPass(s64 step, SkeletonPose* pose) override;
    // Tumbling (modes 4 and 5, up to count 14): the pelvis hangs between the elbow trackers and every
    // limb bends toward its tracker.
    void tumblePose(s64 step, s32 mode, u32 count, SkeletonPose* pose);
    // The gait's ragdoll passes: tracking (the springs' ends, the limb table reset) starts on
    // entering a tumble and stops on leaving it; the ragdoll pose is the tumble pose.
    void startRagdollTracking(s64 step) override;
    void stopRagdollTracking() override;
    void ragdollPose(s64 step, SkeletonPose* pose) override;
    // The advisors of the lower body, upper body and head (null: none): their changes fade, the
    // fades run, the feet are fitted where the lower body's advisor allows, the root's motion is
    // measured and the pose is remembered.
    void postProcessPose(s64 step, s64 viewStep, SkeletonPose* pose, PixHumanoidPoseAdvisor* const advisors[3]);
    // A pose made again for the step: the feet fitted again.
    void reposeAtStep(s64 step, SkeletonPose* pose);
    const Triple& rootVelocity() const { return rootVelocity_; }
    double rootTurnRate() const { return rootTurnRate_; }

private:
    void fitFeet(SkeletonPose* pose);

    Av3LimbTrackers trackers_;
    Av3FeetOnGround feet_;
    Av3PoseMixer mixer_;
    Av3LegSolver legs_;
    Av3ArmReach reach_;
    bool reachStarted_ = false;
    PixAv3BrainUser* user_ = nullptr;
    const Av3SkeletonDescription* description_ = nullptr;
    bool hasGround_ = false;
    Av3Ground ground_;
    Triple rootVelocity_{0, 0, 0};
    double rootTurnRate_ = 0.0;
};
