// How a seated avatar arrives and departs: the join blur, the join animation, the leave animation
// ending at the leave step, and the slot's animation that poses the rider meanwhile.
#include "Experience/ExperienceFramework1.h"
#include "Experience/ExperienceGeometry.h"
#include "Experience/ExperienceLog.h"
#include "Experience/ExperienceSlot.h"

#include "Acc/PixAccExperienceControls.h"
#include "Animation/AnimationAssetManager.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "Skel/Skeleton.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "Zamta/InterfaceStringId.h"

namespace {
using namespace experience_log;
LogFacilityHandle sLog(u"Experience");

unsigned long long StepText(s64 step)
{
    return Ull(static_cast<u64>(step));
}
}  // namespace

// While a loaded join animation is current, the lead is its length plus LeaveLeadExtraSteps.
// Without a name, a loaded asset or joinAnim_, the fixed LeaveLeadSteps applies.
s64 ExperienceSlot::leaveLead() const
{
    if (animNamed_ && animLoaded_ && joinAnim_)
        return static_cast<s64>(animLength_) + LeaveLeadExtraSteps;
    return LeaveLeadSteps;
}

bool ExperienceSlot::leaveAnimationPlaying(s64 step) const
{
    // A leaveStep_ of 0 stands for no leave. With leaveStep_ 1000 and a length of 40 the test
    // first holds at step 961, as the comparison is strict, and it does not end by itself after
    // step 1000.
    return animNamed_ && animLoaded_ && !joinAnim_ && leaveStep_ != 0 && step > leaveStep_ - static_cast<s64>(animLength_);
}

void ExperienceSlot::prepareAnimation(PiWobRider* rider, const std::u16string& prefix, const std::u16string& name)
{
    // Settled before the early return, so advanceTransition can tell a slot with no named
    // animation from one whose asset has not loaded.
    animNamed_ = !prefix.empty() && !name.empty();
    if (!animNamed_ || !animation_)
        return;
    WChar asset[AnimationAssetNameUnits] = {};
    bool built = false;
    // The asset name is composed through the rider's presence. Without a rider, a presence or the
    // names interface, built stays false and the rider member gets a null asset.
    if (rider) {
        FidGuardedCall(rider, [&] {
            PiWobPresence* presence = rider->riderPresence();
            auto* names = presence ? static_cast<PixSkuteAssetNameInfo*>(presence->presenceQueryInterface(
                                         InterfaceStringId<PixSkuteAssetNameInfo>(), -1))
                                   : nullptr;
            if (names)
                built = names->composeAssetName(prefix.c_str(), name.c_str(), asset, 0) == 0;
        });
    }
    asset[AnimationAssetNameUnits - 1] = 0;
    // The asset's reference is the calling domain's, given back from it when the slot goes.
    PixAnimationAssetManager* manager = GetAnimationAssetManager(owner_->environment());
    animation_->setMemberAnimation(riderMember_, manager, built ? asset : nullptr);
    animation_->setMemberPoseSource(referenceMember_, ReferenceMemberFrames, 0, nullptr);
    animation_->setMemberRootSource(referenceMember_, nullptr);
}

bool ExperienceSlot::animationRootAt(s64 step, RovivOrientedPoint* out)
{
    PixRovivOrientedPointSource* root = animation_ ? animation_->memberPosOriSource(riderMember_) : nullptr;
    if (!root)
        return false;
    root->pointAt(step, RovivPointPosition | RovivPointOrientation, out);
    return (out->flags & RovivPointPosition) != 0 && (out->flags & RovivPointOrientation) != 0;
}

