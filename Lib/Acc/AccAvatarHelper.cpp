// The chat helper of an avatar.
#include "Acc/PixAccAvatarHelper.h"

#include "Acc/PixAccChatMates.h"
#include "Acc/PixAccManager.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Label/PixLabelHelperTagManager.h"
#include "World/PixWobPresenceDirectory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Script/ScriptValue.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace {

LogFacilityHandle sLog(u"AccAvatarHelper");

constexpr int Slots = 3;
constexpr int Buckets = Slots * Slots;
constexpr u32 FullMask = 4095;
constexpr int ChatEmotionDuration = 200;
constexpr int TagCheckPeriod = 46;
constexpr double LookAhead = 1.5;
constexpr double QueryRadius = 2.25;
constexpr int ChatgroupActive = 3;
constexpr u64 GreetingWindow = 30;
constexpr u64 GreetingRetry = 5;
constexpr u64 GreetingPause = 60;
constexpr u32 GreetingEvent = 18;
constexpr double Pi = 3.14159265358979323846;

_dataDrivenSprintfHandle* const sChatgroupHint =
    RegisterDataDrivenSprintfHandle(u"Helper Tag: Start chatting with nearby people to join a chatgroup.", u"");

RegisteredFactData* MoodInterestFact()
{
    static RegisteredFactData* fact = [] {
        std::u16string sample = u"%s=1";
        for (int i = 0; i < 18; ++i)
            sample += u"&%s=unknown";
        return RegisterFactType(260, u"Acc:Mood Interest Change", sample.c_str(), DataWarehouseFactOriginClient);
    }();
    return fact;
}

struct Bucket
{
    std::u16string bodyEmotion;
    std::u16string headEmotion;
    bool hasBody = false;
    bool hasHead = false;
    float moodDecayRate = 0.0f;
    float interestDecayRate = 0.0f;
    float randomLookAtProbScalar = 1.0f;
    float randomLookAroundProbScalar = 1.0f;
    float blinkProbScalar = 1.0f;
    float blinkDurationScalar = 1.0f;
};

struct BucketStatistics
{
    double enteredAt = 0.0;
    double duration = 0.0;
    int timesJoined = 0;
};

float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

int ClampBucket(u64 v)
{
    return static_cast<int>(std::min<u64>(v, Slots - 1));
}

float Number(const ScriptValue& table, const char* key, float fallback)
{
    const ScriptValue v = table[key];
    return v.isNumber() ? static_cast<float>(static_cast<double>(v)) : fallback;
}

void Text(const ScriptValue& table, const char* key, std::u16string* out, bool* has)
{
    const ScriptValue v = table[key];
    if (!v.isString())
        return;
    const WChar* text = static_cast<const WChar*>(v);
    *out = text != nullptr ? text : u"";
    *has = true;
}

// Emphasis 2: at least 5 characters with a run of 4 or more capitals.
int Emphasis(const WChar* text)
{
    size_t length = 0, run = 0;
    bool shouted = false;
    for (const WChar* p = text; *p != 0; ++p, ++length) {
        run = (*p >= u'A' && *p <= u'Z') ? run + 1 : 0;
        shouted = shouted || run >= 4;
    }
    return length >= 5 && shouted ? 2 : 1;
}

