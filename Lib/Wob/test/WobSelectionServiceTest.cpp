/*
 * Builds a selection service over fakes and checks what it asks for and what its requester hears.
 * The fixture publishes a doid map, focus distributor, menu, transition manager and viewer in an
 * environment, then runs the service. open() prepares a request, start() is expected to take mouse
 * focus, menu and veil, and click() feeds an event to whoever holds the focus. From there a hit
 * goes through the scripted pick to the map, and the answer lands in the requester's list as text.
 * The order of that list matters: a finished request reports its result before "ended", a
 * cancelled one after it.
 */
#include "Wob/WobSelectionService.h"

#include "AnsweringDoidDiraMap.h"
#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/UiEventBuilder.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "ObjectInOwnDomain.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "FixedCameraViewer.h"
#include "ScriptedScreenPick.h"
#include "WobTestObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the balance of suppress and unsuppress calls: 1 while one request holds the menu, 0 once
// it is given back, and negative if it were given back twice.
class CountingMainMenu final : public PixGuiManMainMenu
{
public:
    void addMainMenuUser(PixGuiManMainMenuUser*) override {}
    void removeMainMenuUser(PixGuiManMainMenuUser*) override {}
    void notifyMainMenuUsers() override {}
    int bottomGuiHeight() override { return 0; }
    int mainMenuHeight() override { return 0; }
    int colorFromName(const WChar*) override { return -1; }
    void suppressMainMenu() override { ++suppressed; }
    void unsuppressMainMenu() override { --suppressed; }
    void relayoutMainMenu() override {}
    bool mainMenuOpen() override { return false; }
    int suppressed = 0;
};

// Balances veil requests in the same way; clientIdle() answers false throughout.
class CountingTransitions final : public PixOutZamtaTransitionManager
{
public:
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32) override {}
    bool clientIdle() override { return false; }
    void addVeilSuppressRequest() override { ++veilSuppressed; }
    void removeVeilSuppressRequest() override { --veilSuppressed; }
    int veilSuppressed = 0;
};

// Plays both requester and end listener and writes both into one list, so a test can compare the
// order of result and end as well as their content.
class TestRequester final : public PixWobSelectionRequester, public PixWobSelectionEndListener
{
public:
    void onObjectSelected(void* face) override
    {
        // A null face gets its own text, so an empty answer cannot pass for a selection.
        heard.push_back(face == nullptr ? "selected(null)" : "selected");
        selected = face;
    }
    void onObjectRequestFailed(const WChar* message) override
    {
        std::string text;
        // Narrows the zero-terminated 16-bit text unit by unit, which keeps ASCII messages intact
        // for comparison with std::string.
        for (const WChar* c = message; *c != 0; ++c)
            text += static_cast<char>(*c);
        heard.push_back("failed: " + text);
    }
    void onSelectionRequestEnded() override { heard.push_back("ended"); }
    std::vector<std::string> heard;
    void* selected = nullptr;
};

// Compared as whole strings, so these must match the service's messages to the letter.
const std::string Cancelled = "failed: Object request cancelled because another one was started.";
const std::string NotFound = "failed: Could not find right doid/interface combo";

class WobSelectionServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env = store->environment();
        // Each fake is cast to its face before it is stored: an untyped pointer read back as that
        // face has to hold the address of that face, not of the whole object.
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
        env->setVariable(StringId(u"uiFocusDistributor"), static_cast<PiUiFocusDistributor*>(&focus), true);
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions),
                         true);
        SetGuiManMainMenu(env, &mainMenu);
        viewer.position = Triple(4, 5, 6);
        SetViewer(env, &viewer);
        // Doid 42 is the one doid for which the map offers the interface; a lookup for 43 or 77
        // finds nothing.
        map.offer<PiWobInteractable>(42, static_cast<PiWobInteractable*>(&object));
        service = NewWobSelectionService();
        service->setEnvironment(env);
        service->setView(&view);
        service->setScreenPick(&pick);
        service->setRunMode(RunModeOperating);
        env->setVariable(StringId(WobSelectionServiceEnvName), service->selectionService(), true);
    }
    void TearDown() override
    {
        // The service goes first because it was given the environment that the store owns.
        service->deleteMe();
        store->deleteMe();
    }
    // Returns a request that is configured but not started, so a test can look at the state before
    // start() or call selectDoid() without it.
    PixWobSelectionRequest* open(TestRequester* requester)
    {
        PixWobSelectionRequest* request = service->selectionService()->newSelectionRequest();
        request->setRequester(requester);
        request->setEndListener(requester);
        request->setInterfaceName(InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable)));
        return request;
    }
    void click(UiEvent event)
    {
        // A fatal assertion in a helper leaves only the helper; the test body goes on after a
        // click without focus.
        ASSERT_NE(focus.mouseFocus(), nullptr);
        focus.mouseFocus()->uiEventSink()->onUiEvent(event);
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    AnsweringDoidDiraMap map;
    FakeFocusDistributor focus;
    CountingMainMenu mainMenu;
    CountingTransitions transitions;
    FixedCameraViewer viewer;
    CountingViewSize view{200, 100};
    ScriptedScreenPick pick;
    TestObject object{42};
    WobSelectionService* service = nullptr;
};

