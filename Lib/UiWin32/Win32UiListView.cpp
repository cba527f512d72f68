/*
 * Runs a native report list whose items the owner names by id, and handles label editing, owner
 * drawing and drag and drop for it. An id is the address of a heap record made in insertItem; the
 * native list stores it as the row's value and is the only place where the ids are kept. Native
 * events enter through onWin32Notify and the draw calls and go on to the user. A drag out runs
 * from beginDrag through redirected mouse messages to endDrag, while a drag in runs through
 * dragEnter, dragOver and then drop or dragLeave. The drag manager is made in startOperating,
 * ahead of the window from setListViewRunMode.
 */
#include "UiWin32/Win32UiListView.h"

#include "Font/FontFunctions.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiControlText.h"
#include "UiWin32/Win32UiDragImage.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>

namespace {
namespace S = Win32ControlStyle;
constexpr int ScrollUp = 1, ScrollDown = 2;
// Every list view's itemText answer.
WChar sItemText[Win32UiListView::ReadUnits + 1];

// A format-8 pixel (1-5-5-5) as 0xRRGGBB.
u32 RgbOf1555(u16 p)
{
    // Each 5-bit channel is scaled to 0..255 with integer division: 31 gives 255, 16 gives 131.
    // The top bit is ignored, so 0x7C00 becomes 0xFF0000.
    const u32 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
    return ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
}
}  // namespace

Win32UiControl* Win32UiListView::make()
{
    auto* view = ZAMTA_NEW_TAG("Win32UiListView", SystemNew, false) Win32UiListView;
    view->clearConfiguredState();
    return view;
}

// Gives the starting state that make relies on. In the index fields -1 means none: no drag, no
// drop target, no label being edited.
void Win32UiListView::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    user_ = nullptr;
    Win32CopyControlName(fontName_, sizeof fontName_, "Century Gothic");
    fontStyle_ = 1;
    fontHeight_ = 14;
    value_ = 1;
    textRgb_ = 0;
    backgroundRgb_ = 0xFFFFFF;
    antialias_ = false;
    font_ = 0;
    focusWanted_ = false;
    snapshot_.clear();
    readAt_ = 0;
    ownerDraw_ = false;
    dragIndex_ = -1;
    target_ = -1;
    onto_ = false;
    dragManager_ = nullptr;
    dragSource_ = nullptr;
    labelEditIndex_ = -1;
    scrollTimerRunning_ = false;
    scrollDirection_ = 0;
    illegal_.clear();
    imageList_ = nullptr;
    imageListFace_ = nullptr;
    createdStyle_ = 0;
}

PiUiNativeListView* Win32UiListView::list() { return static_cast<PiUiNativeListView*>(controlHandle()); }

void Win32UiListView::startOperating() { dragManager_ = Win32UiDragManager::make(nativeDesktop()); }

void Win32UiListView::stopOperating()
{
    // A running drag is ended first, while the drag manager and the window it works with still
    // exist.
    if (dragIndex_ >= 0)
        endDrag(false, 0, 0);
    leaveControlList();
    if (imageList_ != nullptr)
        imageList_->removeUiImageListUser(this);
    imageList_ = nullptr;
    imageListFace_ = nullptr;
    // The item records can be found only through the native list, so they are deleted before the
    // window is destroyed. The user may still get a selection change from this.
    removeAllItems();
    Win32UiDragManager::SinkGone(this);
    if (dragManager_ != nullptr) {
        // The drop target is withdrawn before the manager is deleted, as the manager is what
        // carries out the registration.
        if (list() != nullptr)
            dragManager_->registerDropTarget(list(), nullptr);
        dragManager_->deleteMe();
    }
    dragManager_ = nullptr;
    illegal_.clear();
    endSelectedIteration();
    releaseFont(&font_);
    destroyControlWindow("SysListView32");
}

