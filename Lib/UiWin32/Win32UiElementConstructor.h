// The element constructor of a window (or of a plain parent such as a status bar): makes the
// native controls inside it, keeps them newest first, gives out their ids, and hands the window's
// control messages (command, notify, draw item, measure item, colour) to the control they are about.
#pragma once

#include "UiWin32/PixUiWin32Control.h"

class PixUiTabControl;
class PixUiTreeView;
class PixUiBrowser;
class PixUiButton;
class PixUiEditBox;
class PixUiTrackBar;
class PixUiListBox;
class PixUiListView;
class PixUiFlashMovie;
class PixUiLuaDebugger;
class PixUiProgressBar;
class PixUiStatusBar;

// The kinds of native controls, each made by the factory its control registers.
enum Win32UiControlKind : int
{
    Win32UiControlKindTabControl,
    Win32UiControlKindTreeView,
    Win32UiControlKindBrowser,
    Win32UiControlKindButton,
    Win32UiControlKindEditBox,
    Win32UiControlKindTrackBar,
    Win32UiControlKindListBox,  // list and combo boxes
    Win32UiControlKindListView,
    Win32UiControlKindFlashMovie,
    Win32UiControlKindProgressBar,
    Win32UiControlKindStatusBar,
    Win32UiControlKindCount,
};

using Win32UiControlFactory = Win32UiControl* (*)();
// Registers the factory of a kind (null removes it); a kind without one makes nothing.
void Win32SetUiControlFactory(Win32UiControlKind kind, Win32UiControlFactory factory);
// Puts back the controls' own factories.
void Win32ResetUiControlFactories();

// The maker face handed to the window's owner.
class PixUiElementConstructor
{
public:
    virtual PixUiTabControl* newUiTabControl() = 0;
    virtual PixUiTreeView* newUiTreeView() = 0;
    virtual PixUiBrowser* newUiBrowser() = 0;
    virtual PixUiButton* newUiButton() = 0;
    virtual PixUiEditBox* newUiEditBox() = 0;
    virtual PixUiTrackBar* newUiTrackBar() = 0;
    virtual PixUiListBox* newUiListBox() = 0;
    virtual PixUiListBox* newUiComboBox() = 0;
    virtual PixUiListView* newUiListView() = 0;
    virtual PixUiFlashMovie* newUiFlashMovie() = 0;
    // There is no native script debugger control: always null.
    virtual PixUiLuaDebugger* newUiLuaDebugger() = 0;
    virtual PixUiProgressBar* newUiProgressBar() = 0;
    virtual PixUiStatusBar* newUiStatusBar() = 0;

protected:
    ~PixUiElementConstructor() = default;
};

class Win32UiElementConstructor final : public RunModeMixIn, public PixUiElementConstructor
{
public:
    // Made Frozen; the owner binds it and sets it Operating. Releasing it (deleteMe) releases
    // neither the controls nor their list entries: controls leave the list themselves.
    static Win32UiElementConstructor* make();

    void setUiWindow(Win32UiWindow* window) { uiWindow_ = window; }
    Win32UiWindow* uiWindow() const { return uiWindow_; }
    void setParentHandle(PiUiNativeWindow* parent) { parentHandle_ = parent; }
    // The manager of a constructor without a window (a window's constructor uses the window's).
    void setUiManager(MyWin32UiManager* manager) { manager_ = manager; }
    MyWin32UiManager* uiManager() const;
    PixUiElementConstructor* uiElementConstructor() { return this; }

    PixUiTabControl* newUiTabControl() override;
    PixUiTreeView* newUiTreeView() override;
    PixUiBrowser* newUiBrowser() override;
    PixUiButton* newUiButton() override;
    PixUiEditBox* newUiEditBox() override;
    PixUiTrackBar* newUiTrackBar() override;
    PixUiListBox* newUiListBox() override;
    PixUiListBox* newUiComboBox() override;
    PixUiListView* newUiListView() override;
    PixUiFlashMovie* newUiFlashMovie() override;
    PixUiLuaDebugger* newUiLuaDebugger() override { return nullptr; }
    PixUiProgressBar* newUiProgressBar() override;
    PixUiStatusBar* newUiStatusBar() override;

    // Routing: the newest control that matches gets the message; false when none does.
    bool dispatchCommand(u64 wParam, s64 lParam);
    bool dispatchNotify(UiNativeNotify* notify, s64* result);
    bool dispatchDrawItem(UiNativeDrawItem* item, bool* result);
    // Matched on the control window's id.
    bool dispatchMeasureItem(UiNativeMeasureItem* item, bool* result);
    bool dispatchCtlColor(void* deviceContext, PiUiNativeControl* control, s64* result);
    void notifyParentResized(int clientWidth, int clientHeight);

    // Once per control: the next id (also written into its window when that exists), then linked
    // at the head. Removing an absent control does nothing.
    void addControl(PixUiWin32Control* control);
    void removeControl(PixUiWin32Control* control);
    int controlCount() const;
    // The control at index (0 = newest), or null.
    PixUiWin32Control* controlAt(int index) const;
    int lastControlId() const { return lastControlId_; }
    void setLastControlId(int id) { lastControlId_ = id; }

protected:
    void clearConfiguredState() override;

private:
    Win32UiElementConstructor() = default;
    ~Win32UiElementConstructor() override = default;
    struct Node
    {
        Node* next;
        PixUiWin32Control* control;
    };
    int nextControlId();
    void link(PixUiWin32Control* control);
    Node* find(PixUiWin32Control* control) const;
    // Steps shared by the makers: bound, set Operating, numbered and linked. Null when the kind
    // has no factory or (for list and combo boxes) the constructor has no window.
    void* makeControl(Win32UiControlKind kind, int listBoxKind = -1);

    PiUiNativeWindow* parentHandle_ = nullptr;
    Win32UiWindow* uiWindow_ = nullptr;
    MyWin32UiManager* manager_ = nullptr;
    Node* head_ = nullptr;
    int lastControlId_ = 0;
};
