#include "GuiElement/GuiElementNativeTrackBar1.h"

#include "Fid/Fid.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiProgressBar.h"
#include "UiWin32/Win32UiTrackBar.h"
#include "ZamtaCore/Heap.h"

namespace {

const GuiElementNativeTraits TrackBarTraits{u"<Gui Native Track Bar element>", u"GuiElementNativeTrackBar1", 50, 33,
                                            0xFFFFFF, true, false, true, true};
const GuiElementNativeTraits ProgressBarTraits{u"<Gui Native ProgressBar element>", u"GuiElementProgressBar", 100, 30,
                                               0xFFFFFF, true, false, true, true};

class GuiElementNativeTrackBar1 final : public GuiElementNativeElement,
                                        public PixGuiElementTrackBar,
                                        public PixUiTrackBarUser
{
public:
    GuiElementNativeTrackBar1() : GuiElementNativeElement(TrackBarTraits) {}

    // --- PixGuiElementTrackBar
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    void setGuiElementTrackBarUser(PixGuiElementTrackBarUser* user) override { trackUser_ = user; }
    void setSliderValue(int value) override
    {
        if (track_ != nullptr)
            track_->setSliderValue(value);
    }
    int sliderValue() override { return track_ != nullptr ? track_->sliderValue() : 0; }
    void setSliderMin(int minimum) override
    {
        if (track_ != nullptr)
            track_->setSliderMin(minimum);
    }
    int sliderMin() override { return track_ != nullptr ? track_->sliderMin() : 0; }
    void setSliderMax(int maximum) override
    {
        if (track_ != nullptr)
            track_->setSliderMax(maximum);
    }
    int sliderMax() override { return track_ != nullptr ? track_->sliderMax() : 0; }
    void setSliderStep(int step) override
    {
        if (track_ != nullptr)
            track_->setSliderStep(step);
    }
    int sliderStep() override { return track_ != nullptr ? track_->sliderStep() : 0; }
    void setSliderPage(int page) override
    {
        if (track_ != nullptr)
            track_->setSliderPage(page);
    }
    int sliderPage() override { return track_ != nullptr ? track_->sliderPage() : 0; }
    PiUiEventSink* myUiEventSink() override { return this; }
    int trackBarRunMode() override { return elementRunMode(); }
    void setTrackBarRunMode(int mode) override
    {
        storeRunMode(mode);
        if (track_ != nullptr)
            track_->setTrackBarRunMode(static_cast<RunMode>(mode));
    }

    // --- PixUiTrackBarUser: only the track-bar user hears of it.
    void onSliderValueChanged(int value) override
    {
        FidInnerScope entry(this);
        if (trackUser_ != nullptr)
            trackUser_->onSliderValueChanged(value);
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        track_ = constructor->newUiTrackBar();
        if (track_ != nullptr)
            track_->setTrackBarUser(this);
        return track_;
    }
    void releaseControl() override
    {
        track_->releaseTrackBar();
        track_ = nullptr;
    }
    void focusControl(bool focus) override { track_->setFocus(focus); }
    void clearExtras() override { trackUser_ = nullptr; }

private:
    ~GuiElementNativeTrackBar1() override = default;

    PixUiTrackBar* track_ = nullptr;
    PixGuiElementTrackBarUser* trackUser_ = nullptr;
};

class GuiElementProgressBar final : public GuiElementNativeElement, public PixGuiElementProgressBar
{
public:
    GuiElementProgressBar() : GuiElementNativeElement(ProgressBarTraits) {}

    // The progress bar tells no element user.
    void setGuiElementUser(PiGuiElementUser*) override {}

    // --- PixGuiElementProgressBar
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    void setRange(int low, int high) override
    {
        low_ = low;
        high_ = high;
        if (bar_ != nullptr)
            bar_->setRange(low, high);
    }
    void range(int* low, int* high) override
    {
        if (low != nullptr)
            *low = low_;
        if (high != nullptr)
            *high = high_;
    }
    void setProgressPos(int position) override
    {
        position_ = position;
        if (bar_ != nullptr)
            bar_->setProgressPos(position);
    }
    int progressPos() override { return position_; }
    int progressBarRunMode() override { return elementRunMode(); }
    void setProgressBarRunMode(int mode) override
    {
        storeRunMode(mode);
        if (bar_ != nullptr)
            bar_->setProgressBarRunMode(static_cast<RunMode>(mode));
    }

protected:
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        bar_ = constructor->newUiProgressBar();
        if (bar_ == nullptr)
            return nullptr;
        bar_->setRange(low_, high_);
        bar_->setProgressPos(position_);
        return bar_;
    }
    void releaseControl() override
    {
        bar_->releaseProgressBar();
        bar_ = nullptr;
    }
    void clearExtras() override
    {
        low_ = 0;
        high_ = 100;
        position_ = 0;
    }

private:
    ~GuiElementProgressBar() override = default;

    PixUiProgressBar* bar_ = nullptr;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

bool MakeNativeTrackBar(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementNativeTrackBar1)();
    return GuiElementNativeMade<PixGuiElementTrackBar>(element, element, services, made);
}

bool MakeProgressBar(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementProgressBar)();
    return GuiElementNativeMade<PixGuiElementProgressBar>(element, element, services, made);
}

const bool sNativeTrackBarMaker = (GuiElementSetMaker(GuiElementMakerSlot::NativeTrackBar, MakeNativeTrackBar), true);
const bool sProgressBarMaker = (GuiElementSetMaker(GuiElementMakerSlot::ProgressBar, MakeProgressBar), true);

}  // namespace

GuiElementNativeElement* NewGuiElementEmbeddedProgressBar(PixUiElementConstructor* constructor,
                                                          PixGuiElementProgressBar** face)
{
    auto* element = ZAMTA_NEW(GuiElementProgressBar)();
    element->setElementConstructor(constructor);
    if (face != nullptr)
        *face = element;
    return element;
}
