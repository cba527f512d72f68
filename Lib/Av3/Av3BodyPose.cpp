/*
 * Shapes the pose that the gait has produced, in separate passes over the same SkeletonPose.
 * reachToward stores targets and starts a reach; armPass then bends the arms on later steps until
 * the reach ends. postProcessPose runs last, blending, fitting the feet and remembering the result
 * for the next step's fades. setUp has to come before the passes that use trackers, and setGround
 * before feet can be fitted.
 */
#include "Av3/Av3BodyPose.h"

#include "Av3/PixAv3BrainUser.h"
#include "Av3/PixHumanoidPoseAdvisor.h"
#include "Math/MathFunc.h"
#include "Roviv/RovivLocalBall.h"

namespace {

constexpr double ReachMassScale = 4.0;
constexpr double ReachSideways = 0.3;
constexpr double ReachSpread = 0.5;
constexpr double ReachPullBack = 0.2;

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

bool IsTumbling(s32 mode)
{
    return mode == 4 || mode == 5;
}

}  // namespace

void Av3BodyPose::setUp(PixRovivBallRoot* root, PoxRovivBallHelper* body, PixAv3BrainUser* user,
                        const Av3SkeletonDescription* description)
{
    user_ = user;
    description_ = description;
    trackers_.setUp(root, body, user, description);
}

void Av3BodyPose::setGround(const Av3Ground* ground)
{
    hasGround_ = ground != nullptr;
    if (ground)
        ground_ = *ground;
}

// Target and direction are turned from world space into the avatar's own frame, and both hands and
// elbows get targets there. Without a user the avatar counts as standing unrotated at the origin.
void Av3BodyPose::reachToward(s64 step, const Triple& target, const Triple& direction)
{
    Triple position(0, 0, 0);
    FastOri orientation;
    orientation.setIdentity();
    if (user_)
        user_->placementAt(step, &position, &orientation);
    FastOri inverse;
    FastOri::invert(orientation, &inverse);
    Triple local = target;
    local.subtract(position);
    FastOri::apply(local, inverse, &local);
    Triple d;
    FastOri::apply(direction, inverse, &d);
    // value6 serves as the mass, with 70 in its place when it is missing or not positive. A
    // heavier avatar spreads its hands less: at 70 a direction of length 1 shrinks to 4 / 70,
    // about 0.057.
    const double mass = description_ && description_->value6 > 0.0 ? description_->value6 : 70.0;
    d.scale(ReachMassScale / mass);
    const double m = d.length();

    Triple base = local;
    base.add(Triple(d.x() * ReachSideways, d.y(), d.z()));
    const double side = base.x();
    Triple hands[2] = {base, base};  // right, left
    hands[0].add(Triple(ReachSpread * m, 0.0, ReachPullBack * m));
    hands[1].add(Triple(-ReachSpread * m, 0.0, ReachPullBack * m));
    const int nearHand = side >= 0.0 ? 0 : 1;
    // The further the target lies to one side, the more the near hand leads. At side 0 both scales
    // are 0.5; at 0.1 they are 0.75 and 0; from 0.2 on they stay at 1.0 and -0.5.
    const double nearScale = 0.5 + Clamp(2.5 * MathFabs(side), 0.0, 0.5);
    const double farScale = 0.5 - Clamp(5.0 * MathFabs(side), 0.0, 1.0);
    for (int h = 0; h < 2; ++h) {
        const double scale = h == nearHand ? nearScale : farScale;
        hands[h] = Triple(hands[h].x(), hands[h].y(), hands[h].z() * scale);
        const int limb = h == 0 ? Av3TrackerRightHand : Av3TrackerLeftHand;
        const int elbow = h == 0 ? Av3TrackerRightElbow : Av3TrackerLeftElbow;
        Av3LimbTarget hand;
        hand.position = hands[h];
        // Only the position is new; the limb's other numbers are carried over from the table,
        // since setLimbTarget takes the whole target.
        for (int i = 0; i < 3; ++i)
            hand.numbers[i] = trackers_.table()[limb].numbers[i];
        trackers_.setLimbTarget(limb, hand);
        // The elbow midway between its shoulder and its hand.
        Av3LimbTarget middle;
        middle.position = trackers_.anchor(limb);
        middle.position.add(hands[h]);
        middle.position.scale(0.5);
        for (int i = 0; i < 3; ++i)
            middle.numbers[i] = trackers_.table()[elbow].numbers[i];
        trackers_.setLimbTarget(elbow, middle);
    }
    reach_.startReach(step);
    // Tells the next armPass to place the trackers at the animated joints, so the arms set out
    // from where the animation has them.
    reachStarted_ = true;
}

