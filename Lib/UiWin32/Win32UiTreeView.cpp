/*
 * Puts a native tree view behind the control interface and lets its items be dragged and dropped.
 * Settings are collected first; the first setTreeViewRunMode call makes the window and applies
 * them, and until then the item calls do nothing or give default answers. Native notifications
 * arrive in onWin32Notify, which asks or tells the user object, starts drags and queues check box
 * work for onEvent. A drag runs through the drag manager, which knows the tree both as source and
 * as sink, so the drag fields serve both roles. stopOperating undoes these registrations before
 * the window goes.
 */
#include "UiWin32/Win32UiTreeView.h"

#include "Font/FontFunctions.h"
#include "TimeApi/PiTimeClock.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiControlText.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>

namespace {
namespace S = Win32ControlStyle;
using R = UiNativeTreeRelation;
// Values of insertPosition_; 0 means no insert mark.
constexpr int InsertBefore = 1, InsertAfter = 2;
// Values of scrollDirection_; 0 means the pointer asks for no scrolling.
constexpr int ScrollUp = 1, ScrollDown = 2;
// Every tree view's itemText answer.
WChar sItemText[Win32UiTreeView::TextUnits + 1];
}  // namespace

Win32UiControl* Win32UiTreeView::make()
{
    auto* tree = ZAMTA_NEW_TAG("Win32UiTreeView", SystemNew, false) Win32UiTreeView;
    tree->clearConfiguredState();
    return tree;
}

void Win32UiTreeView::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    checkBoxes_ = false;
    user_ = nullptr;
    Win32CopyControlName(fontName_, sizeof fontName_, "Century Gothic");
    fontAttributes_ = 1;
    fontPointSize_ = 14;
    fontAlignment_ = 1;
    textRgb_ = 0;
    backgroundRgb_ = 0xFFFFFF;
    antiAlias_ = false;
    font_ = 0;
    focusRequested_ = false;
    imageList_ = stateImageList_ = nullptr;
    imageListFace_ = stateImageListFace_ = nullptr;
    dragItem_ = 0;
    dragManager_ = nullptr;
    dragSource_ = nullptr;
    eventQueue_ = nullptr;
    pendingChecks_.clear();
    insertPosition_ = 0;
    insertItem_ = dropItem_ = 0;
    scrollDirection_ = 0;
    scrollTimerRunning_ = false;
    createdStyle_ = 0;
}

PiUiNativeTree* Win32UiTreeView::tree() { return static_cast<PiUiNativeTree*>(controlHandle()); }

// Has to run before setTreeViewRunMode, which registers the drop target with the drag manager made
// here. It also switches check boxes off, so setCheckBoxes counts only after this call.
void Win32UiTreeView::startOperating()
{
    dragManager_ = Win32UiDragManager::make(nativeDesktop());
    eventQueue_ = DefaultEventQueue();
    checkBoxes_ = false;
}

void Win32UiTreeView::stopOperating()
{
    // A running drag is ended while the drag manager and the window still exist, since endDrag
    // uses both.
    if (dragItem_ != 0)
        endDrag(false, 0, 0);
    leaveControlList();
    // A queued check event names this object as its handler, so it must not fire once the control
    // is gone.
    for (const PendingCheck& check : pendingChecks_) {
        if (eventQueue_ != nullptr)
            eventQueue_->removeEvent(check.eventId);
    }
    pendingChecks_.clear();
    pendingChecks_.shrink_to_fit();
    // Joining null just leaves the lists, so they stop calling onImageListChanged on this object.
    joinImageList(&imageList_, &imageListFace_, nullptr);
    joinImageList(&stateImageList_, &stateImageListFace_, nullptr);
    withdrawKeySink();
    Win32UiDragManager::SinkGone(this);
    if (dragManager_ != nullptr) {
        // The drop target is withdrawn while its window handle is still valid.
        if (tree() != nullptr)
            dragManager_->registerDropTarget(tree(), nullptr);
        dragManager_->deleteMe();
    }
    dragManager_ = nullptr;
    releaseFont(&font_);
    destroyControlWindow("SysTreeView32");
}

