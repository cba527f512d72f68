// What the control panel's windows share: capped texts, the borderless standard window they are
// built on, its title and its release.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class PiGuiWindowManager;
class PiGuiWindowStandard;

// The text (empty for null) cut to at most chars characters.
std::u16string ControlPanelCapped(const WChar* text, size_t chars);
// A new borderless standard window without title bar, with the unique name when not empty, at
// (x, y) and of the size, in style 1; not yet operating. Made in the system domain.
PiGuiWindowStandard* ControlPanelNewWindow(PiGuiWindowManager* manager, const WChar* name, int x, int y, int width,
                                           int height);
// The title-bar text, when the window exists and the title is not empty.
void ControlPanelSetTitle(PiGuiWindowStandard* standard, const std::u16string& title);
// Releases the window, if any, and clears the pointer first.
void ControlPanelReleaseWindow(PiGuiWindowStandard*& standard);

// A control-panel window's owner: its window exists exactly while it is Operating.
class ControlPanelWindowOwner
{
public:
    void setRunMode(RunMode mode)
    {
        if (mode == runMode_)
            return;
        runMode_ = mode;
        if (mode == RunModeOperating)
            buildWindow();
        else
            releaseWindow();
    }
    RunMode runMode() const { return runMode_; }

protected:
    ~ControlPanelWindowOwner() = default;
    virtual void buildWindow() = 0;
    virtual void releaseWindow() = 0;

private:
    RunMode runMode_ = RunModeFrozen;
};
