// The GUI manager on recording windows, arrow, overlay and viewer, the real message manager,
// veil, cursor preferences and volume control, and a virtual clock.
#include "GuiMan/GuiMan1.h"
#include "../../GuiWindow/test/RecordingRasterPainter.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "Zamta/InterfaceStringId.h"
#include "GuiMan/GuiManPageFaces.h"

#include "FakeClientPreferences.h"
#include "Gui/RecordingGuiWindow.h"
#include "MapAvCustStore.h"
#include "RecordingGuiManPages.h"
#include "RecordingGuiManViewer.h"
#include "RecordingXmlServices.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Font/test/FontTestFonts.h"
#include "Gra/GraColor.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "GuiMan/GuiManCursorPreferenceManager.h"
#include "GuiMan/GuiManMessageManager.h"
#include "GuiMan/GuiManVeil.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "GuiMan/PixGuiVolumeControl.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowPlacement.h"
#include "Math/Triple.h"
#include "Ui/PiUiWindow.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"
#include "Organizer/PixOrganizer.h"
#include "World/PixWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Serves as the frame and as the viewport window. Its state is public so that a test can set and
// read it, while capture and focus calls also go to the shared log under the window's name.
class FakeUiWindow final : public PixGuiManUiWindow
{
public:
    FakeUiWindow(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    bool mouseCaptured(bool* hidden) override
    {
        *hidden = cursorHidden;
        return captured;
    }
    void setMouseCaptured(bool c, bool hide) override
    {
        captured = c;
        // Hiding counts only together with capture, so a release shows the cursor again whatever
        // hide says.
        cursorHidden = c && hide;
        log_.push_back(name_ + (c ? " capture" : " release"));
    }
    bool hasKeyboardFocus() override { return focus; }
    void setKeyboardFocus(bool take) override
    {
        focus = take;
        // The entry reads the same whether the focus is taken or given up; only the field tells
        // the two apart.
        log_.push_back(name_ + " focus");
    }
    bool isActiveWindow() override { return active; }
    bool isForegroundWindow() override { return foreground; }
    bool isMinimized() override { return minimized; }
    void setMinimized(bool m) override { minimized = m; }
    int clientWidth() override { return width; }
    int clientHeight() override { return height; }
    // The fixed position comes back in the tests as the log entry "arrow in 11,22".
    void cursorPosition(int* x, int* y) override
    {
        *x = 11;
        *y = 22;
    }

    // A new window starts active and in the foreground, but without focus or capture.
    bool captured = false, cursorHidden = false, focus = false, active = true, foreground = true, minimized = false;
    int width = 800, height = 600;

private:
    std::string name_;
    Log& log_;
};

// The viewport window as the environment holds it.
struct EnvViewport final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return 800; }
    int clientHeight() override { return 600; }
};

// Keeps each quad as its colour and depth, in the order of drawing, instead of drawing it.
struct FakeOverlay final : PixGuiManOverlay
{
    void drawFullViewQuad(u32 rgb, double depth) override { quads.push_back({rgb, depth}); }
    std::vector<std::pair<u32, double>> quads;
};

struct FakeForeground final : PixGuiManForeground
{
    bool programActive() override { return active; }
    bool active = true;
};

// Keeps every state it is told, so a test sees both the values and how often they came.
struct FakeNotify final : PixOutZamtaTransitionNotify
{
    void onOutZamtaTransition(int state) override { states.push_back(state); }
    std::vector<int> states;
};

struct FakeLocatars final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser*) override {}
    void removeLocatarUser(PixWobLocatarUser*) override {}
    // The result only says that a locatar exists. This object is no PiWobAvatar, so nothing may be
    // called through the pointer.
    PiWobAvatar* locatar() override { return reinterpret_cast<PiWobAvatar*>(this); }
    // The same number that the tests give the manager as its pilot.
    u64 pilotDoid() override { return 42; }
};

// Wires a GUI manager to the doubles, an environment and a real volume control, but does not start
// it: a test calls operating() or sets the run mode itself. Some tests depend on the state before
// the start, so the constructor must not run the manager.
class GuiManTest : public ::testing::Test
{
protected:
    GuiManTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        SetEventTimeClock(env, &clock);
        SetAvCustManager(env, &avcust);
        SetVersionedXmlServiceMan(env, &xml);
        // The Action Mode confirmation needs both to be present.
        SetViewportWindow(env, &envViewport);
        // The pointer only has to be non-null. It leads to the viewport double, so no call may be
        // made through it.
        SetGuiWindowManager(env, reinterpret_cast<PiGuiWindowManager*>(&envViewport));
        // NewGuiVolumeControl() publishes the control in env, where the manager's start looks for
        // one, so it is made before any test can start the manager.
        volume = NewGuiVolumeControl(env);
        gui = NewGuiMan1();
        gui->setEnvironment(env);
        gui->setFrameWindow(&frame);
        gui->setViewportWindow(&view);
        gui->setOutZamtaFocusListener(&notify);
        gui->setViewer(&viewer);
        gui->setFadeArrow(&arrow);
        gui->setOverlay(&overlay);
        gui->setPageMaker(&pages);
        gui->setForeground(&foreground);
        transitions = gui->outZamtaTransitionManager();
    }
    ~GuiManTest() override
    {
        // The manager goes first, while the volume control and the environment it works with still
        // exist.
        gui->deleteMe();
        DeleteGuiVolumeControl(volume);
        store->deleteMe();
    }

    // Operating with a pilot whose store has loaded; the first step applies the in-world state.
    void operating()
    {
        gui->setRunMode(RunModeOperating);
        gui->setPilotDoid(42);
        avcust.ready();
        gui->step();
        // What the start and the first step logged is dropped, so a test compares only the entries
        // it causes itself.
        log.clear();
    }
    // Sends one key event through the manager's own sink; value0 carries the key code.
    void key(s32 type, s32 code)
    {
        UiEvent e;
        e.type = type;
        e.value0 = code;
        gui->keySink()->onUiEvent(e);
    }
    // In these tests 1 is Action Mode and 2 the free cursor.
    int mode() { return gui->cursorPreferences()->cursorMode(); }

    // Declared before the doubles that keep a reference to it, so it is constructed before them
    // and destroyed after them.
    Log log;
    VirtualClock clock;
    MapAvCustStore avcust;
    RecordingXmlServices xml;
    FakeUiWindow frame{"frame", log};
    FakeUiWindow view{"view", log};
    EnvViewport envViewport;
    RecordingFadeArrow arrow{log};
    FakeOverlay overlay;
    FakeForeground foreground;
    RecordingGuiManViewer viewer{log};
    FakeNotify notify;
    RecordingGuiManPageMaker pages;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    PixGuiVolumeControl* volume;
    GuiMan1* gui;
    PixOutZamtaTransitionManager* transitions;
};

