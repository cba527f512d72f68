// The help tips: one at a time through the highlight manager, counted per user in the pilot's
// store, kept away for 15 minutes once closed, and reset when tips are turned on again.
#include "Label/LabelHelperTagManager1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Label/PixLabelObjectHighlights.h"
#include "Ui/PiUiWindow.h"
#include "ZamtaCore/HashFunctions.h"

#include "FakeClientPreferences.h"
#include "MapAvCustStore.h"
#include "RecordingLabelHighlights.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace {

// Drives LabelHelperTagManager1 against fakes for the store, the highlights, the preferences and
// the window, on a virtual clock the tests advance. The fixture publishes the fakes in the
// environment before it starts the manager and sets the pilot. Tests then queue tips, and a step
// puts the front one up once the store is ready; closing it, its timer, a move or the preference
// takes it down again. A key of -1 means no tip: none is showing, or the request was refused.
class Viewport final : public PiUiWindow
{
public:
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return 1024; }
    int clientHeight() override { return 768; }
};

StringId Id(const char16_t* text)
{
    return GetStringId(text);
}

class LabelHelperTagManagerTest : public ::testing::Test
{
protected:
    LabelHelperTagManagerTest()
    {
        env = henv->environment();
        env->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&store), true);
        env->setVariable(StringId(LabelObjectHighlightsEnvName), static_cast<PixLabelObjectHighlights*>(&highlights),
                         true);
        env->setVariable(StringId(EventQueueEnvName), vq.queue(), true);
        SetClientPreferencesManager(env, &preferences);
        SetViewportWindow(env, &viewport);
        preferences.values["ShowTips"] = "1";
        tips.setEnvironment(env);
        tips.start();
        tips.setPilotDoid(42);
    }
    ~LabelHelperTagManagerTest() override
    {
        // The member tips outlives this body, so it must let go of the environment before deleteMe
        // ends it.
        tips.stop();
        tips.setEnvironment(nullptr);
        henv->deleteMe();
    }
    // Steps at the given time from the start.
    void stepAt(double seconds)
    {
        // The clock starts at 1000, so the bracket is the time gone by and only the difference is
        // advanced: at 1001, stepAt(3.0) moves on by 2 s. Times within a test must not go back.
        // Timers that fall due run during the advance, before the step.
        vq.advance(seconds - (vq.clock.time() - 1000.0));
        tips.step();
    }
    std::string counter(const char16_t* name) { return std::to_string(tips.showings(Id(name))); }

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = nullptr;
    VirtualQueue vq;
    MapAvCustStore store;
    RecordingLabelHighlights highlights;
    FakeClientPreferences preferences;
    Viewport viewport;
    // Being declared last, it is destroyed first, while the fakes it works with still exist.
    LabelHelperTagManager1 tips;
};

// A request made before the store is ready still gets its key, the first being 0, but a step shows
// nothing until the store can tell how often the tip was seen.
TEST_F(LabelHelperTagManagerTest, TheFaceIsPublishedAndTipsWaitForTheStore)
{
    EXPECT_EQ(GetLabelHelperTagManager(env), &tips);
    EXPECT_EQ(store.name, "LabelHelperTagManager.conf");
    const int key = tips.showHelperTag(Id(u"Walk with the arrow keys."), -1.0);
    EXPECT_EQ(key, 0);
    stepAt(1.0);
    EXPECT_EQ(tips.currentKey(), -1);
    EXPECT_TRUE(highlights.calls.empty());
    store.ready();
    stepAt(2.0);
    EXPECT_EQ(tips.currentKey(), key);
    EXPECT_EQ(highlights.calls, std::vector<std::string>{"add helper"});
    int x = 0, y = 0;
    ASSERT_TRUE(tips.screenAnchor(&x, &y));
    EXPECT_EQ(x, 115);
    EXPECT_EQ(y, 768 - 300);
    EXPECT_EQ(tips.title(1), Id(u"Walk with the arrow keys."));
    EXPECT_TRUE(tips.title(0).isNull());
}