bool ExperienceSlot::loadTransitionAnimation(PiWobRider* rider, s64 start, bool join)
{
    prepareAnimation(rider, join ? joinAnimPrefix_ : leaveAnimPrefix_, join ? joinAnimName_ : leaveAnimName_);
    // animNamed_ must be tested as well: for an empty name prepareAnimation returns without
    // touching the instance, so a pose source from an earlier asset could still be there.
    if (animNamed_ && animation_ && animation_->memberPoseSource(riderMember_)) {
        const u32 frames = animation_->minNumFrames();
        // An instance without a frame count gets length 0, which keeps the marker value out of the
        // step sums built on animLength_.
        animLength_ = frames == AnimationInstanceNoFrames ? 0 : frames;
        animLoaded_ = true;
        if (join) {
            RovivOrientedPoint first;
            if (animationRootAt(start, &first)) {
                animStartPosition_ = first.position;
                animStartOrientation_ = first.orientation;
            }
        }
        return true;
    }
    animLoaded_ = false;
    animLength_ = 0;
    return false;
}

void ExperienceSlot::clearRiderEmotions()
{
    if (PixAccExperienceControls* controls = avatarControls())
        FidGuardedCall(controls, [&] {
            controls->clearAllEmotions(true, true);
            controls->stopEmotion(ExperienceEmotionBase);
        });
}

void ExperienceSlot::startJoinAnimation(PiWobRider* rider)
{
    beginTurn(ExperienceTurnShortest, true, TurnResetSteps, 0, 0.0);
    clearRiderEmotions();
    // The animation begins where the blur ends. This is set before the load because the load
    // samples the root at this step, and the retries in advanceTransition reuse it.
    animStart_ = joinStep_ + JoinBlurSteps;
    leaveStarted_ = false;
    joinAnim_ = true;
    loadedDuringBlur_ = loadTransitionAnimation(rider, animStart_, true);
    transition_ = loadedDuringBlur_ ? TransitionJoinBlurLoaded : TransitionJoinBlur;
}

void ExperienceSlot::startLeaveAnimation(PiWobRider* rider, s64 current)
{
    // The leave animation is timed to end at leaveStep_: 1000 with a length of 40 gives animStart_
    // 960. A call at step 950 sets the timing but returns below with leaveStarted_ unchanged; one
    // at 960 or later starts it.
    if (loadTransitionAnimation(rider, leaveStep_, false)) {
        animStart_ = leaveStep_ - static_cast<s64>(animLength_);
        joinAnim_ = false;
        transition_ = TransitionLeaveAnimation;
        if (current >= animStart_) {
            ZLOG(sLog, PriorityRoutine, u"Chatprop %llu Slot %d Beginning leave animation '%s' (start: %llu, dur:%d, end:%llu)\n",
                 Ull(owner_->doid()), index_, leaveAnimName_.c_str(), StepText(animStart_), static_cast<int>(animLength_),
                 StepText(animStart_ + static_cast<s64>(animLength_)));
            leaveStarted_ = true;
        }
    } else {
        // With no animation to wait for, the leave counts as started at once.
        transition_ = TransitionIdle;
        animStart_ = 0;
        leaveStarted_ = true;
    }
    if (!leaveStarted_)
        return;
    if (joinAnimShown_) {
        prepareAnimation(rider, leaveAnimPrefix_, leaveAnimName_);
        // Once this is cleared, currentFrame stops holding a last frame past the animation's end.
        joinAnimShown_ = false;
    }
    // The emotions are cleared later, by RiderPose::setPose, at the first leave pose it sets
    // inside the animation window.
    smileyStopPending_ = true;
}

void ExperienceSlot::endLeaveAnimation()
{
    clearRiderEmotions();
    beginTurn(ExperienceTurnShortest, true, TurnResetSteps, 0, 0.0);
    transition_ = TransitionIdle;
    animStart_ = 0;
}