// An empty list reports the same marker at both ends, and it must return to that state once its
// last window has gone.
TEST_F(GuiManTest, EmptyWindowListsHoldTheSentinel)
{
    for (int list = 0; list < 3; ++list) {
        uintptr_t head = 0, tail = 0;
        gui->listEnds(list, &head, &tail);
        EXPECT_EQ(head, 0x1122u);
        EXPECT_EQ(tail, 0x1122u);
    }
    Log windows;
    RecordingGuiWindow a("A", windows), b("B", windows);
    gui->externalTracker()->addExternalWindow(&a);
    gui->externalTracker()->addExternalWindow(&b);
    gui->externalTracker()->removeExternalWindow(&b);
    // The second removal finds nothing and must leave the list alone: A is still in it, so the
    // size stays 1.
    gui->externalTracker()->removeExternalWindow(&b);
    EXPECT_EQ(gui->listSize(0), 1);
    gui->externalTracker()->removeExternalWindow(&a);
    uintptr_t head = 0, tail = 0;
    gui->listEnds(0, &head, &tail);
    EXPECT_EQ(head, 0x1122u);
    EXPECT_EQ(tail, 0x1122u);
}

// The window manager's own windows over the recording desktop tell the GUI manager's trackers of
// themselves: the external window while it lives, the native-control window once shown, and over
// the view's centre once moved there.
TEST_F(GuiManTest, TheWindowManagersPlatformWindowsReachTheTrackers)
{
    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};
    ui.setRunMode(RunModeOperating);
    Win32UiWindow* parent = ui.newUiWindow();
    parent->setUiWindowType(UiWindowTypeTopLevelWindow);
    parent->setClientSize(800, 600);
    parent->setRunMode(RunModeOperating);
    PoxGuiWindowManager* setup = NewGuiWindowManager1();
    setup->setPlatformWindowMakers(&ui, &NewRecordingPainter);
    // This joins the two sides: the window manager reports to these trackers and the test reads
    // the result with listSize(), where 0 is the external list, 1 the open native windows and 2
    // those over the view's centre.
    setup->setNativeWindowTrackers(gui->externalTracker(), gui->nativeTracker());
    setup->setFrameWindow(parent);
    setup->setRunMode(RunModeOperating);
    PiGuiWindowManager* manager = setup->guiWindowManager();
    operating();

    PiGuiWindowExternal* external = manager->createNewGuiWindowExternal();
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(gui->listSize(0), 1);
    external->releaseGuiWindowExternal();
    EXPECT_EQ(gui->listSize(0), 0);

    PiGuiWindowStandard* native = manager->createNewGuiWindowStandardNative(parent);
    ASSERT_NE(native, nullptr);
    PiGuiWindowBasicAttributes* basic = native->guiWindowBasicAttributes();
    basic->setWidth(100);
    basic->setHeight(80);
    // Making and sizing the native window does not list it; it counts as open only with the run
    // mode set next.
    EXPECT_EQ(gui->listSize(1), 0);
    native->setGuiWindowStandardRunMode(3);
    EXPECT_EQ(gui->listSize(1), 1);
    EXPECT_EQ(gui->listSize(2), 0);
    // Moved over the view's centre (400, 300).
    auto* platform = static_cast<Win32UiWindow*>(
        native->myGuiWindow()->getInterface(InterfaceStringIdFromTypeInfo(typeid(PiUiWindow)), 0));
    // The platform window is needed because the move below has to be reported through its user.
    ASSERT_NE(platform, nullptr);
    // The test reports the move itself. At its size of 100 x 80 the window now spans 350 to 450
    // across and 250 to 330 down, which takes in the centre.
    platform->uiWindowUser()->onMoved(platform, 350, 250);
    EXPECT_EQ(gui->listSize(1), 1);
    EXPECT_EQ(gui->listSize(2), 1);
    // A native window over the centre makes the client idle; while it was merely open elsewhere it
    // was not in list 2.
    EXPECT_TRUE(transitions->clientIdle());
    // Minimised it is neither open nor over the centre; restored, both again at its old size.
    basic->setMinimized(true);
    EXPECT_TRUE(basic->minimized());
    EXPECT_EQ(gui->listSize(1), 0);
    EXPECT_EQ(gui->listSize(2), 0);
    EXPECT_FALSE(transitions->clientIdle());
    basic->setMinimized(false);
    EXPECT_FALSE(basic->minimized());
    EXPECT_EQ(gui->listSize(1), 1);
    EXPECT_EQ(gui->listSize(2), 1);
    EXPECT_EQ(basic->width(), 100);
    EXPECT_EQ(basic->height(), 80);
    native->releaseGuiWindowStandard();
    EXPECT_EQ(gui->listSize(1), 0);
    EXPECT_EQ(gui->listSize(2), 0);

    setup->setRunMode(RunModeFrozen);
    // The window manager is stopped and deleted before the parent that it was given as its frame
    // window.
    setup->deleteMe();
    parent->releaseUiWindow();
}

// One window with its place and flags, and the lists it should join.
struct NativeCase
{
    const char* name;
    int x, y, w, h;
    bool visible, minimized;
    // Expected sizes of list 1 and list 2; with a single window each is 0 or 1.
    int open, centre;
};

