// Cursor preferences and cruise control over a map store, the real message manager and a
// recording system-message sender.
#include "GuiMan/GuiManCursorPreferenceManager.h"

#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "RecordingXmlServices.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManMessageManager.h"
#include "Ui/PiUiWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SentMessages final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int, const WChar* text) override
    {
        sent.push_back(std::to_string(target) + ": " + NarrowText(text));
    }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sendSysMesg(target, type, text);
    }
    std::vector<std::string> sent;
};

struct View final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
};

struct ModeListener final : PixGuiManCursorPreferenceListener
{
    void onCursorModeChanged(int mode) override { changed.push_back(mode); }
    void onCursorModeAnswered(int mode) override { answered.push_back(mode); }
    std::vector<int> changed, answered;
};

// What a pending message's text looks like in the message bar's data.
const std::string kActionModeText =
    "*NO DATA*: System Message: In Action Mode you must hold the Ctrl key to see the cursor.";

class CursorPreferenceTest : public ::testing::Test
{
protected:
    CursorPreferenceTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        SetAvCustManager(env, &avcust);
        SetSysMesgSender(env, &sender);
        SetViewportWindow(env, &view);
        // Only its presence is asked for.
        SetGuiWindowManager(env, reinterpret_cast<PiGuiWindowManager*>(&windowManagerToken));
        SetVersionedXmlServiceMan(env, &xml);
        messages = NewGuiManMessageManager();
        messages->setEnvironment(env);
        messages->setRunMode(RunModeOperating);
        prefs.setEnvironment(env);
        prefs.setMessageManager(messages->messageManager());
    }
    ~CursorPreferenceTest() override
    {
        prefs.clearRequests();
        messages->deleteMe();
        store->deleteMe();
    }

    // The pilot's store loads with the values.
    void login(std::map<std::string, std::string> values)
    {
        avcust.values = std::move(values);
        prefs.setPilotDoid(42);
        ASSERT_EQ(avcust.name, "GuiManResources");
        avcust.ready();
    }
    // Ids of the confirmations on the message bar since the last call.
    std::string barData() { return xml.fetch(); }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    MapAvCustStore avcust;
    SentMessages sender;
    View view;
    int windowManagerToken = 0;
    RecordingXmlServices xml;
    GuiManMessageManager* messages;
    GuiManCursorPreferenceManager prefs;
};

