// The window UI event helper: the stages of a dispatch as one table, hit testing of the elements
// and the presence directory, a fault in a hit presence, and deletion during a dispatch.
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiWindow/GuiWindowEventHelper.h"
#include "GuiElement/test/RecordingElementUser.h"
#include "TestLogCapture.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A receiver that records "name:type" and may pass the event back to the helper.
struct Receiver final : PiUiFocusHolder, PiUiEventSink, PiGuiWindowDefaultSinkSource
{
    Receiver(const char* n, Calls& c) : name(n), calls(c) {}
    void onUiFocusLost() override { calls.push_back(name + " lost"); }
    PiUiEventSink* uiEventSink() override { return this; }
    // The call is recorded before the event is passed on, so the list shows receivers from the
    // outermost to the innermost. The event goes on by reference, as the same object.
    void onUiEvent(UiEvent& e) override
    {
        calls.push_back(name + ":" + std::to_string(e.type));
        if (then)
            then(e);
    }
    std::string name;
    Calls& calls;
    // Left empty, the receiver keeps the event and the dispatch ends with it. The tests set it to
    // hand the event back to the helper.
    std::function<void(UiEvent&)> then;
};

// A presence answered by the directory: its event sink records, or throws when asked to.
struct DirectoryPresence final : PiUiPresence, PiUiEventSink
{
    explicit DirectoryPresence(Calls& c) : calls(c) {}
    // The cast to PiUiEventSink comes before the conversion to void*. The class has two bases, so
    // the address of the sink part can differ from this, and the caller casts the void* back to
    // the sink type.
    void* getInterface(StringId name, int version) override
    {
        return version <= 0 && name == GuiElementEventSinkName() ? static_cast<PiUiEventSink*>(this) : nullptr;
    }
    void onUiEvent(UiEvent& e) override
    {
        // The throw comes before the recording, so an event that faults leaves no "dir:" entry in
        // the calls.
        if (fault)
            throw std::runtime_error("broken presence");
        calls.push_back("dir:" + std::to_string(e.type));
    }
    Calls& calls;
    bool fault = false;
};

struct Directory final : PiUiPresence, PiUiPresenceDirectory
{
    // Answers for the directory interface alone, by the id derived from its type. The id is
    // computed on the first call and kept.
    void* getInterface(StringId name, int version) override
    {
        static const StringId mine(InterfaceStringIdFromTypeInfo(typeid(PiUiPresenceDirectory)));
        return version <= 0 && name == mine ? static_cast<PiUiPresenceDirectory*>(this) : nullptr;
    }
    // The presence covers x from 100 up, clear of the pictures, which end at x 30. With a null
    // presence the directory finds nothing anywhere.
    PiUiPresence* uiPresenceAt(int x, int) override { return x >= 100 ? presence : nullptr; }
    PiUiPresence* presence = nullptr;
};

struct Observer final : PiGuiWindowEventObserver
{
    explicit Observer(Calls& c) : calls(c) {}
    // Records the point and whether the event already has a target when the observer is told,
    // which shows that the hit is settled before this call.
    void onUiEventToPresence(UiEvent& e, int x, int y) override
    {
        calls.push_back("observe " + std::to_string(x) + "," + std::to_string(y) +
                        (e.target != nullptr ? " target" : " none"));
    }
    Calls& calls;
};


class GuiWindowEventHelperTest : public ::testing::Test
{
protected:
    // The helper is made first because the elements take its focus distributor. It starts
    // operating last, once the container, directory, observer and default sink are in place.
    void SetUp() override
    {
        FidEnableFidsInThread();
        helper = NewGuiWindowEventHelper();
        elements = NewGuiElementContainerHelper1();
        elements->setParentWidgitListener(&root);
        elements->setUiFocusDistributor(helper->uiFocusDistributor());
        elements->setGuiElementUser(&user);
        elements->setRunMode(RunModeOperating);
        // Two overlapping pictures: "low" at (0, 0) 20 x 20, "high" at (10, 0) 20 x 20.
        picture(u"low", 0);
        // Made second, "high" lies on top. The two overlap for x from 10 to 19, so a point such as
        // (15, 5) is inside both.
        picture(u"high", 10);
        directory.presence = &presence;
        helper->setGuiElementContainer(elements->guiElementContainerHelper()->guiElementContainer());
        helper->setPresenceDirectorySource(&directory);
        helper->setEventObserver(&observer);
        helper->setDefaultSinkSource(&last);
        helper->setRunMode(RunModeOperating);
    }
    // The elements go first because they hold the helper's focus distributor. A test that deletes
    // either one itself must set its pointer to null, or it would be deleted twice.
    void TearDown() override
    {
        if (elements != nullptr)
            elements->deleteMe();
        if (helper != nullptr)
            helper->deleteMe();
    }
    void picture(const WChar* id, int x)
    {
        PiGuiElementPicture* p = elements->guiElementContainerHelper()->guiElementConstructor()->createNewPictureElement();
        p->guiElementBasicAttributes()->setWidth(20);
        p->guiElementBasicAttributes()->setHeight(20);
        p->guiElementBasicAttributes()->setPosition(x, 0);
        p->guiElementBasicAttributes()->setElementId(id);
    }
    // The event is taken by value, so what the dispatch writes into it, such as the target, does
    // not reach the caller's copy.
    void send(UiEvent e) { helper->uiEventSink()->onUiEvent(e); }
    PiUiFocusDistributor* focus() { return helper->uiFocusDistributor(); }