class NativeWindows : public GuiManTest, public ::testing::WithParamInterface<NativeCase>
{
};

// The view is 800 x 600: its centre is (400, 300).
TEST_P(NativeWindows, JoinTheOpenAndCentreListsAndTheCursorPreferenceFollows)
{
    const NativeCase& c = GetParam();
    operating();
    // With 1 as the default, the window's request becomes visible: the mode ends at 2 while the
    // window asks for the free cursor and at 1 otherwise.
    gui->cursorPreferences()->setDefaultCursorMode(1);
    xml.fetch();
    Log windows;
    RecordingGuiWindow w("W", windows, c.x, c.y, c.w, c.h);
    w.setGuiWindowVisible(c.visible);
    w.setMinimized(c.minimized);
    gui->nativeTracker()->onNativeWindowChanged(&w);
    EXPECT_EQ(gui->listSize(1), c.open);
    EXPECT_EQ(gui->listSize(2), c.centre);
    // Being idle follows the centre list alone; an open window beside the centre leaves the client
    // busy.
    EXPECT_EQ(transitions->clientIdle(), c.centre == 1);
    // An open native window asks for the free cursor with priority 1, which Ok on Action Mode
    // does not override.
    gui->messageManager()->messageManager()->respondToMessage(1, 0);
    EXPECT_EQ(mode(), c.open == 1 ? 2 : 1);
    gui->nativeTracker()->onNativeWindowGone(&w);
    EXPECT_EQ(gui->listSize(1), 0);
    EXPECT_EQ(gui->listSize(2), 0);
    // The request goes with its window, so each row ends in mode 1, including those whose window
    // never counted as open.
    EXPECT_EQ(mode(), 1);
}

// A window includes its left and top edge but not its right and bottom one. From 200 with width
// 200 it covers 200 to 399 and misses 400, while one that starts at 400 contains it. The last row
// expects a minimised window to leave the open list yet stay in the centre list.
const NativeCase kNative[] = {
    {"covering_centre", 300, 200, 200, 200, true, false, 1, 1},
    {"ending_exactly_at_centre", 200, 100, 200, 200, true, false, 1, 0},
    {"starting_exactly_at_centre", 400, 300, 10, 10, true, false, 1, 1},
    {"off_centre", 0, 0, 100, 100, true, false, 1, 0},
    {"hidden", 300, 200, 200, 200, false, false, 0, 0},
    {"minimised_over_centre", 300, 200, 200, 200, true, true, 0, 1},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, NativeWindows, ::testing::ValuesIn(kNative),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiManTest, TheFirstStepAppliesTheInWorldStateAndTellsTheBrowserWindows)
{
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateNull);
    operating();
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateInZamta);
    // A single entry: the start and the first step together tell the listener just once.
    EXPECT_EQ(notify.states, (std::vector<int>{2}));
}

TEST_F(GuiManTest, OutOfWorldRequestsNeverChangeTheState)
{
    operating();
    // Escape inside the client is no way out; the check below covers both the key and the explicit
    // request.
    key(UiEventTypeKeyDown, UiKeyCodeEscape);
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateInZamta);
    // Null starts the arrow toward the browser only when the world is ready.
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateNull);
    // Without a locatar directory in the environment no arrow starts, and so nothing is logged.
    EXPECT_EQ(log, Log{});
    FakeLocatars locatars;
    // A directory whose locatar() is not null is what lets the same request through the second
    // time.
    SetWobLocatarDirectory(env, &locatars);
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateNull);
    EXPECT_EQ(log, (Log{"arrow out 5,6 fresh login=0"}));
    // Even with the arrow on its way the client counts as entered.
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateInZamta);
}

// The capture update at start enters the client from the null state; before it, a request does.
TEST_F(GuiManTest, NewLoginIsReadOncePerArrowIntoTheClient)
{
    // The run mode is not set in this test, so the state is still null when the first request
    // comes.
    gui->setPilotDoid(42);
    EnvSetInteger(env, StringId(u"new_login"), 1);
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateInZamta);
    // The fallback of 7 tells a missing variable from a cleared one: 0 means that it is still
    // there and was set back after being read.
    EXPECT_EQ(EnvIntegerVariable(env, StringId(u"new_login"), 7), 0u);
    // A second request while the arrow runs does nothing.
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateInZamta);
    // This count checks the login flag of the arrow; the next one counts arrows with either flag,
    // so a second arrow with login=0 would be noticed too.
    EXPECT_EQ(std::count(log.begin(), log.end(), "arrow in 11,22 fresh login=1"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("arrow in", 0) == 0; }),
              1);
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateInZamta);
}

TEST_F(GuiManTest, EscapeOutsideTheClientAsksToEnterIt)
{
    // Only the pilot is set, not the run mode, so the client has not been entered when the key
    // comes.
    gui->setPilotDoid(42);
    key(UiEventTypeKeyDown, UiKeyCodeEscape);
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateInZamta);
    // The variable "new_login" is not set here, which gives login=0.
    EXPECT_EQ(log.front(), "arrow in 11,22 fresh login=0");
    // Key releases and other keys do nothing.
    key(UiEventTypeKeyUp, UiKeyCodeEscape);
    key(UiEventTypeKeyDown, 65);
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateInZamta);
}

// Keeps the last registration, so that a test can check the command's name and then call the
// handler itself.
struct Commands final : PixGuiCommandClient
{
    void addGuiCommandHandler(const StringId& command, PixGuiCommandHandler* h) override
    {
        name = NarrowText(command.chars());
        handler = h;
    }
    std::string name;
    PixGuiCommandHandler* handler = nullptr;
};

