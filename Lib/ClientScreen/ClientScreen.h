// The full client's window: the frame window and the viewport inside it, the window painter that
// draws the scene into the viewport, windowed and full-screen mode (full screen is a borderless
// window at the monitor's current mode; a mode change succeeds only for the current size, other
// sizes fall back), the confirmation and countdown around a switch, the screen settings kept in
// the local settings, and the first receiver of the viewport's UI events.
#pragma once

#include "AppApi/PixClientFullscreenManager.h"
#include "AppApi/PixUiEventManager.h"
#include "ClientScreen/ClientImmersiveWindowButtons.h"
#include "ClientScreen/ClientScreenEventDistributor.h"
#include "ClientScreen/ClientSettingsWindow.h"
#include "EventApi/PiEventQueue.h"
#include "UiWin32/PiUiWindowUser.h"
#include "Vis/PixClientUIMessage.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class ClientLocalSettings;
class InZamtaFocusRing;
class PiUiManager;
class PixGuiManVeilManager;
class PixNativeWindowTooltips;
class PixSoundSampleSource;
class PixTwoduiManager;
class MyWin32UiManager;
class PiRenUiWindowPainter;
class PixEnvironment;
class Win32UiWindow;

enum ClientScreenMode : s32
{
    ClientScreenModeNone = 0,
    ClientScreenModeFullscreen = 1,
    ClientScreenModeWindowed = 2,
};

enum ClientDisplayState : s32
{
    ClientDisplayStateDesktop = 1,
    ClientDisplayStateChanged = 2,
    ClientDisplayStateFailed = 3,
};

enum ClientGraphicsPlatform : s32
{
    ClientGraphicsPlatformDefault = 0,
    ClientGraphicsPlatformOpenGl = 1,
    ClientGraphicsPlatformDirect3D = 2,
};

// Answers of a dialog box.
constexpr int ClientDialogAnswerOk = 0;
constexpr int ClientDialogAnswerCancel = 1;

class PixClientDialog;
struct _dataDrivenSprintfHandle;

class PixClientDialogListener
{
public:
    // OK, Cancel (two-choice boxes) or the close of an OK box (ClientDialogAnswerOk).
    virtual void onDialogAnswer(PixClientDialog* dialog, int answer) = 0;
    // A countdown box ran out.
    virtual void onDialogTimeout(PixClientDialog* dialog) = 0;

protected:
    ~PixClientDialogListener() = default;
};

class PixClientDialog
{
public:
    virtual void bringForward() = 0;
    // Closes and releases the box; its listener is not told.
    virtual void close() = 0;

protected:
    ~PixClientDialog() = default;
};

// The dialog boxes of the client: OK, two-choice and countdown boxes. Each returns the open box,
// null when it could not be opened.
class PixClientDialogs
{
public:
    virtual PixClientDialog* openTwoChoice(const WChar* title, const WChar* text, const WChar* okWord,
                                           const WChar* cancelWord, int x, int y,
                                           PixClientDialogListener* listener) = 0;
    virtual PixClientDialog* openOk(const WChar* title, const WChar* text, int x, int y, int width, int height,
                                    PixClientDialogListener* listener) = 0;
    // The text is formatted with "numSecs" = the seconds left, anew as they count down.
    virtual PixClientDialog* openCountdown(const WChar* title, double seconds, _dataDrivenSprintfHandle* text, int x,
                                           int y, int width, int height, PixClientDialogListener* listener) = 0;

protected:
    ~PixClientDialogs() = default;
};

// What the screen asks of the application.
class PixClientScreenApplication
{
public:
    virtual void requestClose() = 0;
    virtual void setImmersiveButtons(ClientImmersiveWindowButtons* buttons) = 0;
    virtual void enableLocalAccess() = 0;

protected:
    ~PixClientScreenApplication() = default;
};

// A UI service the screen hands its focus distributor, the UI manager and the viewport when it
// makes its windows (the interactable manager, the extra UI service).
class PixClientScreenUiService
{
public:
    virtual void setClientWindows(PiUiFocusDistributor* distributor, PiUiManager* uiManager,
                                  PiUiWindow* viewport) = 0;

protected:
    ~PixClientScreenUiService() = default;
};

