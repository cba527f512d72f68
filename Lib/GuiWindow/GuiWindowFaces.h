// The faces of an in-world GUI window as its manager, its owner and scripts see it, the users it
// calls back, and the 2-D drawing face the manager and the windows draw through.
#pragma once

#include "GuiElement/GuiElementFaces.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Ui/UiEvent.h"
#include "UiWin32/OutZamtaWindowCreator.h"
#include "ZamtaBase/ZamtaBase.h"

class PiGuiElementConstructor;
class PiGuiElementContainer;
class PiUiFocusDistributor;
class PoGraContainerWidgit;
class PiGuiWindow;
class PiGuiWindowStandard;
class PixTexAsset;
class GrasterDesc;

class PiGuiWindowBasicAttributes
{
public:
    virtual void setTooltipText(const WChar* text) = 0;
    virtual void setMinimized(bool minimized) = 0;
    virtual bool minimized() = 0;
    virtual const WChar* windowText() = 0;
    virtual void setWidth(int width) = 0;
    virtual int width() = 0;
    virtual void setHeight(int height) = 0;
    virtual int height() = 0;
    virtual int unminimizedWidth() = 0;
    virtual int unminimizedHeight() = 0;
    virtual int insetWidth() = 0;
    virtual int insetHeight() = 0;
    virtual int windowWidthForInsetWidth(int width) = 0;
    virtual int windowHeightForInsetHeight(int height) = 0;
    virtual void windowPositionWrtParent(int& x, int& y) = 0;
    virtual void setWindowPositionWrtParent(int x, int y) = 0;
    virtual void recalculateLayout() = 0;
    virtual void setGuiWindowVisible(bool visible) = 0;
    virtual bool guiWindowVisible() = 0;
    virtual void setGuiWindowStyle(int style) = 0;
    virtual void setGuiWindowTranslucency(u8 translucency) = 0;
    virtual void setGuiWindowBackgroundColor(u32 rgb) = 0;
    virtual void setGuiWindowTransparentBackground(bool transparent) = 0;
    virtual void setGuiWindowBackgroundFileName(const WChar* name) = 0;
    virtual void setGuiWindowBackgroundGraster(const GrasterDesc* raster) = 0;
    virtual void setAllowUserResize(bool allow) = 0;
    virtual void setUserResizableLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
    virtual void setRotateAngle(double degrees) = 0;
    virtual void redrawGuiWindow() = 0;
    virtual void setRedrawSuppressed(bool suppressed) = 0;
    virtual bool redrawSuppressed() = 0;
    virtual void makeTopMost() = 0;
    virtual void setRenderedWindowDepthRank(int rank) = 0;
    virtual int renderedWindowDepthRank() = 0;
    virtual void setTitleBar(bool on) = 0;
    virtual bool titleBar() = 0;
    virtual void setTitleBarText(const WChar* text) = 0;
    virtual const WChar* titleBarText() = 0;
    virtual void setMinimizeButton(bool on) = 0;
    virtual bool minimizeButton() = 0;
    virtual void setMaximizeButton(bool on) = 0;
    virtual bool maximizeButton() = 0;
    virtual void setCloseButton(bool on) = 0;
    virtual bool closeButton() = 0;
    virtual void setBorder(bool on) = 0;
    virtual void setBorderColor(u32 rgb) = 0;

protected:
    ~PiGuiWindowBasicAttributes() = default;
};

class PixGuiWindowDeleteUser
{
public:
    virtual void onGuiWindowDeleted(PiGuiWindow* window) = 0;

protected:
    ~PixGuiWindowDeleteUser() = default;
};

class PiGuiWindowUser
{
public:
    virtual void onChangedKeyboardFocus(bool focus, PiGuiWindow* window) = 0;
    virtual void onStringEntered(const WChar* elementName, const WChar* text, PiGuiWindow* window) = 0;
    virtual void onLeftClick(const WChar* elementName, PiGuiWindow* window) = 0;
    virtual void onRightClick(const WChar* elementName, PiGuiWindow* window) = 0;
    virtual void onDoubleClick(const WChar* elementName, PiGuiWindow* window) = 0;
    virtual void onGuiWindowRequestDestroy(PiGuiWindow* window) = 0;
    virtual void onGuiWindowDestroyed(PiGuiWindow* window) = 0;
    virtual void onGuiWindowResized(int width, int height, PiGuiWindow* window) = 0;
    virtual void onGuiWindowMoved(int x, int y, PiGuiWindow* window) = 0;

protected:
    ~PiGuiWindowUser() = default;
};

// A window user that lets every notice pass; users override the ones they need.
class GuiWindowUserIgnoringAll : public PiGuiWindowUser
{
public:
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar*, PiGuiWindow*) override {}
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override {}
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

protected:
    ~GuiWindowUserIgnoringAll() = default;
};

class PiGuiWindowLoadUser
{
public:
    virtual void onLoadComplete(const WChar* url) = 0;
    virtual void onLoadFail(const WChar* errorText) = 0;

protected:
    ~PiGuiWindowLoadUser() = default;
};

