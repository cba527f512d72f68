// Where a seat's avatar is: the seat on the prop, the seat point inside it, the blurs in and out,
// timed node moves and turns, the three requests through which the seat holds the rider, and the
// cylinder that keeps other bodies out of a taken seat.
#include "Acc/PixChatgroupProvider.h"
#include "Experience/ExperienceFramework1.h"
#include "Experience/ExperienceGeometry.h"
#include "Experience/ExperienceSlot.h"

#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"
#include "TimeApi/WobClock.h"

#include <cmath>

namespace {

LogFacilityHandle sLog(u"Experience");

FastOri Inverse(const FastOri& o)
{
    FastOri out;
    FastOri::invert(o, &out);
    return out;
}

double WrapDegrees(double x)
{
    // Positive angles land in 0 up to but not including 360, others above 0 up to and including
    // 360: 450 gives 90, -90 gives 270, 360 gives 0, but 0 gives 360. A full turn can thus read as
    // either 0 or 360, and turnAngleAt tests for both.
    return x > 0.0 ? std::fmod(x, 360.0) : 360.0 - std::fmod(std::fabs(x), 360.0);
}

// The rider's channels: its placement, and parts 1 and 3 of its skeleton.
constexpr u32 kChannel[3] = {DinChannelPosOri, DinChannelPart, DinChannelPart};
// Index n means the same channel here, in kChannel, channels_ and requests_, and in the cookie
// DinRequestBase + n, so the order must stay in step.
constexpr u32 kPart[3] = {0, 1, 3};

}  // namespace

// The seat point as a pose source and as the details of the requests.

void ExperienceSlot::SeatPoint::pointAt(s64 step, u32 flags, RovivOrientedPoint* out)
{
    out->valid = true;
    out->flags = 0;
    if (flags & RovivPointPosition) {
        // Asking has side effects: seatPositionAt and seatOrientationAt may begin a blur for this
        // step. Only the parts asked for are filled in, and out->flags tells which.
        out->position = slot_->seatPositionAt(step);
        out->flags |= RovivPointPosition;
    }
    if (flags & RovivPointOrientation) {
        out->orientation = slot_->seatOrientationAt(step);
        out->flags |= RovivPointOrientation;
    }
}

void* ExperienceSlot::SeatPoint::detailsQueryInterface(const StringId& name, s32 index)
{
    if (InterfaceQueryMatches<PixRovivOrientedPointSource>(name, index))
        return static_cast<PixRovivOrientedPointSource*>(this);
    // The rider's lower body and head take their pose from the slot's animation.
    if (InterfaceQueryMatches<PixAnimationPoseSource>(name, index))
        return slot_->riderPoseSource();
    // The rider's controller answers the chat prop's group (the framework's, while it is one).
    if (name == InterfaceStringId<PixChatgroupProvider>())
        return slot_->owner_->chatgroupProvider();
    return slot_->riderAdviceInterface(name, index);
}

void* ExperienceSlot::riderAdviceInterface(const StringId& name, s32 index)
{
    // The cast to the interface must come before the pointer turns into void*, as the two bases of
    // riderAdvice_ can lie at different addresses.
    if (InterfaceQueryMatches<PixHumanoidPoseAdvisor>(name, index))
        return static_cast<PixHumanoidPoseAdvisor*>(&riderAdvice_);
    if (InterfaceQueryMatches<PixSuiGoalOrientationAdvisor>(name, index))
        return static_cast<PixSuiGoalOrientationAdvisor*>(&riderAdvice_);
    return nullptr;
}

bool ExperienceSlot::FlagPositioner::activityFlagPose(Triple* position, double* heading)
{
    return slot_->owner_->conversationFlagPose(position, heading);
}

bool ExperienceSlot::RiderAdvice::allowsFeetFitting(s64)
{
    return slot_->owner_->isAutoChatGroup() || (slot_->standing() && slot_->standFlag_);
}

bool ExperienceSlot::RiderAdvice::movesRoot(s64 step)
{
    return slot_->nodeMoving(step);
}

