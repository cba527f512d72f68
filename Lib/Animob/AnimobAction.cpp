#include "Animob/AnimobAction.h"

#include "Animob/AnimobAconf.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"

AnimobAction::AnimobAction(PixAnimobSeatRoot* root, s32 actionIndex) : root_(root), actionIndex_(actionIndex) {}

void AnimobAction::read(const AnimobAconfAction& config)
{
    name_ = config.name;
    beginActionTitle_ = config.beginActionTitle;
    menuName_ = StringId(!beginActionTitle_.empty() ? beginActionTitle_.c_str() : name_.c_str());
}

u64 AnimobAction::actorAt(s64 step)
{
    return helper_ != nullptr && step != 0 ? helper_->actorDoidAt(step) : 0;
}

void AnimobAction::end(s64 step)
{
    if (helper_ != nullptr)
        helper_->forceAction(step, 0, false);
}

bool AnimobAction::placeObject(const Triple& position, const FastOri& orientation, Triple* positionOut,
                               FastOri* orientationOut)
{
    *positionOut = position;
    *orientationOut = orientation;
    return true;
}

char* AnimobAction::name(char* buffer, u32 length)
{
    return root_->seatRootName(buffer, length);
}

u64 AnimobAction::doid()
{
    return root_->seatRootDoid();
}

void* AnimobAction::queryInterface(const StringId& name, s32 index)
{
    if (InterfaceQueryMatches<PixDswobActionHelperUser>(name, index))
        return static_cast<PixDswobActionHelperUser*>(this);
    return root_->seatRootInterface(name, index);
}

s64 AnimobAction::actionStep()
{
    return root_->seatRootStep();
}

s64 AnimobAction::presentationStep()
{
    return root_->seatPhysicsStep();
}

bool AnimobAction::mayStart(s64 step, PiWobPresence*)
{
    // Not while the object is held, nor while anybody rides it.
    return root_->seatGrabState(step - 1) == 0 && !root_->seatAnyOccupied(step - 1);
}

void AnimobAction::stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config)
{
    config->priority = 2;
    config->presenceSkeleton =
        presence != nullptr
            ? static_cast<PixAnimatableSkeleton*>(presence->presenceQueryInterface(InterfaceStringId<PixAnimatableSkeleton>(), -1))
            : nullptr;
    // Acting lasts until the action ends; starting and ending take one step each until the
    // action's animation gives them a length.
    if (state == 3)
        config->duration = DswobUnlimitedDuration;
    else
        config->duration = state == 2 || state == 4 ? 1 : 0;
}

void AnimobAction::teleblurTarget(u8, s64 step, PiWobPresence*, bool, const Triple&, Triple* position,
                                  FastOri* orientation)
{
    root_->seatRootPose(step, position, orientation);
}
