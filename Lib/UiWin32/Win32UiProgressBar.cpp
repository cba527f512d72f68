#include "UiWin32/Win32UiProgressBar.h"

#include "LogApi/Log.h"
#include "UiWin32/PiUiNativeControls.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"UiWin32");

namespace {
constexpr const char* kClassName = "msctls_progress32";
}

Win32UiControl* Win32UiProgressBar::make()
{
    auto* bar = ZAMTA_NEW_TAG("Win32UiProgressBar", SystemNew, false) Win32UiProgressBar;
    bar->clearConfiguredState();
    return bar;
}

void Win32UiProgressBar::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    position_ = 0;
    minimum_ = 0;
    maximum_ = 100;
}

PiUiNativeProgress* Win32UiProgressBar::bar() { return static_cast<PiUiNativeProgress*>(controlHandle()); }

void Win32UiProgressBar::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    if (operating())
        bar()->setRange(minimum, maximum);
}

void Win32UiProgressBar::range(int* minimum, int* maximum)
{
    if (operating())
        bar()->range(&minimum_, &maximum_);
    *minimum = minimum_;
    *maximum = maximum_;
}

void Win32UiProgressBar::setProgressPos(int position)
{
    position_ = position;
    if (operating()) {
        bar()->setValue(position);
        if (shown())
            repaint();
    }
}

int Win32UiProgressBar::progressPos()
{
    if (operating())
        position_ = bar()->value();
    return position_;
}

void Win32UiProgressBar::setProgressBarRunMode(RunMode mode)
{
    controlRunMode_ = mode;
    // The owner sets the mode once; a further call makes no second window.
    if (bar() != nullptr)
        return;
    PiUiNativeDesktop* desktop = nativeDesktop();
    PiUiNativeProgress* made = desktop != nullptr ? desktop->newNativeProgress(
                                                        parentHandle(), Win32ControlStyle::Child | Win32ControlStyle::PbsSmooth)
                                                  : nullptr;
    if (made == nullptr) {
        ZLOG(sLog, 2, u"tag=4a5552e1 ProgressBar could not be created :%a\n", "no native control");
        return;
    }
    noteControlWindowMade(kClassName);
    setControlHandle(made);
    int x = 0, y = 0;
    position(&x, &y);
    made->setGeometry(x - parentScrollX(), y - parentScrollY(), width(), height());
    made->setRange(minimum_, maximum_);
    made->setValue(position_);
    made->setVisible(shown());
}

void Win32UiProgressBar::stopOperating()
{
    leaveControlList();
    destroyControlWindow(kClassName);
}