// Makes the window on the first call from the settings stored so far. Style, font and colours are
// read at this point only: changing them later alters the fields but not the existing window. If
// the window cannot be made, a later call tries again.
void Win32UiTreeView::setTreeViewRunMode(RunMode mode)
{
    controlRunMode_ = mode;
    if (dragManager_ != nullptr)
        dragManager_->setRunMode(mode);
    // Whatever the mode, the first call makes the window; a further call makes no second one.
    if (tree() != nullptr)
        return;
    // The check box style is fixed here, which is why setCheckBoxes has to come earlier.
    createdStyle_ = S::Child | S::Border | S::VScroll | S::HScroll | S::TvsHasButtons | S::TvsHasLines |
                    S::TvsLinesAtRoot | S::TvsEditLabels | S::TvsShowSelAlways | S::TvsNoToolTips |
                    (checkBoxes_ ? S::TvsCheckBoxes : 0);
    PiUiNativeDesktop* desktop = nativeDesktop();
    PiUiNativeTree* made = desktop != nullptr ? desktop->newNativeTree(parentHandle(), createdStyle_) : nullptr;
    if (made == nullptr)
        return;
    noteControlWindowMade("SysTreeView32");
    setControlHandle(made);
    made->setControlId(controlId());
    moveControl();
    made->setVisible(shown());
    // Lists set before the window existed were merely stored, so they are handed over now.
    applyImageLists();
    if (dragManager_ != nullptr)
        dragManager_->registerDropTarget(made, this);
    registerKeySink(this);
    made->setAcceleratorSink(this);
    font_ = FontPlatformSpecificFontHandle(fontName_, fontAttributes_, fontPointSize_);
    made->setFont(font_);
    made->setColours(textRgb_, backgroundRgb_);
    if (focusRequested_)
        made->setFocus(true);
}

void Win32UiTreeView::setFontName(const char* name) { Win32CopyControlName(fontName_, sizeof fontName_, name); }

// --- Items ----------------------------------------------------------------------------------------

UiTreeViewItemId Win32UiTreeView::insertItem(const WChar* text, int image, int selectedImage, UiTreeViewItemId parent,
                                             int itemData, UiTreeViewItemId insertAfter)
{
    // Nothing is remembered for later: without a window the item is not inserted and 0 comes back.
    if (tree() == nullptr)
        return 0;
    WChar cut[TextUnits + 1];
    Win32CopyControlText(cut, TextUnits + 1, text);
    const bool images = imageList_ != nullptr;
    // The int passes through u32 so that its sign is not spread over 64 bits: -1 is stored as
    // 0xFFFFFFFF, and itemData turns that back into -1. Without an image list both image numbers
    // become -1.
    return tree()->insertItem(parent, insertAfter, cut, images ? image : -1, images ? selectedImage : -1,
                              static_cast<u64>(static_cast<u32>(itemData)));
}

void Win32UiTreeView::deleteItem(UiTreeViewItemId item)
{
    // Item 0 is refused because the native call takes 0 as the whole tree, which is what
    // deleteAllItems uses.
    if (tree() != nullptr && item != 0)
        tree()->deleteItem(item);
}

void Win32UiTreeView::deleteAllItems()
{
    if (tree() != nullptr)
        tree()->deleteItem(0);
}

