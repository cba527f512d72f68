// The external window: a GUI window in a top-level platform window of its own, outside the 3-D
// view. Its XML page is drawn by the widgit toolkit into a format-8 raster that a raster painter
// copies to the platform window; it keeps its rectangle through a named position record, shows
// only on an explicit second step, and lets a user take its UI events and draw over each
// repainted region. The native-control window builds on the same class.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "EventApi/PiEventQueue.h"
#include "GuiElement/GuiElementTitleBar1.h"
#include "GuiWindow/GuiWindowNativeCommon.h"
#include "TxmlSources/XmlDocument.h"
#include "UiWin32/PiUiWindowUser.h"
#include "Wig/Widgit.h"
#include "ZamtaRequestApi/Request.h"

#include <string>
#include <vector>

class MyWin32UiManager;
class PiGraAssetManager;
class PiGraUiWindowPainter;
class PiGuiWindowManager;
class PixGuiWindowContent;
class PixNativeWindowTooltips;
class PixSessionClient;
class PixSoundManager3;
class PixTaskRequest;
class PoGuiElementContainerHelper1;
class PoGuiWindowEventHelper;
class PoXmlElement;
struct GraAssetBlockDesc;

class PiGuiWindowExternal;

// Takes the window's UI events other than repaints, and draws over each repainted region.
class PiGuiWindowExternalUser
{
public:
    // Null leaves the events to the window's focus distributor.
    virtual PiUiEventSink* externalUiEventSink() = 0;
    // The page was drawn into the raster for the region; it is shown after this returns.
    virtual void onExternalWindowPainted(GrasterDesc* raster, WidgitRect region) = 0;

protected:
    ~PiGuiWindowExternalUser() = default;
};

// Told of every external window made and released.
class PixExternalWindowTracker
{
public:
    virtual void addExternalWindow(PiGuiWindow* window) = 0;
    virtual void removeExternalWindow(PiGuiWindow* window) = 0;

protected:
    ~PixExternalWindowTracker() = default;
};

class PiGuiWindowExternal
{
public:
    virtual PiGuiWindowBasicAttributes* guiWindowBasicAttributes() = 0;
    virtual PiGuiWindowAdvancedAttributes* guiWindowAdvancedAttributes() = 0;
    virtual PixGuiWindowOutZamtaAttributes* guiWindowOutZamtaAttributes() = 0;
    virtual PiGuiWindow* myGuiWindow() = 0;
    // Screen pixels.
    virtual void setAbsolutePosition(int x, int y) = 0;
    virtual void setGuiWindowExternalRemainOnTop(bool onTop) = 0;
    virtual void setGuiWindowExternalUser(PiGuiWindowExternalUser* user) = 0;
    virtual PiUiWindow* uiWindow() = 0;
    // 3 shows the window the first time; nothing else changes the shown mode.
    virtual void setGuiWindowExternalRunMode(int mode) = 0;
    virtual int guiWindowExternalRunMode() = 0;
    virtual void releaseGuiWindowExternal() = 0;

protected:
    ~PiGuiWindowExternal() = default;
};

class PoxGuiWindowExternal
{
public:
    using PainterMaker = PiGraUiWindowPainter* (*)();

    virtual void setGuiWindowManager(PiGuiWindowManager* manager) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlock(const GraAssetBlockDesc* block) = 0;
    virtual void setNativeWindowTooltipManager(PixNativeWindowTooltips* tooltips) = 0;
    virtual void setAvatarDoid(u64 doid) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setSessionClient(PixSessionClient* client) = 0;
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    // Told of this window at once when not null.
    virtual void setGuiWindowExternalTracker(PixExternalWindowTracker* tracker) = 0;
    virtual void setPositionAdviceManager(PixGuiWindowPositionAdvice* manager) = 0;
    virtual void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* notifier) = 0;
    // The platform layer: makes the platform window, and the raster painter that shows it.
    virtual void setUiWindowFactory(MyWin32UiManager* factory) = 0;
    virtual void setPainterMaker(PainterMaker maker) = 0;
    virtual PiGuiWindowExternal* guiWindowExternal() = 0;
    virtual PiGuiWindowUiRenderController* guiWindowUiRenderController() = 0;
    // Any mode other than 1 starts the window (3); 1 stops it.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

    // The rectangle waiting to be painted (empty when clean).
    virtual WidgitRect dirtyRect() = 0;
    // Applies a page's root element as a loaded page does.
    virtual void applyPage(PoXmlElement* root) = 0;

protected:
    ~PoxGuiWindowExternal() = default;
};

// The largest size a user may drag the window to starts as the viewport's client area.
PoxGuiWindowExternal* NewGuiWindowExternal1(int viewportWidth, int viewportHeight);

