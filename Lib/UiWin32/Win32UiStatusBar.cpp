#include "UiWin32/Win32UiStatusBar.h"

#include "LogApi/Log.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32UiControlText.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>

static LogFacilityHandle sLog(u"UiWin32");

Win32UiControl* Win32UiStatusBar::make()
{
    auto* bar = ZAMTA_NEW_TAG("Win32UiStatusBar", SystemNew, false) Win32UiStatusBar;
    bar->clearConfiguredState();
    return bar;
}

void Win32UiStatusBar::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    ownConstructor_ = nullptr;
    count_ = 1;
    std::fill(widths_, widths_ + MaxParts, 0);
    widths_[0] = -1;
    resizable_ = true;
}

PiUiNativeStatus* Win32UiStatusBar::status() { return static_cast<PiUiNativeStatus*>(controlHandle()); }

void Win32UiStatusBar::layOutParts(int count, const int* widths, int width, int* edges)
{
    int rest = width;
    int shared = 0;
    for (int i = 0; i < count; ++i) {
        if (widths[i] > 0)
            rest -= widths[i];
        else
            ++shared;
    }
    const int share = shared > 0 ? std::max(rest / shared, MinSharedWidth) : 0;
    int edge = 0;
    for (int i = 0; i < count; ++i) {
        edge += widths[i] > 0 ? widths[i] : share;
        edges[i] = edge;
    }
}

PixUiElementConstructor* Win32UiStatusBar::guiElementConstructor()
{
    return ownConstructor_ != nullptr ? ownConstructor_->uiElementConstructor() : nullptr;
}

int Win32UiStatusBar::parentClientWidth()
{
    PiUiNativeWindow* parent = parentHandle();
    if (parent == nullptr)
        return 0;
    const UiNativeRect client = parent->clientRect();
    return client.right - client.left;
}

void Win32UiStatusBar::layOut(int parentWidth)
{
    if (status() == nullptr)
        return;
    int edges[MaxParts] = {};
    layOutParts(count_, widths_, parentWidth, edges);
    status()->setParts(count_, edges);
}

void Win32UiStatusBar::setParts(int count, const int* widths)
{
    // The part widths hold ten entries: a larger count keeps the first ten.
    count_ = std::clamp(count, 0, MaxParts);
    for (int i = 0; i < count_; ++i)
        widths_[i] = widths != nullptr ? widths[i] : -1;
    layOut(parentClientWidth());
}

bool Win32UiStatusBar::getPartRect(int part, int* x, int* y, int* width, int* height)
{
    UiNativeRect rect;
    if (part < 0 || part >= count_ || status() == nullptr || !status()->partRect(part, &rect))
        return false;
    *x = rect.left;
    *y = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return true;
}

bool Win32UiStatusBar::setPartText(int part, const WChar* text)
{
    if (part < 0 || part >= count_ || status() == nullptr)
        return false;
    WChar cut[TextUnits + 1];
    Win32CopyControlText(cut, TextUnits + 1, text);
    return status()->setPartText(part, cut);
}

void Win32UiStatusBar::setResizable(bool resizable)
{
    const bool changed = resizable != resizable_;
    resizable_ = resizable;
    if (changed && status() != nullptr)
        status()->setSizeGrip(resizable);
}

int Win32UiStatusBar::height()
{
    if (status() == nullptr)
        return Win32UiControl::height();
    const UiNativeRect r = status()->geometry();
    return r.bottom - r.top;
}

int Win32UiStatusBar::width()
{
    if (status() == nullptr)
        return Win32UiControl::width();
    const UiNativeRect r = status()->geometry();
    return r.right - r.left;
}

void Win32UiStatusBar::setStatusBarRunMode(RunMode mode)
{
    controlRunMode_ = mode;
    // The owner sets the mode once; a further call makes no second window.
    if (status() != nullptr)
        return;
    u32 style = Win32ControlStyle::Child;
    if (shown())
        style |= Win32ControlStyle::Visible;
    PiUiNativeDesktop* desktop = nativeDesktop();
    PiUiNativeStatus* made = desktop != nullptr ? desktop->newNativeStatus(parentHandle(), style) : nullptr;
    if (made == nullptr) {
        ZLOG(sLog, 2, u"tag=32a95e1d StatusBar could not be created :%a\n", "no native control");
        return;
    }
    setControlHandle(made);
    made->setText(u"");
    made->fitToParent();
    made->setVisible(shown());
    // Controls on the strip are made by its own constructor, inside the strip's parent window.
    ownConstructor_ = Win32UiElementConstructor::make();
    ownConstructor_->setParentHandle(parentHandle());
    ownConstructor_->setUiManager(uiManager());
    ownConstructor_->setRunMode(RunModeOperating);
    made->setSizeGrip(resizable_);
    layOut(parentClientWidth());
}

void Win32UiStatusBar::onParentResized(int width, int)
{
    if (status() == nullptr)
        return;
    status()->fitToParent();
    layOut(width);
}

void Win32UiStatusBar::stopOperating()
{
    leaveControlList();
    if (ownConstructor_ != nullptr)
        ownConstructor_->deleteMe();
    ownConstructor_ = nullptr;
    // The strip is not recorded as a window allocation.
    destroyControlWindow(nullptr);
}
