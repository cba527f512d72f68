// The viewport's event distribution: which receiver takes each event through the ten stages, the
// focus holders, the local-access key, the ClickedIn jumps, the chat input on both sides of the
// pick, and the pick's priorities among the GUI, the GUI windows and the 2-D hot spots.
#include "ClientScreen/ClientScreenEventDistributor.h"

#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Twodui/TwoduiManager.h"

#include "ObjectInOwnDomain.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Writes "name:type" into a log shared by several sinks, so one vector shows who got an event and
// in what order: type 1 at the sink named "spy" becomes "spy:1". The log is borrowed and has to
// outlive the sink.
struct RecordingSink final : PiUiEventSink
{
    RecordingSink(Log* log, std::string name) : log(log), name(std::move(name)) {}
    void onUiEvent(UiEvent& event) override { log->push_back(name + ":" + std::to_string(event.type)); }
    Log* log;
    std::string name;
};

// Leaves two kinds of entry: "key lost" when the distributor takes the focus away, and "key:1"
// when an event of type 1 arrives through its sink. Both go to the same log, so their order can be
// checked.
struct Holder final : PiUiFocusHolder
{
    // Members are initialised in the order they are declared, so the sink copies the parameter
    // before the last initialiser moves from it. Declaring the name member above the sink would
    // hand the sink a moved-from string.
    Holder(Log* log, std::string name) : sink(log, name), log(log), name(std::move(name)) {}
    void onUiFocusLost() override { log->push_back(name + " lost"); }
    PiUiEventSink* uiEventSink() override { return &sink; }
    RecordingSink sink;
    Log* log;
    std::string name;
};

// A fixed priority for a pickable. The tests keep these on the stack, which is why deleteMe does
// nothing.
struct Priority final : PixRenTwodPrioritizedElement
{
    explicit Priority(float value) : value(value) {}
    float twodPriority() override { return value; }
    void deleteMe() override {}
    float value;
};

// Something the pick can return. With priority left null it has no element to ask; the pick then
// ranks it as 2.0, as the tie rows of PickPriorities show.
struct Pickable final : PixClientScreenPickable
{
    Pickable(Log* log, std::string name) : sink(log, std::move(name)) {}
    PiUiEventSink* pickedUiEventSink() override { return &sink; }
    PixRenTwodPrioritizedElement* prioritizedElement() override { return priority; }
    RecordingSink sink;
    PixRenTwodPrioritizedElement* priority = nullptr;
};

// Stands in for both the GUI and the window manager. It ignores the point and returns whatever the
// test put in hit, and it counts the missed left clicks it is told of.
struct PickSource final : PixClientScreenPickSource
{
    PixClientScreenPickable* pickableAt(int, int) override { return hit; }
    void onLeftClickMissed() override { ++missed; }
    PixClientScreenPickable* hit = nullptr;
    int missed = 0;
};

// Besides the hit it reports a distance, written even when there is no hit, and it keeps the last
// point asked as "x,y" so that a test can see which event values were used as coordinates.
struct HotSpots final : PixClientScreenHotSpotSource
{
    PixClientScreenPickable* hotSpotAt(int x, int y, float* d) override
    {
        asked = std::to_string(x) + "," + std::to_string(y);
        *d = distance;
        return hit;
    }
    void clearHotSpotUnderMouse() override { ++cleared; }
    PixClientScreenPickable* hit = nullptr;
    float distance = 0.0f;
    int cleared = 0;
    std::string asked;
};

struct Tooltips final : PixClientScreenTooltips
{
    void mouseOver(const UiEvent&, int x, int y) override { seen.push_back(std::to_string(x) + "," + std::to_string(y)); }
    std::vector<std::string> seen;
};

// An active chat that takes every type unless keysOnly is set; then it refuses the mouse-related
// types. It starts active, so a test that wants events to get past stages 6 and 9 must switch it
// off or restrict it.
struct Chat final : PixClientScreenChatInput
{
    explicit Chat(Log* log) : sink(log, "chat") {}
    PiUiEventSink* chatInputSink() override { return &sink; }
    bool chatInputActive() override { return active; }
    bool chatInputTakes(s32 type) override { return !keysOnly || !IsMouseRelatedUiEventType(type); }
    RecordingSink sink;
    bool active = true;
    bool keysOnly = false;
};

