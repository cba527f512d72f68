// The avatars' chat helper on a recording avatar, chat-mate manager, chat group, chat sender and
// fact sender, configured from script tables of a real script engine.
#include "Acc/PixAccAvatarHelper.h"

#include "Acc/PixAccChatMates.h"
#include "Acc/PixAccManager.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobPresence.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Label/PixLabelHelperTagManager.h"
#include "ObjectInOwnDomain.h"
#include "World/PixWobPresenceDirectory.h"
#include "NarrowText.h"
#include "RecordingHelperTags.h"
#include "RecordingAccAvatar.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The helper both feeds and asks the chat mates: reported activity is kept as text, "501 2.00" for
// amount 2 of avatar 501, while first, second and speed are set by a test and handed back as the
// partners and the typing speed. The remaining methods answer as if nobody chatted.
struct RecordingChatMates final : PixAccChatMates
{
    void addChatGroupStatusListener(PixAccChatGroupStatusListener*) override {}
    void removeChatGroupStatusListener(PixAccChatGroupStatusListener*) override {}
    bool inChatGroup(u64) override { return false; }
    bool inSameChatGroup(u64, u64) override { return false; }
    int numAvatarsInChatGroup(u64) override { return 0; }
    bool chatTargetPosition(u64, Triple*) override { return false; }
    u64 bestChatTarget(u64, const FastOri&, const AccChatTargetCone&) override { return 0; }
    void playSelectSound(const Triple&) override {}
    void setAttachedObject(u64, const void*, bool) override {}
    void clearAttachedObject(u64, const void*) override {}
    void addChatActivity(u64 doid, float amount) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "%llu %.2f", static_cast<unsigned long long>(doid), amount);
        activity.push_back(line);
    }
    void mostActiveChatMate(u64, u64* best, float* a, u64* previous) override
    {
        *best = first;
        *previous = second;
        *a = speed;
    }
    Strings activity;
    u64 first = 0, second = 0;
    float speed = 0.0f;
};

// Targets, gestures, emotion events and departures go into one list, so a comparison also checks
// their order. Tests that compare later reports clear the list after joining, because joining
// itself reports the look target.
struct RecordingGroup final : PixAccChatgroup
{
    void onMemberLookTarget(u64 m, u64 t) override { heard.push_back(std::to_string(m) + " looks " + std::to_string(t)); }
    void onMemberGesture(u64 m, const AccGesture& g) override
    {
        heard.push_back(std::to_string(m) + " gesture " + std::to_string(g.index) + (g.flag ? " flagged" : ""));
    }
    void onMemberEmotionEvent(u64 m, int index, int event) override
    {
        heard.push_back(std::to_string(m) + " emotion " + std::to_string(index) + " " + std::to_string(event));
    }
    void removeMember(u64 m) override { heard.push_back(std::to_string(m) + " leaves"); }
    u64 experienceDoid() override { return 9000; }
    Strings heard;
};

struct RecordingSender final : PixAccMessageSender
{
    void addMessageListener(PixAccMessageListener*) override {}
    void removeMessageListener(PixAccMessageListener*) override {}
    void sendText(const WChar*, AccMessageTrigger) override {}
    void sendBackspace() override {}
    void sendNewline(const WChar*, u8, bool) override {}
    void sendGesture(u8, bool, u64) override {}
    void sendEmotionTarget(u64 target) override { targets.push_back(target); }
    void sendBalloonReference(u64, u8) override {}
    void sendChatDisplay(AccChatDisplayAttribute) override {}
    std::vector<u64> targets;
};

// codes, doids, positions and texts grow by one entry a fact and share an index; values holds the
// latest fact's keys alone. The query is read inside the call, so nothing here keeps a pointer to
// it.
struct RecordingFacts final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double,
                            PoxHttpQuery* query) override
    {
        codes.push_back(type->factCode);
        doids.push_back(doid);
        positions.push_back({position[0], position[1], position[2]});
        texts.push_back(NarrowText(query->queryString()));
        values.clear();
        for (const char* key : {"experienceDoid", "timesJoined1", "timesJoined3", "timesJoined4"})
        {
            const std::u16string wide(key, key + std::strlen(key));
            const WChar* v = query->value(wide.c_str());
            values[key] = v != nullptr ? NarrowText(v) : "(none)";
        }
    }
    std::vector<u32> codes;
    std::vector<u64> doids;
    std::vector<std::vector<float>> positions;
    Strings texts;
    std::map<std::string, std::string> values;
};

// A group that allocates nothing (its domain ends in a test; its destructor never runs).
struct CountingGroup final : PixAccChatgroup
{
    void onMemberLookTarget(u64, u64) override { ++calls; }
    void onMemberGesture(u64, const AccGesture&) override { ++calls; }
    void onMemberEmotionEvent(u64, int, int) override { ++calls; }
    void removeMember(u64) override { ++calls; }
    u64 experienceDoid() override { return 0; }
    int calls = 0;
};

// The two idle questions get a yes for avatar 501 alone, so a helper that asks about the wrong
// doid is refused and the cases that expect a yes fail. They have separate switches to let a test
// tell the busy question from the unconditional one.
struct Advisor final : PixEmotionAdvisor
{
    bool idleGivesWayWhenBusy(u64 doid) override { return doid == Me && whenBusy; }
    bool idleGivesWay(u64 doid) override { return doid == Me && always; }
    bool smileyGesturesAllowed() override { return true; }
    static constexpr u64 Me = 501;
    bool whenBusy = false;
    bool always = false;
};

