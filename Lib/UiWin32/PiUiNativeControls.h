// The native controls' own faces, beside the common PiUiNativeControl: what the control objects
// of the window layer ask of a button, edit box, slider, progress bar, status strip, list or combo
// box and tab strip. A control reports to its parent window's handler with the Windows messages
// and notification codes (WM_COMMAND with the code in the high word and the control in lParam,
// WM_HSCROLL/WM_VSCROLL, WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR*); Win32Messages.h has the numbers.
#pragma once

#include "UiWin32/PiUiNativeWindow.h"

#include <vector>

// Window styles of the controls.
namespace Win32ControlStyle {
constexpr u32 Child = 0x40000000;
constexpr u32 Visible = 0x10000000;
constexpr u32 Disabled = 0x08000000;
constexpr u32 ClipSiblings = 0x04000000;
constexpr u32 Border = 0x00800000;
constexpr u32 VScroll = 0x00200000;
constexpr u32 BsCheckBox = 0x2;
constexpr u32 BsGroupBox = 0x7;
constexpr u32 BsOwnerDraw = 0xB;
constexpr u32 BsTypeMask = 0xF;
constexpr u32 EsLeft = 0x0, EsCenter = 0x1, EsRight = 0x2, EsMultiLine = 0x4, EsPassword = 0x20,
              EsAutoVScroll = 0x40, EsAutoHScroll = 0x80, EsReadOnly = 0x800;
constexpr u32 PbsSmooth = 0x1;
constexpr u32 SbarsSizeGrip = 0x100;
constexpr u32 LbsNotify = 0x1, LbsSort = 0x2, LbsNoIntegralHeight = 0x100, LbsWantKeyboardInput = 0x400,
              LbsExtendedSel = 0x800;
constexpr u32 CbsDropDownList = 0x3;
constexpr u32 TcsOwnerDrawFixed = 0x2000, TcsFocusNever = 0x8000;
constexpr u32 HScroll = 0x00100000;
constexpr u32 TvsHasButtons = 0x1, TvsHasLines = 0x2, TvsLinesAtRoot = 0x4, TvsEditLabels = 0x8,
              TvsShowSelAlways = 0x20, TvsNoToolTips = 0x80, TvsCheckBoxes = 0x100;
constexpr u32 LvsReport = 0x1, LvsShowSelAlways = 0x8, LvsShareImageLists = 0x40, LvsEditLabels = 0x200,
              LvsOwnerDrawFixed = 0x400, LvsNoColumnHeader = 0x4000;
}  // namespace Win32ControlStyle

// Notification codes (the high word of WM_COMMAND's wParam, WM_NOTIFY's code, the scroll codes).
namespace Win32Notify {
constexpr u32 BnClicked = 0, BnSetFocus = 6, BnKillFocus = 7;
constexpr u32 EnKillFocus = 0x0200, EnUpdate = 0x0400;
constexpr u32 LbnSelChange = 1, LbnDblClk = 2, LbnKillFocus = 5;
constexpr u32 CbnSelChange = 1, CbnDblClk = 2, CbnKillFocus = 4;
constexpr s32 TcnSelChange = -551;
constexpr s32 NmClick = -2, NmDblClk = -3;
constexpr s32 TvnSelChanging = -401, TvnSelChanged = -402, TvnItemExpanding = -405, TvnBeginDrag = -407,
              TvnBeginLabelEdit = -410, TvnEndLabelEdit = -411, TvnKeyDown = -412;
constexpr s32 LvnBeginLabelEdit = -105, LvnEndLabelEdit = -106, LvnBeginDrag = -109, LvnItemActivate = -114,
              LvnKeyDown = -155;
// A native control's own timer ticked (the control's window timer message).
constexpr s32 ControlTimer = -0x7F00;
// A list view's posted selection check arrived (its WM_USER + 1).
constexpr s32 ListSelectionPosted = -0x7F01;
constexpr u32 TbLineUp = 0, TbLineDown = 1, TbPageUp = 2, TbPageDown = 3, TbThumbPosition = 4, TbThumbTrack = 5,
              TbTop = 6, TbBottom = 7, TbEndTrack = 8;
}  // namespace Win32Notify

// Draw-item control types and states.
constexpr u32 Win32OdtButton = 4;
constexpr u32 Win32OdtTab = 101;
constexpr u32 Win32OdtListView = 102;
constexpr u32 Win32OdaDrawEntire = 1;
constexpr u32 Win32OdsSelected = 0x1, Win32OdsDisabled = 0x4, Win32OdsFocus = 0x10;
// Text drawing flags.
constexpr u32 Win32DtCenter = 0x1, Win32DtVCenter = 0x4, Win32DtSingleLine = 0x20;

