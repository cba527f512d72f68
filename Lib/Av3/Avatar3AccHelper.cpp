// The avatar helper of every avatar, and the face through which it drives the avatar's emotions,
// gaze and expressions.
#include "Av3/Avatar3.h"
#include "Av3/Av3Brain.h"
#include "Av3/PixAv3Expressions.h"
#include "Av3/PixAv3Gaze.h"
#include "ContentVp/ContentVp1.h"
#include "Emotion/EmotionInstance.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "TimeApi/WobClock.h"

#include <string_view>

namespace {

// Carries out what the avatar's helper asks for: emotions, gaze, blinking, gestures and position
// queries, each turned into a call on the avatar's own parts. The avatar hands its user face to
// the helper when the helper starts operating; the helper then calls back through that face.
// Emotion starts split in two: three channel codes go straight to the emotion sink on fixed
// tracks, and other indexes go through the avatar's start by name. In the other direction, emotion
// events arriving at the face are passed to the experience controls first and then to the helper.
// Parts the avatar may lack, such as gaze or expressions, are tested before use.
constexpr u32 HelperChannelBody = AccEmotionChannelBody;
constexpr u32 HelperChannelHead = AccEmotionChannelHead;
constexpr u32 HelperChannelStop = AccEmotionChannelStop;
// The emotion sink's commands.
constexpr int SinkCommandPlay = 0;
constexpr int SinkCommandFinish = 3;
constexpr int SinkCommandStop = 4;

}  // namespace

// The user, environment, ids and pilot settings are handed over only on the change into operating,
// and before the mode itself is set, so the helper has them when it starts to run. A repeated call
// with the operating mode leaves them as they were.
void Avatar3::setAccHelperRunMode(int mode)
{
    PixSubthob* helper = accHelper_->subthob();
    if (mode == RunModeOperating && helper->runMode() != RunModeOperating) {
        helper->setUser(&accHelperUser_);
        helper->setEnvironment(environment_);
        helper->setDoid(doid_);
        helper->setDiraType(diraType_);
        PixAccAvatarHelper* face = accHelper_->avatarHelper();
        face->setPilotMode(pilotMode_);
        face->setAutoChatGroups(table_.autoChatGroupPresent && table_.autoChatGroup.on != 0);
    }
    helper->setRunMode(mode);
}

bool Avatar3::helperHoldsWatchedTarget()
{
    return accHelper_->avatarHelper()->holdsWatchedTarget();
}

// The experience controls hear of real changes only, while a drop is reported to the helper with
// the old target, and only in pilot mode 2. A drop counts even when both doids are equal.
void Avatar3::onGazeTargetChanged(u64 oldDoid, u64 newDoid, int, bool dropped)
{
    FidInnerScope inside(this);
    if (oldDoid != newDoid)
        experienceControls_.onLookAtChanged(newDoid);
    if (dropped && pilotMode_ == 2)
        accHelper_->avatarHelper()->onGazeTargetDropped(oldDoid);
}

// Returns whether the sink took the command. An unknown code, a missing emotion instance or a name
// that fails the safety test gives false before the sink is reached. A null name is allowed and
// leaves the emotion name unset.
bool Avatar3::startEmotionOnChannel(u32 code, const WChar* name, s32 startOffset, u32 duration, u32 mask,
                                    float scaleA, float scaleB, int mode)
{
    FidInnerScope inside(this);
    int track = 0;
    if (code == HelperChannelBody)
        track = 0;
    else if (code == HelperChannelHead)
        track = 1;
    else if (code == HelperChannelStop)
        track = 2;
    else
        return false;
    if (emotion_ == nullptr || (name != nullptr && !Avatar3EmotionNameSafe(name)))
        return false;
    EmotionStartInfo info;
    // The sum is signed so that a negative offset cannot wrap: at step 100 an offset of -150 gives
    // -50, which becomes step 0, while an offset of 20 gives 120.
    const s64 start = static_cast<s64>(physicsStep()) + startOffset;
    info.startStep = start > 0 ? static_cast<u64>(start) : 0;
    info.loadDeadlineStep = 0;
    if (name != nullptr)
        info.emotionName = StringId(name);
    // The code comes back as the key in the emotion events, which is how the helper is told which
    // channel an event belongs to.
    info.key = code;
    info.minDurationSteps = duration;
    // The mask argument travels as the longest duration, next to the duration argument as the
    // shortest.
    info.maxDurationSteps = mask;
    info.minAmplitude = scaleA;
    info.maxAmplitude = scaleB;
    info.command = mode;
    info.requester = &accHelperUser_;
    PixEmotionSink* sink = emotion_->emotionSink();
    // Stays false if the guarded call ends before the sink has answered.
    bool taken = false;
    FidGuardedCall(sink, [&] { taken = sink->emotionCommandAtSlot(info, track); });
    return taken;
}

