// Emotions advised to a shown avatar of skeleton "ft0" through its PixEmotionAdvisable face: a start
// record from an advisor, taken unless another advisor holds the avatar, and text that calls a
// chat emotion, which the avatar helper plays. The emotion player is the real one, over emotion
// files that are only asked for.
#include "Av3/Avatar3.h"
#include "Din/DinSlaveTemplate.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Emotion/PixEmotionAdvisable.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Material/PixMaterialFactory.h"
#include "Zamta/InterfaceStringId.h"

#include "NarrowText.h"
#include "RecordingMaterialFactory.h"
#include "ShownTestAvatar.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kDoid = 0x2345;

// An advisor: its answer to the check asked with the step (the values asked are kept) and whether
// smileys may play as gestures.
struct Advisor final : PixEmotionAdvisor
{
    bool idleGivesWayWhenBusy(u64 value) override
    {
        asked.push_back(value);
        return agrees;
    }
    bool idleGivesWay(u64) override { return false; }
    bool smileyGesturesAllowed() override { return smileys; }
    bool agrees = false;
    bool smileys = true;
    std::vector<u64> asked;
};

// A whole-avatar controller whose details offer its advisor.
struct Holder final : PixDinDetailsLookup, PixDinDetails
{
    PixDinDetails* detailsAt(s64) override { return this; }
    void* detailsQueryInterface(const StringId& name, s32) override
    {
        return name == InterfaceStringId<PixEmotionAdvisor>() ? static_cast<PixEmotionAdvisor*>(&advisor) : nullptr;
    }
    Advisor advisor;
};

class Avatar3AdviceTest : public ::testing::Test
{
protected:
    Avatar3AdviceTest()
    {
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
        clock.currentStepNumber = 1000;
        shown = std::make_unique<ShownAvatarServices>(env, u"T :) smile 1.0 2.0 90 90 0 0 1 1 0.5 1 0 happy\n"
                                                           u"G :( frown 1.0 1.0 90 90 0 0 1 1 1 1 0 sad\n");
        user = std::make_unique<ShownTestAvatar>(env, host, kDoid, 2);
        avatar = user->avatar;
    }
    ~Avatar3AdviceTest() override
    {
        user.reset();
        shown.reset();
        store->deleteMe();
    }
    PixEmotionAdvisable* advisable()
    {
        return static_cast<PixEmotionAdvisable*>(avatar->getInterface(InterfaceStringId<PixEmotionAdvisable>(), -1));
    }
    const EmotionEvent* playing(const char* name) { return user->playing(name); }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    StubDiraMan host;
    TestWobClock clock;
    RecordingMaterialFactory materials;
    std::unique_ptr<ShownAvatarServices> shown;
    std::unique_ptr<ShownTestAvatar> user;
    Avatar3* avatar = nullptr;
};

TEST_F(Avatar3AdviceTest, TheFaceIsLookedUpByNameAndVersion)
{
    ASSERT_NE(advisable(), nullptr);
    const StringId name = InterfaceStringId<PixEmotionAdvisable>();
    EXPECT_EQ(avatar->getInterface(name, 0), static_cast<void*>(advisable()));
    EXPECT_EQ(avatar->getInterface(name, 1), nullptr);
    EXPECT_EQ(std::u16string(name.chars()), u"class PixEmotionAdvisable");
}