// Unlike the sibling and parent queries this one lets item 0 through, which asks for the first
// top-level item.
UiTreeViewItemId Win32UiTreeView::firstChild(UiTreeViewItemId item)
{
    return tree() != nullptr ? tree()->relative(item, R::Child) : 0;
}
UiTreeViewItemId Win32UiTreeView::nextSibling(UiTreeViewItemId item)
{
    return tree() != nullptr && item != 0 ? tree()->relative(item, R::Next) : 0;
}
UiTreeViewItemId Win32UiTreeView::previousSibling(UiTreeViewItemId item)
{
    return tree() != nullptr && item != 0 ? tree()->relative(item, R::Previous) : 0;
}
UiTreeViewItemId Win32UiTreeView::parentItem(UiTreeViewItemId item)
{
    return tree() != nullptr && item != 0 ? tree()->relative(item, R::Parent) : 0;
}
UiTreeViewItemId Win32UiTreeView::rootItem() { return tree() != nullptr ? tree()->relative(0, R::Root) : 0; }

int Win32UiTreeView::itemData(UiTreeViewItemId item)
{
    // Without a window or an item the answer is 0, which cannot be told from a stored 0.
    return tree() != nullptr && item != 0 ? static_cast<int>(static_cast<u32>(tree()->itemData(item))) : 0;
}

bool Win32UiTreeView::itemExpanded(UiTreeViewItemId item)
{
    return tree() != nullptr && item != 0 && tree()->isExpanded(item);
}

UiTreeViewItemId Win32UiTreeView::selectedItem() { return tree() != nullptr ? tree()->relative(0, R::Caret) : 0; }

void Win32UiTreeView::selectItem(UiTreeViewItemId item)
{
    if (tree() != nullptr)
        tree()->selectItem(item, true);
}

void Win32UiTreeView::expandItem(UiTreeViewItemId item, bool expand)
{
    if (tree() != nullptr)
        tree()->expand(item, expand);
}

void Win32UiTreeView::setItemCheckBox(UiTreeViewItemId item, bool shown)
{
    // State image 1 is the empty box and 0 is no box, so showing a box also leaves it unchecked.
    if (tree() != nullptr && item != 0)
        tree()->setStateImage(item, shown ? 1 : 0);
}

bool Win32UiTreeView::itemChecked(UiTreeViewItemId item)
{
    // Only the empty box reads unchecked: items without a box count as checked.
    return tree() == nullptr || item == 0 || tree()->stateImage(item) != 1;
}

void Win32UiTreeView::setItemImages(UiTreeViewItemId item, int image, int selectedImage)
{
    // Without an image list the numbers would refer to nothing, so the call is dropped.
    if (tree() != nullptr && item != 0 && imageList_ != nullptr)
        tree()->setItemImages(item, image, selectedImage);
}

void Win32UiTreeView::setItemText(UiTreeViewItemId item, const WChar* text)
{
    if (tree() == nullptr || item == 0)
        return;
    WChar cut[TextUnits + 1];
    Win32CopyControlText(cut, TextUnits + 1, text);
    tree()->setItemText(item, cut);
}

const WChar* Win32UiTreeView::itemText(UiTreeViewItemId item)
{
    if (item == 0)
        return nullptr;
    // Text is fetched into a larger buffer and then cut to TextUnits. It starts zeroed, so an item
    // asked for without a window gives an empty text, not null.
    WChar fetched[96] = {};
    if (tree() != nullptr)
        tree()->itemText(item, fetched, 96);
    Win32CopyControlText(sItemText, TextUnits + 1, fetched);
    return sItemText;
}

void Win32UiTreeView::editItemLabel(UiTreeViewItemId item)
{
    if (tree() != nullptr && item != 0)
        tree()->editLabel(item, TextUnits);
}

// Before the window exists the wish is stored, and setTreeViewRunMode carries it out.
void Win32UiTreeView::setKeyboardFocus(bool focus)
{
    if (tree() != nullptr)
        tree()->setFocus(focus);
    else
        focusRequested_ = focus;
}

// --- Image lists ----------------------------------------------------------------------------------