struct Access final : PixClientScreenLocalAccess
{
    void enableLocalAccess() override { ++enabled; }
    int enabled = 0;
};

// Every receiver a stage can deliver to, each recording under its own name.
struct Stages
{
    // Declared first because the receivers below store its address: members are destroyed in
    // reverse order, so the log outlives them all. For the same reason a Stages must not be
    // copied, as the copy's sinks would still write to the original's log.
    Log log;
    RecordingSink spy{&log, "spy"};
    Holder mouse{&log, "mouse"};
    Holder exclusive{&log, "exclusive"};
    Holder key{&log, "key"};
    Holder defaultKey{&log, "defaultKey"};
    Chat chat{&log};
    PickSource gui;
    PickSource windows;
    HotSpots hotSpots;
    Tooltips tooltips;
    Access access;
    RecordingSink fallback{&log, "default"};
    RecordingSink painter{&log, "painter"};
    Pickable guiElement{&log, "gui"};
    Pickable window{&log, "window"};
    Pickable hotSpot{&log, "hotspot"};
    // Declared last, so it is destroyed before the receivers it holds pointers to.
    ClientScreenEventDistributor d;

    Stages()
    {
        // The struct is local to the constructor, but everything it points to is a member of this
        // Stages and lasts as long as the distributor does.
        ClientScreenEventServices s;
        s.guiManager = &gui;
        s.guiWindowManager = &windows;
        s.twoduiManager = &hotSpots;
        s.tooltipManager = &tooltips;
        s.chatManager = &chat;
        s.application = &access;
        d.setServices(s);
        d.setDefaultUiEventSink(&fallback);
        d.setRepaintSink(&painter);
        d.setOperating(true);
    }

    // Sends one event and returns what was logged during it. The coordinates sit in different
    // values by type: a position change has x and y in v0 and v1, while a mouse button has its
    // state in v0 and the point in v1 and v2.
    Log send(s32 type, u32 flags = 0, s32 v0 = 0, s32 v1 = 0, s32 v2 = 0)
    {
        // Drops entries left by earlier events and by focus setters, so a "lost" entry in the
        // result was caused by this event.
        log.clear();
        UiEvent e;
        e.type = type;
        e.modifierFlags = flags;
        e.value0 = v0;
        e.value1 = v1;
        e.value2 = v2;
        d.onUiEvent(e);
        return log;
    }
};

TEST(ClientScreenEventDistribution, CtrlShiftLEnablesLocalAccessAndReachesNoOtherReceiver)
{
    Stages s;
    // A spy and a modal holder are both in place, so an empty log shows that the key combination
    // was consumed before the earliest receivers.
    s.d.addUiEventSpy(&s.spy);
    s.d.setModalFocus(&s.exclusive);
    const u32 both = UiModifierFlagsShift | UiModifierFlagsControl;
    EXPECT_EQ(Log{}, s.send(UiEventTypeKeyDown, both, ClientScreenLocalAccessKey));
    EXPECT_EQ(1, s.access.enabled);
    // The key's release is swallowed as well, but the count stays at 1: the press alone enables
    // access.
    EXPECT_EQ(Log{}, s.send(UiEventTypeKeyUp, both, ClientScreenLocalAccessKey));
    EXPECT_EQ(1, s.access.enabled);
    EXPECT_EQ(0, s.d.distributionStage());
    // Without both modifiers the key is an ordinary key.
    EXPECT_EQ((Log{"spy:1", "exclusive:1"}), s.send(UiEventTypeKeyDown, UiModifierFlagsControl, 76));
    // Here both modifiers are held and the key code differs, so the event runs through the normal
    // stages again.
    EXPECT_EQ((Log{"spy:1", "exclusive:1"}), s.send(UiEventTypeKeyDown, both, 77));
    EXPECT_EQ(1, s.access.enabled);
}

TEST(ClientScreenEventDistribution, RepaintGoesToThePainterOnly)
{
    Stages s;
    s.d.addUiEventSpy(&s.spy);
    EXPECT_EQ(Log{"painter:5"}, s.send(UiEventTypeRepaint));
}