// An advisor advises freely while the whole-avatar controller offers no advisor or offers that
// one; while another advisor holds the avatar, a start with gestures (the second bit of its
// parts) needs its own advisor's word at the physics step, and one without an advisor is refused.
TEST_F(Avatar3AdviceTest, AdviceIsTakenUnlessAnotherAdvisorHoldsTheAvatar)
{
    ASSERT_NE(avatar->emotionInstance(), nullptr);
    const u64 p = avatar->physicsStep();
    ASSERT_NE(p, 0u);
    Holder holder;
    Advisor other;
    enum By { Nobody, TheHolder, Another };
    struct Case
    {
        const char* what;
        bool held;
        By by;
        bool agrees;
        u32 parts;
        bool taken;
        bool asked;
    };
    const Case cases[] = {
        {"not held, no advisor", false, Nobody, false, 7, true, false},
        {"not held, an advisor that would not agree", false, Another, false, 7, true, false},
        {"held, advised by the holder", true, TheHolder, false, 7, true, false},
        {"held, another that agrees", true, Another, true, 7, true, true},
        {"held, another that does not agree", true, Another, false, 7, false, true},
        {"held, another that does not agree, no gestures", true, Another, false, 5, true, false},
        {"held, no advisor", true, Nobody, false, 7, false, false},
        {"held, no advisor, no gestures", true, Nobody, false, 5, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "advised" + std::to_string(++n);
        avatar->setControllerDetails(c.held ? &holder : nullptr);
        other.agrees = c.agrees;
        other.asked.clear();
        EmotionStartInfo start;
        start.emotionName = StringId(std::u16string(name.begin(), name.end()).c_str());
        start.parts = c.parts;
        PixEmotionAdvisor* by = c.by == TheHolder ? &holder.advisor : c.by == Another ? &other : nullptr;
        advisable()->adviseEmotion(by, start);
        EXPECT_EQ(shown->files.count("av/ft0/" + name + ".emotion"), c.taken ? 1 : 0) << c.what;
        EXPECT_EQ(playing(name.c_str()) != nullptr, c.taken) << c.what;
        EXPECT_EQ(other.asked, c.asked ? std::vector<u64>{p} : std::vector<u64>{}) << c.what;
    }
    EXPECT_TRUE(holder.advisor.asked.empty()) << "the holder is never asked";
}

// Before the avatar has a physics step, another holder's advisor lets no advice through, not even
// a start without gestures that its own advisor agrees with; unheld, the same advice is taken.
TEST_F(Avatar3AdviceTest, WithoutAPhysicsStepAnotherHolderLetsNoAdviceThrough)
{
    struct NoStep final : PixDinStepSource
    {
        s64 newestLoggedStep() override { return 0; }
    } steps;
    avatar->setPhysicsStepSource(&steps);
    ASSERT_EQ(avatar->physicsStep(), 0u);
    Holder holder;
    Advisor other;
    other.agrees = true;
    EmotionStartInfo start;
    start.emotionName = StringId(u"early");
    start.parts = 5;
    avatar->setControllerDetails(&holder);
    advisable()->adviseEmotion(&other, start);
    EXPECT_EQ(playing("early"), nullptr);
    avatar->setControllerDetails(nullptr);
    advisable()->adviseEmotion(&other, start);
    EXPECT_NE(playing("early"), nullptr);
    avatar->setPhysicsStepSource(nullptr);
}

// The start is the advisor's record with the avatar's (empty) affix pair; its library names the
// folder; names that would leave the emotion folders start nothing.
TEST_F(Avatar3AdviceTest, TheAdvisedRecordIsStartedWithTheAvatarsAffixPair)
{
    EmotionStartInfo start;
    start.emotionName = StringId(u"waveBack");
    start.skeletonName = StringId(u"Avatars");
    start.assetNamePair[0] = StringId(u"_big");
    start.assetNamePair[1] = StringId(u"variants");
    start.key = 41;
    start.maxDurationSteps = 60;
    start.moodicloudTargetDoid = 0x99;
    advisable()->adviseEmotion(nullptr, start);
    EXPECT_EQ(shown->files.names, std::vector<std::string>{"Avatars/ft0/waveBack.emotion"});
    const EmotionEvent* e = playing("waveBack");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->info.assetNamePair[0].isNull());
    EXPECT_TRUE(e->info.assetNamePair[1].isNull());
    EXPECT_EQ(e->info.key, 41u);
    EXPECT_EQ(e->info.maxDurationSteps, 60u);
    EXPECT_EQ(e->info.moodicloudTargetDoid, 0x99u);
    EXPECT_EQ(NarrowText(e->info.skeletonName.chars()), "Avatars");

    for (const char16_t* bad : {u"../../x", u"/abs", u"a\\b"}) {
        EmotionStartInfo named;
        named.emotionName = StringId(bad);
        advisable()->adviseEmotion(nullptr, named);
        EmotionStartInfo library;
        library.emotionName = StringId(u"nod");
        library.skeletonName = StringId(bad);
        advisable()->adviseEmotion(nullptr, library);
    }
    EXPECT_EQ(shown->files.names.size(), 1u);

    // Not operating, the avatar has no player: the advice is dropped.
    avatar->setRunMode(1);
    advisable()->adviseEmotion(nullptr, start);
    EXPECT_EQ(shown->files.names.size(), 1u);
}

