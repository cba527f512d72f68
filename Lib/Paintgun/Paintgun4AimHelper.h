// Who holds and aims a paintgun at a step, answered from the gun's own helpers: the grab helper
// (who carries it, in the hand or not, and from which host), the aiming action (raising 2, aiming
// 3, lowering 4; replicated by its action helper) and the holder's avatar (its skeleton's hand
// joint, its forcefield, its pilot mode). The barrel's pose follows the hand through the gun's
// aim geometry record; where the gun is comes from the hand while it is carried and from the
// physics body otherwise.
#pragma once

#include "Paintgun/Paintgun4AimGeometry.h"
#include "Paintgun/PixPaintgun4Holding.h"

#include "Dswob/DswobActionHelper.h"
#include "HostApi/PiWobInteractable.h"
#include "Math/FastOri.h"

class DswobGrabHelper;
class PixAnimatableSkeleton;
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
    // The hand joint's pose.
    static constexpr u32 HandJoint = 65;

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

    // The holder's presence at step while it holds the gun in the hand, else null.
    PiWobPresence* holderAt(s64 step);
    // The holder's skeleton at step while it aims (the action's actor, in a state other than 0).
    PixAnimatableSkeleton* aimingSkeletonAt(s64 step);
    // The barrel's pose at step from the holder's hand (heading and pitch 0 about the hand), the
    // hand's position through hand when not null; false without a hand.
    bool barrelPoseAt(s64 step, Triple* position, FastOri* orientation, Triple* hand = nullptr);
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
    bool barrelBlockedAt(s64) override { return false; }
    bool shotStartAt(s64 step, double muzzleSpeed, Triple* position, Triple* velocity) override;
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
    void onLocalStateChanged(u8, PiWobPresence*, bool) override {}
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
};
