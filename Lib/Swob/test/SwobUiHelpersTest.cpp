// The vehicle and tool UI helpers driven with scripted UI events: their key tables, the held keys
// and their release rules, cruise control, the tool's action key and cursor preference, and the
// log lines of engaging.
#include "Swob/SwobToolUiHelper.h"
#include "Swob/SwobVehicleUiHelper.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "RecordingCursorPreferences.h"
#include "RecordingWobUiEvents.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Mouse button events reuse value0 for pressed or released, so this is only for key events, where
// the state is in the type.
UiEvent Key(bool down, s32 code)
{
    UiEvent e;
    e.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
    e.value0 = code;
    return e;
}

// Keeps each callback as text in one list, so a test can check the order and number of calls as
// well as which came. A key release adds " up", and the right button adds " (right)".
struct VehicleUser final : PixSwobVehicleUiHelperUser
{
    void onPointerEvent(bool pressed, bool left) override
    {
        calls.push_back(std::string(pressed ? "pointer down" : "pointer up") + (left ? "" : " (right)"));
    }
    void onForwardKey(bool down) override { calls.push_back(down ? "forward" : "forward up"); }
    void onBackKey(bool down) override { calls.push_back(down ? "back" : "back up"); }
    void onLeftKey(bool down) override { calls.push_back(down ? "left" : "left up"); }
    void onRightKey(bool down) override { calls.push_back(down ? "right" : "right up"); }
    void onBindingsGranted(bool granted) override { calls.push_back(granted ? "granted" : "not granted"); }
    void onActionKey() override { calls.push_back("action"); }
    void onAlternateActionKey() override { calls.push_back("alternate action"); }
    void onControlGained() override { calls.push_back("gained"); }
    void onControlLost() override { calls.push_back("lost"); }
    void onActivated() override { calls.push_back("activated"); }
    std::vector<std::string> calls;
};

// The constructor runs the whole sequence up to granted bindings, so each test starts with an
// engaged, activated helper and with calls already in user.calls. Tests that look at later calls
// compare the last entry or clear the list first.
class SwobVehicleUiHelperTest : public ::testing::Test
{
protected:
    SwobVehicleUiHelperTest()
    {
        // The cruise control and clock are in the environment before the helper gets it, so it
        // finds them whether it looks them up at once or later.
        SetGuiManCruiseControlMan(store->environment(), &cruise);
        SetEventTimeClock(store->environment(), &clock);
        helper.setUser(&user);
        helper.setEnvironment(store->environment());
        helper.setInputState(&input);
        helper.setAlternateAction(false);
        helper.startOperating();
        helper.engage(&manager);
        manager.grantAll();
    }
    // This body runs before the members are destroyed, so the store is gone by the time the helper
    // is. The helper's destructor must therefore not use the environment.
    ~SwobVehicleUiHelperTest() override { store->deleteMe(); }
    void send(bool down, s32 code)
    {
        UiEvent e = Key(down, code);
        helper.eventSink()->onUiEvent(e);
    }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    RecordingCruiseControl cruise;
    VirtualClock clock{100.0};
    SettableUiInputState input;
    RecordingWobUiEventManager manager;
    VehicleUser user;
    // Declared last so that it is destroyed first, while the user, input state and manager it
    // points to still exist.
    SwobVehicleUiHelper helper;
};

TEST_F(SwobVehicleUiHelperTest, KeyTableByModeAndEnabling)
{
    struct Case
    {
        bool enabled;
        s32 cruiseMode;
        bool alternate;
        s32 level;
        s32 count;
    };
    // The counts add up from parts: 18 bindings come with enabling, one more with a non-zero
    // cruise mode, and one more with the alternate action, so {true, 2, true} gives 18 + 1 + 1 =
    // 20. A disabled helper loses the 18 and keeps the action binding. The level changes no count.
    const Case cases[] = {{true, 2, false, 4, 19}, {true, 0, false, 4, 18}, {true, 2, true, 4, 20},
                          {false, 2, false, 4, 1}, {false, 0, false, 4, 0}, {true, 0, false, 6, 18}};
    for (const Case& c : cases) {
        // A fresh helper with no environment, user or manager: startOperating alone is enough to
        // build the table from the settings made before it.
        SwobVehicleUiHelper h;
        h.setCruiseMode(c.cruiseMode);
        h.setAlternateAction(c.alternate);
        h.setLevel(c.level);
        h.setEnabled(c.enabled);
        h.startOperating();
        const WobUiKeyTable& t = h.keyTable();
        SCOPED_TRACE(testing::Message() << c.enabled << " mode " << c.cruiseMode << " alt " << c.alternate);
        EXPECT_EQ(t.count, c.count);
        EXPECT_EQ(t.source, h.uiSource());
        // Key 174 is bound only for a cruise mode or the alternate action.
        int actionBindings = 0;
        for (s32 i = 0; i < t.count; ++i) {
            actionBindings += t.bindings[i].keyCode == SwobKeyAction ? 1 : 0;
            EXPECT_EQ(t.bindings[i].level, c.level);
        }
        // The two reasons add up rather than share a binding: cruise mode 2 with the alternate
        // action expects key 174 twice in the table.
        EXPECT_EQ(actionBindings, (c.cruiseMode != 0 ? 1 : 0) + (c.alternate ? 1 : 0));
        if (c.enabled) {
            EXPECT_EQ(t.bindings[0].keyCode, SwobKeyAltForward);
            EXPECT_EQ(t.bindings[0].eventType, UiEventTypeKeyDown);
            EXPECT_EQ(t.bindings[15].keyCode, SwobKeyRight);
            EXPECT_EQ(t.bindings[15].eventType, UiEventTypeKeyUp);
            EXPECT_EQ(t.bindings[16].category, 0);
        }
    }
}

