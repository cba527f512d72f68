#include "Paintgun/Paintgun4AimHelper.h"

#include "Din/PixAnimatableSkeleton.h"
#include "Dswob/DswobGrabHelper.h"
#include "Dswob/DswobGrabHelperStates.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/RovivSimpleObject.h"
#include "TimeApi/WobClock.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <cstdio>

namespace {

LogFacilityHandle sLog(u"Paintgun");

constexpr u8 GrabInHand = 2;
// The aiming action's records inside the gun's.
constexpr u32 AimRecordCode = 129;

template <class T>
T* FaceOf(PiWobPresence* presence)
{
    return presence != nullptr ? static_cast<T*>(presence->presenceQueryInterface(InterfaceStringId<T>(), -1))
                               : nullptr;
}

}  // namespace

Paintgun4AimHelper::Paintgun4AimHelper(PixPaintgun4AimHelperOwner* owner, DswobGrabHelper* grab,
                                       PoxRovivSimpleObject* body)
    : owner_(owner), grab_(grab), body_(body), action_(NewDswobActionHelper(this)),
      geometry_(&Paintgun4AimGeometry::first())
{
    action_->setCodeBase(AimRecordCode);
}

Paintgun4AimHelper::~Paintgun4AimHelper()
{
    action_->subthob()->releaseSubthob();
}

void Paintgun4AimHelper::onHolderSkeletonName(const char16_t* name)
{
    if (name != nullptr)
        geometry_ = &Paintgun4AimGeometry::forSkeletonName(name);
}

PiWobPresence* Paintgun4AimHelper::holderAt(s64 step)
{
    if (step == 0 || grab_->stateAt(step, nullptr) != GrabInHand)
        return nullptr;
    PiWobCarrier* carrier = grab_->carrierAt(step);
    return carrier != nullptr ? carrier->presence() : nullptr;
}

PixAnimatableSkeleton* Paintgun4AimHelper::aimingSkeletonAt(s64 step)
{
    if (step == 0 || action_->stateAt(step, nullptr) == Idle)
        return nullptr;
    return FaceOf<PixAnimatableSkeleton>(action_->actorAt(step));
}

bool Paintgun4AimHelper::barrelPoseAt(s64 step, Triple* position, FastOri* orientation, Triple* hand)
{
    PixAnimatableSkeleton* skeleton = aimingSkeletonAt(step);
    PixRovivOrientedPointSource* joint = skeleton != nullptr ? skeleton->orientedPointSource() : nullptr;
    s64 poseStep = 0;
    if (joint == nullptr || !holderPoseStepAt(step, &poseStep))
        return false;
    RovivOrientedPoint point;
    joint->pointAt(poseStep, RovivPointPosition | RovivPointOrientation, &point);
    if (!point.valid)
        return false;
    if (hand != nullptr)
        *hand = point.position;
    // Heading and pitch are taken about the hand itself: the barrel offset turns with the hand.
    Triple v = geometry_->pivot;
    v.add(geometry_->barrelOffset);
    Triple turned;
    FastOri::apply(v, point.orientation, &turned);
    *position = point.position;
    position->add(turned);
    *orientation = point.orientation;
    return true;
}

void Paintgun4AimHelper::setAimingHolderFromStep(s64 step, u64 holderDoid)
{
    setHolderFromStep(step, holderDoid, true);
}

void Paintgun4AimHelper::setHolderFromStep(s64 step, u64 holderDoid, bool aiming)
{
    action_->forceAction(step, aiming ? holderDoid : 0, false);
}

bool Paintgun4AimHelper::canStartAiming(s64 step, PiWobPresence* presence)
{
    if (presence == nullptr || step == 0)
        return false;
    PiWobCarrier* carrier = grab_->carrierAt(step);
    if (carrier == nullptr || FaceOf<PiWobCarrier>(presence) != carrier ||
        DswobGrabCarryMode(grab_->stateAt(step, nullptr)) != 1)
        return false;
    const u64 before = action_->actorDoidAt(step - 1);
    return before == 0 || before == presence->presenceDoid();
}

bool Paintgun4AimHelper::canContinueAiming(s64 step, PiWobPresence* presence)
{
    if (presence == nullptr || action_->actorDoidAt(step - 1) != presence->presenceDoid())
        return false;
    const u8 state = action_->stateAt(step - 1, nullptr);
    return state >= Raising && state <= Lowering;
}

u64 Paintgun4AimHelper::holderDoidAtStep(s64 step)
{
    PiWobPresence* holder = holderAt(step);
    return holder != nullptr ? holder->presenceDoid() : 0;
}