// --- The helper's user face ----------------------------------------------------------------------

void* Avatar3::AccHelperUser::queryInterface(const StringId& name, s32 index)
{
    // The face answers for its own interface first; other names are looked up on the avatar, so
    // the helper can reach the avatar's interfaces through its user.
    if (InterfaceQueryMatches<PixAccAvatarHelperUser>(name, index))
        return static_cast<PixAccAvatarHelperUser*>(this);
    return a->getInterface(name, index);
}

// The channels of the body, the head and the stop request take their own tracks; every other
// index (chat emotions, gestures, the gift box) is a start by name whose assets must load within the
// emotion's own length.
void Avatar3::AccHelperUser::startEmotion(int index, const WChar* name, u32 mask, float scaleA, float scaleB,
                                          int duration)
{
    FidInnerScope inside(a);
    const u32 code = static_cast<u32>(index);
    // A negative duration becomes 0 here, since a plain cast would turn -1 into 4294967295 steps.
    const u32 length = duration > 0 ? static_cast<u32>(duration) : 0;
    if (code == HelperChannelBody || code == HelperChannelHead || code == HelperChannelStop) {
        a->startEmotionOnChannel(code, name, 0, length, mask, scaleA, scaleB, SinkCommandPlay);
        return;
    }
    Av3EmotionRequest r;
    r.name = name;
    r.code = code;
    r.loadingTimeout = length;
    r.duration = length;
    r.mask = mask;
    r.scales[0] = scaleA;
    r.scales[1] = scaleB;
    // Both the index and the text must match. The null test comes first because a string view
    // cannot be built from a null pointer, and the views compare the characters, not the
    // addresses.
    r.builtInName = index == AccEmotionIndexGiftBox && name != nullptr &&
                    std::u16string_view(name) == std::u16string_view(AccGiftBoxEmotionName);
    a->startEmotionByName(r);
}

void Avatar3::AccHelperUser::stopEmotion(int index)
{
    a->startEmotionCode(static_cast<u32>(index), SinkCommandStop);
}

void Avatar3::AccHelperUser::commandForAll(int command, u32 parts, bool force)
{
    FidInnerScope inside(a);
    if (a->emotion_ == nullptr)
        return;
    PixEmotionSink* sink = a->emotion_->emotionSink();
    FidGuardedCall(sink, [&] { sink->emotionCommandForAll(command, parts, force); });
}

// (body, head, chat) as the sink's (a, b, c): command 4 when b else 3, parts 2 when c else 7, force a.
void Avatar3::AccHelperUser::clearEmotions(int body, int head, int chat)
{
    // For example (1, 0, 0) sends command 3 to parts 7 with force, and (0, 1, 1) sends command 4
    // to parts 2 without it.
    commandForAll(head != 0 ? SinkCommandStop : SinkCommandFinish, chat != 0 ? 2u : 7u, body != 0);
}

void Avatar3::AccHelperUser::clearAllEmotions()
{
    // The same command that clearEmotions(1, 1, 0) sends.
    commandForAll(SinkCommandStop, 7u, true);
}

void Avatar3::AccHelperUser::playGesture(int index)
{
    a->startEmotionCode(static_cast<u32>(index), SinkCommandPlay);
}

void Avatar3::AccHelperUser::endGreeting()
{
    FidInnerScope inside(a);
    if (a->gaze_ != nullptr)
        a->gaze_->endTemporaryJoin();
}

void Avatar3::AccHelperUser::setBlinkParameters(float probabilityScalar, float durationScalar)
{
    FidInnerScope inside(a);
    if (a->expressions_ != nullptr)
        a->expressions_->setBlinkParameters(probabilityScalar, durationScalar);
}

void Avatar3::AccHelperUser::lookAt(u64 doid, int priority)
{
    FidInnerScope inside(a);
    if (a->gaze_ != nullptr)
        a->gaze_->requestLookAt(doid, priority);
}

void Avatar3::AccHelperUser::stopLooking(int priority)
{
    FidInnerScope inside(a);
    // Target 0 stands for no target, so a stop is a look request like others and carries its own
    // priority.
    if (a->gaze_ != nullptr)
        a->gaze_->requestLookAt(0, priority);
}