void ExperienceSlot::advanceTransition(PiWobRider* rider, s64 current)
{
    // The loop lets one call pass through several states, for example from a blur that has just
    // ended into the join animation. A state either returns to wait or changes transition_ and
    // goes round again.
    for (;;) {
        switch (transition_) {
            case TransitionJoinBlur:
                // During the blur each call tries the load again and waits if it fails. With
                // joinStep_ 100 and, say, a blur of 10 steps, steps 100 to 109 retry, and at 110
                // the state moves on with or without the asset.
                if (current >= joinStep_ && current < joinStep_ + JoinBlurSteps) {
                    if (!loadTransitionAnimation(rider, animStart_, true))
                        return;
                    ZLOG(sLog, PriorityRoutine,
                         u"Chatprop %llu Slot %d teleblur in progress, but join animation asset '%s' loaded at step %llu\n",
                         Ull(owner_->doid()), index_, joinAnimName_.c_str(), StepText(current));
                    loadedDuringBlur_ = true;
                }
                transition_ = TransitionJoinBlurLoaded;
                break;
            case TransitionJoinBlurLoaded:
                if (teleblurActiveAt(current))
                    return;
                if (!animNamed_) {
                    // The state is reset before finishJoin runs, so nothing that call may set in
                    // these fields is overwritten afterwards.
                    transition_ = TransitionIdle;
                    animStart_ = 0;
                    finishJoin();
                    return;
                }
                ZLOG(sLog, PriorityRoutine,
                     u"Chatprop %llu Slot %d teleblur done, beginning join animation '%s' at step %llu (start: %llu, dur:%d, end:%llu)\n",
                     Ull(owner_->doid()), index_, joinAnimName_.c_str(), StepText(current), StepText(animStart_),
                     static_cast<int>(animLength_), StepText(animStart_ + static_cast<s64>(animLength_)));
                transition_ = TransitionJoinAnimation;
                break;
            case TransitionJoinAnimation:
                if (joinAnim_ && inAnimationWindow(current))
                    return;
                ZLOG(sLog, PriorityRoutine, u"Chatprop %llu Slot %d join animation '%s' done at step %llu\n",
                     Ull(owner_->doid()), index_, joinAnimName_.c_str(), StepText(current));
                transition_ = TransitionIdle;
                animStart_ = 0;
                finishJoin();
                return;
            case TransitionLeaveAnimation:
                if (!joinAnim_ && inAnimationWindow(current))
                    return;
                endLeaveAnimation();
                ZLOG(sLog, PriorityRoutine, u"Chatprop %llu Slot %d leave animation '%s' done at step %llu\n",
                     Ull(owner_->doid()), index_, leaveAnimName_.c_str(), StepText(current));
                return;
            default:
                return;
        }
    }
}

void ExperienceSlot::prepareLeaveAnimation()
{
    // Until a join pose has been shown there is nothing to replace. A rider that cannot be found
    // is passed on as null, which prepareAnimation accepts.
    if (!joinAnimShown_)
        return;
    PixExperienceRiders* riders = owner_->services().riders;
    prepareAnimation(riderDoid_ != 0 && riders ? riders->riderOf(riderDoid_) : nullptr, leaveAnimPrefix_, leaveAnimName_);
    joinAnimShown_ = false;
}

// --- The slot's animation --------------------------------------------------------------------

double ExperienceSlot::AnimationUser::currentFrame(PixAnimationInstance*, s64 step)
{
    // Frames count from animStart_ and are negative before it, which activeSource relies on. After
    // a shown join animation the last frame is held: with start 960 and length 40, step 1000 and
    // later give 39. A length of 0 holds frame 0.
    const s64 length = static_cast<s64>(slot_->animLength_);
    if (slot_->joinAnimShown_ && step >= slot_->animStart_ + length)
        return static_cast<double>(length > 0 ? length - 1 : 0);
    return static_cast<double>(step - slot_->animStart_);
}

int ExperienceSlot::AnimationUser::referenceMember(PixAnimationInstance*, s64, PixRovivOrientedPointSource** source)
{
    *source = &slot_->animationAnchor_;
    return slot_->referenceMember_;
}

bool ExperienceSlot::AnimationUser::frameWasPlayed(PixAnimationInstance*, s64 step, double frame)
{
    if (slot_->joinAnimShown_ && frame >= static_cast<double>(slot_->animLength_))
        return false;
    // A held frame does not count as played: with start 960, frame 39 at step 1005 is compared
    // with 45 and gives false. Step differences are whole numbers, so the exact comparison works.
    return static_cast<double>(step - slot_->animStart_) == frame;
}