bool ExperienceSlot::RiderAdvice::goalOrientationAdvice(SuiGoalOrientationOutput* advice)
{
    const ExperienceGaze& gaze = slot_->owner_->gaze();
    advice->type_ = SuiGoalOrientationAdviceAvRelativeLimits;
    advice->flags = gaze.momentum <= 0.0 ? 3 : 1;
    advice->maxPitchLimit = gaze.maxHeadPitch;
    advice->minPitchLimit = gaze.minHeadPitch;
    advice->maxHeadingLimit = gaze.maxHeadHeading;
    advice->minHeadingLimit = gaze.minHeadHeading;
    advice->momentumMultiplier = gaze.momentum;
    return true;
}

// Seat geometry.

void ExperienceSlot::placeAtModelNode()
{
    Triple position;
    FastOri orientation;
    // A seat whose occupant was sent to another node (moveNode_ >= 0) is left alone. modelNodePose
    // comes last so that it is not asked with a negative index.
    if (!owner_->enabled() || owner_->isAutoChatGroup() || nodeIndex_ < 0 || moveNode_ >= 0 ||
        !owner_->modelNodePose(nodeIndex_, &position, &orientation))
        return;
    setSeatPose(position, orientation);
}

void ExperienceSlot::setSeatPose(const Triple& position, const FastOri& orientation)
{
    seatOffset_ = position;
    seatOrientation_ = orientation;
    updateWorldPose();
}

void ExperienceSlot::updateWorldPose()
{
    // The seat pose is kept relative to the prop, so this must run again when either the prop's
    // root or the seat changes. With no rotation, a seat at (1, 0, 2) on a root at (10, 0, 0)
    // stands at (11, 0, 2).
    worldPosition_ = TripleSum(ExperienceRotated(seatOffset_, owner_->rootOrientation()), owner_->rootPosition());
    worldOrientation_ = ExperiencePreApplied(owner_->rootOrientation(), seatOrientation_);
    poseChanged_ = true;
    const int carried = owner_->carriedState();
    // An ExperienceSob prop in carried state 1 or 3 does not keep its riders: the slot's warehouse
    // entry is overwritten with 0, which stands for nobody.
    if (owner_->diraType() == ExperienceSob && (carried == 1 || carried == 3) &&
        owner_->warehouse().slot[index_].who != 0) {
        ZLOG(sLog, 4, u"ExperienceFramework %lld: ejecting av %lld because I am being picked up\n",
             static_cast<long long>(owner_->doid()), static_cast<long long>(owner_->warehouse().slot[index_].who));
        owner_->setWarehouseSlot(index_, 0, static_cast<u64>(now()));
    }
}

void ExperienceSlot::updateSeatPoint()
{
    Triple place = seatOffset_;
    FastOri placeOrientation = seatOrientation_;
    if (moveNode_ >= 0)
        owner_->modelNodePose(moveNode_, &place, &placeOrientation);
    // nodePoint_ is the place seen from the seat, in the seat's own axes. At home the place is the
    // seat and the difference is zero; with no rotation, a seat at (1, 0, 0) and a node at (1, 0,
    // 2) give (0, 0, 2).
    nodePoint_ = ExperienceRotatedBack(TripleDifference(place, seatOffset_), seatOrientation_);
    nodeOrientation_ = ExperiencePreApplied(Inverse(seatOrientation_), placeOrientation);
    // The heading is turned in before nodeOffset_ is rotated, so the offset swings round with it.
    nodeOrientation_.yaw(nodeHeading_);
    nodePoint_ = TripleSum(nodePoint_, ExperienceRotated(nodeOffset_, nodeOrientation_));
    if (standingCounter_ > 0)
        standOnFloor();
}

