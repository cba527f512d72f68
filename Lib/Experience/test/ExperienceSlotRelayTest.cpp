// The seated avatar's reports relayed to the controller with the slot's identity, dropped while
// the join runs, and the emoticon file chosen per skeleton.
#include "ExperienceRig.h"
#include "ExperienceTestEnvironment.h"
#include "FakeAnimationAssets.h"
#include "RecordingAccExperienceControls.h"

#include "Emoticon/EmoticonAssetManager.h"
#include "Env/PoxHashingEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Seats test avatars in an experience, calls the slot's relay by hand and compares what arrives at
// the controller and at an emotion listener with expected text lines. The fixture hooks up the
// listener and the riders' controls, and a test then writes a warehouse slot and steps until the
// seat has taken effect. Most reports are dropped while a join runs, so the number of steps
// between seating and reporting decides the result. The emoticon tests use a fake manager found
// through an environment variable and a fake name source on the rider, which together show which
// file was loaded and when it was released.
class RecordingEmotionListener final : public PixExperienceEmotionListener
{
public:
    void emotionStarting(u32 slot, u64, bool, u32 emotion, u64, u32) override { add("starting", slot, emotion); }
    void emotionAnnotation(u32 slot, u64, bool, u32 emotion, u64, u32, const WChar*) override
    {
        add("annotation", slot, emotion);
    }
    void emotionStopping(u32 slot, u64, bool, u32 emotion, u64, u32) override { add("stopping", slot, emotion); }
    void emotionStopped(u32 slot, u64, bool, u32 emotion, u64, u32) override { add("stopped", slot, emotion); }
    // Keeps the slot and the emotion and drops the other arguments, so a stop of emotion 7 in slot
    // 0 is stored as "stopping 0 7".
    void add(const char* what, u32 slot, u32 emotion)
    {
        events.push_back(std::string(what) + " " + std::to_string(slot) + " " + std::to_string(emotion));
    }
    std::vector<std::string> events;
};

// An emoticon table that knows one word.
class FakeEmoticon final : public PixEmoticonAsset
{
public:
    explicit FakeEmoticon(std::u16string word) : word_(std::move(word)) {}
    bool isLoaded() override { return true; }
    const AccEmoticonNode* findEmoticon(const WChar* text, int, bool) override
    {
        // Null text is tested first because comparing a string with a null pointer is undefined.
        // The match is on the whole text, not on a prefix.
        return text && word_ == text ? &node_ : nullptr;
    }
    const AccEmotionSlot* emoticonTable(u32* count) override
    {
        *count = 0;
        return nullptr;
    }
    // Counts the call and destroys nothing: the manager's list owns the table, so a test can still
    // read the count after the release.
    void releaseEmoticonAsset() override { ++releases; }
    int releases = 0;

private:
    std::u16string word_;
    AccEmoticonNode node_;
};

// Hands out a table per name; the table for a name knows the word "<name>:)".
class FakeEmoticonManager final : public PixEmoticonAssetManager
{
public:
    // Builds a new table per call, even for a repeated name, so names and tables grow together and
    // tables[i] belongs to names[i]. The returned raw pointer stays good when the vector grows,
    // because the unique_ptr moves and the table does not.
    PixEmoticonAsset* getEmoticonAsset(const WChar* name) override
    {
        names.push_back(name);
        tables.push_back(std::make_unique<FakeEmoticon>(std::u16string(name) + u":)"));
        return tables.back().get();
    }
    std::vector<std::u16string> names;
    std::vector<std::unique_ptr<FakeEmoticon>> tables;
};

// Emoticon names for one skeleton: "<skeleton>/<category>/<file>".
class SkeletonNames final : public FakeSkuteAssetNameInfo
{
public:
    SkeletonNames(FakeAnimationEvents* log, std::u16string skeleton) : FakeSkuteAssetNameInfo(log), skeleton_(std::move(skeleton)) {}
    int emoticonFileName(const WChar* library, const WChar* format, WChar* name) override
    {
        // A nonzero result means there is no name, and the caller's buffer is left untouched.
        if (!named)
            return 3;
        // The format argument is appended as it is, with nothing substituted: skeleton skelF,
        // library experience and format faces give "skelF/experience/faces".
        const std::u16string n = skeleton_ + u"/" + library + u"/" + format;
        std::copy(n.begin(), n.end(), name);
        // The copy above writes no terminator, so the buffer needs room for one unit more than the
        // name's length.
        name[n.size()] = 0;
        return 0;
    }
    bool named = true;

private:
    std::u16string skeleton_;
};

class ExperienceSlotRelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        two.sob.framework->subthob()->setEnvironment(environment.env);
        two.sob.framework->setEmotionListener(&listener);
        two.world.rider(ExperiencePilotB)->controls = &bobControls;
        two.world.rider(ExperiencePilotA)->controls = &annControls;
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
    }
    void seat(int slot, u64 who, int settle = 40)
    {
        // The seat starts two steps ahead of now. The default 40 steps carry it past the join
        // blur, while a small settle count stops inside it.
        two.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(two.now() + 2));
        two.steps(settle);
    }
    ExperienceSlotRelay* relay(int slot) { return two.sob.framework->slot(slot)->relay(); }
    RecordingExperienceController& controller() { return two.sob.controller; }

    TestEnvironment environment;
    RecordingEmotionListener listener;
    RecordingAccExperienceControls bobControls;
    RecordingAccExperienceControls annControls;
    // Declared last and therefore destroyed first, while the environment, listener and controls
    // that SetUp handed to it still exist.
    ExperienceTwoCopies two;
};

TEST_F(ExperienceSlotRelayTest, TheSeatedAvatarsControlsHoldTheRelayWhileItSits)
{
    seat(0, ExperiencePilotB);
    EXPECT_EQ(bobControls.relay, relay(0));
    EXPECT_EQ(relay(0)->experienceDoid(), ExperienceTestDoid);
    EXPECT_TRUE(relay(0)->isMember(ExperiencePilotB));
    EXPECT_FALSE(relay(0)->isMember(ExperiencePilotA));
    // An avatar id of 0 empties the slot. The relay is taken back once the leave has run, not by
    // this call itself, hence the steps before the check.
    two.sob.framework->setWarehouseSlot(0, 0, static_cast<u64>(two.now() + 2));
    two.steps(40);
    EXPECT_EQ(bobControls.relay, nullptr);

    // An experience that goes takes its relay back too.
    seat(1, ExperiencePilotB);
    ASSERT_EQ(bobControls.relay, relay(1));
    two.sob.framework->releaseSubthob();
    two.sob.framework = nullptr;
    EXPECT_EQ(bobControls.relay, nullptr);
}

struct EmotionCase
{
    u32 emotion;
    const char* controllerLine;  // empty: nothing reaches the controller
    bool listenerHears;
};

// Bob reports from slot 0 about Ann in slot 1, so the reporting slot and the target slot can be
// told apart in the results.
TEST_F(ExperienceSlotRelayTest, EmotionsReachTheControllerAndTheListenerSmileysOnlyTheController)
{
    seat(0, ExperiencePilotB);
    seat(1, ExperiencePilotA);
    const std::string bob = std::to_string(ExperiencePilotB);
    // The rows sit on both sides of the limit: 255 is still passed on, while 256 reaches neither
    // recorder. ExperienceEmotionBase itself is dropped too. The smiley row has to stay last,
    // because the check after the loop reads what that round left behind.
    const EmotionCase cases[] = {
        {5, "emotionStarting 0", true},
        {255, "emotionStarting 0", true},
        {256, "", false},
        {300, "", false},
        {ExperienceEmotionBase, "", false},
        {ExperienceEmotionSmiley, "smileyStarting 0", false},
    };
    for (const EmotionCase& c : cases) {
        // All the recorders are emptied per round, so the counts below belong to one case.
        controller().events.clear();
        controller().smileys.clear();
        controller().targetSlots.clear();
        listener.events.clear();
        relay(0)->emotionStarting(c.emotion, ExperiencePilotA, u"grin");
        if (c.controllerLine[0] == 0) {
            EXPECT_TRUE(controller().events.empty()) << c.emotion;
        } else {
            // Must be an ASSERT: with no event recorded, reading events[0] below would be out of
            // range.
            ASSERT_EQ(controller().events.size(), 1u) << c.emotion;
            // rfind with position 0 can match at the start alone, which makes this a prefix test.
            // The rest of the recorded line is left open.
            EXPECT_EQ(controller().events[0].rfind(std::string(c.controllerLine) + " " + bob + " pilot", 0), 0u)
                << controller().events[0];
            // The relay was given Ann's id, and the controller gets the slot she sits in.
            EXPECT_EQ(controller().targetSlots, std::vector<u32>{1}) << "Ann sits in slot 1";
        }
        EXPECT_EQ(listener.events.size(), c.listenerHears ? 1u : 0u) << c.emotion;
    }
    // Holds "grin" once, from the last round, since each round clears the list before it reports.
    EXPECT_EQ(controller().smileys, std::vector<std::u16string>{u"grin"});

    // Stopping, stopped and annotations go the same way; annotations only for emotions.
    listener.events.clear();
    relay(0)->emotionStopping(7, ExperiencePilotA, nullptr);
    relay(0)->emotionStopped(7, ExperiencePilotA, nullptr);
    relay(0)->emotionAnnotation(7, ExperiencePilotA, 0, u"note");
    relay(0)->emotionAnnotation(ExperienceEmotionSmiley, ExperiencePilotA, 0, u"note");
    // Four calls leave three lines: the annotation carrying the smiley value is the one that is
    // not heard.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"stopping 0 7", "stopped 0 7", "annotation 0 7"}));

    // Reports look at the camera choice again afterwards, except annotations and camera cuts.
    ExperienceCameras& cameras = two.sob.framework->cameras();
    // The emotionStopped report above asks for a new camera choice as well. Beginning a sequence
    // first takes that request down, so the false result below speaks for the annotation and the
    // cut alone.
    cameras.beginCameraSequence();
    relay(0)->emotionAnnotation(7, ExperiencePilotA, 0, u"note");
    relay(0)->looksChangeCameraCut(1);
    EXPECT_FALSE(cameras.reevaluation());
    relay(0)->emotionStopped(7, ExperiencePilotA, nullptr);
    EXPECT_TRUE(cameras.reevaluation());
}