void Win32UiListView::setListViewRunMode(RunMode mode)
{
    // The mode reaches the drag manager on each call, even when the window already exists and the
    // rest is skipped.
    controlRunMode_ = mode;
    if (dragManager_ != nullptr)
        dragManager_->setRunMode(mode);
    // The owner sets the mode once; a further call makes no second window.
    if (list() != nullptr)
        return;
    // LvsShareImageLists leaves the image list with its owner; without that style a Win32 list
    // view destroys the list along with itself.
    createdStyle_ = S::Child | S::Border | S::LvsReport | S::LvsShowSelAlways | S::LvsShareImageLists |
                    S::LvsEditLabels | S::LvsNoColumnHeader | (ownerDraw_ ? S::LvsOwnerDrawFixed : 0);
    PiUiNativeDesktop* desktop = nativeDesktop();
    PiUiNativeListView* made = desktop != nullptr ? desktop->newNativeListView(parentHandle(), createdStyle_) : nullptr;
    if (made == nullptr)
        return;
    noteControlWindowMade("SysListView32");
    // The handle is stored before the steps that look it up through list(), such as
    // applyImageList, which would otherwise do nothing.
    setControlHandle(made);
    made->setControlId(controlId());
    moveControl();
    made->setVisible(shown());
    if (ownerDraw_)
        made->setOwnerDraw(true, user_ != nullptr ? user_->itemHeight() : 0);
    applyImageList();
    if (dragManager_ != nullptr)
        dragManager_->registerDropTarget(made, this);
    // This font handle belongs to the control and is released in stopOperating.
    font_ = FontPlatformSpecificFontHandle(fontName_, fontStyle_, fontHeight_);
    made->setFont(font_);
    made->setColours(textRgb_, backgroundRgb_);
    if (focusWanted_)
        made->setFocus(true);
}

void Win32UiListView::setFontName(const char* name) { Win32CopyControlName(fontName_, sizeof fontName_, name); }

void Win32UiListView::setOwnerDraw(bool ownerDraw)
{
    // An existing window is told only about a real change. The row height comes from the user, or
    // is 0 when there is none.
    if (list() != nullptr && ownerDraw != ownerDraw_)
        list()->setOwnerDraw(ownerDraw, user_ != nullptr ? user_->itemHeight() : 0);
    ownerDraw_ = ownerDraw;
}

void Win32UiListView::setFocus(bool focus)
{
    if (controlRunMode_ == RunModeOperating && list() != nullptr)
        list()->setFocus(focus);
    else
        focusWanted_ = focus;
}

// --- Items ----------------------------------------------------------------------------------------

int Win32UiListView::indexOf(UiListViewItemId item)
{
    if (list() == nullptr || item == 0)
        return -1;
    const int n = list()->count();
    for (int i = 0; i < n; ++i) {
        if (list()->itemValue(i) == item)
            return i;
    }
    return -1;
}

Win32UiListView::ItemData* Win32UiListView::record(UiListViewItemId item)
{
    // The id is cast to a pointer only after it was found in the list, so the id of a removed item
    // gives null and its freed record is not read.
    return indexOf(item) >= 0 ? reinterpret_cast<ItemData*>(item) : nullptr;
}

// Returns the id of the new item, or 0 without a window. The row is placed before the given item,
// or at the end when before is 0 or unknown. The image number is dropped to -1 while no image list
// is set.
UiListViewItemId Win32UiListView::insertItem(UiListViewItemId before, const WChar* text, int image, int value)
{
    if (list() == nullptr)
        return 0;
    WChar cut[TextUnits + 1];
    Win32CopyControlText(cut, TextUnits + 1, text);
    const int at = before != 0 ? indexOf(before) : -1;
    auto* data = ZAMTA_NEW_TAG("Win32UiListViewItemData", SystemNew, false) ItemData{value};
    const auto id = reinterpret_cast<UiListViewItemId>(data);
    // Before an item not in the list: at the end.
    list()->insertItem(at >= 0 ? at : list()->count(), cut, imageList_ != nullptr ? image : -1, id);
    return id;
}

void Win32UiListView::removeItem(UiListViewItemId item)
{
    const int index = indexOf(item);
    if (index < 0)
        return;
    // The selection is read before the removal, since afterwards the same index names the
    // following row.
    const bool wasSelected = list()->isSelected(index);
    list()->removeItem(index);
    delete reinterpret_cast<ItemData*>(item);
    if (wasSelected && user_ != nullptr)
        user_->onSelectionChanged();
}

