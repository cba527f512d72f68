// The client screen over the window layer's recording desktop and scripted display modes: the two
// windows at the stored size with the title, the start-up decision, full screen on a desktop of the
// viewport's size, the failure path and fallback on another size, the confirmation and its 15 s
// countdown on a virtual clock, maximising before and after login, leaving full screen by focus
// loss and coming back, the restore button, messages, and the settings round trip.
#include "ClientScreen/ClientScreen.h"

#include "Client/ClientLocalSettings.h"
#include "Client/ClientViewportSize.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "GuiMan/GuiManVeil.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "InZamta/InZamtaFocusRing.h"
#include "Twodui/TwoduiManager.h"
#include "ZamtaRequestApi/Request.h"
#include "Os/OsRegistry.h"
#include "Settings/SettingsManager.h"
#include "ScriptedDisplayModes.h"
#include "UiWin32/PixDisplayModes.h"
#include "UiWin32/Win32DisplayModes.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaProcessApi/ZamtaVersion.h"

#include "RecordingSoundManager3.h"
#include "RecordingClientScreenUiService.h"
#include "RecordingNativeDesktop.h"
#include "DomainRun.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps ASCII and turns each UTF-16 code unit from 0x80 up into one question mark, so a character
// outside the basic plane gives two of them. The tests compare and search these narrow strings, so
// the texts they look for must be plain ASCII. The argument must not be a null pointer, since it
// becomes a std::u16string.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// One monitor at (0, 0) whose mode never changes.
using Monitor = ScriptedDisplayModes;

// A countdown text as the box shows it with the seconds left.
std::u16string CountdownText(_dataDrivenSprintfHandle* text, int secondsLeft)
{
    DataDrivenFormatter formatter(text);
    formatter.setArg(u"numSecs", secondsLeft);
    return std::u16string(formatter.format().chars());
}

// Dialog boxes that record what they show; a countdown box counts whole seconds on the queue.
struct Dialogs final : PixClientDialogs
{
    // A box is both the dialog handed to the screen and the handler of its own timer event, so a
    // countdown needs no helper object.
    struct Box final : PixClientDialog, PiEventHandler
    {
        void bringForward() override { ++forwards; }
        // Closing only marks the box and cancels a pending tick; without the cancel, a closed
        // countdown would go on ticking and report a timeout to its listener. A second close finds
        // no timer and does nothing more.
        void close() override
        {
            open = false;
            if (timer != EventIdNull)
                queue->removeEvent(timer);
            timer = EventIdNull;
        }
        void onEvent(unsigned) override
        {
            // The event that fired is spent, so its id is forgotten first. The timeout below may
            // lead the listener to close this box, and close() must then not remove an event that
            // is no longer queued.
            timer = EventIdNull;
            --left;
            texts.push_back(CountdownText(textOf, left));
            // The text for 0 has already been added when the timeout is reported, and no further
            // tick is queued. A box opened with 15 holds one text at first, 15 texts after 14
            // ticks with the last one saying 1, and times out on the 15th tick.
            if (left <= 0) {
                listener->onDialogTimeout(this);
                return;
            }
            timer = queue->addEventWithDelay(this, 1.0);
        }
        Name name() override { return Name(u"CountdownBox"); }

        std::string kind;
        std::u16string title;
        std::vector<std::u16string> texts;
        int x = 0, y = 0, width = 0, height = 0;
        PixClientDialogListener* listener = nullptr;
        bool open = true;
        int forwards = 0;
        int left = 0;
        _dataDrivenSprintfHandle* textOf = nullptr;
        PiEventQueue* queue = nullptr;
        unsigned timer = EventIdNull;
    };

    // With canOpen off it returns null, which is how the tests imitate an application that cannot
    // show dialogs. This kind has no size, so 0 x 0 is recorded. The button words are kept in
    // Dialogs and not in the box, so the next two-choice box overwrites them.
    PixClientDialog* openTwoChoice(const WChar* title, const WChar* text, const WChar* ok, const WChar* cancel, int x,
                                   int y, PixClientDialogListener* listener) override
    {
        if (!canOpen)
            return nullptr;
        Box* b = add("two-choice", title, text, x, y, 0, 0, listener);
        words = Narrow(ok) + "/" + Narrow(cancel);
        return b;
    }
    PixClientDialog* openOk(const WChar* title, const WChar* text, int x, int y, int width, int height,
                            PixClientDialogListener* listener) override
    {
        return canOpen ? add("ok", title, text, x, y, width, height, listener) : nullptr;
    }
    // Shows the full number of seconds at once and queues the first tick one second later. A
    // fraction in the seconds is cut off, so 15.9 would count from 15. The text handle is kept and
    // formatted again at every tick, so it must stay valid as long as the box counts.
    PixClientDialog* openCountdown(const WChar* title, double seconds, _dataDrivenSprintfHandle* text, int x, int y,
                                   int width, int height, PixClientDialogListener* listener) override
    {
        if (!canOpen)
            return nullptr;
        Box* b = add("countdown", title, CountdownText(text, static_cast<int>(seconds)).c_str(), x, y, width, height,
                     listener);
        b->left = static_cast<int>(seconds);
        b->textOf = text;
        b->queue = queue;
        b->timer = queue->addEventWithDelay(b, 1.0);
        return b;
    }
    // Copies the title and text, so the caller's strings may go away afterwards. The boxes are
    // held by unique_ptr, which keeps the returned address valid when the vector grows.
    Box* add(const char* kind, const WChar* title, const WChar* text, int x, int y, int width, int height,
             PixClientDialogListener* listener)
    {
        auto box = std::make_unique<Box>();
        box->kind = kind;
        box->title = title;
        box->texts.push_back(text);
        box->x = x;
        box->y = y;
        box->width = width;
        box->height = height;
        box->listener = listener;
        boxes.push_back(std::move(box));
        return boxes.back().get();
    }
    // Gives the box opened most recently, whether it is still open or not, and null if none was
    // ever opened. Take the pointer before an action that may open another box.
    Box* last() { return boxes.empty() ? nullptr : boxes.back().get(); }
    int openCount() const
    {
        int n = 0;
        for (const auto& b : boxes)
            n += b->open ? 1 : 0;
        return n;
    }
    // Only passes the answer to the listener and leaves the box open. When a test then finds the
    // box closed, it was the screen that closed it.
    void answer(Box* box, int answer) { box->listener->onDialogAnswer(box, answer); }

