// The one face through which the window layer reaches native windows and the desktop (cursor,
// pointer confinement, keyboard state). The Qt layer implements it with widgets; tests use a
// recording implementation. Native windows report to their handler with Windows message numbers
// and wParam/lParam layouts (Win32Messages.h).
#pragma once

#include "Ui/UiEvent.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <utility>
#include <vector>

class PiUiNativeWindow;
class PiUiAcceleratorSink;

// Receives the messages of one native window.
class PiUiNativeWindowHandler
{
public:
    virtual s64 onNativeMessage(PiUiNativeWindow* window, u32 message, u64 wParam, s64 lParam) = 0;

protected:
    ~PiUiNativeWindowHandler() = default;
};

struct UiNativeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The pointer's look while a drag runs: the program's own, the arrow, or the "no" sign.
enum class UiNativeDragCursor
{
    Restore,
    Arrow,
    Forbidden,
};

// The native window of a control inside a window. The control issues make them; the element
// constructor only places, shows and identifies them.
class PiUiNativeControl
{
public:
    // Position and size in the parent window's client coordinates.
    virtual void setGeometry(int x, int y, int width, int height) = 0;
    virtual UiNativeRect geometry() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void repaint() = 0;
    // The child id the control's messages carry (0 when it has none).
    virtual void setControlId(int id) = 0;
    virtual int controlId() = 0;
    // Stacking among the parent's children: top, bottom, or directly below another control.
    virtual void placeOnTop() = 0;
    virtual void placeAtBottom() = 0;
    virtual void placeAfter(PiUiNativeControl* other) = 0;
    // Destroys the control's window; nothing is reported afterwards.
    virtual void deleteMe() = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Takes the keyboard focus (true) or takes it from whatever holds it (false).
    virtual void setFocus(bool focus) = 0;
    virtual bool hasFocus() = 0;
    // The font module's handle of the font the control writes in (0: the default font).
    virtual void setFont(u32 fontHandle) = 0;
    // The window text.
    virtual void setText(const WChar* text) = 0;
    // The text shown while the pointer rests on the control (null or empty: none).
    virtual void setToolTip(const WChar* text) { (void)text; }
    // Copies at most capacity - 1 units and a terminator; the length copied.
    virtual int text(WChar* buffer, int capacity) = 0;
    // The sink offered this control's key-down messages before the control handles them (the
    // window property of the same purpose); null removes it.
    virtual void setAcceleratorSink(PiUiAcceleratorSink* sink) = 0;
    // The drag sink of the control's window (the window property "Zamta drag sink"; null: none),
    // found by the desktop's dragSinkAt.
    virtual void setDragSink(void* sink) { (void)sink; }
    // Converts between the control's client coordinates and the screen's; false when it cannot.
    virtual bool mapToScreen(int* x, int* y) { return x == nullptr || y == nullptr; }
    virtual bool mapFromScreen(int* x, int* y) { return x == nullptr || y == nullptr; }

protected:
    ~PiUiNativeControl() = default;
};

// What WM_NOTIFY, WM_DRAWITEM and WM_MEASUREITEM point at in their lParam.
struct UiNativeNotify
{
    PiUiNativeControl* from = nullptr;
    u32 idFrom = 0;
    s32 code = 0;
};
struct UiNativeDrawItem
{
    u32 controlType = 0;
    u32 controlId = 0;
    u32 itemId = 0;
    u32 itemAction = 0;
    u32 itemState = 0;
    PiUiNativeControl* item = nullptr;
    void* deviceContext = nullptr;
    UiNativeRect rect;
    u64 itemData = 0;
};
struct UiNativeMeasureItem
{
    u32 controlType = 0;
    u32 controlId = 0;
    u32 itemId = 0;
    u32 itemWidth = 0;
    u32 itemHeight = 0;
    u64 itemData = 0;
};

// A native menu: a menu bar when a window shows it, a pop-up as another menu's sub-menu. Items
// are addressed by position; a chosen item reaches the window showing the menu as WM_COMMAND with
// the item's id in the low word.
struct UiNativeMenuItem
{
    const WChar* text = u"";
    u32 commandId = 0;
    bool checked = false;
    bool grayed = false;
    bool separator = false;
    bool radio = false;
    class PiUiNativeMenu* subMenu = nullptr;
};

class PiUiNativeMenu
{
public:
    virtual void deleteMe() = 0;
    // Inserts before position; -1 (or a position past the end) appends.
    virtual void insertItem(int position, const UiNativeMenuItem& item) = 0;
    // Replaces the text (and the id or sub-menu) of the item at position.
    virtual void modifyItem(int position, const WChar* text, u32 commandId, PiUiNativeMenu* subMenu) = 0;
    virtual void setItemState(int position, bool checked, bool grayed) = 0;
    virtual void removeItem(int position) = 0;
    virtual int itemCount() = 0;

protected:
    ~PiUiNativeMenu() = default;
};