void Win32UiListView::removeAllItems()
{
    if (list() == nullptr)
        return;
    const bool anySelected = list()->selectedCount() > 0;
    const int n = list()->count();
    // The ids are collected before the list is emptied, because afterwards nothing would lead to
    // the records. The user is then told once for the whole removal, not once per item.
    std::vector<UiListViewItemId> gone;
    for (int i = 0; i < n; ++i)
        gone.push_back(list()->itemValue(i));
    list()->removeAll();
    for (UiListViewItemId id : gone)
        delete reinterpret_cast<ItemData*>(id);
    if (anySelected && user_ != nullptr)
        user_->onSelectionChanged();
}

int Win32UiListView::itemCount() { return list() != nullptr ? list()->count() : 0; }

UiListViewItemId Win32UiListView::itemAt(int index)
{
    return list() != nullptr && index >= 0 && index < list()->count() ? list()->itemValue(index) : 0;
}

// Gives 0 for an unknown item, which looks the same as a stored value of 0.
int Win32UiListView::itemValue(UiListViewItemId item)
{
    ItemData* data = record(item);
    return data != nullptr ? data->value : 0;
}

int Win32UiListView::itemImage(UiListViewItemId item)
{
    const int index = indexOf(item);
    return index >= 0 && imageList_ != nullptr ? list()->itemImage(index) : 0;
}

void Win32UiListView::setItemText(UiListViewItemId item, const WChar* text)
{
    const int index = indexOf(item);
    if (index < 0)
        return;
    WChar cut[TextUnits + 1];
    Win32CopyControlText(cut, TextUnits + 1, text);
    list()->setItemText(index, cut);
}

// The answer sits in one buffer shared by the list views, so it must be copied before the next
// call. An unknown item gives an empty text.
const WChar* Win32UiListView::itemText(UiListViewItemId item)
{
    const int index = indexOf(item);
    sItemText[0] = 0;
    if (index >= 0)
        list()->itemText(index, sItemText, ReadUnits + 1);
    return sItemText;
}

void Win32UiListView::editItemLabel(UiListViewItemId item)
{
    const int index = indexOf(item);
    if (index >= 0)
        list()->editLabel(index);
}

// Keeps its own copy, which is handed to the label editor when an edit starts in an owner-drawn
// list. Null means no characters are barred.
void Win32UiListView::setIllegalCharacters(const WChar* characters)
{
    illegal_ = characters != nullptr ? std::u16string(characters) : std::u16string();
}

// --- Selection ------------------------------------------------------------------------------------

int Win32UiListView::selectedCount() { return list() != nullptr ? list()->selectedCount() : 0; }

UiListViewItemId Win32UiListView::nthSelected(int n)
{
    const int count = itemCount();
    for (int i = 0; i < count && n >= 0; ++i) {
        // n goes down only on selected rows: with rows 2 and 5 selected and n = 1, row 2 lowers it
        // to 0 and row 5 is returned. A negative n ends the loop at once.
        if (list()->isSelected(i) && n-- == 0)
            return list()->itemValue(i);
    }
    return 0;
}

// Records ids and not rows, so the walk goes on correctly when rows move. An item removed
// meanwhile is still handed out, but the calls that take an id treat it as not found.
void Win32UiListView::beginSelectedIteration()
{
    snapshot_.clear();
    readAt_ = 0;
    const int count = itemCount();
    for (int i = 0; i < count; ++i) {
        if (list()->isSelected(i))
            snapshot_.push_back(list()->itemValue(i));
    }
}

UiListViewItemId Win32UiListView::nextSelected() { return readAt_ < snapshot_.size() ? snapshot_[readAt_++] : 0; }

void Win32UiListView::endSelectedIteration()
{
    snapshot_.clear();
    snapshot_.shrink_to_fit();
    readAt_ = 0;
}

void Win32UiListView::clearSelection()
{
    const int count = itemCount();
    for (int i = 0; i < count; ++i) {
        if (list()->isSelected(i))
            list()->setSelected(i, false);
    }
}

void Win32UiListView::selectItemAt(int index)
{
    if (list() != nullptr && index >= 0 && index < list()->count())
        list()->setSelected(index, true);
}

// --- Image list -----------------------------------------------------------------------------------

