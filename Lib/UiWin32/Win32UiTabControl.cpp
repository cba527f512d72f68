#include "UiWin32/Win32UiTabControl.h"

#include "Font/FontFunctions.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32UiControlText.h"
#include "ZamtaCore/Heap.h"

namespace {
constexpr const char* kClassName = "SysTabControl32";
namespace S = Win32ControlStyle;

// A tab's item data: its id, then the owner's data.
u64 ItemData(int tabId, int tabData) { return static_cast<u32>(tabId) | (static_cast<u64>(static_cast<u32>(tabData)) << 32); }
int IdOf(u64 data) { return static_cast<int>(static_cast<u32>(data)); }
int DataOf(u64 data) { return static_cast<int>(static_cast<u32>(data >> 32)); }
}  // namespace

Win32UiControl* Win32UiTabControl::make()
{
    auto* tabs = ZAMTA_NEW_TAG("Win32UiTabControl", SystemNew, false) Win32UiTabControl;
    tabs->clearConfiguredState();
    return tabs;
}

void Win32UiTabControl::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    user_ = nullptr;
    Win32CopyControlName(fontName_, sizeof fontName_, "Century Gothic");
    fontAttributes_ = 1;
    fontPointSize_ = 14;
    fontAlignment_ = 1;
    textColour_ = 0x000000;
    backgroundColour_ = 0x77CCDD;
    disabledTextColour_ = 0x5C868F;
    antiAlias_ = false;
    font_ = 0;
    focusRequested_ = false;
    style_ = 0;
}

PiUiNativeTabs* Win32UiTabControl::tabs() { return static_cast<PiUiNativeTabs*>(controlHandle()); }

int Win32UiTabControl::indexOf(int tabId)
{
    const int n = numTabs();
    for (int i = 0; i < n; ++i) {
        if (IdOf(tabs()->tabData(i)) == tabId)
            return i;
    }
    return -1;
}

void Win32UiTabControl::addTab(const WChar* text, int tabId, int tabData)
{
    if (tabs() == nullptr)
        return;
    WChar cut[TextUnits + 1];
    Win32CopyControlText(cut, TextUnits + 1, text);
    tabs()->addTab(cut, ItemData(tabId, tabData));
}

int Win32UiTabControl::tabData(int tabId)
{
    const int index = indexOf(tabId);
    return index >= 0 ? DataOf(tabs()->tabData(index)) : 0;
}

int Win32UiTabControl::numTabs() { return tabs() != nullptr ? tabs()->count() : 0; }

int Win32UiTabControl::nthTabId(int index)
{
    if (index < 0 || index >= numTabs())
        return 0;
    return IdOf(tabs()->tabData(index));
}

void Win32UiTabControl::selectTab(int tabId)
{
    if (tabs() != nullptr)
        tabs()->setCurrent(indexOf(tabId));
}

void Win32UiTabControl::displayArea(int* left, int* top, int* right, int* bottom)
{
    int x = 0, y = 0;
    position(&x, &y);
    UiNativeRect rect{x, y, x + width(), y + height()};
    if (tabs() != nullptr)
        tabs()->displayArea(&rect);
    *left = rect.left;
    *top = rect.top;
    *right = rect.right;
    *bottom = rect.bottom;
}

void Win32UiTabControl::setKeyboardFocus(bool focus)
{
    if (tabs() != nullptr)
        tabs()->setFocus(focus);
    else
        focusRequested_ = focus;
}

void Win32UiTabControl::setFontName(const char* name) { Win32CopyControlName(fontName_, sizeof fontName_, name); }

void Win32UiTabControl::setTabControlRunMode(RunMode mode)
{
    controlRunMode_ = mode;
    // Whatever the mode, the strip gets one window, made by the first call.
    if (tabs() != nullptr)
        return;
    style_ = S::Child | S::TcsOwnerDrawFixed | S::TcsFocusNever | (shown() ? S::Visible : 0);
    PiUiNativeDesktop* desktop = nativeDesktop();
    PiUiNativeTabs* made = desktop != nullptr ? desktop->newNativeTabs(parentHandle(), style_) : nullptr;
    if (made != nullptr) {
        noteControlWindowMade(kClassName);
        setControlHandle(made);
        int x = 0, y = 0;
        position(&x, &y);
        made->setGeometry(x - parentScrollX(), y - parentScrollY(), width(), height());
        made->setEraseColour(backgroundColour_);
        made->setAcceleratorSink(this);
        made->setVisible(shown());
    }
    registerKeySink(this);
    font_ = FontPlatformSpecificFontHandle(fontName_, fontAttributes_, fontPointSize_);
    if (made != nullptr) {
        made->setFont(font_);
        made->placeAtBottom();
        if (focusRequested_)
            made->setFocus(true);
    }
}

void Win32UiTabControl::stopOperating()
{
    leaveControlList();
    withdrawKeySink();
    releaseFont(&font_);
    destroyControlWindow(kClassName);
}

bool Win32UiTabControl::onWin32DrawItem(UiNativeDrawItem* item)
{
    auto* painter = static_cast<PiUiNativePainter*>(item->deviceContext);
    if (painter == nullptr)
        return true;
    painter->fillRect(item->rect, backgroundColour_);
    if (font_ != 0 && tabs() != nullptr) {
        WChar text[TextUnits + 1] = {};
        tabs()->tabText(static_cast<int>(item->itemId), text, TextUnits + 1);
        const u32 colour = (item->itemState & Win32OdsDisabled) != 0 ? disabledTextColour_ : textColour_;
        painter->drawText(item->rect, text, colour, Win32DtSingleLine | Win32DtVCenter | Win32DtCenter);
    }
    if ((item->itemState & Win32OdsFocus) != 0) {
        const UiNativeRect r = item->rect;
        painter->drawFocusRect({r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
    }
    return true;
}

s64 Win32UiTabControl::onWin32Notify(UiNativeNotify* notify)
{
    if (notify != nullptr && notify->code == Win32Notify::TcnSelChange && user_ != nullptr && tabs() != nullptr)
        user_->onTabSelected(nthTabId(tabs()->current()));
    return 0;
}
