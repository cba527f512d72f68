// The avatar's pose: the brain poses the whole body, then the objects that control the lower body,
// upper body and head pose their joints.
#include "Av3/Avatar3.h"

#include "Animation/PixAnimationPoseSource.h"
#include "Av3/Av3Brain.h"
#include "Av3/Av3Skeleton.h"
#include "Av3/PixHumanoidPoseAdvisor.h"
#include "Av3/PixRovivLocomotionAdvisor.h"
#include "Emotion/EmotionInstance.h"
#include "Roviv/RovivRoot.h"
#include "Roviv/RovivSimpleObject.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Skel/Skeleton.h"

// Builds the avatar's skeleton pose in layers. animatePose sets the pose at the displayed
// presence, then pose lets the brain pose first, adds emotion gestures and lets the channel
// sources pose their own joints through a joint mask. Channels 1 to 3 are lower body, upper body
// and head, and channel 4 gives the locomotion advisor. Borrowers use them through the faces near
// the end, which keep a details lookup in each request's payload for RequestDetails to read back
// by step. The lower body is looked up at the asked step, the upper body and head at the visible
// step.
static LogFacilityHandle sLog(u"Avatar3");

namespace {

// Joint masks over the avatar's 32 joints (one word).
constexpr u32 LowerBodyMask = 0x000001FFu;                  // 0-8
// The three masks share no bit and together fill the word, so each joint belongs to exactly one
// part; a joint moved to another part must leave its old mask.
constexpr u32 UpperBodyMask = 0x003FFE00u | 0xFF000000u;  // 9-21, 24-31
constexpr u32 HeadMask = 0x00C00000u;                      // 22, 23

// The description keeps the mask's address: the words live in the avatar.
void SetMask(SkeletonPose* pose, u32 (&words)[4], u32 bits)
{
    // Without a description there is nowhere to put a mask, so the request is dropped.
    if (pose->description == nullptr)
        return;
    words[0] = bits;
    words[1] = words[2] = words[3] = 0;
    // Zero bits mean no mask at all, which is passed as null rather than as four zero words.
    pose->description->setJointMask(bits != 0 ? words : nullptr);
}

}  // namespace

// Runs brain, gestures, lower body, upper body, head and the brain's post-processing in that
// order. posingStep_ holds the step while this runs and goes back to 0 at the end; a null pose
// returns before it is set.
void Avatar3::pose(s64 s, double t, SkeletonPose* pose)
{
    FidInnerScope inside(this);
    if (pose == nullptr)
        return;
    posingStep_ = s;
    const s64 known = visibleStepV();
    // visibleStepV answers 0 when it knows no step; all parts are then posed at s.
    const s64 v = known != 0 ? known : s;
    pose->doid = doid_;

    const StringId& sourceName = InterfaceStringId<PixAnimationPoseSource>();
    const StringId& advisorName = InterfaceStringId<PixHumanoidPoseAdvisor>();
    auto* lowerSource = static_cast<PixAnimationPoseSource*>(channelInterface(1, s, sourceName));
    auto* lowerAdvisor = static_cast<PixHumanoidPoseAdvisor*>(channelInterface(1, s, advisorName));
    auto* upperAdvisor = static_cast<PixHumanoidPoseAdvisor*>(channelInterface(2, v, advisorName));
    auto* upperSource = static_cast<PixAnimationPoseSource*>(channelInterface(2, v, sourceName));
    auto* headSource = static_cast<PixAnimationPoseSource*>(channelInterface(3, v, sourceName));
    headControlled_ = channelDetails_[3] != nullptr && channelDetails_[3]->detailsAt(v) != nullptr;

    const bool upperControlled = channelDetails_[2] != nullptr && channelDetails_[2]->detailsAt(v) != nullptr;
    upperBodyAllowed_ = false;
    if (upperControlled) {
        // Acceptance is the default: with no advisor, or when the guarded call never assigns an
        // answer, a controlled upper body counts as allowed.
        bool accepts = true;
        if (upperAdvisor != nullptr)
            FidGuardedCall(upperAdvisor, [&] { accepts = upperAdvisor->acceptsAvatar(v); });
        upperBodyAllowed_ = accepts;
    }

    // The brain and the gestures work without a mask, so a mask set on this pose earlier must be
    // cleared first.
    SetMask(pose, poseMask_, 0);
    if (brain_ != nullptr)
        brain_->poseAtStep(s, v, nullptr, nullptr, pose);
    // The emotions' gestures over the brain's pose.
    if (emotionAnimatesAt(s)) {
        if (PixAnimationPoseSource* gestures = emotion_->gestureLayer())
            gestures->setPose(s, t, pose);
    }

    if (lowerSource != nullptr) {
        ZLOG(sLog, 8, u"Avatar3 %lld posing Lower Body at step %lld\n", static_cast<long long>(doid_),
             static_cast<long long>(s));
        u32 mask = LowerBodyMask;
        // One object may control several parts. It is then asked once with the joined mask, so a
        // source holding all three parts gets 0xFFFFFFFF.
        if (upperSource == lowerSource)
            mask |= UpperBodyMask;
        if (headSource == lowerSource)
            mask |= HeadMask;
        SetMask(pose, poseMask_, mask);
        FidGuardedCall(lowerSource, [&] { lowerSource->setPose(s, t, pose); });
    }
    // A source shared with the lower body has already posed these joints at s, so it runs again
    // only when the visible step differs. With s 100 and v 110, it poses the lower body at 100 and
    // then the upper body at 110.
    if ((upperSource != nullptr && upperSource != lowerSource) || (upperSource != nullptr && v != s)) {
        ZLOG(sLog, 8, u"Avatar3 %lld posing Upper Body at step %lld\n", static_cast<long long>(doid_),
             static_cast<long long>(v));
        u32 mask = UpperBodyMask;
        if (headSource == upperSource)
            mask |= HeadMask;
        SetMask(pose, poseMask_, mask);
        FidGuardedCall(upperSource, [&] { upperSource->setPose(v, t, pose); });
    }
    // A head source equal to either of the others was covered by that source's widened mask, so
    // only a separate one needs its own pass.
    if (headSource != nullptr && headSource != lowerSource && headSource != upperSource) {
        ZLOG(sLog, 8, u"Avatar3 %lld posing Head at step %lld\n", static_cast<long long>(doid_),
             static_cast<long long>(v));
        SetMask(pose, poseMask_, HeadMask);
        FidGuardedCall(headSource, [&] { headSource->setPose(v, t, pose); });
    }

    posingStep_ = 0;
    // The last part's mask would otherwise still be in force for the post-processing, which gets
    // the pose unmasked.
    SetMask(pose, poseMask_, 0);
    if (brain_ != nullptr) {
        PixHumanoidPoseAdvisor* const advisors[3] = {lowerAdvisor, upperAdvisor, nullptr};
        brain_->postProcessPose(s, v, pose, advisors);
    }
}

