// The animation helper's triggers on a recording emotion sink (start, restart of "default", stop,
// blend axes with their scaling, smoothing and clamping, shared axis values) and the animation
// pairs' resolution into animation names.
#include "Animob/AnimobAnimationHelper.h"
#include "Animob/AnimobAnimationPair.h"

#include "Env/PoxHashingEnvironment.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"

#include "AnimobSeatRig.h"
#include "FakeAnimationAssets.h"
#include "RecordingEmotionSink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kAnnotate =
    "function AnnotateTableWithName(t) local r = {} local i = 1 while t[i] do local d = t[i][2] d.name = t[i][1] "
    "r[i] = d i = i + 1 end return r end";

constexpr const char* kObject =
    "{ animationTriggers = {"
    " {'default', {emotionName='idle'}},"
    " {'boost', {emotionName='lean', libName='hp', axes={ {axisName='steer', direction='LR', axisScalar=2},"
    "                                                  {axisName='pitch', direction='UD', prevValueBlend=0.5} }}},"
    " {'turn', {emotionName='tilt', axes={ {axisName='steer'}, {axisName='steer', direction='XY'} }}},"
    " {'boost', {emotionName='second'}},"
    " {'hold', {emotionName='still', axes={ {axisName='pitch', direction='UD', prevValueBlend=1} }}} },"
    " poseAdvice='sitHover', ikLegsAfterPosing=1 }";

struct Clock final : PixAnimobStepSource
{
    u64 currentStep() override { return step; }
    u64 step = 7;
};

class ScriptFixture : public ::testing::Test
{
protected:
    ScriptFixture()
    {
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"AnimationHelperTest"));
        engine->setRunMode(RunModeOperating);
        EXPECT_EQ(engine->myScriptEngine()->runBuffer(kAnnotate, 0, "annotate"), 0);
    }
    ~ScriptFixture() override
    {
        engine->deleteMe();
        store->deleteMe();
    }
    ScriptValue Table(const std::string& expression)
    {
        ScriptValue result;
        const std::string code = "return " + expression;
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&result, code.c_str(), 0, "table"), 0);
        return result;
    }

    PoxHashingEnvironment* store = nullptr;
    PoxScriptLuaEngine1* engine = nullptr;
};

class AnimationHelper : public ScriptFixture
{
protected:
    void Configure()
    {
        helper.setDefaultLibName(GetStringId(u"hover"));
        helper.setAconfParentTable(Table(kObject));
        helper.setEmotionSink(&sink, &clock);
    }
    static StringId Id(const WChar* text) { return GetStringId(text); }

    AnimobAnimationHelper helper;
    RecordingEmotionSink sink;
    Clock clock;
};

TEST_F(AnimationHelper, ReadsTriggersWithDefaultsAndSharedAxes)
{
    Configure();
    ASSERT_EQ(helper.numAnimationTriggers(), 5u);
    const char* libs[] = {"hover", "hp", "hover", "hover", "hover"};
    const u32 axes[] = {0, 2, 2, 0, 1};
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RecordingEmotionSink::Narrow(helper.trigger(i)->libName), libs[i]);
        EXPECT_EQ(helper.trigger(i)->numAxes, axes[i]);
        EXPECT_FALSE(helper.trigger(i)->active);
    }
    // ("steer", LR) three times, a missing and an unknown direction counting as LR; ("pitch", UD) twice.
    EXPECT_EQ(helper.numAxisValues(), 2u);
    const AnimationTriggerInfo* boost = helper.trigger(1);
    const AnimationTriggerInfo* turn = helper.trigger(2);
    EXPECT_EQ(boost->axisInfo[0].axis, turn->axisInfo[0].axis);
    EXPECT_EQ(turn->axisInfo[0].axis, turn->axisInfo[1].axis);
    EXPECT_EQ(boost->axisInfo[1].axis, helper.trigger(4)->axisInfo[0].axis);
    EXPECT_EQ(boost->axisInfo[0].axisScalar, 2.0f);
    EXPECT_EQ(boost->axisInfo[1].prevValueBlend, 0.5f);
    EXPECT_EQ(turn->axisInfo[0].prevValueBlend, 0.0f);
    EXPECT_EQ(RecordingEmotionSink::Narrow(helper.poseAdvice()), "sitHover");
    EXPECT_TRUE(helper.ikLegsAfterPosing());
    // An axis no trigger names is not created.
    helper.setAxisValue(Id(u"throttle"), AnimobAxisFB, 1.0);
    EXPECT_EQ(helper.numAxisValues(), 2u);
}

