// The native status bar of a window: a strip at the bottom of its parent with up to ten parts, a
// text per part, a size grip, and an element constructor of its own for controls placed on it.
#pragma once

#include "UiWin32/PixUiWin32Control.h"

class PiUiNativeStatus;
class PixUiElementConstructor;

class PixUiStatusBar : public virtual PixUiControlGeometry
{
public:
    // None before the run mode is set.
    virtual PixUiElementConstructor* guiElementConstructor() = 0;
    // Widths of 0 or less share what the others leave.
    virtual void setParts(int count, const int* widths) = 0;
    virtual int numParts() = 0;
    virtual bool getPartRect(int part, int* x, int* y, int* width, int* height) = 0;
    // At most 254 units are shown.
    virtual bool setPartText(int part, const WChar* text) = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual void releaseStatusBar() = 0;
    virtual void setStatusBarRunMode(RunMode mode) = 0;
    virtual RunMode statusBarRunMode() = 0;

protected:
    ~PixUiStatusBar() = default;
};

class Win32UiElementConstructor;

class Win32UiStatusBar final : public Win32UiControl, public PixUiStatusBar
{
public:
    static Win32UiControl* make();

    static constexpr int MaxParts = 10;
    static constexpr int MinSharedWidth = 30;
    static constexpr int TextUnits = 254;
    // The right edges of count parts laid out across width (widths of 0 or less share the rest,
    // each at least MinSharedWidth).
    static void layOutParts(int count, const int* widths, int width, int* edges);

    void* publicFace() override { return static_cast<PixUiStatusBar*>(this); }

    PixUiElementConstructor* guiElementConstructor() override;
    void setParts(int count, const int* widths) override;
    int numParts() override { return count_; }
    bool getPartRect(int part, int* x, int* y, int* width, int* height) override;
    bool setPartText(int part, const WChar* text) override;
    void setResizable(bool resizable) override;
    int height() override;
    int width() override;
    void releaseStatusBar() override { deleteMe(); }
    void setStatusBarRunMode(RunMode mode) override;
    RunMode statusBarRunMode() override { return controlRunMode_; }

    // The strip places itself at the bottom of its parent.
    void moveControl() override {}
    Win32UiElementConstructor* placedControls() override { return ownConstructor_; }
    void onParentResized(int width, int height) override;

protected:
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    Win32UiStatusBar() = default;
    ~Win32UiStatusBar() override = default;
    PiUiNativeStatus* status();
    void layOut(int parentWidth);
    int parentClientWidth();

    RunMode controlRunMode_ = RunModeFrozen;
    Win32UiElementConstructor* ownConstructor_ = nullptr;
    int count_ = 1;
    int widths_[MaxParts] = {};
    bool resizable_ = true;
};
