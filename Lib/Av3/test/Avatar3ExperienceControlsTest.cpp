// The controls an experience takes of a seated avatar: the relay it holds and lets go, the pilot's
// chat text, the helper's mood and the gaze overrides.
#include "Av3PlainAvatar.h"

#include "Acc/PixAccManager.h"
#include "Av3/PixAv3Gaze.h"
#include "Zamta/InterfaceStringId.h"

#include "DomainRun.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 LocalHost = 0x0100007F0000ull | 9;

// Notes each call as a line of text in the order it arrives, so that a test can compare the whole
// conversation, including calls that should not have come. The queries return fixed answers and
// leave no line.
class RecordingRelay final : public PixAccExperienceController
{
public:
    void avatarControlsLeave() override { add("leave"); }
    void lookAtChanged(u64 target) override { add("lookAt " + std::to_string(target)); }
    void targetNotViewable(u64) override { add("notViewable"); }
    void mouseIdle() override { add("mouseIdle"); }
    void emotionRequested(u32, u64) override { add("requested"); }
    void emotionStarting(u32 emotion, u64 doid, const WChar*) override
    {
        add("starting " + std::to_string(emotion) + " " + std::to_string(doid));
    }
    void emotionAnnotation(u32, u64, u32, const WChar*) override { add("annotation"); }
    void emotionStopping(u32 emotion, u64 doid, const WChar*) override
    {
        add("stopping " + std::to_string(emotion) + " " + std::to_string(doid));
    }
    void emotionStopped(u32 emotion, u64, const WChar*) override { add("stopped " + std::to_string(emotion)); }
    void prepareLeaveAnimation() override { add("prepareLeave"); }
    void looksChangeCameraCut(int) override { add("cut"); }
    bool isMember(u64) override { return false; }
    const AccGazeGravityWellParameters* gravityWell() override { return nullptr; }
    u64 experienceDoid() override { return 0x5000; }
    void add(const std::string& line) { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Records only sendText and ignores the rest, so text that went out by another call would leave
// the lists empty.
class RecordingSender final : public PixAccMessageSender
{
public:
    void addMessageListener(PixAccMessageListener*) override {}
    void removeMessageListener(PixAccMessageListener*) override {}
    void sendText(const WChar* text, AccMessageTrigger trigger) override
    {
        // Builds a string of its own, so the caller's buffer need not outlive the call. The
        // pointer must not be null.
        texts.emplace_back(text);
        triggers.push_back(trigger);
    }
    void sendBackspace() override {}
    void sendNewline(const WChar*, u8, bool) override {}
    void sendGesture(u8, bool, u64) override {}
    void sendEmotionTarget(u64) override {}
    void sendBalloonReference(u64, u8) override {}
    void sendChatDisplay(AccChatDisplayAttribute) override {}
    std::vector<std::u16string> texts;
    std::vector<AccMessageTrigger> triggers;
};

// The relay is declared after the rig and is therefore destroyed before it. A test that hands the
// relay over has to get the avatar to let go of it before the test ends.
class Avatar3ExperienceControlsTest : public ::testing::Test
{
protected:
    Avatar3ExperienceControlsTest()
    {
        // The same value is later given to setPilotMode; the match is what makes this avatar the
        // pilot's.
        rig.env->setIntegerVariable(GetStringId(u"localHostAddr"), LocalHost);
        rig.operateAs(1);
    }
    // Asks the avatar anew on each call. The pointer arrives untyped, so the cast holds only if
    // the avatar returns the address of its PixAccExperienceControls part.
    PixAccExperienceControls* controls()
    {
        return static_cast<PixAccExperienceControls*>(
            rig.avatar->getInterface(InterfaceStringId<PixAccExperienceControls>(), -1));
    }
    Av3PlainAvatar rig;
    RecordingRelay relay;
};

TEST_F(Avatar3ExperienceControlsTest, TheRelayIsToldOnceWhenTheAvatarStopsAndThenLetGo)
{
    ASSERT_NE(controls(), nullptr);
    controls()->setExperienceController(&relay);
    EXPECT_EQ(rig.avatar->experienceControls().relay(), &relay);
    rig.avatar->setRunMode(1);
    // Comparing the whole list shows that "leave" came once and that nothing else was said.
    EXPECT_EQ(relay.lines, std::vector<std::string>{"leave"});
    EXPECT_EQ(rig.avatar->experienceControls().relay(), nullptr);
    // A second round of operating and stopping: the relay was not handed over again, so the count
    // has to stay at 1.
    rig.avatar->setRunMode(RunModeOperating);
    rig.avatar->setRunMode(1);
    EXPECT_EQ(relay.lines.size(), 1u) << "a relay let go hears nothing more";

    // Given back by the seat, it is not told at the stop either.
    rig.avatar->setRunMode(RunModeOperating);
    controls()->setExperienceController(&relay);
    // Passing null gives the relay back while the avatar still operates, so the later stop has no
    // one to tell.
    controls()->setExperienceController(nullptr);
    rig.avatar->setRunMode(1);
    EXPECT_EQ(relay.lines.size(), 1u);
}

TEST_F(Avatar3ExperienceControlsTest, ARelayWhoseDomainEndsIsDroppedAndNeverCalled)
{
    DomainRun experience;
    // The relay is created inside the domain and goes with it, so the pointer must not be used
    // after end().
    RecordingRelay* inside = nullptr;
    experience([&] { inside = new RecordingRelay(); });
    controls()->setExperienceController(inside);
    experience.end();
    EXPECT_EQ(rig.avatar->experienceControls().relay(), nullptr);
    // The avatar stops and ends without reaching into the dead domain.
    rig.avatar->setRunMode(1);
}

TEST_F(Avatar3ExperienceControlsTest, OnlyThePilotsAvatarSaysTheTextAndThroughTheChatSender)
{
    RecordingSender sender;
    // Stored as a pointer to the interface, the type by which a reader of the variable would take
    // it back. The sender lives only in this test, and the variable is set to null below before it
    // goes.
    rig.env->setVariable(StringId(u"accMessageSender"), static_cast<PixAccMessageSender*>(&sender));
    // The "%s" has to arrive unchanged: the text is passed on as it is and never used as a format.
    controls()->sayText(u"hello %s there");
    EXPECT_TRUE(sender.texts.empty()) << "not the pilot's avatar";
    rig.avatar->setPilotMode(LocalHost, nullptr);
    ASSERT_EQ(rig.avatar->pilotMode(), 2);
    controls()->sayText(u"hello %s there");
    // Empty and null texts send nothing, so the list below holds only the one text said as the
    // pilot.
    controls()->sayText(u"");
    controls()->sayText(nullptr);
    EXPECT_EQ(sender.texts, std::vector<std::u16string>{u"hello %s there"});
    EXPECT_EQ(sender.triggers, std::vector<AccMessageTrigger>{AccMessageTriggerExperienceFramework});
    // Without a sender the text is dropped with a log line.
    rig.env->setVariable(StringId(u"accMessageSender"), nullptr);
    // The capture has to exist before the call whose log line it is to catch.
    TestLogCapture log(u"Avatar3");
    controls()->sayText(u"again");
    EXPECT_TRUE(log.has(u"Avatar3 4660 has no chat sender for the experience's text.", 4));
}

TEST_F(Avatar3ExperienceControlsTest, MoodAndInterestAreTheHelpersBucketsAndOverridesTakeAGazePriority)
{
    PixAccAvatarHelper* helper = rig.avatar->accHelper()->avatarHelper();
    // Compared with what the helper reports and not with fixed numbers, so the test holds whatever
    // mood the helper starts in.
    EXPECT_EQ(controls()->mood(), helper->moodBucket());
    EXPECT_EQ(controls()->interest(), helper->interestBucket());

    PixAv3Gaze* gaze = rig.avatar->gaze();
    ASSERT_NE(gaze, nullptr);
    // An override blocks just the priority it names: a request for a spoken name still gets
    // through until all priorities are taken below.
    controls()->setGazeOverride(true, Av3GazeMouseOrScript);
    EXPECT_FALSE(gaze->requestLookAt(0, Av3GazeMouseOrScript)) << "the experience holds that priority";
    EXPECT_TRUE(gaze->requestLookAt(0, Av3GazeNameSpoken));
    controls()->setGazeOverride(false, Av3GazeMouseOrScript);
    EXPECT_TRUE(gaze->requestLookAt(0, Av3GazeMouseOrScript));
    // (A look of that priority holds the lower ones off for a while.)
    controls()->setGazeOverride(true, Av3GazeAllPriorities);
    EXPECT_FALSE(gaze->requestLookAt(0, Av3GazeMouseOrScript));
    // What was taken with all priorities is released in the same way, after which an ordinary
    // request works again.
    controls()->setGazeOverride(false, Av3GazeAllPriorities);
    EXPECT_TRUE(gaze->requestLookAt(0, Av3GazeMouseOrScript));
}

// Every call has to be harmless on an avatar that has no emotion instance: starts and finishes do
// nothing, and the questions answer false.
TEST_F(Avatar3ExperienceControlsTest, WithoutAnEmotionInstanceNothingPlaysAndAPointIsNotLookedAt)
{
    controls()->setExperienceController(&relay);
    controls()->playEmotion(5, u"wave", 0, 0, 30, 40, 4095, 1.0f, 1.0f, false);
    controls()->finishEmotion(5);
    controls()->finishSmiley(u"grin");
    EXPECT_FALSE(controls()->emotionPlaying(5));
    EXPECT_FALSE(controls()->smileyPlaying(u"grin"));
    // The relay is held here, so an empty list means that it was told nothing, not that no one was
    // listening.
    EXPECT_TRUE(relay.lines.empty()) << "no finish was asked of an emotion instance";
    TestLogCapture log(u"Avatar3");
    controls()->lookAtPoint(Triple(1, 2, 3));
    EXPECT_TRUE(log.has(u"Avatar3 4660 cannot look at a point of the world.", 4));
    controls()->setMouseIdleTime(90);
    // A negative time is ignored and does not reset the old one, so 90 remains.
    controls()->setMouseIdleTime(-5);
    EXPECT_EQ(rig.avatar->experienceControls().mouseIdleTime(), 90);
    EXPECT_FALSE(controls()->mouseIdle());
    // Lets go of the relay while it still exists, since this test never stops the avatar.
    controls()->setExperienceController(nullptr);
}

}  // namespace