// Something placed in the world: a chat group, another avatar, or neither.
struct Placed final : PiWobPresence
{
    // The two faces are answered independently, and with neither set the query gives null, as for
    // a thing that is neither group nor avatar. For an avatar the non-null answer itself is the
    // mark: Placed does not implement that face.
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (group != nullptr && InterfaceQueryMatches<PixChatgroupProvider>(name, index))
            return group;
        if (avatar && InterfaceQueryMatches<PixAccAvatarHelperUser>(name, index))
            return this;
        return nullptr;
    }
    u64 presenceDoid() override { return doid; }
    Triple presencePosition() override { return at; }
    u64 doid = 0;
    Triple at{0, 0, 0};
    PixChatgroupProvider* group = nullptr;
    bool avatar = false;
};

// A chat group with at most one member: 0 in member means empty, and the count of places in use
// follows from it. State 3, the default, is partly occupied; placement is refused throughout.
struct Chatgroup final : PixChatgroupProvider
{
    int chatgroupState() override { return state; }
    bool isChatgroupMember(u64 doid) override { return doid == member; }
    u64 chatgroupDoid() override { return 0; }
    const WChar* chatgroupName() override { return u"Chatgroup"; }
    int placeBetween(PixChatgroupParticipant*, PixChatgroupParticipant*, PixChatgroupPlacementChecker*, Triple*,
                     FastOri*) override
    {
        return 3;
    }
    int placeOwner(const Triple&, const FastOri&) override { return 1; }
    int conversationCentre(Triple*, double*) override { return 1; }
    int noPropArea(Triple*, double*) override { return 1; }
    void requestJoin(PixChatgroupParticipant*, u32) override {}
    void requestLeave(PixChatgroupParticipant*) override {}
    double fullSince() override { return 0.0; }
    u32 participantCount() override { return member != 0 ? 1 : 0; }
    PixChatgroupParticipant* nthParticipant(u32) override { return nullptr; }
    bool isParticipant(PixChatgroupParticipant*) override { return false; }
    u32 slotCount() override { return 7; }
    int state = 3;
    u64 member = 0;
};

// A presence directory whose queries answer every placed thing and record where they asked.
struct Places final : PixWobPresenceDirectory, PixWobPresenceIterator
{
    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return false; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    // The directory is its own iterator: a query starts the walk over from the first placed thing,
    // so two walks cannot run at once. The sphere is written down but not applied, which leaves
    // judging distance and direction to the helper.
    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "sphere %.2f,%.2f,%.2f r%.2f", centre.x(), centre.y(), centre.z(), radius);
        asked.push_back(line);
        next = 0;
        return this;
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    PiWobPresence* nextPresence() override { return next < placed.size() ? placed[next++] : nullptr; }
    PiWobPresence* nextPresenceWithPosition(Triple* position, double* radius) override
    {
        PiWobPresence* p = nextPresence();
        if (p != nullptr && position != nullptr) {
            *position = p->presencePosition();
            *radius = 0.5;
        }
        return p;
    }
    // Counts instead of deleting, because the iterator is the directory object itself; a test
    // compares the count with the number of queries.
    void releaseIterator() override { ++released; }
    std::vector<PiWobPresence*> placed;
    size_t next = 0;
    Strings asked;
    int released = 0;
};

using HelperTags = RecordingHelperTags;

// Advisor::Me above repeats this number because it is declared earlier; the two must stay equal or
// the advisor refuses the helper's own avatar.
constexpr u64 Me = 501;

// One helper on a fresh environment and script engine for each test, so forced variables, tables
// and recordings do not carry over. Tests drive it through its chat face, its settings face and
// step, and read the result from the recorders.
class AccAvatarHelperTest : public ::testing::Test
{
protected:
    AccAvatarHelperTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(env);
        engine->setName(StringId(u"AccAvatarHelperTest"));
        engine->setRunMode(RunModeOperating);
        env->setVariable(StringId(AccChatMatesEnvName), static_cast<PixAccChatMates*>(&mates), true);
        env->setVariable(AccMessageSenderEnvName, static_cast<PixAccMessageSender*>(&sender), true);
        SetDataWarehouseFactSender(env, &facts);
        made = NewAccAvatarHelper();
        part = made->subthob();
        helper = made->avatarHelper();
        chat = made->chat();
        part->setUser(&avatar);
        part->setEnvironment(env);
        part->setDoid(Me);
        part->setDiraType(2);
        // Run mode 3 comes last: the helper starts with the user, environment and doid it has by
        // then. Tests that stop it with run mode 1 hand the user and the environment over again
        // before the next start.
        part->setRunMode(3);
    }
    ~AccAvatarHelperTest() override
    {
        // The helper goes first, while the environment and engine it was configured from still
        // exist, and the environment goes after the engine that was given it. The recorders are
        // members, so they outlive this body.
        part->releaseSubthob();
        engine->deleteMe();
        store->deleteMe();
    }
    ScriptValue table(const std::string& text)
    {
        ScriptValue result;
        const std::string chunk = "return " + text;
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&result, chunk.c_str(), static_cast<int>(chunk.size()),
                                                                 "table"),
                  0);
        return result;
    }
    // A table of three interest slots of three mood buckets each, the bucket (i, j) playing body
    // "b<i><j>" and head "h<i><j>" (the script language puts list entries before named ones).
    void configure(const std::string& scalars = "")
    {
        std::string t = "{";
        for (int i = 0; i < 3; ++i) {
            t += i == 0 ? "{" : ", {";
            for (int j = 0; j < 3; ++j)
                t += std::string(j == 0 ? "" : ", ") + "{bodyEmotion='b" + std::to_string(i) + std::to_string(j) +
                     "', headEmotion='h" + std::to_string(i) + std::to_string(j) + "', blinkProbScalar=0.5}";
            // The limits come out as 5, 15 and 25 words a minute for interest slots 0, 1 and 2.
            t += "; wpmMax=" + std::to_string(5 + 10 * i) + "}";
        }
        t += (scalars.empty() ? "" : "; " + scalars) + "}";
        ASSERT_EQ(helper->setMoodInterestTable(table(t)), 0);
    }
    // One step at a world step whose sum with the doid's low bits is not a multiple of 4.
    void stepOnce()
    {
        // 500 + 501 = 1001 is a multiple of neither 4 nor 16, so the step leaves out turning back
        // to a watched target and looking at the most active chat mate, and tests see the choice
        // of emotions without them.
        avatar.world = 1000 - Me % 1000 + 1;  // s = world + doid = 1001 mod 8 = 1
        part->step();
    }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    PoxScriptLuaEngine1* engine;
    RecordingAccAvatar avatar;
    RecordingChatMates mates;
    RecordingGroup group;
    RecordingSender sender;
    RecordingFacts facts;
    PoxAccAvatarHelper* made;
    PixSubthob* part;
    PixAccAvatarHelper* helper;
    PixAccAvatarChat* chat;
};

