// What the menu manager needs of the platform: child windows of the frame with a format-8 raster
// to draw into, the viewport's size, the menu sounds and the focus request held while menus are
// open. The platform layer implements it over its UI windows and raster painters; tests record.
#pragma once

#include "Ui/UiEvent.h"
#include "ZamtaBase/ZamtaBase.h"

class GrasterDesc;
class PiUiWindow;

class PixGuiMenuWindow
{
public:
    // Outer position on the frame window.
    virtual void setPosition(int x, int y) = 0;
    virtual void setSize(int width, int height) = 0;
    // Stacking among the frame's children: higher ranks lie above.
    virtual void setDepthRank(int rank) = 0;
    // Shows the window and brings it to the front.
    virtual void show() = 0;
    virtual bool isShown() = 0;
    // The format-8 raster of the window's size; presentRaster shows what was drawn.
    virtual GrasterDesc* lockRaster() = 0;
    virtual void presentRaster() = 0;
    // The platform window, for telling menu windows from others.
    virtual PiUiWindow* uiWindow() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixGuiMenuWindow() = default;
};

class PixGuiMenuPlatform
{
public:
    // A hidden child window of the frame whose events go to sink.
    virtual PixGuiMenuWindow* newMenuWindow(PiUiEventSink* sink) = 0;
    virtual int viewportWidth() = 0;
    virtual int viewportHeight() = 0;
    // False while the frame window is minimised or has no size.
    virtual bool frameUsable() = 0;
    // The window the menus lie over (null when there is none).
    virtual PiUiWindow* menuParentWindow() = 0;
    // Kind 3 (selection) or 4 (selection of a grey entry), with its value.
    virtual void playMenuSound(int kind, int value) = 0;
    // The focus request held while menus are open; the handle withdraws it.
    virtual void* requestMenuFocus() = 0;
    virtual void withdrawMenuFocus(void* handle) = 0;

protected:
    ~PixGuiMenuPlatform() = default;
};