void Win32UiTreeView::joinImageList(PixUiImageList** slot, PixWin32UiImageList** face, PixUiImageList* list)
{
    // Leaves the old list before joining the new one, so this object stays registered with just
    // the list in the slot. The list and its Win32 face change together; the face is what the
    // native tree is given.
    if (*slot != nullptr)
        (*slot)->removeUiImageListUser(this);
    *slot = list;
    *face = nullptr;
    if (list != nullptr) {
        list->addUiImageListUser(this);
        *face = static_cast<PixWin32UiImageList*>(list->queryInterface(StringId(PixWin32UiImageListName), 0));
    }
}

void Win32UiTreeView::setImageList(PixUiImageList* list)
{
    joinImageList(&imageList_, &imageListFace_, list);
    applyImageLists();
}

void Win32UiTreeView::setStateImageList(PixUiImageList* list)
{
    joinImageList(&stateImageList_, &stateImageListFace_, list);
    applyImageLists();
}

void Win32UiTreeView::applyImageLists()
{
    if (tree() != nullptr)
        tree()->setImageLists(imageListFace_, stateImageListFace_);
}

// --- Notifications --------------------------------------------------------------------------------

s64 Win32UiTreeView::onWin32Notify(UiNativeNotify* notify)
{
    if (tree() == nullptr)
        return 0;
    // The timer notification is handled before the cast below, as it is not treated as a tree
    // notification.
    if (notify->code == Win32Notify::ControlTimer) {
        onScrollTick();
        return 0;
    }
    auto* n = static_cast<UiNativeTreeNotify*>(notify);
    switch (n->code) {
    case Win32Notify::TvnSelChanged:
        if (user_ != nullptr)
            user_->onSelectionChanged(n->itemNew, n->itemOld);
        return 0;
    // A nonzero answer forbids the change: while a drag runs, the selection stays on the dragged
    // item.
    case Win32Notify::TvnSelChanging:
        return dragItem_ != 0 ? 1 : 0;
    case Win32Notify::TvnItemExpanding:
        if (user_ != nullptr)
            user_->onItemExpanding(n->itemNew);
        return 0;
    // Here 1 cancels the editing; without a user each label may be edited.
    case Win32Notify::TvnBeginLabelEdit:
        return user_ != nullptr && !user_->canEditLabel(n->itemNew) ? 1 : 0;
    case Win32Notify::TvnEndLabelEdit: {
        // A Win32 tree view reports a cancelled edit with null text, so there is nothing to offer
        // the user.
        if (user_ == nullptr || n->text == nullptr)
            return 0;
        WChar text[TextUnits + 1];
        Win32CopyControlText(text, TextUnits + 1, n->text);
        // The answer decides whether the tree keeps the new label.
        return user_->onLabelEdited(n->itemNew, text) ? 1 : 0;
    }
    case Win32Notify::TvnKeyDown:
        // Escape counts as handled even when no drag is running.
        if (n->key == Vk::Escape) {
            if (dragItem_ != 0)
                endDrag(false, 0, 0);
            return 1;
        }
        if (n->key == Vk::Delete)
            return user_ != nullptr && user_->onKeyPressed(UiKeyCodeDelete) ? 1 : 0;
        if (n->key == Vk::F1 + 1 /* F2 */) {
            editItemLabel(selectedItem());
            return 1;
        }
        return 0;
    case Win32Notify::TvnBeginDrag:
        beginDrag(n->itemNew, n->x, n->y);
        return 0;
    case Win32Notify::NmClick: {
        bool onBox = false;
        const UiTreeViewItemId hit = tree()->hitTest(n->x, n->y, &onBox);
        // A Win32 tree view reports the click before it switches the box, so reading the state now
        // would give the old one. The item is queued with an event due at the current time, and
        // onEvent reads the box once the click has been dealt with.
        if (onBox && hit != 0 && eventQueue_ != nullptr) {
            PiTimeClock* clock = eventQueue_->timeClock();
            const unsigned id = eventQueue_->addEvent(this, clock != nullptr ? clock->time() : 0.0);
            pendingChecks_.push_back({id, hit});
        }
        // The user hears of clicks on empty space too, with item 0.
        return user_ != nullptr ? user_->onItemClicked(hit) : 0;
    }
    case Win32Notify::NmDblClk: {
        bool onBox = false;
        const UiTreeViewItemId hit = tree()->hitTest(n->x, n->y, &onBox);
        return user_ != nullptr ? user_->onItemDoubleClicked(hit) : 0;
    }
    default:
        return 0;
    }
}