TEST_F(GuiManTest, TheReturnZamtaCommandAsksToEnterTheClient)
{
    Commands commands;
    // Published before the start, because the manager registers its command while starting.
    env->setVariable(GuiPuppetClientEnvName, &commands);
    gui->setPilotDoid(42);
    // Without a viewport window the capture update leaves the state alone.
    gui->setViewportWindow(nullptr);
    gui->setRunMode(RunModeOperating);
    // The state is still null after the start, so the change checked at the end can come only from
    // the command.
    ASSERT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateNull);
    EXPECT_EQ(commands.name, "returnZamta");
    ASSERT_NE(commands.handler, nullptr);
    commands.handler->onGuiCommand();
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateInZamta);
}

TEST_F(GuiManTest, TheEmotionsBarAndCommunicatorRunWithTheManager)
{
    // The emotions GUI is found before the manager runs: it is published by the set-up and does
    // not wait for the start.
    PixGuiManEmotionsGui* emotions = GetGuiManEmotionsGui(env);
    ASSERT_NE(emotions, nullptr);
    operating();
    // The communicator registers its data last; the emotions bar takes banks.
    EXPECT_EQ(xml.name, "communicatorData");
    const int owner = 0;
    EXPECT_EQ(emotions->addEmotionsBank(&owner, false), 0u);
    gui->setRunMode(RunModeFrozen);
    // The stop must take the registration back, so that the service holds no provider that has
    // stopped running.
    EXPECT_EQ(xml.provider, nullptr);
}

TEST_F(GuiManTest, TheCruiseControlPreferenceAllowsCruiseControl)
{
    FakeClientPreferences prefs;
    SetClientPreferencesManager(env, &prefs);
    operating();
    // The emotions bar's and the communicator's listeners, then the manager's own.
    ASSERT_EQ(prefs.notifies.size(), 3u);
    // The listeners stand in the order of their registration, which makes index 2 the manager's
    // own. Another listener added during the start would shift this index.
    PixClientPreferencesNotify* notify = prefs.notifies[2];
    PixGuiManCruiseControlMan* cruise = gui->cursorPreferences();
    EXPECT_FALSE(cruise->cruiseControlAllowed());
    notify->onPreferenceChanged(StringId(u"CruiseControl"), StringId(u"1"), 0);
    EXPECT_TRUE(cruise->cruiseControlAllowed());
    // Switched on here so that the later withdrawal can be seen to switch it off as well.
    cruise->setCruiseControl(true);
    notify->onPreferenceChanged(StringId(u"Other"), StringId(u"0"), 0);
    // A change of another preference to "0" must not be taken for a change of this one.
    EXPECT_TRUE(cruise->cruiseControl());
    notify->onPreferenceChanged(StringId(u"CruiseControl"), StringId(u"0"), 0);
    EXPECT_FALSE(cruise->cruiseControlAllowed());
    EXPECT_FALSE(cruise->cruiseControl());
    // The value "12" begins with the "1" that allows cruise control and still must not allow it;
    // the comparison is of the whole text.
    notify->onPreferenceChanged(StringId(u"CruiseControl"), StringId(u"12"), 0);
    notify->onPreferenceChanged(StringId(), StringId(), 0);
    EXPECT_FALSE(cruise->cruiseControlAllowed());
    gui->setRunMode(RunModeFrozen);
    // All three listeners are gone after the stop, so the preferences cannot call into a part that
    // is no longer running.
    EXPECT_TRUE(prefs.notifies.empty());
}

TEST_F(GuiManTest, WithoutAPilotTheClientIsNotEntered)
{
    // No pilot has been set, so the request is dropped and the state stays null.
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateInZamta);
    EXPECT_EQ(transitions->outZamtaClientState(), OutZamtaClientStateNull);
}

TEST_F(GuiManTest, CountersNeverGoBelowZeroAndControlKeySuppressionIsAFlag)
{
    transitions->addBusyRequest();
    transitions->addBusyRequest();
    // Three removals meet two requests. If the count fell to -1, the next single request would
    // only bring it back to 0 and busyRequest() would wrongly be false.
    for (int i = 0; i < 3; ++i)
        transitions->removeBusyRequest();
    EXPECT_FALSE(transitions->busyRequest());
    transitions->addBusyRequest();
    EXPECT_TRUE(transitions->busyRequest());
    transitions->addControlKeySuppressRequest();
    transitions->addControlKeySuppressRequest();
    transitions->removeControlKeySuppressRequest();
    // One removal clears two requests: this suppression is a flag and does not count, unlike the
    // busy requests above.
    EXPECT_FALSE(transitions->controlKeySuppressed());
    // A removal that comes before any request must not cancel the request that follows it.
    transitions->removeCaptureSuppressRequest();
    transitions->addCaptureSuppressRequest();
    EXPECT_TRUE(transitions->captureSuppressed());
    transitions->removeVeilSuppressRequest();
    EXPECT_FALSE(transitions->veilSuppressed());
}

TEST_F(GuiManTest, TheClientIsIdleWithTheFrameWindowInTheBackground)
{
    operating();
    EXPECT_FALSE(transitions->clientIdle());
    frame.foreground = false;
    // The fake window answers only when asked and sends no notice, so a step follows each change
    // before the state is read.
    gui->step();
    EXPECT_TRUE(transitions->clientIdle());
    frame.foreground = true;
    gui->step();
    EXPECT_FALSE(transitions->clientIdle());
}

// One set of conditions for pressing Control, and whether the press should capture the mouse.
struct ToggleCase
{
    const char* name;
    bool suppressed;
    bool minimized;
    int width;
    // An arrow toward the browser is still running when the key is pressed.
    bool arrowToBrowser;
    bool toggles;
};

class ControlToggle : public GuiManTest, public ::testing::WithParamInterface<ToggleCase>
{
};