// What WM_DRAWITEM's device context is: drawing in the control's window, in its client
// coordinates, right and bottom exclusive. Text is drawn in the control's font.
class PiUiNativePainter
{
public:
    virtual void fillRect(const UiNativeRect& rect, u32 rgb) = 0;
    // A one-pixel outline just inside the rectangle.
    virtual void frameRect(const UiNativeRect& rect, u32 rgb) = 0;
    // With an opaque background colour when opaque, else transparent.
    virtual void drawText(const UiNativeRect& rect, const WChar* text, u32 rgb, u32 format, bool opaque = false,
                          u32 backgroundRgb = 0) = 0;
    virtual void drawFocusRect(const UiNativeRect& rect) = 0;
    // Pixels of 0xRRGGBB, row after row.
    virtual void drawImage(int x, int y, int width, int height, const u32* pixels) = 0;

protected:
    ~PiUiNativePainter() = default;
};

// What a WM_CTLCOLOR* message's device context is: the colours the control is asked to draw in
// (set by the handler when it answers a brush).
struct UiNativeColours
{
    u32 textRgb = 0;
    u32 backgroundRgb = 0xFFFFFF;
};

// A WM_CTLCOLOR* answer: with a brush (non-zero), the colours go into the context.
inline s64 Win32AnswerControlColours(void* deviceContext, s64 brush, u32 textRgb, u32 backgroundRgb)
{
    if (brush == 0)
        return 0;
    if (auto* colours = static_cast<UiNativeColours*>(deviceContext)) {
        colours->textRgb = textRgb;
        colours->backgroundRgb = backgroundRgb;
    }
    return brush;
}
// The brush a control makes of its background colour (never 0).
inline s64 Win32SolidBrush(u32 rgb) { return static_cast<s64>(rgb) | (s64{1} << 32); }

class PiUiNativeButton : public PiUiNativeControl
{
public:
    virtual void setChecked(bool checked) = 0;
    virtual bool checked() = 0;
    // The colour a group box's background is erased with.
    virtual void setEraseColour(u32 rgb) = 0;

protected:
    ~PiUiNativeButton() = default;
};

class PiUiNativeEdit : public PiUiNativeControl
{
public:
    virtual void setReadOnly(bool readOnly) = 0;
    // Units; 0 for the default.
    virtual void setTextLimit(int units) = 0;
    // Selection by unit positions (-1 as end: the text's end).
    virtual void setSelection(int start, int end) = 0;
    virtual void replaceSelection(const WChar* text) = 0;
    virtual void scrollLines(int lines) = 0;

protected:
    ~PiUiNativeEdit() = default;
};

class PiUiNativeSlider : public PiUiNativeControl
{
public:
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual int value() = 0;
    virtual void setLineSize(int step) = 0;
    virtual void setPageSize(int page) = 0;

protected:
    ~PiUiNativeSlider() = default;
};

class PiUiNativeProgress : public PiUiNativeControl
{
public:
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void range(int* minimum, int* maximum) = 0;
    virtual void setValue(int value) = 0;
    virtual int value() = 0;

protected:
    ~PiUiNativeProgress() = default;
};

// A strip across the bottom of its parent, in parts whose right edges are given.
class PiUiNativeStatus : public PiUiNativeControl
{
public:
    // Fits itself to the bottom of its parent's client area.
    virtual void fitToParent() = 0;
    virtual void setParts(int count, const int* rightEdges) = 0;
    virtual bool partRect(int part, UiNativeRect* rect) = 0;
    virtual bool setPartText(int part, const WChar* text) = 0;
    virtual void setSizeGrip(bool grip) = 0;

protected:
    ~PiUiNativeStatus() = default;
};

// Items are texts with a 32-bit value each; a list box keeps them sorted, a combo box in order.
class PiUiNativeList : public PiUiNativeControl
{
public:
    // The new item's index.
    virtual int addItem(const WChar* text) = 0;
    virtual void setItemData(int index, u32 data) = 0;
    virtual u32 itemData(int index) = 0;
    virtual void removeItem(int index) = 0;
    virtual void removeAll() = 0;
    virtual int count() = 0;
    // The current item (-1 when none).
    virtual int current() = 0;
    virtual void setCurrent(int index) = 0;
    // Extended selection: every item is selected or not (index -1: all).
    virtual bool isSelected(int index) = 0;
    virtual void setSelected(int index, bool selected) = 0;
    virtual int selectedCount() = 0;
    virtual bool itemRect(int index, UiNativeRect* rect) = 0;
    // A combo box's selection field (-1) or items; -1 on failure.
    virtual int itemHeight(int which) = 0;
    virtual void setItemHeight(int which, int height) = 0;

protected:
    ~PiUiNativeList() = default;
};