class PiGuiWindowAdvancedAttributes
{
public:
    virtual void setUrl(u64 doid, const WChar* url) = 0;
    virtual void setUrl(const WChar* url) = 0;
    virtual const WChar* url() = 0;
    virtual void retryLoadingGuiWindow(double seconds) = 0;
    virtual void setUniqueName(const WChar* name) = 0;
    virtual void setGuiWindowUser(PiGuiWindowUser* user) = 0;
    virtual PiGuiWindowUser* guiWindowUser() = 0;
    virtual void setGuiWindowLoadUser(PiGuiWindowLoadUser* user) = 0;
    virtual void addGuiWindowDeleteUser(PixGuiWindowDeleteUser* user) = 0;
    virtual void removeGuiWindowDeleteUser(PixGuiWindowDeleteUser* user) = 0;
    virtual void setEditable(bool editable) = 0;
    virtual void getWindowRectFromClientRect(int x, int y, int width, int height, int& outX, int& outY,
                                             int& outWidth, int& outHeight) = 0;

protected:
    ~PiGuiWindowAdvancedAttributes() = default;
};

class PiGuiWindowUiRenderController
{
public:
    virtual PiUiPresence* nearestUiPresence(int x, int y) = 0;
    virtual PiUiPresence* uiPresence() = 0;
    virtual PiUiEventSink* myUiEventSink() = 0;
    virtual int windowX() = 0;
    virtual int windowY() = 0;
    virtual PoGraContainerWidgit* graContainerWidgit() = 0;
    virtual void redrawGuiWindow() = 0;
    virtual void repaint() = 0;
    virtual void repaintRect(const WidgitRect& rect) = 0;
    // Draws the window over the view (called by the manager each frame while it is visible).
    virtual void render() = 0;

protected:
    ~PiGuiWindowUiRenderController() = default;
};

class PiGuiWindow : public PiGuiElementHostWindow
{
public:
    virtual PiGuiWindowBasicAttributes* guiWindowBasicAttributes() = 0;
    virtual PiGuiWindowAdvancedAttributes* guiWindowAdvancedAttributes() = 0;
    virtual PiGuiWindowUiRenderController* guiWindowUiRenderController() = 0;
    PiGuiElementConstructor* guiElementConstructor() override = 0;
    virtual PiGuiElementContainer* guiElementContainer() = 0;
    // A native standard window made through this window; null for kinds that make none.
    virtual PiGuiWindowStandard* createNewGuiWindowStandardNative() = 0;
    virtual void setKeyboardFocus(bool focus) = 0;
    virtual void setMouseCapture(bool capture) = 0;
    virtual int setCursorPosition(int x, int y) = 0;
    virtual PiUiFocusDistributor* nativeUiFocusDistributor() = 0;
    virtual PiUiFocusDistributor* actualUiFocusDistributor() = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void useVerticalScrollBarIfNecessary(bool use) = 0;
    virtual void useHorizontalScrollBarIfNecessary(bool use) = 0;
    virtual void updateVerticalExtent(int extent) = 0;
    virtual void updateHorizontalExtent(int extent) = 0;
    virtual int verticalScrollPos() = 0;
    virtual int horizontalScrollPos() = 0;
    virtual void setVerticalScrollPos(int position) = 0;
    virtual void setHorizontalScrollPos(int position) = 0;
    void* getInterface(StringId name, int version) override = 0;

protected:
    ~PiGuiWindow() = default;
};

// The 2-D overlay the manager and the windows draw through. Coordinates are in units of the
// viewport width (y from 0 to the aspect ratio); priority orders the items (lowest drawn first).
class PiGuiWindow2dRenderer
{
public:
    virtual void setColor(u32 rgb) = 0;
    virtual u32 color() = 0;
    virtual void setAlpha(u8 alpha) = 0;
    virtual u8 alpha() = 0;
    virtual void setDrawingMode(int mode) = 0;
    virtual int drawingMode() = 0;
    virtual void drawLine(float x1, float y1, float x2, float y2) = 0;
    // Four corners (x, y) in order: top left, bottom left, bottom right, top right. The quad shows
    // the top-left uExtent x vExtent of the texture (fractions of its width and height).
    virtual void drawTexturedQuad(PixTexAsset* texture, const float* corners, float uExtent, float vExtent,
                                  float priority, bool blended) = 0;
    // The same, showing the texture from (u0, v0) to (u1, v1) (fractions of its sides), blended.
    virtual void drawTexturedQuadRange(PixTexAsset* texture, const float* corners, float u0, float v0, float u1,
                                       float v1, float priority) = 0;
    // The same, multiplying what lies beneath by the texture.
    virtual void drawOverlayQuad(PixTexAsset* texture, const float* corners, float uExtent, float vExtent,
                                 float priority) = 0;

protected:
    ~PiGuiWindow2dRenderer() = default;
};

// Where the windows menu shows one of its entries, and its flashing effect.
class PiGuiWindowMenuPlace
{
public:
    // The entry's x, y and width on the 800 x 600 reference screen; false when it is not shown.
    virtual bool widgetPlace(u32 widgetId, int& x, int& y, int& width) = 0;
    virtual void setWidgetFlashing(u32 widgetId, int value1, int value2) = 0;

protected:
    ~PiGuiWindowMenuPlace() = default;
};

