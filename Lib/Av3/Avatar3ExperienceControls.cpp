// The seated avatar's controls as an experience drives them, and its reports to the seat's relay.
#include "Av3/Avatar3ExperienceControls.h"

#include "Acc/PixAccAvatarHelper.h"
#include "Acc/PixAccManager.h"
#include "Av3/Avatar3.h"
#include "Av3/PixAv3Gaze.h"
#include "Emotion/EmotionInstance.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Avatar3");

// The emotion sink's commands.
constexpr int SinkCommandPlay = 0;
constexpr int SinkCommandFinish = 3;
constexpr int SinkCommandStop = 4;

// Clamps instead of wrapping: -5 gives 0, 70 stays 70 and 5000000000 gives 4294967295, where a
// plain cast would give 705032704.
u32 Unsigned(s64 value) { return value <= 0 ? 0u : value >= 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<u32>(value); }

}  // namespace

Avatar3ExperienceControls::Avatar3ExperienceControls(Avatar3* avatar) : a_(avatar)
{
    watch_.setContext(this);
}

Avatar3ExperienceControls::~Avatar3ExperienceControls()
{
    // Ends the watch so that no termination notice arrives for an object that is gone.
    watch_.watch(nullptr);
}

template <typename Call>
void Avatar3ExperienceControls::tell(Call&& call)
{
    // The call works on a local copy, so it keeps a valid argument even if relay_ is cleared while
    // it runs. With no relay the report is dropped.
    PixAccExperienceController* relay = relay_;
    if (relay != nullptr)
        FidGuardedCall(relay, [&] { call(relay); });
}

// Swaps the relay and the watch together; null ends the reporting. The previous relay is not told,
// unlike in leave().
void Avatar3ExperienceControls::setExperienceController(PixAccExperienceController* relay)
{
    FidInnerScope inside(a_);
    relay_ = relay;
    watch_.watch(relay);
}

// The experience that held the relay is gone: nothing more is reported to it.
void Avatar3ExperienceControls::onWatchedFidTerminated()
{
    relay_ = nullptr;
    watch_.watch(nullptr);
}

void Avatar3ExperienceControls::leave()
{
    if (relay_ == nullptr)
        return;
    PixAccExperienceController* relay = relay_;
    // Relay and watch are dropped before the farewell call. A leave() reached from inside that
    // call then returns at once, and a second leave() later sends nothing.
    relay_ = nullptr;
    watch_.watch(nullptr);
    FidGuardedCall(relay, [&] { relay->avatarControlsLeave(); });
}

void Avatar3ExperienceControls::setMouseIdleTime(s64 time)
{
    // A negative time is ignored and the earlier value stays; 0 is accepted.
    if (time >= 0)
        mouseIdleTime_ = time;
}

// The pilot's mouse activity reaches no avatar: it never counts as idle.
bool Avatar3ExperienceControls::mouseIdle() { return false; }

u64 Avatar3ExperienceControls::lookAtTarget()
{
    FidInnerScope inside(a_);
    PixAv3Gaze* gaze = a_->gaze_;
    // 0 stands for no target, and is also the answer when the avatar has no gaze.
    return gaze != nullptr ? gaze->currentTarget(nullptr) : 0;
}

// The experience's look requests have the priority of the mouse and of scripts; 0 ends the look.
void Avatar3ExperienceControls::lookAtDoid(u64 doid)
{
    FidInnerScope inside(a_);
    if (PixAv3Gaze* gaze = a_->gaze_)
        gaze->requestLookAt(doid, Av3GazeMouseOrScript);
}

void Avatar3ExperienceControls::setCameraSequenceRunning(bool running) { sequenceRunning_ = running; }

int Avatar3ExperienceControls::mood()
{
    FidInnerScope inside(a_);
    return a_->accHelper_->avatarHelper()->moodBucket();
}

int Avatar3ExperienceControls::interest()
{
    FidInnerScope inside(a_);
    return a_->accHelper_->avatarHelper()->interestBucket();
}

// Overriding a priority takes the gaze's own choices of that priority away (all of them for
// Av3GazeAllPriorities) until the override ends.
void Avatar3ExperienceControls::setGazeOverride(bool on, int priority)
{
    FidInnerScope inside(a_);
    // The sense is inverted here: switching the override on disables the gaze's own choices at
    // that priority, and switching it off enables them again.
    if (PixAv3Gaze* gaze = a_->gaze_)
        gaze->setPriorityEnabled(!on, priority);
}

// Plays on the base channel. The two durations are clamped to 32 bits, while startSteps is passed
// on as it came.
void Avatar3ExperienceControls::setBaseEmotion(const WChar* emotion, int startSteps, s64 duration, s64 mask,
                                               float scaleA, float scaleB)
{
    a_->startEmotionOnChannel(ExperienceEmotionBase, emotion, startSteps, Unsigned(duration), Unsigned(mask), scaleA,
                              scaleB, SinkCommandPlay);
}