TEST_F(WobSelectionServiceTest, AClickPicksTheNearestObjectAndHandsOverItsInterface)
{
    TestRequester requester;
    PixWobSelectionRequest* request = open(&requester);
    request->requestMain()->start();
    EXPECT_EQ(mainMenu.suppressed, 1);
    EXPECT_EQ(transitions.veilSuppressed, 1);
    ASSERT_NE(focus.mouseFocus(), nullptr);

    // Lies under the same pixel but farther off (9 against 3). Its doid is 43, so picking it would
    // show up in map.asked and fail the lookup.
    TestObject behind(43);
    pick.place(60, 30, {{&object, 3.0}, {&behind, 9.0}});
    click(UiEventBuilder::release(60, 30));
    ASSERT_EQ(pick.calls.size(), 1u);
    EXPECT_EQ(pick.calls[0].width, 200);
    EXPECT_EQ(pick.calls[0].height, 100);
    EXPECT_DOUBLE_EQ(pick.calls[0].maxDistance, 1000.0);
    // The y of the viewer's position (4, 5, 6), which shows that the camera comes from the viewer
    // in the environment.
    EXPECT_DOUBLE_EQ(pick.calls[0].cameraPosition.y(), 5.0);
    EXPECT_EQ(pick.calls[0].directory, GetWobPresenceDirectory(env));
    ASSERT_EQ(map.asked.size(), 1u);
    EXPECT_EQ(map.asked[0].doid, 42u);
    EXPECT_EQ(map.asked[0].name, std::u16string(InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable)).chars()));
    // Without setUseIndex() the lookup carries index -1; with it, the index starts at 0.
    EXPECT_EQ(map.asked[0].index, -1);
    EXPECT_EQ(requester.heard, (std::vector<std::string>{"selected", "ended"}));
    // TestObject has two bases, so the untyped pointer must be compared with the address of its
    // PiWobInteractable part.
    EXPECT_EQ(requester.selected, static_cast<PiWobInteractable*>(&object));
    // The request is over: focus, veil and menu are given back.
    EXPECT_EQ(focus.mouseFocus(), nullptr);
    EXPECT_EQ(mainMenu.suppressed, 0);
    EXPECT_EQ(transitions.veilSuppressed, 0);
    // The lookup is released even though it has already been answered.
    EXPECT_TRUE(map.asked[0].cancelled);
}

TEST_F(WobSelectionServiceTest, OnlyALeftReleaseInsideTheViewOnAnObjectSelects)
{
    TestRequester requester;
    open(&requester)->requestMain()->start();
    pick.place(199, 99, {{&object, 1.0}});
    // An object is placed just outside the 200 by 100 view too, so the first case below can fail
    // to select only because of the bounds: valid x runs from 0 to 199 and y from 0 to 99.
    pick.place(200, 50, {{&object, 1.0}});
    pick.place(10, 10, {});
    struct Case
    {
        const char* what;
        UiEvent event;
    };
    // The cases share one started request, so each also has to leave it open for the next.
    for (const Case& c : {Case{"x at the width", UiEventBuilder::release(200, 50)},
                          Case{"y below zero", UiEventBuilder::release(10, -1)},
                          Case{"right button", UiEventBuilder::release(199, 99, true)},
                          Case{"left press", UiEventBuilder::press(199, 99)},
                          Case{"nothing hit", UiEventBuilder::release(10, 10)},
                          Case{"pointer move", UiEventBuilder::move(199, 99)}}) {
        click(c.event);
        EXPECT_TRUE(map.asked.empty()) << c.what;
        EXPECT_TRUE(requester.heard.empty()) << c.what;
    }
    // The last pixel inside the view still selects, which proves that the request survived all the
    // refused events.
    click(UiEventBuilder::release(199, 99));
    EXPECT_EQ(requester.heard, (std::vector<std::string>{"selected", "ended"}));
}

