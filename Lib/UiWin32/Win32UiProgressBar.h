// The native progress bar of a window: a range (0 to 100 by default) and a position.
#pragma once

#include "UiWin32/PixUiWin32Control.h"

class PiUiNativeProgress;

class PixUiProgressBar : public virtual PixUiControlGeometry
{
public:
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void range(int* minimum, int* maximum) = 0;
    virtual void setProgressPos(int position) = 0;
    virtual int progressPos() = 0;
    virtual void releaseProgressBar() = 0;
    virtual void setProgressBarRunMode(RunMode mode) = 0;
    virtual RunMode progressBarRunMode() = 0;

protected:
    ~PixUiProgressBar() = default;
};

class Win32UiProgressBar final : public Win32UiControl, public PixUiProgressBar
{
public:
    static Win32UiControl* make();

    void* publicFace() override { return static_cast<PixUiProgressBar*>(this); }

    void setRange(int minimum, int maximum) override;
    void range(int* minimum, int* maximum) override;
    void setProgressPos(int position) override;
    int progressPos() override;
    void releaseProgressBar() override { deleteMe(); }
    void setProgressBarRunMode(RunMode mode) override;
    RunMode progressBarRunMode() override { return controlRunMode_; }

protected:
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    Win32UiProgressBar() = default;
    ~Win32UiProgressBar() override = default;
    PiUiNativeProgress* bar();
    bool operating() { return controlRunMode_ == RunModeOperating && bar() != nullptr; }

    RunMode controlRunMode_ = RunModeFrozen;
    int position_ = 0;
    int minimum_ = 0;
    int maximum_ = 100;
};