void ExperienceSlot::standOnFloor()
{
    double height = 0.0;
    PixExperienceRiders* riders = owner_->services().riders;
    if (occupant_ == 0 || !riders || !riders->participantHeight(occupant_, &height))
        return;
    Triple up(0, 1, 0);
    if (PixRovivCompass* compass = owner_->services().compass)
        compass->upAt(&up, owner_->rootPosition(), now());
    Triple point;
    FastOri orientation;
    // Reads the nodePoint_ that updateSeatPoint has just rebuilt, so corrections from earlier
    // calls do not pile up.
    seatPointInWorld(false, &point, &orientation);
    // The probe (a ball of radius 1.0) starts one up-vector above the seat point: what it finds is
    // the seat point's own height above the floor.
    double distance = FloorProbeMaximum;
    if (PixWobPresenceDirectory* space = owner_->services().presences)
        distance = RovivSignedDistanceAlong(space, nullptr, TripleSum(point, up), up, FloorProbeMaximum);
    // Lifts or lowers the point until it is height above the floor: height 1.0 and distance 0.4
    // move it up 0.6, distance 1.5 moves it down 0.5.
    const Triple worldMove = TripleScaled(up, height - distance);
    const Triple inSeat = ExperienceRotatedBack(ExperienceRotatedBack(worldMove, owner_->rootOrientation()), seatOrientation_);
    nodePoint_ = TripleSum(nodePoint_, inSeat);
    if (standingCounter_ == 1 && standingRecheck_ == 0)
        standingRecheck_ = now() + StandingRecheckSteps;
}

void ExperienceSlot::setStanding(bool standing, bool stand, bool revert)
{
    // Only a real change restarts the counter, so repeating the same call does not disturb a
    // recheck already pending; the two flags are replaced each time.
    if (standing != (standingCounter_ > 0)) {
        standingRecheck_ = 0;
        standingCounter_ = standing ? 1 : 0;
    }
    standFlag_ = stand;
    revertFlag_ = revert;
    updateSeatPoint();
}

void ExperienceSlot::seatPointInWorld(bool leaveOffset, Triple* position, FastOri* orientation) const
{
    // The point goes from the seat's axes to the prop's and then to the world: with no rotation,
    // nodePoint_ (0, 0, 1), seatOffset_ (2, 0, 0) and a root at (10, 0, 0) give (12, 0, 1).
    Triple point = nodePoint_;
    if (leaveOffset)
        point = TripleSum(point, ExperienceRotated(Triple(moveOnLeave_[0], moveOnLeave_[1], moveOnLeave_[2]), nodeOrientation_));
    const Triple inProp = TripleSum(ExperienceRotated(point, seatOrientation_), seatOffset_);
    *position = TripleSum(ExperienceRotated(inProp, owner_->rootOrientation()), owner_->rootPosition());
    *orientation = ExperiencePreApplied(worldOrientation_, nodeOrientation_);
}

// The join window includes joinStep_ and excludes its end: with joinStep_ 1000 and a blur of 200
// steps, 1199 is inside and 1200 is not. The leave window has no end, so after leaveStep_ the
// leave point goes on being used.
bool ExperienceSlot::teleblurActiveAt(s64 step) const
{
    if (joinStep_ == 0 || step < joinStep_)
        return false;
    if (step < joinStep_ + JoinBlurSteps)
        return true;
    const s64 lead = leaveLead();
    return leaveStep_ != 0 && step > leaveStep_ - lead && !leaveAnimationPlaying(step) &&
           step >= leaveStep_ - lead + LeaveBlurSteps;
}

// The join blur ends where the join animation begins when one is ready.
bool ExperienceSlot::joinBlursToAnimation() const
{
    return animNamed_ && animLoaded_ && joinAnim_;
}

Triple ExperienceSlot::seatPositionAt(s64 step)
{
    if (!teleblurActiveAt(step)) {
        RovivOrientedPoint root;
        if (inAnimationWindow(step) && animationRootAt(step, &root))
            return root.position;
        return worldPosition_;
    }
    if (leaveStep_ != 0 && step > leaveStep_ - leaveLead())
        beginTeleblur(BlurLeave, step);
    else if (step < joinStep_ + JoinBlurSteps)
        beginTeleblur(BlurJoin, step);
    // Chosen by blurKind_ and not by the step, because beginTeleblur does nothing without a
    // skeleton and the blur asked for may not have begun.
    if (blurKind_ == BlurJoin)
        return teleblur_.positionAt(step, joinBlursToAnimation() ? animStartPosition_ : worldPosition_);
    if (blurKind_ == BlurLeave) {
        Triple leavePoint;
        FastOri leaveOrientation;
        seatPointInWorld(true, &leavePoint, &leaveOrientation);
        // With leaveStep_ 1000 and a blur of 100 steps, 850 still gives the seat, 900 to 1000 the
        // blur, and 1001 the leave point.
        if (step < leaveStep_ - LeaveBlurSteps)
            return worldPosition_;
        if (step > leaveStep_)
            return leavePoint;
        return teleblur_.positionAt(step, leavePoint);
    }
    return worldPosition_;
}