TEST_F(SwobVehicleUiHelperTest, GrantedBindingsActivateOnceAndHeldKeysAnswer)
{
    // Both calls come from the grantAll in the fixture's constructor. The extra parentheses keep
    // the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(user.calls, (std::vector<std::string>{"granted", "activated"}));
    send(true, SwobKeyLeft);
    EXPECT_TRUE(helper.leftHeld());
    // No event is sent here, only the input state changes. The same held key moves from the plain
    // answer to the alternate one, so shift is read when the question is asked and not when the
    // key went down.
    input.shift = true;
    EXPECT_FALSE(helper.leftHeld());
    EXPECT_TRUE(helper.alternateLeftHeld());
    input.shift = false;
    // The key was never released, yet it stops counting as held once its binding is no longer
    // granted.
    manager.grantAll(false);
    EXPECT_EQ(user.calls.back(), "not granted");
    EXPECT_FALSE(helper.leftHeld());
    manager.grantAll(true);
    // Activated only the first time.
    EXPECT_EQ(user.calls.back(), "granted");
    helper.uiSource()->uiCategoryChanged(WobUiSteeringCategory, false);
    EXPECT_EQ(user.calls.back(), "lost");
    // A category other than steering must be ignored. If it were not, the last call would become
    // "gained" instead of staying "lost".
    helper.uiSource()->uiCategoryChanged(7, true);
    EXPECT_EQ(user.calls.back(), "lost");
}

TEST_F(SwobVehicleUiHelperTest, BackReleasesForwardUnlessAForwardKeyIsStillDown)
{
    for (bool stillDown : {false, true}) {
        SCOPED_TRACE(stillDown);
        input.keys.clear();
        // One helper serves both passes, so forward and back are released first instead of
        // carrying over from the pass before.
        send(false, SwobKeyForward);
        send(false, SwobKeyBack);
        send(true, SwobKeyForward);
        // The other forward key is put in the input state only, without an event. Forward staying
        // held in that pass shows that a back press checks the keys that are really down.
        if (stillDown)
            input.keys.insert(SwobKeyAltForward);
        send(true, SwobKeyAltBack);
        EXPECT_TRUE(helper.backHeld());
        EXPECT_EQ(helper.forwardHeld(), stillDown);
    }
}

TEST_F(SwobVehicleUiHelperTest, HoldingForwardSwitchesCruiseOnAndBackSwitchesItOff)
{
    // Repeated downs with no up between them count as one hold. The press is at 100.0, the repeats
    // are at 104.4 and 104.6, and cruise starts only at the last, so the limit lies between 4.4
    // and 4.6 s. It is a further key-down that brings the switch, not time alone.
    send(true, SwobKeyForward);
    clock.step(4.4);
    send(true, SwobKeyForward);
    EXPECT_FALSE(cruise.on);
    clock.step(0.2);  // 4.6 s held
    send(true, SwobKeyForward);
    EXPECT_TRUE(cruise.on);
    // While cruising, forward reads as held without the key once the last press is 0.1 s old.
    send(false, SwobKeyForward);
    EXPECT_TRUE(helper.forwardHeld());
    send(true, SwobKeyBack);
    EXPECT_FALSE(cruise.on);
}