TEST(ClientScreenEventDistribution, NothingIsDistributedUnlessOperating)
{
    Stages s;
    s.d.setOperating(false);
    // The chat is active and a default sink is set, so this key would be logged as "chat:1" if the
    // operating state were not checked.
    EXPECT_EQ(Log{}, s.send(UiEventTypeKeyDown, 0, 65));
    EXPECT_EQ(Log{}, s.send(UiEventTypeRepaint));
}

// Which receiver takes an event of each type when every holder is set (the spy sees all first).
// A chat input of the keyboard only: keys stop at the chat (6); the pointer's events go on to the
// pick (7, 8) and, the left button too, to the default sink.
TEST(ClientScreenEventDistribution, AChatInputOfTheKeyboardLeavesThePointersEventsToThePick)
{
    Stages s;
    s.chat.keysOnly = true;
    s.gui.hit = &s.guiElement;
    // A GUI element lies under the pointer, yet the character never gets that far, because the
    // chat at stage 6 comes before the pick.
    EXPECT_EQ((Log{"chat:" + std::to_string(UiEventTypeCharacter)}), s.send(UiEventTypeCharacter, 0, 0, 'h'));
    EXPECT_EQ(6, s.d.lastStage());
    EXPECT_EQ((Log{"gui:" + std::to_string(UiEventTypeRightMouseButton)}),
              s.send(UiEventTypeRightMouseButton, 0, 1, 5, 6));
    EXPECT_EQ(8, s.d.lastStage());
    s.gui.hit = nullptr;
    // With nothing picked, the left button comes to the chat a second time at stage 9. The chat
    // refuses it there too, as it is mouse-related, and the event ends at 10.
    EXPECT_EQ((Log{"default:" + std::to_string(UiEventTypeLeftMouseButton)}),
              s.send(UiEventTypeLeftMouseButton, 0, 1, 5, 6));
    EXPECT_EQ(10, s.d.lastStage());
}

