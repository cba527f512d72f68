// The native-control window: a standard GUI window whose page lives in a platform child window of
// its own (a child of the view or of another window, or a sibling inside an MDI client), so that
// the page's native controls are real platform controls. Built like the external window; drags
// and resizes are held inside the visible area, and minimising puts it on the window manager's
// list of minimised windows.
#pragma once

#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowPlacement.h"
#include "Ui/PiUiFocusDistributor.h"

class PiGraAsset;

// Told of every native window made, changed (visibility, minimising, geometry) and released.
class PixNativeWindowTracker
{
public:
    virtual void onNativeWindowCreated(PiGuiWindow* window) = 0;
    virtual void onNativeWindowGone(PiGuiWindow* window) = 0;
    virtual void onNativeWindowChanged(PiGuiWindow* window) = 0;

protected:
    ~PixNativeWindowTracker() = default;
};

class PoxGuiWindowStandardNative
{
public:
    using PainterMaker = PiGraUiWindowPainter* (*)();

    // Kept only.
    virtual void setViewportWindow(PiUiWindow* window) = 0;
    // The area drags and resizes are held in; without one, the parent's client area.
    virtual void setVisibleArea(PiGuiWindowPlacementArea* area) = 0;
    virtual void setGuiWindowManager(PiGuiWindowManager* manager) = 0;
    virtual void setAvatarDoid(u64 doid) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlock(const GraAssetBlockDesc* block) = 0;
    virtual void setSessionClient(PixSessionClient* client) = 0;
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    virtual void setParentUiWindow(PiUiWindow* parent) = 0;
    // A sibling inside an MDI client (kind 4) instead of a child (kind 3).
    virtual void setMdiClientSibling(bool sibling) = 0;
    virtual void setNativeWindowTooltipManager(PixNativeWindowTooltips* tooltips) = 0;
    virtual void setPositionAdviceManager(PixGuiWindowPositionAdvice* manager) = 0;
    virtual void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* notifier) = 0;
    // Told of this window at once when not null.
    virtual void setGuiWindowNativeTracker(PixNativeWindowTracker* tracker) = 0;
    virtual void setUiWindowFactory(MyWin32UiManager* factory) = 0;
    virtual void setPainterMaker(PainterMaker maker) = 0;
    virtual PiGuiWindowStandard* guiWindowStandard() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

    // 2 (the default) passes UI events other than repaints on; 0, 1 and 3 drop them.
    virtual void setEventMode(int mode) = 0;
    virtual int eventMode() = 0;
    virtual WidgitRect dirtyRect() = 0;
    virtual void applyPage(PoXmlElement* root) = 0;

protected:
    ~PoxGuiWindowStandardNative() = default;
};

// The largest size a user may drag the window to starts as the viewport's client area.
PoxGuiWindowStandardNative* NewGuiWindowStandardNative(int viewportWidth, int viewportHeight);