TEST_F(SwobVehicleUiHelperTest, CruiseModeOneOrReleasingEarlyNeverCruises)
{
    // Down at 100.0, up at 103.0, down at 103.5, down again at 106.5. That is 6.5 s after the
    // first press, which would be long enough, but only 3.0 s into the second hold, so the release
    // must have restarted the count.
    send(true, SwobKeyForward);
    clock.step(3.0);
    send(false, SwobKeyForward);
    clock.step(0.5);
    send(true, SwobKeyForward);
    clock.step(3.0);
    send(true, SwobKeyForward);
    EXPECT_FALSE(cruise.on);  // armed again 3.0 s ago only

    SwobVehicleUiHelper modeOne;
    // Shares the fixture's environment, so if this helper switched cruise on, it would show in the
    // same cruise recorder.
    modeOne.setEnvironment(store->environment());
    modeOne.setCruiseMode(1);
    modeOne.startOperating();
    UiEvent down = Key(true, SwobKeyForward);
    modeOne.eventSink()->onUiEvent(down);
    clock.step(10.0);
    modeOne.eventSink()->onUiEvent(down);
    EXPECT_FALSE(cruise.on);
}

TEST_F(SwobVehicleUiHelperTest, ADisabledHelperAnswersNothingHeld)
{
    // Forward and left go down before disabling, so the checks below cover keys that were already
    // held as well as those pressed afterwards.
    send(true, SwobKeyForward);
    send(true, SwobKeyLeft);
    helper.setEnabled(false);
    // Registered again with the action binding only.
    EXPECT_EQ(manager.unregistered.size(), 1u);
    // An assertion that stops the test, because the next line dereferences begin() and needs an
    // entry to be there.
    ASSERT_EQ(manager.tables.size(), 1u);
    EXPECT_EQ(manager.tables.begin()->second->count, 1);
    send(true, SwobKeyForward);
    send(true, SwobKeyLeft);
    send(true, SwobKeyRight);
    send(true, SwobKeyBack);
    EXPECT_FALSE(helper.forwardHeld());
    EXPECT_FALSE(helper.backHeld());
    EXPECT_FALSE(helper.leftHeld());
    EXPECT_FALSE(helper.rightHeld());
    EXPECT_FALSE(helper.pointerHeld(1));
}

TEST_F(SwobVehicleUiHelperTest, ActionKeyGoesToTheActionOrTheAlternate)
{
    send(true, SwobKeyAction);
    EXPECT_EQ(user.calls.back(), "action");
    // Changed while the helper is engaged: the same key must follow the new setting without
    // another startOperating.
    helper.setAlternateAction(true);
    send(true, SwobKeyAction);
    EXPECT_EQ(user.calls.back(), "alternate action");
}

// The client's out-of-world state, as the transition manager reports it.
struct ClientState final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return state; }
    void requestSetOutZamtaClientState(u32) override {}
    bool clientIdle() override { return false; }
    u32 state = OutZamtaClientStateInZamta;
};

// Right-button events and the right button held count only while the client is in the world.
TEST_F(SwobVehicleUiHelperTest, RightButtonCountsOnlyInTheWorld)
{
    ClientState client;
    store->environment()->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&client));
    input.right = true;
    struct Case
    {
        u32 state;
        bool passed;
    };
    for (const Case& c : {Case{OutZamtaClientStateInZamta, true}, Case{OutZamtaClientStateOutZamta, false},
                          Case{OutZamtaClientStateNull, false}}) {
        SCOPED_TRACE(c.state);
        client.state = c.state;
        user.calls.clear();
        UiEvent e;
        e.type = UiEventTypeRightMouseButton;
        // For button events value0 is 0 for pressed and 1 for released, the reverse of a flag, as
        // the expected order of down then up shows.
        e.value0 = 0;
        helper.eventSink()->onUiEvent(e);
        e.value0 = 1;
        helper.eventSink()->onUiEvent(e);
        EXPECT_EQ(user.calls, c.passed ? (std::vector<std::string>{"pointer down (right)", "pointer up (right)"})
                                       : std::vector<std::string>{});
        // Button 0 here answers for the right mouse button, since input.right is the one set. The
        // tool helper's button 0 answers for the left.
        EXPECT_EQ(helper.pointerHeld(0), c.passed);
    }
    // The left button's event is passed whatever the state; the right button held needs it down
    // and its binding granted.
    client.state = OutZamtaClientStateInZamta;
    user.calls.clear();
    UiEvent e;
    e.type = UiEventTypeLeftMouseButton;
    // value0 keeps its default, which the expected call reads as a press.
    helper.eventSink()->onUiEvent(e);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"pointer down"}));
    input.right = false;
    EXPECT_FALSE(helper.pointerHeld(0));
    input.right = true;
    manager.grantAll(false);
    EXPECT_FALSE(helper.pointerHeld(0));
    manager.grantAll(true);
    EXPECT_TRUE(helper.pointerHeld(0));
    EXPECT_FALSE(helper.pointerHeld(2));
    // The store lives until the fixture is destroyed, but client ends with this body, so the
    // variable is cleared before it would point to a dead object.
    store->environment()->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
}