TEST_P(ControlToggle, CapturesTheMouseInTheFreeCursorModeOnlyWhenAllowed)
{
    const ToggleCase& c = GetParam();
    operating();
    if (c.arrowToBrowser) {
        FakeLocatars locatars;
        SetWobLocatarDirectory(env, &locatars);
        transitions->requestSetOutZamtaClientState(OutZamtaClientStateNull);
        // The directory is a local of this block, so it is taken out of the environment before it
        // goes; the arrow has already been started by then.
        SetWobLocatarDirectory(env, nullptr);
    }
    if (c.suppressed)
        transitions->addControlKeySuppressRequest();
    frame.minimized = c.minimized;
    frame.width = c.width;
    log.clear();
    key(UiEventTypeKeyDown, UiKeyCodeControl);
    // From the free cursor the key acts at once, before any step, and it hides the cursor together
    // with the capture.
    EXPECT_EQ(view.captured, c.toggles);
    EXPECT_EQ(view.cursorHidden, c.toggles);
    // Held, the toggle stays in force; released, the next step undoes it.
    gui->step();
    EXPECT_EQ(view.captured, c.toggles && !c.minimized && c.width != 0 && !c.suppressed);
    key(UiEventTypeKeyUp, UiKeyCodeControl);
    gui->step();
    EXPECT_FALSE(view.captured);
}

// Every row after the first changes a single condition, so a failing row names its cause.
const ToggleCase kToggles[] = {
    {"allowed", false, false, 800, false, true},
    {"control_keys_suppressed", true, false, 800, false, false},
    {"frame_minimised", false, true, 800, false, false},
    {"frame_of_zero_size", false, false, 0, false, false},
    {"arrow_moving_to_browser", false, false, 800, true, false},
};