    std::vector<std::unique_ptr<Box>> boxes;
    PiEventQueue* queue = nullptr;
    bool canOpen = true;
    std::string words;
};

struct Application final : PixClientScreenApplication
{
    void requestClose() override { ++closes; }
    void setImmersiveButtons(ClientImmersiveWindowButtons* b) override { buttons.push_back(b); }
    void enableLocalAccess() override { ++localAccess; }
    int closes = 0;
    int localAccess = 0;
    std::vector<ClientImmersiveWindowButtons*> buttons;
};

// The ids start at 1, so they cannot be mistaken for the -1 that the screen reports once its tag
// is gone.
struct Tags final : PixClientHelperTags
{
    s32 showHelperTag(const WChar* text) override
    {
        shown.push_back(Narrow(text));
        return next++;
    }
    void placeHelperTag(s32, int, int) override {}
    void removeHelperTag(s32 id, bool) override { removed.push_back(id); }
    std::vector<std::string> shown;
    std::vector<s32> removed;
    s32 next = 1;
};

struct Listener final : PixClientFullscreenNotify
{
    void onFullscreenChanged(bool fullscreen) override { seen.push_back(fullscreen); }
    std::vector<bool> seen;
};

// Sets up the process-wide state the screen depends on (registry location, viewport size, brand
// flag, display modes) and puts most of it back afterwards. A test changes settings or the monitor
// first and then calls start(). The screen is declared last, because it holds pointers to the
// members above it.
struct ScreenFixture : ::testing::Test
{
    ScreenFixture()
    {
        // The array must be writable, since mkdtemp replaces the trailing X characters in place. A
        // folder of its own for each test keeps stored settings from leaking into the next one.
        char pattern[] = "/tmp/zamta-clientscreen-XXXXXX";
        folder = mkdtemp(pattern);
        // The location is set before the settings are opened, so that they are read from and
        // written to the temporary folder.
        OsRegistrySetLocations(folder.c_str(), nullptr);
        settings.open();
        SetViewportClientAreaWidth(800);
        SetViewportClientAreaHeight(600);
        clientBrandFlag = 0;
        // The default desktop is larger than the 800 x 600 viewport, so a test that wants the
        // start-up decision for equal sizes has to call desktopMode(800, 600) before start().
        desktopMode(1024, 768);
        previousModes = Win32SetDisplayModes(&monitor);
        manager.setRunMode(RunModeOperating);
        dialogs.queue = queue.queue();
    }
    // The screen goes first, while the windows, dialogs, queue and display modes it works with
    // still exist. Only then are the globals put back and the folder deleted.
    ~ScreenFixture() override
    {
        screen.reset();
        Win32SetDisplayModes(previousModes);
        SetViewportClientAreaWidth(0);
        SetViewportClientAreaHeight(0);
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }
    // Each mode is width, height, colour bits and refresh rate. The current mode is also the
    // second one offered. With 1024 x 768 none of the offers has the viewport's 800 x 600, so a
    // switch finds no match; with 800 x 600 the current mode itself fits.
    void desktopMode(int width, int height)
    {
        monitor.current = {width, height, 32, 60};
        monitor.offered = {{640, 480, 32, 60}, {width, height, 32, 60}, {width, height, 32, 75}, {width, height, 16, 60}};
    }
    // Wires the services and then starts the screen, in that order, because the windows are made
    // and the settings read during startOperating(). A test that starts a second screen resets the
    // first one beforehand; otherwise the new screen would be built while the old one is still
    // operating, as the assignment destroys the old one last.
    ClientScreen* start()
    {
        screen = std::make_unique<ClientScreen>();
        screen->setUiManager(&manager);
        screen->setLocalSettings(&settings);
        screen->setEventQueue(queue.queue());
        screen->setDialogs(&dialogs);
        screen->setApplication(&app);
        screen->setHelperTagManager(&tags);
        screen->setEnvironment(env);
        // The hook runs after the standard wiring and before the start, for services that must be
        // in place when the windows are made.
        if (beforeStart)
            beforeStart(screen.get());
        screen->startOperating();
        return screen.get();
    }
    // Reads through a second, freshly opened settings object, so the result is what was really
    // stored and not a value held by the fixture's own object. A failing return code is reported
    // together with the setting's name.
    bool readBool(const WChar* name)
    {
        ClientLocalSettings fresh;
        fresh.open();
        bool value = false;
        EXPECT_EQ(0, fresh.getBoolValue(name, &value, false)) << Narrow(name);
        return value;
    }
    // Works like readBool; the fallback of -99 is a value no test expects, so a missing setting
    // cannot pass for a stored one.
    s64 readInt(const WChar* name)
    {
        ClientLocalSettings fresh;
        fresh.open();
        s64 value = 0;
        EXPECT_EQ(0, fresh.getInt64Value(name, &value, -99)) << Narrow(name);
        return value;
    }

    std::string folder;
    ClientLocalSettings settings;
    Monitor monitor;
    PixDisplayModes* previousModes = nullptr;
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    VirtualQueue queue;
    Dialogs dialogs;
    Application app;
    Tags tags;
    // Null unless a test or a derived fixture sets it before start(), which hands it to the
    // screen.
    PixEnvironment* env = nullptr;
    std::function<void(ClientScreen*)> beforeStart;
    std::unique_ptr<ClientScreen> screen;
};