TEST_F(ExperienceSlotRelayTest, WhileTheJoinRunsOnlyTheUnviewableTargetIsPassedOn)
{
    // Seated from two steps on, the join blur still running a few steps later.
    seat(0, ExperiencePilotB, 6);
    // The drops below prove nothing unless the join is still running, so the test ends here if it
    // is not.
    ASSERT_TRUE(two.sob.framework->slot(0)->joining());
    controller().events.clear();
    relay(0)->lookAtChanged(ExperiencePilotA);
    relay(0)->mouseIdle();
    relay(0)->emotionStarting(5, ExperiencePilotA, nullptr);
    relay(0)->emotionRequested(5, ExperiencePilotB);
    relay(0)->looksChangeCameraCut(2);
    EXPECT_TRUE(controller().events.empty());
    relay(0)->targetNotViewable(ExperiencePilotA);
    EXPECT_EQ(controller().only("cannotView").size(), 1u);
    // Emotion 5 would be heard by the listener outside a join, so the empty list shows that the
    // drop covers the listener too.
    EXPECT_TRUE(listener.events.empty());

    two.steps(40);
    ASSERT_FALSE(two.sob.framework->slot(0)->joining());
    // Removes what the join itself logged during the 40 steps, since the comparison below is
    // against the whole list.
    controller().events.clear();
    relay(0)->lookAtChanged(ExperiencePilotA);
    relay(0)->mouseIdle();
    relay(0)->emotionRequested(5, ExperiencePilotB);
    relay(0)->emotionRequested(5, ExperiencePilotA) ;  // Ann sits nowhere: not passed on
    relay(0)->looksChangeCameraCut(2);
    const std::string bob = std::to_string(ExperiencePilotB);
    // Comparing the whole list also proves that the request for Ann left no fifth line. No step
    // runs between the reports and this check, so two.now() is the step stamped on them. The
    // mouseIdle line carries no slot or avatar.
    EXPECT_EQ(controller().events, (std::vector<std::string>{"lookAt 0 " + bob + " pilot @" + std::to_string(two.now()),
                                                             "mouseIdle @" + std::to_string(two.now()),
                                                             "emotion 0 " + bob + " pilot @" + std::to_string(two.now()),
                                                             "cameraCut 0 " + bob + " pilot @" + std::to_string(two.now())}));
}