FastOri ExperienceSlot::seatOrientationAt(s64 step)
{
    if (!teleblurActiveAt(step)) {
        RovivOrientedPoint root;
        if (inAnimationWindow(step) && animationRootAt(step, &root))
            return root.orientation;
        return worldOrientation_;
    }
    // Leaving blurs the position only; the orientation goes straight to the seat point's.
    if (leaveStep_ != 0 && step > leaveStep_ - leaveLead())
        return ExperiencePreApplied(worldOrientation_, nodeOrientation_);
    if (step < joinStep_ + JoinBlurSteps) {
        beginTeleblur(BlurJoin, step);
        if (blurKind_ == BlurJoin)
            return joinBlursToAnimation() ? teleblur_.orientationAt(step, animStartPosition_, animStartOrientation_)
                                          : teleblur_.orientationAt(step, worldPosition_, worldOrientation_);
    }
    return worldOrientation_;
}

void ExperienceSlot::beginTeleblur(int kind, s64 step)
{
    // The pose queries call this step after step, so a blur already running is left as it is; a
    // node move is set up anew each time because its times and start differ.
    if (kind == blurKind_ && kind != BlurNodeMove)
        return;
    if (!skeleton_)
        return;
    if (!teleblurMade_) {
        teleblurMade_ = true;
        teleblur_.setSpace(owner_->services().presences);
        teleblur_.setCompass(owner_->services().compass);
        // The seated body: a cylinder of radius 0.35 standing 2.0 high, 1.35 across its middle.
        teleblur_.setBody(Triple(0, 1, 0), Triple(0, 0, 0), 0.35, 2.0);
    }
    Triple start;
    FastOri startOrientation;
    if (kind == BlurJoin) {
        teleblur_.setStartStep(joinStep_);
        teleblur_.setEndStep(joinStep_ + JoinBlurSteps);
        RovivOrientedPoint before;
        if (PixRovivOrientedPointSource* source = skeleton_->orientedPointSource()) {
            // The pose at step itself is what the caller is working out, so the blur starts from
            // the rider's pose one step before.
            FidGuardedCall(source, [&] { source->pointAt(step - 1, RovivPointPosition | RovivPointOrientation, &before); });
        }
        start = before.position;
        startOrientation = before.orientation;
    } else {
        if (kind == BlurLeave) {
            teleblur_.setStartStep(leaveStep_ - LeaveBlurSteps);
            teleblur_.setEndStep(leaveStep_);
        } else {
            teleblur_.setStartStep(moveStart_);
            teleblur_.setEndStep(moveStart_ + moveDuration_);
        }
        // Leave blurs and node moves start from the seat point as it stands now, so callers must
        // not change the node fields first.
        seatPointInWorld(false, &start, &startOrientation);
    }
    // There is one teleblur_ for the three kinds, so a join or leave takes it from a running node
    // move. nodeMoveAt then finds no duration and sends no completion notice for that move.
    if (kind != BlurNodeMove) {
        moveStart_ = 0;
        moveDuration_ = 0;
    }
    teleblur_.setStartPosition(start);
    teleblur_.setStartOrientation(startOrientation);
    blurKind_ = kind;
}

// Node moves.

void ExperienceSlot::beginNodeMove(s64 duration, s64 start)
{
    moveDuration_ = duration;
    if (duration <= 0) {
        moveDuration_ = 0;
        return;
    }
    if (!skeleton_) {
        moveDuration_ = 0;
        return;
    }
    moveStart_ = start >= 0 ? start : now();
    moveLastEvaluated_ = -1;
    beginTeleblur(BlurNodeMove, moveStart_);
}

void ExperienceSlot::moveToNode(const WChar* node, double heading, const Triple& offset, s64 duration)
{
    // Must come before the node fields change: it records the old seat point as the start of the
    // blur, and startNodeMove then works out the new one.
    beginNodeMove(duration, -1);
    nodeOffset_ = offset;
    nodeHeading_ = heading;
    moveNode_ = node ? owner_->modelNodeIndex(node) : -1;
    atHome_ = false;
    startNodeMove();
}