u32 Av3BodyPose::armPass(s64 step, SkeletonPose* pose)
{
    if (reach_.state() == Av3ArmReach::Reach && pose && pose->jointOrientations) {
        trackers_.setLimbHold(true);
        if (reachStarted_) {
            // The trackers start from the animated elbows and hands.
            for (int t : {Av3TrackerRightElbow, Av3TrackerLeftElbow, Av3TrackerRightHand, Av3TrackerLeftHand}) {
                Triple p;
                FastOri o;
                pose->jointWorldPosOri(Av3LimbTrackers::TrackerJoint[t], &p, &o);
                trackers_.setTrackerPosition(t, step, p, Triple(0, 0, 0));
            }
            reachStarted_ = false;
        }
        // Both joints are cleared before the limbs are solved, so the solver does not build on the
        // turn the animation gave them.
        pose->jointOrientations[24].setIdentity();
        pose->jointOrientations[14].setIdentity();
        trackers_.solveLimb(2, step, pose);
        trackers_.solveLimb(3, step, pose);
    }
    // Tested after the solving and also when no pose was given, so a reach ends on time and the
    // trackers' hold is let go.
    if (reach_.endsAt(step)) {
        trackers_.setLimbHold(false);
        return ReachEndBlend;
    }
    return 0;
}

void Av3BodyPose::startRagdollTracking(s64)
{
    trackers_.setRagdoll(true);
}

void Av3BodyPose::stopRagdollTracking()
{
    trackers_.setRagdoll(false);
}

void Av3BodyPose::tumblePose(s64 step, s32 mode, u32 count, SkeletonPose* pose)
{
    if (IsTumbling(mode) && count <= TumbleCountLimit)
        ragdollPose(step, pose);
}

void Av3BodyPose::ragdollPose(s64 step, SkeletonPose* pose)
{
    if (!pose || !pose->jointOrientations)
        return;
    // The root offset is cleared before the root's world position is read, because the pelvis is
    // computed from that position.
    pose->rootJointPosition = Triple(0, 0, 0);
    Triple root;
    FastOri unused;
    pose->jointWorldPosOri(0, &root, &unused);
    Triple right(0, 0, 0), left(0, 0, 0);
    trackers_.ball(Av3TrackerRightElbow)->helper()->posVelAt(step, &right, nullptr);
    trackers_.ball(Av3TrackerLeftElbow)->helper()->posVelAt(step, &left, nullptr);
    const FastOri pelvis = Av3TumblePelvis(root, right, left);
    FastOri unplace;
    FastOri::invert(pose->orientation, &unplace);
    // The pelvis comes out in world space, while the joint is relative to the pose's own
    // orientation, so that orientation is taken off first.
    FastOri::apply(pelvis, unplace, &pose->jointOrientations[0]);
    // The limbs come after the pelvis, since turning it moves the joints they hang from.
    for (int limb = 2; limb <= 5; ++limb)
        trackers_.solveLimb(limb, step, pose);
}

void Av3BodyPose::fitFeet(SkeletonPose* pose)
{
    if (!hasGround_ || !description_ || !pose)
        return;
    legs_.setPose(pose, description_);
    legs_.fitFeet(&feet_, ground_, mixer_.previous());
}

void Av3BodyPose::postProcessPose(s64 step, s64, SkeletonPose* pose, PixHumanoidPoseAdvisor* const advisors[3])
{
    if (!pose || !pose->jointOrientations || pose->numJoints < Av3PoseMixer::Joints)
        return;
    PixHumanoidPoseAdvisor* lower = advisors ? advisors[0] : nullptr;
    mixer_.setAdvisors(lower, advisors ? advisors[1] : nullptr, advisors ? advisors[2] : nullptr);
    if (description_) {
        // The foot angles are taken from the animated pose, before blending changes the joints.
        legs_.setPose(pose, description_);
        legs_.updateFootAngles();
    }
    mixer_.blend(pose->jointOrientations, &pose->rootJointPosition);
    // Feet are fitted to the blended pose; the other way round, the fades would pull them off the
    // ground again. Without a lower-body advisor fitting is allowed.
    if (lower == nullptr || lower->allowsFeetFitting(step))
        fitFeet(pose);
    // The root's motion is the animation's: its offset and its joint's turn.
    const Triple& root = pose->rootJointPosition;
    const FastOri& turn = pose->jointOrientations[0];
    mixer_.rootMotion(lower != nullptr && lower->movesRoot(step), step, root, turn, &rootVelocity_, &rootTurnRate_);
    // Comes last, so the root's motion is still measured against the previous pose and the next
    // step's fades start from the finished one.
    mixer_.remember(pose->jointOrientations, root, turn, step);
}

void Av3BodyPose::reposeAtStep(s64, SkeletonPose* pose)
{
    fitFeet(pose);
}