Name Win32UiTreeView::name() { return Name(u"Win32UiTreeView"); }

void Win32UiTreeView::onEvent(unsigned id)
{
    // Events are matched by id, so several clicks can wait at once, each with its own item.
    auto at = std::find_if(pendingChecks_.begin(), pendingChecks_.end(),
                           [id](const PendingCheck& c) { return c.eventId == id; });
    if (at == pendingChecks_.end())
        return;
    // The item is copied out first because erase invalidates the iterator.
    const UiTreeViewItemId item = at->item;
    pendingChecks_.erase(at);
    if (tree() == nullptr || item == 0 || !checkBoxes_)
        return;
    // The item may have been deleted since the click.
    if (!holds(0, item))
        return;
    // State image 2 is the checked box and 1 the empty one; the clicked item itself already has
    // its new state.
    copyCheckToDescendants(item, itemChecked(item) ? 2 : 1);
}

// Walks the children depth first and compares handles without asking the tree about item itself,
// whose handle may be stale. The caller makes sure that the window exists.
bool Win32UiTreeView::holds(UiTreeViewItemId under, UiTreeViewItemId item)
{
    for (UiTreeViewItemId child = tree()->relative(under, R::Child); child != 0;
         child = tree()->relative(child, R::Next)) {
        if (child == item || holds(child, item))
            return true;
    }
    return false;
}

// Sets every item below the given one, whatever its state was, but not the item itself. Needs an
// existing window.
void Win32UiTreeView::copyCheckToDescendants(UiTreeViewItemId item, int state)
{
    for (UiTreeViewItemId child = tree()->relative(item, R::Child); child != 0;
         child = tree()->relative(child, R::Next)) {
        tree()->setStateImage(child, state);
        copyCheckToDescendants(child, state);
    }
}

// --- Dragging out ---------------------------------------------------------------------------------

void Win32UiTreeView::beginDrag(UiTreeViewItemId item, int x, int y)
{
    // A second drag cannot start while one runs, and a nonzero dragItem_ therefore implies a drag
    // manager, which endDrag and the mouse handling rely on.
    if (item == 0 || dragManager_ == nullptr || dragItem_ != 0)
        return;
    if (user_ != nullptr && !user_->canDrag(item))
        return;
    tree()->setFocus(true);
    // Selected before the drag counts as running: the selection is frozen from then on.
    tree()->selectItem(item, false);
    dragItem_ = item;
    UiNativeDragPicture picture;
    tree()->dragPicture(item, &picture);
    // The grip point is halfway down the picture and at most half its height from the left. A
    // picture of 120 by 20 gives hotX = min(60, 10) = 10 and hotY = 10. Both are worked out before
    // the picture is moved away.
    const int hotX = std::min(picture.width / 2, picture.height / 2);
    const int hotY = picture.height / 2;
    dragManager_->beginDrag(this, this, std::move(picture), hotX, hotY, x, y);
    // From now on the parent's mouse messages come to onRedirectedMouseMessage, which moves or
    // drops the item.
    redirectParentMouse(true);
}

s64 Win32UiTreeView::onRedirectedMouseMessage(u32 message, u64, int x, int y)
{
    if (dragItem_ == 0)
        return 0;
    if (message == Win32Msg::MouseMove)
        dragManager_->dragMove(x, y);
    else if (message == Win32Msg::LButtonUp)
        endDrag(true, x, y);
    return 0;
}

