/*
 * Runs a native Win32 track bar from a stored copy of its settings. The setters store first and
 * pass the setting on once the bar is operating, so earlier calls are kept until
 * setTrackBarRunMode makes the window and gives it the range and value. Scroll notifications come
 * back through onCommand, which works out the new value, tells the user and repaints.
 * stopOperating takes the window down again.
 */
#include "UiWin32/Win32UiTrackBar.h"

#include "LogApi/Log.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32Messages.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>

static LogFacilityHandle sLog(u"UiWin32");

namespace {
constexpr const char* kClassName = "msctls_trackbar32";
}

Win32UiControl* Win32UiTrackBar::make()
{
    auto* bar = ZAMTA_NEW_TAG("Win32UiTrackBar", SystemNew, false) Win32UiTrackBar;
    bar->clearConfiguredState();
    return bar;
}

void Win32UiTrackBar::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    user_ = nullptr;
    focusWanted_ = false;
    value_ = minimum_ = maximum_ = step_ = page_ = 0;
    style_ = 0;
}

PiUiNativeSlider* Win32UiTrackBar::slider() { return static_cast<PiUiNativeSlider*>(controlHandle()); }

// The value is kept as given, not limited to minimum_..maximum_.
void Win32UiTrackBar::setSliderValue(int value)
{
    value_ = value;
    if (operating()) {
        slider()->setValue(value);
        if (shown())
            repaint();
    }
}

int Win32UiTrackBar::sliderValue()
{
    // While operating, the window's own position wins and refreshes value_; otherwise the last
    // stored value is the answer.
    if (operating())
        value_ = slider()->value();
    return value_;
}

void Win32UiTrackBar::setSliderMin(int minimum)
{
    // The native range is set as a pair, so the stored maximum goes along with the new minimum.
    minimum_ = minimum;
    if (operating())
        slider()->setRange(minimum_, maximum_);
}

void Win32UiTrackBar::setSliderMax(int maximum)
{
    maximum_ = maximum;
    if (operating())
        slider()->setRange(minimum_, maximum_);
}

void Win32UiTrackBar::setSliderStep(int step)
{
    // Kept here as well because onCommand moves value_ by this amount on a line notification.
    step_ = step;
    if (operating())
        slider()->setLineSize(step);
}

void Win32UiTrackBar::setSliderPage(int page)
{
    page_ = page;
    if (operating())
        slider()->setPageSize(page);
}

void Win32UiTrackBar::setFocus(bool focus)
{
    if (operating())
        slider()->setFocus(focus);
    else
        focusWanted_ = focus;
}

void Win32UiTrackBar::setTrackBarRunMode(RunMode mode)
{
    controlRunMode_ = mode;
    // The owner sets the mode once; a further call makes no second window.
    if (slider() == nullptr) {
        PiUiNativeDesktop* desktop = nativeDesktop();
        PiUiNativeSlider* made =
            desktop != nullptr ? desktop->newNativeSlider(parentHandle(), style_ | Win32ControlStyle::Child) : nullptr;
        if (made == nullptr) {
            ZLOG(sLog, 2, u"tag=34be7fcb Trackbar could not be created :%a\n", "no native control");
        } else {
            noteControlWindowMade(kClassName);
            setControlHandle(made);
            // The window sits in the scrolled parent: with x = 50 and a parent scroll of 20 it is
            // placed at 30.
            int x = 0, y = 0;
            position(&x, &y);
            made->setGeometry(x - parentScrollX(), y - parentScrollY(), width(), height());
            made->setRange(minimum_, maximum_);
            // The stored page and step are not sent at creation.
            made->setPageSize(1);
            // A Win32 track bar holds its position within the current range, so the range goes
            // first.
            made->setValue(value_);
            made->setVisible(shown());
        }
    }
    // In a mode other than RunModeOperating this call just keeps the wish in focusWanted_ for a
    // later mode change.
    if (focusWanted_)
        setFocus(true);
}

void Win32UiTrackBar::stopOperating()
{
    leaveControlList();
    destroyControlWindow(kClassName);
}

void Win32UiTrackBar::onCommand(u64 wParam, s64)
{
    const int code = static_cast<int>(Win32LowWord(wParam));
    const int high = static_cast<int>(Win32HighWord(wParam));
    ZLOG(sLog, 3, u"in TrackBar::onCommand; code = %d, newValue = %d\n", code, high);
    switch (code) {
    // Line and page moves stop at the ends of the range: value 95, page 10 and maximum 100 give
    // min(105, 100) = 100 on a page down.
    case Win32Notify::TbLineUp: value_ = std::max(value_ - step_, minimum_); break;
    case Win32Notify::TbLineDown: value_ = std::min(value_ + step_, maximum_); break;
    case Win32Notify::TbPageUp: value_ = std::max(value_ - page_, minimum_); break;
    case Win32Notify::TbPageDown: value_ = std::min(value_ + page_, maximum_); break;
    case Win32Notify::TbThumbPosition:
    case Win32Notify::TbThumbTrack: value_ = high; break;
    case Win32Notify::TbTop: value_ = minimum_; break;
    case Win32Notify::TbBottom: value_ = maximum_; break;
    // The end of a scroll carries no step to apply, so the position is read from the window.
    case Win32Notify::TbEndTrack:
        if (slider() != nullptr)
            value_ = slider()->value();
        break;
    // Other codes leave the value alone and reach neither the user nor the repaint.
    default:
        return;
    }
    if (user_ != nullptr)
        user_->onSliderValueChanged(value_);
    repaint();
}