TEST_F(AccAvatarHelperTest, TheMoodInterestTableIsReadWithItsCorrections)
{
    TestLogCapture log(u"AccAvatarHelper");
    EXPECT_EQ(helper->setMoodInterestTable(ScriptValue(3)), 1);
    EXPECT_FALSE(helper->configured());
    // A mood range from 1 to 1 has no width and becomes 0 with width 1. Slot limits must rise: 10
    // after 20 is raised to 21, and 30 stays because it is above 21.
    ASSERT_EQ(helper->setMoodInterestTable(table("{{{}, {}, {}; wpmMax=20}, {{}, {}, {}; wpmMax=10}, {{}, {}, {}; wpmMax=30};"
                                                 " minBucketMoodValue=1, maxBucketMoodValue=1}")),
              0);
    EXPECT_TRUE(helper->configured());
    EXPECT_FLOAT_EQ(helper->minMood(), 0.0f);
    EXPECT_FLOAT_EQ(helper->moodRange(), 1.0f);
    EXPECT_FLOAT_EQ(helper->wpmMax(0), 20.0f);
    EXPECT_FLOAT_EQ(helper->wpmMax(1), 21.0f);
    EXPECT_FLOAT_EQ(helper->wpmMax(2), 30.0f);
    EXPECT_FALSE(log.contains(u"wrong number"));

    // Two interest slots, the first with two moods: both counts are off, yet the table is taken
    // and the call returns 0, with a warning for each count.
    ASSERT_EQ(helper->setMoodInterestTable(table("{{{}, {}; wpmMax=5}, {{}, {}, {}; wpmMax=6}}")), 0);
    EXPECT_TRUE(log.contains(u"Avatar has wrong number of Interest Slots!", 3));
    EXPECT_TRUE(log.contains(u"Avatar has wrong number of Mood Slots!", 3));
}

// An ordinary text adds 1 to the avatar's activity and a shouted one 2. A run of four capitals is
// enough for shouting when the text is longer than four characters: "well HEYY" has both, "ABCD"
// has the run but not the length, and "Hello World" has no run.
TEST_F(AccAvatarHelperTest, ChatTextGivesEmphasisAndExclamationsRaiseInterest)
{
    configure("exclamationMarkInterestDelta=0.25");
    struct Case
    {
        const char16_t* text;
        const char* activity;
        float interest;
    } cases[] = {
        {u"HELLO there", "501 2.00", 0.0f},  // five capitals in a row
        {u"well HEYY", "501 2.00", 0.0f},    // four
        {u"HI", "501 1.00", 0.0f},           // too short
        {u"ABCD", "501 1.00", 0.0f},         // four characters only
        {u"Hello World", "501 1.00", 0.0f},
        {u"wow!", "501 1.00", 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.text));
        // Interest carries over from one case to the next, so the gain is measured, not the value.
        const float before = helper->interest();
        mates.activity.clear();
        chat->onChatText(c.text);
        EXPECT_EQ(mates.activity, (Strings{c.activity}));
        EXPECT_FLOAT_EQ(helper->interest() - before, c.interest);
    }
    // Typing faster than 0.15 words a minute counts at 0.3 of its speed.
    mates.activity.clear();
    // The limit itself does not count: 0.15 adds nothing and 40 adds 40 x 0.3 = 12.00, the one
    // entry expected.
    helper->onTyping(0.15f);
    helper->onTyping(40.0f);
    EXPECT_EQ(mates.activity, (Strings{"501 12.00"}));
}

// Mood from 0 to 1 falls into three equal buckets: 0.33 x 3 = 0.99 gives 0, 0.34 x 3 = 1.02 gives
// 1 and 0.99 x 3 = 2.97 gives 2. With interest still 0, the emotion names start with b0 and h0.
TEST_F(AccAvatarHelperTest, MoodPicksTheBucketAndItsBodyAndHeadEmotions)
{
    configure();
    struct Case
    {
        float mood;
        int bucket;
    } cases[] = {{0.99f, 2}, {0.33f, 0}, {0.34f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mood);
        AccChatEmotion e;
        // An emotion named "-" shifts mood and interest without starting an emotion on the avatar.
        e.name = u"-";
        // A chat emotion shifts the mood and does not set it, so the distance from the present
        // mood is passed to arrive at the wanted one.
        e.moodDelta = c.mood - helper->mood();
        chat->onChatEmotion(e);
        avatar.take();
        stepOnce();
        EXPECT_EQ(helper->moodBucket(), c.bucket);
        EXPECT_EQ(helper->interestBucket(), 0);
    }
    // Back from bucket 1 to 0: body and head of bucket (0, 0) again, blinking from its scalars.
    AccChatEmotion e;
    e.name = u"-";
    e.moodDelta = -helper->mood();
    chat->onChatEmotion(e);
    avatar.take();
    stepOnce();
    // Body 666 and head 667 are started apart. 0.50 is the bucket's blinkProbScalar; the table has
    // no entry for the second blink value.
    EXPECT_EQ(avatar.take(), (Strings{"start 666 b00 4095 1.000 1.000 0", "start 667 h00 4095 1.000 1.000 0",
                                      "blink 0.50 1.00"}));
    // Nothing changed: nothing restarts.
    stepOnce();
    EXPECT_TRUE(avatar.take().empty());
    // A busy avatar: the body emotion stops and the helper clears the rest.
    avatar.isBusy = true;
    stepOnce();
    EXPECT_EQ(avatar.take(), (Strings{"stop 666", "stop 669", "clear 011"}));
}