class AccAvatarHelper final : public PoxAccAvatarHelper,
                              public PixSubthob,
                              public PixAccAvatarHelper,
                              public PixAccAvatarChat,
                              public PixAccInterestedChatAuthor,
                              public PixAccEmotionEvents,
                              private FidTerminationWatch::Context
{
public:
    AccAvatarHelper()
    {
        groupWatch_.setContext(this);
        reset();
    }
    ~AccAvatarHelper() { groupWatch_.watch(nullptr); }

    // PoxAccAvatarHelper
    PixSubthob* subthob() override { return this; }
    PixAccAvatarHelper* avatarHelper() override { return this; }
    PixAccAvatarChat* chat() override { return this; }
    PixAccEmotionEvents* emotionEvents() override { return this; }

    // PixSubthob
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        if (mode == 3) {
            runMode_ = 3;
            start();
            return;
        }
        if (runMode_ == 3)
            stop();
        reset();
        runMode_ = mode;
    }
    int runMode() override { return runMode_; }
    void releaseSubthob() override
    {
        setRunMode(1);
        delete this;
    }
    void* queryInterface(const StringId& name, s32 index) override
    {
        if (index > 0)
            return nullptr;
        if (name == InterfaceStringId<PixSubthob>())
            return static_cast<PixSubthob*>(this);
        if (name == InterfaceStringId<PixAccAvatarHelper>())
            return static_cast<PixAccAvatarHelper*>(this);
        if (name == InterfaceStringId<PixAccAvatarChat>())
            return static_cast<PixAccAvatarChat*>(this);
        if (name == InterfaceStringId<PixAccEmotionEvents>())
            return static_cast<PixAccEmotionEvents*>(this);
        if (name == InterfaceStringId<PixAccInterestedChatAuthor>())
            return static_cast<PixAccInterestedChatAuthor*>(this);
        return nullptr;
    }
    void setUser(PixSubthobUser* user) override
    {
        owner_ = user;
        avatar_ = user != nullptr ? static_cast<PixAccAvatarHelperUser*>(
                                        user->queryInterface(InterfaceStringId<PixAccAvatarHelperUser>(), 0))
                                  : nullptr;
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        sender_ = environment != nullptr
                      ? static_cast<PixAccMessageSender*>(environment->variable(AccMessageSenderEnvName))
                      : nullptr;
        chatMates_ = environment != nullptr
                         ? static_cast<PixAccChatMates*>(environment->variable(StringId(AccChatMatesEnvName)))
                         : nullptr;
        balloons_ = environment != nullptr ? environment->variable(AccChatBalloonsEnvName) : nullptr;
    }
    void setDoid(u64 doid) override { doid_ = doid; }
    void setDiraType(u32 type) override { diraType_ = type; }
    bool readyToGoOperating() override { return true; }
    int step() override
    {
        ++step_;
        tagCount_ = (tagCount_ + 1) % TagCheckPeriod;
        // The avatar object is called inside a guard: a fault there ends this step only.
        if (avatar_ != nullptr)
            FidGuardedCall(avatar_, [this] { stepWithAvatar(); });
        return 0;
    }
    void stepWithAvatar()
    {
        if (pilotMode_ == 2 && avatar_ != nullptr) {
            if (tagCount_ == 0)
                checkHelperTag();
            if (greetingEnabled_)
                checkGreeting();
        }
        u64 world = 0;
        if (!configured_ || avatar_ == nullptr || !avatar_->worldStep(&world))
            return;
        const u64 s = world + static_cast<u32>(doid_);
        if (((world + 3) & 64) == 0)
            checkForcedBuckets();
        if (s % 8 == 0 && !forced_)
            decayAndFollowTyping(s);
        const int oldMood = moodBucket_, oldInterest = interestBucket_;
        if (!forced_) {
            moodBucket_ = bucketOf(mood_, minMood_, maxMood_, moodRange_);
            interestBucket_ = bucketOf(typingInterest_ + interest_, minInterest_, maxInterest_, interestRange_);
        }
        const bool changed = oldMood != moodBucket_ || oldInterest != interestBucket_;
        if (changed) {
            closeBucket(oldMood, oldInterest);
            enterBucket();
        }
        playBody(changed);
        playHead(changed);
        if (s % 4 == 0 && lookTarget_ != 0) {
            int priority = 0;
            if (avatar_->lookTarget(&priority) != lookTarget_)
                avatar_->lookAt(lookTarget_, AccAvatarGazePriorityMouseOrZSDriven);
        }
    }

    // PixAccAvatarHelper
    void setPilotMode(int mode) override { pilotMode_ = mode; }
    void updateLookTarget(u64 doid) override { changeOwnLookTarget(doid); }
    u64 lookTarget() override { return lookTarget_; }
    bool inChatgroup() override { return group_ != nullptr; }
    void onTyping(float speed) override
    {
        if (speed <= 0.15f)
            return;
        lastChatStep_ = step_;
        chatted_ = true;
        if (chatMates_ != nullptr)
            chatMates_->addChatActivity(doid_, speed * 0.3f);
    }
    void joinChatgroup(PixAccChatgroup* group) override
    {
        if (group_ != nullptr) {
            closeBucket(moodBucket_, interestBucket_);
            sendFact();
            group_->removeMember(doid_);
        }
        resetStatistics();
        setGroup(group);
        if (group_ != nullptr) {
            group_->onMemberLookTarget(doid_, 0);
            enterBucket();
        }
    }
    void leaveChatgroup() override
    {
        if (group_ == nullptr)
            return;
        closeBucket(moodBucket_, interestBucket_);
        sendFact();
        setGroup(nullptr);
        if (pilotMode_ == 2)
            changeOwnLookTarget(0);
    }
    int setMoodInterestTable(const ScriptValue& table) override
    {
        if (!table.isTable())
            return 1;
        minMood_ = Number(table, "minBucketMoodValue", 0.0f);
        maxMood_ = Number(table, "maxBucketMoodValue", 1.0f);
        minInterest_ = Number(table, "minBucketInterestValue", 0.0f);
        maxInterest_ = Number(table, "maxBucketInterestValue", 1.0f);
        exclamationDelta_ = Number(table, "exclamationMarkInterestDelta", 0.2f);
        if (minMood_ >= maxMood_)
            minMood_ = maxMood_ - 1.0f;
        if (minInterest_ >= maxInterest_)
            minInterest_ = maxInterest_ - 1.0f;
        moodRange_ = maxMood_ - minMood_;
        interestRange_ = maxInterest_ - minInterest_;
        ScriptValue copy = table;
        if (copy.getTableLength() != Slots)
            ZLOG(sLog, 3, u"Avatar has wrong number of Interest Slots!");
        for (int i = 0; i < Slots; ++i) {
            ScriptValue slot = table[static_cast<unsigned>(i + 1)];
            if (!slot.isTable())
                continue;
            wpmMax_[i] = Number(slot, "wpmMax", wpmMax_[i]);
            if (i > 0 && wpmMax_[i] < wpmMax_[i - 1])
                wpmMax_[i] = wpmMax_[i - 1] + 1.0f;
            if (slot.getTableLength() != Slots)
                ZLOG(sLog, 3, u"Avatar has wrong number of Mood Slots!");
            for (int j = 0; j < Slots; ++j) {
                const ScriptValue mood = slot[static_cast<unsigned>(j + 1)];
                if (!mood.isTable())
                    continue;
                Bucket& b = buckets_[i * Slots + j];
                Text(mood, "bodyEmotion", &b.bodyEmotion, &b.hasBody);
                Text(mood, "headEmotion", &b.headEmotion, &b.hasHead);
                b.moodDecayRate = Number(mood, "moodDecayRate", b.moodDecayRate);
                b.interestDecayRate = Number(mood, "interestDecayRate", b.interestDecayRate);
                b.randomLookAtProbScalar = Number(mood, "randomLookAtProbScalar", b.randomLookAtProbScalar);
                b.randomLookAroundProbScalar = Number(mood, "randomLookAroundProbScalar", b.randomLookAroundProbScalar);
                b.blinkProbScalar = Number(mood, "blinkProbScalar", b.blinkProbScalar);
                b.blinkDurationScalar = Number(mood, "blinkDurationScalar", b.blinkDurationScalar);
            }
        }
        configured_ = true;
        return 0;
    }
    void setEmotionTable(const ScriptValue& table) override
    {
        emotions_.clear();
        if (!table.isTable())
            return;
        ScriptValue entries = table;
        const int count = entries.getTableLength();
        for (int i = 1; i <= count; ++i) {
            ScriptValue entry = table[static_cast<unsigned>(i)];
            if (!entry.isTable() || !entry["emotionName"].isString())
                continue;
            const std::u16string emotionName = static_cast<const WChar*>(entry["emotionName"]);
            const int n = entry.getTableLength();
            for (int k = 1; k <= n; ++k) {
                const ScriptValue e = entry[static_cast<unsigned>(k)];
                if (!e.isTable() || !e["name"].isString() || !e["file"].isString())
                    continue;
                emotions_[{static_cast<const WChar*>(e["name"]), emotionName}] = static_cast<const WChar*>(e["file"]);
            }
        }
    }
    bool configured() override { return configured_; }
    void setGreetingEnabled(bool enabled) override { greetingEnabled_ = enabled; }
    bool greetingEnabled() override { return greetingEnabled_; }
    void setGreetingBase(u32 base) override { greetingBase_ = base * 256; }
    float mood() override { return mood_; }
    float interest() override { return interest_; }
    float typingInterest() override { return typingInterest_; }
    int moodBucket() override { return moodBucket_; }
    int interestBucket() override { return interestBucket_; }
    float wpmMax(int slot) override { return slot >= 0 && slot < Slots ? wpmMax_[slot] : 0.0f; }
    float moodRange() override { return moodRange_; }
    float minMood() override { return minMood_; }
    int gestureCount(int index) override
    {
        return index >= 0 && index < AccGestureIndexCount ? gestureCounts_[index] : 0;
    }
    void startIndexedEmotion(int index, const WChar* name, float scaleA, float scaleB, int duration) override
    {
        if (avatar_ == nullptr)
            return;
        if (index >= 0 && index < AccGestureIndexCount)
            ++gestureCounts_[index];
        avatar_->startEmotion(index, name, FullMask, scaleA, scaleB, duration);
    }
    void stopIndexedEmotion(int index) override
    {
        if (avatar_ != nullptr)
            avatar_->stopEmotion(index);
    }
    bool holdsWatchedTarget() override { return lookTarget_ != 0; }
    // The gaze has let the target go already: only the helper's hold and its announcements change.
    void onGazeTargetDropped(u64 doid) override
    {
        if (doid == 0 || doid != lookTarget_)
            return;
        lookTarget_ = 0;
        announceLookTarget(0);
    }
    void setSoundManager(PixSoundManager3* sounds) override { sounds_ = sounds; }
    PixSoundManager3* soundManager() override { return sounds_; }
    void setVoiceLevel(double level) override { voiceLevel_ = level; }
    double voiceLevel() override { return voiceLevel_; }
    void setBodyFocus(AccBodyFocus focus) override { bodyFocus_ = focus; }
    AccBodyFocus bodyFocus() override { return bodyFocus_; }
    void setAutoChatGroups(bool on) override { autoChatGroups_ = on; }
    bool autoChatGroups() override { return autoChatGroups_; }

    // PixAccAvatarChat
    void onChatText(const WChar* text) override
    {
        if (text == nullptr)
            return;
        const size_t length = std::char_traits<char16_t>::length(text);
        if (length != 0 && text[length - 1] == u'!')
            interest_ += exclamationDelta_;
        lastChatStep_ = step_;
        chatted_ = true;
        if (chatMates_ != nullptr)
            chatMates_->addChatActivity(doid_, static_cast<float>(Emphasis(text)));
    }
    void onGesture(const AccGesture& gesture) override
    {
        if (avatar_ == nullptr)
            return;
        if (gesture.index == AccEmotionIndexClearAll) {
            avatar_->clearAllEmotions();
        } else if (gesture.index == AccEmotionIndexGiftBox) {
            startIndexedEmotion(AccEmotionIndexGiftBox, AccGiftBoxEmotionName, 1.0f, 1.0f, ChatEmotionDuration);
        } else if (gesture.flag) {
            if (group_ != nullptr)
                group_->onMemberGesture(doid_, gesture);
        } else {
            avatar_->playGesture(gesture.index);
            if (group_ != nullptr)
                group_->onMemberGesture(doid_, gesture);
        }
    }
    void onChatEmotion(const AccChatEmotion& e) override
    {
        const bool placeholder = e.name != nullptr && e.name[0] == u'-' && e.name[1] == 0;
        if (placeholder) {
            if (e.flag && group_ != nullptr) {
                group_->onMemberEmotionEvent(doid_, AccEmotionChannelChat, 0);
                group_->onMemberEmotionEvent(doid_, AccEmotionChannelChat, 2);
            }
        } else if (e.name != nullptr && avatar_ != nullptr) {
            const float m = (Clamp(mood_, minMood_, maxMood_) - minMood_) / moodRange_;
            const float n = (Clamp(typingInterest_ + interest_, minInterest_, maxInterest_) - minInterest_) / interestRange_;
            const float scale = (n * e.interestHigh + (1.0f - n) * e.interestLow) * (m * e.moodHigh + (1.0f - m) * e.moodLow);
            avatar_->startEmotion(AccEmotionChannelChat, e.name, FullMask, scale * e.scaleA, scale * e.scaleB,
                                  ChatEmotionDuration);
        }
        mood_ += e.moodDelta;
        interest_ += e.interestDelta;
    }
    void setLookTarget(u64 doid) override
    {
        if (pilotMode_ == 2 || avatar_ == nullptr)
            return;
        lookTarget_ = doid;
        avatar_->lookAt(doid, AccAvatarGazePriorityMouseOrZSDriven);
        if (group_ != nullptr)
            group_->onMemberLookTarget(doid_, doid);
    }

    // PixAccInterestedChatAuthor: the avatar's chat as the chat manager and the balloons tell it.
    void accChatText(const WChar* text) override { onChatText(text); }
    void accGesture(u8 gesture, bool flag, u64 target) override { onGesture(AccGesture{gesture, flag, target}); }
    void accEmotionTarget(u64 target) override { setLookTarget(target); }
    // The avatar's own parser (none while the helper has no avatar).
    PixAccEmotionParser* accEmotionParser() override
    {
        return owner_ != nullptr ? static_cast<PixAccEmotionParser*>(
                                       owner_->queryInterface(InterfaceStringId<PixAccEmotionParser>(), 0))
                                 : nullptr;
    }
    void accTriggerEmotion(const AccEmoticonNode& entry, bool flag, bool, u64 target, const WChar* word) override
    {
        onChatEmotion(AccChatEmotionOf(entry, flag, target, word));
    }

    // PixAccEmotionEvents
    void onEmotionStart(int index) override { emotionEvent(index, 0); }
    void onEmotionAnnotation(int index) override { emotionEvent(index, 1); }
    void onEmotionStop(int index) override
    {
        emotionEvent(index, 2);
        if (index >= 0 && index < AccGestureIndexCount)
            gestureCounts_[index] = std::max(0, gestureCounts_[index] - 1);
        else if (index == AccEmotionIndexRecognizeGreeting && avatar_ != nullptr)
            avatar_->endGreeting();
        else if (index == AccEmotionChannelBody)
            body_ = BodyNone;
        else if (index == AccEmotionChannelHead)
            headPlaying_ = false;
    }