TEST_F(ScreenFixture, StartsWindowedWithBothWindowsAtTheStoredSizeAndTheTitle)
{
    ClientScreen* s = start();
    Win32UiWindow* frame = s->frameWindow();
    Win32UiWindow* view = s->viewportWindow();
    ASSERT_NE(nullptr, frame);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    EXPECT_EQ(UiWindowStyleDocument, frame->uiWindowStyle());
    EXPECT_EQ(800, frame->clientWidth());
    EXPECT_EQ(600, frame->clientHeight());
    EXPECT_EQ(800, view->clientWidth());
    EXPECT_EQ(600, view->clientHeight());
    EXPECT_EQ(0, view->windowX());
    EXPECT_EQ(0, view->windowY());
    EXPECT_EQ(frame, view->parentUiWindow());
    EXPECT_FALSE(view->titleBar());
    EXPECT_FALSE(view->uiWindowBorder());
    EXPECT_EQ(UiWindowDepthRankBackground, view->depthRank());
    EXPECT_TRUE(frame->visible());
    EXPECT_TRUE(view->visible());
    EXPECT_FALSE(frame->allowUserResize());
    // Window index -1: the frame goes to (0, 20), inside the 1024 x 768 monitor.
    EXPECT_EQ(0, frame->windowX());
    EXPECT_EQ(20, frame->windowY());
    // The title: the final-mode text with the build's numbers and compile time.
    const std::string title = Narrow(frame->windowTitle());
    EXPECT_NE(std::string::npos, title.find("Zamta (Final) trunk." + Narrow(ZamtaVersionBuildNumberString()) + " r" +
                                            Narrow(ZamtaVersionResourceNumberString()) + " - Compiled "))
        << title;
    EXPECT_EQ(title, Narrow(s->title()));
    // Windowed at start: the helper tag about full screen is shown once start-up is over.
    ASSERT_EQ(1u, tags.shown.size());
    EXPECT_NE(std::string::npos, tags.shown[0].find("To make the view window fill your screen"));
    // Nothing was decided yet: no dialog.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(ScreenFixture, TheBrandedTitleIsTheBrandName)
{
    // The flag is a global, so it is set before start(), when the window gets its title, and
    // cleared again at the end for the tests that follow.
    clientBrandFlag = 1;
    ClientScreen* s = start();
    EXPECT_EQ("Qo7Lan", Narrow(s->frameWindow()->windowTitle()));
    clientBrandFlag = 0;
}

// The start alone decides that full screen may be used and stores that; the switch happens only in
// applyStartupScreenMode(). The checks between the two calls therefore look at the decision, and
// those after it at the switch.
TEST_F(ScreenFixture, ADesktopOfTheViewportSizeStartsFullScreenMarkedSafeWithoutConfirmation)
{
    desktopMode(800, 600);
    ClientScreen* s = start();
    EXPECT_TRUE(s->fullscreenSafe());
    EXPECT_TRUE(readBool(u"fullscreenSafe"));
    // Being marked safe does not by itself make full screen the default; the two settings are
    // stored separately.
    EXPECT_FALSE(readBool(u"fullscreenIsDefault"));
    EXPECT_TRUE(readBool(u"fullscreenBits"));
    s->applyStartupScreenMode();
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    EXPECT_TRUE(s->isFullscreen());
    EXPECT_EQ(ClientDisplayStateChanged, s->displayState());
    EXPECT_TRUE(dialogs.boxes.empty());
    // Full-screen layout: a pop-up frame whose client area starts at the monitor's corner.
    Win32UiWindow* frame = s->frameWindow();
    EXPECT_EQ(UiWindowStylePopUp, frame->uiWindowStyle());
    // Starting from -1 makes sure the zeros checked below were really written by the conversion.
    int x = -1, y = -1;
    frame->convertCoordinatesFromWindowToAbsolute(0, 0, &x, &y);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(800, frame->clientWidth());
    EXPECT_EQ(600, frame->clientHeight());
    // The restore button came with full screen and the application was told.
    ASSERT_NE(nullptr, s->immersiveButtons());
    ASSERT_FALSE(app.buttons.empty());
    EXPECT_EQ(s->immersiveButtons(), app.buttons.back());
}

TEST_F(ScreenFixture, AnotherSizeTakesTheFailurePathAndTheCountdownFallsBackToWindowed)
{
    ClientScreen* s = start();
    s->setLoginDoid(42);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    Listener listener;
    s->addFullscreenNotify(&listener);
    // A listener is told the current mode as soon as it is added, which is why one false is there
    // before anything has changed.
    EXPECT_EQ(std::vector<bool>{false}, listener.seen);

    s->setFullscreen(true);
    // Not yet safe and the desktop is 1024 x 768: the confirmation comes first.
    Dialogs::Box* confirm = dialogs.last();
    ASSERT_NE(nullptr, confirm);
    EXPECT_EQ("two-choice", confirm->kind);
    EXPECT_NE(std::string::npos, Narrow(confirm->title).find("Full Screen Mode"));
    EXPECT_NE(std::string::npos, Narrow(confirm->texts[0]).find("Zamta will go to fullscreen mode."));
    EXPECT_NE(std::string::npos, dialogs.words.find("Ok"));
    EXPECT_NE(std::string::npos, dialogs.words.find("Cancel"));
    // The confirmation is opened at -1 and not at a computed position, unlike the countdown
    // further down.
    EXPECT_EQ(-1, confirm->x);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());

    dialogs.answer(confirm, ClientDialogAnswerOk);
    EXPECT_FALSE(confirm->open);
    // The mode cannot be changed to 800 x 600: full-screen layout on the desktop mode.
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    EXPECT_EQ(ClientDisplayStateFailed, s->displayState());
    EXPECT_EQ(UiWindowStylePopUp, s->frameWindow()->uiWindowStyle());
    EXPECT_EQ((std::vector<bool>{false, true}), listener.seen);

    Dialogs::Box* countdown = dialogs.last();
    ASSERT_EQ("countdown", countdown->kind);
    EXPECT_EQ(172, countdown->width);
    EXPECT_EQ(92, countdown->height);
    // The countdown is centred in the 800 x 600 viewport, at (314, 254). Centring on the 1024 x
    // 768 monitor would have given (426, 338).
    EXPECT_EQ((800 - 172) / 2, countdown->x);
    EXPECT_EQ((600 - 92) / 2, countdown->y);
    EXPECT_NE(std::string::npos, Narrow(countdown->texts[0]).find("revert to windowed mode in 15 seconds"));

    // The clock is moved one second at a time because each tick queues the next one. After these
    // 14 ticks and the half second below, 14.5 s have passed: the box has its opening text and 14
    // more, and the last one says 1.
    for (int second = 1; second <= 14; ++second)
        queue.advance(1.0);
    queue.advance(0.5);
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    EXPECT_NE(std::string::npos, Narrow(countdown->texts.back()).find("in 1 seconds"));
    EXPECT_EQ(15u, countdown->texts.size());
    // This completes 15.0 s, so the last tick brings the count to 0 and reports the timeout. The
    // screen then goes back to a window, closes the box and leaves full screen unmarked as safe.
    queue.advance(0.5);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    EXPECT_FALSE(countdown->open);
    EXPECT_EQ(ClientDisplayStateDesktop, s->displayState());
    EXPECT_EQ(UiWindowStyleDocument, s->frameWindow()->uiWindowStyle());
    EXPECT_FALSE(s->fullscreenSafe());
    EXPECT_EQ((std::vector<bool>{false, true, false}), listener.seen);
    EXPECT_EQ(nullptr, s->immersiveButtons());
    // The listener is a local of this test while the screen lives until the fixture is destroyed,
    // so it has to be taken out here or the screen would keep a pointer to a dead object.
    s->removeFullscreenNotify(&listener);
}

