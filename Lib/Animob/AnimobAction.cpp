/*
 * Answers an action helper about one action of an object and gives the action's animations their
 * frame and reference pose. Both sides turn on the helper's state: the animation callbacks read it
 * through helperStateAt, while stateParameters sets how long a state lasts and which body
 * animation it plays. What concerns the object itself, such as its pose, steps, grab state and
 * riders, is asked of root_. Names and library have to be set before prepareAnimations can look
 * anything up; stateParameters and teleblurTarget then resolve again for the actor they are given.
 */
#include "Animob/AnimobAction.h"

#include "Animob/AnimobAconf.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"

namespace {

// The action helper's states.
constexpr u8 Approaching = 1;
constexpr u8 Acting = 3;

}  // namespace

AnimobAction::AnimobAction(PixAnimobSeatRoot* root, s32 actionIndex) : root_(root), actionIndex_(actionIndex)
{
    // The pair gets this object as its user, so the action must stay at one address. objectPose_
    // is built from root_ by its initializer in the class, which is why root_ has to stay declared
    // before it.
    inAction_.prepare(this);
}

void AnimobAction::setAnimationLibrary(PixAnimationAssetManager* manager, const StringId& library)
{
    inAction_.setAssetManager(manager);
    library_ = library;
}

void AnimobAction::prepareAnimations(PiWobPresence* actor)
{
    AnimobResolvePairs(actor, library_, &inAction_, nullptr);
}

void AnimobAction::prepareAnimationsForDoid(u64 doid)
{
    if (doid == 0)
        return;
    if (PiWobPresence* actor = root_->seatPresenceOfDoid(doid))
        prepareAnimations(actor);
}

void AnimobAction::read(const AnimobAconfAction& config)
{
    name_ = config.name;
    beginActionTitle_ = config.beginActionTitle;
    menuName_ = StringId(!beginActionTitle_.empty() ? beginActionTitle_.c_str() : name_.c_str());
    inAction_.setNames(config.inAction.objectAnim, config.inAction.userAnim);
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
    // While the placement is computed, the object animation stands on the given placement.
    base_.position = position;
    // base_ is not reset afterwards: referenceMember hands it out while the state is 0, so idle
    // reads see the last placement given here.
    base_.orientation = orientation;
    const bool unchanged = !AnimobPlacementAt(inAction_.memberSource(inAction_.objectMember()), root_->seatRootStep(),
                                              positionOut, orientationOut);
    // No placement could be computed, so the outputs are filled from the inputs and the caller can
    // use them whatever is returned.
    if (unchanged) {
        *positionOut = position;
        *orientationOut = orientation;
    }
    return unchanged;
}

void AnimobAction::BasePlacement::pointAt(s64, u32 flags, RovivOrientedPoint* out)
{
    *out = RovivOrientedPoint{};
    // The step is ignored, since the placement holds at any time. Of the requested flags only
    // position and orientation are reported back; other requests are masked out.
    out->valid = true;
    out->position = position;
    out->orientation = orientation;
    out->flags = flags & (RovivPointPosition | RovivPointOrientation);
}

u8 AnimobAction::helperStateAt(s64 step, s64* inState)
{
    // Without a helper inState is not written, so callers set it to 0 before the call.
    return helper_ != nullptr ? helper_->stateAt(step, inState) : 0;
}

double AnimobAction::currentFrame(PixAnimationInstance*, s64 step)
{
    s64 inState = 0;
    // At step 5000 in state 1 the frame is 5000; twelve steps into state 3 it is 12.
    const u8 state = helperStateAt(step, &inState);
    // Idle and approaching count from step 0, so the animation shows its last frame.
    return state <= Approaching ? static_cast<double>(step) : static_cast<double>(inState);
}

int AnimobAction::referenceMember(PixAnimationInstance*, s64 step, PixRovivOrientedPointSource** source)
{
    s64 inState = 0;
    const u8 state = helperStateAt(step, &inState);
    // Idle, the actor's animation stands where the object is being placed.
    if (state == 0) {
        *source = &base_;
        return inAction_.userMember();
    }
    *source = &objectPose_;
    return inAction_.objectMember();
}

bool AnimobAction::frameWasPlayed(PixAnimationInstance*, s64 step, double frame)
{
    s64 inState = 0;
    const u8 state = helperStateAt(step, &inState);
    if (state <= Approaching)
        return true;
    // The fraction of the frame is cut off: with 12 steps spent in Acting, frame 12.7 counts as
    // played and 13.0 does not. In states 2 and 4 the answer is false.
    return state == Acting && inState == static_cast<s64>(frame);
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
    // The cast picks the right base before the pointer becomes void*; with several bases, a plain
    // this could point at the wrong one. Other names go on to the root.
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

// Both checks read the step before, so a grab or a rider that first appears in this very step does
// not prevent the start.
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
    // Must come before the length is asked for below, because the animation depends on this
    // actor's skeleton.
    prepareAnimations(presence);
    // Starting and ending take one step each.
    config->duration = state == 2 || state == 4 ? 1 : 0;
    if (state != Acting)
        return;
    // Acting plays the actor's animation once, posed where it stands; without one it lasts until
    // the action ends.
    const u32 frames = AnimobLendUserMember(inAction_, nullptr, &actingBody_) ? inAction_.length() : 0;
    // An animation of 90 frames makes Acting last 90 steps; a length of 0 would otherwise end up
    // as the duration, so it is turned into the unlimited one.
    config->duration = frames > 0 ? frames : DswobUnlimitedDuration;
    if (frames == 0)
        return;
    // All parts share the one member actingBody_, so these pointers hold only as long as this
    // action lives.
    for (u32 part = 0; part < DinSkeletonParts; ++part)
        config->partDetails[part] = &actingBody_;
}

// Where the actor's animation puts the actor, else where the object is.
void AnimobAction::teleblurTarget(u8, s64 step, PiWobPresence* actor, bool, const Triple&, Triple* position,
                                  FastOri* orientation)
{
    // Resolved first, since the placement asked for next comes from this actor's animation. The
    // state and the start position play no part in the target.
    prepareAnimations(actor);
    if (!AnimobPlacementAt(inAction_.memberSource(inAction_.userMember()), step, position, orientation))
        root_->seatRootPose(step, position, orientation);
}