TEST_F(WobSelectionServiceTest, ANewRequestCancelsTheOldOne)
{
    TestRequester first;
    TestRequester second;
    open(&first)->requestMain()->start();
    // Creating the second request is enough to cancel the first; it has not been started yet.
    PixWobSelectionRequest* newer = open(&second);
    EXPECT_EQ(first.heard, (std::vector<std::string>{"ended", Cancelled}));
    EXPECT_TRUE(second.heard.empty());
    // The old request gave back everything; the new one holds it once started.
    EXPECT_EQ(mainMenu.suppressed, 0);
    EXPECT_EQ(transitions.veilSuppressed, 0);
    EXPECT_EQ(focus.mouseFocus(), nullptr);
    newer->requestMain()->start();
    EXPECT_EQ(mainMenu.suppressed, 1);
    EXPECT_EQ(transitions.veilSuppressed, 1);
    EXPECT_NE(focus.mouseFocus(), nullptr);
    // Deleting a started request reports like a cancellation. It also ends the request before its
    // requester on the stack goes away, as TearDown() runs only later.
    newer->requestMain()->deleteMe();
    EXPECT_EQ(second.heard, (std::vector<std::string>{"ended", Cancelled}));
    EXPECT_EQ(mainMenu.suppressed, 0);
}

TEST_F(WobSelectionServiceTest, SelectingADoidWithoutTheInterfaceFails)
{
    TestRequester requester;
    PixWobSelectionRequest* request = open(&requester);
    request->setUseIndex(true);
    // selectDoid() skips the pick and goes straight to the map, and needs no start().
    request->selectDoid(77);
    ASSERT_EQ(map.asked.size(), 1u);
    EXPECT_EQ(map.asked[0].doid, 77u);
    EXPECT_EQ(map.asked[0].index, 0);
    EXPECT_EQ(requester.heard, (std::vector<std::string>{NotFound, "ended"}));

    // A doid that offers it answers at once.
    TestRequester other;
    open(&other)->selectDoid(42);
    EXPECT_EQ(other.heard, (std::vector<std::string>{"selected", "ended"}));
}

TEST_F(WobSelectionServiceTest, AnAnswerThatComesLaterStillReachesTheRequester)
{
    // Makes the map keep its lookups unanswered until answerHeld().
    map.hold = true;
    TestRequester requester;
    PixWobSelectionRequest* request = open(&requester);
    request->requestMain()->start();
    request->selectDoid(42);
    EXPECT_TRUE(requester.heard.empty());
    // A second pick releases the first lookup.
    request->selectDoid(42);
    ASSERT_EQ(map.asked.size(), 2u);
    EXPECT_TRUE(map.asked[0].cancelled);
    map.answerHeld();
    // Two lookups were made, but only one answer may be heard.
    EXPECT_EQ(requester.heard, (std::vector<std::string>{"selected", "ended"}));
    EXPECT_EQ(focus.mouseFocus(), nullptr);
}

TEST_F(WobSelectionServiceTest, AbortFailsWithTheMessageAndEndsTheRequest)
{
    TestRequester requester;
    PixWobSelectionRequest* request = open(&requester);
    request->requestMain()->start();
    // An abort counts as a result, so its message comes before "ended", unlike in a cancellation.
    request->abort(u"Changed my mind");
    EXPECT_EQ(requester.heard, (std::vector<std::string>{"failed: Changed my mind", "ended"}));
    EXPECT_EQ(mainMenu.suppressed, 0);
    // The service has no current request: a new one cancels nothing.
    TestRequester next;
    PixWobSelectionRequest* newer = open(&next);
    EXPECT_EQ(requester.heard.size(), 2u);
    // Ends the open request while its requester still exists.
    newer->requestMain()->deleteMe();
}

TEST_F(WobSelectionServiceTest, ARequesterWhoseDomainEndedIsNotCalled)
{
    ObjectInOwnDomain<TestRequester> doomed;
    // Built by hand rather than with open(), so no end listener is set and the requester is the
    // only object in the ended domain.
    PixWobSelectionRequest* request = service->selectionService()->newSelectionRequest();
    request->setRequester(doomed.object);
    request->setInterfaceName(InterfaceStringIdFromTypeInfo(typeid(PiWobInteractable)));
    request->requestMain()->start();
    doomed.end();
    // The call into the dead requester faults inside its domain; the service goes on.
    request->selectDoid(42);
    // Focus is given back although the requester could not be told.
    EXPECT_EQ(focus.mouseFocus(), nullptr);
    TestRequester next;
    open(&next)->selectDoid(42);
    EXPECT_EQ(next.heard, (std::vector<std::string>{"selected", "ended"}));
}

TEST_F(WobSelectionServiceTest, StoppingTheServiceEndsItsRequest)
{
    TestRequester requester;
    open(&requester)->requestMain()->start();
    service->setRunMode(RunModeReboot);
    // Stopping reports in the same order as being replaced: the end first, then the failure.
    EXPECT_EQ(requester.heard, (std::vector<std::string>{"ended", Cancelled}));
    EXPECT_EQ(service->runMode(), RunModeReboot);
    EXPECT_EQ(mainMenu.suppressed, 0);
}

}  // namespace