TEST_F(ScreenFixture, OkInTheCountdownMarksFullScreenSafe)
{
    // A mode of the viewport's size exists (the test passes at 60 Hz) but is not the current one:
    // the change is refused.
    settings.setBoolValue(u"fullscreenBits", true);
    // The size matches the viewport but the colour depth differs from the current mode, so a
    // refresh rate of 60 can be found although the change itself fails.
    monitor.offered.push_back({800, 600, 16, 60});
    ClientScreen* s = start();
    s->setLoginDoid(42);
    s->setFullscreen(true);
    dialogs.answer(dialogs.last(), ClientDialogAnswerOk);
    EXPECT_EQ(ClientDisplayStateFailed, s->displayState());
    EXPECT_EQ(60, s->refreshRate());
    Dialogs::Box* countdown = dialogs.last();
    queue.advance(3.0);
    dialogs.answer(countdown, ClientDialogAnswerOk);
    EXPECT_FALSE(countdown->open);
    // Together with the 3 s above this goes well past the 15 s limit, which shows that Ok stopped
    // the countdown for good.
    for (int second = 0; second < 20; ++second)
        queue.advance(1.0);
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    EXPECT_TRUE(s->fullscreenSafe());
    EXPECT_TRUE(readBool(u"fullscreenSafe"));
    EXPECT_TRUE(readBool(u"fullscreenBits"));
    // Full screen becomes the default with the next switch made while safe.
    EXPECT_FALSE(readBool(u"fullscreenIsDefault"));
    // Two boxes exist here, the confirmation and the countdown. The same number after the next
    // switch to full screen proves that neither was opened again.
    const size_t boxes = dialogs.boxes.size();
    s->setFullscreen(false);
    EXPECT_FALSE(readBool(u"fullscreenIsDefault"));
    EXPECT_EQ(ClientDisplayStateDesktop, s->displayState());
    // Safe now: coming back asks nothing.
    s->setFullscreen(true);
    EXPECT_EQ(boxes, dialogs.boxes.size());
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    EXPECT_TRUE(readBool(u"fullscreenIsDefault"));
}

TEST_F(ScreenFixture, CancelKeepsTheWindow)
{
    ClientScreen* s = start();
    s->setLoginDoid(42);
    s->setFullscreen(true);
    dialogs.answer(dialogs.last(), ClientDialogAnswerCancel);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    // One box in all means that Cancel ended the matter before a countdown was opened.
    EXPECT_EQ(1u, dialogs.boxes.size());
    EXPECT_EQ(0, dialogs.openCount());
}

// When the dialogs return null the screen does not wait for an answer and switches directly. Other
// tests turn canOpen off as a short way into full screen.
TEST_F(ScreenFixture, WithoutDialogsTheSwitchHappensAtOnce)
{
    dialogs.canOpen = false;
    ClientScreen* s = start();
    s->setLoginDoid(42);
    s->setFullscreen(true);
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    EXPECT_EQ(ClientDisplayStateFailed, s->displayState());
}

TEST_F(ScreenFixture, MaximisingBeforeLoginDoesNothingButIsHandled)
{
    ClientScreen* s = start();
    // True means the request was dealt with, even though nothing changes before login. The same
    // call after login opens the confirmation.
    EXPECT_TRUE(s->onMaximizeRequested(s->frameWindow()));
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    EXPECT_TRUE(dialogs.boxes.empty());

    s->setLoginDoid(42);
    EXPECT_TRUE(s->frameWindow()->maximizeButton());
    EXPECT_TRUE(s->onMaximizeRequested(s->frameWindow()));
    ASSERT_EQ(1u, dialogs.boxes.size());
    EXPECT_EQ("two-choice", dialogs.last()->kind);
    // The helper tag is taken away.
    EXPECT_FALSE(tags.removed.empty());
    EXPECT_EQ(-1, s->helperTagId());
}

TEST_F(ScreenFixture, LeavingFullScreenByFocusLossMinimisesAndRestoringReturns)
{
    desktopMode(800, 600);
    ClientScreen* s = start();
    s->applyStartupScreenMode();
    ASSERT_EQ(ClientScreenModeFullscreen, s->screenMode());
    Win32UiWindow* frame = s->frameWindow();

    // Losing activation leaves full screen and minimises the frame, and the screen remembers that
    // it should return. The pending flag is what the later resize acts on.
    s->onActivateApp(frame, false);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    EXPECT_TRUE(frame->minimized());
    EXPECT_TRUE(s->restoreFullscreenPending());
    // While minimised a request to go full screen waits for the restore.
    s->setFullscreen(true);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());

    // The frame must be no longer minimised when the resize arrives, since that resize is what
    // brings full screen back. No dialog appears, because this desktop was marked safe at the
    // start.
    frame->setMinimized(false);
    s->onResized(frame, 800, 600);
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    EXPECT_FALSE(s->restoreFullscreenPending());
    EXPECT_TRUE(dialogs.boxes.empty());

    // Activation coming back or losing it while windowed changes nothing.
    s->onActivateApp(frame, true);
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
}