// Tabs carry the owner's 8 bytes of item data each.
class PiUiNativeTabs : public PiUiNativeControl
{
public:
    virtual void addTab(const WChar* text, u64 data) = 0;
    virtual int count() = 0;
    virtual u64 tabData(int index) = 0;
    virtual int tabText(int index, WChar* buffer, int capacity) = 0;
    virtual int current() = 0;
    virtual void setCurrent(int index) = 0;
    // The display area of a window rectangle (both in the parent's coordinates).
    virtual void displayArea(UiNativeRect* rect) = 0;
    // The colour the strip's background is erased with.
    virtual void setEraseColour(u32 rgb) = 0;

protected:
    ~PiUiNativeTabs() = default;
};

// A picture for the drag image: pixels 0xAARRGGBB (alpha 0 transparent), row after row.
struct UiNativeDragPicture
{
    int width = 0;
    int height = 0;
    std::vector<u32> pixels;
};

// The picture that follows the pointer during a drag (a frameless window above all others).
class PiUiNativeDragImage
{
public:
    // The pointer's screen position; the picture's hot spot sits there.
    virtual void moveTo(int x, int y) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PiUiNativeDragImage() = default;
};

// Items of a native tree: handles the tree gives out (0: none).
using UiNativeTreeItem = u64;

enum class UiNativeTreeRelation
{
    Root,
    Child,
    Next,
    Previous,
    Parent,
    Caret,
    FirstVisible,
    NextVisible,
    LastVisible,
};

// What a tree's WM_NOTIFY points at: the header, then the items (new and old selection, or the
// item concerned in itemNew), the key of a key-down, the text of an ended label edit (null when
// cancelled) and the pointer position in client coordinates of clicks and drag starts.
struct UiNativeTreeNotify : UiNativeNotify
{
    UiNativeTreeItem itemNew = 0;
    UiNativeTreeItem itemOld = 0;
    u32 key = 0;
    const WChar* text = nullptr;
    int x = 0;
    int y = 0;
};

inline UiNativeTreeNotify Win32TreeNotify(PiUiNativeControl* from, int id, s32 code, UiNativeTreeItem itemNew,
                                          UiNativeTreeItem itemOld = 0, u32 key = 0, const WChar* text = nullptr,
                                          int x = 0, int y = 0)
{
    UiNativeTreeNotify n;
    n.from = from;
    n.idFrom = static_cast<u32>(id);
    n.code = code;
    n.itemNew = itemNew;
    n.itemOld = itemOld;
    n.key = key;
    n.text = text;
    n.x = x;
    n.y = y;
    return n;
}

class PixWin32UiImageList;

// A tree of labelled items with a 64-bit value each, optional images and check boxes (state
// image 1 the empty box, 2 the checked one, 0 none).
class PiUiNativeTree : public PiUiNativeControl
{
public:
    // Under parent (0: at the root) after the sibling after (0: first); images -1: none.
    virtual UiNativeTreeItem insertItem(UiNativeTreeItem parent, UiNativeTreeItem after, const WChar* text, int image,
                                        int selectedImage, u64 data) = 0;
    // With its children; 0 deletes every item.
    virtual void deleteItem(UiNativeTreeItem item) = 0;
    // Root, Caret and FirstVisible ignore item; Child of 0 is the first root item.
    virtual UiNativeTreeItem relative(UiNativeTreeItem item, UiNativeTreeRelation relation) = 0;
    virtual u64 itemData(UiNativeTreeItem item) = 0;
    virtual bool isExpanded(UiNativeTreeItem item) = 0;
    virtual void expand(UiNativeTreeItem item, bool expand) = 0;
    // Makes item the selected one (reported as a selection change), scrolled to the top when
    // asked.
    virtual void selectItem(UiNativeTreeItem item, bool scrollToTop) = 0;
    virtual void setStateImage(UiNativeTreeItem item, int state) = 0;
    virtual int stateImage(UiNativeTreeItem item) = 0;
    virtual void setItemImages(UiNativeTreeItem item, int image, int selectedImage) = 0;
    virtual void setItemText(UiNativeTreeItem item, const WChar* text) = 0;
    virtual int itemText(UiNativeTreeItem item, WChar* buffer, int capacity) = 0;
    // Opens the label editor on item, taking at most maxUnits.
    virtual void editLabel(UiNativeTreeItem item, int maxUnits) = 0;
    // The item's whole row in client coordinates; false when it is not shown.
    virtual bool itemRect(UiNativeTreeItem item, UiNativeRect* rect) = 0;
    // The item at a client point (0: none), and whether the point is on its check box.
    virtual UiNativeTreeItem hitTest(int x, int y, bool* onStateImage) = 0;
    virtual UiNativeRect clientArea() = 0;
    // A line between items before or after item (0: none); the drop target item in the given
    // colours (0: none).
    virtual void setInsertMark(UiNativeTreeItem item, bool after) = 0;
    virtual void setDropHighlight(UiNativeTreeItem item, u32 backgroundRgb, u32 textRgb) = 0;
    virtual void scrollLine(bool down) = 0;
    virtual void setImageLists(PixWin32UiImageList* normal, PixWin32UiImageList* state) = 0;
    virtual void setColours(u32 textRgb, u32 backgroundRgb) = 0;
    // A repeating timer reported as ControlTimer notifications; 0 stops it.
    virtual void setTimer(int milliseconds) = 0;
    // The item's row as the drag image; false when it is not shown.
    virtual bool dragPicture(UiNativeTreeItem item, UiNativeDragPicture* picture) = 0;

protected:
    ~PiUiNativeTree() = default;
};