u64 Avatar3::AccHelperUser::lookTarget(int* priority)
{
    FidInnerScope inside(a);
    // Without a gaze both the target and the priority read as 0. The local also lets a caller pass
    // null when it does not want the priority.
    int p = 0;
    const u64 target = a->gaze_ != nullptr ? a->gaze_->currentTarget(&p) : 0;
    if (priority != nullptr)
        *priority = p;
    return target;
}

// Moved in this step; else not while a whole-avatar controller is active; else the brain's walk.
bool Avatar3::AccHelperUser::busy()
{
    FidInnerScope inside(a);
    if (a->movedThisStep_)
        return true;
    const s64 p = static_cast<s64>(a->physicsStep());
    // Tested after movedThisStep_, so a move in this step counts as busy even under a controller.
    if (a->collisions_.controlledAt(p))
        return false;
    return a->brain_ != nullptr && a->brain_->isMoving(p);
}

// The away-from-keyboard display takes the head.
bool Avatar3::AccHelperUser::headTaken()
{
    return a->table_.afwDisplayPresent && a->table_.afwDisplay == 1;
}

bool Avatar3::AccHelperUser::worldStep(u64* step)
{
    FidInnerScope inside(a);
    // On false the caller's step is left unwritten, so it must check the result before reading it.
    WobClock* clock = a->contentVp_ != nullptr ? a->contentVp_->wobClock() : nullptr;
    if (clock == nullptr)
        return false;
    *step = static_cast<u64>(clock->currentStepNumber);
    return true;
}

bool Avatar3::AccHelperUser::position(Triple* position, FastOri* orientation)
{
    FidInnerScope inside(a);
    const u64 p = a->physicsStep();
    PiWobPresence* presence = a->displayedPresence();
    if (p == 0 || presence == nullptr)
        return false;
    double radius = 0.0;
    // Zero means success for both presence calls. Without a position there is no answer, but a
    // missing orientation is tolerated and replaced by the identity.
    if (presence->presencePositionAt(p, position, &radius) != 0)
        return false;
    if (presence->presenceOrientationAt(p, orientation) != 0)
        *orientation = FastOri::identity();
    return true;
}

// The helper's distributed event travels in the avatar's event record (member 130); the record
// names its event by the low byte of the value.
void Avatar3::AccHelperUser::sendHelperEvent(u32 value)
{
    FidInnerScope inside(a);
    // Only events 18 and 19 are sent. A value of 0x112 has the low byte 0x12, which is 18, and
    // passes; 0x114 gives 20 and is dropped.
    const u32 code = value & 0xFFu;
    if (code != 18 && code != 19)
        return;
    Avatar3Deve e{};
    e.code = 130;
    e.accHelper.code = code;
    a->sendDeve(e);
}

// The whole-avatar controller is the experience the avatar is in.
bool Avatar3::AccHelperUser::inExperience()
{
    FidInnerScope inside(a);
    return a->collisions_.controlledAt(static_cast<s64>(a->physicsStep()));
}

PixEmotionAdvisor* Avatar3::AccHelperUser::emotionAdvisor()
{
    FidInnerScope inside(a);
    return static_cast<PixEmotionAdvisor*>(a->controllerInterface(InterfaceStringId<PixEmotionAdvisor>(), 0));
}

void Avatar3::AccHelperUser::emotionStarted(const EmotionStartInfo& info)
{
    FidInnerScope inside(a);
    // The first argument tells the stages apart: 0 for a start, 1 for an annotation, 2 for a stop.
    a->experienceControls_.onEmotionEvent(0, info, nullptr);
    a->accHelper_->emotionEvents()->onEmotionStart(static_cast<int>(info.key));
}

void Avatar3::AccHelperUser::emotionAnnotation(const EmotionStartInfo& info, const StringId& annotation)
{
    FidInnerScope inside(a);
    a->experienceControls_.onEmotionEvent(1, info, &annotation);
    // The helper gets only the key; the annotation's name goes to the experience controls alone.
    a->accHelper_->emotionEvents()->onEmotionAnnotation(static_cast<int>(info.key));
}

void Avatar3::AccHelperUser::emotionStopped(const EmotionStartInfo& info)
{
    FidInnerScope inside(a);
    a->experienceControls_.onEmotionEvent(2, info, nullptr);
    a->accHelper_->emotionEvents()->onEmotionStop(static_cast<int>(info.key));
}