TEST_F(ScreenFixture, TheRestoreButtonLeavesFullScreenOnlyOnALargerDesktop)
{
    desktopMode(800, 600);
    ClientScreen* s = start();
    s->applyStartupScreenMode();
    ASSERT_EQ(ClientScreenModeFullscreen, s->screenMode());
    // The capture has to exist before the button is pressed, as the ding sound is checked through
    // what gets logged during the press.
    TestLogCapture log(u"UiWin32");
    s->onRestoreButton();
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    Dialogs::Box* box = dialogs.last();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("ok", box->kind);
    EXPECT_NE(std::string::npos, Narrow(box->title).find("No Windowed Mode"));
    EXPECT_NE(std::string::npos,
              Narrow(box->texts[0]).find("your default display resolution is not high enough"));
    // The first press opens the box and also brings it forward, so the count is already 1 here and
    // becomes 2 with the second press.
    EXPECT_EQ(1, box->forwards);
    EXPECT_TRUE(log.contains(std::string("ding.wav")));
    // A second press brings the same box forward.
    s->onRestoreButton();
    EXPECT_EQ(1u, dialogs.boxes.size());
    EXPECT_EQ(2, box->forwards);
    dialogs.answer(box, ClientDialogAnswerOk);
    // The answer makes the screen forget the box, so a later press is not tied to one that was
    // already dismissed.
    EXPECT_EQ(nullptr, s->noWindowedModeDialog());
}

TEST_F(ScreenFixture, TheRestoreButtonOnALargerDesktopGoesWindowed)
{
    dialogs.canOpen = false;
    ClientScreen* s = start();
    s->setLoginDoid(42);
    s->setFullscreen(true);
    ASSERT_EQ(ClientScreenModeFullscreen, s->screenMode());
    s->onRestoreButton();
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    // The frame goes back where it was before full screen.
    EXPECT_EQ(0, s->frameWindow()->windowX());
    EXPECT_EQ(20, s->frameWindow()->windowY());
}

TEST_F(ScreenFixture, BringingToTheForegroundAsksForTheFrame)
{
    ClientScreen* s = start();
    // Throws away the calls recorded during the start, so the next take() holds only what
    // bringToForeground() did.
    desktop.take();
    s->bringToForeground();
    const std::vector<std::string> calls = desktop.take();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].rfind("foreground ", 0));
    // The frame's native window, not the viewport's.
    EXPECT_EQ("foreground " + std::to_string(static_cast<RecordingDesktop::Window*>(s->frameWindow()->nativeWindow())->id()),
              calls[0]);
}

// The main menu as the screen asks it to lay itself out again.
struct RelayoutCount final : PixGuiManMainMenu
{
    void addMainMenuUser(PixGuiManMainMenuUser*) override {}
    void removeMainMenuUser(PixGuiManMainMenuUser*) override {}
    void notifyMainMenuUsers() override {}
    int bottomGuiHeight() override { return 0; }
    int mainMenuHeight() override { return 1; }
    int colorFromName(const WChar*) override { return -1; }
    void suppressMainMenu() override {}
    void unsuppressMainMenu() override {}
    void relayoutMainMenu() override { ++relayouts; }
    bool mainMenuOpen() override { return false; }
    int relayouts = 0;
};

// A new client area (the settings window's resolution buttons) lays the main menu bar out again
// over the new viewport; a minimised frame's resizes do not.
TEST_F(ScreenFixture, AResizedFrameLaysTheMainMenuOutAgainUnlessMinimised)
{
    // The plain fixture has no environment, so this test makes one and puts the menu in it before
    // start() passes it to the screen.
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    env = henv->environment();
    RelayoutCount menu;
    SetGuiManMainMenu(env, &menu);
    {
        ClientScreen* s = start();
        // The start may have laid the menu out already, so counting begins from here.
        menu.relayouts = 0;
        s->resizeClientArea(1024, 768);
        EXPECT_EQ(1, menu.relayouts);
        EXPECT_EQ(1024, s->viewportWindow()->clientWidth());
        s->frameWindow()->setMinimized(true);
        // A minimised frame reports a size of 0 x 0; the menu must not be laid out for that, so
        // the count stays at 1 until the frame is back.
        s->onResized(s->frameWindow(), 0, 0);
        EXPECT_EQ(1, menu.relayouts);
        s->frameWindow()->setMinimized(false);
        s->onResized(s->frameWindow(), 1024, 768);
        EXPECT_EQ(2, menu.relayouts);
        // The viewport's own resizes are not the frame's.
        s->onResized(s->viewportWindow(), 10, 10);
        EXPECT_EQ(2, menu.relayouts);
        // The screen goes before the menu is taken out and the environment deleted, since it holds
        // a pointer to that environment. The fixture's destructor would be too late for this.
        screen.reset();
    }
    SetGuiManMainMenu(env, nullptr);
    henv->deleteMe();
    env = nullptr;
}

// A menu's command or a dialog's answer may ask for full screen from inside its own domain: the
// restore button made then outlives that domain.
TEST_F(ScreenFixture, FullScreenAskedFromInsideACallersDomainKeepsItsButtonAfterTheDomainEnds)
{
    dialogs.canOpen = false;
    ClientScreen* s = start();
    s->setLoginDoid(42);
    {
        DomainRun caller;
        // The switch runs inside the caller's domain, which ends right after it. The button must
        // still be operating then, so it cannot belong to that domain.
        caller([&] { s->setFullscreen(true); });
        caller.end();
    }
    ASSERT_EQ(ClientScreenModeFullscreen, s->screenMode());
    ASSERT_NE(nullptr, s->immersiveButtons());
    EXPECT_TRUE(s->immersiveButtons()->operating());
    EXPECT_EQ(800, s->immersiveButtons()->viewportWidth());
    s->onRestoreButton();
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    EXPECT_EQ(nullptr, s->immersiveButtons());
}