void Win32UiTreeView::endDrag(bool drop, int x, int y)
{
    // The manager goes first: dragFinished reads dragItem_, and drop reads insertItem_ and
    // dropItem_ when this tree is the target, so clearing them earlier would lose the result.
    dragManager_->endDrag(drop, x, y);
    redirectParentMouse(false);
    dragItem_ = 0;
    if (tree() != nullptr) {
        tree()->setDropHighlight(0, DropBackgroundRgb, DropTextRgb);
        tree()->setInsertMark(0, false);
    }
    dropItem_ = 0;
    insertItem_ = 0;
    insertPosition_ = 0;
    setScrollTimer(false);
}

PixUiDragImageDisplay* Win32UiTreeView::dragImageFace()
{
    return dragManager_ != nullptr ? dragManager_->dragImageFace() : nullptr;
}

// Called by the sink, which may be another tree: targetItem is the sink's item, while the
// description comes from this tree's user.
UiDropDescription Win32UiTreeView::describeDrop(u64 targetItem, int position, int flag)
{
    return user_ != nullptr ? user_->describeDrop(targetItem, position, flag) : nullptr;
}

void Win32UiTreeView::dragFinished(int result)
{
    if (user_ != nullptr)
        user_->onDragFinished(dragItem_, result);
}

// --- Being dragged over ---------------------------------------------------------------------------

int Win32UiTreeView::dragEnter(PixUiDragSource* source, int x, int y, int flag)
{
    dragSource_ = source;
    return dragOver(x, y, flag);
}

// Decides what the pointer is over (an item to drop on, a gap to insert into, or an edge to scroll
// at), updates the marks and asks the user whether the drop is allowed. Returns flag when it is
// accepted and 0 otherwise.
int Win32UiTreeView::dragOver(int x, int y, int flag)
{
    PiUiNativeTree* t = tree();
    if (t == nullptr)
        return 0;
    bool onBox = false;
    UiTreeViewItemId target = t->hitTest(x, y, &onBox);
    UiTreeViewItemId insert = 0;
    int position = 0;
    int direction = 0;
    const UiNativeRect client = t->clientArea();
    if (x >= client.left && x < client.right) {
        UiNativeRect row;
        // Scrolling up starts only if the root row is partly or wholly above the client area. With
        // the top at 0 and EdgeBand 10, y from 0 to 9 counts as the edge.
        if (y < client.top + EdgeBand) {
            const UiTreeViewItemId first = t->relative(0, R::Root);
            if (first != 0 && t->itemRect(first, &row) && row.top < client.top)
                direction = ScrollUp;
        } else if (y > client.bottom - EdgeBand) {
            // Likewise at the bottom: with a client bottom of 200, y from 191 on counts, and the
            // last visible row must reach below 200.
            const UiTreeViewItemId last = t->relative(0, R::LastVisible);
            if (last != 0 && t->itemRect(last, &row) && row.bottom > client.bottom)
                direction = ScrollDown;
        }
        // An edge that scrolls is no target, so nothing can be dropped there until the scrolling
        // ends.
        if (direction != 0)
            target = 0;
    }
    UiNativeRect row;
    // Gaps between rows are offered only when the tree's own items are dragged; other sources can
    // drop on an item but not between two.
    if (target != 0 && dragSource_ == static_cast<PixUiDragSource*>(this) && t->itemRect(target, &row)) {
        // The top and bottom quarters of a row mean a gap and the middle means the item. A row 16
        // high at 0 has band 4: y 0 to 3 inserts before, 4 to 11 drops on it, 12 to 15 inserts
        // after. Very low rows keep a band of one pixel.
        const int band = std::max(1, (row.bottom - row.top) / 4);
        if (y < row.top + band)
            position = InsertBefore;
        else if (y >= row.bottom - band)  // the lowest band pixels of the row (bottom is exclusive)
            position = InsertAfter;
        if (position != 0) {
            insert = target;
            target = 0;
            const UiTreeViewItemId child = t->relative(insert, R::Child);
            // Below an expanded item the next visible row is its first child, so the gap there
            // belongs before that child and not after the item and its whole branch.
            if (position == InsertAfter && child != 0 && t->relative(insert, R::NextVisible) == child) {
                insert = child;
                position = InsertBefore;
            }
        }
    }
    scrollDirection_ = direction;
    setScrollTimer(direction != 0);
    // Marks are redrawn only on a change, so small moves within one zone cause no flicker. The
    // drag picture is hidden meanwhile, because the tree repaints underneath it.
    if (target != dropItem_ || insert != insertItem_ || position != insertPosition_) {
        PixUiDragImageDisplay* image = dragSource_ != nullptr ? dragSource_->dragImageFace() : nullptr;
        if (image != nullptr)
            image->showDragImage(false);
        dropItem_ = target;
        insertItem_ = insert;
        insertPosition_ = position;
        t->setDropHighlight(target, DropBackgroundRgb, DropTextRgb);
        t->setInsertMark(insert, position == InsertAfter);
        t->repaint();
        if (image != nullptr)
            image->showDragImage(true);
    }
    bool accepted = false;
    // The source builds the description and this tree's user judges it; an insert position goes
    // before a drop on an item.
    if (user_ != nullptr && insertItem_ != 0 && dragSource_ != nullptr)
        accepted = user_->canDrop(dragSource_->describeDrop(
            insertItem_, insertPosition_ == InsertAfter ? UiTreeViewDropPositionAfter : UiTreeViewDropPositionBefore,
            flag));
    else if (user_ != nullptr && dropItem_ != 0 && dragSource_ != nullptr)
        accepted = user_->canDrop(dragSource_->describeDrop(dropItem_, UiTreeViewDropPositionOn, flag));
    else
        accepted = dropItem_ != 0;
    return accepted ? flag : 0;
}