void ExperienceSlot::AnimationAnchor::pointAt(s64 step, u32 flags, RovivOrientedPoint* out)
{
    // During a leave the anchor shifts from the slot's world point to the seat node, unless the
    // avatar is at home and not standing. The node's offset is rotated by the slot's orientation
    // before it is added.
    const bool moved = slot_->leaveAnimationPlaying(step) && (!slot_->atHome_ || slot_->standing());
    out->valid = true;
    out->flags = 0;
    if (flags & RovivPointPosition) {
        out->position = slot_->worldPosition_;
        if (moved)
            out->position = TripleSum(out->position, ExperienceRotated(slot_->nodePoint_, slot_->worldOrientation_));
        out->flags |= RovivPointPosition;
    }
    if (flags & RovivPointOrientation) {
        out->orientation = moved ? ExperiencePreApplied(slot_->worldOrientation_, slot_->nodeOrientation_)
                                 : slot_->worldOrientation_;
        out->flags |= RovivPointOrientation;
    }
}

void* ExperienceSlot::RiderPose::queryInterface(const StringId& name, int depth)
{
    return depth <= 0 && name == InterfaceStringId<PixAnimationPoseSource>() ? static_cast<PixAnimationPoseSource*>(this)
                                                                             : nullptr;
}

PixAnimationPoseSource* ExperienceSlot::RiderPose::activeSource(s64 step)
{
    // Null also covers steps before frame 0. setPose then falls back to the seat's turn and
    // offset, while blendPose and setFullPose leave the pose as it is.
    if (!slot_->animation_ || !slot_->animationActive(step) || slot_->animationUser_.currentFrame(slot_->animation_, step) < 0.0)
        return nullptr;
    return slot_->animation_->memberPoseSource(slot_->riderMember_);
}

void ExperienceSlot::RiderPose::setPose(s64 step, double frame, SkeletonPose* pose)
{
    PixAnimationPoseSource* source = activeSource(step);
    if (!source) {
        slot_->turnAndOffsetPose(step, pose);
        return;
    }
    source->setPose(step, frame, pose);
    // Posing also drives state: joinAnimShown_ records that a join pose was really applied, not
    // just loaded. The pending emotion stop runs once, since its flag is cleared first.
    if (!slot_->inAnimationWindow(step))
        return;
    if (slot_->joinAnim_) {
        slot_->joinAnimShown_ = true;
    } else if (slot_->smileyStopPending_) {
        slot_->smileyStopPending_ = false;
        slot_->clearRiderEmotions();
    }
}

// Without an animation the seat's turn and, outside a blur, the seat point shape the pose's root.
void ExperienceSlot::turnAndOffsetPose(s64 step, SkeletonPose* pose)
{
    if (!pose || pose->numJoints == 0 || !pose->jointOrientations)
        return;
    FastOri& root = pose->jointOrientations[0];
    double heading = 0.0;
    if (turnAngleAt(step, &heading)) {
        FastOri turn = FastOri::identity();
        turn.yaw(-heading);
        // Root orientation and root position take the same turn, so the body swings as one piece.
        // The seat point is added after this, so the heading does not move it.
        root = ExperiencePreApplied(turn, root);
        pose->rootJointPosition = ExperienceRotated(pose->rootJointPosition, turn);
    }
    if (teleblurActiveAt(step))
        return;
    root = ExperiencePreApplied(nodeOrientation_, root);
    pose->rootJointPosition = TripleSum(pose->rootJointPosition, nodePoint_);
}

void ExperienceSlot::RiderPose::blendPose(s64 step, double frame, SkeletonPose* pose, double weight)
{
    if (PixAnimationPoseSource* source = activeSource(step))
        source->blendPose(step, frame, pose, weight);
}

void ExperienceSlot::RiderPose::setFullPose(s64 step, double frame, SkeletonPose* pose)
{
    if (PixAnimationPoseSource* source = activeSource(step))
        source->setFullPose(step, frame, pose);
}

u32 ExperienceSlot::RiderPose::numFrames()
{
    // At least one frame is reported even with nothing loaded, when setPose still shapes the pose
    // by turn and offset.
    return slot_->animLength_ > 0 ? slot_->animLength_ : 1;
}