// Answers the step at which the avatar is seen, or 0 for unknown; pose and visibleStep each put
// their own fallback in place of the 0. A nonzero visibleStep_ overrides the smoothing.
s64 Avatar3::visibleStepV()
{
    if (visibleStep_ != 0)
        return visibleStep_;
    if (runMode_ != RunModeOperating)
        return 0;
    // Presented ahead, the step follows the avatar's place as the world clock answers for it.
    s64 v = 0;
    Triple position(0, 0, 0), velocity(0, 0, 0);
    const u64 p = physicsStep();
    // The position is used only at level 3 and when the body has a place at the physics step;
    // otherwise the smoothed step is asked for without one.
    if (vsn_->currentVsnLevel() == 3 && p != 0 && bodyAt(static_cast<s64>(p), &position, &velocity))
        v = vsn_->smoothedStep(position);
    else
        v = vsn_->smoothedStep();
    // Negative steps fold into 0, so callers have a single value to test for unknown.
    return v > 0 ? v : 0;
}

// Offers at most one peer, that of the body's root, and returns the number written to out: 0
// without room, body or peer.
u32 Avatar3::VsnPeers::vsnPeers(PixRovivVsnPeer** out, u32 max)
{
    if (max == 0 || a->body_ == nullptr)
        return 0;
    PixRovivVsnPeer* body = a->body_->root()->rootVsnPeer();
    if (body == nullptr)
        return 0;
    out[0] = body;
    return 1;
}

s64 Avatar3::visibleStep()
{
    FidInnerScope inside(this);
    const s64 v = visibleStepV();
    return v != 0 ? v : worldStep();
}

PixRovivLocomotionAdvisor* Avatar3::locomotionAdvisorAt(s64 step)
{
    FidInnerScope inside(this);
    return static_cast<PixRovivLocomotionAdvisor*>(
        channelInterface(4, step, InterfaceStringId<PixRovivLocomotionAdvisor>()));
}

// True when at least one emotion track has a playing gesture whose start step has been reached; a
// ready event with a later start does not count yet.
bool Avatar3::emotionAnimatesAt(s64 step)
{
    if (emotion_ == nullptr)
        return false;
    for (int i = 0; i < EmotionInstanceTracks; ++i) {
        const EmotionEvent* e = emotion_->slot(i);
        if (e != nullptr && (e->state == EmotionEventReady || e->state == EmotionEventFinishing) &&
            e->gesturePart == EmotionPartPlaying && static_cast<u64>(step) >= e->actualStartStep)
            return true;
    }
    return false;
}

