/*
 * Drives a native list box or combo box through one set of calls, with combo_ and multiple_
 * choosing between the native variants. The owner configures the object first; setListBoxRunMode
 * then creates the window, after which items can be added. Operations name an item by its value,
 * which indexOf turns into a row by searching the native list, as the rows themselves are not
 * stored here. Native events come back through onCommand and preTranslate and are passed to the
 * user. stopOperating undoes the registrations and destroys the window.
 */
#include "UiWin32/Win32UiListBox.h"

#include "Ui/UiKeyCode.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiControlText.h"
#include "ZamtaCore/Heap.h"

namespace {
namespace S = Win32ControlStyle;
}

Win32UiControl* Win32UiListBox::make()
{
    auto* box = ZAMTA_NEW_TAG("Win32UiListBox", SystemNew, false) Win32UiListBox;
    box->clearConfiguredState();
    return box;
}

// Gives the starting state that make relies on. The run mode is frozen, so a setFocus call before
// the window exists is remembered, not carried out.
void Win32UiListBox::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    user_ = nullptr;
    multiple_ = false;
    look_.reset();
    value_ = 1;
    flag_ = false;
    focusWanted_ = false;
    snapshot_.clear();
    readAt_ = 0;
    combo_ = false;
    fieldHeight_ = 30;
    createdStyle_ = 0;
}

PiUiNativeList* Win32UiListBox::list() { return static_cast<PiUiNativeList*>(controlHandle()); }

// A linear search, so operations by value cost time in proportion to the item count. Without a
// window the answer is -1, which the callers take as nothing to do.
int Win32UiListBox::indexOf(u32 value)
{
    if (list() == nullptr)
        return -1;
    const int n = list()->count();
    for (int i = 0; i < n; ++i) {
        if (list()->itemData(i) == value)
            return i;
    }
    return -1;
}

bool Win32UiListBox::selected(int index)
{
    return multiple_ ? list()->isSelected(index) : list()->current() == index;
}

void Win32UiListBox::setMultipleSelection(bool multiple)
{
    // Ignored once the window exists, because the selection mode is part of the style it was
    // created with.
    if (list() == nullptr)
        multiple_ = multiple;
}

void Win32UiListBox::addItem(const WChar* text, u32 value)
{
    if (list() == nullptr)
        return;
    WChar cut[TextUnits + 1];
    Win32CopyControlText(cut, TextUnits + 1, text);
    // A sorted list box may place the text at any row, so the value is attached to the row that
    // addItem reports and not to the last one.
    const int index = list()->addItem(cut);
    if (index >= 0)
        list()->setItemData(index, value);
}

void Win32UiListBox::removeItem(u32 value)
{
    const int index = indexOf(value);
    if (index >= 0)
        list()->removeItem(index);
}

void Win32UiListBox::removeAllItems()
{
    if (list() != nullptr)
        list()->removeAll();
}

int Win32UiListBox::itemCount() { return list() != nullptr ? list()->count() : 0; }

int Win32UiListBox::selectedCount()
{
    if (list() == nullptr)
        return 0;
    if (multiple_)
        return list()->selectedCount();
    return list()->current() >= 0 ? 1 : 0;
}

// Counts from 0 in row order. An n that is negative or too large gives 0.
u32 Win32UiListBox::nthSelected(int n)
{
    if (list() == nullptr)
        return 0;
    if (combo_) {
        const int current = list()->current();
        return n == 0 && current >= 0 ? list()->itemData(current) : 0;
    }
    const int count = list()->count();
    for (int i = 0; i < count; ++i) {
        // n goes down only on selected rows. With rows 1, 4 and 6 selected and n = 1, row 1 lowers
        // n to 0 and row 4 is the answer.
        if (selected(i) && n-- == 0)
            return list()->itemData(i);
    }
    return 0;
}

// Records row numbers, so the walk is unaffected when the selection changes, but items must not be
// added or removed before it ends.
void Win32UiListBox::beginSelectedIteration()
{
    snapshot_.clear();
    readAt_ = 0;
    if (list() == nullptr)
        return;
    if (multiple_) {
        const int count = list()->count();
        for (int i = 0; i < count; ++i) {
            if (list()->isSelected(i))
                snapshot_.push_back(i);
        }
    } else if (list()->current() >= 0) {
        snapshot_.push_back(list()->current());
    }
}

u32 Win32UiListBox::nextSelected()
{
    if (readAt_ >= snapshot_.size() || list() == nullptr)
        return 0;
    return list()->itemData(snapshot_[readAt_++]);
}

void Win32UiListBox::endSelectedIteration()
{
    snapshot_.clear();
    snapshot_.shrink_to_fit();
    readAt_ = 0;
}

void Win32UiListBox::clearSelection()
{
    if (list() == nullptr)
        return;
    if (multiple_)
        list()->setSelected(-1, false);
    else
        list()->setCurrent(-1);
}

void Win32UiListBox::selectItem(u32 value)
{
    const int index = indexOf(value);
    if (index < 0)
        return;
    if (multiple_)
        list()->setSelected(index, true);
    else
        list()->setCurrent(index);
}

int Win32UiListBox::itemWidth(u32 value)
{
    const int index = indexOf(value);
    if (index < 0)
        return 0;
    if (combo_)
        return width();
    UiNativeRect rect;
    return list()->itemRect(index, &rect) ? rect.right - rect.left : 0;
}

