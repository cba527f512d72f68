/*
 * Runs the client's frame window with the viewport inside it and switches the pair between
 * windowed and fullscreen. startOperating publishes the services, reads the settings and makes the
 * windows, which live until stopOperating. Logins, buttons and window callbacks ask for a mode
 * through setFullscreenMode, which may ignore, postpone or first confirm it;
 * setFullscreenModeInternal then does the switch, and the dialogs' answers and the deferred event
 * enter there directly. A switch sets screenMode_ first, because the display change and the layout
 * both read it. The fullscreen flags, the refresh rate and the login decide what is tried and what
 * is saved.
 */
#include "ClientScreen/ClientScreen.h"

#include "Client/ClientLocalSettings.h"
#include "Client/ClientViewportSize.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManVeil.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "Settings/SettingsManager.h"
#include "InZamta/InZamtaFocusRing.h"
#include "ZamtaRequestApi/Request.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Twodui/TwoduiManager.h"
#include "LogApi/Log.h"
#include "Ren/PixRenPlatform.h"
#include "Ren/PixRenderSystem.h"
#include "UiWin32/PiRenUiWindowPainter.h"
#include "UiWin32/Win32DisplayModes.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaVersion.h"

#include <algorithm>
#include <cctype>
#include <string>

static LogFacilityHandle sLog(u"Client");