// What a list view's WM_NOTIFY points at: the item index concerned (-1: none), the key of a
// key-down, the text of an ended label edit (null when cancelled), a point in client coordinates.
struct UiNativeListNotify : UiNativeNotify
{
    int index = -1;
    u32 key = 0;
    const WChar* text = nullptr;
    int x = 0;
    int y = 0;
};

inline UiNativeListNotify Win32ListNotify(PiUiNativeControl* from, int id, s32 code, int index, u32 key = 0,
                                          const WChar* text = nullptr, int x = 0, int y = 0)
{
    UiNativeListNotify n;
    n.from = from;
    n.idFrom = static_cast<u32>(id);
    n.code = code;
    n.index = index;
    n.key = key;
    n.text = text;
    n.x = x;
    n.y = y;
    return n;
}

// A one-column list of labelled items with a 64-bit value each, multiple selection, optional
// images, and optional owner drawing (each item asked for with WM_DRAWITEM, Win32OdtListView).
class PiUiNativeListView : public PiUiNativeControl
{
public:
    // At index (count or more: at the end); the index it got. image -1: none.
    virtual int insertItem(int index, const WChar* text, int image, u64 value) = 0;
    virtual void removeItem(int index) = 0;
    virtual void removeAll() = 0;
    virtual int count() = 0;
    virtual u64 itemValue(int index) = 0;
    virtual int itemImage(int index) = 0;
    virtual void setItemText(int index, const WChar* text) = 0;
    virtual int itemText(int index, WChar* buffer, int capacity) = 0;
    virtual bool isSelected(int index) = 0;
    virtual void setSelected(int index, bool selected) = 0;
    virtual int selectedCount() = 0;
    // The item with the focus (-1: none).
    virtual int focusedIndex() = 0;
    virtual int topIndex() = 0;
    virtual int countPerPage() = 0;
    // The item's row in client coordinates; false for an index out of range.
    virtual bool itemRect(int index, UiNativeRect* rect) = 0;
    // The item at a client point, or -1.
    virtual int hitTest(int x, int y) = 0;
    virtual UiNativeRect clientArea() = 0;
    virtual void scrollLine(bool down) = 0;
    // Reports LvnBeginLabelEdit, then opens the editor unless the answer is 1.
    virtual void editLabel(int index) = 0;
    // Set while LvnBeginLabelEdit is answered: the editor's limit, its pinned place (client
    // coordinates) and the characters it swallows.
    virtual void shapeLabelEditor(int maxUnits, int x, int y, const WChar* illegal) = 0;
    virtual void setOwnerDraw(bool ownerDraw, int itemHeight) = 0;
    virtual void setImageList(class PixWin32UiImageList* list) = 0;
    virtual void setColours(u32 textRgb, u32 backgroundRgb) = 0;
    // The line between items before index (-1: none), and the item highlighted as drop target.
    virtual void setInsertionMark(int index) = 0;
    virtual void setDropHighlight(int index) = 0;
    // A repeating timer reported as ControlTimer notifications; 0 stops it.
    virtual void setTimer(int milliseconds) = 0;
    // Reports ListSelectionPosted once the present events are handled.
    virtual void postSelectionCheck() = 0;
    // The item's row as the list draws it; false when it cannot.
    virtual bool dragPicture(int index, UiNativeDragPicture* picture) = 0;

protected:
    ~PiUiNativeListView() = default;
};