TEST_F(LabelHelperTagManagerTest, TwoRequestsQueueOneTagAndClosingCountsIt)
{
    store.ready();
    const int key = tips.showHelperTag(Id(u"Tip A"), -1.0);
    EXPECT_EQ(tips.showHelperTag(Id(u"Tip A"), 5.0), key);
    EXPECT_EQ(tips.queuedKeys(), std::list<int>{key});
    stepAt(1.0);
    ASSERT_EQ(tips.currentKey(), key);
    // The three choices; "Don't Show Again" only for tips shown more than once.
    bool shown = false;
    EXPECT_EQ(tips.numInteractions(nullptr), 3);
    EXPECT_EQ(tips.interaction(0, nullptr, &shown), GuiConstantsCommonWordCloseThisTip.stringId());
    EXPECT_TRUE(shown);
    EXPECT_EQ(tips.interaction(1, nullptr, &shown), GuiConstantsCommonWordDontShowAgain.stringId());
    EXPECT_FALSE(shown);
    EXPECT_NE(std::u16string(tips.interaction(2, nullptr, &shown).chars()).find(u"CommonWord: Hide All Tips"),
              std::u16string::npos);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(tips.interaction(3, nullptr, &shown).isNull());
    EXPECT_FALSE(shown);

    EXPECT_TRUE(tips.executeNthInteraction(0, nullptr));
    EXPECT_EQ(counter(u"Tip A"), "1");
    EXPECT_EQ(store.saves, 1);
    stepAt(2.0);
    EXPECT_EQ(tips.currentKey(), -1);
    EXPECT_TRUE(tips.queuedKeys().empty());
    EXPECT_EQ(highlights.calls, (std::vector<std::string>{"add helper", "remove"}));
    // Seen as often as it may be: never again for this user.
    EXPECT_EQ(tips.showHelperTag(Id(u"Tip A"), -1.0), -1);
    // 2000 s is well past the 900 s wait, so the refusal comes from the count: without
    // setHelperTagLimit one counted showing is all a tip gets.
    stepAt(2000.0);
    EXPECT_EQ(tips.showHelperTag(Id(u"Tip A"), -1.0), -1);
}

TEST_F(LabelHelperTagManagerTest, DontShowAgainStoresTheLimit)
{
    store.ready();
    const int key = tips.showHelperTag(Id(u"Tip C"), -1.0);
    // With a limit of 3 the second choice is offered, and taking it lifts the count from 0
    // straight to 3.
    tips.setHelperTagLimit(key, Id(u"Tip C"), 3);
    stepAt(1.0);
    bool shown = false;
    tips.interaction(1, nullptr, &shown);
    EXPECT_TRUE(shown);
    tips.executeNthInteraction(1, nullptr);
    EXPECT_EQ(counter(u"Tip C"), "3");
    stepAt(2.0);
    EXPECT_EQ(tips.currentKey(), -1);
    // A limit the tip has reached removes it from the queue at once.
    const int again = tips.addHelperTag(u"Tip D");
    tips.executeNthInteraction(0, nullptr);
    EXPECT_EQ(tips.queuedKeys(), std::list<int>{again});
    // The name picks the counter to check, here Tip C's. It stands at 3 and meets the limit, so
    // Tip D goes although it was never shown.
    tips.setHelperTagLimit(again, Id(u"Tip C"), 3);
    EXPECT_TRUE(tips.queuedKeys().empty());
}

TEST_F(LabelHelperTagManagerTest, ATimedTipGoesUncountedAndTheNextWaitsThreeSeconds)
{
    store.ready();
    const int timed = tips.showHelperTag(Id(u"Timed"), 10.0);
    const int next = tips.showHelperTag(Id(u"Next"), -1.0);
    stepAt(0.0);
    ASSERT_EQ(tips.currentKey(), timed);
    stepAt(9.9);
    EXPECT_EQ(tips.currentKey(), timed);
    vq.advance(0.2);  // 10.1 s: the timer took it down
    EXPECT_EQ(tips.currentKey(), -1);
    EXPECT_EQ(tips.queuedKeys(), std::list<int>{next});
    EXPECT_EQ(counter(u"Timed"), "0");
    // The wait runs from the removal at about 10 s: 12.9 is too early, and 13.2 is late enough
    // even when counted from 10.1.
    stepAt(12.9);
    EXPECT_EQ(tips.currentKey(), -1);
    stepAt(13.2);
    EXPECT_EQ(tips.currentKey(), next);
    // Taken down by its timer, the tip stays away for 900 seconds.
    EXPECT_EQ(tips.showHelperTag(Id(u"Timed"), -1.0), -1);
    // 910.5 s is past the wait whether it began at 10.0 or 10.1. The count is still 0, so the tip
    // may return.
    stepAt(10.0 + 900.5);
    EXPECT_NE(tips.showHelperTag(Id(u"Timed"), -1.0), -1);
}

