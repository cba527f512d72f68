/*
 * Runs the throw as a timed action and lets the ball go when that action reaches its ending state.
 * An interaction leads to start, which checks the conditions and asks the action helper to begin;
 * the helper's own mayStart question gets the same check. onTransition then works out the release
 * from the thrower's hand and passes it to the ball. The ball is held by plain pointer and not
 * owned, so it must outlive this object's use of it.
 */
#include "Store/ZamtaBallThrowActionHelper.h"

#include "Din/PixAnimatableSkeleton.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Store/ZamtaBallPhysics.h"
#include "Zamta/InterfaceStringId.h"

#include <cstdio>

static LogFacilityHandle sLog(u"ZamtaBall");

namespace {

// ongoing tests a range from Starting to Ending, so these three values must stay consecutive.
constexpr u8 Starting = 2;
constexpr u8 Performing = 3;
constexpr u8 Ending = 4;
constexpr u8 GrabStateHeld = 2;
// The record code of the throw's records inside the ball's.
constexpr u32 ThrowRecordCode = 129;

// Passes a null presence through as null, so callers can use the result of actorAt directly.
template <class T>
T* FaceOf(PiWobPresence* presence)
{
    return presence ? static_cast<T*>(presence->presenceQueryInterface(InterfaceStringId<T>(), -1)) : nullptr;
}

}  // namespace

ZamtaBallThrowActionHelper::ZamtaBallThrowActionHelper(PixZamtaBallThrower* ball)
    : ball_(ball), action_(NewDswobActionHelper(this))
{
    action_->setCodeBase(ThrowRecordCode);
}

ZamtaBallThrowActionHelper::~ZamtaBallThrowActionHelper()
{
    // The action helper is given up through its subthob rather than deleted.
    action_->subthob()->releaseSubthob();
}

bool ZamtaBallThrowActionHelper::mayStartAt(s64 step, PiWobPresence* actor)
{
    PiWobCarrier* carrier = ball_->carrierAt(step);
    // Compares carrier interfaces, so only the presence that holds the ball passes. Looking at
    // step - 1 for an actor refuses a second throw while one was already under way.
    return carrier != nullptr && actor != nullptr && FaceOf<PiWobCarrier>(actor) == carrier &&
           ball_->grabStateAt(step) == GrabStateHeld && action_->actorAt(step - 1) == nullptr;
}

bool ZamtaBallThrowActionHelper::ongoing(s64 step, PiWobPresence* actor)
{
    // Judged by the state the step before left behind, so a throw first entered at step itself
    // does not count yet.
    const u8 state = action_->stateAt(step - 1, nullptr);
    return actor != nullptr && action_->actorAt(step - 1) == actor && state >= Starting && state <= Ending;
}

void ZamtaBallThrowActionHelper::start(PiWobPresence* actor)
{
    const s64 step = ball_->throwStep();
    // A step of 0 means there is none to judge at, so the request is dropped silently.
    if (step != 0 && mayStartAt(step, actor))
        action_->requestStart(step, actor);
}

void ZamtaBallThrowActionHelper::cancel(s64 step)
{
    if (PiWobPresence* actor = action_->actorAt(step))
        action_->requestStop(step, actor);
}

StringId ZamtaBallThrowActionHelper::interaction(int index, PiWobAvatar*, bool* shown)
{
    *shown = false;
    return GetStringId(index == ThrowInteraction ? u"Throw" : u"Unknown");
}

bool ZamtaBallThrowActionHelper::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    if (index != ThrowInteraction || avatar == nullptr)
        return false;
    start(avatar->avatarMainPresence());
    // True says that the interaction was recognised, not that a throw began: start may have
    // declined.
    return true;
}

bool ZamtaBallThrowActionHelper::executeNamedInteraction(const StringId& name, PiWobAvatar*)
{
    ZLOG(sLog, 3, u"ZamtaBallThrowActionHelper::executeNamedInteraction does not take interaction %s\n",
         name.chars() ? name.chars() : u"");
    return false;
}

StringId ZamtaBallThrowActionHelper::objectName(bool flag)
{
    return flag ? StringId() : GetStringId(u"Ball");
}

char* ZamtaBallThrowActionHelper::name(char* buffer, u32 length)
{
    std::snprintf(buffer, length, "ZamtaBallThrow");
    return buffer;
}

void ZamtaBallThrowActionHelper::stateParameters(PiWobPresence* presence, u8 state, DswobStateConfig* config)
{
    config->presenceSkeleton = FaceOf<PixAnimatableSkeleton>(presence);
    // Performing gets duration 0; the other states, Starting and Ending among them, get 10 steps.
    config->duration = state == Performing ? 0 : SwingSteps;
}

// Entering the end of the swing lets the ball go from the thrower's hand as it was a step before.
void ZamtaBallThrowActionHelper::onTransition(s64 step, u8, u8 toState, u64)
{
    if (toState != Ending)
        return;
    // Actor and hand are both read at step - 1, so they describe the same moment.
    PiWobPresence* actor = action_->actorAt(step - 1);
    PixAnimatableSkeleton* skeleton = FaceOf<PixAnimatableSkeleton>(actor);
    PixRovivOrientedPointSource* hand = skeleton ? skeleton->orientedPointSource() : nullptr;
    // Without a skeleton, a hand or a valid point there is no release call, and the action itself
    // carries on.
    if (hand == nullptr)
        return;
    RovivOrientedPoint point;
    hand->pointAt(step - 1, RovivPointPosition | RovivPointOrientation, &point);
    if (!point.valid)
        return;
    Triple position, velocity;
    ZamtaBallThrowRelease(point.position, point.orientation, &position, &velocity);
    ball_->release(step, position, velocity);
}
