// A seated avatar's arrival and departure on both copies of an experience: the join blur, the join
// animation and when the join finishes, the leave lead, the leave animation ending at the leave
// step, and the slot's animation posing and placing the rider meanwhile.
#include "ExperienceRig.h"
#include "ExperienceTestEnvironment.h"

#include "Animation/AnimationAssetManager.h"
#include "Env/PoxHashingEnvironment.h"
#include "Skel/Skeleton.h"

#include "ExpectTriple.h"
#include "FakeAnimationAssets.h"
#include "NeutralAccChatMates.h"
#include "ShownAnimationFrames.h"
#include "RecordingAccExperienceControls.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The animation's root: half a metre to the seat's right, walking 0.1 back per frame, turned a
// quarter to the left.
class WalkingRoot final : public PixRovivOrientedPointSource
{
public:
    void pointAt(s64 frame, u32 flags, RovivOrientedPoint* out) override
    {
        out->valid = true;
        out->flags = flags;
        out->position = Triple(0.5, 0, 0.1 * static_cast<double>(frame));
        out->orientation = FastOri::identity();
        out->orientation.yaw(90.0);
    }
};

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Both copies with the seat "slot00" at (102, 0, 0), the animations "av/sitdown" and "av/standup"
// of the avatars' skeleton and Ann's controls on the clone, where she is the user.
class TransitionRig
{
public:
    TransitionRig()
    {
        SetAnimationAssetManager(&assets, environment.env);
        for (ExperienceCopy* c : {&two.sob, &two.clone}) {
            c->model.place(u"slot00", 10, Triple(2, 0, 0));
            c->framework->setModelSource(&c->model);
            c->framework->setRootPosition(Triple(100, 0, 0));
            c->framework->subthob()->setEnvironment(environment.env);
        }
        for (ExperienceTestWorld* w : {&two.world, &two.cloneWorld})
            for (u64 doid : {ExperiencePilotA, ExperiencePilotB})
                w->rider(doid)->names = &names;
        two.cloneWorld.rider(ExperiencePilotA)->controls = &controls;
        sitDown = assets.add("av/sitdown#0");
        standUp = assets.add("av/standup#0");
        for (FakeAnimationAsset* a : {sitDown, standUp}) {
            a->root = &root;
            a->poses = &poses;
        }
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
    }
    void animate(const WChar* join, const WChar* leave)
    {
        for (ExperienceCopy* c : {&two.sob, &two.clone}) {
            c->framework->setSlotJoinAnimName(0, u"av", join);
            c->framework->setSlotLeaveAnimName(0, u"av", leave);
        }
    }
    // Ann sits in seat 0 from the step.
    void seatAnn(s64 step) { two.sob.framework->setWarehouseSlot(0, ExperiencePilotA, static_cast<u64>(step)); }
    ExperienceSlot* slot() { return two.clone.framework->slot(0); }
    ExperienceSlot* sobSlot() { return two.sob.framework->slot(0); }
    ExperienceTestRider* ann() { return two.cloneWorld.rider(ExperiencePilotA); }
    // The pose the seat gives Ann's lower body at the step.
    PixAnimationPoseSource* annPose(s64 step)
    {
        PixDinDetails* details = ann()->details ? ann()->details->detailsAt(step) : nullptr;
        return details ? static_cast<PixAnimationPoseSource*>(
                             details->detailsQueryInterface(InterfaceStringId<PixAnimationPoseSource>(), -1))
                       : nullptr;
    }
    Triple annAt(s64 step)
    {
        Triple p(-1, -1, -1);
        EXPECT_TRUE(ann()->seatPoint(step, &p));
        return p;
    }
    // The seat's join notifications on a copy.
    static std::vector<std::string> Joins(ExperienceCopy& c) { return c.controller.only("join"); }

    TestEnvironment environment;
    FakeAnimationEvents events;
    FakeAnimationAssetManager assets{&events};
    FakeSkuteAssetNameInfo names{&events};
    FakeAnimationAsset* sitDown = nullptr;
    FakeAnimationAsset* standUp = nullptr;
    WalkingRoot root;
    ShownAnimationFrames poses;
    RecordingAccExperienceControls controls;
    ExperienceTwoCopies two;
};

class ExperienceSlotTransitionTest : public ::testing::Test
{
protected:
    TransitionRig rig;
};