u64 Paintgun4AimHelper::pilotHostAddrAtStep(s64 step)
{
    return step != 0 ? grab_->pilotHostAddr(step) : 0;
}

int Paintgun4AimHelper::aimStateAtStep(s64 step)
{
    return step != 0 ? action_->stateAt(step, nullptr) : Idle;
}

// The skeleton shows the holder as its presence is shown: never later than the step asked.
bool Paintgun4AimHelper::holderPoseStepAt(s64 step, s64* poseStep)
{
    PixAnimatableSkeleton* skeleton = aimingSkeletonAt(step);
    if (skeleton == nullptr)
        return false;
    const u64 shown = action_->actorAt(step)->presenceStep();
    *poseStep = shown != 0 ? std::min(step, static_cast<s64>(shown)) : step;
    return true;
}

bool Paintgun4AimHelper::holderForcefieldOnAt(s64 step)
{
    PiWobAvatar* avatar = FaceOf<PiWobAvatar>(action_->actorAt(step));
    return avatar != nullptr && avatar->forcefield();
}

bool Paintgun4AimHelper::holderIsOwnAvatarAt(s64 step)
{
    PiWobAvatar* avatar = FaceOf<PiWobAvatar>(action_->actorAt(step));
    return avatar != nullptr && avatar->pilotMode() == 2;
}

bool Paintgun4AimHelper::shotStartAt(s64 step, double muzzleSpeed, Triple* position, Triple* velocity)
{
    FastOri barrel;
    if (!barrelPoseAt(step, position, &barrel))
        return false;
    FastOri::apply(Triple(0, 0, -1), barrel, velocity);
    velocity->scale(muzzleSpeed);
    return true;
}

bool Paintgun4AimHelper::gunPositionAt(s64 step, Triple* position)
{
    if (step == 0)
        return false;
    if (holderAt(step) != nullptr) {
        FastOri o;
        grab_->carriedPose(step, position, &o);
        return true;
    }
    PixRovivPosVelSource* at = body_->posVelSource();
    if (!at->activeAt(step))
        return false;
    at->positionAt(position, step);
    return true;
}

char* Paintgun4AimHelper::name(char* buffer, u32 length)
{
    if (length > 0)
        std::snprintf(buffer, length, "Paintgun4AimHelper");
    return buffer;
}

void Paintgun4AimHelper::stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config)
{
    config->presenceSkeleton = FaceOf<PixAnimatableSkeleton>(presence);
    config->priority = 2;
    if (state == Raising)
        config->duration = RaisingSteps;
    else if (state == Aiming)
        config->duration = DswobUnlimitedDuration;
    else if (state == Lowering)
        config->duration = 0;
}

StringId Paintgun4AimHelper::interaction(int index, PiWobAvatar* avatar, bool* shown)
{
    *shown = false;
    const s64 step = owner_->aimCurrentStep();
    if (index == AimInteraction) {
        *shown = step != 0 && canStartAiming(step, actorPresence(avatar));
        return GetStringId(u"Aim");
    }
    if (index == UnaimInteraction) {
        *shown = canContinueAiming(step, actorPresence(avatar));
        return GetStringId(u"Unaim");
    }
    return GetStringId(u"Unknown");
}

bool Paintgun4AimHelper::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    const s64 step = owner_->aimCurrentStep();
    PiWobPresence* actor = actorPresence(avatar);
    if (index == AimInteraction && step != 0 && canStartAiming(step, actor)) {
        action_->requestStart(scheduledStep(), actor);
        return true;
    }
    if (index == UnaimInteraction && canContinueAiming(step, actor)) {
        action_->requestStop(scheduledStep(), actor);
        return true;
    }
    return false;
}

bool Paintgun4AimHelper::executeNamedInteraction(const StringId& name, PiWobAvatar*)
{
    ZLOG(sLog, 3, u"Paintgun4AimHelper::executeNamedInteraction does not take interaction %s\n",
         name.chars() != nullptr ? name.chars() : u"");
    return false;
}

StringId Paintgun4AimHelper::objectName(bool flag)
{
    return flag ? StringId() : GetStringId(u"Paintgun");
}

PiWobPresence* Paintgun4AimHelper::actorPresence(PiWobAvatar* avatar)
{
    return avatar != nullptr ? avatar->avatarMainPresence() : nullptr;
}

s64 Paintgun4AimHelper::scheduledStep()
{
    WobClock* clock = owner_->aimClock();
    return clock != nullptr ? clock->currentStepNumber + clock->uiLead + 1 : owner_->aimCurrentStep();
}
