// The native tree view of a window: labelled items in a tree with an int of the owner's each,
// optional check boxes (a clicked box is copied to the item's descendants), two image lists,
// label editing, and drag and drop of items through the drag manager.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "UiWin32/PixUiImageList.h"
#include "UiWin32/PixUiWin32Control.h"
#include "UiWin32/Win32UiDragManager.h"
#include "UiWin32/Win32UiManager.h"

#include <vector>

class PiUiNativeTree;

// An item is the native tree's handle of it; 0 is none (or, where noted, the root).
using UiTreeViewItemId = u64;

// The owner's side of the tree: it is told of changes and decides on editing, dragging and
// dropping. The tree does without a user too, taking a default for each question. The protected
// destructor keeps the tree from deleting its user through this type.
class PixUiTreeViewUser
{
public:
    virtual void onSelectionChanged(UiTreeViewItemId newItem, UiTreeViewItemId oldItem) = 0;
    virtual void onItemExpanding(UiTreeViewItemId item) = 0;
    // Asked as editing begins; false cancels it.
    virtual bool canEditLabel(UiTreeViewItemId item) = 0;
    // The text is cut to 31 units and lies in a local buffer of the caller, so copy it to keep it.
    // Not called when the edit was cancelled.
    virtual bool onLabelEdited(UiTreeViewItemId item, const WChar* text) = 0;
    // Told of the Delete key only; true marks the key as handled.
    virtual bool onKeyPressed(int keyCode) = 0;
    // Asked of the user of the dragging tree; target is an item of the tree under the pointer. The
    // result goes to canDrop or dropItems of that other tree's user.
    virtual UiDropDescription describeDrop(UiTreeViewItemId target, int position, int flag) = 0;
    virtual bool canDrag(UiTreeViewItemId item) = 0;
    // Asked repeatedly while the pointer moves over the tree, so it should be quick and change
    // nothing.
    virtual bool canDrop(UiDropDescription description) = 0;
    virtual int dropItems(UiDropDescription description) = 0;
    // The item is the one that was dragged, still known at this point.
    virtual void onDragFinished(UiTreeViewItemId item, int result) = 0;
    virtual int onItemDoubleClicked(UiTreeViewItemId item) = 0;
    // The item is 0 for a click beside the items; the return value becomes the answer to the
    // notification.
    virtual int onItemClicked(UiTreeViewItemId item) = 0;

protected:
    ~PixUiTreeViewUser() = default;
};

class PixUiTreeView : public virtual PixUiControlGeometry
{
public:
    virtual void setUiTreeViewUser(PixUiTreeViewUser* user) = 0;
    // After insertAfter among parent's children (0: first); at most 31 units of the text.
    virtual UiTreeViewItemId insertItem(const WChar* text, int image, int selectedImage, UiTreeViewItemId parent,
                                        int itemData, UiTreeViewItemId insertAfter) = 0;
    virtual void deleteItem(UiTreeViewItemId item) = 0;
    virtual void deleteAllItems() = 0;
    // Item 0 gives the first top-level item.
    virtual UiTreeViewItemId firstChild(UiTreeViewItemId item) = 0;
    virtual UiTreeViewItemId nextSibling(UiTreeViewItemId item) = 0;
    virtual UiTreeViewItemId previousSibling(UiTreeViewItemId item) = 0;
    virtual UiTreeViewItemId parentItem(UiTreeViewItemId item) = 0;
    virtual UiTreeViewItemId rootItem() = 0;
    virtual void setImageList(PixUiImageList* list) = 0;
    virtual PixUiImageList* imageList() = 0;
    virtual void setStateImageList(PixUiImageList* list) = 0;
    virtual PixUiImageList* stateImageList() = 0;
    // The int given to insertItem; 0 also when there is no such item or window.
    virtual int itemData(UiTreeViewItemId item) = 0;
    virtual bool itemExpanded(UiTreeViewItemId item) = 0;
    virtual UiTreeViewItemId selectedItem() = 0;
    virtual void selectItem(UiTreeViewItemId item) = 0;
    virtual void expandItem(UiTreeViewItemId item, bool expand) = 0;
    // Showing a box sets it to unchecked; hiding removes it from this item alone.
    virtual void setItemCheckBox(UiTreeViewItemId item, bool shown) = 0;
    // True also for item 0 and before the window exists.
    virtual bool itemChecked(UiTreeViewItemId item) = 0;
    virtual void setItemImages(UiTreeViewItemId item, int image, int selectedImage) = 0;
    virtual void setItemText(UiTreeViewItemId item, const WChar* text) = 0;
    // One buffer shared by every call: valid until the next one; null for item 0.
    virtual const WChar* itemText(UiTreeViewItemId item) = 0;
    virtual void editItemLabel(UiTreeViewItemId item) = 0;
    virtual void setKeyboardFocus(bool focus) = 0;
    virtual void releaseUiTreeView() = 0;
    // Before the run mode is set only.
    virtual void setCheckBoxes(bool checkBoxes) = 0;
    virtual bool checkBoxes() = 0;
    virtual void setFontName(const char* name) = 0;
    virtual void setFontAttributes(int attributes) = 0;
    virtual void setFontPointSize(int size) = 0;
    virtual void setFontAlignment(int alignment) = 0;
    virtual void setFontColor(u32 rgb) = 0;
    virtual void setFontBackgroundColor(u32 rgb) = 0;
    virtual void setFontUseAntiAliasStrings(bool antiAlias) = 0;
    virtual void setTreeViewRunMode(RunMode mode) = 0;
    virtual RunMode treeViewRunMode() = 0;

protected:
    ~PixUiTreeView() = default;
};