class PixGuiWindowViewportSizeListener
{
public:
    virtual void onViewportSizeChanged(int width, int height) = 0;

protected:
    ~PixGuiWindowViewportSizeListener() = default;
};

// Shows, sizes and places the in-world windows on the screen.
class PixGuiWindowScreen
{
public:
    // A size of 0 x 0 hides the window.
    virtual void showGuiWindow(PiGuiWindow* window, int width, int height) = 0;
    virtual void resizeGuiWindow(PiGuiWindow* window, int width, int height) = 0;
    virtual void placeGuiWindowByAnchor(PiGuiWindow* window, int width, int height, int a, int b) = 0;
    // May move the point.
    virtual void placeGuiWindow(PiGuiWindow* window, int& x, int& y) = 0;
    virtual void forgetGuiWindow(PiGuiWindow* window) = 0;
    // Told each new size of the viewport (pixels); a screen that cannot tell tells nothing.
    virtual void addViewportSizeListener(PixGuiWindowViewportSizeListener*) {}
    virtual void removeViewportSizeListener(PixGuiWindowViewportSizeListener*) {}

protected:
    ~PixGuiWindowScreen() = default;
};


// One stored window rectangle.
class PixGuiWindowPositionRecord
{
public:
    // False when there is nothing readable.
    virtual bool readPosition(OutZamtaPositionAdvice& out) = 0;
    virtual void writePosition(const OutZamtaPositionAdvice& rect) = 0;
    virtual void release() = 0;

protected:
    ~PixGuiWindowPositionRecord() = default;
};

class PixGuiWindowPositionAdvice
{
public:
    // The record of a name (the name may be null); null when there is none.
    virtual PixGuiWindowPositionRecord* positionRecord(const WChar* name) = 0;
    // The service's default placement for a name; false when it has none.
    virtual bool defaultPlacement(const WChar* name, OutZamtaPositionAdvice& out) = 0;

protected:
    ~PixGuiWindowPositionAdvice() = default;
};

class PixGuiWindowOutZamtaAttributes
{
public:
    virtual void setOutZamtaWindowType(int type) = 0;
    virtual int outZamtaWindowType() = 0;
    // The record the window's position is kept under; null for none.
    virtual void setOutZamtaPositionRecordName(StringId name) = 0;
    virtual StringId outZamtaPositionRecordName() = 0;
    // Null changes nothing.
    virtual void setOutZamtaDefaultPositionAdvice(const OutZamtaPositionAdvice* advice) = 0;
    virtual void setOutZamtaForceDefaultPositionAdvice(bool force) = 0;
    virtual bool usedDefaultOutZamtaPositionAdvice() = 0;
    virtual void setOutZamtaTransitionNotify(PixOutZamtaTransitionNotify* notify) = 0;

protected:
    ~PixGuiWindowOutZamtaAttributes() = default;
};

// The standard window as its maker sees it.
// Brings a window onto the view when it opens: after a delay of 1.5 s, each frame draws the window
// on the quad it answers until it answers false.
class PixGuiWindowEntranceAnimator
{
public:
    // The window's icon size, the viewport size and the window's position.
    virtual void setGeometry(int iconWidth, int iconHeight, int viewportWidth, int viewportHeight, int x, int y) = 0;
    virtual void setRunMode(int mode) = 0;
    virtual void start() = 0;
    // This frame's four corners (as the window's quad); false when the entrance is over.
    virtual bool nextCorners(float* corners) = 0;

protected:
    ~PixGuiWindowEntranceAnimator() = default;
};

class PiGuiWindowStandard
{
public:
    virtual PiGuiWindowBasicAttributes* guiWindowBasicAttributes() = 0;
    virtual PiGuiWindowAdvancedAttributes* guiWindowAdvancedAttributes() = 0;
    virtual PiGuiWindow* myGuiWindow() = 0;
    virtual PixGuiWindowOutZamtaAttributes* guiWindowOutZamtaAttributes() = 0;
    virtual void setWindowPositionWrtParent(int x, int y) = 0;
    virtual void windowPositionWrtParent(int& x, int& y) = 0;
    virtual void setPlacementAnchor(int a, int b) = 0;
    virtual void takeKeyboardFocus() = 0;
    // A picture multiplied over the page (white leaves it as it is).
    virtual void setOverlayFileName(const WChar* name) = 0;
    virtual void setDraggable(bool draggable) = 0;
    virtual void setUiPresenceSuppressed(bool suppressed) = 0;
    // Kept, not owned; used when the window opens.
    virtual void setEntranceAnimator(PixGuiWindowEntranceAnimator* animator) = 0;
    virtual void setZOrderFlag(bool flag) = 0;
    virtual bool zOrderFlag() = 0;
    virtual void setGuiWindowStandardRunMode(int mode) = 0;
    virtual int guiWindowStandardRunMode() = 0;
    virtual void releaseGuiWindowStandard() = 0;

protected:
    ~PiGuiWindowStandard() = default;
};