TEST_F(AnimationHelper, TriggersStartStopAndRestartDefault)
{
    Configure();
    helper.triggerAnimation(Id(u"boost"), false);
    helper.triggerAnimation(Id(u"turn"), true);
    helper.triggerAnimation(Id(u"unknown"), true);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"command 2 lean hp boost @7 listener",
                                                    "slot 0 command 2 tilt hover turn @7 listener"}));
    EXPECT_TRUE(helper.trigger(1)->active);
    EXPECT_FALSE(helper.trigger(3)->active);  // only the first "boost" starts
    sink.lines.clear();
    // Stopping reaches every trigger of the name and leaves the active flags.
    helper.stopAnimation(Id(u"boost"), true);
    helper.stopAnimation(Id(u"turn"), false);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"command 4 - - boost @0 listener",
                                                    "command 4 - - boost @0 listener",
                                                    "command 3 - - turn @0 listener"}));
    EXPECT_TRUE(helper.trigger(1)->active);
    sink.lines.clear();

    // Nothing runs under "default": the step starts it at once; once it runs, nothing more.
    clock.step = 9;
    sink.stopped = {"lean", "tilt"};
    helper.step();
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"slot 0 command 2 idle hover default @9 listener"}));
    sink.playing = {"default"};
    helper.step();
    EXPECT_EQ(sink.lines.size(), 1u);
    EXPECT_TRUE(helper.isAnimationActive(Id(u"default")));
    EXPECT_FALSE(helper.isAnimationActive(Id(u"boost")));

    // Detaching stops everything on the old sink; without a sink nothing is sent.
    helper.setEmotionSink(nullptr, nullptr);
    EXPECT_EQ(sink.lines.back(), "all 4 2 1");
    helper.triggerAnimation(Id(u"boost"), false);
    helper.step();
    EXPECT_EQ(sink.lines.size(), 2u);
    EXPECT_FALSE(helper.isAnimationActive(Id(u"default")));
}

TEST_F(AnimationHelper, AxesAreScaledSmoothedAndMappedOntoTheBlendRange)
{
    Configure();
    sink.playing = {"default"};
    helper.triggerAnimation(Id(u"boost"), false);
    helper.triggerAnimation(Id(u"hold"), false);
    helper.setAxisValue(Id(u"steer"), AnimobAxisLR, 0.25);
    helper.setAxisValue(Id(u"pitch"), AnimobAxisUD, 0.8);
    helper.step();
    // boost: 0.25 * 2 -> 0.75; pitch 0.8 * (1 - 0.5) + 0.5 * 0 = 0.4 -> 0.7.
    // hold: a blend of 1 keeps its value 0 -> 0.5.
    EXPECT_EQ(sink.axes, (std::vector<std::string>{"lean 0 0.750000", "lean 1 0.700000", "still 0 0.500000"}));
    sink.axes.clear();
    helper.step();
    // pitch again: 0.4 + 0.5 * 0.4 = 0.6 -> 0.8.
    EXPECT_EQ(sink.axes, (std::vector<std::string>{"lean 0 0.750000", "lean 1 0.800000", "still 0 0.500000"}));

    // The shared axis reaches "turn" too; -3 and 3 clamp to 0 and 1.
    helper.triggerAnimation(Id(u"turn"), false);
    sink.axes.clear();
    helper.setAxisValue(Id(u"steer"), AnimobAxisLR, -3.0);
    helper.step();
    EXPECT_EQ(sink.axes[0], "lean 0 0.000000");
    // In configuration order: "boost", "turn", "hold".
    EXPECT_EQ(sink.axes[2], "tilt 0 0.000000");
    EXPECT_EQ(sink.axes[3], "tilt 1 0.000000");
    sink.axes.clear();
    helper.setAxisValue(Id(u"steer"), AnimobAxisLR, 3.0);
    helper.step();
    EXPECT_EQ(sink.axes[2], "tilt 0 1.000000");

    // A trigger whose emotion is gone is cleared, its other axes still sent in that step.
    sink.stopped = {"lean"};
    sink.axes.clear();
    helper.step();
    EXPECT_EQ(sink.axes.size(), 5u);
    EXPECT_FALSE(helper.trigger(1)->active);
    sink.axes.clear();
    helper.step();
    EXPECT_EQ(sink.axes.size(), 3u);  // "turn" and "hold" only
}

