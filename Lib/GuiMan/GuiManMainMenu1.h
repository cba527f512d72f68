// The in-world main menu: the bar along the bottom of the client window exists while a pilot is
// logged in, the bar is wanted and it is not suppressed; a hide waits until the bar has been up
// for "minMainMenuOpenTime" steps. It answers the heights of the GUI strips above the bar.
//
//     PoxGuiManMainMenu* m = NewGuiManMainMenu1();
//     m->setEnvironment(env); m->setMenuManager(menus); m->setMenuSupport(support);
//     m->setRunMode(RunModeOperating);   // then m->step() every frame
#pragma once

#include "GuiMan/PixGuiManMainMenu.h"
#include "ZamtaCore/RunMode.h"

class PiUiManager;
class PixEnvironment;
class PixGuiMenuManager;

// Steps a hidden bar stays up at least, unless the script global "minMainMenuOpenTime" says.
constexpr int GuiManMinMainMenuOpenTime = 12;

class PoxGuiManMainMenu : public RunModeMixIn
{
public:
    // Publishes the main-menu face.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setMenuManager(PixGuiMenuManager* manager) = 0;
    virtual void setMenuSupport(PixGuiManMenuSupport* support) = 0;
    // Where the pointer is moved when the bar shows (none: it stays).
    virtual void setUiManager(PiUiManager* ui) = 0;
    virtual void setMainMenuShown(bool shown) = 0;
    virtual void step() = 0;
    virtual PixGuiManMainMenu* guiManMainMenu() = 0;
    // The login's pilot (0: none), the browser focus state, the client window's size.
    virtual void onLoginDoidChange(u64 doid) = 0;
    virtual void onOutZamtaClientStateChanged(u32 state) = 0;
    virtual void onViewSizeChanged(int width, int height) = 0;
    // One of the client window's events: places the availability button again.
    virtual void onClientWindowEvent(u64 a, u64 b) = 0;
};

PoxGuiManMainMenu* NewGuiManMainMenu1();
