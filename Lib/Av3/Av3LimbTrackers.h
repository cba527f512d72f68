// The avatar's six limb trackers (local balls at the elbows, hands and feet) with the seven ragdoll
// springs between them and the body, the users that tell each ball where the animation wants it,
// their placement on the pose, the ragdoll switch and the limbs bent toward them.
#pragma once

#include "Av3/Av3LimbIk.h"
#include "Av3/Av3Ragdoll.h"
#include "Av3/PixControllableSkeleton.h"
#include "Roviv/PixRovivForceSource.h"
#include "Roviv/RovivBallHelper.h"

#include <array>

class PixAv3BrainUser;
class PoxRovivLocalBall;
class PoxRovivSpring;

class Av3LimbTrackers final : public PixControllableSkeleton
{
public:
    static constexpr int Springs = 7;
    static constexpr s64 QuietSteps = 20;
    // The joint each tracker sits on: the elbows, the ends of the arms' and legs' IK.
    static constexpr int TrackerJoint[Av3TrackerCount] = {25, 15, 26, 16, 7, 3};

    Av3LimbTrackers();
    ~Av3LimbTrackers();
    Av3LimbTrackers(const Av3LimbTrackers&) = delete;
    Av3LimbTrackers& operator=(const Av3LimbTrackers&) = delete;

    // The physics root the balls belong to, the body's ball (the springs' other end and the elbows'
    // follow source), the avatar's placement and the description; none owned. The balls and springs
    // are set up and operating from here on; the owner registers the balls' components.
    void setUp(PixRovivBallRoot* root, PoxRovivBallHelper* body, PixAv3BrainUser* user,
               const Av3SkeletonDescription* description);

    PoxRovivLocalBall* ball(int tracker) { return balls_[tracker]; }
    PoxRovivSpring* spring(int index) { return springs_[index]; }
    // The springs' lengths from the description's bind pose.
    void updateLimbLengths();
    // At step S: after more than QuietSteps since the last placement the balls track again from
    // the pose's joints (the bind pose without one); then each goes to its joint's bind-pose place
    // at S with the body's velocity. QuietSteps after the last placement tracking stops.
    void placeTrackers(s64 step, const SkeletonPose* pose);
    void quietStep(s64 step);
    bool tracking() const { return tracking_; }
    // Tumbling (on) hands each ball the ends of its springs; off takes them away.
    void setRagdoll(bool on);
    bool ragdoll() const { return ragdoll_; }
    // The legs' pull toward their targets and their springs by the body's speed.
    void setBodySpeed(double speed);
    // Adds to the force a tracker's user gives at the step; a stored force of another step is gone.
    void addStoredForce(int tracker, s64 step, const Triple& force);
    const Av3LimbTable& table() const { return table_; }
    // The user a tracker's ball takes as a force source.
    PixRovivForceSource* userOf(int tracker) { return &users_[tracker]; }
    void resetTable() { table_ = Av3InitialLimbTable(); }
    bool hold() const { return hold_; }
    // The anchor of limbs 2 to 5 (shoulders and hips of the bind pose), the origin for the others.
    Triple anchor(int limb) const;

    // PixControllableSkeleton
    void solveLimb(int limb, s64 step, SkeletonPose* pose) override;
    void setLimbHold(bool hold) override { hold_ = hold; }
    void setLimbTarget(int limb, const Av3LimbTarget& target) override;
    void setTrackerPosition(int limb, s64 step, const Triple& position, const Triple& velocity) override;
    PixRovivPosVelSource* trackerSource(int limb) override;

private:
    // What a tracker's ball is pushed by: toward the limb's wanted place while held, else the
    // force stored for the step.
    class User final : public PixRovivForceSource
    {
    public:
        void forceAtStep(Triple* force, s64 step) override;
        Av3LimbTrackers* owner = nullptr;
        int tracker = 0;
        Triple stored{0, 0, 0};
        s64 storedStep = 0;
        double pullScale = 1.0;
    };

    void forceOf(const User& user, s64 step, Triple* force);
    void springEnds(int tracker, bool attach);

    std::array<PoxRovivLocalBall*, Av3TrackerCount> balls_{};
    std::array<PoxRovivSpring*, Springs> springs_{};
    std::array<User, Av3TrackerCount> users_{};
    Av3LimbTable table_ = Av3InitialLimbTable();
    PoxRovivBallHelper* body_ = nullptr;
    PixAv3BrainUser* user_ = nullptr;
    const Av3SkeletonDescription* description_ = nullptr;
    bool hold_ = false;
    bool ragdoll_ = false;
    bool tracking_ = false;
    bool placed_ = false;
    s64 lastPlaced_ = 0;
};
