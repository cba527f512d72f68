// The native track bar (slider) of a window: keeps value, range, step and page itself, mirrors
// them into its window and tells its user every scroll notification as the new value.
#pragma once

#include "UiWin32/PixUiWin32Control.h"

class PiUiNativeSlider;

// Receives the new value from inside onCommand, which still repaints the bar after the call
// returns, so the bar must outlive the callback. The protected destructor keeps the bar from
// deleting its user through this type.
class PixUiTrackBarUser
{
public:
    virtual void onSliderValueChanged(int value) = 0;

protected:
    ~PixUiTrackBarUser() = default;
};

class PixUiTrackBar : public virtual PixUiControlGeometry
{
public:
    // Null is allowed and means that scrolling is tracked without telling anybody.
    virtual void setTrackBarUser(PixUiTrackBarUser* user) = 0;
    virtual void setSliderValue(int value) = 0;
    virtual int sliderValue() = 0;
    virtual void setSliderMin(int minimum) = 0;
    virtual int sliderMin() = 0;
    virtual void setSliderMax(int maximum) = 0;
    virtual int sliderMax() = 0;
    virtual void setSliderStep(int step) = 0;
    virtual int sliderStep() = 0;
    virtual void setSliderPage(int page) = 0;
    virtual int sliderPage() = 0;
    virtual void releaseTrackBar() = 0;
    virtual void setFocus(bool focus) = 0;
    virtual void setTrackBarRunMode(RunMode mode) = 0;
    virtual RunMode trackBarRunMode() = 0;

protected:
    ~PixUiTrackBar() = default;
};

class Win32UiTrackBar final : public Win32UiControl, public PixUiTrackBar
{
public:
    static Win32UiControl* make();

    // The cast comes before the conversion to void*: with several bases the PixUiTrackBar part can
    // have another address than the object, and the receiver has to cast back to exactly that
    // type.
    void* publicFace() override { return static_cast<PixUiTrackBar*>(this); }

    void setTrackBarUser(PixUiTrackBarUser* user) override { user_ = user; }
    void setSliderValue(int value) override;
    int sliderValue() override;
    void setSliderMin(int minimum) override;
    int sliderMin() override { return minimum_; }
    void setSliderMax(int maximum) override;
    int sliderMax() override { return maximum_; }
    void setSliderStep(int step) override;
    int sliderStep() override { return step_; }
    void setSliderPage(int page) override;
    int sliderPage() override { return page_; }
    void releaseTrackBar() override { deleteMe(); }
    void setFocus(bool focus) override;
    void setTrackBarRunMode(RunMode mode) override;
    RunMode trackBarRunMode() override { return controlRunMode_; }

    // Scroll notifications: the code in the low word, the thumb position in the high word.
    void onCommand(u64 wParam, s64 lParam) override;

protected:
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    // Constructor and destructor are private, so objects come from make() and go through
    // deleteMe().
    Win32UiTrackBar() = default;
    ~Win32UiTrackBar() override = default;
    PiUiNativeSlider* slider();
    // Both conditions are needed: the mode may be set although no window could be made, and a
    // window may exist in another mode.
    bool operating() { return controlRunMode_ == RunModeOperating && slider() != nullptr; }

    RunMode controlRunMode_ = RunModeFrozen;
    PixUiTrackBarUser* user_ = nullptr;
    // Focus asked for before the bar operates; setTrackBarRunMode acts on it.
    bool focusWanted_ = false;
    // The last value set, scrolled to or read back from the window.
    int value_ = 0;
    int minimum_ = 0;
    int maximum_ = 0;
    int step_ = 0;
    int page_ = 0;
    u32 style_ = 0;
};