// What WM_DROPFILES points at in its wParam: the dropped files' paths as the file system names
// them (bytes, UTF-8 on this system).
struct UiNativeDropFiles
{
    const char* const* paths = nullptr;
    int count = 0;
};

// What WM_WINDOWPOSCHANGING points at in its lParam: a placement about to be applied, as the
// client area setGeometry takes, with the Win32SwpNo* flags naming the parts that stay. The
// handler may rewrite x, y, width and height; the native window applies what it finds there.
struct UiNativeWindowPos
{
    u32 flags = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// WM_SIZING and WM_MOVING point at a UiNativeRect: the client area being dragged, in screen
// coordinates; the handler may rewrite it.

// What WM_GETMINMAXINFO points at: the client-area limits of a placement (0: none), filled by
// the handler; the default WM_WINDOWPOSCHANGING handling clamps the size to the tracking limits.
struct UiNativeMinMaxInfo
{
    int maxWidth = 0;
    int maxHeight = 0;
    int maxX = 0;
    int maxY = 0;
    int minTrackWidth = 0;
    int minTrackHeight = 0;
    int maxTrackWidth = 0;
    int maxTrackHeight = 0;
};

// The default handling of WM_WINDOWPOSCHANGING: unless the size stays, the window's handler is
// asked for its limits (WM_GETMINMAXINFO) and the size is clamped to them.
void Win32DefaultWindowPosChanging(class PiUiNativeWindow* window, UiNativeWindowPos* pos);
// Sends a placement request through WM_WINDOWPOSCHANGING to the window's handler and answers the
// placement to apply (the request itself when the window has no handler).
UiNativeWindowPos Win32AskWindowPosChanging(class PiUiNativeWindow* window, const UiNativeRect& now, int x, int y,
                                            int width, int height);

class PiUiNativeWindow
{
public:
    // Destroys the native window; no message reaches the handler afterwards.
    virtual void deleteMe() = 0;
    virtual const char* className() = 0;
    virtual UiWindowType kind() = 0;
    virtual PiUiNativeWindow* parent() = 0;
    // The handler given at creation (the window object); null once destroyed.
    virtual PiUiNativeWindowHandler* handler() = 0;

    // The native rectangle is the client area, in the parent's client coordinates (screen
    // coordinates at top level): frames are drawn by the window manager, and the window layer
    // computes outer sizes itself. clientRect is the client area at (0, 0).
    virtual void setGeometry(int x, int y, int width, int height) = 0;
    virtual UiNativeRect nativeRect() = 0;
    virtual UiNativeRect clientRect() = 0;
    // The frame a window manager put around a top-level window (insets on each side); false when
    // none reports one.
    virtual bool frameExtents(UiNativeRect* insets) = 0;
    // The Windows style and extended style bits the window is to look like (Win32WindowStyles.h)
    // and whether it stays above other top-level windows.
    virtual void setStyle(u32 style, u32 exStyle, bool topmost) = 0;
    // Clips the window to a rounded rectangle in client coordinates (right and bottom exclusive);
    // add unites it with the present region.
    virtual void setRegion(const UiNativeRect& rect, int ellipseWidth, int ellipseHeight, bool add) = 0;
    // Minimising (an MDI child becomes an icon in its MDI client, placed at x, y when they are not
    // -1) and restoring.
    virtual void setMinimized(bool minimized, int iconX, int iconY) = 0;
    virtual bool isMinimized() = 0;
    // The client size limits (0 for a side without one); a window manager enforces them.
    virtual void setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
    // An MDI frame's MDI client: its rectangle in the frame's client area, or null to fill it. The
    // client area of an MDI client (its size) for an MDI frame; false for other windows.
    virtual void setMdiClientRect(const UiNativeRect* rect) = 0;
    virtual bool mdiClientSize(int* width, int* height) = 0;
    virtual bool clientToScreen(int* x, int* y) = 0;
    virtual bool screenToClient(int* x, int* y) = 0;

    virtual void setVisible(bool visible) = 0;
    // Paints the window now (its client area, through WM_PAINT).
    virtual void updateNow() = 0;
    virtual void raise() = 0;
    virtual void lower() = 0;
    // Directly below a sibling.
    virtual void placeBelow(PiUiNativeWindow* sibling) = 0;
    // The native windows sharing this window's parent, this one included, topmost first.
    virtual void siblingsTopDown(std::vector<PiUiNativeWindow*>* out) = 0;
    // Activates the window's top-level window and puts it above the others.
    virtual void bringToForeground() = 0;
    // The name of the monitor that holds the window (the primary one when none does); false when
    // it cannot be read.
    virtual bool monitorName(std::string* name) = 0;
    virtual void setTitle(const WChar* title) = 0;
    // The window's big and small icons (opaque handles of the Qt layer's icon loader; null: none).
    virtual void setIcons(void* big, void* small) = 0;
    // The menu bar (null removes it).
    virtual void setMenu(PiUiNativeMenu* menu) = 0;