void Win32UiListView::setImageList(PixUiImageList* imageList)
{
    // This view leaves the old list before joining the new one, so it hears from one image list at
    // a time.
    if (imageList_ != nullptr)
        imageList_->removeUiImageListUser(this);
    imageList_ = imageList;
    imageListFace_ = nullptr;
    if (imageList != nullptr) {
        imageList->addUiImageListUser(this);
        // The native control needs the Win32 face of the image list. A list that does not offer it
        // leaves the face null, and the control then gets no images.
        imageListFace_ =
            static_cast<PixWin32UiImageList*>(imageList->queryInterface(StringId(PixWin32UiImageListName), -1));
    }
    // Before the control operates the list is only remembered; setListViewRunMode applies it once
    // the window is there.
    if (controlRunMode_ == RunModeOperating)
        applyImageList();
}

void Win32UiListView::applyImageList()
{
    if (list() != nullptr)
        list()->setImageList(imageListFace_);
}

// --- Notifications and drawing --------------------------------------------------------------------

s64 Win32UiListView::onWin32Notify(UiNativeNotify* notify)
{
    if (list() == nullptr)
        return 0;
    // The timer is dealt with before the cast below, which assumes a list notification.
    if (notify->code == Win32Notify::ControlTimer) {
        onScrollTick();
        return 0;
    }
    auto* n = static_cast<UiNativeListNotify*>(notify);
    switch (n->code) {
    case Win32Notify::ListSelectionPosted:
        if (user_ != nullptr)
            user_->onSelectionChanged();
        return 1;
    case Win32Notify::LvnKeyDown:
        if (n->key == Vk::Escape) {
            if (dragIndex_ >= 0)
                endDrag(false, 0, 0);
        } else if (n->key == Vk::Prior || n->key == Vk::Next || n->key == Vk::Up || n->key == Vk::Down) {
            // The key arrives before the list has moved the selection, so a check is posted and
            // comes back as ListSelectionPosted, when the user is told.
            list()->postSelectionCheck();
        } else if (n->key == Vk::Delete) {
            if (user_ != nullptr)
                user_->onDeletePressed();
        } else if (n->key == Vk::F1 + 1) {  // F2
            // F2 edits the focused row; with no focused row nothing happens.
            const int focused = list()->focusedIndex();
            if (focused >= 0)
                list()->editLabel(focused);
        }
        return 0;
    case Win32Notify::NmClick:
    case Win32Notify::LvnItemActivate:
        if (user_ != nullptr)
            user_->onSelectionChanged();
        return 0;
    case Win32Notify::NmDblClk:
        if (user_ != nullptr)
            user_->onItemDoubleClicked(itemAt(n->index));
        return 0;
    case Win32Notify::LvnBeginDrag:
        beginDrag(n->index, n->x, n->y);
        return 0;
    case Win32Notify::LvnBeginLabelEdit: {
        const UiListViewItemId item = itemAt(n->index);
        // Answering 1 refuses the edit, as LVN_BEGINLABELEDIT defines; 0 lets it go ahead.
        if (user_ == nullptr || !user_->canEditLabel(item))
            return 1;
        // Remembered so that onWin32DrawItem leaves out the name of this row while the editor
        // covers it.
        labelEditIndex_ = n->index;
        if (ownerDraw_) {
            UiNativeRect r;
            list()->itemRect(n->index, &r);
            // The editor starts at the row's top left corner unless the user moves it through x
            // and y.
            int x = r.left, y = r.top;
            user_->placeLabelEditor(item, r.left, r.top, r.right - r.left, r.bottom - r.top, &x, &y);
            list()->shapeLabelEditor(ReadUnits, x, y, illegal_.c_str());
        }
        return 0;
    }
    case Win32Notify::LvnEndLabelEdit: {
        labelEditIndex_ = -1;
        // A null text means the edit was cancelled. Otherwise the user decides: 1 accepts the new
        // label, 0 keeps the old one.
        if (user_ == nullptr || n->text == nullptr)
            return 0;
        WChar text[ReadUnits + 1];
        Win32CopyControlText(text, ReadUnits + 1, n->text);
        return user_->onLabelEdited(itemAt(n->index), text) ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Renders one owner-drawn row as a picture with alpha. The user draws it twice, once in colour and
// once as a mask, and the two are merged pixel by pixel. False when the row has no rectangle or a
// raster cannot be made.
bool Win32UiListView::drawnPicture(int index, UiNativeDragPicture* picture)
{
    UiNativeRect r;
    if (user_ == nullptr || !list()->itemRect(index, &r))
        return false;
    const int w = r.right - r.left, h = r.bottom - r.top;
    GrasterDesc colour, mask;
    colour.width = mask.width = w;
    colour.height = mask.height = h;
    std::vector<u8> colourPixels, maskPixels;
    if (!CreateDibSectionForRaster(colour, colourPixels) || !CreateDibSectionForRaster(mask, maskPixels))
        return false;
    const UiListViewItemId item = itemAt(index);
    const u32 flags = UiListViewDrawItemFlagsDrawItemName | UiListViewDrawItemFlagsWindowHasFocus;
    user_->drawListViewItem(&colour, item, flags);
    user_->drawListViewItem(&mask, item, flags | UiListViewDrawItemFlagsDrawMask);
    picture->width = w;
    picture->height = h;
    picture->pixels.assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const auto* c = reinterpret_cast<const u16*>(colour.data + y * colour.stride);
        const auto* m = reinterpret_cast<const u16*>(mask.data + y * mask.stride);
        for (int x = 0; x < w; ++x) {
            // The mask is white where the picture is transparent.
            if ((RgbOf1555(m[x]) & 0xFFFFFF) != 0xFFFFFF)
                picture->pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | RgbOf1555(c[x]);
        }
    }
    return true;
}

// The user draws the row into a 16-bit raster, which is widened to 32 bits and painted in one
// step. False means the row was not drawn here.
bool Win32UiListView::onWin32DrawItem(UiNativeDrawItem* item)
{
    if (!ownerDraw_ || user_ == nullptr || list() == nullptr || item->deviceContext == nullptr)
        return false;
    const int index = static_cast<int>(item->itemId);
    const int w = item->rect.right - item->rect.left, h = item->rect.bottom - item->rect.top;
    GrasterDesc raster;
    raster.width = w;
    raster.height = h;
    std::vector<u8> pixels;
    if (!CreateDibSectionForRaster(raster, pixels))
        return false;
    const bool hasFocus = list()->hasFocus();
    u32 flags = 0;
    if (index != labelEditIndex_)
        flags |= UiListViewDrawItemFlagsDrawItemName;
    if ((item->itemState & Win32OdsSelected) != 0)
        flags |= UiListViewDrawItemFlagsItemSelected;
    if (hasFocus)
        flags |= UiListViewDrawItemFlagsWindowHasFocus;
    if (antialias_)
        flags |= UiListViewDrawItemFlagsAntialiasAllowed;
    user_->drawListViewItem(&raster, itemAt(index), flags);
    std::vector<u32> rgb(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const u16*>(raster.data + y * raster.stride);
        for (int x = 0; x < w; ++x)
            rgb[static_cast<size_t>(y) * w + x] = RgbOf1555(row[x]);
    }
    auto* painter = static_cast<PiUiNativePainter*>(item->deviceContext);
    painter->drawImage(item->rect.left, item->rect.top, w, h, rgb.data());
    // The focus frame goes on last, over the finished picture, and only while the list itself has
    // the focus.
    if ((item->itemState & Win32OdsFocus) != 0 && hasFocus)
        painter->drawFocusRect(item->rect);
    return true;
}

bool Win32UiListView::onWin32MeasureItem(UiNativeMeasureItem* item)
{
    if (user_ == nullptr)
        return false;
    // Negative heights are raised to 0 before the cast; -1 would otherwise turn into 4294967295.
    item->itemHeight = static_cast<u32>(std::max(0, user_->itemHeight()));
    return true;
}

// --- Dragging out ---------------------------------------------------------------------------------

void Win32UiListView::beginDrag(int index, int x, int y)
{
    // A second drag is refused while one runs, because dragIndex_ holds a single item.
    if (index < 0 || dragManager_ == nullptr || dragIndex_ >= 0)
        return;
    dragIndex_ = index;
    list()->setFocus(true);
    // The picture: the selected items on the page, each at its place in their union.
    const int top = list()->topIndex();
    // One row beyond the page count is included, for a last row that is only partly visible.
    const int end = std::min(list()->count(), top + list()->countPerPage() + 1);
    UiNativeRect all{0, 0, 0, 0};
    bool any = false;
    for (int i = top; i < end; ++i) {
        UiNativeRect r;
        if (!list()->isSelected(i) || !list()->itemRect(i, &r))
            continue;
        // The first rectangle replaces the zero one; joining it to 0,0,0,0 would stretch the union
        // to the origin.
        if (!any)
            all = r;
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
        any = true;
    }
    UiNativeDragPicture picture;
    if (any) {
        picture.width = all.right - all.left;
        picture.height = all.bottom - all.top;
        // Zero pixels are transparent, so gaps between selected rows stay clear. Rows at 20..40
        // and 60..80 give a picture 60 high, with the second row starting at 40.
        picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
        for (int i = top; i < end; ++i) {
            UiNativeRect r;
            UiNativeDragPicture one;
            if (!list()->isSelected(i) || !list()->itemRect(i, &r))
                continue;
            if (!(ownerDraw_ ? drawnPicture(i, &one) : list()->dragPicture(i, &one)))
                continue;
            for (int py = 0; py < one.height; ++py) {
                const int ty = r.top - all.top + py;
                for (int px = 0; px < one.width; ++px) {
                    const int tx = r.left - all.left + px;
                    if (tx >= 0 && ty >= 0 && tx < picture.width && ty < picture.height)
                        picture.pixels[static_cast<size_t>(ty) * picture.width + tx] =
                            one.pixels[static_cast<size_t>(py) * one.width + px];
                }
            }
        }
    }
    // Passes the pointer's offset within the picture as well as its position in the list: a press
    // at y = 65 on a picture whose top is 20 gives 45.
    dragManager_->beginDrag(this, this, std::move(picture), x - all.left, y - all.top, x, y);
    // From here on the parent's mouse messages reach onRedirectedMouseMessage, until endDrag
    // switches this off.
    redirectParentMouse(true);
}

s64 Win32UiListView::onRedirectedMouseMessage(u32 message, u64, int x, int y)
{
    if (dragIndex_ < 0)
        return 0;
    if (message == Win32Msg::MouseMove)
        dragManager_->dragMove(x, y);
    else if (message == Win32Msg::LButtonUp)
        endDrag(true, x, y);
    return 0;
}

// Needs a drag begun by beginDrag, which guarantees the drag manager. drop tells whether the items
// are to be dropped at x, y or the drag abandoned.
void Win32UiListView::endDrag(bool drop, int x, int y)
{
    dragManager_->endDrag(drop, x, y);
    // Cleared only after the manager has ended the drag, because dragFinished uses it to name the
    // dragged item.
    dragIndex_ = -1;
    redirectParentMouse(false);
    setScrollTimer(false);
}

PixUiDragImageDisplay* Win32UiListView::dragImageFace()
{
    return dragManager_ != nullptr ? dragManager_->dragImageFace() : nullptr;
}

UiDropDescription Win32UiListView::describeDrop(u64 targetItem, int flag, int onto)
{
    return user_ != nullptr ? user_->describeDrop(targetItem, flag, onto != 0) : nullptr;
}

void Win32UiListView::dragFinished(int result)
{
    if (user_ != nullptr)
        user_->onDragFinished(itemAt(dragIndex_), result);
}

// --- Dropping in ----------------------------------------------------------------------------------

int Win32UiListView::insertionIndex(int, int y)
{
    const int count = list()->count();
    const int top = list()->topIndex();
    UiNativeRect r;
    const int h = list()->itemRect(top, &r) ? r.bottom - r.top : 0;
    if (h <= 0)
        return count;
    // Adding half a row rounds to the nearest gap between rows. With rows 20 high and row 5 on
    // top, y = 27 gives 6 and y = 32 gives 7. The item count is the upper limit and means the end
    // of the list.
    return std::min(count, (y + h / 2) / h + top);
}

bool Win32UiListView::dropOnTest(int x, int y)
{
    const int index = insertionIndex(x, y);
    UiNativeRect r;
    if (!list()->itemRect(index, &r) || user_ == nullptr || dragSource_ == nullptr)
        return false;
    const int q = (r.bottom - r.top) / 4;
    if (y < r.top + q || y > r.bottom - q)
        return false;
    return user_->canDrop(dragSource_->describeDrop(itemAt(index), UiDropActionMove, 1));
}

int Win32UiListView::dragEnter(PixUiDragSource* source, int x, int y, int flag)
{
    onto_ = false;
    // Stored before dragOver runs, which asks the source for its description and drag image.
    dragSource_ = source;
    return dragOver(x, y, flag);
}

int Win32UiListView::dragOver(int x, int y, int flag)
{
    PiUiNativeListView* l = list();
    if (l == nullptr)
        return 0;
    const bool onto = dropOnTest(x, y);
    const UiNativeRect client = l->clientArea();
    int target = -1;
    int direction = 0;
    if (x < client.left || x >= client.right) {
        target = -1;
    } else if (y < client.top + EdgeBand && l->topIndex() > 0) {
        direction = ScrollUp;
    } else if (y > client.bottom - EdgeBand && l->topIndex() + l->countPerPage() < l->count()) {
        direction = ScrollDown;
    } else {
        target = insertionIndex(x, y);
    }
    scrollDirection_ = direction;
    setScrollTimer(direction != 0);
    // Marks and repainting are touched only when the target changes. The drag image is hidden
    // meanwhile, so the list is not repainted underneath it.
    if (target != target_ || onto != onto_) {
        PixUiDragImageDisplay* image = dragSource_ != nullptr ? dragSource_->dragImageFace() : nullptr;
        if (image != nullptr)
            image->showDragImage(false);
        // Shows one kind of mark at a time: target 3 gives an insertion mark at 3 for a drop
        // between rows, or none there and a highlight on row 3 for a drop onto it.
        l->setInsertionMark(onto || target < 0 ? -1 : target);
        // The highlight marks the target only while the drop goes onto it.
        l->setDropHighlight(onto ? target : -1);
        target_ = target;
        onto_ = onto;
        l->repaint();
        if (image != nullptr)
            image->showDragImage(true);
    }
    if (user_ == nullptr || target_ == 0)
        return flag & 1;
    if (dragSource_ == nullptr)
        return 0;
    return user_->canDrop(dragSource_->describeDrop(itemAt(target_), flag, 0)) ? flag : 0;
}

// Takes back all traces of the drag, including the scroll timer, and forgets the source, which is
// not used after this point.
void Win32UiListView::dragLeave()
{
    if (list() != nullptr) {
        list()->setInsertionMark(-1);
        list()->setDropHighlight(-1);
    }
    target_ = -1;
    onto_ = false;
    setScrollTimer(false);
    dragSource_ = nullptr;
}

int Win32UiListView::drop(PixUiDragSource* source, int flag, int x, int y)
{
    if (user_ == nullptr || source == nullptr || list() == nullptr)
        return 0;
    // The target is the one dragOver last settled on. The user is asked again here, before
    // anything is handed over.
    if (!user_->canDrop(source->describeDrop(itemAt(target_), flag, 0)))
        return 0;
    const bool onto = dropOnTest(x, y);
    return user_->dropItems(source->describeDrop(itemAt(target_), flag, onto ? 1 : 0));
}

void Win32UiListView::setScrollTimer(bool run)
{
    // dragOver calls this on each pointer move, so an unchanged state is not passed on to the
    // native timer.
    if (run == scrollTimerRunning_)
        return;
    scrollTimerRunning_ = run;
    if (list() != nullptr)
        list()->setTimer(run ? ScrollMilliseconds : 0);
}

void Win32UiListView::onScrollTick()
{
    // A tick that arrives after the timer was stopped is ignored.
    if (!scrollTimerRunning_)
        return;
    PixUiDragImageDisplay* image = dragSource_ != nullptr ? dragSource_->dragImageFace() : nullptr;
    if (image != nullptr)
        image->showDragImage(false);
    // True scrolls down, false up. dragOver sets the direction before it starts the timer.
    list()->scrollLine(scrollDirection_ == ScrollDown);
    list()->repaint();
    if (image != nullptr)
        image->showDragImage(true);
}