// Only the pilot's own avatar speaks for its user; the text goes to the chat as it stands.
void Avatar3ExperienceControls::sayText(const WChar* text)
{
    FidInnerScope inside(a_);
    if (a_->pilotMode_ != 2 || a_->environment_ == nullptr || text == nullptr || text[0] == 0)
        return;
    // The sender is looked up for each text, so no pointer to it is kept between calls.
    auto* sender = static_cast<PixAccMessageSender*>(a_->environment_->variable(StringId(u"accMessageSender")));
    if (sender == nullptr) {
        ZLOG(sLog, 4, u"Avatar3 %llu has no chat sender for the experience's text.", static_cast<unsigned long long>(a_->doid_));
        return;
    }
    FidGuardedCall(sender, [&] { sender->sendText(text, AccMessageTriggerExperienceFramework); });
}

// Packs the arguments into a request for startEmotionByName, whose result is dropped: a refused
// emotion is not reported to the relay from here.
void Avatar3ExperienceControls::playEmotion(u8 code, const WChar* emotion, s64 targetDoid, int startSteps,
                                            s64 loadingTimeout, s64 duration, s64 mask, float scaleA, float scaleB,
                                            bool kindFlag)
{
    Av3EmotionRequest r;
    r.name = emotion;
    r.code = code;
    r.targetDoid = static_cast<u64>(targetDoid);
    // Negative delays become 0. Cast directly, -3 would turn into a huge unsigned step count.
    r.startDelay = startSteps > 0 ? static_cast<u64>(startSteps) : 0;
    // Zero or a negative timeout becomes 0, which Avatar3EmotionStart takes as a start without a
    // loading deadline.
    r.loadingTimeout = loadingTimeout > 0 ? static_cast<u64>(loadingTimeout) : 0;
    r.duration = Unsigned(duration);
    r.mask = Unsigned(mask);
    r.scales[0] = scaleA;
    r.scales[1] = scaleB;
    r.kindFlag = kindFlag;
    a_->startEmotionByName(r);
}

void Avatar3ExperienceControls::stopEmotion(u32 emotion) { a_->startEmotionCode(emotion, SinkCommandStop); }

void Avatar3ExperienceControls::finishEmotion(u8 emotion)
{
    // The relay hears of the stopping only if the command was handed over, which fails when the
    // avatar has no emotion instance. stopEmotion makes no such report.
    if (a_->startEmotionCode(emotion, SinkCommandFinish))
        tell([&](PixAccExperienceController* r) { r->emotionStopping(emotion, a_->doid_, nullptr); });
}

void Avatar3ExperienceControls::clearAllEmotions(bool force, bool stop)
{
    a_->accHelperUser_.clearEmotions(force ? 1 : 0, stop ? 1 : 0, 0);
}

// Asks the sink about a code and tag. A missing emotion instance or a failed call reads as not
// playing.
bool Avatar3ExperienceControls::playing(u32 code, const StringId& tag)
{
    FidInnerScope inside(a_);
    if (a_->emotion_ == nullptr)
        return false;
    PixEmotionSink* sink = a_->emotion_->emotionSink();
    bool on = false;
    FidGuardedCall(sink, [&] { on = sink->isEmotionPlaying(code, tag); });
    return on;
}

bool Avatar3ExperienceControls::emotionPlaying(u8 emotion) { return playing(emotion, StringId()); }

bool Avatar3ExperienceControls::smileyPlaying(const WChar* smiley)
{
    if (smiley == nullptr || smiley[0] == 0)
        return false;
    // Smileys share one code, so the name goes along as the tag to pick out the one asked about.
    return playing(ExperienceEmotionSmiley, StringId(smiley));
}

void Avatar3ExperienceControls::stopSmiley(const WChar* name) { a_->startNamedEmotion(name, SinkCommandStop); }

void Avatar3ExperienceControls::finishSmiley(const WChar* name)
{
    // A null name, or one that fails the name check, is refused by startNamedEmotion, so no
    // stopping report goes out for it.
    if (a_->startNamedEmotion(name, SinkCommandFinish))
        tell([&](PixAccExperienceController* r) { r->emotionStopping(ExperienceEmotionSmiley, a_->doid_, name); });
}

// The gaze aims at avatars only: a point of the world is not looked at.
void Avatar3ExperienceControls::lookAtPoint(const Triple&)
{
    ZLOG(sLog, 4, u"Avatar3 %llu cannot look at a point of the world.", static_cast<unsigned long long>(a_->doid_));
}

void Avatar3ExperienceControls::onLookAtChanged(u64 target)
{
    tell([&](PixAccExperienceController* r) { r->lookAtChanged(target); });
}

// Passes the avatar's emotion events on to the relay: 0 is a start, 1 an annotation, and any other
// value is reported as stopped.
void Avatar3ExperienceControls::onEmotionEvent(int event, const EmotionStartInfo& info, const StringId* annotation)
{
    if (relay_ == nullptr)
        return;
    const u32 code = info.key;
    // The tag is passed as a smiley name only for the smiley code; for other codes the relay gets
    // null.
    const WChar* smiley = code == ExperienceEmotionSmiley ? info.tag.chars() : nullptr;
    const u64 doid = a_->doid_;
    if (event == 0)
        tell([&](PixAccExperienceController* r) { r->emotionStarting(code, doid, smiley); });
    else if (event == 1)
        tell([&](PixAccExperienceController* r) {
            // An event without an annotation is still reported, with null as its text.
            r->emotionAnnotation(code, doid, 0, annotation != nullptr ? annotation->chars() : nullptr);
        });
    else
        tell([&](PixAccExperienceController* r) { r->emotionStopped(code, doid, smiley); });
}