// The shared implementation of the windows whose page lives in a platform window of their own.
class GuiWindowExternal1 : public GuiWindowNativeCommon,
                           public PoxGuiWindowExternal,
                           public PiGuiWindowExternal,
                           public PiGuiWindow,
                           public PiGuiWindowAdvancedAttributes,
                           public PixGuiWindowOutZamtaAttributes,
                           public PiGuiWindowUiRenderController,
                           public PixOutZamtaTransitionNotify,
                           public PixGuiWindowTitleBarUser,
                           public PixTooltipGenerator,
                           public PiGuiElementUser,
                           public PiEventHandler,
                           public PiXmlDocumentUser,
                           public PixAvManClientXmlUser,
                           public PixRequester,
                           public PiUiEventSink,
                           protected PiUiWindowUser,
                           protected PiWidgitContainer
{
public:
    GuiWindowExternal1(int viewportWidth, int viewportHeight, const char16_t* className);
    ~GuiWindowExternal1() override;

    // --- PoxGuiWindowExternal
    void setGuiWindowManager(PiGuiWindowManager* manager) override { manager_ = manager; }
    void setGraAssetManager(PiGraAssetManager* manager) override { assets_ = manager; }
    void setGraAssetBlock(const GraAssetBlockDesc* block) override { block_ = block; }
    void setNativeWindowTooltipManager(PixNativeWindowTooltips* tooltips) override { tooltips_ = tooltips; }
    void setAvatarDoid(u64 doid) override { doid_ = doid; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { services_ = factory; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setSessionClient(PixSessionClient* client) override { session_ = client; }
    void setSoundManager(PixSoundManager3* manager) override { sound_ = manager; }
    void setGuiWindowExternalTracker(PixExternalWindowTracker* tracker) override;
    void setPositionAdviceManager(PixGuiWindowPositionAdvice* manager) override
    {
        GuiWindowNativeCommon::setPositionAdviceManager(manager);
    }
    void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* notifier) override { notifier_ = notifier; }
    void setUiWindowFactory(MyWin32UiManager* factory) override { ui_ = factory; }
    void setPainterMaker(PainterMaker maker) override { newPainter_ = maker; }
    PiGuiWindowExternal* guiWindowExternal() override { return this; }
    PiGuiWindowUiRenderController* guiWindowUiRenderController() override { return this; }
    void setRunMode(int mode) override;
    int runMode() override { return operatingMode(); }
    void deleteMe() override;
    WidgitRect dirtyRect() override { return dirty_ ? dirtyRect_ : WidgitRect{}; }
    void applyPage(PoXmlElement* root) override;

    // --- PiGuiWindowExternal
    PiGuiWindowBasicAttributes* guiWindowBasicAttributes() override { return this; }
    PiGuiWindowAdvancedAttributes* guiWindowAdvancedAttributes() override { return this; }
    PixGuiWindowOutZamtaAttributes* guiWindowOutZamtaAttributes() override { return this; }
    PiGuiWindow* myGuiWindow() override { return this; }
    void setAbsolutePosition(int x, int y) override { setPosition(x, y); }
    void setGuiWindowExternalRemainOnTop(bool onTop) override;
    void setGuiWindowExternalUser(PiGuiWindowExternalUser* user) override { externalUser_ = user; }
    PiUiWindow* uiWindow() override;
    void setGuiWindowExternalRunMode(int mode) override;
    int guiWindowExternalRunMode() override { return shown() ? RunModeOperating : RunModeReboot; }
    void releaseGuiWindowExternal() override { deleteMe(); }

    // --- PiGuiWindowBasicAttributes (page and script sizes are bounded)
    void setWidth(int width) override;
    void setHeight(int height) override;
    void recalculateLayout() override;
    void redrawGuiWindow() override;
    // Also the title bar's.
    void setMinimized(bool minimized) override { GuiWindowNativeCommon::setMinimized(minimized); }
    bool minimized() override { return GuiWindowNativeCommon::minimized(); }

    // --- PiGuiWindow
    PiGuiElementConstructor* guiElementConstructor() override;
    PiGuiElementContainer* guiElementContainer() override;
    // A native-control window whose parent is this window's platform window.
    PiGuiWindowStandard* createNewGuiWindowStandardNative() override;
    void setKeyboardFocus(bool focus) override;
    void setMouseCapture(bool) override {}
    int setCursorPosition(int x, int y) override;
    PiUiFocusDistributor* nativeUiFocusDistributor() override;
    PiUiFocusDistributor* actualUiFocusDistributor() override { return focus_; }
    void setUiFocusDistributor(PiUiFocusDistributor* distributor) override { focus_ = distributor; }
    void useVerticalScrollBarIfNecessary(bool use) override;
    // As the vertical set-up: the same platform operations.
    void useHorizontalScrollBarIfNecessary(bool use) override { useVerticalScrollBarIfNecessary(use); }
    void updateVerticalExtent(int extent) override;
    void updateHorizontalExtent(int extent) override { updateVerticalExtent(extent); }
    int verticalScrollPos() override;
    int horizontalScrollPos() override;
    void setVerticalScrollPos(int position) override;
    void setHorizontalScrollPos(int position) override;
    void* getInterface(StringId name, int version) override;

    // --- PiGuiWindowAdvancedAttributes
    void setUrl(u64 doid, const WChar* url) override;
    void setUrl(const WChar* url) override;
    const WChar* url() override { return hasUrl_ ? url_.c_str() : nullptr; }
    void retryLoadingGuiWindow(double seconds) override;
    void setUniqueName(const WChar* name) override;
    void setGuiWindowUser(PiGuiWindowUser* user) override { user_ = user; }
    PiGuiWindowUser* guiWindowUser() override { return user_; }
    void setGuiWindowLoadUser(PiGuiWindowLoadUser* user) override { loadUser_ = user; }
    void addGuiWindowDeleteUser(PixGuiWindowDeleteUser* user) override;
    void removeGuiWindowDeleteUser(PixGuiWindowDeleteUser* user) override;
    void setEditable(bool editable) override;
    void getWindowRectFromClientRect(int x, int y, int width, int height, int& outX, int& outY, int& outWidth,
                                     int& outHeight) override;

    // --- PixGuiWindowOutZamtaAttributes
    void setOutZamtaWindowType(int type) override { windowType_ = type; }
    int outZamtaWindowType() override { return windowType_; }
    void setOutZamtaPositionRecordName(StringId name) override { setPositionRecordName(name.chars()); }
    StringId outZamtaPositionRecordName() override { return positionRecordName(); }
    void setOutZamtaDefaultPositionAdvice(const OutZamtaPositionAdvice* advice) override
    {
        if (advice != nullptr)
            setDefaultPositionAdvice(*advice);
    }
    void setOutZamtaForceDefaultPositionAdvice(bool force) override { setForceDefaultPositionAdvice(force); }
    bool usedDefaultOutZamtaPositionAdvice() override { return usedDefaultPositionAdvice(); }
    void setOutZamtaTransitionNotify(PixOutZamtaTransitionNotify* notify) override;

    // --- PiGuiWindowUiRenderController
    // The platform window takes its own pointer events: none over the view.
    PiUiPresence* nearestUiPresence(int, int) override { return nullptr; }
    PiUiPresence* uiPresence() override { return nullptr; }
    PiUiEventSink* myUiEventSink() override { return this; }
    int windowX() override { return x_; }
    int windowY() override { return y_; }
    PoGraContainerWidgit* graContainerWidgit() override { return page_; }
    void repaint() override { redrawGuiWindow(); }
    void repaintRect(const WidgitRect& rect) override;
    // Paints the pending dirty region.
    void render() override;

    // --- PiUiEventSink: the platform window's events.
    void onUiEvent(UiEvent& event) override;

    // --- PixOutZamtaTransitionNotify: passed on while shown.
    void onOutZamtaTransition(int state) override;

    // --- PixGuiWindowTitleBarUser
    void requestClose() override;
    void moveBy(int dx, int dy) override { setAbsolutePosition(x_ + dx, y_ + dy); }
    void setSize(int, int) override {}

    // --- PixTooltipGenerator
    const WChar* tooltipText(void*, int*, double* delay, int, int) override;

    // --- PiGuiElementUser
    void onElementStringEntered(const WChar* id, const WChar* text, PiGuiElementContainer*) override;
    void onElementTextChanged(const WChar*) override {}
    void onElementTab(const WChar*, PiGuiElementContainer*) override {}
    void onElementLeftClick(const WChar* id, PiGuiElementContainer*) override;
    void onElementRightClick(const WChar* id, PiGuiElementContainer*) override;
    void onElementDoubleClick(const WChar* id, PiGuiElementContainer*) override;

    // --- PiEventHandler: the page reload.
    void onEvent(unsigned id) override;
    Name name() override { return Name(className_); }

    // --- page loading
    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override;
    void onXmlDocumentReadError(const WChar* text) override;
    void onParseError(const WChar* text, u32 line) override;
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override;
    void onRequestComplete() override {}
    void onRequestError(int, const WChar*) override {}

protected:
    // --- what the native-control window does differently
    // Configures the new platform window (top level here).
    virtual void configurePlatformWindow(Win32UiWindow* window);
    // Events other than repaints.
    virtual void passOnUiEvent(UiEvent& event);
    // Whether an event is handled at all.
    virtual bool takesUiEvents(const UiEvent& event);
    // At the end of the start, with the page and the platform window made.
    virtual void onStarted() {}
    virtual void onShown() {}
    virtual void onGeometryChanged() {}
    virtual void onStopping() {}
    virtual void onDeleting() {}

    // --- GuiWindowNativeCommon hooks
    // Keeps 100 pixels of the window on the screen, horizontally and at the top.
    void constrainPosition(OutZamtaPositionAdvice& rect) override;
    void invalidatePage(const WidgitRect* region) override;
    PoGraContainerWidgit* pageWidgit() override { return page_; }
    PoGraContainerWidgit* pageBodyWidgit() override { return body_; }
    PiUiPresence* pagePresenceAt(int x, int y) override;

    // --- PiUiWindowUser
    void onCloseRequested(PiUiWindow*) override { requestClose(); }
    bool onMaximizeRequested(PiUiWindow*) override { return false; }
    bool onMinimizeRequested(PiUiWindow*, bool) override { return false; }
    void onResized(PiUiWindow* window, int width, int height) override;
    void onMoved(PiUiWindow* window, int x, int y) override;
    bool adjustPosition(PiUiWindow*, int, int, int*, int*) override { return false; }
    bool adjustPlacement(PiUiWindow*, int, int, int, int, int*, int*, int*, int*) override { return false; }
    void onKeyboardFocus(PiUiWindow*, bool gained) override;
    void onMouseCaptureChanged(PiUiWindow*, bool) override {}
    void onVerticalScroll(int) override {}
    void onHorizontalScroll(int) override {}
    void onChildClicked(PiUiWindow*, bool) override {}
    void onActivate(PiUiWindow*, bool, PiUiWindow*) override {}
    void onActivateApp(PiUiWindow*, bool) override {}

    // --- PiWidgitContainer: the page widgit's.
    void invalidateRect(PiWidgit* child, WidgitRect* rect) override;
    void invalidateWidgit(PiWidgit* child) override;
    int widthOf(PiWidgit* child) override;
    int heightOf(PiWidgit* child) override;
    void widgitToRoot(PiWidgit*, int x, int y, int* rootX, int* rootY) override
    {
        *rootX = x;
        *rootY = y;
    }
    void rootToWidgit(PiWidgit*, int rootX, int rootY, int* x, int* y) override
    {
        *x = rootX;
        *y = rootY;
    }
    void onWidgitChanged(PiWidgit*) override {}

    void start();
    void stop();
    void show();
    // Draws the page into the painter's raster for the clipped region.
    void paintRegion(const WidgitRect& region, bool toUser);
    bool paintable();
    bool sizeAllowed(int value, const char16_t* what);
    void requestSessionPage();
    void cancelRequest();
    void pageFailed(const WChar* text);
    void moveFocusAfter(const WChar* id);

    const char16_t* className_;
    PiGuiWindowManager* manager_ = nullptr;
    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PixNativeWindowTooltips* tooltips_ = nullptr;
    u64 doid_ = 0;
    PoxAvManClientFactory* services_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixSessionClient* session_ = nullptr;
    PixSoundManager3* sound_ = nullptr;
    PixExternalWindowTracker* tracker_ = nullptr;
    PixOutZamtaTransitionNotifier* notifier_ = nullptr;
    int transitionId_ = 0;
    PixOutZamtaTransitionNotify* transitionNotify_ = nullptr;
    MyWin32UiManager* ui_ = nullptr;
    PainterMaker newPainter_ = nullptr;

    PiGuiWindowUser* user_ = nullptr;
    PiGuiWindowLoadUser* loadUser_ = nullptr;
    PiGuiWindowExternalUser* externalUser_ = nullptr;
    std::vector<PixGuiWindowDeleteUser*> deleteUsers_;

    PixTaskRequest* sessionRequest_ = nullptr;
    PixRequest* serviceRequest_ = nullptr;
    unsigned reloadEvent_ = EventIdNull;
    std::u16string uniqueName_;
    std::u16string url_;
    bool hasUrl_ = false;
    u64 creatorDoid_ = 0;
    double creationTime_ = 0, updateTime_ = 0;

    PoGuiElementContainerHelper1* helper_ = nullptr;
    PoGuiWindowEventHelper* events_ = nullptr;
    PoGraContainerWidgit* page_ = nullptr;
    PoGraContainerWidgit* body_ = nullptr;
    PiGraUiWindowPainter* painter_ = nullptr;
    std::vector<PixGuiWindowContent*> contents_;
    WidgitRect dirtyRect_{};
    bool dirty_ = false;
    int windowType_ = 0;
    PiUiFocusDistributor* focus_ = nullptr;
    bool deleted_ = false;
};