TEST_F(AnimationHelper, ReconfiguringKeepsAxisValuesAndAMissingTableGivesNoTriggers)
{
    Configure();
    sink.playing = {"default"};
    helper.setAxisValue(Id(u"steer"), AnimobAxisLR, 0.25);
    helper.setAconfParentTable(Table(kObject));
    helper.triggerAnimation(Id(u"boost"), false);
    helper.step();
    EXPECT_EQ(sink.axes.at(0), "lean 0 0.750000");

    helper.setAconfParentTable(Table("{ animationTriggers = 5 }"));
    EXPECT_EQ(helper.numAnimationTriggers(), 0u);
    EXPECT_TRUE(helper.poseAdvice().isNull());
    EXPECT_FALSE(helper.ikLegsAfterPosing());
    sink.lines.clear();
    helper.triggerAnimation(Id(u"boost"), true);
    sink.playing.clear();
    helper.step();  // no "default" trigger: nothing restarts
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(AnimationHelper, AnswersItsPoseSourceFaceOnlyAtDepthZeroOrLess)
{
    EXPECT_EQ(helper.queryInterface(Id(u"PixAnimationPoseSource"), 0), static_cast<PixAnimationPoseSource*>(&helper));
    EXPECT_EQ(helper.queryInterface(Id(u"PixAnimationPoseSource"), 1), nullptr);
    EXPECT_EQ(helper.queryInterface(Id(u"PixSubthob"), 0), nullptr);
    EXPECT_EQ(helper.numFrames(), 1u);
    EXPECT_FALSE(helper.usesCallerFrame());
    EXPECT_EQ(std::u16string(AnimobAnimationHelper::advisorName()), u"AnimobAnimationHelper");
}

// The advice to a seated avatar: shown, its root its own, a stand-in of object state 3, its feet
// fitted only when the table asks for the legs to be fitted after posing.
TEST_F(AnimationHelper, AdvisesASeatedAvatarsPoseFromItsTable)
{
    auto* advisor = static_cast<PixHumanoidPoseAdvisor*>(helper.queryInterface(InterfaceStringId<PixHumanoidPoseAdvisor>(), 0));
    ASSERT_NE(advisor, nullptr);
    EXPECT_EQ(advisor, helper.poseAdvisor());
    EXPECT_EQ(helper.queryInterface(InterfaceStringId<PixHumanoidPoseAdvisor>(), 1), nullptr);
    EXPECT_TRUE(advisor->acceptsAvatar(5));
    EXPECT_EQ(advisor->objectState(5), 3u);
    EXPECT_FALSE(advisor->movesRoot(5));
    EXPECT_FALSE(advisor->allowsFeetFitting(5));
    Configure();  // ikLegsAfterPosing=1
    EXPECT_TRUE(advisor->allowsFeetFitting(5));
    helper.setAconfParentTable(Table("{ poseAdvice='kneel' }"));
    EXPECT_FALSE(advisor->allowsFeetFitting(5));
}

// A seat's rider: seated, the rider's emotion sink plays the seat's triggers (on the seat's clock),
// and its body is posed and advised by the seat's helper; getting off stops everything on the sink
// and detaches it.
class SeatedRider : public ScriptFixture, public AnimobSeatRig
{
};

TEST_F(SeatedRider, TheSeatedRidersBodyPlaysTheSeatsTriggersAndIsAdvisedItsPose)
{
    RecordingEmotionSink sink;
    first.emotionSink = &sink;
    AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
    config.table = Table("{ animationTriggers = { {'lean', {emotionName='leanIn'}} }, ikLegsAfterPosing=1 }");
    seats[0]->animation().setDefaultLibName(GetStringId(u"hover"));
    seats[0]->read(config);
    seats[0]->animation().triggerAnimation(GetStringId(u"lean"), false);
    EXPECT_TRUE(sink.lines.empty());  // nobody seated

    seatRider(0, 7);
    ASSERT_EQ(seats[0]->animation().emotionSink(), &sink);
    seats[0]->animation().triggerAnimation(GetStringId(u"lean"), false);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"command 2 leanIn hover lean @" + std::to_string(now()) + " listener"}));

    auto* advisor = static_cast<PixHumanoidPoseAdvisor*>(
        seats[0]->queryInterface(InterfaceStringId<PixHumanoidPoseAdvisor>(), 0));
    ASSERT_EQ(advisor, seats[0]->animation().poseAdvisor());
    EXPECT_TRUE(advisor->allowsFeetFitting(now()));
    DswobStateConfig seated{};
    seats[0]->stateParameters(&first, 3, &seated);
    for (u32 part = 1; part < DinSkeletonParts; ++part) {
        ASSERT_NE(seated.partDetails[part], nullptr) << part;
        EXPECT_EQ(seated.partDetails[part]->detailsQueryInterface(InterfaceStringId<PixHumanoidPoseAdvisor>(), 0), advisor);
        EXPECT_EQ(seated.partDetails[part]->detailsQueryInterface(InterfaceStringId<PixAnimationPoseSource>(), 0),
                  static_cast<PixAnimationPoseSource*>(&seats[0]->animation()));
    }

    helpers[0]->forceRider(now() + 1, 0);
    run(3);
    EXPECT_EQ(seats[0]->animation().emotionSink(), nullptr);
    EXPECT_EQ(sink.lines.back(), "all 4 2 1");
    // A rider without a sink gets none attached.
    seatRider(0, 8);
    EXPECT_EQ(seats[0]->animation().emotionSink(), nullptr);
}