void Win32UiTreeView::dragLeave()
{
    // Running dragOver with a point outside the tree reuses its code to clear the marks. It needs
    // dragSource_ to hide the drag picture, so the source is forgotten afterwards.
    dragOver(-1, -1, UiDropActionMove);
    setScrollTimer(false);
    dragSource_ = nullptr;
}

// Uses the target found by the last dragOver and ignores the coordinates, so what was marked is
// what receives the drop. Returns the user's answer, or 0 when there is no user, source or target.
int Win32UiTreeView::drop(PixUiDragSource* source, int flag, int, int)
{
    if (user_ == nullptr || source == nullptr)
        return 0;
    if (insertItem_ != 0)
        return user_->dropItems(source->describeDrop(
            insertItem_, insertPosition_ == InsertAfter ? UiTreeViewDropPositionAfter : UiTreeViewDropPositionBefore,
            flag));
    if (dropItem_ != 0)
        return user_->dropItems(source->describeDrop(dropItem_, UiTreeViewDropPositionOn, flag));
    return 0;
}

void Win32UiTreeView::setScrollTimer(bool run)
{
    // dragOver calls this on every move; restarting a running timer each time would keep putting
    // off the next tick.
    if (run == scrollTimerRunning_)
        return;
    scrollTimerRunning_ = run;
    if (tree() != nullptr)
        tree()->setTimer(run ? ScrollMilliseconds : 0);
}

void Win32UiTreeView::onScrollTick()
{
    // A tick already on its way when the timer was stopped is dropped here. onWin32Notify has
    // checked that the window exists.
    if (!scrollTimerRunning_)
        return;
    PixUiDragImageDisplay* image = dragSource_ != nullptr ? dragSource_->dragImageFace() : nullptr;
    if (image != nullptr)
        image->showDragImage(false);
    // The drag picture is hidden while the rows move, otherwise its image would be scrolled along
    // with them.
    tree()->scrollLine(scrollDirection_ == ScrollDown);
    tree()->repaint();
    if (image != nullptr)
        image->showDragImage(true);
}