TEST_F(AccAvatarHelperTest, TypingSpeedTurnsTheHeadAndFeedsInterest)
{
    configure();
    mates.first = Me;  // the first partner is this avatar: look at the second
    mates.second = 64;
    mates.speed = 15.0f;
    avatar.world = 16 * 40 - Me;  // s = 640: a multiple of 16
    part->step();
    Strings calls = avatar.take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "look 64 3");
    // 15 words a minute lies in slot 2 (below 25): 0.05 x (2 + 0.5) / 3.
    EXPECT_NEAR(helper->typingInterest(), 0.05 * 2.5 / 3.0, 1e-6);
    // Silence ends a look of that priority.
    mates.speed = 0.0f;
    avatar.world += 16;
    part->step();
    EXPECT_EQ(avatar.take()[0], "stop looking 3");
}

TEST_F(AccAvatarHelperTest, TheEnvironmentCanForceTheBuckets)
{
    configure();
    env->setIntegerVariable(StringId(u"midoid"), Me);
    env->setIntegerVariable(StringId(u"mood"), 1);
    env->setIntegerVariable(StringId(u"interest"), 7);  // clamped to 2
    avatar.world = 128;  // bit 6 of world + 3 is clear
    part->step();
    EXPECT_EQ(helper->moodBucket(), 1);
    EXPECT_EQ(helper->interestBucket(), 2);
    // Names read interest first: b21 is interest slot 2 and mood bucket 1.
    EXPECT_EQ(avatar.take()[0], "start 666 b21 4095 1.000 1.000 0");
}

TEST_F(AccAvatarHelperTest, ASpecialStatePlaysItsHoldEmotionFromTheEmotionTable)
{
    configure();
    // The entry named normal stands in for a state the list lacks, which is how "dancing" below
    // gets stand_hold.ani. The hold file takes the place of the bucket's b00 as body emotion 666.
    helper->setEmotionTable(table("{{{name='sitting', file='sit_hold.ani'}, {name='normal', file='stand_hold.ani'};"
                                  " emotionName='Hold'}}"));
    avatar.special = u"sitting";
    stepOnce();
    EXPECT_EQ(avatar.take()[0], "start 666 sit_hold.ani 4095 1.000 1.000 0");
    avatar.special = u"dancing";  // not in the table: the normal hold
    stepOnce();
    // The full list is compared here: the head and the blinking have not changed, so the body
    // alone is restarted.
    EXPECT_EQ(avatar.take(), (Strings{"start 666 stand_hold.ani 4095 1.000 1.000 0"}));
}

TEST_F(AccAvatarHelperTest, ChatEmotionsAreScaledByMoodAndInterest)
{
    configure();
    AccChatEmotion lift;
    lift.name = u"-";
    lift.moodDelta = 0.5f;
    chat->onChatEmotion(lift);
    // m = 0.5, n = 0: scale = interestLow 2 x (0.5 x moodHigh 3 + 0.5 x moodLow 1) = 4.
    AccChatEmotion smile;
    smile.name = u"smile";
    smile.scaleA = 1.0f;
    smile.scaleB = 0.5f;
    smile.moodLow = 1.0f;
    smile.moodHigh = 3.0f;
    smile.interestLow = 2.0f;
    smile.interestHigh = 7.0f;
    smile.interestDelta = 0.1f;
    chat->onChatEmotion(smile);
    // 4.000 is scaleA 1 x 4 and 2.000 is scaleB 0.5 x 4. The smile's own interestDelta of 0.1
    // counts after the scale is taken: with interest still 0, interestHigh 7 has no share in it.
    EXPECT_EQ(avatar.take(), (Strings{"start 668 smile 4095 4.000 2.000 200"}));
    EXPECT_FLOAT_EQ(helper->interest(), 0.1f);
    EXPECT_FLOAT_EQ(helper->mood(), 0.5f);
}