    // Has to stay above the observer, presence and receivers, which keep references to it. Members
    // are constructed in the order of their declaration.
    Calls calls;
    RecordingWidgitContainer root;
    RecordingElementUser user;
    Observer observer{calls};
    DirectoryPresence presence{calls};
    Directory directory;
    Receiver mouse{"mouse", calls}, modal{"modal", calls}, keyboard{"keyboard", calls}, priority{"priority", calls},
        last{"last", calls};
    PoGuiWindowEventHelper* helper = nullptr;
    PoGuiElementContainerHelper1* elements = nullptr;
};

// A holder that takes an event ends the dispatch, so each row lists exactly who was reached. A row
// expecting "last" alone shows that no holder took the event and nothing was hit.
TEST_F(GuiWindowEventHelperTest, StagesAsOneTable)
{
    const std::string move = std::to_string(UiEventTypeMousePositionChange);
    const std::string key = std::to_string(UiEventTypeKeyDown);
    const std::string character = std::to_string(UiEventTypeCharacter);
    const std::string wheel = std::to_string(UiEventTypeMouseWheel);
    // Hands the event back to the sink it came from while the dispatch is still running. The
    // helper then goes on with the next stage instead of starting over: a default sink that does
    // this is reached twice, not endlessly.
    auto passOn = [this](UiEvent& e) { helper->uiEventSink()->onUiEvent(e); };
    struct Case
    {
        const char* what;
        // A function and not a value, because the focus has to be set when the row runs, after the
        // holders of the row before are cleared.
        std::function<void()> arrange;
        UiEvent event;
        Calls expected;
    } cases[] = {
        {"mouse holder takes a move", [&] { focus()->setMouseFocus(&mouse); }, UiEventBuilder::move(5, 5),
         {"mouse:" + move}},
        {"mouse holder skips a key", [&] { focus()->setMouseFocus(&mouse); }, UiEventBuilder::key(65),
         {"last:" + key}},
        {"keyboard holder takes a character, which never reaches hit testing",
         [&] { focus()->setKeyboardFocus(&keyboard); }, UiEventBuilder::character(u'a'), {"keyboard:" + character}},
        {"a move passes the keyboard holder and hits the top element",
         [&] { focus()->setKeyboardFocus(&keyboard); }, UiEventBuilder::move(15, 5), {"observe 15,5 target"}},
        {"modal holder passing on reaches the keyboard holder",
         [&] {
             focus()->setModalFocus(&modal);
             focus()->setKeyboardFocus(&keyboard);
             // Without this the modal holder would keep the key. The keyboard holder has no such
             // function, so the event ends there.
             modal.then = passOn;
         },
         UiEventBuilder::key(65), {"modal:" + key, "keyboard:" + key}},
        {"priority holder passing on reaches the directory",
         [&] {
             focus()->setPriorityFocus(&priority);
             priority.then = passOn;
         },
         UiEventBuilder::move(150, 5), {"priority:" + move, "observe 150,5 target", "dir:" + move}},
        {"nothing under the point: the default sink twice when it passes on", [&] { last.then = passOn; },
         UiEventBuilder::move(50, 5), {"last:" + move, "last:" + move}},
        {"a wheel is no hit-test type", [] {}, UiEventBuilder::move(0, 0), {}},
    };
    // The row is built as a move and turned into a wheel event here. Its point (0, 0) lies on
    // "low", yet it goes straight to the default sink with no "observe" entry.
    cases[7].event.type = UiEventTypeMouseWheel;
    cases[7].expected = {"last:" + wheel};
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        focus()->setMouseFocus(nullptr);
        focus()->setModalFocus(nullptr);
        focus()->setKeyboardFocus(nullptr);
        focus()->setPriorityFocus(nullptr);
        // Only these three are given a function in the table; one left from an earlier row would
        // send later events further than their rows expect.
        modal.then = priority.then = last.then = nullptr;
        c.arrange();
        // Clearing and setting the focus records "lost" entries for previous holders. The list is
        // emptied after arranging so that only the dispatch itself is compared.
        calls.clear();
        send(c.event);
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(GuiWindowEventHelperTest, HitTestTakesTheTopVisibleInteractableElement)
{
    PiGuiElementContainer* container = elements->guiElementContainerHelper()->guiElementContainer();
    // Press and release both reach the observer, but the user is told of one click. The later
    // releases show that the click comes with the release, even without a press.
    send(UiEventBuilder::press(15, 5));
    send(UiEventBuilder::release(15, 5));
    EXPECT_EQ(calls, (Calls{"observe 15,5 target", "observe 15,5 target"}));
    EXPECT_EQ(user.calls, (Calls{"left high"}));
    calls.clear();
    // An element that is not interactable is passed over, so the same point now falls through to
    // "low" beneath it.
    container->getElement(u"high")->setInteractable(false);
    send(UiEventBuilder::release(15, 5));
    EXPECT_EQ(calls, (Calls{"observe 15,5 target"}));
    EXPECT_EQ(user.calls, (Calls{"left high", "left low"}));
    calls.clear();
    // With "high" not interactable and "low" hidden, nothing is hit at the point. The release goes
    // to the default sink, and the observer is not told.
    container->getElement(u"low")->guiElementBasicAttributes()->setVisible(false);
    send(UiEventBuilder::release(15, 5));
    EXPECT_EQ(calls, (Calls{"last:" + std::to_string(UiEventTypeLeftMouseButton)}));
    EXPECT_EQ(user.calls.size(), 2u);
}

TEST_F(GuiWindowEventHelperTest, FocusSettersTellThePreviousHolderExceptPriority)
{
    // The mouse holder is told when another takes its place, the keyboard holder when the focus is
    // cleared. The priority holder is cleared in the same way but leaves no entry.
    focus()->setMouseFocus(&mouse);
    focus()->setMouseFocus(&modal);
    focus()->setKeyboardFocus(&keyboard);
    focus()->setKeyboardFocus(nullptr);
    focus()->setPriorityFocus(&priority);
    focus()->setPriorityFocus(nullptr);
    EXPECT_EQ(calls, (Calls{"mouse lost", "keyboard lost"}));
    EXPECT_EQ(focus()->mouseFocus(), &modal);
    // Passing on uses the very sink through which events first arrive, so the helper has to tell a
    // passed-on event from a new one by the dispatch already running.
    EXPECT_EQ(focus()->passOnUiEventSink(), helper->uiEventSink());
}

// A presence whose handling faults is logged; the dispatch ends there and the helper goes on.
TEST_F(GuiWindowEventHelperTest, AFaultInTheHitPresenceIsContainedAndLogged)
{
    StdFidImpl* m = FidProcessManager();
    DirectoryPresence* broken = nullptr;
    unsigned domain = 0;
    {
        // The domain and the presence in it are made under the system scope. The block ends before
        // the event is sent, so the dispatch does not run inside that scope.
        FidSystemScope system;
        domain = m->newFid(0x100);
        m->setFidName(domain, u"broken presence");
        // The presence is built in memory allocated in its own domain, so a fault in it can be
        // tied to that domain. The test does not delete it.
        broken = new (m->allocateIn(domain, sizeof(DirectoryPresence))) DirectoryPresence(calls);
    }
    broken->fault = true;
    directory.presence = broken;
    TestLogCapture log;
    send(UiEventBuilder::move(150, 5));
    EXPECT_EQ(log.count(u"GuiWindowExternal::onUiEvent: something wrong with uiPresence\n"), 1);
    EXPECT_EQ(calls, (Calls{"observe 150,5 target"})) << "the default sink does not get it";
    EXPECT_FALSE(m->isValidFid(domain));
    // The broken presence's domain has ended; the helper still works.
    directory.presence = nullptr;
    calls.clear();
    send(UiEventBuilder::move(150, 5));
    EXPECT_EQ(calls, (Calls{"last:" + std::to_string(UiEventTypeMousePositionChange)}));
}

// deleteMe from a holder during the dispatch waits for the dispatch to return.
TEST_F(GuiWindowEventHelperTest, DeletionDuringADispatchWaitsForItsEnd)
{
    // No elements: they would keep the destroyed helper as their focus distributor.
    elements->deleteMe();
    // Keeps TearDown from deleting the elements a second time.
    elements = nullptr;
    helper->setGuiElementContainer(nullptr);
    TestLogCapture log;
    helper->setRunMode(RunModeFrozen);  // destroyed while not operating: the destruction logs
    focus()->setMouseFocus(&mouse);
    bool stillThere = false;
    // Runs inside the dispatch. After deleteMe the helper must still have its mouse holder and
    // must not have logged its destruction, because the code up the call stack is still using it.
    mouse.then = [&](UiEvent& e) {
        helper->deleteMe();
        stillThere = log.count(u"object being destroyed") == 0 && focus()->mouseFocus() == &mouse;
        helper->uiEventSink()->onUiEvent(e);  // passed on: the stages still run
    };
    send(UiEventBuilder::move(5, 5));
    EXPECT_TRUE(stillThere);
    // Checked after send has returned: the destruction that was put off has now happened, once.
    EXPECT_EQ(log.count(u"object being destroyed"), 1);
    const std::string move = std::to_string(UiEventTypeMousePositionChange);
    EXPECT_EQ(calls, (Calls{"mouse:" + move, "last:" + move}));
    // The helper is gone by now, so TearDown must not delete it again.
    helper = nullptr;
}

}  // namespace