    virtual void setCapture() = 0;
    virtual void releaseCapture() = 0;
    virtual bool hasCapture() = 0;
    virtual void setFocus() = 0;
    virtual bool hasFocus() = 0;

    // The window's own scroll bar (range 0 .. maximum in units, page, thumb position) and moving
    // the client contents by pixels (the uncovered part is repainted).
    virtual void setScrollBar(bool vertical, int maximum, int page, int position) = 0;
    virtual void scrollContents(int dx, int dy) = 0;

    virtual void startTimer(u32 id, u32 milliseconds) = 0;
    virtual void killTimer(u32 id) = 0;

    // The default handling of a message the window layer does not answer itself.
    virtual s64 defaultProc(u32 message, u64 wParam, s64 lParam) = 0;

protected:
    ~PiUiNativeWindow() = default;
};

// A request for a file or folder dialog. Paths use '/'. Each filter is a label and its
// space-separated name patterns.
struct UiNativeFileDialog
{
    bool folder = false;
    // A file to write (the dialog asks before overwriting one), else one that exists.
    bool save = false;
    std::u16string title;
    std::u16string directory;
    std::u16string defaultSuffix;
    std::vector<std::pair<std::u16string, std::u16string>> filters;
};

// Told on the main thread when a dialog closes: the chosen path, or nothing (cancelled).
class PiUiFileDialogAnswer
{
public:
    virtual void onFileDialogClosed(bool chosen, const WChar* path) = 0;

protected:
    ~PiUiFileDialogAnswer() = default;
};

// Creates native windows and answers for the desktop: the cursor and the keyboard state.
class PiUiNativeDesktop
{
public:
    virtual PiUiNativeWindow* newNativeWindow(const char* className, UiWindowType kind, PiUiNativeWindow* parent,
                                              PiUiNativeWindowHandler* handler) = 0;
    virtual PiUiNativeMenu* newNativeMenu() = 0;
    // The native controls (PiUiNativeControls.h), inside parent at its client coordinates; null
    // when the desktop makes none. style carries the Windows style bits the control is to have.
    virtual class PiUiNativeButton* newNativeButton(PiUiNativeWindow* parent, u32 style, int id);
    virtual class PiUiNativeEdit* newNativeEdit(PiUiNativeWindow* parent, u32 style);
    virtual class PiUiNativeSlider* newNativeSlider(PiUiNativeWindow* parent, u32 style);
    virtual class PiUiNativeProgress* newNativeProgress(PiUiNativeWindow* parent, u32 style);
    virtual class PiUiNativeStatus* newNativeStatus(PiUiNativeWindow* parent, u32 style);
    // A list box, or a drop-down combo box when combo.
    virtual class PiUiNativeList* newNativeList(PiUiNativeWindow* parent, u32 style, bool combo);
    virtual class PiUiNativeTabs* newNativeTabs(PiUiNativeWindow* parent, u32 style);
    virtual class PiUiNativeTree* newNativeTree(PiUiNativeWindow* parent, u32 style);
    virtual class PiUiNativeListView* newNativeListView(PiUiNativeWindow* parent, u32 style);
    // Drag and drop inside the program: the picture that follows the pointer (null when the
    // desktop shows none), the pointer's look during a drag, and the drag sink set on the control
    // under a screen point or on one of its parents (null when none).
    virtual class PiUiNativeDragImage* newNativeDragImage(const struct UiNativeDragPicture& picture, int hotX,
                                                          int hotY);
    virtual void setDragCursor(UiNativeDragCursor cursor);
    virtual void* dragSinkAt(int x, int y);
    // Shows a file or folder dialog without waiting for it (no owner window); the answer comes
    // when it closes. False when the desktop shows none (then no answer comes).
    virtual bool openFileDialog(const UiNativeFileDialog& dialog, PiUiFileDialogAnswer* answer);
    // The screen's size in pixels (false when unknown); the active top-level window and the native
    // window of this process under a screen point (null when none).
    virtual bool screenSize(int* width, int* height) = 0;
    virtual PiUiNativeWindow* activeWindow() = 0;
    virtual PiUiNativeWindow* windowAt(int x, int y) = 0;
    // The window holding the mouse capture, the focus window, the active window (or null).
    virtual PiUiNativeWindow* captureWindow() = 0;
    virtual PiUiNativeWindow* focusWindow() = 0;

    virtual void setCursorPos(int x, int y) = 0;
    virtual bool getCursorPos(int* x, int* y) = 0;
    virtual void showCursor(bool show) = 0;
    // Confines the pointer to a screen rectangle; null lifts the confinement.
    virtual void clipCursor(const UiNativeRect* rect) = 0;

    // Keyboard state by Windows virtual key: held now, and the toggle state (Caps Lock).
    virtual bool keyHeld(u32 virtualKey) = 0;
    virtual bool keyToggled(u32 virtualKey) = 0;

protected:
    ~PiUiNativeDesktop() = default;
};