class AnimationPair : public ScriptFixture
{
protected:
    FakeAnimationEvents events;
    FakeAnimationAssetManager assets{&events};
    FakeSkuteAssetNameInfo skeleton{&events};
    AnimobAnimationPair pair;
};

TEST_F(AnimationPair, ResolvesTheObjectAndTheAvatarsAnimations)
{
    assets.add("hp/getOn.animation");
    assets.add("hp/wave#0");
    struct Case
    {
        const char* table;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"{ objectAnim='getOn', userAnim='wave' }", {"lookup hp/getOn.animation", "compose hp/wave#0", "lookup hp/wave#0"}},
        // Only the object: nothing is asked for the avatar.
        {"{ objectAnim='getOn' }", {"lookup hp/getOn.animation"}},
        // Only the avatar: the object's member has none.
        {"{ userAnim='wave' }", {"compose hp/wave#0", "lookup hp/wave#0"}},
        {"nil", {}},
    };
    pair.prepare(nullptr);
    EXPECT_EQ(pair.objectMember(), 0);
    EXPECT_EQ(pair.userMember(), 1);
    pair.setAssetManager(&assets);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        pair.read(Table(c.table));
        events.events.clear();
        pair.resolve(&skeleton, GetStringId(u"hp"));
        std::vector<std::string> lookups;
        for (const std::string& e : events.events)
            if (e.rfind("lookup", 0) == 0 || e.rfind("compose", 0) == 0)
                lookups.push_back(e);
        EXPECT_EQ(lookups, c.events);
    }
}

TEST_F(AnimationPair, MissingNamesLeaveTheMembersWithout)
{
    pair.prepare(nullptr);
    pair.read(Table("{ objectAnim='getOn', userAnim='wave' }"));
    // Before the asset manager is stored nothing happens.
    pair.resolve(&skeleton, GetStringId(u"hp"));
    EXPECT_TRUE(events.events.empty());
    // A failed skeleton-specific name gives the avatar's member none.
    pair.setAssetManager(&assets);
    skeleton.result = 3;
    pair.resolve(&skeleton, GetStringId(u"hp"));
    EXPECT_EQ(events.events, (std::vector<std::string>{"lookup hp/getOn.animation", "compose hp/wave#0"}));
}

TEST_F(AnimationPair, LongNamesAreCutWithoutSplittingACharacter)
{
    const std::u16string lib(57, u'a');
    struct Case
    {
        std::u16string anim;
        std::u16string expected;
    };
    const Case cases[] = {
        // 63 units fit: the pair "\xD83D\xDE00" ends exactly at the limit.
        {u"xyz\U0001F600", lib + u"/xyz\U0001F600."},
        // Its high half would be the last unit kept: the whole character goes.
        {u"wxyz\U0001F600", lib + u"/wxyz"},
        {u"getOn", lib + u"/getOn"},
    };
    for (const Case& c : cases) {
        WChar name[AnimobAnimationNameUnits];
        AnimobCopyAnimationName(name, lib + u"/" + c.anim + u".animation");
        std::u16string got(name);
        EXPECT_LE(got.size(), 63u);
        EXPECT_EQ(got, c.expected.size() > 63 ? c.expected.substr(0, 63) : c.expected);
    }
}

}  // namespace