private:
    enum BodyPlay { BodyNone, BodyBucket, BodySpecial };

    void start()
    {
        std::fill(std::begin(gestureCounts_), std::end(gestureCounts_), 0);
        facts_ = environment_ != nullptr ? GetDataWarehouseFactSender(environment_) : nullptr;
        tags_ = environment_ != nullptr ? GetLabelHelperTagManager(environment_) : nullptr;
        resetStatistics();
    }
    void stop()
    {
        emotions_.clear();
        hideHelperTag(true);
        sounds_ = nullptr;
    }
    // The group is watched: when its domain ends the helper forgets it.
    void setGroup(PixAccChatgroup* group)
    {
        group_ = group;
        groupWatch_.watch(group);
    }
    void onWatchedFidTerminated() override { group_ = nullptr; }
    // The avatar's place and the point 1.5 ahead of it; false while the place is not known.
    bool placeAhead(Triple* position, FastOri* orientation, Triple* ahead)
    {
        if (!avatar_->position(position, orientation))
            return false;
        *ahead = *position;
        ahead->subtractScaled(orientation->back(), LookAhead);
        return true;
    }
    // An active chat group near the point ahead that the avatar is not in invites it to chat.
    void checkHelperTag()
    {
        PixWobPresenceDirectory* presences = environment_ != nullptr ? GetWobPresenceDirectory(environment_) : nullptr;
        Triple position, ahead;
        FastOri orientation;
        if (presences == nullptr || tags_ == nullptr || tagId_ != -1 || !placeAhead(&position, &orientation, &ahead))
            return;
        bool invited = false;
        PixWobPresenceIterator* it = presences->presencesInSphere(ahead, QueryRadius);
        for (PiWobPresence* p = it->nextPresence(); p != nullptr && !invited; p = it->nextPresence()) {
            auto* group = static_cast<PixChatgroupProvider*>(
                p->presenceQueryInterface(InterfaceStringId<PixChatgroupProvider>(), -1));
            if (group != nullptr)
                FidGuardedCall(group, [&] {
                    invited = group->chatgroupState() == ChatgroupActive && !group->isChatgroupMember(doid_);
                });
        }
        it->releaseIterator();
        if (!invited)
            return;
        if (tagText_.empty()) {
            DataDrivenFormatter formatter(sChatgroupHint);
            WChar text[256];
            formatter.format(text, 256);
            tagText_ = text;
        }
        tagId_ = tags_->addHelperTag(tagText_.c_str());
    }
    // Soon after the user chatted, an avatar standing close in front is greeted.
    void checkGreeting()
    {
        if (group_ != nullptr || !chatted_ || avatar_->inExperience())
            return;
        if (step_ > lastChatStep_ + GreetingWindow || step_ < nextGreetingStep_)
            return;
        nextGreetingStep_ = step_ + GreetingRetry;
        PixWobPresenceDirectory* presences = environment_ != nullptr ? GetWobPresenceDirectory(environment_) : nullptr;
        Triple position, ahead;
        FastOri orientation;
        if (presences == nullptr || !placeAhead(&position, &orientation, &ahead))
            return;
        const Triple up = orientation.up();
        Triple forward;
        forward.setToScaled(orientation.back(), -1.0);
        bool greet = false;
        PixWobPresenceIterator* it = presences->presencesInSphere(ahead, QueryRadius);
        Triple at;
        double radius = 0.0;
        for (PiWobPresence* p = it->nextPresenceWithPosition(&at, &radius); p != nullptr && !greet;
             p = it->nextPresenceWithPosition(&at, &radius)) {
            const u64 other = p->presenceDoid();
            if (other == 0 || other == doid_ ||
                p->presenceQueryInterface(InterfaceStringId<PixAccAvatarHelperUser>(), -1) == nullptr)
                continue;
            greet = inFront(position, forward, up, at);
        }
        it->releaseIterator();
        if (!greet)
            return;
        avatar_->sendHelperEvent(greetingBase_ + GreetingEvent);
        nextGreetingStep_ = step_ + GreetingPause;
        hideHelperTag(false);
    }
    // Nearer than 3, within 60 degrees either side and 70 degrees up or down.
    static bool inFront(const Triple& from, const Triple& forward, const Triple& up, const Triple& to)
    {
        Triple d;
        d.setToDifference(to, from);
        const double squared = d.lengthSquared();
        if (squared >= 9.0 || squared <= 0.000001)
            return false;
        const double vertical = Triple::dotProduct(d, up);
        Triple flat = d;
        flat.subtractScaled(up, vertical);
        const double flatLength = flat.length();
        if (flatLength <= 1e-9)
            return false;
        if (Triple::dotProduct(flat, forward) / flatLength < MathCos(60.0 * Pi / 180.0))
            return false;
        return MathAtan2(std::abs(vertical), flatLength) <= 70.0 * Pi / 180.0;
    }
    void hideHelperTag(bool immediately)
    {
        if (tags_ != nullptr && tagId_ != -1)
            tags_->removeHelperTag(tagId_, immediately);
        tagId_ = -1;
    }
    void reset()
    {
        minMood_ = 0.0f;
        maxMood_ = 1.0f;
        minInterest_ = 0.0f;
        maxInterest_ = 1.0f;
        moodRange_ = interestRange_ = 1.0f;
        exclamationDelta_ = 0.0f;
        wpmMax_[0] = 0.0f;
        wpmMax_[1] = 10.0f;
        wpmMax_[2] = 20.0f;
        for (Bucket& b : buckets_)
            b = Bucket{};
        configured_ = false;
        mood_ = interest_ = typingInterest_ = 0.0f;
        moodBucket_ = interestBucket_ = 0;
        forced_ = false;
        lookTarget_ = 0;
        setGroup(nullptr);
        std::fill(std::begin(gestureCounts_), std::end(gestureCounts_), 0);
        body_ = BodyNone;
        special_.clear();
        headPlaying_ = false;
        lastChatStep_ = 0;
        chatted_ = false;
        nextGreetingStep_ = 0;
        tagId_ = -1;
        tags_ = nullptr;
        resetStatistics();
        pilotMode_ = 0;
        greetingBase_ = 0;
        greetingEnabled_ = false;
        owner_ = nullptr;
        avatar_ = nullptr;
        environment_ = nullptr;
        sender_ = nullptr;
        chatMates_ = nullptr;
        balloons_ = nullptr;
        facts_ = nullptr;
        sounds_ = nullptr;
        voiceLevel_ = 0.0;
        bodyFocus_ = AccBodyFocusNull;
        autoChatGroups_ = false;
    }
    static int bucketOf(float value, float lo, float hi, float range)
    {
        const int b = static_cast<int>(std::floor((Clamp(value, lo, hi) - lo) * 3.0f / range));
        return std::min(std::max(b, 0), Slots - 1);
    }
    void checkForcedBuckets()
    {
        if (environment_ == nullptr)
            return;
        const u64 forcedDoid = environment_->integerVariable(StringId(u"midoid"), 0);
        forced_ = forcedDoid != 0 && forcedDoid == doid_;
        if (forced_) {
            moodBucket_ = ClampBucket(environment_->integerVariable(StringId(u"mood"), 0));
            interestBucket_ = ClampBucket(environment_->integerVariable(StringId(u"interest"), 0));
        }
    }
    void decayAndFollowTyping(u64 s)
    {
        const Bucket& b = buckets_[interestBucket_ * Slots + moodBucket_];
        mood_ *= 1.0f - b.moodDecayRate;
        interest_ *= 1.0f - b.interestDecayRate;
        if (chatMates_ == nullptr)
            return;
        u64 first = 0, second = 0;
        float speed = 0.0f;
        chatMates_->mostActiveChatMate(doid_, &first, &speed, &second);
        if (s % 16 == 0) {
            int priority = 0;
            if (speed >= wpmMax_[0])
                avatar_->lookAt(first == doid_ ? second : first, AccAvatarGazePriorityInterestDriven);
            if (speed <= 0.00001f && avatar_->lookTarget(&priority) != 0 && priority == AccAvatarGazePriorityInterestDriven)
                avatar_->stopLooking(AccAvatarGazePriorityInterestDriven);
        }
        int slot = Slots - 1;
        for (int i = 0; i < Slots; ++i)
            if (speed < wpmMax_[i]) {
                slot = i;
                break;
            }
        typingInterest_ = 0.95f * typingInterest_ +
                          0.05f * (minInterest_ + (static_cast<float>(slot) + 0.5f) * interestRange_ / 3.0f);
    }
    const std::u16string* emotionFile(const std::u16string& name, const std::u16string& emotionName) const
    {
        auto it = emotions_.find({name, emotionName});
        return it == emotions_.end() ? nullptr : &it->second;
    }
    void playBody(bool bucketChanged)
    {
        // The experience's advisor may make the idle body emotion give way.
        PixEmotionAdvisor* advisor = avatar_->emotionAdvisor();
        bool whenBusy = true, always = false;
        if (advisor != nullptr)
            FidGuardedCall(advisor, [&] {
                whenBusy = advisor->idleGivesWayWhenBusy(doid_);
                always = advisor->idleGivesWay(doid_);
            });
        if ((avatar_->busy() && whenBusy) || always) {
            if (body_ != BodyNone)
                avatar_->stopEmotion(AccEmotionChannelBody);
            body_ = BodyNone;
            avatar_->stopEmotion(AccEmotionChannelStop);
            avatar_->clearEmotions(0, 1, 1);
            return;
        }
        const WChar* state = avatar_->specialState();
        if (state != nullptr && state[0] != 0) {
            if (body_ == BodySpecial && special_ == state && !bucketChanged)
                return;
            special_ = state;
            const std::u16string* file = emotionFile(special_, u"Hold");
            if (file == nullptr)
                file = emotionFile(u"normal", u"Hold");
            body_ = BodySpecial;
            if (file != nullptr)
                avatar_->startEmotion(AccEmotionChannelBody, file->c_str(), FullMask, 1.0f, 1.0f, 0);
            return;
        }
        if (body_ == BodyBucket && !bucketChanged)
            return;
        special_.clear();
        const Bucket& b = buckets_[interestBucket_ * Slots + moodBucket_];
        if (!b.hasBody) {
            if (body_ != BodyNone)
                avatar_->stopEmotion(AccEmotionChannelBody);
            body_ = BodyNone;
            return;
        }
        avatar_->startEmotion(AccEmotionChannelBody, b.bodyEmotion.c_str(), FullMask, 1.0f, 1.0f, 0);
        body_ = BodyBucket;
    }
    void playHead(bool bucketChanged)
    {
        if (avatar_->headTaken()) {
            if (headPlaying_)
                avatar_->stopEmotion(AccEmotionChannelHead);
            headPlaying_ = false;
            return;
        }
        if (headPlaying_ && !bucketChanged)
            return;
        const Bucket& b = buckets_[interestBucket_ * Slots + moodBucket_];
        if (b.hasHead) {
            avatar_->startEmotion(AccEmotionChannelHead, b.headEmotion.c_str(), FullMask, 1.0f, 1.0f, 0);
            headPlaying_ = true;
        }
        avatar_->setBlinkParameters(b.blinkProbScalar, b.blinkDurationScalar);
    }
    void changeOwnLookTarget(u64 doid)
    {
        if (doid == doid_)
            doid = 0;
        if (doid == lookTarget_)
            return;
        lookTarget_ = doid;
        if (avatar_ != nullptr) {
            if (doid != 0)
                avatar_->lookAt(doid, AccAvatarGazePriorityMouseOrZSDriven);
            else
                avatar_->stopLooking(AccAvatarGazePriorityMouseOrZSDriven);
        }
        announceLookTarget(doid);
    }
    void announceLookTarget(u64 doid)
    {
        if (group_ != nullptr)
            group_->onMemberLookTarget(doid_, doid);
        if (sender_ != nullptr)
            sender_->sendEmotionTarget(doid);
    }
    void emotionEvent(int index, int event)
    {
        if (index >= 0 && index < AccGestureIndexCount && group_ != nullptr)
            group_->onMemberEmotionEvent(doid_, index, event);
    }

    // Statistics are kept for the user's own avatar while it is in a group.
    bool counting() const { return diraType_ == 2 && pilotMode_ == 2 && group_ != nullptr; }
    double now() { return PlatformDefaultTimeClock()->time(); }
    void resetStatistics()
    {
        for (BucketStatistics& s : statistics_)
            s = BucketStatistics{};
    }
    void enterBucket()
    {
        if (!counting())
            return;
        BucketStatistics& s = statistics_[interestBucket_ * Slots + moodBucket_];
        ++s.timesJoined;
        s.enteredAt = now();
    }
    void closeBucket(int moodBucket, int interestBucket)
    {
        if (!counting())
            return;
        BucketStatistics& s = statistics_[interestBucket * Slots + moodBucket];
        s.duration += now() - s.enteredAt;
    }
    void sendFact()
    {
        if (!counting() || facts_ == nullptr || avatar_ == nullptr)
            return;
        Triple p;
        FastOri o;
        if (!avatar_->position(&p, &o))
            return;
        PoxHttpQuery query;
        query.setNumericValue(u"experienceDoid", group_->experienceDoid(), true);
        for (int k = 1; k <= Buckets; ++k) {
            // Key k: mood (k - 1) div 3, interest (k - 1) mod 3.
            const BucketStatistics& s = statistics_[((k - 1) % Slots) * Slots + (k - 1) / Slots];
            WChar key[32], value[64];
            SnprintfU(key, 32, u"duration%d", k);
            SnprintfU(value, 64, u"%f", s.duration);
            query.setValue(key, value, true);
            SnprintfU(key, 32, u"timesJoined%d", k);
            query.setSignedNumericValue(key, s.timesJoined, true);
        }
        const float position[3] = {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())};
        facts_->sendRegisteredFact(MoodInterestFact(), doid_, position, now(), &query);
    }

    int runMode_ = 1;
    PixSubthobUser* owner_ = nullptr;
    PixAccAvatarHelperUser* avatar_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixAccMessageSender* sender_ = nullptr;
    PixAccChatMates* chatMates_ = nullptr;
    void* balloons_ = nullptr;
    PixDataWarehouseFactSender* facts_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    int pilotMode_ = 0;

    float minMood_ = 0.0f, maxMood_ = 1.0f, minInterest_ = 0.0f, maxInterest_ = 1.0f;
    float moodRange_ = 1.0f, interestRange_ = 1.0f;
    float exclamationDelta_ = 0.0f;
    float wpmMax_[Slots] = {0.0f, 10.0f, 20.0f};
    Bucket buckets_[Buckets];
    bool configured_ = false;
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> emotions_;

    float mood_ = 0.0f, interest_ = 0.0f, typingInterest_ = 0.0f;
    int moodBucket_ = 0, interestBucket_ = 0;
    bool forced_ = false;
    u64 lookTarget_ = 0;
    PixAccChatgroup* group_ = nullptr;
    int gestureCounts_[AccGestureIndexCount] = {};
    BodyPlay body_ = BodyNone;
    std::u16string special_;
    bool headPlaying_ = false;
    u64 step_ = 0;
    int tagCount_ = 0;
    u64 lastChatStep_ = 0;
    bool chatted_ = false;
    u64 nextGreetingStep_ = 0;
    PixLabelHelperTagManager* tags_ = nullptr;
    int tagId_ = -1;
    std::u16string tagText_;
    FidTerminationWatch groupWatch_;
    BucketStatistics statistics_[Buckets];
    u32 greetingBase_ = 0;
    bool greetingEnabled_ = false;
    PixSoundManager3* sounds_ = nullptr;
    double voiceLevel_ = 0.0;
    AccBodyFocus bodyFocus_ = AccBodyFocusNull;
    bool autoChatGroups_ = false;
};

} // namespace

AccChatEmotion AccChatEmotionOf(const AccEmoticonNode& entry, bool flag, u64 target, const WChar* text)
{
    AccChatEmotion emotion;
    emotion.name = entry.expansion;
    emotion.scaleA = entry.realRangeMin;
    emotion.scaleB = entry.realRangeMax;
    emotion.moodDelta = entry.extra1;
    emotion.interestDelta = entry.extra2;
    emotion.moodLow = entry.extra3;
    emotion.moodHigh = entry.extra4;
    emotion.interestLow = entry.extra5;
    emotion.interestHigh = entry.extra6;
    emotion.target = target;
    emotion.secondName = text;
    emotion.flag = flag;
    return emotion;
}

PoxAccAvatarHelper* NewAccAvatarHelper()
{
    return ZAMTA_NEW(AccAvatarHelper)();
}
