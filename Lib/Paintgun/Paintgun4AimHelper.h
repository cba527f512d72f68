// Who holds and aims a paintgun at a step, answered from the gun's own helpers: the grab helper
// (who carries it, in the hand or not, and from which host), the aiming action (raising 2, aiming
// 3, lowering 4; replicated by its action helper) and the holder's avatar (its skeleton's joints
// and goal orientation, its forcefield, its pilot mode). The aim is the goal orientation's heading
// and pitch relative to the holder's joint 64; the barrel's pose follows the hand (joint 65)
// turned by that aim through the gun's aim geometry record. Where the gun is comes from the hand
// while it is carried and from the physics body otherwise.
#pragma once

#include "Paintgun/Paintgun4AimGeometry.h"
#include "Paintgun/PixPaintgun4Holding.h"

#include "Animation/PixAnimationPoseSource.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dswob/DswobActionHelper.h"
#include "HostApi/PiWobInteractable.h"
#include "Math/FastOri.h"
#include "Sui/PixSuiGoalOrientationAdvisor.h"

class DswobGrabHelper;
class PixAnimatableSkeleton;
class PixAnimationAsset;
class PixAnimationAssetManager;
class PixSkuteAssetNameInfo;
class PixWobHumanoidAim;
class PixEnvironment;
class PixWobPresenceDirectory;
class PoxRovivSimpleObject;
class WobClock;

// What the aim helper asks of its gun.
class PixPaintgun4AimHelperOwner
{
public:
    virtual u64 aimGunDoid() = 0;
    // The step the gun simulates (0: none yet).
    virtual s64 aimCurrentStep() = 0;
    // The world clock (null: none).
    virtual WobClock* aimClock() = 0;
    // The world's presences a ray from the hand to the barrel may meet (null: none).
    virtual PixWobPresenceDirectory* aimPresenceDirectory() = 0;
    // The gun is held at step by the user of this host.
    virtual bool aimPilotedAtStep(s64 step) = 0;
    // Where the fire animations are found (null: nowhere).
    virtual PixAnimationAssetManager* aimAnimationAssets() = 0;
    // The environment its "nopose" and "noik" switches are read from (null: none).
    virtual PixEnvironment* aimEnvironment() = 0;
    // The aiming action's state as this host shows it changed (2 raising, 4 lowering, ...).
    virtual void aimStateChanged(u8 state, PiWobPresence* actor) = 0;

protected:
    ~PixPaintgun4AimHelperOwner() = default;
};