TEST_F(CursorPreferenceTest, ActionModeTakesEffectOnlyAfterOkOnTheMessageBar)
{
    login({{"actionmode", "off"}});
    EXPECT_EQ(prefs.cursorMode(), 2);
    prefs.setDefaultCursorMode(1);
    EXPECT_EQ(prefs.cursorMode(), 2);
    const std::string data = barData();
    EXPECT_NE(data.find("<Text>" + kActionModeText + "</Text>"), std::string::npos) << data;
    // The buttons are the shared words (whose text an earlier case's data may have set).
    EXPECT_NE(data.find("<Button0>" + NarrowText(GuiConstantsCommonWordOk.text()) + "</Button0><Button1>" +
                        NarrowText(GuiConstantsCommonWordCancel.text()) + "</Button1>"),
              std::string::npos)
        << data;
    EXPECT_NE(data.find("<Id>1</Id>"), std::string::npos);
    EXPECT_FALSE(messages->messageManager()->respondToMessage(1, 0));
    EXPECT_EQ(prefs.cursorMode(), 1);
    EXPECT_EQ(avcust.values["actionMode"], "on");
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(CursorPreferenceTest, CancelOnTheConfirmationStoresActionModeOff)
{
    login({});
    ModeListener listener;
    prefs.setDefaultCursorMode(1);
    messages->messageManager()->respondToMessage(1, 1);
    EXPECT_EQ(prefs.cursorMode(), 2);
    EXPECT_EQ(prefs.defaultCursorMode(), 2);
    EXPECT_EQ(avcust.values["actionMode"], "off");
    // No preference of priority 7 is left to confirm.
    prefs.addCursorPreferenceUser(&listener, 2, 3, nullptr);
    EXPECT_EQ(listener.changed, (std::vector<int>{2}));
}

struct PriorityCase
{
    const char* name;
    bool confirmDefault;             // the default Action Mode preference is answered Ok first
    std::vector<std::pair<int, int>> users;  // mode, priority
    int expected;
};

class CursorPriority : public CursorPreferenceTest, public ::testing::WithParamInterface<PriorityCase>
{
};

TEST_P(CursorPriority, TheLowestPriorityNumberWins)
{
    const PriorityCase& c = GetParam();
    login({});
    prefs.setDefaultCursorMode(1);
    if (c.confirmDefault)
        messages->messageManager()->respondToMessage(1, 0);
    std::vector<ModeListener> listeners(c.users.size());
    for (size_t i = 0; i < c.users.size(); ++i)
        prefs.addCursorPreferenceUser(&listeners[i], c.users[i].first, c.users[i].second, nullptr);
    EXPECT_EQ(prefs.cursorMode(), c.expected);
    for (size_t i = 0; i < c.users.size(); ++i) {
        ASSERT_FALSE(listeners[i].changed.empty());
        EXPECT_EQ(listeners[i].changed.back(), c.expected) << i;
    }
    for (ModeListener& l : listeners)
        prefs.removeCursorPreferenceUser(&l);
    EXPECT_EQ(prefs.cursorMode(), c.confirmDefault ? 1 : 2);
}

const PriorityCase kPriorities[] = {
    {"unconfirmed_default_leaves_free_cursor", false, {}, 2},
    {"confirmed_default_gives_action_mode", true, {}, 1},
    {"priority_1_free_beats_default_action_mode", true, {{2, 1}}, 2},
    {"priority_9_free_loses_to_default_action_mode", true, {{2, 9}}, 1},
    {"first_of_two_low_priorities_wins", true, {{2, 3}, {2, 1}}, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, CursorPriority, ::testing::ValuesIn(kPriorities),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CursorPreferenceTest, AStoredActionModeIsConfirmedAgainAtLoad)
{
    login({{"actionMode", "on"}});
    EXPECT_EQ(prefs.defaultCursorMode(), 1);
    EXPECT_NE(barData().find(kActionModeText), std::string::npos);
    EXPECT_EQ(prefs.cursorMode(), 2);
    messages->messageManager()->respondToMessage(1, 0);
    EXPECT_EQ(prefs.cursorMode(), 1);
}

// Action Mode is the pilot's: a logout returns the free cursor without storing "off", and the
// next pilot starts with it until his own store has loaded.
TEST_F(CursorPreferenceTest, APilotChangeReturnsTheFreeCursorAndKeepsTheStoredActionMode)
{
    login({{"actionMode", "on"}});
    messages->messageManager()->respondToMessage(1, 0);
    ASSERT_EQ(prefs.cursorMode(), 1);
    prefs.setPilotDoid(0);
    EXPECT_EQ(prefs.cursorMode(), 2);
    EXPECT_EQ(prefs.defaultCursorMode(), 2);
    EXPECT_EQ(avcust.values["actionMode"], "on");
    // Another pilot whose store has not answered yet.
    avcust.values = {{"actionMode", "on"}};
    prefs.setPilotDoid(43);
    EXPECT_EQ(prefs.cursorMode(), 2);
    // His stored Action Mode is confirmed again once the store answers.
    avcust.ready();
    EXPECT_EQ(prefs.defaultCursorMode(), 1);
    EXPECT_EQ(prefs.cursorMode(), 2);
}

TEST_F(CursorPreferenceTest, WithoutWindowsTheConfirmationIsNotPostedAndLogged)
{
    SetViewportWindow(env, nullptr);
    TestLogCapture log(u"GuiMan");
    login({});
    prefs.setDefaultCursorMode(1);
    EXPECT_TRUE(log.has(u"GuiManCursorPreferenceManager::openDialog no UiWindow/WindowManager; can't open alert dialog\n"));
    EXPECT_EQ(barData(), "");
    EXPECT_EQ(prefs.cursorMode(), 2);
}

struct CruiseCase
{
    bool allowed;
    const char* message;
};

class CruiseAtLoad : public CursorPreferenceTest, public ::testing::WithParamInterface<CruiseCase>
{
};

TEST_P(CruiseAtLoad, AStoredCruiseControlIsSwitchedOffWithItsMessage)
{
    prefs.setCruiseControlAllowed(GetParam().allowed);
    login({{"cruiseControlEnable", "true"}});
    EXPECT_FALSE(prefs.cruiseControl());
    EXPECT_EQ(avcust.values["cruiseControlEnable"], "false");
    EXPECT_EQ(sender.sent, (std::vector<std::string>{std::string("42: *NO DATA*: ") + GetParam().message}));
}

INSTANTIATE_TEST_SUITE_P(Allowed, CruiseAtLoad,
                         ::testing::Values(CruiseCase{true, "System Message: Cruise Control is now off. Press the up arrow to resume."},
                                           CruiseCase{false, "System Message: Cruise Control is now disabled."}));

TEST_F(CursorPreferenceTest, CruiseControlNeedsTheStoreAndFollowsThePreference)
{
    prefs.setCruiseControl(true);
    EXPECT_FALSE(prefs.cruiseControl());
    prefs.setCruiseControlAllowed(true);
    login({});
    prefs.setCruiseControl(true);
    EXPECT_TRUE(prefs.cruiseControl());
    EXPECT_EQ(avcust.values["cruiseControlEnable"], "true");
    prefs.setCruiseControlAllowed(false);
    EXPECT_FALSE(prefs.cruiseControl());
    EXPECT_EQ(sender.sent, (std::vector<std::string>{
                               "42: *NO DATA*: System Message: Cruise Control is now on. Press the down arrow to stop.",
                               "42: *NO DATA*: System Message: Cruise Control is now disabled."}));
}

TEST_F(CursorPreferenceTest, WithoutAPilotNothingIsAdded)
{
    ModeListener listener;
    prefs.addCursorPreferenceUser(&listener, 1, 1, nullptr);
    EXPECT_TRUE(listener.changed.empty());
    EXPECT_EQ(prefs.cursorMode(), 2);
}

} // namespace

namespace {

// Holds nothing on the heap: its domain ends without its destructor running.
struct CountingListener final : PixGuiManCursorPreferenceListener
{
    void onCursorModeChanged(int mode) override
    {
        ++changes;
        last = mode;
    }
    void onCursorModeAnswered(int) override {}
    int changes = 0;
    int last = 0;
};

TEST_F(CursorPreferenceTest, AUserWhoseDomainEndsLeavesTheRanking)
{
    login({});
    prefs.setDefaultCursorMode(1);
    messages->messageManager()->respondToMessage(1, 0);
    ASSERT_EQ(prefs.cursorMode(), 1);
    // A free cursor asked for with priority 1 wins until its user's domain ends.
    ObjectInOwnDomain<CountingListener> doomed;
    ModeListener kept;
    prefs.addCursorPreferenceUser(doomed.object, 2, 1, nullptr);
    prefs.addCursorPreferenceUser(&kept, 2, 9, nullptr);
    EXPECT_EQ(prefs.cursorMode(), 2);
    doomed.end();
    EXPECT_EQ(prefs.cursorMode(), 1);
    EXPECT_EQ(kept.changed.back(), 1);
    // Removing the dead user later changes nothing.
    prefs.removeCursorPreferenceUser(doomed.object);
    EXPECT_EQ(prefs.cursorMode(), 1);
    prefs.removeCursorPreferenceUser(&kept);
}

} // namespace
