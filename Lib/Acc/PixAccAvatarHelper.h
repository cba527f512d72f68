// The chat helper of an avatar: mood and interest from chat, the body and head emotions of the
// current mood-interest bucket, chat emotions and gestures, whom the avatar looks at, and its chat
// group. A part (subthob) of every avatar's object, which it drives through the avatar's
// PixAccAvatarHelperUser face.
//
//     PoxAccAvatarHelper* h = NewAccAvatarHelper();
//     parts->addSubthob(h->subthob());            // user, environment, doid, run mode 3
//     h->avatarHelper()->setMoodInterestTable(t); // from the avatar's script
//     h->chat()->onChatText(u"HELLO there!");     // words of the avatar
//
// Its subthob face also answers PixAccInterestedChatAuthor, which the avatar hands out for the chat
// manager and the balloons: chat text, gestures and emotion targets go to its chat face, smileys
// are parsed by the avatar's PixAccEmotionParser and played as chat emotions.
#pragma once

#include "Acc/AccConstants.h"
#include "Acc/PixChatgroupProvider.h"
#include "AccCommon/PoxAccEmotionParser.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSoundManager3;
class PixSubthob;
class ScriptValue;

// Channels of the avatar's emotion player.
constexpr int AccEmotionChannelBody = 666;
constexpr int AccEmotionChannelHead = 667;
constexpr int AccEmotionChannelChat = 668;
constexpr int AccEmotionChannelStop = 669;
// Gesture indexes below this are counted and shared with the chat group.
constexpr int AccGestureIndexCount = 24;
// The emotion the gift-box gesture plays, named from the emotion folder of the skeleton.
inline constexpr const WChar* AccGiftBoxEmotionName = u"../../Moodicon/give";
// The value of the avatar helper's distributed greeting event above the greeting base.
constexpr u32 AccGreetingEventOffset = 18;

// A chat emotion found in chat text.
struct AccChatEmotion
{
    const WChar* name = nullptr;
    float scaleA = 1.0f;
    float scaleB = 1.0f;
    float moodDelta = 0.0f;
    float interestDelta = 0.0f;
    float moodLow = 1.0f;
    float moodHigh = 1.0f;
    float interestLow = 1.0f;
    float interestHigh = 1.0f;
    u64 target = 0;
    const WChar* secondName = nullptr;
    bool flag = false;
};

// The chat emotion of an emoticon entry: its emotion name and settings in the entry's order, with
// the flag, target and calling text given (the record has no place for the entry's two whole
// numbers, nor for whether the smiley shows as text).
AccChatEmotion AccChatEmotionOf(const AccEmoticonNode& entry, bool flag, u64 target, const WChar* text);

struct AccGesture
{
    int index = 0;
    bool flag = false;
    u64 doid = 0;
};

// What whatever drives an avatar (an experience, a seat) says about the avatar's emotions.
class PixEmotionAdvisor
{
public:
    // Asked when the avatar is busy: whether its idle body emotion gives way then. The avatar also
    // asks it, with its physics step, before it takes a gesture that this advisor advises while
    // another holds it.
    virtual bool idleGivesWayWhenBusy(u64 doid) = 0;
    // Whether the idle body emotion gives way in any case.
    virtual bool idleGivesWay(u64 doid) = 0;
    // Whether the avatar's smileys may play as gestures.
    virtual bool smileyGesturesAllowed() = 0;

protected:
    ~PixEmotionAdvisor() = default;
};

// The avatar's object as its chat helper drives it.
class PixAccAvatarHelperUser
{
public:
    // The emotion player: an emotion (by name or file) on a channel or gesture index, with its
    // mask, two scales and a duration (0: until stopped).
    virtual void startEmotion(int index, const WChar* name, u32 mask, float scaleA, float scaleB, int duration) = 0;
    virtual void stopEmotion(int index) = 0;
    virtual void clearEmotions(int body, int head, int chat) = 0;
    virtual void clearAllEmotions() = 0;
    virtual void playGesture(int index) = 0;
    virtual void endGreeting() = 0;
    virtual void setBlinkParameters(float probabilityScalar, float durationScalar) = 0;
    virtual void lookAt(u64 doid, int priority) = 0;
    virtual void stopLooking(int priority) = 0;
    // Whom the avatar looks at (0 for nobody) and with what priority.
    virtual u64 lookTarget(int* priority) = 0;
    // The avatar is busy with something of its own (its body is taken).
    virtual bool busy() = 0;
    // The avatar's special state name (null when none).
    virtual const WChar* specialState() = 0;
    virtual bool headTaken() = 0;
    // False while the avatar's world context is not available; else the world's step.
    virtual bool worldStep(u64* step) = 0;
    // False while the avatar's position is not known.
    virtual bool position(Triple* position, FastOri* orientation) = 0;
    // The avatar helper's distributed event.
    virtual void sendHelperEvent(u32 value) = 0;
    // The experience the avatar is in: whether there is one, and its emotion advisor (null when
    // none).
    virtual bool inExperience() = 0;
    virtual PixEmotionAdvisor* emotionAdvisor() = 0;

protected:
    ~PixAccAvatarHelperUser() = default;
};