INSTANTIATE_TEST_SUITE_P(Table, ControlToggle, ::testing::ValuesIn(kToggles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiManTest, InActionModeTheStepCapturesAndControlFreesTheCursor)
{
    operating();
    gui->cursorPreferences()->setDefaultCursorMode(1);
    gui->messageManager()->messageManager()->respondToMessage(1, 0);
    // The default alone is not taken for granted: answering message 1 is the Ok that confirms
    // Action Mode. Without it the rest would test the free cursor, so the test stops here if the
    // mode is wrong.
    ASSERT_EQ(mode(), 1);
    gui->step();
    EXPECT_TRUE(view.captured);
    EXPECT_TRUE(view.cursorHidden);
    // Control works the other way round here: it frees a captured mouse, where in the free cursor
    // mode it captures. This test presses the right Control key, the table above UiKeyCodeControl.
    key(UiEventTypeKeyDown, UiKeyCodeRControl);
    // The press acts at once, while the new capture after the release is looked for only after a
    // step.
    EXPECT_FALSE(view.captured);
    key(UiEventTypeKeyUp, UiKeyCodeRControl);
    gui->step();
    EXPECT_TRUE(view.captured);
}

// Records what the GUI manager asks of the main menu.
struct RecordingMainMenuMaker final : PixGuiManMainMenuMaker
{
    void startMainMenu(GuiMenuManager2*) override {}
    void stepMainMenu() override {}
    void stopMainMenu() override {}
    // The parameter hides the field of the same name, hence this->.
    void setMainMenuShown(bool shown) override { this->shown.push_back(shown); }
    void onClientWindowEvent(u64 a, u64 b) override { windowEvents.emplace_back(a, b); }
    std::vector<bool> shown;
    std::vector<std::pair<u64, u64>> windowEvents;
};

TEST_F(GuiManTest, TheFramesActivationPairReachesTheMainMenu)
{
    RecordingMainMenuMaker maker;
    gui->setMainMenuMaker(&maker);
    operating();
    // Of the four forwarded events only the fourth reaches the menu maker, with its arguments in
    // the same order; the first three must leave no entry.
    gui->forwardFirstWindowEvent(5, 6);
    gui->forwardSecondWindowEvent(7, 8);
    gui->forwardThirdWindowEvent(1, 0);
    gui->forwardFourthWindowEvent(1, 0);
    gui->forwardFourthWindowEvent(0, 1);
    EXPECT_EQ(maker.windowEvents, (std::vector<std::pair<u64, u64>>{{1, 0}, {0, 1}}));
    // The maker is a local and goes before the fixture deletes the manager, so the manager has to
    // let go of it here.
    gui->setMainMenuMaker(nullptr);
}

TEST_F(GuiManTest, TheCursorModeAndTheControlToggleShowAndHideTheMainMenuBar)
{
    RecordingMainMenuMaker maker;
    gui->setMainMenuMaker(&maker);
    operating();
    // The free cursor keeps the bar shown: nothing to ask.
    gui->step();
    EXPECT_TRUE(maker.shown.empty());
    // Action mode hides it once; Control shows it while held.
    gui->cursorPreferences()->setDefaultCursorMode(1);
    gui->messageManager()->messageManager()->respondToMessage(1, 0);
    ASSERT_EQ(mode(), 1);
    gui->step();
    gui->step();
    // Two steps leave one entry: the maker is told of a change, not of the state at every step.
    EXPECT_EQ(maker.shown, std::vector<bool>{false});
    key(UiEventTypeKeyDown, UiKeyCodeRControl);
    gui->step();
    EXPECT_EQ(maker.shown, (std::vector<bool>{false, true}));
    key(UiEventTypeKeyUp, UiKeyCodeRControl);
    gui->step();
    // The release alone is not what is checked; the step after it hides the bar again because the
    // mode is still 1.
    EXPECT_EQ(maker.shown, (std::vector<bool>{false, true, false}));
    // Taken out before the local maker goes.
    gui->setMainMenuMaker(nullptr);
}

// A main menu whose bar is open or closed.
struct OpenOrClosedMainMenu final : PixGuiManMainMenu
{
    void addMainMenuUser(PixGuiManMainMenuUser*) override {}
    void removeMainMenuUser(PixGuiManMainMenuUser*) override {}
    void notifyMainMenuUsers() override {}
    int bottomGuiHeight() override { return 0; }
    int mainMenuHeight() override { return 0; }
    int colorFromName(const WChar*) override { return -1; }
    void suppressMainMenu() override {}
    void unsuppressMainMenu() override {}
    void relayoutMainMenu() override {}
    // The one answer that varies; the heights stay 0 whether the bar is open or closed.
    bool mainMenuOpen() override { return open; }
    bool open = true;
};

TEST_F(GuiManTest, GuiWindowsAreKeptInTheViewAboveTheOpenMainMenuBar)
{
    PiGuiWindowPlacementArea* area = gui->visibleArea();
    ASSERT_NE(area, nullptr);
    // Without a main menu: the whole 800 x 600 view.
    EXPECT_EQ((std::vector<int>{area->top(), area->bottom(), area->left(), area->right()}),
              (std::vector<int>{0, 600, 0, 800}));
    OpenOrClosedMainMenu menu;
    gui->setMainMenu(&menu);
    // The 24 pixels are GuiManMainMenuBarHeight. This menu reports 0 for its own heights, so the
    // edge depends on mainMenuOpen() alone.
    EXPECT_EQ(area->bottom(), 600 - 24);
    // A 200 x 100 window dragged to the bottom edge is held above the bar (keep-inside placement).
    int x = 0, y = 0;
    EXPECT_TRUE(ConstrainGuiWindowPosition(area, 100, 590, 200, 100, &x, &y, true));
    // At 590 the window would end at 690. The bottom edge is 600 - 24 = 576, so a height of 100
    // puts its top at 476.
    EXPECT_EQ(y, 576 - 100);
    // Nobody tells the area about this change. It works its edges out when asked, so the same
    // pointer gives the new ones.
    menu.open = false;
    EXPECT_EQ(area->bottom(), 600);
    ConstrainGuiWindowPosition(area, 100, 590, 200, 100, &x, &y, true);
    // The same drag now ends at 500, with the window resting on the bottom of the view.
    EXPECT_EQ(y, 600 - 100);
    // The edges follow the view's size.
    view.width = 1024;
    view.height = 768;
    menu.open = true;
    EXPECT_EQ((std::vector<int>{area->top(), area->bottom(), area->left(), area->right()}),
              (std::vector<int>{0, 768 - 24, 0, 1024}));
    // The local menu is taken out before it goes, and the area has to manage without one again.
    gui->setMainMenu(nullptr);
    EXPECT_EQ(area->bottom(), 768);
}

TEST_F(GuiManTest, TheStepRunsCaptureUpdateVeilAndVolumeInOrder)
{
    operating();
    PixGuiManVeilRequest* r = gui->veilManager()->newVeilRequest();
    // No fade-in time, so the veil need not wait for the clock, which stands still in this test.
    r->setFadeInTime(0);
    r->setIndefinite();
    r->request()->startRequest();
    foreground.active = false;
    gui->render();
    // The focus is taken away so that the capture update has something to restore and leaves a
    // trace in the log.
    view.focus = false;
    gui->step();
    // The first entry comes from the capture update and the second from the veil, so their order
    // is the order within the step. The volume writes no entry and shows only by having dropped
    // below full.
    EXPECT_EQ(log, (Log{"view focus", "viewer ignore"}));
    EXPECT_LT(volume->volume(), 1.0);
}

TEST_F(GuiManTest, AnInactiveProgramIsDimmedAndItsSoundLowered)
{
    EnvSetInteger(env, StringId(u"unused"), 0);
    // The level at which the sound has to settle once the program is inactive.
    env->setDoubleVariable(StringId(u"soundVolumeBackgroundInactive"), 0.5);
    operating();
    const double depth = GuiWindowScaleForLevel(3);
    gui->render();
    // With the program active and no veil or arrow, render() draws no quad at all, not even a
    // white one.
    EXPECT_TRUE(overlay.quads.empty());
    foreground.active = false;
    gui->render();
    ASSERT_EQ(overlay.quads.size(), 1u);
    EXPECT_EQ(overlay.quads[0].first, 0x737390u);
    EXPECT_DOUBLE_EQ(overlay.quads[0].second, depth);
    // One step changes the volume by no more than GuiVolumeStep, so it takes a run of them to
    // arrive. Those left over must not carry it past the target.
    for (int i = 0; i < 100; ++i)
        gui->step();
    EXPECT_DOUBLE_EQ(volume->volume(), 0.5);
    // The program stays inactive here; the suppression by itself must be enough to stop the
    // dimming.
    transitions->addVeilSuppressRequest();
    overlay.quads.clear();
    gui->render();
    EXPECT_TRUE(overlay.quads.empty());
    foreground.active = true;
    gui->render();
    for (int i = 0; i < 100; ++i)
        gui->step();
    EXPECT_DOUBLE_EQ(volume->volume(), 1.0);
}

TEST_F(GuiManTest, TheVeilQuadIsBlackLightenedByTheTransparency)
{
    operating();
    PixGuiManVeilRequest* r = gui->veilManager()->newVeilRequest();
    // The clock moves 1 unit before the first render and 3 more before the second, so with a fade
    // of 4 the opacities are 1/4 and 1. The second quad is therefore fully black.
    r->setFadeInTime(4);
    r->setIndefinite();
    r->request()->startRequest();
    gui->step();
    // Opacity 0.25: (1 - 0.25) x 255 of white.
    clock.step(1);
    gui->render();
    clock.step(3);
    gui->render();
    ASSERT_EQ(overlay.quads.size(), 2u);
    for (int shift : {0, 8, 16}) {
        // The tolerance leaves room for rounding to whole channel values.
        EXPECT_NEAR(static_cast<int>((overlay.quads[0].first >> shift) & 0xFF), 191.25, 2) << shift;
        EXPECT_EQ((overlay.quads[1].first >> shift) & 0xFF, 0u) << shift;
    }
}

TEST_F(GuiManTest, TheArrowQuadDimsAsTheArrowRuns)
{
    operating();
    FakeLocatars locatars;
    SetWobLocatarDirectory(env, &locatars);
    transitions->requestSetOutZamtaClientState(OutZamtaClientStateNull);
    // Three quarters still to go: the dim colour lightened three quarters of the way to white.
    arrow.left = 0.75;
    gui->render();
    ASSERT_EQ(overlay.quads.size(), 1u);
    const u32 dim = 0x737390;
    for (int shift : {0, 8, 16}) {
        // For the lowest byte, 0x90 or 144, this gives 191.25 + 36 = 227.25; for the other two,
        // 0x73 or 115, it gives 191.25 + 28.75 = 220.
        const double want = 255 * 0.75 + ((dim >> shift) & 0xFF) * 0.25;
        EXPECT_NEAR(static_cast<int>((overlay.quads[0].first >> shift) & 0xFF), want, 2) << shift;
    }
    // The render drew the arrow as well as the quad, and drew it last among what is logged.
    EXPECT_EQ(log.back(), "arrow draw");
}

TEST_F(GuiManTest, TheMenuManagerIsMadeAtStartOverThePlatformAndGoesAtStop)
{
    PinTestFonts();
    RecordingMenuPlatform platform;
    // The platform is given before the start, because the menu manager is made there; until then
    // both the manager and the event sinks are null.
    gui->setMenuPlatform(&platform);
    EXPECT_EQ(gui->menuManager(), nullptr);
    EXPECT_EQ(gui->menuEventSinkAt(120, 120), nullptr);
    operating();
    GuiMenuManager2* menus = gui->menuManager();
    ASSERT_NE(menus, nullptr);
    // Other code finds the menu manager under this name, so it must be the very object the GUI
    // manager returns.
    EXPECT_EQ(env->variable(StringId(u"guiMenuManager")), static_cast<void*>(menus));

    auto open = [&] {
        PixGuiMenu* popup = menus->menuManager()->newGuiMenuPopup();
        popup->addChoice(u"One");
        popup->setPosition(100, 100);
        popup->openMenu();
        return popup;
    };
    PixGuiMenu* popup = open();
    ASSERT_TRUE(popup->isOpen());
    RecordingMenuWindow* window = platform.windowAt(popup->windowX(), popup->windowY());
    ASSERT_NE(window, nullptr);
    // Two pixels inside the window's corner meet the menu; 40 pixels beyond its right edge meet
    // nothing.
    EXPECT_NE(gui->menuEventSinkAt(popup->windowX() + 2, popup->windowY() + 2), nullptr);
    EXPECT_EQ(gui->menuEventSinkAt(popup->windowX() + popup->windowWidth() + 40, popup->windowY()), nullptr);
    // A click on a menu window keeps the menus; any other window closes them.
    EXPECT_TRUE(gui->closeMenusUnlessMenuWindow(window->uiWindow()));
    EXPECT_TRUE(popup->isOpen());
    EXPECT_FALSE(gui->closeMenusUnlessMenuWindow(&envViewport));
    EXPECT_FALSE(popup->isOpen());
    // The frame's resized and activated notifications close the pop-ups; resizing and activating
    // leave them.
    popup->openMenu();
    gui->forwardFirstWindowEvent(0, 0);
    gui->forwardThirdWindowEvent(0, 0);
    EXPECT_TRUE(popup->isOpen());
    gui->forwardSecondWindowEvent(0, 0);
    EXPECT_FALSE(popup->isOpen());
    // The pop-up is opened again before each way of closing it, so each has to work by itself.
    popup->openMenu();
    gui->forwardFourthWindowEvent(0, 0);
    EXPECT_FALSE(popup->isOpen());
    popup->openMenu();
    gui->onMenuClick(false, &envViewport);
    EXPECT_FALSE(popup->isOpen());
    popup->openMenu();
    gui->closeMenus();
    EXPECT_FALSE(popup->isOpen());

    // Stopped here rather than in the fixture, because the platform is a local. The stop must also
    // leave no pointer to the menu manager or the colour palette in the environment.
    gui->setRunMode(RunModeFrozen);
    EXPECT_EQ(gui->menuManager(), nullptr);
    EXPECT_EQ(env->variable(StringId(u"guiMenuManager")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"guiColorPalette")), nullptr);
}

