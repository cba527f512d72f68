// The native list box (sorted, single or extended selection) or drop-down combo box (insertion
// order) of a window. Items are texts with a value of the owner's that names them in every
// operation (0 stands for none).
#pragma once

#include "UiWin32/PixUiWin32Control.h"
#include "UiWin32/Win32ControlLook.h"
#include "UiWin32/Win32UiManager.h"

#include <vector>

class PiUiNativeList;

// Receives the control's events, with items named by the owner's value. The destructor is
// protected, so the control cannot delete its user through this interface.
class PixUiListBoxUser
{
public:
    virtual void onItemDoubleClicked(u32 value) = 0;
    virtual void onListBoxFocusLost() = 0;
    virtual void onListBoxSelectionChanged() = 0;
    virtual void onListBoxTabPressed() = 0;

protected:
    ~PixUiListBoxUser() = default;
};

// Its height (setHeight, height) is a combo box's selection field, a list box's window.
class PixUiListBox : public virtual PixUiControlGeometry
{
public:
    virtual void setListBoxUser(PixUiListBoxUser* user) = 0;
    // Before the run mode is set only.
    virtual void setMultipleSelection(bool multiple) = 0;
    // At most 254 units of the text are shown.
    virtual void addItem(const WChar* text, u32 value) = 0;
    // A value held by several items removes the one at the lowest index; a value not found changes
    // nothing.
    virtual void removeItem(u32 value) = 0;
    virtual void removeAllItems() = 0;
    virtual int itemCount() = 0;
    virtual int selectedCount() = 0;
    // Returns 0 when there is no such selection, so an item whose own value is 0 cannot be told
    // from none.
    virtual u32 nthSelected(int n) = 0;
    // Call this first, then nextSelected until it gives 0, then endSelectedIteration to release
    // the snapshot.
    virtual void beginSelectedIteration() = 0;
    virtual u32 nextSelected() = 0;
    virtual void endSelectedIteration() = 0;
    virtual void clearSelection() = 0;
    virtual void selectItem(u32 value) = 0;
    // For a combo box this is the width of the whole control; for a list box it is that of the
    // item's rectangle. An unknown value gives 0.
    virtual int itemWidth(u32 value) = 0;
    virtual int itemHeight(u32 value) = 0;
    // Before the control operates, the request is kept and applied when the window is made.
    virtual void setFocus(bool focus) = 0;
    virtual void releaseListBox() = 0;
    virtual void setFontName(const char* name) = 0;
    virtual void setFontStyle(int bits) = 0;
    virtual void setFontHeight(int height) = 0;
    virtual void setListBoxValue(int value) = 0;
    virtual void setTextColour(u32 rgb) = 0;
    virtual void setBackgroundColour(u32 rgb) = 0;
    virtual void setListBoxFlag(bool flag) = 0;
    virtual bool isComboBox() = 0;
    // A combo box's window with its drop-down list.
    virtual void setDropDownHeight(int height) = 0;
    // Creates the window on the first call that succeeds. Item calls made earlier have no effect,
    // so items are added after it.
    virtual void setListBoxRunMode(RunMode mode) = 0;
    virtual RunMode listBoxRunMode() = 0;

protected:
    ~PixUiListBox() = default;
};

// Joins the control base, the owner's interface and the key sink in one object. The constructor is
// private, so instances come from make, which also sets the starting state.
class Win32UiListBox final : public Win32UiControl, public PixUiListBox, public PiUiAcceleratorSink
{
public:
    static Win32UiControl* make();

    static constexpr int TextUnits = 254;

    void* publicFace() override { return static_cast<PixUiListBox*>(this); }
    // Kind 1 selects the combo box. Set it before the run mode, because window creation and the
    // choice of notification codes both depend on it.
    void setListBoxKind(int kind) override { combo_ = kind == 1; }

    void setListBoxUser(PixUiListBoxUser* user) override { user_ = user; }
    void setMultipleSelection(bool multiple) override;
    void addItem(const WChar* text, u32 value) override;
    void removeItem(u32 value) override;
    void removeAllItems() override;
    int itemCount() override;
    int selectedCount() override;
    u32 nthSelected(int n) override;
    void beginSelectedIteration() override;
    u32 nextSelected() override;
    void endSelectedIteration() override;
    void clearSelection() override;
    void selectItem(u32 value) override;
    int itemWidth(u32 value) override;
    int itemHeight(u32 value) override;
    void setHeight(int height) override;
    int height() override;
    void setFocus(bool focus) override;
    void releaseListBox() override { deleteMe(); }
    void setFontName(const char* name) override;
    void setFontStyle(int bits) override { look_.fontStyle = bits; }
    void setFontHeight(int height) override { look_.fontHeight = height; }
    void setListBoxValue(int value) override { value_ = value; }
    void setTextColour(u32 rgb) override;
    void setBackgroundColour(u32 rgb) override;
    void setListBoxFlag(bool flag) override { flag_ = flag; }
    bool isComboBox() override { return combo_; }
    void setDropDownHeight(int height) override;
    void setListBoxRunMode(RunMode mode) override;
    RunMode listBoxRunMode() override { return controlRunMode_; }

    // PixUiWin32Control
    void onCommand(u64 wParam, s64 lParam) override;
    s64 onWin32CtlColor(void* deviceContext) override;
    void moveControl() override;

    // PiUiAcceleratorSink: Tab.
    bool preTranslate(u32 message, u64 wParam, s64 lParam) override;

    // Holds 0 until setListBoxRunMode has picked a style.
    u32 windowStyle() const { return createdStyle_; }

protected:
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    Win32UiListBox() = default;
    ~Win32UiListBox() override = default;
    PiUiNativeList* list();
    // The lowest index whose value is value, or -1.
    int indexOf(u32 value);
    // Needs an existing window: unlike most methods here, it does not test list() first.
    bool selected(int index);

    RunMode controlRunMode_ = RunModeFrozen;
    PixUiListBoxUser* user_ = nullptr;
    bool multiple_ = false;
    int value_ = 1;
    bool flag_ = false;
    Win32ControlLook look_;
    // Focus request waiting for the window; read once it has been made.
    bool focusWanted_ = false;
    // Rows selected when the iteration began, in ascending order; readAt_ is the next one to hand
    // out.
    std::vector<int> snapshot_;
    size_t readAt_ = 0;
    bool combo_ = false;
    // Height of a combo box's selection field; the base class keeps the height including the
    // drop-down.
    int fieldHeight_ = 30;
    u32 createdStyle_ = 0;
};