TEST(ClientScreenEventDistribution, StageTable)
{
    // One row is a set of receivers that are present, an event type, and the receiver and stage
    // expected. Rows with every flag set check precedence: a key passes the mouse holder at 2 and
    // stops at the exclusive holder at 3, although key holder, chat and pick are also ready for
    // it.
    struct Case
    {
        const char* what;
        s32 type;
        bool mouse, exclusive, key, defaultKey, chatActive, picked;
        std::string taker;
        int stage;
    };
    // The wheel row with a mouse holder has a GUI element under the pointer and still ends at the
    // default sink, so neither stage 2 nor the pick takes the wheel. The left button rows differ
    // only in the pick: a hit gives stage 8, none gives the chat at 9.
    const Case cases[] = {
        {"mouse holder takes position changes", UiEventTypeMousePositionChange, true, true, true, true, true, true, "mouse", 2},
        {"mouse holder takes the mouse delta", UiEventTypeMouseDelta, true, true, true, true, true, true, "mouse", 2},
        {"mouse holder does not take keys", UiEventTypeKeyDown, true, true, true, true, true, true, "exclusive", 3},
        {"mouse holder does not take the wheel", UiEventTypeMouseWheel, true, false, false, false, false, true, "default", 10},
        {"exclusive holder takes every type", UiEventTypeMouseWheel, false, true, false, false, false, false, "exclusive", 3},
        {"key holder takes keys", UiEventTypeCharacter, false, false, true, true, true, true, "key", 4},
        {"key holder takes keypad buttons", UiEventTypeKeypadButtonB, false, false, true, false, false, false, "key", 4},
        {"key holder does not take mouse buttons", UiEventTypeRightMouseButton, false, false, true, false, false, true, "gui", 8},
        {"default key holder after the key holder", UiEventTypeModifierChange, false, false, false, true, true, false, "defaultKey", 5},
        {"chat before the pick for all but the left button", UiEventTypeMousePositionChange, false, false, false, false, true, true, "chat", 6},
        {"chat keys", UiEventTypeKeyUp, false, false, false, false, true, false, "chat", 6},
        {"the left button goes to the pick before the chat", UiEventTypeLeftMouseButton, false, false, false, false, true, true, "gui", 8},
        {"the left button reaches the chat when nothing is picked", UiEventTypeLeftMouseButton, false, false, false, false, true, false, "chat", 9},
        {"an inactive chat is passed", UiEventTypeKeyDown, false, false, false, false, false, false, "default", 10},
        {"no holder, nothing picked: the default sink", UiEventTypeMousePositionChange, false, false, false, false, false, false, "default", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new set for each row, so no focus holder or spy carries over to the next.
        Stages s;
        s.d.addUiEventSpy(&s.spy);
        if (c.mouse)
            s.d.setMouseFocus(&s.mouse);
        if (c.exclusive)
            s.d.setModalFocus(&s.exclusive);
        if (c.key)
            s.d.setKeyboardFocus(&s.key);
        if (c.defaultKey)
            s.d.setPriorityFocus(&s.defaultKey);
        // Set in both directions, since the chat of a new Stages is active.
        s.chat.active = c.chatActive;
        if (c.picked)
            s.gui.hit = &s.guiElement;
        const Log got = s.send(c.type, 0, 0, 10, 20);
        // The whole log is compared, so the row also fails if a second receiver gets the event
        // after the taker.
        EXPECT_EQ((Log{"spy:" + std::to_string(c.type), c.taker + ":" + std::to_string(c.type)}), got);
        EXPECT_EQ(c.stage, s.d.lastStage());
        // distributionStage is back at 0 once the event is done; lastStage is the one that keeps
        // where it ended.
        EXPECT_EQ(0, s.d.distributionStage());
    }
}

// Each holder alone, with no spy: it takes its events while set, and once it is gone the event
// reaches the default sink.
TEST(ClientScreenEventDistribution, AHolderWithoutSpiesTakesItsEventsUntilItIsGone)
{
    struct Case
    {
        const char* what;
        // Pointers to members let one loop drive four setters and four holders: the setter is
        // called on the row's distributor with the holder found in the row's Stages.
        void (ClientScreenEventDistributor::*set)(PiUiFocusHolder*);
        Holder Stages::*holder;
        s32 type;
        int stage;
    };
    const Case cases[] = {
        {"mouse", &ClientScreenEventDistributor::setMouseFocus, &Stages::mouse, UiEventTypeMouseDelta, 2},
        {"exclusive", &ClientScreenEventDistributor::setModalFocus, &Stages::exclusive, UiEventTypeMouseWheel, 3},
        {"key", &ClientScreenEventDistributor::setKeyboardFocus, &Stages::key, UiEventTypeCharacter, 4},
        {"default key", &ClientScreenEventDistributor::setPriorityFocus, &Stages::defaultKey, UiEventTypeModifierChange, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stages s;
        // The chat would otherwise take the keys at stage 6 once the holder is gone, and they
        // would never reach the default sink.
        s.chat.active = false;
        Holder& holder = s.*c.holder;
        (s.d.*c.set)(&holder);
        EXPECT_EQ((Log{holder.name + ":" + std::to_string(c.type)}), s.send(c.type));
        EXPECT_EQ(c.stage, s.d.lastStage());
        (s.d.*c.set)(nullptr);
        // The "lost" entry that clearing a holder may have logged is wiped when send starts, so
        // the default sink's entry stands alone.
        EXPECT_EQ((Log{"default:" + std::to_string(c.type)}), s.send(c.type));
        EXPECT_EQ(10, s.d.lastStage());
    }
    // The mouse holder cancelled by a ClickedIn event no longer takes the next one.
    Stages s;
    s.chat.active = false;
    s.d.setMouseFocus(&s.mouse);
    // Here "mouse lost" does appear, because the distributor cancels the holder while handling the
    // event, after send has cleared the log.
    EXPECT_EQ((Log{"mouse lost", "default:4"}), s.send(UiEventTypeMousePositionChange, UiModifierFlagsClickedIn, 1, 2));
    EXPECT_EQ((Log{"default:4"}), s.send(UiEventTypeMousePositionChange, 0, 1, 2));
    // With the last spy removed the holder still takes its events.
    s.d.addUiEventSpy(&s.spy);
    // The spy list goes from one entry back to none before the key is sent, so the holder's stage
    // is checked with a list that has been emptied, not one that was never used.
    s.d.setKeyboardFocus(&s.key);
    s.d.removeUiEventSpy(&s.spy);
    EXPECT_EQ((Log{"key:1"}), s.send(UiEventTypeKeyDown, 0, 65));
}

// A spy that takes the keyboard focus while it sees a key: the same key reaches the new holder.
TEST(ClientScreenEventDistribution, AFocusTakenByASpyHoldsForTheEventItSaw)
{
    Stages s;
    struct FocusTaker final : PiUiEventSink
    {
        // Changes the focus in the middle of a distribution. The distributor must look up the
        // keyboard holder after the spies have run; with a holder read beforehand the key would go
        // to the active chat.
        void onUiEvent(UiEvent&) override { stages->d.setKeyboardFocus(&stages->key); }
        Stages* stages = nullptr;
    } taker;
    taker.stages = &s;
    s.d.addUiEventSpy(&taker);
    EXPECT_EQ((Log{"key:1"}), s.send(UiEventTypeKeyDown, 0, 65));
    EXPECT_EQ(4, s.d.lastStage());
}

TEST(ClientScreenEventDistribution, ClickedInSkipsTheFocusHoldersAndTheChatBeforeThePick)
{
    Stages s;
    s.d.addUiEventSpy(&s.spy);
    s.d.setMouseFocus(&s.mouse);
    s.d.setModalFocus(&s.exclusive);
    s.d.setKeyboardFocus(&s.key);
    // 1 -> 3: the exclusive holder is the first asked after the spies; the mouse holder lost the
    // focus before the stages ran.
    EXPECT_EQ((Log{"mouse lost", "spy:4", "exclusive:4"}),
              s.send(UiEventTypeMousePositionChange, UiModifierFlagsClickedIn, 5, 6));
    // The ClickedIn event removed the mouse holder for good, whereas the exclusive and key holders
    // keep their focus.
    EXPECT_EQ(nullptr, s.d.mouseFocus());
    EXPECT_EQ(3, s.d.lastStage());

    // 6 -> 9: with no holder left, a ClickedIn position change skips the chat (6), the pick (7, 8)
    // and reaches the chat at 9 only for the left button; otherwise the default sink.
    Stages t;
    // An element is ready to be picked, so "default:4" instead of "gui:4" proves that the pick was
    // skipped. The empty tooltip list proves the same.
    t.gui.hit = &t.guiElement;
    t.chat.active = false;
    EXPECT_EQ((Log{"default:4"}), t.send(UiEventTypeMousePositionChange, UiModifierFlagsClickedIn, 5, 6));
    EXPECT_EQ(10, t.d.lastStage());
    EXPECT_TRUE(t.tooltips.seen.empty());
    t.chat.active = true;
    // The GUI element is still set, yet the chat gets the button: ClickedIn jumps over the pick
    // straight to stage 9.
    EXPECT_EQ((Log{"chat:7"}), t.send(UiEventTypeLeftMouseButton, UiModifierFlagsClickedIn, 1, 5, 6));
    EXPECT_EQ(9, t.d.lastStage());

    // AllUiProcessed keeps the mouse holder even when ClickedIn.
    Stages u;
    u.d.setMouseFocus(&u.mouse);
    u.send(UiEventTypeAllUiProcessed, UiModifierFlagsClickedIn);
    EXPECT_EQ(&u.mouse, u.d.mouseFocus());
}

TEST(ClientScreenEventDistribution, FocusSettersTellThePreviousHolderExceptTheDefaultKeyHolder)
{
    Stages s;
    s.d.setMouseFocus(&s.mouse);
    // Setting the present holder again is no loss and logs nothing; the single "mouse lost" comes
    // from the next line.
    s.d.setMouseFocus(&s.mouse);
    s.d.setMouseFocus(&s.key);
    s.d.setModalFocus(&s.exclusive);
    s.d.setModalFocus(nullptr);
    s.d.setKeyboardFocus(&s.key);
    // The key holder still has the mouse focus from above and is told of losing the keyboard focus
    // all the same: each kind of focus is tracked by itself.
    s.d.setKeyboardFocus(&s.mouse);
    s.d.setPriorityFocus(&s.defaultKey);
    s.d.setPriorityFocus(&s.key);
    // The log is read directly, as send would clear it. Replacing the priority holder left no
    // entry.
    EXPECT_EQ((Log{"mouse lost", "exclusive lost", "key lost"}), s.log);
    EXPECT_EQ(&s.d, s.d.passOnUiEventSink());
}

TEST(ClientScreenEventDistribution, SpiesSeeEventsInOrderAndTheFirstEntryIsRemoved)
{
    Stages s;
    s.chat.active = false;
    RecordingSink other(&s.log, "other");
    s.d.addUiEventSpy(&s.spy);
    s.d.addUiEventSpy(&other);
    // Registering a spy twice is allowed and makes it hear each event twice. Removing it once
    // turns spy, other, spy into other, spy.
    s.d.addUiEventSpy(&s.spy);
    EXPECT_EQ((Log{"spy:1", "other:1", "spy:1", "default:1"}), s.send(UiEventTypeKeyDown));
    s.d.removeUiEventSpy(&s.spy);
    EXPECT_EQ((Log{"other:1", "spy:1", "default:1"}), s.send(UiEventTypeKeyDown));
}

TEST(ClientScreenEventDistribution, ThePickTellsTheTooltipsTheHotSpotsAndTheGuiOfAMissedClick)
{
    Stages s;
    s.chat.active = false;
    // A left button outside everything: the 2-D UI has no hot spot, the GUI hears of the miss.
    EXPECT_EQ((Log{"default:7"}), s.send(UiEventTypeLeftMouseButton, 0, UiButtonStateDown, 30, 40));
    EXPECT_EQ("30,40", s.hotSpots.asked);
    EXPECT_EQ(1, s.hotSpots.cleared);
    EXPECT_EQ(1, s.gui.missed);
    // The window manager was hit no more than the GUI was, but a missed click is reported to the
    // GUI alone.
    EXPECT_EQ(0, s.windows.missed);
    EXPECT_TRUE(s.tooltips.seen.empty());
    // A position change over a GUI element: tooltips get the point, the GUI is not told.
    s.gui.hit = &s.guiElement;
    EXPECT_EQ((Log{"gui:4"}), s.send(UiEventTypeMousePositionChange, 0, 11, 12));
    EXPECT_EQ(std::vector<std::string>{"11,12"}, s.tooltips.seen);
    // The hot spots are asked even though the GUI was hit, because the pick compares the
    // candidates' priorities.
    EXPECT_EQ("11,12", s.hotSpots.asked);
    EXPECT_EQ(2, s.hotSpots.cleared);
    EXPECT_EQ(1, s.gui.missed);
    // A right button over a window: the GUI was not hit but only a left button counts.
    s.gui.hit = nullptr;
    s.windows.hit = &s.window;
    EXPECT_EQ((Log{"window:8"}), s.send(UiEventTypeRightMouseButton, 0, UiButtonStateDown, 1, 2));
    EXPECT_EQ(1, s.gui.missed);
    // A hot spot under the mouse is not cleared.
    s.windows.hit = nullptr;
    s.hotSpots.hit = &s.hotSpot;
    EXPECT_EQ((Log{"hotspot:4"}), s.send(UiEventTypeMousePositionChange, 0, 3, 4));
    // The counts run through the whole test: the left click, the move over the GUI and the right
    // click over the window each cleared once, and this hot spot hit adds nothing.
    EXPECT_EQ(3, s.hotSpots.cleared);
}

TEST(ClientScreenEventDistribution, PickPriorities)
{
    // The value 2.0 equals the rank of a pickable without an element; the other two lie on either
    // side of it.
    Priority low(1.0f), high(3.0f), two(2.0f);
    struct Case
    {
        const char* what;
        PixRenTwodPrioritizedElement *gui, *window, *hotSpot;
        bool guiHit, windowHit, hotSpotHit;
        float distance;
        const char* winner;
        // Expected flags after the pick. They speak of the winner, not of what lay under the
        // pointer: a GUI element beaten by a window counts as not hit.
        bool twoduiNotHit, guiNotHit;
    };
    // Traced: a GUI element at 1.0 loses to a window without an element at 2.0. A hot spot at 3.0
    // beats both at distance 0, but at distance 0.5 it loses to the GUI despite its priority, and
    // is returned when there is no other candidate.
    const Case cases[] = {
        {"nothing", nullptr, nullptr, nullptr, false, false, false, 0.0f, "none", true, true},
        {"GUI alone", nullptr, nullptr, nullptr, true, false, false, 0.0f, "gui", true, false},
        {"tie at 2.0 without faces keeps the GUI", nullptr, nullptr, nullptr, true, true, false, 0.0f, "gui", true, false},
        {"a face of 2.0 ties with no face", &two, nullptr, nullptr, true, true, false, 0.0f, "gui", true, false},
        {"higher window wins", &low, nullptr, nullptr, true, true, false, 0.0f, "window", true, true},
        {"lower window loses", &high, &low, nullptr, true, true, false, 0.0f, "gui", true, false},
        {"hot spot ties with the GUI and loses", nullptr, nullptr, nullptr, true, false, true, 0.0f, "gui", true, false},
        {"higher hot spot wins", nullptr, nullptr, &high, true, true, true, 0.0f, "hotspot", false, true},
        {"a hot spot at a distance does not win", nullptr, nullptr, &high, true, false, true, 0.5f, "gui", true, false},
        {"a hot spot at a distance is returned when nothing else is", nullptr, nullptr, nullptr, false, false, true, 0.5f, "hotspot", false, true},
        {"a window alone", nullptr, &low, nullptr, false, true, false, 0.0f, "window", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stages s;
        s.guiElement.priority = c.gui;
        s.window.priority = c.window;
        s.hotSpot.priority = c.hotSpot;
        s.gui.hit = c.guiHit ? &s.guiElement : nullptr;
        s.windows.hit = c.windowHit ? &s.window : nullptr;
        s.hotSpots.hit = c.hotSpotHit ? &s.hotSpot : nullptr;
        s.hotSpots.distance = c.distance;
        // Calls the pick by itself, without an event, so no sink, holder or chat plays a part.
        PixClientScreenPickable* got = s.d.pickUiEventTarget(1, 2);
        const std::string name = got == &s.guiElement ? "gui"
                                 : got == &s.window   ? "window"
                                 : got == &s.hotSpot  ? "hotspot"
                                 : got == nullptr     ? "none"
                                                      : "?";
        EXPECT_EQ(c.winner, name);
        EXPECT_EQ(c.twoduiNotHit, s.d.twoduiNotHit());
        EXPECT_EQ(c.guiNotHit, s.d.guiNotHit());
    }
}

// A picked receiver whose domain ends while it handles the event.
// Its memory is gone once its domain ended: the count lives outside.
struct FaultingPickable final : PixClientScreenPickable, PiUiEventSink
{
    explicit FaultingPickable(int* calls) : calls(calls) {}
    // The object is its own sink, so the distributor's call lands in the domain that is about to
    // end.
    PiUiEventSink* pickedUiEventSink() override { return this; }
    PixRenTwodPrioritizedElement* prioritizedElement() override { return nullptr; }
    void onUiEvent(UiEvent&) override
    {
        // Counted before FidExit, since nothing after that call runs.
        ++*calls;
        FidExit();
    }
    int* calls;
};

TEST(ClientScreenEventDistribution, APickedReceiverThatFaultsIsLoggedAndTheEventEndsThere)
{
    Stages s;
    int calls = 0;
    ObjectInOwnDomain<FaultingPickable> target(&calls);
    s.chat.active = false;
    s.gui.hit = target.object;
    TestLogCapture capture(u"Client");
    // The default sink gets nothing either: an event whose receiver was terminated counts as
    // delivered and is not passed on.
    EXPECT_EQ(Log{}, s.send(UiEventTypeMousePositionChange, 0, 1, 1));
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(capture.has(u"ClientScreen::onUiEvent: UiEventHandlerStateWinner: the uiPresence\n  was terminated.\n"));
    EXPECT_EQ(8, s.d.lastStage());
    // The stage is reset although the receiver never returned normally, so the next event starts
    // from a clean state.
    EXPECT_EQ(0, s.d.distributionStage());
}

}  // namespace