// Joins the window control with the roles others call it in: image list user, drag source, drop
// sink and handler of its own queued events. As source and sink are one object, dragOver can tell
// a drag within the tree by comparing dragSource_ with itself.
class Win32UiTreeView final : public Win32UiControl,
                              public PixUiTreeView,
                              public PixUiImageListUser,
                              public PiUiAcceleratorSink,
                              public PixUiDragSource,
                              public PixUiDragSink,
                              public PiEventHandler
{
public:
    static Win32UiControl* make();

    static constexpr int TextUnits = 31;
    // The drop target's colours (button face and button text).
    static constexpr u32 DropBackgroundRgb = 0xF0F0F0, DropTextRgb = 0x000000;
    // Pixels from the top or bottom edge where a drag scrolls, and the scroll interval.
    static constexpr int EdgeBand = 10, ScrollMilliseconds = 50;

    // The cast picks the PixUiTreeView part, whose address can differ from the object's; the
    // receiver of the void* must cast back to that type.
    void* publicFace() override { return static_cast<PixUiTreeView*>(this); }

    void setUiTreeViewUser(PixUiTreeViewUser* user) override { user_ = user; }
    UiTreeViewItemId insertItem(const WChar* text, int image, int selectedImage, UiTreeViewItemId parent, int itemData,
                                UiTreeViewItemId insertAfter) override;
    void deleteItem(UiTreeViewItemId item) override;
    void deleteAllItems() override;
    UiTreeViewItemId firstChild(UiTreeViewItemId item) override;
    UiTreeViewItemId nextSibling(UiTreeViewItemId item) override;
    UiTreeViewItemId previousSibling(UiTreeViewItemId item) override;
    UiTreeViewItemId parentItem(UiTreeViewItemId item) override;
    UiTreeViewItemId rootItem() override;
    void setImageList(PixUiImageList* list) override;
    PixUiImageList* imageList() override { return imageList_; }
    void setStateImageList(PixUiImageList* list) override;
    PixUiImageList* stateImageList() override { return stateImageList_; }
    int itemData(UiTreeViewItemId item) override;
    bool itemExpanded(UiTreeViewItemId item) override;
    UiTreeViewItemId selectedItem() override;
    void selectItem(UiTreeViewItemId item) override;
    void expandItem(UiTreeViewItemId item, bool expand) override;
    void setItemCheckBox(UiTreeViewItemId item, bool shown) override;
    bool itemChecked(UiTreeViewItemId item) override;
    void setItemImages(UiTreeViewItemId item, int image, int selectedImage) override;
    void setItemText(UiTreeViewItemId item, const WChar* text) override;
    const WChar* itemText(UiTreeViewItemId item) override;
    void editItemLabel(UiTreeViewItemId item) override;
    void setKeyboardFocus(bool focus) override;
    void releaseUiTreeView() override { deleteMe(); }
    // Has an effect on the box style only before the window is made, yet onEvent reads the field
    // at each queued click.
    void setCheckBoxes(bool checkBoxes) override { checkBoxes_ = checkBoxes; }
    bool checkBoxes() override { return checkBoxes_; }
    void setFontName(const char* name) override;
    void setFontAttributes(int attributes) override { fontAttributes_ = attributes; }
    void setFontPointSize(int size) override { fontPointSize_ = size; }
    void setFontAlignment(int alignment) override { fontAlignment_ = alignment; }
    // Stored for the creation of the window; an existing window keeps its colours.
    void setFontColor(u32 rgb) override { textRgb_ = rgb; }
    void setFontBackgroundColor(u32 rgb) override { backgroundRgb_ = rgb; }
    void setFontUseAntiAliasStrings(bool antiAlias) override { antiAlias_ = antiAlias; }
    void setTreeViewRunMode(RunMode mode) override;
    RunMode treeViewRunMode() override { return controlRunMode_; }

    // PixUiWin32Control
    s64 onWin32Notify(UiNativeNotify* notify) override;
    // Reached while a drag has the parent's mouse redirected: a move goes to the drag manager,
    // releasing the left button drops.
    s64 onRedirectedMouseMessage(u32 message, u64 wParam, int x, int y) override;

    // PixUiImageListUser
    void onImageListChanged() override { applyImageLists(); }
    // PiUiAcceleratorSink: never takes a key.
    bool preTranslate(u32, u64, s64) override { return false; }

    // PixUiDragSource
    PixUiDragImageDisplay* dragImageFace() override;
    UiDropDescription describeDrop(u64 targetItem, int position, int flag) override;
    void dragFinished(int result) override;
    // PixUiDragSink
    PixUiWin32Control* dropControl() override { return this; }
    // Remembers the source, which must stay alive until dragLeave, since moves and scroll ticks
    // call it.
    int dragEnter(PixUiDragSource* source, int x, int y, int flag) override;
    int dragOver(int x, int y, int flag) override;
    void dragLeave() override;
    int drop(PixUiDragSource* source, int flag, int x, int y) override;

    // PiEventHandler: a pending check event.
    void onEvent(unsigned id) override;
    Name name() override;

    // The drag state, for the window layer's tests.
    UiTreeViewItemId dragItem() const { return dragItem_; }
    UiTreeViewItemId dropItem() const { return dropItem_; }
    UiTreeViewItemId insertMarkItem() const { return insertItem_; }
    int insertPosition() const { return insertPosition_; }
    // Gives 0 unless the timer runs, so a leftover direction is not reported.
    int scrollDirection() const { return scrollTimerRunning_ ? scrollDirection_ : 0; }
    Win32UiDragManager* dragManager() const { return dragManager_; }
    u32 windowStyle() const { return createdStyle_; }

protected:
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    // Private, so that trees come from make(), which also puts the configured state in place.
    Win32UiTreeView() = default;
    ~Win32UiTreeView() override = default;
    PiUiNativeTree* tree();
    void applyImageLists();
    // slot and face must belong together (the normal or the state list); a null list empties both.
    void joinImageList(PixUiImageList** slot, PixWin32UiImageList** face, PixUiImageList* list);
    void copyCheckToDescendants(UiTreeViewItemId item, int state);
    // Whether item is among the descendants of under (0: the whole tree).
    bool holds(UiTreeViewItemId under, UiTreeViewItemId item);
    void beginDrag(UiTreeViewItemId item, int x, int y);
    // Needs a running drag. drop chooses between dropping at the point and giving up, and in both
    // cases the marks and the timer are cleared.
    void endDrag(bool drop, int x, int y);
    void setScrollTimer(bool run);
    void onScrollTick();

    // A clicked check box whose new state has still to be copied to the descendants, found again
    // by the id of its queued event.
    struct PendingCheck
    {
        unsigned eventId;
        UiTreeViewItemId item;
    };

    // Stored and passed to the drag manager; a window may exist in any mode.
    RunMode controlRunMode_ = RunModeFrozen;
    bool checkBoxes_ = false;
    PixUiTreeViewUser* user_ = nullptr;
    char fontName_[UiFontNameLengthMax] = {};
    int fontAttributes_ = 1;
    int fontPointSize_ = 14;
    int fontAlignment_ = 1;
    u32 textRgb_ = 0;
    u32 backgroundRgb_ = 0xFFFFFF;
    bool antiAlias_ = false;
    // Made along with the window from the font settings and released in stopOperating.
    u32 font_ = 0;
    bool focusRequested_ = false;
    PixUiImageList* imageList_ = nullptr;
    // The Win32 interface of imageList_, null when there is no list; not a second list.
    PixWin32UiImageList* imageListFace_ = nullptr;
    PixUiImageList* stateImageList_ = nullptr;
    PixWin32UiImageList* stateImageListFace_ = nullptr;
    // The item being dragged out, 0 when no drag runs. While it is set, selection changes are
    // refused.
    UiTreeViewItemId dragItem_ = 0;
    // Made in startOperating and given back with deleteMe in stopOperating.
    Win32UiDragManager* dragManager_ = nullptr;
    // The source now over this tree, possibly the tree itself; null after it has left.
    PixUiDragSource* dragSource_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    // Clicks waiting for onEvent; stopOperating removes their events from the queue.
    std::vector<PendingCheck> pendingChecks_;
    int insertPosition_ = 0;
    // Item beside which the insert mark stands. dragOver sets either this or dropItem_, never
    // both, and insertPosition_ is nonzero just when this one is set.
    UiTreeViewItemId insertItem_ = 0;
    UiTreeViewItemId dropItem_ = 0;
    // Set by dragOver and read by each scroll tick.
    int scrollDirection_ = 0;
    bool scrollTimerRunning_ = false;
    // The style bits the window was asked for, 0 before the first attempt to make it.
    u32 createdStyle_ = 0;
};
