/*
 * Decides in two stages whether the object may change state. canTransition judges a request by the
 * requester's privilege and reach, while acceptTransition judges a decided transition by asking
 * the owner's permissions and the carriers' agreement through the context. On the way back to the
 * world, acceptTransition also looks for a drop pose and keeps it in the members, where
 * validDropPose reads it later. validDropStep_ is both the pose's step and its validity mark, so
 * clearing it to 0 is enough to withdraw the pose.
 */
#include "Dswob/DswobGrabHelperLegality.h"

#include "Dswob/DswobGrabHelperStates.h"
#include "Dswob/DswobText.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Dswob");

// Gives the log call the exact type that %lld expects, whatever s64 is defined as.
long long Ll(s64 v)
{
    return v;
}

constexpr u32 PrivilegeCarry = 0x40;
// Registered when the program starts.
DswobText sTooFar(u"System Message: Sorry, you are too far.");

}  // namespace

bool DswobGrabHelperLegality::validDropPose(Triple* position, FastOri* orientation) const
{
    if (validDropStep_ == 0)
        return false;
    *position = dropPosition_;
    *orientation = dropOrientation_;
    return true;
}

// The owner's place, else the one along the carrier's ray; kept as valid for step.
bool DswobGrabHelperLegality::findDropPose(s64 step)
{
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
    // The owner's place wins: the ray is tried just when the owner gives none. The members are
    // written after one of them succeeds, so a failed search leaves them untouched.
    if (!context_->ownerDropPose(step, &position, &orientation) &&
        !context_->computeDropPose(step, &position, &orientation))
        return false;
    dropPosition_ = position;
    dropOrientation_ = orientation;
    validDropStep_ = step;
    ZLOG(sLog, 4, u"Setting validDropPosStep_ to %lld\n", Ll(step));
    return true;
}

bool DswobGrabHelperLegality::refuseClearing(u8 state, u8* suggested)
{
    ZLOG(sLog, 4, u"Clearing validDropPosStep_ due to badTransition NoCarrier\n");
    validDropStep_ = 0;
    *suggested = state;
    return false;
}

bool DswobGrabHelperLegality::acceptTransition(u8 fromState, u8 toState, s64 step, u64 carrierDoid, u8* suggested)
{
    // Withdraws the pose of the previous verdict first, so that a transition without a drop cannot
    // leave an old one readable.
    validDropStep_ = 0;
    if (toState >= DswobGrabStateCount) {
        *suggested = 0;
        return false;
    }
    const u8 fromMode = DswobGrabCarryMode(fromState);
    // The state to fall back to on refusal, for example 2 when coming from 6 and 5 when coming
    // from 4.
    const u8 keep = DswobGrabKeepModeState(fromState);
    PiWobCarriable* carriable = context_->carriable();
    PiWobCarrier* carrier = context_->carrierByDoid(carrierDoid);
    const auto refuse = [&](u8 state) {
        *suggested = state;
        return false;
    };

    switch (toState) {
    case 0: {
        // A pose is sought just when the object is still carried. From state 3 the mode is already
        // 0, so the transition to 0 leaves validDropStep_ at 0.
        if (fromMode != 0 && !findDropPose(step))
            return refuseClearing(keep, suggested);
        // The release is asked of the carrier at the step before, not of carrierDoid. Without such
        // a carrier nobody has to agree.
        PiWobCarrier* previous = context_->carrierAt(step - 1);
        if (previous == nullptr ||
            (context_->mayDrop(step, previous) && previous->agreesToRelease(carriable, step)))
            return true;
        return refuseClearing(keep, suggested);
    }
    case 1:
        if (fromMode != 0 && !findDropPose(step))
            return refuseClearing(keep, suggested);
        // A pose may already have been stored above, so a refusal here has to clear it as well.
        if (carrier != nullptr && !(context_->mayPickUp(step, carrier) && carrier->agreesToTake(carriable, step)))
            return refuseClearing(keep, suggested);
        return true;
    case 2:
        // Coming out of the hidden mode needs the owner's leave and the carrier's agreement, or
        // the object stays put away in 5. Moves within mode 1, such as 1 to 2, fall through to the
        // acceptance below, and a pick-up from mode 0 is refused back to 0.
        if (fromMode == 2 && carrier != nullptr &&
            !(context_->mayTakeToHand(step, carrier) && carrier->agreesToTake(carriable, step)))
            return refuse(5);
        if (fromMode != 0 || carrier == nullptr)
            return true;
        if (context_->mayPickUp(step, carrier) && carrier->agreesToTake(carriable, step))
            return true;
        return refuse(0);
    case 3:
        // Unlike the transitions to 0 and 1, this one needs a pose whatever the starting mode.
        if (!findDropPose(step))
            return refuse(keep);
        if (carrier != nullptr && !(context_->mayDrop(step, carrier) && carrier->agreesToRelease(carriable, step))) {
            // refuse() does not touch the pose, so the one just found is withdrawn by hand.
            validDropStep_ = 0;
            return refuse(keep);
        }
        validDropStep_ = step;
        return true;
    case 6:
        // Here and in the put-away case below the owner alone is asked; the carrier's agreement is
        // not sought.
        if (carrier != nullptr && !context_->mayTakeToHand(step, carrier))
            return refuse(keep);
        return true;
    default:  // 4 and 5
        if (carrier != nullptr && !context_->mayPutAway(step, carrier))
            return refuse(keep);
        return true;
    }
}

bool DswobGrabHelperLegality::canTransition(u8 fromState, u8 toState, PiWobPresence* requester, const WChar** message)
{
    if (requester == nullptr)
        return false;
    if (toState == 2 || (toState == 0 && fromState != 0)) {
        auto* avatar = static_cast<PiWobAvatar*>(requester->presenceQueryInterface(InterfaceStringId<PiWobAvatar>(), -1));
        // A requester without the avatar interface skips both the privilege and the holdable
        // check.
        if (avatar != nullptr) {
            u32 words[2] = {0, 0};
            avatar->privileges(words);
            if ((words[0] & PrivilegeCarry) == 0)
                return false;
            if (toState == 2 && !context_->holdable())
                return false;
        }
    }
    // Reach matters just for taking the object out of state 0 into the hand or away; 2 to 5, for
    // example, is allowed here.
    if (fromState != 0 || (toState != 2 && toState != 5))
        return true;
    auto* carrier = static_cast<PiWobCarrier*>(requester->presenceQueryInterface(InterfaceStringId<PiWobCarrier>(), -1));
    const s64 step = context_->actionStep();
    Triple position{0, 0, 0};
    double size = 0.0;
    // These refusals leave *message untouched; the text is set just when the carrier was asked and
    // cannot reach the object.
    if (carrier == nullptr || step == 0 || !context_->positionAndSize(step, &position, &size))
        return false;
    if (carrier->reaches(context_->carriable(), step, position.x(), position.y(), position.z(), size, 0.0, 0))
        return true;
    if (message != nullptr)
        *message = sTooFar.text();
    return false;
}