TEST_F(ExperienceSlotRelayTest, TheEmoticonFileIsLoadedForTheRidersSkeletonAndParsedFromIt)
{
    FakeEmoticonManager manager;
    environment.env->setVariable(EmoticonAssetManagerEnvName(), &manager);
    FakeAnimationEvents log;
    SkeletonNames names(&log, u"skelF");
    // The name source has to be on the rider before the load, as the file name begins with the
    // skeleton it supplies.
    two.world.rider(ExperiencePilotB)->names = &names;
    seat(0, ExperiencePilotB);
    ExperienceSlot* s = two.sob.framework->slot(0);
    EXPECT_TRUE(manager.names.empty()) << "no file named yet";

    two.sob.framework->setSlotEmoticonFileName(0, u"", u"faces");
    // An empty category falls back to "experience", which is why that word appears in the loaded
    // name.
    EXPECT_EQ(s->emoticonCategory(), u"experience");
    EXPECT_TRUE(s->emoticonPending());
    // Naming the file only marks the load as pending; the next step carries it out.
    two.steps(1);
    EXPECT_FALSE(s->emoticonPending());
    EXPECT_EQ(manager.names, std::vector<std::u16string>{u"skelF/experience/faces"});
    // The fake table knows its own name plus ":)", so a hit proves that the relay searches the
    // table loaded for this skeleton.
    EXPECT_NE(relay(0)->findEmoticon(u"skelF/experience/faces:)", 0, false), nullptr);
    EXPECT_EQ(relay(0)->findEmoticon(u":(", 0, false), nullptr);

    // A missing manager, or a skeleton without emoticon names, keeps the loaded table.
    environment.env->setVariable(EmoticonAssetManagerEnvName(), nullptr);
    // The two reloads fail for different reasons: here the manager is absent, and in the next one
    // the manager is back but the skeleton gives no name.
    s->loadEmoticon();
    names.named = false;
    environment.env->setVariable(EmoticonAssetManagerEnvName(), &manager);
    s->loadEmoticon();
    EXPECT_EQ(s->emoticon(), manager.tables[0].get());
    EXPECT_NE(relay(0)->findEmoticon(u"skelF/experience/faces:)", 0, false), nullptr);

    // A new file name lets the old table go at once; until it loads, nothing parses.
    two.sob.framework->setSlotEmoticonFileName(0, u"party", u"hats");
    // No step has run since the new name was set, so the release comes from the setter and does
    // not wait for the new load.
    EXPECT_EQ(manager.tables[0]->releases, 1);
    EXPECT_EQ(relay(0)->findEmoticon(u"skelF/experience/faces:)", 0, false), nullptr);
    // The manager is local to this test and the environment outlives it, so the variable must not
    // keep pointing at it.
    environment.env->setVariable(EmoticonAssetManagerEnvName(), nullptr);
}

// A seat that accepts a rider loads its emoticon file for that rider's skeleton ahead of the join.
TEST_F(ExperienceSlotRelayTest, AcceptingARiderLoadsTheEmoticonFileForItsSkeleton)
{
    FakeEmoticonManager manager;
    environment.env->setVariable(EmoticonAssetManagerEnvName(), &manager);
    FakeAnimationEvents log;
    SkeletonNames names(&log, u"skelM");
    two.world.rider(ExperiencePilotA)->names = &names;
    two.sob.framework->setSlotEmoticonFileName(0, u"party", u"hats");
    ExperienceSlot* s = two.sob.framework->slot(0);
    // With nobody seated, the skeleton can come only from the rider passed to acceptsRider.
    ASSERT_EQ(s->riderDoid(), 0u);
    // This query has a side effect: accepting the rider also loads the emoticon table, without a
    // step in between.
    EXPECT_TRUE(s->acceptsRider(two.now(), two.world.riderOf(ExperiencePilotA)));
    // Exactly one load is expected, and the ASSERT guards the use of tables[0] below.
    ASSERT_EQ(manager.names, std::vector<std::u16string>{u"skelM/party/hats"});
    EXPECT_EQ(s->emoticon(), manager.tables[0].get());
    // The table goes before its manager.
    two.sob.framework->setSlotEmoticonFileName(0, u"", u"");
    // Setting an empty file name releases the loaded table at once, while the manager that owns it
    // is still alive.
    EXPECT_EQ(manager.tables[0]->releases, 1);
    environment.env->setVariable(EmoticonAssetManagerEnvName(), nullptr);
}

TEST_F(ExperienceSlotRelayTest, AnimationAndEmoticonNamesTakeTheirDefaultsAndAreCut)
{
    ExperienceSlot* s = two.sob.framework->slot(2);
    two.sob.framework->setSlotJoinAnimName(2, u"", u"hop");
    // An empty prefix becomes "av", while the given name is kept.
    EXPECT_EQ(s->joinAnimPrefix(), u"av");
    EXPECT_EQ(s->joinAnimName(), u"hop");
    const std::u16string longName(100, u'x');
    two.sob.framework->setSlotLeaveAnimName(2, u"pre", longName.c_str());
    EXPECT_EQ(s->leaveAnimPrefix(), u"pre");
    // A name of 100 units is cut to its first 63 and not refused.
    EXPECT_EQ(s->leaveAnimName(), std::u16string(63, u'x'));
    two.sob.framework->setSlotEmoticonFileName(9, u"x", u"y");  // no such slot: nothing happens
    two.sob.framework->suppressSmileyGestures(2, true);
    EXPECT_TRUE(s->suppressSmileyGestures());
}

}  // namespace