TEST_F(ScreenFixture, OneMessageAtATime)
{
    ClientScreen* s = start();
    EXPECT_TRUE(s->showClientUiMessage(u"Disk full", true, 200, 100));
    // Refused because the first message has not been answered yet; nothing is queued for later.
    // After the answer below the same message is accepted.
    EXPECT_FALSE(s->showClientUiMessage(u"Second", false, 200, 100));
    Dialogs::Box* box = dialogs.last();
    EXPECT_EQ("Disk full", Narrow(box->texts[0]));
    EXPECT_NE(std::string::npos, Narrow(box->title).find("Error"));
    // The box of 200 x 100 is centred in the viewport: (800 - 200) / 2 = 300 and (600 - 100) / 2 =
    // 250. The second argument of the message picks the title, Error for true and Warning for
    // false.
    EXPECT_EQ(300, box->x);
    EXPECT_EQ(250, box->y);
    dialogs.answer(box, ClientDialogAnswerOk);
    EXPECT_TRUE(s->showClientUiMessage(u"Second", false, 200, 100));
    EXPECT_NE(std::string::npos, Narrow(dialogs.last()->title).find("Warning"));
}

TEST_F(ScreenFixture, SettingsRoundTripThroughTheLocalSettings)
{
    // One stored text, the platform it is read as, the text written back on saving, and whether
    // reading it logs a line naming DX8. Letter case does not matter when reading, and an unknown
    // text such as Vulkan becomes the default without that line.
    struct Case
    {
        const char16_t* stored;
        int platform;
        const char* written;
        bool logged;
    };
    const Case cases[] = {
        {u"OGL", ClientGraphicsPlatformOpenGl, "OGL", false},
        {u"ogl", ClientGraphicsPlatformOpenGl, "OGL", false},
        {u"default", ClientGraphicsPlatformDefault, "default", false},
        {u"DX8", ClientGraphicsPlatformDefault, "default", true},
        {u"Vulkan", ClientGraphicsPlatformDefault, "default", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.stored));
        settings.setStringValue(u"graphicsPlatform", c.stored);
        settings.setBoolValue(u"fullscreenBits", true);
        settings.setInt64Value(u"refreshRate", 75);
        TestLogCapture log(u"Client");
        ClientScreen* s = start();
        EXPECT_EQ(c.platform, s->graphicsPlatform());
        EXPECT_EQ(c.logged, log.contains(std::string("DX8")));
        // The colour depth is stored as a boolean, and true is read as 32 bits.
        EXPECT_EQ(32, s->fullscreenBits());
        EXPECT_EQ(75, s->refreshRate());
        // Sets the value it already has, because the setter saves the settings. That one call also
        // writes the window size and the refresh rate, which are read back below.
        s->setGraphicsPlatform(s->graphicsPlatform());
        WChar text[32] = {};
        ClientLocalSettings fresh;
        fresh.open();
        fresh.getStringValue(u"graphicsPlatform", text, 32, u"");
        EXPECT_EQ(c.written, Narrow(text));
        EXPECT_EQ(800, readInt(u"windowWidth"));
        EXPECT_EQ(600, readInt(u"windowHeight"));
        EXPECT_EQ(75, readInt(u"refreshRate"));
        screen.reset();
    }
    // The settings window's Direct3D choice is stored as DX8.
    ClientScreen* s = start();
    s->setGraphicsPlatform(ClientGraphicsPlatformDirect3D);
    WChar text[32] = {};
    ClientLocalSettings fresh;
    fresh.open();
    fresh.getStringValue(u"graphicsPlatform", text, 32, u"");
    EXPECT_EQ("DX8", Narrow(text));
}

TEST_F(ScreenFixture, MissingRefreshRateKeepsUnknownAndWithoutSettingsOnlyLogs)
{
    ClientScreen* s = start();
    EXPECT_EQ(-1, s->refreshRate());
    screen.reset();
    TestLogCapture log(u"Client");
    // The screen still gets a pointer to the settings, but they are closed. It then has to work
    // with its defaults and only log, both when reading at the start and when asked to save.
    settings.close();
    s = start();
    EXPECT_TRUE(log.has(u"ClientLocalSettings is disabled; using defaults\n"));
    s->setGraphicsPlatform(ClientGraphicsPlatformOpenGl);
    EXPECT_TRUE(log.has(u"ClientLocalSettings is disabled; not saving settings\n"));
}

TEST_F(ScreenFixture, FullScreenByDefaultStartsFullScreenAfterLogin)
{
    settings.setBoolValue(u"fullscreenIsDefault", true);
    settings.setBoolValue(u"fullscreenSafe", true);
    ClientScreen* s = start();
    s->applyStartupScreenMode();
    // The stored default is held back until somebody is logged in; setLoginDoid() below then makes
    // the switch. No dialog is shown, as the settings already mark full screen as safe.
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    s->setLoginDoid(7);
    EXPECT_EQ(ClientScreenModeFullscreen, s->screenMode());
    EXPECT_TRUE(dialogs.boxes.empty());
    // A one-shot start-up choice wins over the default once.
    screen.reset();
    // The new screen reads the same stored settings, which still ask for full screen, so only the
    // one-shot choice can keep it windowed.
    s = start();
    s->setStartupScreenMode(ClientScreenModeWindowed);
    s->applyStartupScreenMode();
    s->setLoginDoid(7);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
}

TEST_F(ScreenFixture, CloseRequestsReachTheApplication)
{
    ClientScreen* s = start();
    s->onCloseRequested(s->viewportWindow());
    EXPECT_EQ(0, app.closes);
    // The frame's close request and the close button count once each, while the viewport's request
    // above is ignored, which makes 2.
    s->onCloseRequested(s->frameWindow());
    s->onCloseButton();
    EXPECT_EQ(2, app.closes);
}

TEST_F(ScreenFixture, TheViewportsEventsGoThroughTheDistributor)
{
    ClientScreen* s = start();
    EXPECT_EQ(s->distributor(), s->viewportWindow()->uiEventSink());
    UiEvent e;
    e.type = UiEventTypeKeyDown;
    e.value0 = 76;
    e.modifierFlags = UiModifierFlagsShift | UiModifierFlagsControl;
    // With empty event services the key and its two modifiers still reach the application, so this
    // shortcut does not depend on them.
    s->setEventServices({});
    s->distributor()->onUiEvent(e);
    EXPECT_EQ(1, app.localAccess);
}