// The GUI manager as the screen tells it about the frame: a placement proposed (the position or
// the size), one made, the frame's activation, and clicks in the client's child windows.
class PixClientScreenGuiManager
{
public:
    virtual void onFramePlacing(int a, int b) = 0;
    virtual void onFramePlaced(int a, int b) = 0;
    virtual void onFrameActivate(bool active, bool minimized) = 0;
    virtual void onChildClicked(PiUiWindow* child, bool right) = 0;

protected:
    ~PixClientScreenGuiManager() = default;
};

// Told when the client's windows gain or lose the keyboard focus.
class PixClientScreenFocusListener
{
public:
    virtual void onViewportFocus(bool gained) = 0;

protected:
    ~PixClientScreenFocusListener() = default;
};

// Told the viewport's size whenever the screen lays its windows out.
class PixClientScreenViewportListener
{
public:
    virtual void onViewportSize(int width, int height) = 0;

protected:
    ~PixClientScreenViewportListener() = default;
};

// The prepared sound of a login.
constexpr const WChar* ClientScreenLoginSound = u"Login/login_success.ogg";
constexpr double ClientScreenLoginSoundVolume = 0.75;

// The texts of the screen (their descriptions are the registered data-driven names).
std::u16string ClientScreenTitleText();

class ClientScreen final : public PixClientFullscreenManager,
                           public PixUiEventManager,
                           public PixClientUIMessage,
                           public PiUiWindowUser,
                           public PixClientImmersiveWindowButtonsUser,
                           public PixClientSettingsScreen,
                           private PixClientDialogListener,
                           private PixClientScreenLocalAccess,
                           private PiEventHandler
{
public:
    ClientScreen();
    ~ClientScreen();
    ClientScreen(const ClientScreen&) = delete;
    ClientScreen& operator=(const ClientScreen&) = delete;

    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setUiManager(MyWin32UiManager* manager) { uiManager_ = manager; }
    void setLocalSettings(ClientLocalSettings* settings) { localSettings_ = settings; }
    void setEventQueue(PiEventQueue* queue) { eventQueue_ = queue; }
    void setDialogs(PixClientDialogs* dialogs) { dialogs_ = dialogs; }
    // Closes the open boxes (the listeners are not told), before what shows them goes away.
    void closeDialogs();
    void setApplication(PixClientScreenApplication* application) { application_ = application; }
    // Taken over: started with the viewport, released at stop.
    void setPainter(PiRenUiWindowPainter* painter) { painter_ = painter; }
    PiRenUiWindowPainter* painter() { return painter_; }
    void setWindowIndex(int index) { windowIndex_ = index; }
    int windowIndex() const { return windowIndex_; }
    void setHelperTagManager(PixClientHelperTags* tags);
    // The services the restore button is made with.
    void setButtonServices(PixClientButtonTextures* textures, PixClientButtonRegistry* buttons);
    // The layout root, made with the screen; it is told the viewport size.
    PixLayoutManager* layoutRoot();
    void setDefaultUiEventSink(PiUiEventSink* sink) { distributor_.setDefaultUiEventSink(sink); }
    void setEventServices(ClientScreenEventServices services);
    // The UI services handed the windows when they are made; each may be null.
    void setTwoduiManager(PixTwoduiManager* manager) { twoduiManager_ = manager; }
    void setTooltipManager(PixNativeWindowTooltips* tooltips) { tooltips_ = tooltips; }
    void setWobInteractableManager(PixClientScreenUiService* manager) { interactables_ = manager; }
    void setExtraUiService(PixClientScreenUiService* service) { extraUiService_ = service; }
    void setGuiManager(PixClientScreenGuiManager* manager) { guiManager_ = manager; }
    void setViewportFocusListener(PixClientScreenFocusListener* listener) { focusListener_ = listener; }
    void setViewportSizeListener(PixClientScreenViewportListener* listener) { viewportListener_ = listener; }
    void setStartupScreenMode(int mode) { startupScreenMode_ = mode; }
    void setFrameHidden(bool hidden) { frameHidden_ = hidden; }
    void applyStartupScreenMode();
    // The painter repaints the viewport unless the environment holds the pointer "clientNoRen".
    void repaintUnlessNoRender();
    // Asks the window system to bring the frame to the front.
    void bringToForeground();
    void setLoginDoid(u64 doid);
    void setGraphicsPlatform(int platform);
    int graphicsPlatform() const { return graphicsPlatform_; }

    // PixClientSettingsScreen: the renderer choice is the stored graphics platform; a new client
    // area resizes both windows as a resized frame does.
    PiUiWindow* settingsViewport() override;
    int rendererChoice() override { return graphicsPlatform_; }
    void setRendererChoice(int choice) override { setGraphicsPlatform(choice); }
    void resizeClientArea(int width, int height) override;

    void startOperating();
    void stopOperating();
    bool operating() const { return operating_; }

    ClientScreenEventDistributor* distributor() { return &distributor_; }
    PiUiFocusDistributor* uiFocusDistributor() { return &distributor_; }
    PixClientFullscreenManager* fullscreenManager() { return this; }
    PixUiEventManager* uiEventManager() { return this; }
    Win32UiWindow* frameWindow() { return frame_; }
    Win32UiWindow* viewportWindow() { return viewport_; }

    // PixClientFullscreenManager
    bool isFullscreen() override { return screenMode_ == ClientScreenModeFullscreen; }
    void setFullscreen(bool fullscreen) override;
    void addFullscreenNotify(PixClientFullscreenNotify* listener) override;
    void removeFullscreenNotify(PixClientFullscreenNotify* listener) override;

    // PixUiEventManager
    void addUiEventSpy(PiUiEventSink* spy) override { distributor_.addUiEventSpy(spy); }
    void removeUiEventSpy(PiUiEventSink* spy) override { distributor_.removeUiEventSpy(spy); }

    // A short message in an OK box centred on the viewport; false while one is open.
    bool showClientUiMessage(const WChar* text, bool isError, int width, int height) override;

    void setFullscreenMode(ClientScreenMode mode);

    // State, for the owner's and the tests' inspection.
    ClientScreenMode screenMode() const { return screenMode_; }
    ClientDisplayState displayState() const { return displayState_; }
    bool fullscreenSafe() const { return fullscreenSafe_; }
    bool fullscreenIsDefault() const { return fullscreenIsDefault_; }
    int fullscreenBits() const { return fullscreenBits_; }
    int refreshRate() const { return refreshRate_; }
    bool restoreFullscreenPending() const { return restoreFullscreenPending_; }
    int defaultFrameWindowX() const { return defaultFrameWindowX_; }
    int defaultFrameWindowY() const { return defaultFrameWindowY_; }
    ClientImmersiveWindowButtons* immersiveButtons() { return buttons_; }
    PixClientDialog* confirmDialog() { return confirmDialog_; }
    PixClientDialog* countdownDialog() { return countdownDialog_; }
    PixClientDialog* noWindowedModeDialog() { return noWindowedModeDialog_; }
    s32 helperTagId() const { return helperTagId_; }
    const std::u16string& title() const { return title_; }

    // PiUiWindowUser
    void onCloseRequested(PiUiWindow* win) override;
    bool onMaximizeRequested(PiUiWindow* win) override;
    bool onMinimizeRequested(PiUiWindow*, bool) override { return false; }
    void onResized(PiUiWindow* win, int width, int height) override;
    void onMoved(PiUiWindow* win, int x, int y) override;
    bool adjustPosition(PiUiWindow* win, int x, int y, int* outX, int* outY) override;
    bool adjustPlacement(PiUiWindow* win, int x, int y, int width, int height, int* outX, int* outY, int* outWidth,
                         int* outHeight) override;
    void onKeyboardFocus(PiUiWindow* win, bool gained) override;
    void onMouseCaptureChanged(PiUiWindow*, bool) override {}
    void onVerticalScroll(int) override {}
    void onHorizontalScroll(int) override {}
    void onChildClicked(PiUiWindow* child, bool right) override;
    void onActivate(PiUiWindow* win, bool active, PiUiWindow* other) override;
    void onActivateApp(PiUiWindow* win, bool active) override;

    // PixClientImmersiveWindowButtonsUser
    void onCloseButton() override;
    void onRestoreButton() override;

private:
    SettingsManager* settingsManager();
    void readSettings();
    void saveSettings();
    int testFullscreen(int* refreshRate);
    void updateScreenResolution();
    void layOutWindows();
    void createWindows();
    void setTitle();
    void decideScreenMode();
    void setFullscreenModeInternal(ClientScreenMode mode);
    void showHelperTag();
    void removeHelperTag();
    void releaseImmersiveButtons();
    void raiseVeil();
    void handOverWindows();
    void closeDialog(PixClientDialog*& dialog);
    void notifyFullscreen();
    int renderColourDepth(int fallback);

    void onDialogAnswer(PixClientDialog* dialog, int answer) override;
    void onDialogTimeout(PixClientDialog* dialog) override;
    void enableLocalAccess() override;
    void onEvent(unsigned id) override;
    Name name() override;

    PixEnvironment* environment_ = nullptr;
    MyWin32UiManager* uiManager_ = nullptr;
    ClientLocalSettings* localSettings_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    PixClientDialogs* dialogs_ = nullptr;
    PixClientScreenApplication* application_ = nullptr;
    PiRenUiWindowPainter* painter_ = nullptr;
    PixClientHelperTags* helperTags_ = nullptr;
    PixClientButtonTextures* buttonTextures_ = nullptr;
    PixClientButtonRegistry* buttonRegistry_ = nullptr;
    PoxLayoutManager* layout_ = nullptr;
    InZamtaFocusRing* focusRing_ = nullptr;
    PixSoundSampleSource* loginSound_ = nullptr;
    PixTwoduiManager* twoduiManager_ = nullptr;
    PixNativeWindowTooltips* tooltips_ = nullptr;
    PixClientScreenUiService* interactables_ = nullptr;
    PixClientScreenUiService* extraUiService_ = nullptr;
    PixClientScreenGuiManager* guiManager_ = nullptr;
    PixClientScreenFocusListener* focusListener_ = nullptr;
    PixClientScreenViewportListener* viewportListener_ = nullptr;
    ClientScreenEventDistributor distributor_;

    ClientScreenMode screenMode_ = ClientScreenModeNone;
    ClientScreenMode preferredScreenMode_ = ClientScreenModeNone;
    bool restoreFullscreenPending_ = false;
    bool frameHidden_ = false;
    int windowIndex_ = -1;
    ClientDisplayState displayState_ = ClientDisplayStateDesktop;
    int defaultFrameWindowX_ = 100;
    int defaultFrameWindowY_ = 100;
    u64 loginDoid_ = 0;
    Win32UiWindow* frame_ = nullptr;
    Win32UiWindow* viewport_ = nullptr;
    ClientImmersiveWindowButtons* buttons_ = nullptr;
    int startupScreenMode_ = 0;
    bool fullscreenIsDefault_ = false;
    bool fullscreenSafe_ = false;
    int fullscreenBits_ = 16;
    int refreshRate_ = -1;
    int graphicsPlatform_ = ClientGraphicsPlatformDefault;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    PixClientDialog* confirmDialog_ = nullptr;
    PixClientDialog* countdownDialog_ = nullptr;
    PixClientDialog* noWindowedModeDialog_ = nullptr;
    PixClientDialog* messageDialog_ = nullptr;
    bool startingUp_ = false;
    bool modeDecisionEnabled_ = false;
    bool inSetFullscreenModeInternal_ = false;
    s32 helperTagId_ = -1;
    std::vector<PixClientFullscreenNotify*> fullscreenNotifies_;
    unsigned postedEventId_ = EventIdNull;
    bool operating_ = false;
    std::u16string title_;
};