void ExperienceSlot::returnToHomeNode(s64 duration)
{
    beginNodeMove(duration, -1);
    nodeOffset_ = Triple(0, 0, 0);
    nodeHeading_ = 0.0;
    moveNode_ = -1;
    atHome_ = true;
    startNodeMove();
}

void ExperienceSlot::startNodeMove()
{
    // Without a duration this alone completes the move, at once and without notifyMoveComplete.
    updateSeatPoint();
    if (moveDuration_ <= 0)
        return;
    FastOri orientation;
    seatPointInWorld(false, &moveTargetPosition_, &orientation);
    moveTargetOrientation_ = ExperiencePreApplied(worldOrientation_, nodeOrientation_);
    // updateSeatPoint has already put nodePoint_ at the destination; this sets it back to the
    // blur's pose at moveStart_, so that the rider does not show at the end first.
    nodeMoveAt(moveStart_);
}

void ExperienceSlot::nodeMoveAt(s64 step)
{
    if (moveDuration_ <= 0 || step == moveLastEvaluated_ || step < moveStart_)
        return;
    moveLastEvaluated_ = step;
    if (step - moveStart_ < moveDuration_) {
        const Triple p = teleblur_.positionAt(step, moveTargetPosition_);
        const FastOri o = teleblur_.orientationAt(step, moveTargetPosition_, moveTargetOrientation_);
        // Undoes seatPointInWorld: subtract the root, turn back into prop and seat, then take off
        // the seat's offset. With no rotation, p (12, 0, 1), root (10, 0, 0) and seatOffset_ (2,
        // 0, 0) give (0, 0, 1).
        nodePoint_ = ExperienceRotatedBack(ExperienceRotatedBack(TripleDifference(p, owner_->rootPosition()), owner_->rootOrientation()),
                                seatOrientation_);
        nodePoint_ = TripleDifference(nodePoint_, ExperienceRotatedBack(seatOffset_, seatOrientation_));
        nodeOrientation_ = ExperiencePreApplied(Inverse(worldOrientation_), o);
        return;
    }
    // Cleared before the notice, so a new move begun by its receiver is not wiped here.
    // updateSeatPoint then puts the point on the destination itself, not on the last blurred pose.
    moveDuration_ = 0;
    moveStart_ = 0;
    updateSeatPoint();
    owner_->notifyMoveComplete(index_, occupant_, pilot_);
}

void ExperienceSlot::releaseSeat()
{
    releaseBalloons();
    unregisterChatMate();
    if (!atHome_) {
        nodeOffset_ = Triple(0, 0, 0);
        nodeHeading_ = 0.0;
        moveDuration_ = moveStart_ = 0;
        moveLastEvaluated_ = -1;
        moveNode_ = -1;
        nodePoint_ = Triple(0, 0, 0);
        nodeOrientation_ = FastOri::identity();
        moveTargetPosition_ = Triple(0, 0, 0);
        moveTargetOrientation_ = FastOri::identity();
        if (standingCounter_ > 0)
            standingCounter_ = 1;
        standingRecheck_ = 0;
        // Undoes a standing change marked for revert by flipping it: a standing seat goes from 1
        // to 0, one that was not standing goes to 1.
        if (revertFlag_) {
            if (standingCounter_ > 0)
                standFlag_ = false;
            standingCounter_ = standingCounter_ > 0 ? 0 : 1;
            revertFlag_ = false;
        }
        atHome_ = true;
    }
}

// Turns.

void ExperienceSlot::beginTurn(int mode, bool eased, s64 duration, s64 delay, double target)
{
    turnDuration_ = duration;
    turnStartStep_ = now() + delay;
    turnEndStep_ = turnStartStep_ + duration;
    turnStart_ = WrapDegrees(turnCurrent_);
    turnTarget_ = WrapDegrees(target);
    turnEased_ = eased;
    // The sweep is the way upward from start to target: 350 to 10 is 20, 10 to 350 is 340. Equal
    // angles give 360, as WrapDegrees(0) does.
    turnSweep_ = WrapDegrees(turnTarget_ - turnStart_);
    // The remaining mode takes the shorter way. At exactly 180 both it and the longest mode turn
    // downward. With equal angles the sweep of 360 makes the shorter way a downward turn of 0 and
    // the longest a full circle.
    if (mode == ExperienceTurnLeft)
        turnIncreasing_ = false;
    else if (mode == ExperienceTurnRight)
        turnIncreasing_ = true;
    else if (mode == ExperienceTurnLongest)
        turnIncreasing_ = turnSweep_ > 180.0;
    else
        turnIncreasing_ = turnSweep_ < 180.0;
}