TEST_F(ScreenFixture, TheSettingsStoresFullScreenFlagFollowsTheAskedMode)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    env = henv->environment();
    {
        // The store is announced through the environment, the only link between it and the screen
        // here. It must exist before the start and outlive the screen, hence the reset at the end
        // of this block.
        SettingsManager store;
        store.setEnvironment(env);
        ClientScreen* s = start();
        EXPECT_FALSE(store.fullscreenFlag());
        // Asked for full screen: the flag is set before the confirmation is even shown.
        s->setFullscreenMode(ClientScreenModeFullscreen);
        EXPECT_TRUE(store.fullscreenFlag());
        s->setFullscreenMode(ClientScreenModeWindowed);
        EXPECT_FALSE(store.fullscreenFlag());
        screen.reset();
    }
    henv->deleteMe();
    env = nullptr;
}

// The GUI manager's and the focus listener's notices, one line each.
struct RecordingGuiManager final : PixClientScreenGuiManager, PixClientScreenFocusListener
{
    void onFramePlacing(int a, int b) override { lines.push_back("placing " + std::to_string(a) + " " + std::to_string(b)); }
    void onFramePlaced(int a, int b) override { lines.push_back("placed " + std::to_string(a) + " " + std::to_string(b)); }
    void onFrameActivate(bool active, bool minimized) override
    {
        lines.push_back(std::string("activate ") + (active ? "1" : "0") + (minimized ? " minimized" : ""));
    }
    void onChildClicked(PiUiWindow* child, bool right) override
    {
        lines.push_back(std::string("child ") + (child == nullptr ? "none" : "window") + (right ? " right" : " left"));
    }
    void onViewportFocus(bool gained) override { lines.push_back(gained ? "focus gained" : "focus lost"); }
    std::vector<std::string> lines;
};

TEST_F(ScreenFixture, TheFrameTellsTheGuiManagerItsSizePositionActivationAndChildClicks)
{
    RecordingGuiManager gui;
    ClientScreen* s = start();
    // Set after the start, so the notices of the windows being made are not in the list.
    s->setGuiManager(&gui);
    s->setViewportFocusListener(&gui);
    Win32UiWindow* frame = s->frameWindow();
    Win32UiWindow* viewport = s->viewportWindow();

    s->onResized(frame, 900, 700);
    s->onResized(viewport, 10, 10);
    s->onMoved(frame, 40, 50);
    s->onMoved(viewport, 1, 1);
    int x = 0, y = 0;
    // The proposed position is told and never replaced.
    EXPECT_FALSE(s->adjustPosition(frame, 60, 70, &x, &y));
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 70);
    // A proposed size beyond the frame around the viewport is capped; the GUI manager hears the cap.
    int ox = 0, oy = 0, ow = 0, oh = 0;
    // Asks the frame for its outer size around an 800 x 600 client area, so the expected cap does
    // not depend on the border sizes. The cap follows the viewport and not the 900 x 700 resize
    // reported above.
    frame->getWindowRectFromClientRect(0, 0, 800, 600, &ox, &oy, &ow, &oh);
    int w = 0, h = 0;
    // The result is true because the proposed size was replaced; adjustPosition() above returned
    // false because it left the position alone.
    EXPECT_TRUE(s->adjustPlacement(frame, 5, 6, ow + 300, oh + 200, &x, &y, &w, &h));
    EXPECT_EQ(w, ow);
    EXPECT_EQ(h, oh);
    s->onActivate(frame, true, nullptr);
    s->onActivate(viewport, false, nullptr);
    s->onChildClicked(viewport, true);
    s->onKeyboardFocus(viewport, true);
    s->onKeyboardFocus(viewport, false);

    // Eleven calls were made, and three of them, the viewport's resize, move and activation, leave
    // no line. The other eight are listed in the order they came.
    const std::vector<std::string> expected = {
        "placed 900 700", "placed 40 50", "placing 60 70",
        "placing " + std::to_string(ow) + " " + std::to_string(oh),
        "activate 1", "child window right", "focus gained", "focus lost",
    };
    EXPECT_EQ(gui.lines, expected);
}

}  // namespace