class Paintgun4AimHelper final : public PixPaintgun4Holding,
                                 public PixDswobActionHelperUser,
                                 public PiWobInteractable
{
public:
    static constexpr u8 Idle = 0;
    static constexpr u8 Raising = 2;
    static constexpr u8 Aiming = 3;
    static constexpr u8 Lowering = 4;
    static constexpr s64 RaisingSteps = 3;
    // The interactions the gun hands over by index.
    static constexpr int AimInteraction = 4;
    static constexpr int UnaimInteraction = 5;
    // The joint the aim is taken against, and the hand joint.
    static constexpr u32 AimJoint = 64;
    static constexpr u32 HandJoint = 65;
    // The spine's joints and the head's in the holder's pose.
    static constexpr u32 FirstSpineJoint = 9;
    static constexpr u32 LastSpineJoint = 12;
    static constexpr u32 HeadJoint = 22;
    // Steps the fire animation lasts after a shot.
    static constexpr u64 FireSteps = 20;

    // The aim at one step, kept as a one-entry cache for the step last asked.
    struct AimRecord
    {
        s64 step = 0;
        // Degrees, the holder's goal relative to its joint 64.
        double heading = 0;
        double pitch = 0;
        Triple barrelPos{0, 0, 0};
        FastOri barrelOri = FastOri::identity();
        Triple gunPos{0, 0, 0};
        FastOri gunOri = FastOri::identity();
        u64 holder = 0;
        int state = 0;
        s64 stateTime = 0;
        // Weight of the aiming pose, 0 to 1.
        double blend = 0;
        // 0 when the barrel's pose could be computed.
        int error = 1;
    };

    Paintgun4AimHelper(PixPaintgun4AimHelperOwner* owner, DswobGrabHelper* grab, PoxRovivSimpleObject* body);
    ~Paintgun4AimHelper();
    Paintgun4AimHelper(const Paintgun4AimHelper&) = delete;
    Paintgun4AimHelper& operator=(const Paintgun4AimHelper&) = delete;

    DswobActionHelper* actionHelper() { return action_; }
    void setBody(PoxRovivSimpleObject* body) { body_ = body; }
    PixSubthob* subthob() { return action_->subthob(); }
    const Paintgun4AimGeometry& geometry() const { return *geometry_; }
    // Chooses the geometry record for the holder's skeleton name (null keeps the current one).
    void onHolderSkeletonName(const char16_t* name);
    // The holder's skeleton names (null: none): the geometry record for its skeleton's file name,
    // and the six fire animations of the library "Paintgun" for that skeleton, replacing those
    // held.
    void onHolderSkeletonChanged(PixSkuteAssetNameInfo* names);
    void clearFireAnimations();
    static constexpr int FireAnimationCount = 6;
    // "firel", "firer", "fireupl", "fireupr", "firedownl", "firedownr".
    static const char16_t* fireAnimationName(int index);
    bool fireAnimationsLoaded() const;
    // The upper body's joints the fire overlay moves (9 to 21 and 24 to 31).
    static bool inUpperBody(u32 joint) { return (joint >= 9 && joint <= 21) || (joint >= 24 && joint <= 31); }

    // The holder's presence at step while it holds the gun in the hand, else null.
    PiWobPresence* holderAt(s64 step);
    // The holder's skeleton at step while it aims (the action's actor, in a state other than 0).
    PixAnimatableSkeleton* aimingSkeletonAt(s64 step);
    // The holder's body faces of the aiming action's actor at step (null: none).
    PixWobHumanoidAim* aimingBodyAt(s64 step);
    // Pitch and heading (degrees) of the holder's goal orientation relative to its joint 64, both
    // 0 without a skeleton or goal. With a shooter step the joint is taken at that step and the
    // goal at that step as seen from step; else at the skeleton's own step and the current goal.
    void aimAnglesFromShooter(s64 step, double* pitch, double* heading, s64 shooterStep);
    // The barrel's pose aimed by heading and pitch (degrees) from the hand joint at skeletonStep;
    // the hand's position through hand when not null. 0, or 1 without a skeleton.
    int gunBarrelPosOriFromAim(s64 step, s64 skeletonStep, double heading, double pitch, Triple* position,
                               FastOri* orientation, Triple* hand = nullptr);
    // The barrel's pose while aiming at step: aimed as the shooter saw it at shooterStep (not 0),
    // else by the aim at step. 0, or 1 (step 0, no skeleton).
    int gunBarrelPosOriWhileAiming(s64 step, Triple* position, FastOri* orientation, s64 shooterStep = 0,
                                   Triple* hand = nullptr);
    // The gun model's pose from the barrel's (the hand the gun is held in), hung by the grip offset.
    static void gunPoseFromHand(const Triple& handPos, const FastOri& handOri, Triple* position, FastOri* orientation,
                                const Triple& grip = Triple(0, Paintgun4GripOffsetY, Paintgun4GripOffsetZ));
    // Where the grip sits from the hand, in the hand's frame (the gun's model may give its own).
    void setGripOffset(const Triple& grip) { grip_ = grip; }
    const Triple& gripOffset() const { return grip_; }
    // The aim at step (the cached record when it is of that step); null when nobody holds the action.
    const AimRecord* aimRecordAtStep(s64 step);
    // The step of the last shot (0: none); the fire animation follows it for 20 steps.
    void noteFiredAt(u64 step) { lastFireStep_ = step; cache_.step = 0; }
    u64 lastFireStep() const { return lastFireStep_; }
    // 80 m ahead of the barrel at step; false when the barrel has no pose.
    bool aimPoint(s64 step, Triple* point);
    // A ray from the hand through the barrel, 0.3 m beyond it, meets something at step; false when
    // the barrel has no pose.
    bool isBarrelBlocked(s64 step);
    // Keeps the blocked flag seen from viewer: tested every call while this host's user holds the
    // gun, else every 15 to 150 steps by the distance of the holder, never beyond 100 m.
    void updateBarrelBlocked(s64 step, const Triple& viewer);
    bool barrelBlocked() const { return barrelBlocked_; }
    // Weight of the raised pose at step from the blocked flag.
    double barrelBlockedBlend(s64 step) { return blend_.blend(static_cast<u64>(step), barrelBlocked_); }
    // A shot leaves the barrel free and the pose raised.
    void noteFired(u64 step);
    // Writes the holder's aiming pose at step over the animated one: the spine (joints 9 to 12) and
    // the head (22) turned toward the aim, the right arm bent to the gun by the raised weight.
    void advisePose(s64 step, SkeletonPose* pose);
    // The pose source (spine, head, right arm) the aiming states lend the holder's skeleton part 1;
    // part 2 stays with the grab helper, which borrows it while the gun is in the hand.
    PixAnimationPoseSource* poseSource() { return &poseSource_; }
    // While the gun is out, the holder's goal stays within 45 degrees of pitch and 70 of heading
    // of its body.
    PixSuiGoalOrientationAdvisor* goalAdvisor() { return &goalAdvisor_; }
    // Forgets the cached aim (the state it came from changed).
    void forgetAim() { cache_.step = 0; }
    // The placement edprop's holder: who holds the action from step, aiming or not.
    void setAimingHolderFromStep(s64 step, u64 holderDoid);
    void setHolderFromStep(s64 step, u64 holderDoid, bool aiming);
    // Whether presence may start aiming at step, and whether it is still aiming.
    bool canStartAiming(s64 step, PiWobPresence* presence);
    bool canContinueAiming(s64 step, PiWobPresence* presence);

    // PixPaintgun4Holding
    u64 holderDoidAtStep(s64 step) override;
    u64 pilotHostAddrAtStep(s64 step) override;
    int aimStateAtStep(s64 step) override;
    bool holderPoseStepAt(s64 step, s64* poseStep) override;
    bool holderForcefieldOnAt(s64 step) override;
    bool holderIsOwnAvatarAt(s64 step) override;
    // Something stands between the hand and the barrel at step (a ray cast, every call).
    bool barrelBlockedAt(s64 step) override { return isBarrelBlocked(step); }
    bool shotStartAt(s64 step, s64 shooterStep, double muzzleSpeed, Triple* position, Triple* velocity) override;
    bool gunPositionAt(s64 step, Triple* position) override;

    // PixDswobActionHelperUser
    char* name(char* buffer, u32 length) override;
    u64 doid() override { return owner_->aimGunDoid(); }
    s64 actionStep() override { return owner_->aimCurrentStep(); }
    s64 presentationStep() override { return owner_->aimCurrentStep(); }
    s64 danimHoldStep() override { return 0; }
    bool permission(PiWobPresence*, const WChar**) override { return true; }
    bool mayStart(s64 step, PiWobPresence* presence) override { return canStartAiming(step, presence); }
    bool mayEnd(s64, PiWobPresence*) override { return true; }
    void onPermissionViolation(s64, u8, u64) override {}
    void channelNotice(s64, u64) override {}
    void onTransition(s64, u8, u8, u64) override {}
    void onLocalStateChanged(u8 state, PiWobPresence* actor, bool) override { owner_->aimStateChanged(state, actor); }
    // Raising lasts 3 steps, aiming until stopped, lowering passes at once.
    void stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config) override;
    void teleblurTarget(u8, s64, PiWobPresence*, bool, const Triple&, Triple*, FastOri*) override {}

    // PiWobInteractable: 4 "Aim" and 5 "Unaim", never shown in a menu.
    int numInteractions(PiWobAvatar*) override { return 1; }
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    StringId objectName(bool flag) override;