TEST_F(GuiManTest, WithoutAMenuPlatformThereAreNoMenusAndNothingFails)
{
    int helper = 0;
    // The manager keeps this pointer and gives it back unchanged, also after a start without
    // menus.
    gui->setOpaqueHelper(&helper);
    operating();
    EXPECT_EQ(gui->menuManager(), nullptr);
    EXPECT_EQ(env->variable(StringId(u"guiMenuManager")), nullptr);
    EXPECT_EQ(gui->menuEventSinkAt(10, 10), nullptr);
    // False says that the window is no menu window, and with no menu manager there is nothing to
    // close either.
    EXPECT_FALSE(gui->closeMenusUnlessMenuWindow(&envViewport));
    gui->forwardSecondWindowEvent(0, 0);
    gui->onMenuClick(false, nullptr);
    gui->closeMenus();
    gui->step();
    EXPECT_EQ(gui->opaqueHelper(), &helper);
}

// What the start asks of the services it finds, in one log; each entry notes whether "Nonverbose"
// was already 1 when it was made.
struct StartLog
{
    void add(const std::string& what)
    {
        // Entries get a suffix until the variable is 1. The list expected in the test has none,
        // which proves that the variable was set before the first entry was made.
        const bool quiet = EnvIntegerVariable(env, StringId(u"Nonverbose"), 0) == 1;
        entries.push_back(what + (quiet ? "" : " (verbose)"));
    }
    PixEnvironment* env = nullptr;
    Log entries;
};

struct OrderedXmlServices final : PixVersionedXmlServiceMan
{
    explicit OrderedXmlServices(StartLog& l) : log(l) {}
    VersionedXmlCommand* registerCommand(PixVersionedXmlUser*, bool, const StringId& command, u64) override
    {
        log.add("service " + NarrowText(command.chars()));
        // A non-null handle is all that is needed; this double never looks into it.
        return reinterpret_cast<VersionedXmlCommand*>(&token);
    }
    void unregisterCommand(VersionedXmlCommand*) override {}
    void onNewXmlDataAvailable(VersionedXmlCommand*) override {}
    void onRequestedXmlDataReady(VersionedXmlOpenRequest*, PoXmlDocument*) override {}
    void onRequestedXmlDataUnavailable(VersionedXmlOpenRequest*) override {}
    StartLog& log;
    int token = 0;
};