// A chat group as its members' helpers see it.
class PixAccChatgroup
{
public:
    virtual void onMemberLookTarget(u64 member, u64 target) = 0;
    virtual void onMemberGesture(u64 member, const AccGesture& gesture) = 0;
    // event: 0 start, 1 annotation, 2 stop.
    virtual void onMemberEmotionEvent(u64 member, int index, int event) = 0;
    virtual void removeMember(u64 member) = 0;
    virtual u64 experienceDoid() = 0;

protected:
    ~PixAccChatgroup() = default;
};

// What the chat system hands an avatar.
class PixAccAvatarChat
{
public:
    virtual void onChatText(const WChar* text) = 0;
    virtual void onGesture(const AccGesture& gesture) = 0;
    virtual void onChatEmotion(const AccChatEmotion& emotion) = 0;
    virtual void setLookTarget(u64 doid) = 0;

protected:
    ~PixAccAvatarChat() = default;
};

// Events of the avatar's emotions (index: a gesture index or a channel).
class PixAccEmotionEvents
{
public:
    virtual void onEmotionStart(int index) = 0;
    virtual void onEmotionAnnotation(int index) = 0;
    virtual void onEmotionStop(int index) = 0;

protected:
    ~PixAccEmotionEvents() = default;
};

class PixAccAvatarHelper
{
public:
    // 2: the user's own avatar.
    virtual void setPilotMode(int mode) = 0;
    // The avatar's own choice of whom to look at (its own doid means nobody).
    virtual void updateLookTarget(u64 doid) = 0;
    virtual u64 lookTarget() = 0;
    virtual bool inChatgroup() = 0;
    virtual void onTyping(float wordsPerMinute) = 0;
    virtual void joinChatgroup(PixAccChatgroup* group) = 0;
    virtual void leaveChatgroup() = 0;
    // 0 read; 1 refused (not a table).
    virtual int setMoodInterestTable(const ScriptValue& table) = 0;
    virtual void setEmotionTable(const ScriptValue& table) = 0;
    virtual bool configured() = 0;
    virtual void setGreetingEnabled(bool enabled) = 0;
    virtual bool greetingEnabled() = 0;
    virtual void setGreetingBase(u32 base) = 0;
    // The state the helper plays from.
    virtual float mood() = 0;
    virtual float interest() = 0;
    virtual float typingInterest() = 0;
    virtual int moodBucket() = 0;
    virtual int interestBucket() = 0;
    virtual float wpmMax(int slot) = 0;
    virtual float moodRange() = 0;
    virtual float minMood() = 0;
    // Emotions of gesture index started and not yet stopped.
    virtual int gestureCount(int index) = 0;
    virtual void startIndexedEmotion(int index, const WChar* name, float scaleA, float scaleB, int duration) = 0;
    virtual void stopIndexedEmotion(int index) = 0;
    // The hold test: true while the helper holds its watched target (a look target of its own, which
    // it turns the avatar back to). The avatar holds its body still meanwhile.
    virtual bool holdsWatchedTarget() = 0;
    // The gaze of the user's own avatar dropped its target: a held target of that doid is let go.
    virtual void onGazeTargetDropped(u64 doid) = 0;
    // The sound manager of a process that shows the world, while the avatar operates there (null:
    // none). The helper neither owns nor releases it; it forgets it when it stops.
    virtual void setSoundManager(PixSoundManager3* sounds) = 0;
    virtual PixSoundManager3* soundManager() = 0;
    // The avatar's current voice level.
    virtual void setVoiceLevel(double level) = 0;
    virtual double voiceLevel() = 0;
    // Where a look at the avatar aims.
    virtual void setBodyFocus(AccBodyFocus focus) = 0;
    virtual AccBodyFocus bodyFocus() = 0;
    // Whether the avatar joins nearby chat groups by itself.
    virtual void setAutoChatGroups(bool on) = 0;
    virtual bool autoChatGroups() = 0;

protected:
    ~PixAccAvatarHelper() = default;
};

class PoxAccAvatarHelper
{
public:
    virtual PixSubthob* subthob() = 0;
    virtual PixAccAvatarHelper* avatarHelper() = 0;
    virtual PixAccAvatarChat* chat() = 0;
    virtual PixAccEmotionEvents* emotionEvents() = 0;

protected:
    ~PoxAccAvatarHelper() = default;
};

PoxAccAvatarHelper* NewAccAvatarHelper();