// Text advice plays the chat emotion the text calls through the avatar helper: on the chat
// channel (668), its entry's two scales times the helper's mood and interest factor (here the
// low mood factor 0.5 of the entry's settings, as the helper's mood is at its minimum).
TEST_F(Avatar3AdviceTest, AdvisedTextPlaysItsChatEmotionThroughTheHelper)
{
    advisable()->adviseEmotionText(0, StringId(u":)"));
    EXPECT_EQ(shown->tables.names, std::vector<std::string>{"Av/ft0/chatEmotions.smi"});
    const EmotionEvent* e = playing("smile");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->info.key, 668u);
    EXPECT_FLOAT_EQ(e->info.minAmplitude, 0.5f);
    EXPECT_FLOAT_EQ(e->info.maxAmplitude, 1.0f);
    EXPECT_EQ(e->info.loadDeadlineStep, e->info.startStep + 200);
    EXPECT_EQ(shown->files.names, std::vector<std::string>{"av/ft0/smile.emotion"});

    // Text that calls nothing, and no text, play nothing.
    advisable()->adviseEmotionText(0, StringId(u"hello"));
    advisable()->adviseEmotionText(0, StringId());
    EXPECT_EQ(shown->files.names.size(), 1u);
    EXPECT_FALSE(avatar->adviseEmotionText(u"hello"));
    EXPECT_TRUE(avatar->adviseEmotionText(u":("));
    EXPECT_NE(playing("frown"), nullptr);
}

// The whole-avatar controller's advisor that allows no smiley gestures sets the parser's flag,
// match or not.
TEST_F(Avatar3AdviceTest, AHolderWithoutSmileyGesturesSetsTheParsersFlagEvenWithoutAMatch)
{
    Holder holder;
    struct Case
    {
        bool held;
        bool smileys;
        const char16_t* text;
        bool flag;
        bool match;
    };
    const Case cases[] = {
        {false, false, u":)", false, true},   {true, true, u":)", false, true},
        {true, false, u":)", true, true},     {true, false, u"nothing", true, false},
        {false, false, u"nothing", false, false},
    };
    for (const Case& c : cases) {
        avatar->setControllerDetails(c.held ? &holder : nullptr);
        holder.advisor.smileys = c.smileys;
        bool flag = false;
        EXPECT_EQ(avatar->parseChatEmotion(c.text, &flag, false) != nullptr, c.match) << NarrowText(c.text);
        EXPECT_EQ(flag, c.flag) << NarrowText(c.text) << " held " << c.held << " smileys " << c.smileys;
    }
}

// The helper's record of an advised entry: the emotion is the entry's expansion, its settings in
// the entry's order, the flag kept unless the entry forbids it (G), no target, the text as second
// name.
TEST(Avatar3ChatEmotionOf, CarriesTheEntrysSettingsAndTheFlagUnlessTheEntryForbidsIt)
{
    AccEmoticonNode entry;
    std::u16string(u"grin").copy(entry.expansion, 4);
    entry.realRangeMin = 0.25f;
    entry.realRangeMax = 1.5f;
    entry.extra1 = 0.1f;
    entry.extra2 = 0.2f;
    entry.extra3 = 0.3f;
    entry.extra4 = 0.4f;
    entry.extra5 = 0.5f;
    entry.extra6 = 0.6f;
    const AccChatEmotion e = Avatar3ChatEmotionOf(entry, true, u":D");
    EXPECT_EQ(NarrowText(e.name), "grin");
    EXPECT_EQ(e.scaleA, 0.25f);
    EXPECT_EQ(e.scaleB, 1.5f);
    EXPECT_EQ(e.moodDelta, 0.1f);
    EXPECT_EQ(e.interestDelta, 0.2f);
    EXPECT_EQ(e.moodLow, 0.3f);
    EXPECT_EQ(e.moodHigh, 0.4f);
    EXPECT_EQ(e.interestLow, 0.5f);
    EXPECT_EQ(e.interestHigh, 0.6f);
    EXPECT_EQ(e.target, 0u);
    EXPECT_EQ(NarrowText(e.secondName), ":D");
    EXPECT_TRUE(e.flag);
    EXPECT_FALSE(Avatar3ChatEmotionOf(entry, false, u":D").flag);
    entry.flagG = 1;
    EXPECT_FALSE(Avatar3ChatEmotionOf(entry, true, u":D").flag);
}

}  // namespace