TEST_F(LabelHelperTagManagerTest, MovingTheCurrentTipShowsItAgainAtOnce)
{
    store.ready();
    const int key = tips.addHelperTag(u"Moving");
    tips.addHelperTag(u"Other");
    stepAt(0.0);
    ASSERT_EQ(tips.currentKey(), key);
    // Moving the tip on show takes it down and puts it back in front of Other; the step 0.1 s
    // later shows it at the new place without the three-second wait.
    tips.placeHelperTag(key, 50.0f, 60.0f);
    EXPECT_EQ(tips.currentKey(), -1);
    EXPECT_EQ(tips.queuedKeys().front(), key);
    stepAt(0.1);
    EXPECT_EQ(tips.currentKey(), key);
    int x = 0, y = 0;
    tips.screenAnchor(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
    // The same place again changes nothing.
    tips.moveHelperTag(key, 50, 60);
    EXPECT_EQ(tips.currentKey(), key);
    EXPECT_EQ(highlights.calls, (std::vector<std::string>{"add helper", "remove", "add helper"}));
}

TEST_F(LabelHelperTagManagerTest, ShowTipsOffAndOnResetsTheCounters)
{
    store.ready();
    const int key = tips.addHelperTag(u"Counted");
    stepAt(0.0);
    tips.executeNthInteraction(0, nullptr);
    stepAt(1.0);
    tips.addHelperTag(u"Queued");
    EXPECT_EQ(counter(u"Counted"), "1");
    // "Hide All Tips" writes the preference; its notification turns tips off.
    EXPECT_TRUE(tips.executeNthInteraction(2, nullptr));
    EXPECT_EQ(preferences.writes.back(), "ShowTips=0");
    preferences.change("ShowTips", "0");
    EXPECT_FALSE(tips.showTips());
    EXPECT_TRUE(tips.queuedKeys().empty());
    EXPECT_EQ(tips.addHelperTag(u"Queued"), -1);
    const int saves = store.saves;
    preferences.change("ShowTips", "1");
    EXPECT_EQ(store.saves, saves + 1);
    EXPECT_EQ(counter(u"Counted"), "0");
    // The clock is still at 1 s, so the reset has lifted the 900 s wait as well as the count.
    const int shown = tips.addHelperTag(u"Counted");
    EXPECT_NE(shown, -1);
    EXPECT_NE(shown, key);
}

TEST_F(LabelHelperTagManagerTest, TurningTipsOnBeforeTheStoreLoadsIsLogged)
{
    preferences.change("ShowTips", "0");
    // The capture starts once tips are off, so the one line expected comes from turning them on.
    TestLogCapture log(u"Label");
    preferences.change("ShowTips", "1");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"Tried to clear permanent storage but avCustResource was not ready");
}

// The longest name accepted is one unit shorter than AvCustResourceTextUnits; at the full size one
// line is logged and nothing is queued.
TEST_F(LabelHelperTagManagerTest, ATipNameTheStoreCannotHoldIsRefused)
{
    store.ready();
    TestLogCapture log(u"Label");
    EXPECT_EQ(tips.addHelperTag(std::u16string(AvCustResourceTextUnits, u'x').c_str()), -1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(tips.queuedKeys().empty());
    EXPECT_NE(tips.addHelperTag(std::u16string(AvCustResourceTextUnits - 1, u'x').c_str()), -1);
}

// Every probe slot of a name held by other names: the tip is neither counted nor stored, and the
// probe ends after the table's size.
TEST_F(LabelHelperTagManagerTest, TheProbeForAFreeSlotStops)
{
    store.ready();
    const StringId name = Id(u"Crowded");
    // This must repeat the manager's own hash, seed included, or the loop below would fill the
    // wrong slots.
    const s32 h = static_cast<s32>(StringHashPortable(name.chars(), 7));
    // Fills the 128 slots from the hash onwards. The sum is unsigned because a signed one could
    // overflow: after 2147483647 comes -2147483648.
    for (int i = 0; i < 128; ++i)
        store.values[std::to_string(static_cast<s32>(static_cast<u32>(h) + static_cast<u32>(i))) + "-String"] = "other";
    TestLogCapture log(u"Label");
    EXPECT_EQ(tips.showings(name), 0);
    EXPECT_FALSE(log.lines.empty());
    // With no slot to write to, closing the tip must add no entry to the store.
    const size_t before = store.values.size();
    const int key = tips.showHelperTag(name, -1.0);
    stepAt(0.0);
    ASSERT_EQ(tips.currentKey(), key);
    tips.executeNthInteraction(0, nullptr);
    EXPECT_EQ(store.values.size(), before);
}

} // namespace