// One object is both the volume control and the level control it hands out. It is a local of the
// test, so release() must not free it.
struct OrderedVolume final : PixGuiVolumeControl, PixGuiVolumeLevelControl
{
    explicit OrderedVolume(StartLog& l) : log(l) {}
    PixGuiVolumeLevelControl* newLevelControl() override
    {
        log.add("volume handle");
        return this;
    }
    double volume() override { return 1.0; }
    void step() override {}
    // std::to_string() writes six decimals, which is why 0.5 appears as "volume level 0.500000".
    void setLevel(double level) override { log.add("volume level " + std::to_string(level)); }
    void clear() override {}
    bool active() override { return true; }
    void release() override {}
    StartLog& log;
};

// Notes when a listener is added and passes every call on to the fake, so that the preferences
// still behave as such.
struct OrderedPreferences final : PixClientPreferencesManager
{
    explicit OrderedPreferences(StartLog& l) : log(l) {}
    void setPreference(const StringId& n, const StringId& v) override { values.setPreference(n, v); }
    void setIntegerPreference(const StringId& n, int v) override { values.setIntegerPreference(n, v); }
    u32 integerPreference(const StringId& n) override { return values.integerPreference(n); }
    StringId preference(const StringId& n) override { return values.preference(n); }
    void setPreferenceDefault(const StringId& n, const StringId& v) override { values.setPreferenceDefault(n, v); }
    void setIntegerPreferenceDefault(const StringId& n, int v) override { values.setIntegerPreferenceDefault(n, v); }
    void addClientPreferencesNotify(PixClientPreferencesNotify* n) override
    {
        log.add("preferences listener");
        values.addClientPreferencesNotify(n);
    }
    void removeClientPreferencesNotify(PixClientPreferencesNotify* n) override { values.removeClientPreferencesNotify(n); }
    bool preferencesLoaded() override { return values.preferencesLoaded(); }
    StartLog& log;
    FakeClientPreferences values;
};

struct OrderedCommands final : PixGuiCommandClient
{
    explicit OrderedCommands(StartLog& l) : log(l) {}
    void addGuiCommandHandler(const StringId& command, PixGuiCommandHandler*) override
    {
        log.add("command " + NarrowText(command.chars()));
    }
    StartLog& log;
};

// The start sets "Nonverbose" first; runs the message manager, then the emotions bar and the
// communicator (each registering its data and its preferences listener); takes its volume
// handle and applies the background volume for "active"; registers "returnZamta"; and listens to
// the preferences last.
TEST_F(GuiManTest, StartRunsItsStepsInOrder)
{
    // A separate environment and manager are used because the fixture's environment already holds
    // its own services and its own volume control.
    PoxHashingEnvironment* own = NewHashingEnvironment();
    PixEnvironment* ownEnv = own->environment();
    StartLog start;
    start.env = ownEnv;
    OrderedXmlServices services(start);
    OrderedVolume volumeControl(start);
    OrderedPreferences preferences(start);
    OrderedCommands commands(start);
    SetEventTimeClock(ownEnv, &clock);
    SetVersionedXmlServiceMan(ownEnv, &services);
    SetGuiVolumeControl(ownEnv, &volumeControl);
    SetClientPreferencesManager(ownEnv, &preferences);
    ownEnv->setVariable(GuiPuppetClientEnvName, &commands);
    // This is the value that should return as the volume level right after the volume handle is
    // taken.
    ownEnv->setDoubleVariable(StringId(u"soundVolumeBackgroundActive"), 0.5);
    GuiMan1* started = NewGuiMan1();
    started->setEnvironment(ownEnv);
    started->setFrameWindow(&frame);
    started->setViewportWindow(&view);
    started->setViewer(&viewer);
    started->setPageMaker(&pages);
    // Anything logged by the set-up is dropped, so the list begins with the change of run mode.
    start.entries.clear();
    started->setRunMode(RunModeOperating);
    // The capture update after the volume handle may apply the same level again.
    start.entries.erase(std::unique(start.entries.begin(), start.entries.end()), start.entries.end());
    // Only neighbouring repeats were joined above. The three "preferences listener" entries stand
    // apart from each other and all remain.
    EXPECT_EQ(start.entries, (Log{"service messageBarData", "service emotionBarData", "preferences listener",
                                  "service communicatorData", "preferences listener", "volume handle",
                                  "volume level 0.500000", "command returnZamta", "preferences listener"}));
    // The manager goes before the environment and before the local services it registered with.
    started->deleteMe();
    own->deleteMe();
}

TEST_F(GuiManTest, MissingServicesAreLoggedNotFatal)
{
    PoxHashingEnvironment* bare = NewHashingEnvironment();
    GuiMan1* lonely = NewGuiMan1();
    lonely->setEnvironment(bare->environment());
    // The capture has to exist before the run mode is set, because the messages are written during
    // the start.
    TestLogCapture captured(u"GuiMan");
    lonely->setRunMode(RunModeOperating);
    // The loop builds the complete message for each service, so a change to its wording or to a
    // service's name in the manager has to be made here as well.
    for (const char16_t* name : {u"GUI window manager", u"viewer", u"event time clock", u"sound manager",
                                 u"GUI volume control", u"client preferences manager", u"resources file system"})
        EXPECT_TRUE(captured.has(std::u16string(u"GuiMan1::startOperating: no ") + name + u"; what needs it stays off\n", 2))
            << NarrowText(name);
    // This manager has no windows, viewer or clock either. The step, the render and the Control
    // key must still come through without them.
    lonely->step();
    lonely->render();
    UiEvent e;
    e.type = UiEventTypeKeyDown;
    e.value0 = UiKeyCodeControl;
    lonely->keySink()->onUiEvent(e);
    lonely->deleteMe();
    bare->deleteMe();
}

} // namespace