int Win32UiListBox::itemHeight(u32 value)
{
    const int index = indexOf(value);
    if (index < 0)
        return 0;
    if (combo_) {
        // A negative answer from the native list is turned into 0.
        const int h = list()->itemHeight(0);
        return h < 0 ? 0 : h;
    }
    UiNativeRect rect;
    return list()->itemRect(index, &rect) ? rect.bottom - rect.top : 0;
}

void Win32UiListBox::setHeight(int height)
{
    // A combo box has two heights: fieldHeight_ for the selection field and the base class height
    // for the window with its drop-down list.
    if (combo_) {
        fieldHeight_ = height;
        if (list() != nullptr)
            moveControl();
    } else {
        Win32UiControl::setHeight(height);
    }
}

int Win32UiListBox::height() { return combo_ ? fieldHeight_ : Win32UiControl::height(); }

void Win32UiListBox::setDropDownHeight(int height) { Win32UiControl::setHeight(height); }

void Win32UiListBox::moveControl()
{
    if (list() == nullptr)
        return;
    int x = 0, y = 0;
    position(&x, &y);
    // The stored position is in the parent's content, so the scroll offset is taken off: x = 100
    // with the parent scrolled by 30 puts the window at 70.
    list()->setGeometry(x - parentScrollX(), y - parentScrollY(), width(), Win32UiControl::height());
    // Index -1 addresses the selection field, as in CB_SETITEMHEIGHT.
    if (combo_)
        list()->setItemHeight(-1, fieldHeight_);
}

void Win32UiListBox::setFocus(bool focus)
{
    if (controlRunMode_ == RunModeOperating && list() != nullptr)
        list()->setFocus(focus);
    else
        focusWanted_ = focus;
}

void Win32UiListBox::setFontName(const char* name) { look_.setFontName(name); }

void Win32UiListBox::setTextColour(u32 rgb)
{
    look_.setTextColour(rgb);
}

void Win32UiListBox::setBackgroundColour(u32 rgb)
{
    look_.setBackgroundColour(rgb);
}

void Win32UiListBox::setListBoxRunMode(RunMode mode)
{
    controlRunMode_ = mode;
    // The owner sets the mode once; a further call makes no second window.
    if (list() != nullptr)
        return;
    if (combo_)
        createdStyle_ = S::VScroll | S::CbsDropDownList;
    else
        createdStyle_ = S::Border | S::VScroll | S::LbsNotify | S::LbsSort | S::LbsNoIntegralHeight |
                        S::LbsWantKeyboardInput | (multiple_ ? S::LbsExtendedSel : 0);
    createdStyle_ |= S::Child;
    PiUiNativeDesktop* desktop = nativeDesktop();
    PiUiNativeList* made = desktop != nullptr ? desktop->newNativeList(parentHandle(), createdStyle_, combo_) : nullptr;
    if (made != nullptr) {
        noteControlWindowMade(combo_ ? "combobox" : "listbox");
        // The handle must be stored before moveControl, which reads it back through list() and
        // does nothing without it.
        setControlHandle(made);
        moveControl();
        made->setAcceleratorSink(this);
        made->setVisible(shown());
    }
    registerKeySink(this);
    look_.take(made);
    // Carries out a focus request that came before the window existed.
    if (focusWanted_ && made != nullptr)
        made->setFocus(true);
}

// The control is taken off the control list and the key sink withdrawn before the window goes, so
// neither is left registered for a destroyed window.
void Win32UiListBox::stopOperating()
{
    leaveControlList();
    withdrawKeySink();
    look_.release();
    endSelectedIteration();
    destroyControlWindow(combo_ ? "combobox" : "listbox");
}

void Win32UiListBox::onCommand(u64 wParam, s64)
{
    if (user_ == nullptr || list() == nullptr)
        return;
    // The high word of wParam carries the notification code: 0x00010064 gives 1, a selection
    // change.
    const u32 code = Win32HighWord(wParam);
    if (code == Win32Notify::LbnSelChange) {
        // The lost-focus codes differ between the two controls (LBN_KILLFOCUS is 5, CBN_KILLFOCUS
        // is 4), so combo_ decides which one counts.
        user_->onListBoxSelectionChanged();
    } else if (code == (combo_ ? Win32Notify::CbnKillFocus : Win32Notify::LbnKillFocus)) {
        user_->onListBoxFocusLost();
    } else if (code == Win32Notify::LbnDblClk) {
        if (multiple_) {
            const int current = list()->current();
            if (current >= 0)
                user_->onItemDoubleClicked(list()->itemData(current));
        } else if (selectedCount() == 1) {
            // Uses the same snapshot as the owner's iteration and so ends one in progress. It is
            // closed before the callback, which may therefore start its own.
            beginSelectedIteration();
            const u32 value = nextSelected();
            endSelectedIteration();
            user_->onItemDoubleClicked(value);
        }
    }
}

s64 Win32UiListBox::onWin32CtlColor(void* deviceContext)
{
    return look_.answerColours(deviceContext);
}

// Takes the Tab key while a user is set and returns true to mark it handled; other messages return
// false and go on as usual.
bool Win32UiListBox::preTranslate(u32 message, u64 wParam, s64)
{
    if (message != Win32Msg::KeyDown || wParam != Vk::Tab || user_ == nullptr)
        return false;
    user_->onListBoxTabPressed();
    return true;
}