// From the join step J: the blur runs to J + 20, a loaded join animation then plays, and the join
// finishes (the controller hears onAvatarJoin) when the blur ends without an animation, or when
// the animation ends.
TEST(ExperienceSlotTransitionTable, TheJoinFinishesWhenTheBlurOrTheJoinAnimationEnds)
{
    struct Case
    {
        const char* what;
        const WChar* animation;  // null: none named
        u32 frames;              // frames of "av/sitdown" once it loads
        s64 loadsAt;             // the step after J at which it loads; -1 never
        u32 stateBefore;         // before the join step
        bool loadedDuringBlur;
        s64 joinedAfter;         // steps after J
    };
    const Case cases[] = {
        {"no join animation named", nullptr, 30, 0, ExperienceSlot::TransitionJoinBlur, false, 20},
        {"a 30-step join animation ready", u"sitdown", 30, 0, ExperienceSlot::TransitionJoinBlurLoaded, true, 50},
        {"a join animation that never loads", u"sitdown", 30, -1, ExperienceSlot::TransitionJoinBlur, false, 20},
        {"a join animation loading during the blur", u"sitdown", 30, 5, ExperienceSlot::TransitionJoinBlur, true, 50},
        {"a join animation loading after the blur", u"sitdown", 30, 25, ExperienceSlot::TransitionJoinBlur, false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransitionRig rig;
        rig.animate(c.animation, nullptr);
        if (c.loadsAt == 0)
            rig.sitDown->frames = c.frames;
        const s64 join = rig.two.now() + 10;
        rig.seatAnn(join);
        std::vector<u32> states;  // of the clone's seat, at steps J - 1 to J + 55
        while (rig.two.now() < join + 55) {
            rig.two.steps(1);
            if (c.loadsAt > 0 && rig.two.now() == join + c.loadsAt)
                rig.sitDown->frames = c.frames;
            if (rig.two.now() >= join - 1)
                states.push_back(rig.slot()->transitionState());
            if (rig.two.now() == join + 19) {
                EXPECT_TRUE(rig.slot()->joining());
                EXPECT_TRUE(rig.slot()->teleblurActiveAt(join + 19));
                EXPECT_FALSE(rig.slot()->teleblurActiveAt(join + 20));
            }
        }
        auto at = [&](s64 offset) { return states[static_cast<size_t>(offset + 1)]; };
        EXPECT_EQ(at(-1), c.stateBefore) << "control is taken once the rider is shown past J - 3";
        EXPECT_EQ(rig.slot()->loadedDuringBlur(), c.loadedDuringBlur);
        const bool plays = c.joinedAfter > 20;
        EXPECT_EQ(at(20), plays ? ExperienceSlot::TransitionJoinAnimation : ExperienceSlot::TransitionIdle);
        EXPECT_EQ(at(49), plays ? ExperienceSlot::TransitionJoinAnimation : ExperienceSlot::TransitionIdle);
        EXPECT_EQ(at(50), ExperienceSlot::TransitionIdle);
        if (plays) {
            EXPECT_EQ(rig.slot()->animationLength(), c.frames);
            EXPECT_EQ(at(c.loadsAt > 0 ? c.loadsAt - 1 : 0), c.loadsAt > 0 ? ExperienceSlot::TransitionJoinBlur
                                                                          : ExperienceSlot::TransitionJoinBlurLoaded);
            EXPECT_EQ(at(19), ExperienceSlot::TransitionJoinBlurLoaded);
        }
        EXPECT_FALSE(rig.slot()->joining());
        const std::string when = " @" + std::to_string(join + c.joinedAfter);
        EXPECT_EQ(TransitionRig::Joins(rig.two.clone), std::vector<std::string>{"join 0 161 pilot" + when});
        EXPECT_EQ(TransitionRig::Joins(rig.two.sob), std::vector<std::string>{"join 0 161 other" + when})
            << "every copy finishes the join at the same step";
        EXPECT_EQ(rig.two.clone.controller.only("startJoin"),
                  std::vector<std::string>{"startJoin 0 161 pilot @" + std::to_string(join - 2)});
    }
}

TEST_F(ExperienceSlotTransitionTest, TheJoinClearsTheRidersEmotionsAndLogsEachStage)
{
    rig.animate(u"sitdown", nullptr);
    rig.sitDown->frames = 30;
    TestLogCapture log(u"Experience");
    const s64 join = rig.two.now() + 10;
    rig.seatAnn(join);
    rig.two.steps(9);
    EXPECT_EQ(rig.controls.calls, (std::vector<std::string>{"clear 1 1", "stop 666"}));
    rig.two.steps(60);
    const std::u16string slot = u"Chatprop " + Wide(std::to_string(ExperienceTestDoid)) + u" Slot 0 ";
    EXPECT_TRUE(Logged(log, slot + u"teleblur done, beginning join animation 'sitdown' at step " +
                                Wide(std::to_string(join + 20)) + u" (start: " + Wide(std::to_string(join + 20)) +
                                u", dur:30, end:" + Wide(std::to_string(join + 50)) + u")"));
    EXPECT_TRUE(Logged(log, slot + u"join animation 'sitdown' done at step " + Wide(std::to_string(join + 50))));
}

// Taking its rider, the seat hands the avatar's controls the experience's mouse idle time.
TEST_F(ExperienceSlotTransitionTest, TheRidersControlsTakeTheMouseIdleTime)
{
    rig.two.clone.framework->experienceControls()->setMouseIdleTime(90);
    rig.controls.mouseIdleTime = -1;
    rig.seatAnn(rig.two.now() + 10);
    rig.two.steps(10);
    ASSERT_EQ(rig.slot()->riderDoid(), ExperiencePilotA);
    EXPECT_EQ(rig.controls.mouseIdleTime, 90);
}

TEST_F(ExperienceSlotTransitionTest, AJoinAnimationLoadedDuringTheBlurIsLogged)
{
    rig.animate(u"sitdown", nullptr);
    TestLogCapture log(u"Experience");
    const s64 join = rig.two.now() + 10;
    rig.seatAnn(join);
    rig.two.steps(17);  // J + 7
    rig.sitDown->frames = 30;
    rig.two.steps(1);
    EXPECT_TRUE(Logged(log, u"Chatprop " + Wide(std::to_string(ExperienceTestDoid)) +
                                u" Slot 0 teleblur in progress, but join animation asset 'sitdown' loaded at step " +
                                Wide(std::to_string(join + 8))));
}

// The blur carries the avatar to the join animation's first frame; in the animation's window the
// avatar stands where the animation's root puts it on the seat, and at the seat afterwards.
TEST_F(ExperienceSlotTransitionTest, TheAvatarBlursToTheAnimationsFirstFrameAndFollowsItsRoot)
{
    rig.animate(u"sitdown", nullptr);
    rig.sitDown->frames = 30;
    const s64 join = rig.two.now() + 10;
    rig.seatAnn(join);
    rig.two.steps(12);
    // Frame 0 lies half a metre to the right of the seat at (102, 0, 0); the blur holds there over
    // its second half.
    ExpectTriple(rig.annAt(join + 10), 102.5, 0, 0, 1e-9);
    ExpectTriple(rig.slot()->animationStartPosition(), 102.5, 0, 0, 1e-9);
    ExpectTriple(rig.annAt(join + 25), 102.5, 0, 0.5, 1e-9);
    ExpectTriple(rig.annAt(join + 49), 102.5, 0, 2.9, 1e-9);
    ExpectTriple(rig.annAt(join + 50), 102, 0, 0, 1e-9);
    // Turned a quarter to the left by the animation, forward (0, 0, -1) points along -x.
    Triple forward;
    FastOri::apply(Triple(0, 0, -1), rig.slot()->seatOrientationAt(join + 25), &forward);
    ExpectTriple(forward, -1, 0, 0, 1e-6);
    FastOri::apply(Triple(0, 0, -1), rig.slot()->seatOrientationAt(join + 50), &forward);
    ExpectTriple(forward, 0, 0, -1, 1e-6);
}

// The rider's lower body and head take their pose from the slot's animation: frame step - start in
// the window, the last frame once the join animation has been shown, until the leave animation is
// made ready.
TEST_F(ExperienceSlotTransitionTest, TheRiderIsPosedByTheJoinAnimationAndKeepsItsLastFrame)
{
    rig.animate(u"sitdown", u"standup");
    rig.sitDown->frames = 30;
    const s64 join = rig.two.now() + 10;
    rig.seatAnn(join);
    rig.two.steps(12);
    SkeletonPose pose{};
    PixAnimationPoseSource* source = rig.annPose(join + 10);
    ASSERT_NE(source, nullptr);
    source->setPose(join + 10, 0.0, &pose);
    EXPECT_TRUE(rig.poses.shown.empty()) << "nothing is shown before the animation's window";
    rig.two.steps(23);  // J + 25
    EXPECT_FALSE(rig.slot()->joinAnimationShown());
    source->setPose(join + 25, 0.0, &pose);
    EXPECT_TRUE(rig.slot()->joinAnimationShown());
    rig.two.steps(40);
    EXPECT_EQ(rig.slot()->transitionState(), ExperienceSlot::TransitionIdle);
    source->setPose(join + 65, 0.0, &pose);
    const std::vector<std::pair<s64, double>> expected{{join + 25, 5.0}, {join + 65, 29.0}};
    EXPECT_EQ(rig.poses.shown, expected);

    // The avatar's controls ask for the leave animation: the join's last frame is let go.
    rig.events.events.clear();
    ASSERT_NE(rig.controls.relay, nullptr);
    rig.controls.relay->prepareLeaveAnimation();
    EXPECT_FALSE(rig.slot()->joinAnimationShown());
    EXPECT_NE(std::find(rig.events.events.begin(), rig.events.events.end(), "lookup av/standup#0"), rig.events.events.end());
    rig.poses.shown.clear();
    source->setPose(join + 66, 0.0, &pose);
    EXPECT_TRUE(rig.poses.shown.empty());
}

// A requested leave lies now + the latency allowance + the leave lead + 1 ahead: the lead is the
// loaded join animation's length + 12, else 24; the event carries the step's low 12 bits.
TEST(ExperienceSlotTransitionTable, ALeaveIsScheduledAheadByTheLeaveLead)
{
    struct Case
    {
        const char* what;
        const WChar* animation;
        u32 frames;
        s64 lead;
    };
    const Case cases[] = {
        {"no join animation", nullptr, 0, 24},
        {"a join animation that never loaded", u"sitdown", 0, 24},
        {"a loaded 40-step join animation", u"sitdown", 40, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransitionRig rig;
        rig.animate(c.animation, nullptr);
        rig.sitDown->frames = c.frames;
        rig.seatAnn(rig.two.now() + 10);
        rig.two.steps(80);
        EXPECT_EQ(rig.slot()->leaveLead(), c.lead);
        rig.two.host.clock().uiLead = 10;
        const s64 now = rig.two.now();
        rig.slot()->requestLeave(false, false);
        const s64 leave = now + 10 + c.lead + 1;
        EXPECT_EQ(rig.slot()->occupant(), 0u) << "the leaving user's copy empties the seat at once";
        EXPECT_EQ(rig.slot()->occupantStep(), static_cast<u64>(leave));
        rig.two.steps(5);
        EXPECT_EQ(rig.two.sob.framework->warehouse().slot[0].who, 0u);
        EXPECT_EQ(rig.two.sob.framework->warehouse().slot[0].step, static_cast<u64>(leave))
            << "the source of truth expands the event's 12 bits back to the leave step";
    }
}

// A loaded leave animation of n steps plays from the leave step - n to the leave step, with no
// leave blur; the rider's emotions are cleared once by its pose and again when it ends.
TEST_F(ExperienceSlotTransitionTest, TheLeaveAnimationPlaysUpToTheLeaveStep)
{
    rig.animate(u"sitdown", u"standup");
    rig.sitDown->frames = 30;
    rig.standUp->frames = 30;
    const s64 join = rig.two.now() + 10;
    rig.seatAnn(join);
    rig.two.steps(35);  // J + 25
    SkeletonPose pose{};
    PixAnimationPoseSource* source = rig.annPose(rig.two.now());
    ASSERT_NE(source, nullptr);
    source->setPose(join + 25, 0.0, &pose);
    rig.two.steps(45);
    ASSERT_TRUE(rig.slot()->joinAnimationShown());
    rig.controls.calls.clear();
    rig.poses.shown.clear();
    TestLogCapture log(u"Experience");

    const s64 leave = rig.two.now() + 60;
    rig.two.sob.framework->setWarehouseSlot(0, 0, static_cast<u64>(leave));
    while (rig.two.now() < leave - 31)
        rig.two.steps(1);
    EXPECT_EQ(rig.slot()->transitionState(), ExperienceSlot::TransitionLeaveAnimation) << "scheduled";
    EXPECT_FALSE(rig.slot()->leaveStarted());
    EXPECT_EQ(rig.slot()->animationStart(), leave - 30);
    EXPECT_EQ(rig.slot()->leaveLead(), 24) << "the loaded animation is the leave animation";
    rig.two.steps(1);
    EXPECT_TRUE(rig.slot()->leaveStarted());
    EXPECT_TRUE(rig.slot()->smileyStopPending());
    EXPECT_FALSE(rig.slot()->joinAnimationShown());
    EXPECT_TRUE(Logged(log, u"Chatprop " + Wide(std::to_string(ExperienceTestDoid)) +
                                u" Slot 0 Beginning leave animation 'standup' (start: " + Wide(std::to_string(leave - 30)) +
                                u", dur:30, end:" + Wide(std::to_string(leave)) + u")"));
    EXPECT_TRUE(rig.controls.calls.empty());

    // Posed at leave - 25 with frame 5; the pending clearing of emotions happens once.
    source->setPose(leave - 25, 0.0, &pose);
    source->setPose(leave - 24, 0.0, &pose);
    EXPECT_EQ(rig.poses.shown, (std::vector<std::pair<s64, double>>{{leave - 25, 5.0}, {leave - 24, 6.0}}));
    EXPECT_FALSE(rig.slot()->smileyStopPending());
    EXPECT_EQ(rig.controls.calls, (std::vector<std::string>{"clear 1 1", "stop 666"}));
    // Placed by the animation's root, never blurred.
    for (s64 s = leave - 29; s <= leave; ++s)
        EXPECT_FALSE(rig.slot()->teleblurActiveAt(s)) << s;
    ExpectTriple(rig.annAt(leave - 10), 102.5, 0, 2.0, 1e-9);

    while (rig.two.now() < leave - 1)
        rig.two.steps(1);
    EXPECT_EQ(rig.slot()->transitionState(), ExperienceSlot::TransitionLeaveAnimation);
    rig.two.steps(1);
    EXPECT_EQ(rig.slot()->transitionState(), ExperienceSlot::TransitionIdle);
    EXPECT_EQ(rig.controls.calls, (std::vector<std::string>{"clear 1 1", "stop 666", "clear 1 1", "stop 666"}));
    EXPECT_TRUE(Logged(log, u"Chatprop " + Wide(std::to_string(ExperienceTestDoid)) +
                                u" Slot 0 leave animation 'standup' done at step " + Wide(std::to_string(leave))));
}

// A seat still playing its leaving rider's animation may accept the next rider, but keeps posing
// the one who leaves with his own animation.
TEST_F(ExperienceSlotTransitionTest, AcceptingTheNextRiderLeavesTheLeaveAnimationPlaying)
{
    rig.animate(u"sitdown", u"standup");
    rig.sitDown->frames = 30;
    rig.standUp->frames = 30;
    ShownAnimationFrames leaving;
    rig.standUp->poses = &leaving;
    rig.seatAnn(rig.two.now() + 10);
    rig.two.steps(80);
    const s64 leave = rig.two.now() + 40;
    rig.two.sob.framework->setWarehouseSlot(0, 0, static_cast<u64>(leave));
    while (rig.two.now() < leave - 20)
        rig.two.steps(1);
    ASSERT_TRUE(rig.slot()->leaveStarted());
    EXPECT_TRUE(rig.slot()->acceptsRider(rig.two.now(), rig.two.cloneWorld.riderOf(ExperiencePilotB)))
        << "the seat is free before the leave step";
    rig.poses.shown.clear();
    SkeletonPose pose{};
    PixAnimationPoseSource* source = rig.annPose(rig.two.now());
    ASSERT_NE(source, nullptr);
    source->setPose(rig.two.now(), 0.0, &pose);
    EXPECT_EQ(leaving.shown, (std::vector<std::pair<s64, double>>{{leave - 20, 10.0}}));
    EXPECT_TRUE(rig.poses.shown.empty()) << "not the join animation";
}

// Without a leave animation the leave blur runs over the last 12 steps before the leave step.
TEST_F(ExperienceSlotTransitionTest, WithoutALeaveAnimationTheLastTwelveStepsBlur)
{
    rig.animate(u"sitdown", nullptr);
    rig.sitDown->frames = 30;
    rig.seatAnn(rig.two.now() + 10);
    rig.two.steps(80);
    const s64 leave = rig.two.now() + 40;
    rig.two.sob.framework->setWarehouseSlot(0, 0, static_cast<u64>(leave));
    rig.two.steps(5);
    EXPECT_EQ(rig.slot()->transitionState(), ExperienceSlot::TransitionIdle);
    EXPECT_TRUE(rig.slot()->leaveStarted());
    EXPECT_EQ(rig.slot()->leaveLead(), 24);
    EXPECT_FALSE(rig.slot()->teleblurActiveAt(leave - 13));
    EXPECT_TRUE(rig.slot()->teleblurActiveAt(leave - 12));
    EXPECT_TRUE(rig.slot()->teleblurActiveAt(leave));
    ExpectTriple(rig.annAt(leave - 13), 102, 0, 0, 1e-9);
}

// A seat that accepts a rider for an experience with a controller makes its join animation ready
// ahead of the join.
TEST_F(ExperienceSlotTransitionTest, AcceptingARiderPreparesTheJoinAnimation)
{
    rig.animate(u"sitdown", nullptr);
    rig.events.events.clear();
    EXPECT_TRUE(rig.slot()->acceptsRider(rig.two.now(), rig.two.cloneWorld.riderOf(ExperiencePilotA)));
    EXPECT_EQ(rig.events.events, (std::vector<std::string>{"compose av/sitdown#0", "lookup av/sitdown#0"}));
    EXPECT_TRUE(rig.slot()->animationNamed());
}

// The avatars attached to an object, as the chat-mate grouping is told them.
class AttachedChatMates final : public NeutralAccChatMates
{
public:
    void setAttachedObject(u64 doid, const void* object, bool exclusive) override
    {
        calls.push_back("attach " + std::to_string(doid) + (exclusive ? " exclusive" : " open"));
        objects.push_back(object);
    }
    void clearAttachedObject(u64 doid, const void* object) override
    {
        calls.push_back("clear " + std::to_string(doid));
        objects.push_back(object);
    }
    std::vector<std::string> calls;
    std::vector<const void*> objects;
};

// Taking its rider, the seat attaches the avatar to the experience for its chat mates, exclusively
// in exclusion mode 1, openly in mode 2, else as the experience excludes outsiders; the leave
// lets it go once the leave step has passed.
TEST(ExperienceSlotTransitionTable, TheSeatedAvatarIsAttachedToTheExperienceForItsChatMates)
{
    struct Case
    {
        int mode;
        bool excludeOutsiders;
        const char* attached;
    };
    const Case cases[] = {
        {0, false, "attach 161 open"},
        {0, true, "attach 161 exclusive"},
        {1, false, "attach 161 exclusive"},
        {2, true, "attach 161 open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attached + std::string(" in mode ") + std::to_string(c.mode));
        TransitionRig rig;
        AttachedChatMates mates;
        rig.environment.env->setVariable(StringId(AccChatMatesEnvName), static_cast<PixAccChatMates*>(&mates));
        rig.two.clone.framework->experienceControls()->setExclusionMode(c.mode);
        rig.two.sob.framework->setExcludeOutsiders(c.excludeOutsiders);
        rig.two.steps(5);
        rig.seatAnn(rig.two.now() + 10);
        rig.two.steps(40);
        EXPECT_EQ(mates.calls, std::vector<std::string>{c.attached});
        const s64 leave = rig.two.now() + 30;
        rig.two.sob.framework->setWarehouseSlot(0, 0, static_cast<u64>(leave));
        while (rig.two.now() < leave)
            rig.two.steps(1);
        EXPECT_EQ(mates.calls.size(), 1u) << "held up to the leave step";
        rig.two.steps(1);
        EXPECT_EQ(mates.calls, (std::vector<std::string>{c.attached, "clear 161"}));
        const std::vector<const void*> experience(2, static_cast<const void*>(rig.two.clone.framework));
        EXPECT_EQ(mates.objects, experience);
        rig.environment.env->setVariable(StringId(AccChatMatesEnvName), nullptr);
    }
}

}  // namespace
