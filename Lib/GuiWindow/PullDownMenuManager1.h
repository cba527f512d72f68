// The pull-down menu manager: one menu at a time, a column of text options in a small pop-up
// window of its own at a screen position; the option under a button release is told to the menu's
// user, and a press or release outside, a close of the window or another window coming to the
// foreground dismisses the menu (value -1).
#pragma once

#include "GuiWindow/GuiWindowManager1.h"

class MyWin32UiManager;
class PiEventQueue;
class PiGraAssetManager;
class PiGraUiWindowPainter;
class PixNativeWindowTooltips;
class PixSoundManager3;
class PoxSessionClient;
struct GraAssetBlockDesc;

class PoPullDownMenuManager1
{
public:
    using PainterMaker = PiGraUiWindowPainter* (*)();

    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Makes the menu windows and tells of foreground changes.
    virtual void setUiWindowFactory(MyWin32UiManager* factory) = 0;
    // Makes the raster painter of each menu window.
    virtual void setPainterMaker(PainterMaker maker) = 0;
    // Told when a menu opens.
    virtual void setTooltipService(PixNativeWindowTooltips* tooltips) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlock(const GraAssetBlockDesc* block) = 0;
    virtual void setSessionClient(PoxSessionClient* client) = 0;
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    virtual PixPullDownMenuManager* pullDownMenuManager() = 0;
    // 3 operates; made in 2.
    virtual void setRunMode(int mode) = 0;
    virtual int managerRunMode() = 0;
    virtual void deleteMe() = 0;

    // The open menu's window, or null.
    virtual PiUiWindow* menuUiWindow() = 0;

protected:
    ~PoPullDownMenuManager1() = default;
};

PoPullDownMenuManager1* NewPullDownMenuManager1();

// The longest option text kept, in UTF-16 units.
constexpr int PullDownMenuOptionTextUnits = 31;