private:
    PiWobPresence* actorPresence(PiWobAvatar* avatar);
    // The step a locally started action is scheduled at.
    s64 scheduledStep();

    PixPaintgun4AimHelperOwner* owner_;
    DswobGrabHelper* grab_;
    PoxRovivSimpleObject* body_;
    DswobActionHelper* action_;
    const Paintgun4AimGeometry* geometry_;
    Triple grip_{0, Paintgun4GripOffsetY, Paintgun4GripOffsetZ};
    class PoseSource final : public PixAnimationPoseSource, public PixDinDetails
    {
    public:
        explicit PoseSource(Paintgun4AimHelper* aim) : aim_(aim) {}
        void* queryInterface(const StringId& name, int depth) override;
        void setPose(s64 step, double, SkeletonPose* pose) override { aim_->advisePose(step, pose); }
        void blendPose(s64, double, SkeletonPose*, double) override {}
        void setFullPose(s64, double, SkeletonPose*) override {}
        u32 numFrames() override { return 1; }
        bool usesCallerFrame() override { return false; }
        void* detailsQueryInterface(const StringId& name, s32 index) override;

    private:
        Paintgun4AimHelper* aim_;
    };
    // The environment's double switch name is 1.0.
    bool switchOn(const char16_t* name);
    // Blends the upper body toward "firer" at frame t + 35 by weight, once all six are loaded.
    void fireStep(s64 step, u64 t, double weight, SkeletonPose* pose);

    class GoalAdvisor final : public PixSuiGoalOrientationAdvisor
    {
    public:
        bool goalOrientationAdvice(SuiGoalOrientationOutput* advice) override;
    };

    AimRecord cache_;
    PoseSource poseSource_{this};
    GoalAdvisor goalAdvisor_;
    PixAnimationAsset* fire_[FireAnimationCount] = {};
    u64 lastFireStep_ = 0;
    bool barrelBlocked_ = false;
    u64 nextBlockedCheckStep_ = 0;
    Paintgun4BarrelBlend blend_;
};