namespace {

// A veil manager that records the requests started and the extensions asked for.
struct RecordingVeils final : PixGuiManVeilManager
{
    struct Veil final : PixGuiManVeilRequest, PixRequest
    {
        explicit Veil(RecordingVeils* owner) : owner(owner) {}
        void setFadeInTime(double s) override { fadeIn = s; }
        void setFadeOutTime(double s) override { fadeOut = s; }
        void setMaxTime(double) override { other = true; }
        void setUntilViewerReady() override { other = true; }
        // The one duration setting the test expects; the other ones set a flag, so a switch that
        // used them would be noticed.
        void setMinMaxTimeUntilViewerReady(double a, double b) override
        {
            minimum = a;
            maximum = b;
        }
        void setMinTimeUntilViewerReady(double) override { other = true; }
        void setMaxTimeUntilViewerReady(double) override { other = true; }
        void setIndefinite() override { other = true; }
        void setRequester(PixRequester*) override {}
        void setUrl(const StringId&) override {}
        void setSecondUrl(const StringId&) override {}
        void setQuery(const PoxHttpQuery*) override {}
        void setViewPosition(const Triple&) override {}
        PixRequest* request() override { return this; }
        void setUntilViewerReadyAgain() override {}
        void startRequest() override
        {
            started = true;
            owner->active = true;
        }
        void cancelRequest() override {}
        RecordingVeils* owner;
        // The starting value of -1 tells a time that was never set from one set to 0, which
        // matters for the fade-in.
        double fadeIn = -1, fadeOut = -1, minimum = -1, maximum = -1;
        bool other = false;
        bool started = false;
    };
    PixGuiManVeilRequest* newVeilRequest() override
    {
        veils.push_back(std::make_unique<Veil>(this));
        return veils.back().get();
    }
    bool veilActive() override { return active; }
    void extendVeil(double seconds) override { extensions.push_back(seconds); }
    void fadeWhenViewerReady() override {}
    std::vector<std::unique_ptr<Veil>> veils;
    std::vector<double> extensions;
    bool active = false;
};

using RecordingSounds = RecordingSoundManager3;

// Adds an environment with a veil manager and a sound manager. This constructor runs after the
// base one and before the test calls start(), so the screen finds both services.
struct ScreenServicesFixture : ScreenFixture
{
    ScreenServicesFixture()
    {
        henv = NewHashingEnvironment();
        henv->setRunMode(RunModeOperating);
        env = henv->environment();
        SetGuiManVeilManager(env, &veils);
        SetSoundManager3(env, &sounds);
    }
    // Runs before the base destructor, so the screen has to be released here, while its
    // environment still exists. The base class then finds no screen left to release.
    ~ScreenServicesFixture() override
    {
        screen.reset();
        henv->deleteMe();
    }
    PoxHashingEnvironment* henv = nullptr;
    RecordingVeils veils;
    RecordingSounds sounds;
};

TEST_F(ScreenServicesFixture, ASwitchRaisesTheVeilOrKeepsAVeilThatIsUp)
{
    ClientScreen* s = start();
    EXPECT_TRUE(veils.veils.empty());
    s->setLoginDoid(42);
    s->setFullscreen(true);
    // The confirmation comes first; the veil rises with the switch.
    ASSERT_NE(nullptr, dialogs.last());
    EXPECT_TRUE(veils.veils.empty());
    dialogs.answer(dialogs.last(), ClientDialogAnswerOk);
    ASSERT_EQ(1u, veils.veils.size());
    const RecordingVeils::Veil& veil = *veils.veils[0];
    EXPECT_TRUE(veil.started);
    EXPECT_EQ(0.0, veil.fadeIn);
    EXPECT_EQ(3.0, veil.fadeOut);
    EXPECT_EQ(3.0, veil.minimum);
    EXPECT_EQ(15.0, veil.maximum);
    EXPECT_FALSE(veil.other);
    EXPECT_TRUE(veils.extensions.empty());
    // The countdown runs out while the veil is still up: it is kept 3 s longer, no new one.
    for (int i = 0; i < 15; ++i)
        queue.advance(1.0);
    EXPECT_EQ(ClientScreenModeWindowed, s->screenMode());
    EXPECT_EQ(1u, veils.veils.size());
    EXPECT_EQ(std::vector<double>{3.0}, veils.extensions);
}

TEST_F(ScreenServicesFixture, TheLoginSoundIsPreparedAtStartAndPlayedAtEachLogin)
{
    ClientScreen* s = start();
    ASSERT_EQ(1u, sounds.sources.size());
    RecordingSounds::Source& sound = *sounds.sources[0];
    EXPECT_EQ(u"Login/login_success.ogg", sound.name);
    EXPECT_EQ(SoundModeDirect, sound.mode);
    EXPECT_EQ(0.75, sound.vol);
    EXPECT_EQ(0, sound.plays);
    // An id of 0 does not count as a login: no sound is played and the new_login variable stays 0.
    s->setLoginDoid(0);
    EXPECT_EQ(0, sound.plays);
    EXPECT_EQ(0u, env->integerVariable(StringId(u"new_login"), 0));
    s->setLoginDoid(42);
    EXPECT_EQ(1, sound.plays);
    EXPECT_EQ(1u, env->integerVariable(StringId(u"new_login"), 0));
    s->stopOperating();
    EXPECT_TRUE(sound.released);
}

TEST_F(ScreenServicesFixture, TheFocusRingAndTheMessageFaceArePublishedWhileOperating)
{
    ClientScreen* s = start();
    auto* ring = static_cast<PixInZamtaFocusRing*>(env->variable(InZamtaFocusRingEnvName()));
    ASSERT_NE(nullptr, ring);
    // A working ring: the first user to join holds the focus.
    struct User final : PixInZamtaFocusUser
    {
        void focusUserName(WChar* buffer) override { buffer[0] = 0; }
        void onFocusGained() override { ++gained; }
        void onFocusLost() override {}
        int gained = 0;
    } user;
    // The first user to join has distance 0, which means that it holds the focus. It is a local
    // object, so it leaves the ring again before the screen stops operating.
    EXPECT_EQ(0, ring->addFocusUser(&user));
    EXPECT_EQ(0, ring->focusDistance(&user));
    ring->removeFocusUser(&user);
    auto* messages = static_cast<PixClientUIMessage*>(env->variable(ClientUIMessageEnvName));
    // The cast on the screen is needed because an object with several base classes can have a
    // different address for each of them, and the environment holds that of the message interface.
    ASSERT_EQ(static_cast<PixClientUIMessage*>(s), messages);
    EXPECT_TRUE(messages->showClientUiMessage(u"Disk full", true, 200, 100));
    EXPECT_FALSE(messages->showClientUiMessage(u"Again", false, 200, 100));
    s->stopOperating();
    EXPECT_EQ(nullptr, env->variable(InZamtaFocusRingEnvName()));
    EXPECT_EQ(nullptr, env->variable(ClientUIMessageEnvName));
}

TEST_F(ScreenServicesFixture, TheWindowsAreHandedToTheUiServicesWhenMade)
{
    PixTwoduiManager* twodui = NewTwoduiManager();
    RecordingClientScreenUiService interactables;
    RecordingClientScreenUiService extra;
    // These are set through the hook because the windows are handed over while they are made,
    // during startOperating(); setting them on the returned screen would come after that moment.
    beforeStart = [&](ClientScreen* s) {
        s->setTwoduiManager(twodui);
        s->setWobInteractableManager(&interactables);
        s->setExtraUiService(&extra);
    };
    ClientScreen* s = start();
    EXPECT_EQ(static_cast<PiUiWindow*>(s->viewportWindow()), twodui->uiWindow());
    for (RecordingClientScreenUiService* service : {&interactables, &extra}) {
        // Exactly one call is expected, so a service is neither skipped nor told twice about the
        // same windows.
        ASSERT_EQ(1, service->calls);
        EXPECT_EQ(s->uiFocusDistributor(), service->distributor);
        EXPECT_EQ(static_cast<PiUiManager*>(&manager), service->uiManager);
        EXPECT_EQ(static_cast<PiUiWindow*>(s->viewportWindow()), service->viewport);
    }
    // The manager lets go of the screen's focus distributor as it goes.
    twodui->deleteMe();
    screen.reset();
}

}  // namespace