bool ExperienceSlot::turnAngleAt(s64 step, double* heading)
{
    if (turnStartStep_ != 0 && turnEndStep_ != 0 && turnDuration_ > 0) {
        if (step < turnStartStep_) {
            turnCurrent_ = turnStart_;
        } else if (step >= turnEndStep_) {
            turnCurrent_ = turnTarget_;
            turnStartStep_ = turnEndStep_ = turnDuration_ = 0;
        } else {
            // t runs from 0 to 1 over the turn; easing slows both ends, so 0.25 becomes about
            // 0.146 while 0.5 stays 0.5.
            double t = static_cast<double>(step - turnStartStep_) / static_cast<double>(turnDuration_);
            if (turnEased_)
                t = (MathSin((t - 0.5) * 3.14159265358979323846) + 1.0) / 2.0;
            // From 350 with a sweep of 20, halfway is 360 upward, or 180 on the way down by 340.
            // The angle may leave 0 to 360 during a turn; beginTurn wraps it before using it as a
            // start.
            turnCurrent_ = turnIncreasing_ ? turnStart_ + t * turnSweep_ : turnStart_ - t * (360.0 - turnSweep_);
        }
    }
    *heading = turnCurrent_;
    return turnCurrent_ != 0.0 && turnCurrent_ != 360.0;
}

// Holding the rider.

PixAnimatableSkeleton* ExperienceSlot::skeletonOf(PiWobRider* rider) const
{
    PiWobPresence* presence = rider ? rider->riderPresence() : nullptr;
    return presence ? static_cast<PixAnimatableSkeleton*>(
                          presence->presenceQueryInterface(InterfaceStringId<PixAnimatableSkeleton>(), -1))
                    : nullptr;
}

bool ExperienceSlot::acquireRiderControl(PiWobRider* rider)
{
    PixAnimatableSkeleton* skeleton = skeletonOf(rider);
    if (!skeleton)
        return false;
    skeleton_ = skeleton;
    requestsEnd_ = 0;
    // All three channels or none: if the last refuses, the requests already made on the first two
    // are deleted.
    for (int n = 0; n < 3; ++n) {
        PixDinSlaveTemplate* channel = skeleton->channelTemplate(kChannel[n], kPart[n]);
        DinRequestDesc desc;
        desc.master = this;
        desc.cookie = DinRequestBase + static_cast<u32>(n);
        desc.start = occupantStep_;
        desc.end = 0;
        desc.priority = DinPriority;
        DinSlaveRequest* request = nullptr;
        if (!channel || channel->addRequest(desc, &request) != 0 || !request) {
            killDinRequests(true);
            return false;
        }
        channels_[n] = channel;
        requests_[n] = request;
        skeleton->setRequestDetails(kChannel[n], kPart[n], request, &seatPoint_);
    }
    return true;
}

void ExperienceSlot::killDinRequests(bool riderPresent)
{
    if (riderDoid_ != 0 || requests_[0] || requests_[1] || requests_[2])
        ZLOG(sLog, 4, u"ExpFW Slot %d killing dinReqs for rider (doid %lld).\n", index_, static_cast<long long>(riderDoid_));
    for (int n = 0; n < 3; ++n) {
        DinSlaveRequest* request = requests_[n];
        PixDinSlaveTemplate* channel = channels_[n];
        // Forgotten before the delete, so that a requestEnded arriving during it finds no request
        // here to delete twice.
        requests_[n] = nullptr;
        channels_[n] = nullptr;
        // A rider object that went took its channels along.
        if (riderPresent && request && channel)
            channel->deleteRequest(request);
    }
    // The skeleton belongs to the rider, so the pointer must not outlive it.
    if (!riderPresent)
        skeleton_ = nullptr;
}