// Playing a gesture and reporting it are decided apart: 5 does both, a flagged 6 is reported but
// not played, and 254 and 253 act on the avatar, as clearing and as a named emotion, without the
// group hearing of them.
TEST_F(AccAvatarHelperTest, GesturesReachTheAvatarAndTheChatGroup)
{
    configure();
    helper->joinChatgroup(&group);
    group.heard.clear();
    struct Case
    {
        AccGesture gesture;
        Strings avatarCalls;
        Strings groupHeard;
    } cases[] = {
        {{5, false, 0}, {"gesture 5"}, {"501 gesture 5"}},
        {{6, true, 0}, {}, {"501 gesture 6 flagged"}},
        {{254, false, 0}, {"clear all"}, {}},
        {{253, false, 0}, {"start 253 ../../Moodicon/give 4095 1.000 1.000 200"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture.index);
        chat->onGesture(c.gesture);
        EXPECT_EQ(avatar.take(), c.avatarCalls);
        EXPECT_EQ(group.heard, c.groupHeard);
        group.heard.clear();
    }
}

TEST_F(AccAvatarHelperTest, EmotionTargetsOfOthersAndTheAvatarsOwnChoice)
{
    helper->joinChatgroup(&group);
    group.heard.clear();
    // Another avatar's emotion target makes this one look, and the group hears of it.
    chat->setLookTarget(77);
    EXPECT_EQ(avatar.take(), (Strings{"look 77 6"}));
    EXPECT_EQ(group.heard, (Strings{"501 looks 77"}));
    EXPECT_TRUE(sender.targets.empty());

    // The avatar's own choice is announced; its own doid means nobody; unchanged does nothing.
    helper->updateLookTarget(88);
    helper->updateLookTarget(88);
    // Choosing its own doid is turned into 0, which goes out as a target and ends the look.
    helper->updateLookTarget(Me);
    EXPECT_EQ(sender.targets, (std::vector<u64>{88, 0}));
    EXPECT_EQ(avatar.take(), (Strings{"look 88 6", "stop looking 6"}));

    // The user's own avatar is not turned by others.
    helper->setPilotMode(2);
    chat->setLookTarget(99);
    EXPECT_TRUE(avatar.take().empty());
    EXPECT_EQ(helper->lookTarget(), 0u);
}

// The helper's chat-author face, which the avatar hands the chat manager and the balloons: text,
// gestures and emotion targets reach its chat face; the parser is the avatar's own; a triggered
// smiley plays on the chat channel with the entry's settings scaled by mood and interest.
TEST_F(AccAvatarHelperTest, TheChatAuthorFaceTellsTheChatFaceAndPlaysTriggeredSmileys)
{
    auto* author = static_cast<PixAccInterestedChatAuthor*>(
        part->queryInterface(InterfaceStringId<PixAccInterestedChatAuthor>(), -1));
    ASSERT_NE(author, nullptr);
    EXPECT_EQ(part->queryInterface(InterfaceStringId<PixAccInterestedChatAuthor>(), 1), nullptr);
    configure();
    helper->joinChatgroup(&group);
    group.heard.clear();
    avatar.take();

    mates.activity.clear();
    author->accChatText(u"HELLO there");
    EXPECT_EQ(mates.activity, (Strings{"501 2.00"}));
    author->accGesture(5, false, 0);
    EXPECT_EQ(avatar.take(), (Strings{"gesture 5"}));
    EXPECT_EQ(group.heard, (Strings{"501 gesture 5"}));
    group.heard.clear();
    author->accEmotionTarget(77);
    EXPECT_EQ(avatar.take(), (Strings{"look 77 6"}));
    EXPECT_EQ(group.heard, (Strings{"501 looks 77"}));

    EXPECT_EQ(author->accEmotionParser(), nullptr);
    struct AvatarsParser final : PixAccEmotionParser
    {
        const AccEmoticonNode* findEmoticon(const WChar*, int, bool) override { return nullptr; }
    } parser;
    avatar.parser = &parser;
    EXPECT_EQ(author->accEmotionParser(), &parser);

    // m = 0, n = 0: scale = interestLow 2 x moodLow 3 = 6.
    AccEmoticonNode grin;
    std::u16string name = u"grin";
    std::copy(name.begin(), name.end(), grin.expansion);
    // The two range values serve as strengths: 1.0 x 6 = 6.000 and 0.5 x 6 = 3.000 in the started
    // emotion. extra1 is added to the mood after the scale is taken, so m is still 0 in it and
    // 0.25 afterwards.
    grin.realRangeMin = 1.0f;
    grin.realRangeMax = 0.5f;
    grin.extra1 = 0.25f;  // mood
    grin.extra3 = 3.0f;   // mood low
    grin.extra5 = 2.0f;   // interest low
    author->accTriggerEmotion(grin, true, true, 77, u":D ");
    EXPECT_EQ(avatar.take(), (Strings{"start 668 grin 4095 6.000 3.000 200"}));
    EXPECT_FLOAT_EQ(helper->mood(), 0.25f);

    // A stopped helper has no avatar: nothing is told, no parser is given.
    part->setRunMode(1);
    author->accGesture(5, false, 0);
    author->accTriggerEmotion(grin, true, true, 77, u":D ");
    EXPECT_EQ(author->accEmotionParser(), nullptr);
    EXPECT_TRUE(avatar.take().empty());
}

// The helper holds its watched target: it turns the avatar back to it every fourth step until the
// gaze of the user's own avatar drops it, which the helper then lets go without calling the gaze.
TEST_F(AccAvatarHelperTest, TheHelperHoldsItsWatchedTargetUntilTheGazeDropsIt)
{
    configure();
    helper->joinChatgroup(&group);
    group.heard.clear();
    EXPECT_FALSE(helper->holdsWatchedTarget());
    helper->updateLookTarget(88);
    EXPECT_TRUE(helper->holdsWatchedTarget());
    avatar.take();
    // s = world + doid: 503 + 501 = 1004, a multiple of 4; the avatar looks elsewhere.
    avatar.looking = 5;
    avatar.world = 503;
    part->step();
    const Strings turned = avatar.take();
    EXPECT_NE(std::find(turned.begin(), turned.end(), "look 88 6"), turned.end());

    // A drop counts when it names the held target. Neither another avatar nor 0 may release 88.
    helper->onGazeTargetDropped(77);  // not the held one
    helper->onGazeTargetDropped(0);
    EXPECT_TRUE(helper->holdsWatchedTarget());
    helper->onGazeTargetDropped(88);
    EXPECT_FALSE(helper->holdsWatchedTarget());
    EXPECT_EQ(helper->lookTarget(), 0u);
    // The drop is announced like a choice of nobody, to the chat as 0 and to the group as a look
    // at 0, while the avatar gets no call.
    EXPECT_EQ(sender.targets, (std::vector<u64>{88, 0}));
    EXPECT_EQ(group.heard, (Strings{"501 looks 88", "501 looks 0"}));
    EXPECT_TRUE(avatar.take().empty()) << "the gaze has let it go already";
    avatar.looking = 5;
    part->step();
    const Strings after = avatar.take();
    EXPECT_EQ(std::find(after.begin(), after.end(), "look 88 6"), after.end());

    // Another avatar's emotion target is held the same way.
    chat->setLookTarget(77);
    EXPECT_TRUE(helper->holdsWatchedTarget());
}

// What the avatar hands its helper is kept while it operates and forgotten when it stops.
TEST_F(AccAvatarHelperTest, TheAvatarsSoundManagerLevelFocusAndChatGroupSettingLastOneOperatingPeriod)
{
    int placeholder = 0;
    auto* sounds = reinterpret_cast<PixSoundManager3*>(&placeholder);  // never called
    EXPECT_EQ(helper->soundManager(), nullptr);
    EXPECT_FALSE(helper->autoChatGroups());
    EXPECT_EQ(helper->bodyFocus(), AccBodyFocusNull);
    helper->setSoundManager(sounds);
    helper->setVoiceLevel(0.5);
    helper->setBodyFocus(AccBodyFocusFace);
    helper->setAutoChatGroups(true);
    EXPECT_EQ(helper->soundManager(), sounds);
    EXPECT_EQ(helper->voiceLevel(), 0.5);
    EXPECT_EQ(helper->bodyFocus(), AccBodyFocusFace);
    EXPECT_TRUE(helper->autoChatGroups());
    part->setRunMode(1);
    EXPECT_EQ(helper->soundManager(), nullptr);
    EXPECT_EQ(helper->voiceLevel(), 0.0);
    EXPECT_EQ(helper->bodyFocus(), AccBodyFocusNull);
    EXPECT_FALSE(helper->autoChatGroups());
    part->setUser(&avatar);
    part->setEnvironment(env);
    part->setRunMode(3);
}

TEST_F(AccAvatarHelperTest, GestureCountsFollowTheEmotionEvents)
{
    helper->joinChatgroup(&group);
    group.heard.clear();
    // Starting an emotion raises its count but tells the group nothing; the reports below come
    // from the avatar's start and stop events.
    helper->startIndexedEmotion(3, u"wave", 1.0f, 1.0f, 100);
    EXPECT_EQ(helper->gestureCount(3), 1);
    made->emotionEvents()->onEmotionStart(3);
    made->emotionEvents()->onEmotionStop(3);
    made->emotionEvents()->onEmotionStop(3);  // never below 0
    EXPECT_EQ(helper->gestureCount(3), 0);
    EXPECT_EQ(group.heard, (Strings{"501 emotion 3 0", "501 emotion 3 2", "501 emotion 3 2"}));
    avatar.take();
    made->emotionEvents()->onEmotionStop(AccEmotionIndexRecognizeGreeting);
    EXPECT_EQ(avatar.take(), (Strings{"end greeting"}));
}

// Counts are kept for pairs of mood and interest bucket while the user's own avatar is in a group,
// and go out as one fact on leaving. Key 1 is (0, 0), the pair at joining, and key 3 is mood 0
// with interest 2 after the step; key 4 was not reached.
TEST_F(AccAvatarHelperTest, TheUsersOwnAvatarSendsItsBucketTimesWhenLeavingAGroup)
{
    configure();
    helper->setPilotMode(2);
    helper->joinChatgroup(&group);
    // Mood 0, interest 2 is the third key.
    AccChatEmotion e;
    e.name = u"-";
    e.interestDelta = 0.9f;
    chat->onChatEmotion(e);
    stepOnce();
    ASSERT_EQ(helper->interestBucket(), 2);
    helper->leaveChatgroup();
    ASSERT_EQ(facts.codes, (std::vector<u32>{260}));
    EXPECT_EQ(facts.doids[0], Me);
    EXPECT_EQ(facts.positions[0], (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(facts.values["experienceDoid"], "9000");
    EXPECT_EQ(facts.values["timesJoined1"], "1");
    EXPECT_EQ(facts.values["timesJoined3"], "1");
    EXPECT_EQ(facts.values["timesJoined4"], "0");
    // Another avatar's helper keeps no statistics.
    helper->setPilotMode(0);
    helper->joinChatgroup(&group);
    helper->leaveChatgroup();
    EXPECT_EQ(facts.codes.size(), 1u);
}

} // namespace

namespace {

// Giving way is seen by the call "clear 011". Without an advisor, being busy decides. With one,
// its answers decide instead: the busy question matters for a busy avatar alone, and the
// unconditional one also for an idle avatar.
TEST_F(AccAvatarHelperTest, TheExperiencesAdvisorDecidesWhetherTheIdleBodyGivesWay)
{
    configure();
    Advisor advisor;
    struct Case
    {
        const char* what;
        bool busy;
        bool withAdvisor;
        bool whenBusy;
        bool always;
        bool givesWay;
    } cases[] = {
        {"busy, no advisor", true, false, false, false, true},
        {"idle, no advisor", false, false, false, false, false},
        {"busy, advisor says no", true, true, false, false, false},
        {"busy, advisor says yes when busy", true, true, true, false, true},
        {"idle, advisor's busy check alone", false, true, true, false, false},
        {"idle, advisor says always", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        avatar.isBusy = c.busy;
        avatar.advisor = c.withAdvisor ? &advisor : nullptr;
        advisor.whenBusy = c.whenBusy;
        advisor.always = c.always;
        avatar.take();
        stepOnce();
        const Strings calls = avatar.take();
        const bool gaveWay = std::find(calls.begin(), calls.end(), "clear 011") != calls.end();
        EXPECT_EQ(gaveWay, c.givesWay);
        if (!c.givesWay) {
            EXPECT_EQ(helper->moodBucket(), 0);
        }
    }
}

// The helper must let the group go when the group's domain ends. From then on it acts as in no
// group: a gesture and a leave touch nothing, and another group can be joined.
TEST_F(AccAvatarHelperTest, AGroupWhoseDomainEndsIsForgotten)
{
    ObjectInOwnDomain<CountingGroup> doomed;
    helper->joinChatgroup(doomed.object);
    EXPECT_TRUE(helper->inChatgroup());
    EXPECT_EQ(doomed.object->calls, 1);  // told the look target
    // The object must not be read after this; the checks below ask the helper and the second group
    // instead.
    doomed.end();
    EXPECT_FALSE(helper->inChatgroup());
    // Nothing reaches the ended group any more.
    AccGesture wave;
    wave.index = 3;
    chat->onGesture(wave);
    helper->leaveChatgroup();
    helper->joinChatgroup(&group);
    EXPECT_EQ(group.heard, (Strings{"501 looks 0"}));
}

class AccAvatarHelperNearbyTest : public AccAvatarHelperTest
{
protected:
    AccAvatarHelperNearbyTest()
    {
        SetWobPresenceDirectory(env, &places);
        SetLabelHelperTagManager(env, &tags);
        // Restarted so that it takes the helper-tag manager.
        part->setRunMode(1);
        part->setUser(&avatar);
        part->setEnvironment(env);
        part->setDoid(Me);
        part->setDiraType(2);
        part->setRunMode(3);
        helper->setPilotMode(2);
        // At (1, 2, 3) facing down -z: the point ahead is (1, 2, 1.5).
        avatar.where = Triple(1, 2, 3);
    }
    ~AccAvatarHelperNearbyTest() override
    {
        // places and tags are destroyed before the base destructor runs, and that is where the
        // helper is released, so the environment must stop naming them now.
        SetWobPresenceDirectory(env, nullptr);
        SetLabelHelperTagManager(env, nullptr);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            part->step();
    }
    Places places;
    HelperTags tags;
};

TEST_F(AccAvatarHelperNearbyTest, AnActiveGroupAheadThatTheAvatarIsNotInShowsTheHelperTag)
{
    Chatgroup active;
    // Hides the fixture's recording group of the same name: here group is the prop found in the
    // world, and active the chat group it answers with.
    Placed group;
    group.doid = 77;
    group.group = &active;
    places.placed = {&group};
    struct Case
    {
        const char* what;
        int state;
        u64 member;
        bool shown;
    } cases[] = {{"active, not a member", 3, 0, true}, {"not active", 2, 0, false}, {"already a member", 3, Me, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        active.state = c.state;
        active.member = c.member;
        places.asked.clear();
        tags.calls.clear();
        // The check runs once in 46 steps.
        steps(45);
        // 45 steps without a query and one on the 46th fix the period. The first case ends with a
        // restart and the second after 46 steps, so the case that follows begins at the start of a
        // period.
        EXPECT_TRUE(places.asked.empty());
        steps(1);
        // The centre lies 1.5 ahead of the avatar, at z = 3 - 1.5 = 1.50. The directory returns
        // the group whatever the sphere, so state and membership decide the cases.
        EXPECT_EQ(places.asked, (Strings{"sphere 1.00,2.00,1.50 r2.25"}));
        ASSERT_EQ(tags.calls.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            const std::string tail = "Helper Tag: Start chatting with nearby people to join a chatgroup.";
            EXPECT_EQ(tags.calls[0].substr(tags.calls[0].size() - tail.size()), tail);
            // Shown once: the next check adds no second tag; stopping hides it.
            steps(46);
            EXPECT_EQ(tags.calls.size(), 1u);
            part->setRunMode(1);
            EXPECT_EQ(tags.calls.back(), "remove 1 now");
            part->setUser(&avatar);
            part->setEnvironment(env);
            part->setDoid(Me);
            part->setRunMode(3);
            helper->setPilotMode(2);
        }
    }
    // Every query's answer is released; a shown tag is not looked for again.
    EXPECT_EQ(places.released, 3);
}

// A greeting needs a recent chat, a finished pause since the last greeting and an avatar near
// enough and in front; the cases vary the place and the later part the timing. No mood table is
// set here, and steps without a greeting are expected to record nothing.
TEST_F(AccAvatarHelperNearbyTest, SoonAfterChattingTheAvatarGreetsWhoeverStandsCloseInFront)
{
    helper->setGreetingEnabled(true);
    helper->setGreetingBase(1);  // the event's value: 256 + 18
    const double rad = 3.14159265358979323846 / 180.0;
    // Goes distance from (1, 2, 3): sideDegrees turns from -z towards +x and upDegrees lifts
    // towards +y, with the length kept. ahead(2, 0, 0) is (1, 2, 1), ahead(2, 180, 0) is (1, 2, 5)
    // behind the avatar, and 69 degrees up gives about (1, 3.87, 2.28).
    auto ahead = [&](double distance, double sideDegrees, double upDegrees) {
        return Triple(1.0 + distance * std::cos(upDegrees * rad) * std::sin(sideDegrees * rad),
                      2.0 + distance * std::sin(upDegrees * rad),
                      3.0 - distance * std::cos(upDegrees * rad) * std::cos(sideDegrees * rad));
    };
    // The places lie close to either side of the limits: 3 units of distance, 60 degrees to the
    // side and 70 degrees up. At distance 0 there is no direction to judge, and no greeting.
    struct Case
    {
        const char* what;
        Triple at;
        bool greets;
    } cases[] = {
        {"2 ahead", ahead(2.0, 0, 0), true},
        {"2.9 ahead", ahead(2.9, 0, 0), true},
        {"3.1 ahead", ahead(3.1, 0, 0), false},
        {"59 degrees aside", ahead(2.0, 59, 0), true},
        {"61 degrees aside", ahead(2.0, 61, 0), false},
        {"behind", ahead(2.0, 180, 0), false},
        {"69 degrees up", ahead(2.0, 0, 69), true},
        {"71 degrees up", ahead(2.0, 0, 71), false},
        {"in the same place", Triple(1, 2, 3), false},
    };
    Placed other;
    other.doid = 88;
    other.avatar = true;
    places.placed = {&other};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        other.at = c.at;
        // 70 steps outlast both the 60 after a greeting and the 30 after a chat, so a case cannot
        // be decided by the one before it.
        steps(70);  // past any pause
        avatar.take();
        chat->onChatText(u"hi");
        steps(1);
        const Strings calls = avatar.take();
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "event 274") != calls.end(), c.greets);
    }

    // After a greeting the next waits 60 steps; only within 30 steps of the last chat.
    other.at = ahead(2.0, 0, 0);
    steps(70);
    chat->onChatText(u"hi");
    steps(1);
    EXPECT_EQ(avatar.take().back(), "event 274");
    chat->onChatText(u"again");
    // The new chat opens the 30 steps again, but 25 steps are well inside the pause of 60 that the
    // greeting began.
    steps(25);
    EXPECT_TRUE(avatar.take().empty());
    // Someone arriving 26 steps after the chat is greeted (the check retries every 5 steps) ...
    steps(70);
    places.placed.clear();
    chat->onChatText(u"hi");
    // The checks fall 1, 6, 11, 16, 21 and 26 steps after the chat. 25 steps use up the first five
    // with nobody there, and the next step is the check at 26, still within 30.
    steps(25);
    places.placed = {&other};
    steps(1);
    EXPECT_EQ(avatar.take(), (Strings{"event 274"}));
    // ... one arriving 27 steps after it is not: the next check falls past the 30 steps.
    steps(70);
    places.placed.clear();
    chat->onChatText(u"hi");
    // Here the check at 26 finds nobody as well, and the next falls at 31, past the 30 steps; the
    // five steps below reach it.
    steps(26);
    places.placed = {&other};
    steps(5);
    EXPECT_TRUE(avatar.take().empty());

    // Not while in a group, nor in an experience, nor for someone who is not an avatar.
    helper->joinChatgroup(&group);
    chat->onChatText(u"hi");
    steps(1);
    EXPECT_TRUE(avatar.take().empty());
    helper->leaveChatgroup();
    avatar.take();
    avatar.experience = true;
    steps(70);
    chat->onChatText(u"hi");
    steps(1);
    EXPECT_TRUE(avatar.take().empty());
    avatar.experience = false;
    other.avatar = false;
    steps(70);
    chat->onChatText(u"hi");
    steps(1);
    EXPECT_TRUE(avatar.take().empty());
}

} // namespace

namespace {

// An avatar object that allocates nothing (its domain ends in the test; its destructor never runs).
struct SilentAvatar final : PixSubthobUser, PixAccAvatarHelperUser
{
    void* queryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixAccAvatarHelperUser>(name, index) ? static_cast<PixAccAvatarHelperUser*>(this)
                                                                         : nullptr;
    }
    void startEmotion(int, const WChar*, u32, float, float, int) override { ++calls; }
    void stopEmotion(int) override { ++calls; }
    void clearEmotions(int, int, int) override { ++calls; }
    void clearAllEmotions() override { ++calls; }
    void playGesture(int) override { ++calls; }
    void endGreeting() override {}
    void setBlinkParameters(float, float) override {}
    void lookAt(u64, int) override {}
    void stopLooking(int) override {}
    u64 lookTarget(int* priority) override
    {
        *priority = 0;
        return 0;
    }
    bool busy() override { return false; }
    const WChar* specialState() override { return nullptr; }
    bool headTaken() override { return false; }
    // Advances on each question, so a world above 0 later shows that the helper really reached
    // this avatar.
    bool worldStep(u64* step) override
    {
        *step = ++world;
        return true;
    }
    bool position(Triple* p, FastOri* o) override
    {
        *p = Triple(0, 0, 0);
        *o = FastOri::identity();
        return true;
    }
    void sendHelperEvent(u32) override {}
    bool inExperience() override { return false; }
    PixEmotionAdvisor* emotionAdvisor() override { return nullptr; }
    int calls = 0;
    u64 world = 0;
};

TEST_F(AccAvatarHelperTest, AnAvatarWhoseDomainEndedFaultsOnlyItsOwnStep)
{
    // Switched on for this thread before the domain ends, since the last steps rely on a fault
    // ending the call instead of the test.
    FidEnableFidsInThread();
    ObjectInOwnDomain<SilentAvatar> doomed;
    // A second helper beside the fixture's, with its own doid 502, so the ended avatar is not the
    // one the fixture's destructor deals with.
    PoxAccAvatarHelper* other = NewAccAvatarHelper();
    other->subthob()->setUser(doomed.object);
    other->subthob()->setEnvironment(env);
    other->subthob()->setDoid(Me + 1);
    other->subthob()->setRunMode(3);
    ASSERT_EQ(other->avatarHelper()->setMoodInterestTable(table("{{{}, {}, {}}, {{}, {}, {}}, {{}, {}, {}}}")), 0);
    other->subthob()->step();
    EXPECT_GE(doomed.object->world, 1u);
    doomed.end();
    // The next step faults inside the avatar's domain; the guard ends that call and the helper and
    // the test go on.
    EXPECT_EQ(other->subthob()->step(), 0);
    // A second step shows that the first fault left the helper usable; 0 is the result of a step
    // that was cut short.
    EXPECT_EQ(other->subthob()->step(), 0);
    other->subthob()->releaseSubthob();
}

} // namespace