namespace {

_dataDrivenSprintfHandle* const sTitleFinal = RegisterDataDrivenSprintfHandle(
    u"Client Title Bar Final Mode: Zamta ($config) $majorVersion.$buildNumber r$resourceNumber - Compiled "
    u"$compileDate $compileTime",
    u"compileDate=%s&compileTime=%s&config=%s&buildNumber=%s&resourceNumber=%s&majorVersion=%s&fullVersion=%s");
_dataDrivenSprintfHandle* const sTitleDebug = RegisterDataDrivenSprintfHandle(
    u"Client Title Bar Debug Mode: Zamta ($config) $majorVersion.$buildNumber r$resourceNumber - Compiled "
    u"$compileDate $compileTime",
    u"compileDate=%s&compileTime=%s&config=%s&buildNumber=%s&resourceNumber=%s&majorVersion=%s&fullVersion=%s");
_dataDrivenSprintfHandle* const sHelperTag = RegisterDataDrivenSprintfHandle(
    u"Helper Tag: To make the view window fill your screen, click the center gray button in the upper right corner.",
    u"");
_dataDrivenSprintfHandle* const sFullscreenTitle = RegisterDataDrivenSprintfHandle(u"Dialog Title: Full Screen Mode", u"");
_dataDrivenSprintfHandle* const sCountdownText = RegisterDataDrivenSprintfHandle(
    u"Dialog Text: Click OK if your avatar is rendering clearly.\nOtherwise, will revert to windowed mode in $numSecs "
    u"seconds.",
    u"numSecs=%d");
_dataDrivenSprintfHandle* const sGoingFullscreenText = RegisterDataDrivenSprintfHandle(
    u"Dialog Text: Zamta will go to fullscreen mode.  This will take a few seconds, during which you may notice some "
    u"flickering.\nIf there are problems, the old settings will be restored in 15 seconds.",
    u"");
_dataDrivenSprintfHandle* const sNoWindowedTitle = RegisterDataDrivenSprintfHandle(u"Dialog Title: No Windowed Mode", u"");
_dataDrivenSprintfHandle* const sNoWindowedText = RegisterDataDrivenSprintfHandle(
    u"Dialog Text: Sorry, you cannot run Zamta in a window because your default display resolution is not high "
    u"enough.",
    u"");

// The text of the confirmation box names 15 seconds in words, so a change here needs a change
// there too.
constexpr double CountdownSeconds = 15.0;
constexpr int DialogWidth = 172;
constexpr int DialogHeight = 92;
// How long a mode asked for during a running switch waits before it is tried again.
constexpr double DeferredSwitchDelay = 0.05;
// The terminator is counted, so a title holds at most 511 characters.
constexpr size_t TitleSize = 512;
constexpr size_t HelperTagSize = 256;
constexpr size_t GraphicsPlatformChars = 32;
// The veil over a switch: no fade in, a fade out of 3 s, up for 3 to 15 s until the viewer is
// ready; a veil already up is kept 3 s longer.
constexpr double VeilFadeIn = 0.0;
constexpr double VeilFadeOut = 3.0;
constexpr double VeilMinimum = 3.0;
constexpr double VeilMaximum = 15.0;
constexpr double VeilExtension = 3.0;

std::u16string Format(_dataDrivenSprintfHandle* handle)
{
    return std::u16string(DataDrivenFormatter(handle).format().chars());
}

// Each char becomes one UTF-16 unit without any decoding, which is right for plain ASCII such as
// the compiler's date and time.
std::u16string Wide(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

int ViewportWidth()
{
    return static_cast<int>(ViewportClientAreaWidth());
}

int ViewportHeight()
{
    return static_cast<int>(ViewportClientAreaHeight());
}

}  // namespace

std::u16string ClientScreenTitleText()
{
    if (clientBrandFlag == 1)
        return u"Qo7Lan";
    // Both handles carry the same wording and arguments; the build mode picks just which of the
    // two can be reworded as data.
    DataDrivenFormatter formatter(ZamtaVersionBuildMode() == BuildMode::Debug ? sTitleDebug : sTitleFinal);
    formatter.setArg(u"compileDate", Wide(__DATE__).c_str());
    formatter.setArg(u"compileTime", Wide(__TIME__).c_str());
    formatter.setArg(u"config", u"Final");
    formatter.setArg(u"buildNumber", ZamtaVersionBuildNumberString());
    formatter.setArg(u"resourceNumber", ZamtaVersionResourceNumberString());
    formatter.setArg(u"majorVersion", ZamtaVersionMajorString());
    formatter.setArg(u"fullVersion", ZamtaVersionString());
    return std::u16string(formatter.format().chars());
}

ClientScreen::ClientScreen()
{
    // The layout manager and the focus ring live as long as this object, not as long as one run:
    // stopOperating freezes the ring but keeps both for the next start.
    layout_ = NewLayoutManager();
    layout_->setRunMode(RunModeOperating);
    focusRing_ = NewInZamtaFocusRing();
    setEventServices({});
}

ClientScreen::~ClientScreen()
{
    // Stopping comes first because it still uses the painter and the focus ring, which are freed
    // below.
    if (operating_)
        stopOperating();
    layout_->deleteMe();
    delete focusRing_;
    if (painter_ != nullptr)
        painter_->deleteMe();
}

PixLayoutManager* ClientScreen::layoutRoot()
{
    return layout_->layoutManager();
}

void ClientScreen::setHelperTagManager(PixClientHelperTags* tags)
{
    helperTags_ = tags;
    if (buttons_ != nullptr)
        buttons_->setHelperTagManager(tags);
}

void ClientScreen::setButtonServices(PixClientButtonTextures* textures, PixClientButtonRegistry* buttons)
{
    // The buttons made for fullscreen take these when they are created, so a change here shows at
    // the next switch to fullscreen and not on buttons already up.
    buttonTextures_ = textures;
    buttonRegistry_ = buttons;
}

void ClientScreen::setEventServices(ClientScreenEventServices services)
{
    // The distributor is never left without an application service: this object stands in when the
    // caller gives none.
    if (services.application == nullptr)
        services.application = this;
    distributor_.setServices(services);
}

void ClientScreen::enableLocalAccess()
{
    if (application_ != nullptr)
        application_->enableLocalAccess();
}

int ClientScreen::renderColourDepth(int fallback)
{
    // The renderer's real depth counts once the screen operates. The test made while the settings
    // are read at the start runs before that and so gets the caller's fallback, 16.
    if (operating_ && painter_ != nullptr && painter_->renderer() != nullptr)
        return painter_->renderer()->colorDepthBits();
    return fallback;
}

// --- Settings ------------------------------------------------------------------------------------

void ClientScreen::readSettings()
{
    // Without an open store the members keep the values they had; nothing is reset here.
    if (localSettings_ == nullptr || !localSettings_->isOpen()) {
        ZLOG(sLog, 3, u"ClientLocalSettings is disabled; using defaults\n");
        return;
    }
    // One variable serves three settings in turn, and each read passes its own default of false.
    // For the colour depth false means 16 bits and true 32.
    bool flag = false;
    localSettings_->getBoolValue(u"fullscreenSafe", &flag, false);
    fullscreenSafe_ = flag;
    localSettings_->getBoolValue(u"fullscreenIsDefault", &flag, false);
    fullscreenIsDefault_ = flag;
    localSettings_->getBoolValue(u"fullscreenBits", &flag, false);
    fullscreenBits_ = flag ? 32 : 16;

    WChar platform[GraphicsPlatformChars] = {};
    localSettings_->getStringValue(u"graphicsPlatform", platform, GraphicsPlatformChars, u"default");
    std::string lower;
    // Folded to lower case so that the "OGL" which saveSettings writes is matched as "ogl". A
    // character outside ASCII becomes '?', which can match neither name.
    for (const WChar* p = platform; *p != 0; ++p)
        lower.push_back(*p < 128 ? static_cast<char>(std::tolower(static_cast<int>(*p))) : '?');
    if (lower == "ogl") {
        graphicsPlatform_ = ClientGraphicsPlatformOpenGl;
    } else {
        // Only OpenGL exists: "dx8" reads as the default, which is OpenGL.
        if (lower == "dx8")
            ZLOG(sLog, 3, u"graphicsPlatform DX8 is not available; using the default (OpenGL)\n");
        graphicsPlatform_ = ClientGraphicsPlatformDefault;
    }
    s64 rate = 0;
    // The rate is taken over when the call returns 0; otherwise refreshRate_ stays as it was.
    if (localSettings_->getInt64Value(u"refreshRate", &rate, 60) == 0)
        refreshRate_ = static_cast<int>(rate);

    // Fullscreen is the default but was never confirmed, so the display is tested now. Result 0
    // marks it safe; 1 keeps the rate found but leaves it unconfirmed; 2 sets the rate to -1,
    // which makes updateScreenResolution test again before it changes the display.
    if (fullscreenIsDefault_ && !fullscreenSafe_) {
        const int result = testFullscreen(&refreshRate_);
        if (result == 0)
            fullscreenSafe_ = true;
        else if (result == 2)
            refreshRate_ = -1;
    }
}

void ClientScreen::saveSettings()
{
    if (localSettings_ == nullptr || !localSettings_->isOpen()) {
        ZLOG(sLog, 3, u"ClientLocalSettings is disabled; not saving settings\n");
        return;
    }
    localSettings_->setBoolValue(u"fullscreenSafe", fullscreenSafe_);
    localSettings_->setBoolValue(u"fullscreenIsDefault", fullscreenIsDefault_);
    localSettings_->setBoolValue(u"fullscreenBits", fullscreenBits_ == 32);
    localSettings_->setStringValue(u"graphicsPlatform", graphicsPlatform_ == ClientGraphicsPlatformOpenGl ? u"OGL"
                                                        : graphicsPlatform_ == ClientGraphicsPlatformDirect3D
                                                            ? u"DX8"
                                                            : u"default");
    localSettings_->setInt64Value(u"refreshRate", refreshRate_);
    localSettings_->setInt64Value(u"windowWidth", static_cast<s64>(windowWidth_));
    localSettings_->setInt64Value(u"windowHeight", static_cast<s64>(windowHeight_));
    localSettings_->flush();
}

void ClientScreen::setGraphicsPlatform(int platform)
{
    // The painter is given the platform in createWindows, so a change is saved now and takes
    // effect at the next start.
    graphicsPlatform_ = platform;
    saveSettings();
}

SettingsManager* ClientScreen::settingsManager()
{
    return environment_ != nullptr
               ? static_cast<SettingsManager*>(environment_->variable(GetStringId(u"SettingsManager")))
               : nullptr;
}

PiUiWindow* ClientScreen::settingsViewport()
{
    return viewport_;
}

void ClientScreen::resizeClientArea(int width, int height)
{
    if (frame_ == nullptr || viewport_ == nullptr)
        return;
    // onResized is called by hand and sizes the viewport from ViewportWidth() and
    // ViewportHeight(), not from these arguments. The new size must therefore be in place there
    // before this call, or the viewport goes back to the old one.
    viewport_->setClientSize(width, height);
    frame_->setClientSize(width, height);
    onResized(frame_, width, height);
}

// --- Display modes -------------------------------------------------------------------------------

int ClientScreen::testFullscreen(int* refreshRate)
{
    // Tests whether the display can show the viewport's size. 0: yes, with the refresh rate capped
    // at the current one; 1: yes, but only without a cap; 2: no. The caller's rate is written for
    // 0 and 1 and left alone for 2, which is why readSettings sets -1 itself.
    int width = 0, height = 0, bits = 0, currentRate = 0;
    PlatformCurrentDisplayResolution(&width, &height, &bits, &currentRate, viewport_);
    const int depth = renderColourDepth(16);
    int rate = currentRate;
    if (PlatformTestDisplayResolution(ViewportWidth(), ViewportHeight(), depth, viewport_, &rate, currentRate)) {
        *refreshRate = rate;
        return 0;
    }
    rate = -1;
    if (PlatformTestDisplayResolution(ViewportWidth(), ViewportHeight(), depth, viewport_, &rate,
                                      PlatformNoDisplayFrequencyCap)) {
        *refreshRate = rate;
        return 1;
    }
    return 2;
}

void ClientScreen::updateScreenResolution()
{
    // Brings the display in line with screenMode_, which must be set before. displayState_ goes
    // from desktop to changed or failed on entering fullscreen and back to desktop on leaving it.
    ZLOG(sLog, 4, u"updateScreenResolution 1\n");
    int defaultWidth = 0, defaultHeight = 0, defaultBits = 0, defaultRate = 0;
    PlatformDefaultDisplayResolution(&defaultWidth, &defaultHeight, &defaultBits, &defaultRate, viewport_);
    // The default resolution already equals the viewport's size, so fullscreen needs no change of
    // the display.
    const bool match = defaultWidth == ViewportWidth() && defaultHeight == ViewportHeight();
    if (screenMode_ != ClientScreenModeFullscreen) {
        ZLOG(sLog, 4, u"updateScreenResolution 2\n");
        // A failed attempt is reset like a successful one, so that the next switch to fullscreen
        // starts from the desktop state and tries again.
        if (displayState_ == ClientDisplayStateChanged || displayState_ == ClientDisplayStateFailed) {
            PlatformResetDisplayResolution(viewport_);
            displayState_ = ClientDisplayStateDesktop;
        }
        // The windowed mode becomes the saved default only while someone is logged in. The return
        // to a window at a logout, when loginDoid_ is already 0, thus leaves the user's choice of
        // fullscreen alone.
        if (loginDoid_ != 0) {
            ZLOG(sLog, 4, u"updateScreenResolution 3\n");
            fullscreenIsDefault_ = false;
            saveSettings();
        }
        return;
    }
    // The display is changed only from the desktop state. After a change or a failure, further
    // calls in fullscreen skip this until the windowed branch above has reset the state.
    if (displayState_ == ClientDisplayStateDesktop) {
        ZLOG(sLog, 4, u"updateScreenResolution 4\n");
        if (fullscreenBits_ != 32)
            fullscreenBits_ = 16;
        const int depth = renderColourDepth(fullscreenBits_);
        bool tested = true;
        // -1 means that no working rate is known. If the test finds none again, the state is
        // failed and no change is attempted.
        if (refreshRate_ == -1) {
            ZLOG(sLog, 4, u"updateScreenResolution 5\n");
            if (testFullscreen(&refreshRate_) == 2) {
                displayState_ = ClientDisplayStateFailed;
                tested = false;
            }
        }
        if (tested) {
            ZLOG(sLog, 4, u"updateScreenResolution 6\n");
            // With a match the display is not touched, yet the state still becomes changed, so
            // leaving fullscreen goes through the same reset as after a real change.
            const bool changed =
                match || PlatformAttemptToChangeDisplayResolution(ViewportWidth(), ViewportHeight(), depth,
                                                                  refreshRate_, viewport_);
            if (changed) {
                ZLOG(sLog, 4, u"updateScreenResolution 7\n");
                displayState_ = ClientDisplayStateChanged;
                fullscreenBits_ = depth;
            } else {
                ZLOG(sLog, 4, u"updateScreenResolution 8\n");
                displayState_ = ClientDisplayStateFailed;
            }
        }
    }
    ZLOG(sLog, 4, u"updateScreenResolution 9\n");
    // Fullscreen is saved as the default only once it is known to be safe; until then a new
    // session does not start in it on the strength of an unconfirmed try.
    if (fullscreenSafe_ && loginDoid_ != 0) {
        ZLOG(sLog, 4, u"updateScreenResolution 10\n");
        fullscreenIsDefault_ = true;
        saveSettings();
    }
}

// --- Windows -------------------------------------------------------------------------------------

void ClientScreen::layOutWindows()
{
    // Styles, sizes and places both windows for screenMode_, then shows them. It runs at the start
    // and in every switch, after updateScreenResolution, since the display's rectangle read here
    // depends on the resolution.
    const int vw = ViewportWidth();
    const int vh = ViewportHeight();
    viewport_->setUiEventSink(&distributor_);
    if (screenMode_ == ClientScreenModeFullscreen) {
        frame_->setUiWindowStyle(UiWindowStylePopUp);
        frame_->setAllowUserResize(false);
        frame_->setClientSize(vw, vh);
        int mx = 0, my = 0, mw = 0, mh = 0;
        if (!PlatformCurrentDisplayRect(&mx, &my, &mw, &mh, viewport_))
            mx = my = 0;
        int ox = 0, oy = 0, ow = 0, oh = 0;
        // Only the offset ox, oy is used, so the 100 x 100 size is arbitrary. It puts the client
        // area, not the border, at the display's corner: with a border of 4 pixels ox is -4, and
        // on a display that starts at 1920 the window goes to 1916.
        frame_->getWindowRectFromClientRect(0, 0, 100, 100, &ox, &oy, &ow, &oh);
        frame_->setWindowPosition(mx + ox, my + oy, true);
        viewport_->setClientSize(vw, vh);
        viewport_->setWindowPosition(0, 0, false);
        if (frameHidden_)
            frame_->setVisible(false);
        frame_->setRunMode(RunModeOperating);
        viewport_->setRunMode(RunModeOperating);
        frame_->setVisible(!frameHidden_);
    } else {
        int mx = 0, my = 0, mw = 0, mh = 0;
        // Without a rectangle for the current display, the default resolution at the origin stands
        // in, so that the limits below still have a size to work with.
        if (!PlatformCurrentDisplayRect(&mx, &my, &mw, &mh, viewport_)) {
            int bits = 0, rate = 0;
            mx = my = 0;
            PlatformDefaultDisplayResolution(&mw, &mh, &bits, &rate, viewport_);
        }
        frame_->setUiWindowStyle(UiWindowStyleDocument);
        frame_->setClientSize(vw, vh);
        int ox = 0, oy = 0, ow = 0, oh = 0;
        frame_->getWindowRectFromClientRect(0, 0, vw, vh, &ox, &oy, &ow, &oh);
        int x = defaultFrameWindowX_;
        int y = defaultFrameWindowY_;
        // Keeps the whole frame on the display. With a display 1024 wide from 0, a frame 808 wide
        // and x = 300, the right edge would be at 1108, so x becomes 1024 - 808 = 216.
        if (x + ow > mx + mw)
            x = mx + mw - ow;
        if (y + oh > my + mh)
            y = my + mh - oh;
        // Done after the right and bottom limits so that the top left corner wins: a frame 1100
        // wide on a display of 1024 gets x = -76 above and 0 here, and runs over on the right
        // instead.
        x = std::max(x, mx);
        y = std::max(y, my);
        frame_->setWindowPosition(x, y, false);
        frame_->setAllowUserResize(false);
        viewport_->setClientSize(vw, vh);
        viewport_->setWindowPosition(0, 0, false);
        windowWidth_ = vw;
        windowHeight_ = vh;
        frame_->setRunMode(RunModeOperating);
        viewport_->setRunMode(RunModeOperating);
        frame_->refreshStandardIcon();
        viewport_->refreshStandardIcon();
        frame_->setVisible(true);
    }
    viewport_->setVisible(true);
    // The layout and the listener are told last, when both windows already have the new size.
    layout_->setScreenSize(vw, vh);
    if (viewportListener_ != nullptr)
        viewportListener_->onViewportSize(vw, vh);
}

void ClientScreen::createWindows()
{
    // The windows do not exist yet, so viewport_ is null in these calls. The mode is windowed
    // here, so this can reset a changed display but never enters fullscreen.
    updateScreenResolution();

    frame_ = uiManager_->newUiWindow();
    frame_->setUiWindowUser(this);
    frame_->setMaximizeButton(true);
    frame_->setMinimizeButton(true);
    frame_->setCloseButton(true);
    frame_->setAllowUserResize(false);
    frame_->setUiWindowType(UiWindowTypeTopLevelMdiWindow);
    frame_->setIconBottomOffset(23);
    if (environment_ != nullptr)
        SetFrameWindow(environment_, frame_);

    // Each further window index moves the frame 10 pixels right and down: index 0 gives (10, 30),
    // index 2 gives (30, 50).
    defaultFrameWindowX_ = 10 * windowIndex_ + 10;
    defaultFrameWindowY_ = 10 * windowIndex_ + 30;

    viewport_ = uiManager_->newUiWindow();
    viewport_->setUiWindowUser(this);
    viewport_->setMouseCapturedByButtons(true);
    viewport_->setMaximizeButton(false);
    // The viewport is a child of the frame, which is why layOutWindows places it at (0, 0) on
    // whatever display the frame is.
    viewport_->setParentUiWindow(frame_);
    viewport_->setUiWindowBorder(false);
    viewport_->setTitleBar(false);
    viewport_->setUiWindowType(UiWindowTypeSubWindow);
    viewport_->setDepthRank(UiWindowDepthRankBackground);
    if (environment_ != nullptr)
        SetViewportWindow(environment_, viewport_);

    // The windows are laid out before the painter starts, so it begins on a viewport that has its
    // size and is operating.
    layOutWindows();

    if (painter_ != nullptr) {
        painter_->setUiWindow(viewport_);
        painter_->setEnvironment(environment_);
        painter_->setGraphicsPlatform(static_cast<u32>(graphicsPlatform_));
        painter_->setPlatformFlags(0x800);
        painter_->setScenePainter(nullptr);
        painter_->setRunMode(RunModeOperating);
        // Connected once the painter runs; stopOperating disconnects it before the painter is
        // frozen.
        distributor_.setRepaintSink(painter_->uiEventSink());
    }
    // Needs the painter set up above, because the title takes in the name of the painter's
    // platform.
    setTitle();
    viewport_->setUiEventSink(&distributor_);
    handOverWindows();
}

void ClientScreen::handOverWindows()
{
    // The windows are new at each start, so those who draw or listen in them are given the new
    // pointers here. Each of the three may be absent.
    if (twoduiManager_ != nullptr) {
        twoduiManager_->setUiFocusDistributor(&distributor_);
        twoduiManager_->setTooltipService(tooltips_);
        twoduiManager_->setUiWindow(viewport_);
    }
    if (interactables_ != nullptr)
        interactables_->setClientWindows(&distributor_, uiManager_, viewport_);
    if (extraUiService_ != nullptr)
        extraUiService_->setClientWindows(&distributor_, uiManager_, viewport_);
}

void ClientScreen::setTitle()
{
    std::u16string text = ClientScreenTitleText();
    if (text.size() >= TitleSize)
        text.resize(TitleSize - 1);
    PixRenPlatform* platform = painter_ != nullptr ? painter_->renPlatform() : nullptr;
    // The name is appended only if at least two characters fit besides the terminator. A title of
    // 509 leaves 512 - 509 - 1 = 2 and passes; one of 510 leaves 1 and stays as it is.
    if (platform != nullptr && TitleSize - text.size() - 1 >= 2) {
        WChar buffer[TitleSize] = {};
        std::copy(text.begin(), text.end(), buffer);
        platform->appendName(buffer + text.size(), static_cast<int>(TitleSize - text.size()));
        text = buffer;
    }
    title_ = text;
    if (frame_ != nullptr) {
        frame_->setWindowTitle(title_.c_str());
        frame_->refreshStandardIcon();
    }
}

// --- Start and stop ------------------------------------------------------------------------------

void ClientScreen::startOperating()
{
    if (operating_ || uiManager_ == nullptr)
        return;
    // Holds the helper tag back while the windows are being made; it is shown at the end, after
    // the flag is cleared.
    startingUp_ = true;
    // Published before the windows are made, so code that runs during their creation can already
    // look these up.
    if (environment_ != nullptr) {
        environment_->setVariable(StringId(u"uiFocusDistributor"), static_cast<PiUiFocusDistributor*>(&distributor_),
                                  true);
        environment_->setVariable(ClientUIMessageEnvName, static_cast<PixClientUIMessage*>(this), true);
        environment_->setVariable(StringId(u"layoutManager"), layoutRoot(), true);
        SetClientFullscreenManager(environment_, this);
        SetUiEventManager(environment_, this);
    }
    focusRing_->setRunMode(RunModeOperating);
    if (environment_ != nullptr)
        environment_->setVariable(InZamtaFocusRingEnvName(), focusRing_->focusRing(), true);
    readSettings();
    int width = 0, height = 0, bits = 0, rate = 0;
    PlatformCurrentDisplayResolution(&width, &height, &bits, &rate, nullptr);
    // The desktop has exactly the viewport's size, so fullscreen needs no change of the display
    // and counts as safe without a test. It need not be the default either: decideScreenMode
    // compares the default resolution with the viewport by itself.
    if (width == ViewportWidth() && height == ViewportHeight()) {
        fullscreenIsDefault_ = false;
        fullscreenSafe_ = true;
        fullscreenBits_ = bits;
        saveSettings();
    }
    // Making the windows in windowed mode clears fullscreenIsDefault_ when someone is logged in
    // (see updateScreenResolution), so the value is kept here and put back afterwards.
    const bool keptDefault = fullscreenIsDefault_;
    screenMode_ = ClientScreenModeWindowed;
    // Set before the windows are made, because renderColourDepth and several window callbacks do
    // nothing useful until the screen operates.
    operating_ = true;
    distributor_.setOperating(true);
    createWindows();
    fullscreenIsDefault_ = keptDefault;
    loginSound_ = MakeSoundSampleSourceDirect(environment_ != nullptr ? GetSoundManager3(environment_) : nullptr,
                                              StringId(ClientScreenLoginSound), ClientScreenLoginSoundVolume);
    startingUp_ = false;
    showHelperTag();
}

void ClientScreen::stopOperating()
{
    if (!operating_)
        return;
    // A deferred switch that fired after the stop would use frame_, which is null by then.
    if (postedEventId_ != EventIdNull && eventQueue_ != nullptr)
        eventQueue_->removeEvent(postedEventId_);
    postedEventId_ = EventIdNull;
    // Listeners are dropped without being told; after a new start they have to be added again.
    fullscreenNotifies_.clear();
    removeHelperTag();
    closeDialogs();
    releaseImmersiveButtons();
    distributor_.setOperating(false);
    distributor_.setRepaintSink(nullptr);
    // The painter is frozen while its window still exists; the viewport is released further down.
    if (painter_ != nullptr)
        painter_->setRunMode(RunModeFrozen);
    // The variables are cleared before the windows are released, so none is left pointing to a
    // released window.
    if (environment_ != nullptr) {
        environment_->setVariable(StringId(u"uiFocusDistributor"), nullptr, true);
        environment_->setVariable(StringId(u"layoutManager"), nullptr, true);
        environment_->setVariable(ClientUIMessageEnvName, nullptr, true);
        environment_->setVariable(InZamtaFocusRingEnvName(), nullptr, true);
        SetViewportWindow(environment_, nullptr);
        SetFrameWindow(environment_, nullptr);
        SetClientFullscreenManager(environment_, nullptr);
        SetUiEventManager(environment_, nullptr);
    }
    // The child goes before its parent.
    if (viewport_ != nullptr)
        viewport_->releaseUiWindow();
    if (frame_ != nullptr)
        frame_->releaseUiWindow();
    viewport_ = frame_ = nullptr;
    focusRing_->setRunMode(RunModeFrozen);
    if (loginSound_ != nullptr)
        loginSound_->releaseSource();
    loginSound_ = nullptr;
    operating_ = false;
}

// --- Mode decisions ------------------------------------------------------------------------------

void ClientScreen::repaintUnlessNoRender()
{
    if (painter_ == nullptr || !operating_)
        return;
    // The variable's presence is what counts, whatever it holds: if it is set, no repaint is asked
    // for.
    if (environment_ != nullptr && environment_->variable(StringId(u"clientNoRen")) != nullptr)
        return;
    painter_->repaintAll();
}

void ClientScreen::bringToForeground()
{
    if (frame_ != nullptr)
        PlatformRequestBringToForeground(frame_);
}

void ClientScreen::applyStartupScreenMode()
{
    // Until this is called, decideScreenMode ignores both the startup mode and the saved default,
    // so even a login stays windowed unless the desktop has the viewport's size.
    modeDecisionEnabled_ = true;
    decideScreenMode();
}

void ClientScreen::decideScreenMode()
{
    // Chooses the mode from the display, the login and the settings. A desktop of exactly the
    // viewport's size always means fullscreen, logged in or not; otherwise nobody logged in means
    // windowed.
    int width = 0, height = 0, bits = 0, rate = 0;
    PlatformDefaultDisplayResolution(&width, &height, &bits, &rate, viewport_);
    ClientScreenMode mode = ClientScreenModeWindowed;
    if (width == ViewportWidth() && height == ViewportHeight()) {
        mode = ClientScreenModeFullscreen;
    } else if (modeDecisionEnabled_ && loginDoid_ != 0) {
        // The startup mode holds for one decision: it is set to 0 once used, so the next login
        // follows fullscreenIsDefault_.
        if (startupScreenMode_ == ClientScreenModeFullscreen || startupScreenMode_ == ClientScreenModeWindowed) {
            mode = static_cast<ClientScreenMode>(startupScreenMode_);
            startupScreenMode_ = 0;
        } else {
            mode = fullscreenIsDefault_ ? ClientScreenModeFullscreen : ClientScreenModeWindowed;
        }
    }
    setFullscreenMode(mode);
}

void ClientScreen::setLoginDoid(u64 doid)
{
    // Stored first, since decideScreenMode below and the saving in updateScreenResolution both
    // depend on it. A logout passes 0, which brings the window back unless the desktop has the
    // viewport's size.
    loginDoid_ = doid;
    if (doid != 0 && environment_ != nullptr)
        environment_->setIntegerVariable(StringId(u"new_login"), 1);
    if (doid != 0 && loginSound_ != nullptr)
        loginSound_->play();
    decideScreenMode();
    if (frame_ != nullptr)
        frame_->setMaximizeButton(doid != 0);
}

void ClientScreen::setFullscreen(bool fullscreen)
{
    setFullscreenMode(fullscreen ? ClientScreenModeFullscreen : ClientScreenModeWindowed);
}

void ClientScreen::setFullscreenMode(ClientScreenMode mode)
{
    if (!operating_)
        return;
    // The confirmation box kept here outlives a caller's domain.
    FidSystemScope system;
    // Written before the returns below, so the settings' flag follows each request, even one that
    // changes nothing or has to wait.
    if (SettingsManager* settings = settingsManager())
        settings->setFullscreenFlag(mode == ClientScreenModeFullscreen);
    if (mode == screenMode_)
        return;
    // A minimized frame is not switched. The wish for fullscreen is noted and onResized carries it
    // out once the frame is restored; asking for windowed meanwhile cancels it.
    if (frame_ != nullptr && frame_->minimized()) {
        restoreFullscreenPending_ = mode == ClientScreenModeFullscreen;
        return;
    }
    // Questions left from an earlier switch are withdrawn, so that an old countdown cannot run out
    // and undo the mode chosen now.
    closeDialog(countdownDialog_);
    closeDialog(confirmDialog_);
    if (mode == ClientScreenModeFullscreen && !fullscreenSafe_ && dialogs_ != nullptr) {
        int width = 0, height = 0, bits = 0, rate = 0;
        PlatformCurrentDisplayResolution(&width, &height, &bits, &rate, viewport_);
        // The question is asked only when the display really has to change. If the box cannot be
        // opened, the switch goes on without it.
        if (width != ViewportWidth() || height != ViewportHeight()) {
            confirmDialog_ = dialogs_->openTwoChoice(Format(sFullscreenTitle).c_str(),
                                                     Format(sGoingFullscreenText).c_str(),
                                                     GuiConstantsCommonWordOk.text(),
                                                     GuiConstantsCommonWordCancel.text(), -1, -1, this);
            if (confirmDialog_ != nullptr)
                return;
        }
    }
    setFullscreenModeInternal(mode);
}

void ClientScreen::setFullscreenModeInternal(ClientScreenMode mode)
{
    // Asked from a menu's, dialog's or movie's domain too: the restore button, its layout element
    // and the veil made here outlive the caller's domain.
    FidSystemScope system;
    ZLOG(sLog, 4, u"setFullscreenModeInternal 1.\n");
    // Window callbacks raised by the switch can ask for a mode again. Such a request is not nested
    // but stored and retried by one event; of several, the last wins: fullscreen and then windowed
    // ends in windowed.
    if (inSetFullscreenModeInternal_) {
        ZLOG(sLog, 3, u"Called setFullscreenModeInternal when already in that function.\n");
        if (postedEventId_ == EventIdNull && eventQueue_ != nullptr) {
            postedEventId_ = eventQueue_->addEventWithDelay(this, DeferredSwitchDelay);
            ZLOG(sLog, 3, u"Posted an event..\n");
        }
        preferredScreenMode_ = mode;
        ZLOG(sLog, 3, u"Stored preferred mode as %d an event..\n", static_cast<int>(mode));
        return;
    }
    ZLOG(sLog, 4, u"Setting inSetFullscreenModeInternal_ to true.\n");
    inSetFullscreenModeInternal_ = true;
    // Raised before anything moves, so that it is asked for ahead of the display change and the
    // new layout.
    raiseVeil();
    screenMode_ = mode;
    ZLOG(sLog, 4, u"setFullscreenModeInternal 5.\n");
    releaseImmersiveButtons();
    if (mode == ClientScreenModeFullscreen) {
        // Remembered before layOutWindows moves the frame to the display's corner; the next
        // windowed layout starts from this place.
        defaultFrameWindowX_ = frame_->windowX();
        defaultFrameWindowY_ = frame_->windowY();
        ZLOG(sLog, 4, u"Remembering defaultFrameWindowX_ = %d && defaultFrameWindowY_ = %d from frameWindow_\n",
             defaultFrameWindowX_, defaultFrameWindowY_);
        // The buttons get all their services before they start, and the application learns of them
        // once they run.
        buttons_ = new ClientImmersiveWindowButtons();
        buttons_->setHelperTagManager(helperTags_);
        buttons_->setTextureAssetManager(buttonTextures_);
        buttons_->setViewportWidth(ViewportWidth());
        buttons_->setUser(this);
        buttons_->setButtonManager(buttonRegistry_);
        buttons_->setLayoutRoot(layoutRoot());
        buttons_->startOperating();
        if (application_ != nullptr)
            application_->setImmersiveButtons(buttons_);
    }
    ZLOG(sLog, 4, u"setFullscreenModeInternal 8.\n");
    // The render system rests while the resolution and the window sizes change, and resumes when
    // both are final.
    if (painter_ != nullptr)
        painter_->freezeRenderSystem();
    updateScreenResolution();
    layOutWindows();
    if (painter_ != nullptr)
        painter_->resumeRenderSystem();
    setTitle();
    ZLOG(sLog, 4, u"inSetFullscreenModeInternal_ set back to false.\n");
    // Cleared before the calls below: showHelperTag refuses while it is set, and a listener that
    // asks for another mode gets it at once instead of through the event.
    inSetFullscreenModeInternal_ = false;
    showHelperTag();
    notifyFullscreen();
    frame_->activate();
    frame_->bringToTop();
    ZLOG(sLog, 4, u"setFullscreenModeInternal 15.\n");
}

void ClientScreen::raiseVeil()
{
    PixGuiManVeilManager* veils = environment_ != nullptr ? GetGuiManVeilManager(environment_) : nullptr;
    if (veils == nullptr)
        return;
    // A second switch under a veil that is still up lengthens that veil rather than starting
    // another.
    if (veils->veilActive()) {
        veils->extendVeil(VeilExtension);
        return;
    }
    PixGuiManVeilRequest* veil = veils->newVeilRequest();
    if (veil == nullptr)
        return;
    veil->setFadeInTime(VeilFadeIn);
    veil->setFadeOutTime(VeilFadeOut);
    veil->setMinMaxTimeUntilViewerReady(VeilMinimum, VeilMaximum);
    veil->request()->startRequest();
}

void ClientScreen::onEvent(unsigned)
{
    // Cleared before the switch, so that a request made during it can post a new event.
    postedEventId_ = EventIdNull;
    setFullscreenModeInternal(preferredScreenMode_);
}

Name ClientScreen::name()
{
    return Name(u"ClientScreen");
}

void ClientScreen::notifyFullscreen()
{
    // A listener may remove itself while it is told.
    const std::vector<PixClientFullscreenNotify*> listeners = fullscreenNotifies_;
    // The loop runs over a copy and skips those no longer in the real list, so a listener removed
    // by an earlier one is not called. One added meanwhile is not in the copy, but
    // addFullscreenNotify has told it already.
    for (PixClientFullscreenNotify* listener : listeners)
        if (std::find(fullscreenNotifies_.begin(), fullscreenNotifies_.end(), listener) != fullscreenNotifies_.end())
            listener->onFullscreenChanged(isFullscreen());
}

void ClientScreen::addFullscreenNotify(PixClientFullscreenNotify* listener)
{
    if (listener == nullptr)
        return;
    // The newest goes to the front and is told first. It also learns the present state at once, so
    // it need not ask. One added twice is told twice, and removeFullscreenNotify takes out both
    // entries.
    fullscreenNotifies_.insert(fullscreenNotifies_.begin(), listener);
    listener->onFullscreenChanged(isFullscreen());
}

void ClientScreen::removeFullscreenNotify(PixClientFullscreenNotify* listener)
{
    fullscreenNotifies_.erase(std::remove(fullscreenNotifies_.begin(), fullscreenNotifies_.end(), listener),
                              fullscreenNotifies_.end());
}

void ClientScreen::releaseImmersiveButtons()
{
    // Each switch and the stop come through here, so there is never more than one set of buttons;
    // in windowed mode there is none to release.
    if (buttons_ == nullptr)
        return;
    buttons_->stopOperating();
    delete buttons_;
    buttons_ = nullptr;
    if (application_ != nullptr)
        application_->setImmersiveButtons(nullptr);
}

// --- Helper tag and dialogs ----------------------------------------------------------------------

void ClientScreen::showHelperTag()
{
    // The tag explains how to reach fullscreen, so it belongs to windowed mode. An id of -1 means
    // none is up, which keeps a second one from being shown.
    if (helperTags_ == nullptr || screenMode_ != ClientScreenModeWindowed || inSetFullscreenModeInternal_ ||
        startingUp_ || helperTagId_ != -1)
        return;
    std::u16string text = Format(sHelperTag);
    if (text.size() >= HelperTagSize)
        text.resize(HelperTagSize - 1);
    helperTagId_ = helperTags_->showHelperTag(text.c_str());
}

void ClientScreen::removeHelperTag()
{
    if (helperTagId_ != -1 && helperTags_ != nullptr)
        helperTags_->removeHelperTag(helperTagId_, false);
    helperTagId_ = -1;
}

void ClientScreen::closeDialogs()
{
    closeDialog(noWindowedModeDialog_);
    closeDialog(messageDialog_);
    closeDialog(confirmDialog_);
    closeDialog(countdownDialog_);
}

void ClientScreen::closeDialog(PixClientDialog*& dialog)
{
    // The member is emptied before close() is called, so that an answer or timeout reported from
    // within it no longer matches any dialog kept here and is ignored.
    PixClientDialog* open = dialog;
    dialog = nullptr;
    if (open != nullptr)
        open->close();
}

void ClientScreen::onDialogAnswer(PixClientDialog* dialog, int answer)
{
    if (dialog == nullptr)
        return;
    if (dialog == confirmDialog_) {
        closeDialog(confirmDialog_);
        if (answer == ClientDialogAnswerCancel)
            return;
        // Goes past setFullscreenMode on purpose: fullscreenSafe_ is still false here, and that
        // method would ask the same question again.
        setFullscreenModeInternal(ClientScreenModeFullscreen);
        // Opened after the switch and centred on the viewport: with 800 x 600 the corner is at
        // (800 - 172) / 2 = 314 and (600 - 92) / 2 = 254.
        if (dialogs_ != nullptr && viewport_ != nullptr)
            countdownDialog_ = dialogs_->openCountdown(
                Format(sFullscreenTitle).c_str(), CountdownSeconds, sCountdownText,
                (viewport_->clientWidth() - DialogWidth) / 2, (viewport_->clientHeight() - DialogHeight) / 2,
                DialogWidth, DialogHeight, this);
    } else if (dialog == countdownDialog_) {
        closeDialog(countdownDialog_);
        // An answer before the time runs out shows that the picture can be seen, so fullscreen
        // counts as safe from now on and is not asked about again. This is recorded only in
        // fullscreen and with a login.
        if (screenMode_ == ClientScreenModeFullscreen && loginDoid_ != 0) {
            fullscreenSafe_ = true;
            fullscreenBits_ = renderColourDepth(fullscreenBits_);
            saveSettings();
        }
    } else if (dialog == noWindowedModeDialog_) {
        closeDialog(noWindowedModeDialog_);
    } else if (dialog == messageDialog_) {
        closeDialog(messageDialog_);
    }
}

void ClientScreen::onDialogTimeout(PixClientDialog* dialog)
{
    // The null test matters because countdownDialog_ is itself null when no countdown is up.
    // fullscreenSafe_ stays false after the return to a window, so the next try asks again.
    if (dialog == nullptr || dialog != countdownDialog_)
        return;
    closeDialog(countdownDialog_);
    setFullscreenModeInternal(ClientScreenModeWindowed);
}

bool ClientScreen::showClientUiMessage(const WChar* text, bool isError, int width, int height)
{
    // One message at a time: while one is open, a further one is not queued, and the caller learns
    // it from the false returned.
    if (messageDialog_ != nullptr || dialogs_ == nullptr || viewport_ == nullptr)
        return false;
    const WChar* title = isError ? GuiConstantsCommonWordError.text() : GuiConstantsCommonWordWarning.text();
    messageDialog_ = dialogs_->openOk(title, text, (viewport_->clientWidth() - width) / 2,
                                      (viewport_->clientHeight() - height) / 2, width, height, this);
    return messageDialog_ != nullptr;
}

// --- Window callbacks ----------------------------------------------------------------------------

void ClientScreen::onCloseRequested(PiUiWindow* win)
{
    if (win == frame_ && application_ != nullptr)
        application_->requestClose();
}

bool ClientScreen::onMaximizeRequested(PiUiWindow* win)
{
    // Maximizing stands for fullscreen here and needs a login. The frame is restored first, since
    // setFullscreenMode only notes a request for a minimized one.
    if (win == frame_ && loginDoid_ != 0) {
        if (frame_->minimized())
            frame_->setMinimized(false);
        setFullscreenMode(ClientScreenModeFullscreen);
        removeHelperTag();
    }
    return true;
}

void ClientScreen::onResized(PiUiWindow* win, int width, int height)
{
    if (win != frame_ || frame_ == nullptr || !operating_)
        return;
    // The viewport keeps its configured size whatever the frame's new size is; width and height
    // are passed on to the GUI manager alone.
    const int vw = ViewportWidth();
    const int vh = ViewportHeight();
    if (painter_ != nullptr) {
        viewport_->setClientSize(vw, vh);
        painter_->updateViewport();
        frame_->lockMdiClientRect(0, 0, vw, vh);
        // In fullscreen the display has to follow a new viewport size too, at the depth and rate
        // already chosen.
        if (screenMode_ == ClientScreenModeFullscreen)
            PlatformAttemptToChangeDisplayResolution(vw, vh, fullscreenBits_, refreshRate_, viewport_);
        layout_->setScreenSize(vw, vh);
        if (viewportListener_ != nullptr)
            viewportListener_->onViewportSize(vw, vh);
    }
    if (guiManager_ != nullptr)
        guiManager_->onFramePlaced(width, height);
    // The frame is back from being minimized, so the postponed fullscreen is carried out. The flag
    // is cleared first to keep the resizes of that switch from starting it again.
    if (!inSetFullscreenModeInternal_ && restoreFullscreenPending_ && !frame_->minimized()) {
        restoreFullscreenPending_ = false;
        setFullscreenMode(ClientScreenModeFullscreen);
    } else if (!frame_->minimized()) {
        // Asking for the mode already in force switches nothing; it brings the settings' flag up
        // to date.
        setFullscreenMode(screenMode_);
        // The main menu bar spans the viewport: it is laid out again at the new size.
        if (PixGuiManMainMenu* menu = environment_ != nullptr ? GetGuiManMainMenu(environment_) : nullptr)
            menu->relayoutMainMenu();
    }
    windowWidth_ = vw;
    windowHeight_ = vh;
    // Resizes caused by a switch do not write the settings each time.
    if (!inSetFullscreenModeInternal_)
        saveSettings();
}

void ClientScreen::onMoved(PiUiWindow* win, int x, int y)
{
    if (win == frame_ && frame_ != nullptr && guiManager_ != nullptr)
        guiManager_->onFramePlaced(x, y);
}

bool ClientScreen::adjustPosition(PiUiWindow* win, int x, int y, int* outX, int* outY)
{
    *outX = x;
    *outY = y;
    // The position is passed back unchanged and false is returned; the GUI manager is merely told
    // of the move under way.
    if (win == frame_ && frame_ != nullptr && operating_ && guiManager_ != nullptr)
        guiManager_->onFramePlacing(x, y);
    return false;
}

bool ClientScreen::adjustPlacement(PiUiWindow* win, int x, int y, int width, int height, int* outX, int* outY,
                                   int* outWidth, int* outHeight)
{
    *outX = x;
    *outY = y;
    *outWidth = width;
    *outHeight = height;
    if (win != frame_ || frame_ == nullptr || !operating_)
        return false;
    int ox = 0, oy = 0, ow = 0, oh = 0;
    frame_->getWindowRectFromClientRect(0, 0, ViewportWidth(), ViewportHeight(), &ox, &oy, &ow, &oh);
    // The frame may not grow beyond the outer size that holds the viewport. If that is 816 x 639,
    // a wish for 900 x 500 becomes 816 x 500 and true is returned; a smaller size passes
    // unchanged.
    bool capped = false;
    if (width > ow) {
        *outWidth = ow;
        capped = true;
    }
    if (height > oh) {
        *outHeight = oh;
        capped = true;
    }
    if (guiManager_ != nullptr)
        guiManager_->onFramePlacing(*outWidth, *outHeight);
    return capped;
}

void ClientScreen::onKeyboardFocus(PiUiWindow* win, bool gained)
{
    // Keys are wanted in the viewport, so focus that lands on the frame is passed on to it.
    if (gained && win != viewport_ && viewport_ != nullptr)
        viewport_->setKeyboardFocus(true);
    if (focusListener_ != nullptr)
        focusListener_->onViewportFocus(gained);
}

void ClientScreen::onChildClicked(PiUiWindow* child, bool right)
{
    if (guiManager_ != nullptr)
        guiManager_->onChildClicked(child, right);
}

void ClientScreen::onActivate(PiUiWindow* win, bool active, PiUiWindow*)
{
    if (win == frame_ && frame_ != nullptr && guiManager_ != nullptr)
        guiManager_->onFrameActivate(active, frame_->minimized());
}

void ClientScreen::onActivateApp(PiUiWindow* win, bool active)
{
    if (active || win != frame_ || screenMode_ != ClientScreenModeFullscreen)
        return;
    int x = 0, y = 0;
    frame_->convertCoordinatesFromWindowToAbsolute(0, 0, &x, &y);
    // Only a frame at the origin of the absolute coordinates gives way when the application loses
    // activation; one on a display that starts at 1920 stays fullscreen.
    if (x != 0 || y != 0)
        return;
    // The order matters: setFullscreenMode merely notes requests for a minimized frame, so the
    // switch comes before the minimizing. The pending flag brings fullscreen back when the frame
    // is restored.
    restoreFullscreenPending_ = true;
    setFullscreenMode(ClientScreenModeWindowed);
    frame_->setMinimized(true);
}

void ClientScreen::onCloseButton()
{
    if (application_ != nullptr)
        application_->requestClose();
}

void ClientScreen::onRestoreButton()
{
    FidSystemScope system;
    int width = 0, height = 0, bits = 0, rate = 0;
    PlatformDefaultDisplayResolution(&width, &height, &bits, &rate, viewport_);
    // The desktop must be larger both ways to leave room for a frame. With a viewport of 1024 x
    // 768, a desktop of 1280 x 768 is not enough and the box below is shown.
    if (width > ViewportWidth() && height > ViewportHeight()) {
        setFullscreenMode(ClientScreenModeWindowed);
        return;
    }
    if (noWindowedModeDialog_ == nullptr && dialogs_ != nullptr && viewport_ != nullptr)
        noWindowedModeDialog_ = dialogs_->openOk(
            Format(sNoWindowedTitle).c_str(), Format(sNoWindowedText).c_str(),
            (viewport_->clientWidth() - DialogWidth) / 2, (viewport_->clientHeight() - DialogHeight) / 2, DialogWidth,
            DialogHeight, this);
    // Pressing the button again while the box is open brings that box forward instead of opening a
    // second one.
    if (noWindowedModeDialog_ != nullptr)
        noWindowedModeDialog_->bringForward();
    if (uiManager_ != nullptr)
        uiManager_->playDesktopSound(UiDesktopSoundIdBeep);
}