void ExperienceSlot::endDinRequestsAt(u64 step, int first)
{
    requestsEnd_ = step;
    for (int k = 0; k < 3; ++k) {
        const int n = (first + k) % 3;
        if (channels_[n] && requests_[n])
            channels_[n]->setRequestEnd(requests_[n], step);
    }
}

u64 ExperienceSlot::dinIdentifier()
{
    return owner_->doid();
}

void ExperienceSlot::lostSlave(u32 cookie, u64 winnerStart)
{
    // Losing one channel ends all three at the winner's start, so placement and body parts are
    // given up together. A cookie out of range starts with channel 0.
    const int first = cookie >= DinRequestBase && cookie < DinRequestBase + 3 ? static_cast<int>(cookie - DinRequestBase) : 0;
    endDinRequestsAt(winnerStart, first);
    controlLostStep_ = winnerStart;
}

void ExperienceSlot::requestEnded(u32 cookie)
{
    // This request is already over, so it is forgotten before killDinRequests deletes the
    // remaining ones.
    if (cookie >= DinRequestBase && cookie < DinRequestBase + 3)
        requests_[cookie - DinRequestBase] = nullptr;
    killDinRequests(true);
    // Cleared last, because killDinRequests logs it.
    riderDoid_ = 0;
}

// Chat props.

void ExperienceSlot::applySlotMap(s64 current)
{
    const ExperienceSlotMap& map = owner_->warehouse().slotMap;
    // A map waits until its step has come and is applied once; the early returns below leave
    // slotMapStep_ alone, so the map is tried again on the next call.
    if (static_cast<s64>(map.step) > current || map.step <= slotMapStep_)
        return;
    const int place = owner_->placeOfSlot(index_);
    if (place < 0)
        return;
    Triple position;
    FastOri orientation;
    if (!owner_->modelNodePose(owner_->layoutNode(static_cast<int>(map.inUse), place), &position, &orientation))
        return;
    heightOffset_ = map.heightOffset[place];
    position.setY(position.y() + heightOffset_);
    bool moving = false;
    if (atHome_ && !teleblurActiveAt(current)) {
        // Begun before setSeatPose, since the blur starts from the old seat's place. A rider away
        // from home or in a join or leave blur is not moved this way.
        beginNodeMove(ReseatMoveSteps, current + 1);
        moving = moveDuration_ > 0;
    }
    setSeatPose(position, orientation);
    if (moving)
        startNodeMove();
    else
        updateSeatPoint();
    slotMapStep_ = map.step;
}

bool ExperienceSlot::takenAt(s64 step) const
{
    // With a join at step 1000 and a blur of 200, the seat blocks others from 1200 on; after a
    // leave it does so through leaveStep_.
    if (occupant_ != 0)
        return step >= joinStep_ + JoinBlurSteps;
    return leaveStep_ != 0 && step <= leaveStep_;
}

u64 ExperienceSlot::SeatCollider::collTesterId()
{
    return slot_->owner_->doid();
}

s64 ExperienceSlot::SeatCollider::knownThroughStep()
{
    const WobClock* clock = slot_->owner_->services().clock;
    return slot_->now() + (clock ? clock->uiLead : 0);
}

void ExperienceSlot::SeatCollider::addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count)
{
    if (!slot_->takenAt(state->step))
        return;
    const Triple& centre = state->positionBefore;
    const double radius = state->contactRadius;
    Triple point, normal;
    if (!MathSphereIntersectsCylinder(slot_->worldPosition_, CollisionHeight, CollisionRadius, slot_->worldOrientation_,
                                      true, centre, radius, &point, &normal))
        return;
    Triple apart;
    apart.setToDifference(point, centre);
    RovivContactSlot* contact = RovivAddContact(state, slots, count, point, apart.length());
    if (!contact)
        return;
    contact->other = &slot_->presence_;
    contact->normal = normal;
    contact->velocity = Triple(0, 0, 0);
    contact->staticFriction = 0.75;
    contact->kineticFriction = 0.7;
    contact->bounce = 0.3;
    contact->flag1 = 0;
    contact->flag2 = 0;
    contact->corrected = point;
    // A hair more than the radius away along the normal, so the ball ends just clear of the
    // surface: radius 0.5 puts the centre slightly over 0.5 from point.
    contact->corrected.addScaled(normal, radius * 1.000000000001);
}