// Leaves out which button it was, unlike VehicleUser, as the tool's table binds only the left one.
struct ToolUser final : PixSwobToolUiHelperUser
{
    void onPointerEvent(bool pressed, bool) override { calls.push_back(pressed ? "pointer down" : "pointer up"); }
    void onCursorModeRefused() override { calls.push_back("refused"); }
    void onActionKey() override { calls.push_back("action"); }
    void onEngaged() override { calls.push_back("engaged"); }
    std::vector<std::string> calls;
};

// Stops short of engaging, unlike the vehicle fixture, so user.calls starts empty and each test
// chooses when to engage.
class SwobToolUiHelperTest : public ::testing::Test
{
protected:
    SwobToolUiHelperTest()
    {
        SetGuiManCursorPreferenceManager(store->environment(), &cursor);
        helper.setUser(&user);
        helper.setEnvironment(store->environment());
        helper.setDoid(4242);
        helper.setInputState(&input);
        helper.startOperating();
    }
    ~SwobToolUiHelperTest() override { store->deleteMe(); }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    RecordingCursorPreferences cursor;
    SettableUiInputState input;
    RecordingWobUiEventManager manager;
    ToolUser user;
    SwobToolUiHelper helper;
};

TEST_F(SwobToolUiHelperTest, KeyTableIsTheActionKeyAndThePointer)
{
    const WobUiKeyTable& t = helper.keyTable();
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(t.bindings[0].keyCode, SwobToolActionKey);
    EXPECT_EQ(t.bindings[0].level, 3);
    EXPECT_EQ(t.bindings[1].eventType, UiEventTypeLeftMouseButton);
}

TEST_F(SwobToolUiHelperTest, EngagingTwiceRegistersAgainButAsksForOnePreference)
{
    helper.setCursorPreference(1, u"Aim with the mouse", false);
    TestLogCapture log(u"Ui");
    helper.engage(&manager);
    helper.engage(&manager);
    // The second engage withdraws registration 1 before it takes 2, so one registration is left.
    // The cursor preference is already asked for and is not asked for again.
    EXPECT_EQ(manager.registered, (std::vector<u32>{1, 2}));
    EXPECT_EQ(manager.unregistered, (std::vector<u32>{1}));
    ASSERT_EQ(cursor.requests.size(), 1u);
    EXPECT_EQ(cursor.requests[0].mode, 1);
    EXPECT_EQ(cursor.requests[0].priority, 3);
    EXPECT_EQ(cursor.requests[0].text, u"Aim with the mouse");
    EXPECT_TRUE(log.has(u"Tool Helper 4242: Attempting to engage UI source.\n", 4));
    EXPECT_EQ(user.calls, (std::vector<std::string>{"engaged", "engaged"}));
}

TEST_F(SwobToolUiHelperTest, DisengagingWhenNotEngagedLogsNothingButWithdrawsThePreference)
{
    helper.setCursorPreference(1, nullptr, false);
    helper.engage(&manager);
    helper.disengage();
    EXPECT_EQ(cursor.removed.size(), 1u);
    cursor.removed.clear();
    helper.engage(&manager);
    TestLogCapture log(u"Ui");
    helper.disengage();
    EXPECT_TRUE(log.has(u"Tool Helper 4242: Disengaging engage UI source.\n", 4));
    // A second capture, opened after the logged disengage, so that it holds only what the last
    // call writes.
    TestLogCapture quiet(u"Ui");
    helper.disengage();
    EXPECT_TRUE(quiet.lines.empty());
    // The list was cleared after the first disengage, so the two later calls together withdrew the
    // preference once.
    EXPECT_EQ(cursor.removed.size(), 1u);
}

TEST_F(SwobToolUiHelperTest, EventsReachTheUserAndPointerHeldOnlyForButtonZero)
{
    UiEvent action = Key(true, SwobToolActionKey);
    UiEvent other = Key(true, 65);
    helper.eventSink()->onUiEvent(action);
    // Key 65 is not the tool's action key and must not reach the user.
    helper.eventSink()->onUiEvent(other);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"action"}));
    input.hidden = true;
    input.left = true;
    EXPECT_TRUE(helper.pointerHeld(0));
    EXPECT_FALSE(helper.pointerHeld(1));
    // The left button is still down here. The answer changes because the tool's pointer counts as
    // held only while the cursor is hidden.
    input.hidden = false;
    EXPECT_FALSE(helper.pointerHeld(0));
    // A refused confirmation (another mode) is reported.
    helper.setCursorPreference(1, nullptr, false);
    // Mode 1 was asked for, so answer 2 is a refusal and answer 1 is silent. The size check proves
    // the silence: "action" and "refused" are the only two calls.
    helper.cursorListener()->onCursorModeAnswered(2);
    helper.cursorListener()->onCursorModeAnswered(1);
    EXPECT_EQ(user.calls.back(), "refused");
    EXPECT_EQ(user.calls.size(), 2u);
}

}  // namespace
