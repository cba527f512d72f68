// The in-world window the program draws itself: a page of GUI elements, from an XML page or from
// script calls, painted into a texture and drawn as a quad over the 3-D view, with an optional
// title bar and border, a minimise animation into an icon, dragging and resizing.
#pragma once

#include "GuiElement/GuiElementResizeBox.h"
#include "GuiWindow/GuiWindowFaces.h"

class PiEventQueue;
class PiGraAssetManager;
class PiGuiWindowManager;
class PiGuiWindowPlacementArea;
class PixSessionClient;
class PixSoundManager3;
class PixTexAssetManager;
class PoXmlElement;
class GrasterDesc;
class PoxAvManClientFactory;
struct GraAssetBlockDesc;

// Geometry a window draws with, in pixels unless said.
struct GuiWindowDrawState
{
    int minimizeState;  // 0 entrance, 1 restoring, 2 normal, 3 minimising, 4 minimised
    int steps;
    int drawX, drawY, drawWidth, drawHeight;
    int iconX, iconY, iconDrawWidth, iconDrawHeight, iconWindowWidth, iconWindowHeight, halvings;
    float quad[8];       // in units of the viewport width
    float rotated[8];
    float depthScale;
};

class PoxGuiWindowStandard
{
public:
    virtual void setAvatarDoid(u64 doid) = 0;
    virtual void setGuiWindowManager(PiGuiWindowManager* manager) = 0;
    virtual void setVisibleArea(PiGuiWindowPlacementArea* area) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlock(const GraAssetBlockDesc* block) = 0;
    virtual void setWindowScreen(PixGuiWindowScreen* screen) = 0;
    virtual void setSessionClient(PixSessionClient* client) = 0;
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    virtual void setTexAssetManager(PixTexAssetManager* manager) = 0;
    virtual void set2dRenderer(PiGuiWindow2dRenderer* renderer) = 0;
    virtual void setPositionAdviceManager(PixGuiWindowPositionAdvice* manager) = 0;
    virtual void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* notifier) = 0;
    virtual PiGuiWindowStandard* guiWindowStandard() = 0;
    virtual PiGuiWindowUiRenderController* guiWindowUiRenderController() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void releaseGuiWindow() = 0;

    // The window screen reports the viewport's size and the window's moves here.
    virtual void viewportResized(int width, int height) = 0;
    virtual void windowMoved(int x, int y) = 0;
    virtual PixOutZamtaTransitionNotify* outZamtaTransitionNotify() = 0;
    // Applies a page's root element as a loaded page does.
    virtual void applyPage(PoXmlElement* root) = 0;
    virtual GuiWindowDrawState drawState() = 0;
    // The rectangle waiting to be repainted (empty when clean).
    virtual WidgitRect dirtyRect() = 0;
    // Where the resize box reports its drags.
    virtual PixGuiElementResizeTarget* resizeTarget() = 0;
    // The page texture (null until laid out while visible) and its pixels.
    virtual PixTexAsset* pageTexture() = 0;
    virtual const GrasterDesc* pageRaster() = 0;
    // The overlay picture's texture and pixels (null without one).
    virtual PixTexAsset* overlayTexture() = 0;
    virtual const GrasterDesc* overlayRaster() = 0;
};

PoxGuiWindowStandard* NewGuiWindowStandard1();

// Page and script sizes are taken only within these bounds.
constexpr int GuiWindowSizeMin = 1;
constexpr int GuiWindowSizeMax = 8192;