// Prepares the root, calls pose and then turns the root joint's offset into a position.
void Avatar3::animatePose(s64 s, double timeLimit, SkeletonPose* pose)
{
    FidInnerScope inside(this);
    if (pose == nullptr)
        return;
    // The pose's root is the body's place at the step: the skeleton's origin stands at the ball.
    if (PiWobPresence* presence = displayedPresence()) {
        Triple position(0, 0, 0);
        double radius = 0.0;
        // Zero means the presence answered. Otherwise the pose keeps the position the caller gave
        // it, and the orientation is handled the same way on its own.
        if (presence->presencePositionAt(s, &position, &radius) == 0)
            pose->position = position;
        FastOri orientation = FastOri::identity();
        if (presence->presenceOrientationAt(s, &orientation) == 0)
            pose->orientation = orientation;
    }
    // The brain and the controllers move the root joint by an offset from its bind place; the
    // skeleton puts the root joint where the pose says.
    pose->rootJointPosition = Triple(0, 0, 0);
    // The parameter hides the method of the same name, hence the explicit this.
    this->pose(s, timeLimit, pose);
    // Added after posing because the layers work with an offset from zero: a bind position of (0,
    // 1, 0) and an offset of (0, 0.2, 0) give (0, 1.2, 0).
    if (skeleton_->numJoints() > 0 && skeleton_->templates() != nullptr)
        pose->rootJointPosition.add(skeleton_->templates()[0].localPosition);
}

// --- The control channels as borrowers see them ------------------------------------------------

int Avatar3::ChannelOf(u32 kind, u32 part)
{
    if (kind == DinChannelPosOri)
        return 0;
    if (kind == DinChannelPart)
        return part >= 1 && part <= 3 ? static_cast<int>(part) : -1;
    return kind == DinChannelThird ? 4 : -1;
}

PixDinSlaveTemplate* Avatar3::SkeletonFace::channelTemplate(u32 channel, u32 part)
{
    FidInnerScope inside(a);
    const int n = ChannelOf(channel, part);
    return n >= 0 ? static_cast<PixDinSlaveTemplate*>(&a->channelFaces_[n]) : nullptr;
}

// Stores the borrower's lookup in the request itself, so the details change with whichever request
// is active. An unknown channel or a null request changes nothing.
void Avatar3::SkeletonFace::setRequestDetails(u32 channel, u32 part, DinSlaveRequest* request,
                                              PixDinDetailsLookup* details)
{
    FidInnerScope inside(a);
    const int n = ChannelOf(channel, part);
    if (n < 0 || request == nullptr)
        return;
    *static_cast<PixDinDetailsLookup**>(request->payload()) = details;
    // The channel points at the avatar's own RequestDetails, not at the borrower's lookup; that
    // object finds the active request anew for each step.
    a->channelDetails_[n] = &a->requestDetails_[n];
}

u64 Avatar3::ChannelFace::suggestedStartTime(const DinRequestDesc& desc)
{
    FidInnerScope inside(a);
    return a->channels_[channel].suggestedStartTime(desc);
}

int Avatar3::ChannelFace::addRequest(const DinRequestDesc& desc, DinSlaveRequest** out)
{
    FidInnerScope inside(a);
    DinSlaveRequest* r = nullptr;
    a->channels_[channel].addRequest(desc, &r);
    // A new request has no lookup until setRequestDetails gives it one. The null must be written
    // here, because detailsAt reads the payload of any active request.
    if (r != nullptr)
        *static_cast<PixDinDetailsLookup**>(r->payload()) = nullptr;
    *out = r;
    // 0 reports success and 1 that the channel made no request; out is then null.
    return r != nullptr ? 0 : 1;
}

void Avatar3::ChannelFace::setRequestEnd(DinSlaveRequest* request, u64 end)
{
    FidInnerScope inside(a);
    a->channels_[channel].setRequestEnd(request, end);
}

void Avatar3::ChannelFace::deleteRequest(DinSlaveRequest* request)
{
    FidInnerScope inside(a);
    a->channels_[channel].deleteRequest(request);
}

// Finds the request active at the step and forwards to the lookup in its payload. Null means no
// control: a step of 0 or less, no active request, no lookup yet, or a failed guarded call.
PixDinDetails* Avatar3::RequestDetails::detailsAt(s64 step)
{
    FidInnerScope inside(a);
    DinSlaveRequest* r = step > 0 ? a->channels_[channel].activeRequestAtStep(static_cast<u64>(step)) : nullptr;
    PixDinDetailsLookup* given = r != nullptr ? *static_cast<PixDinDetailsLookup**>(r->payload()) : nullptr;
    if (given == nullptr)
        return nullptr;
    PixDinDetails* details = nullptr;
    if (!FidGuardedCall(given, [&] { details = given->detailsAt(step); }))
        return nullptr;
    return details;
}
