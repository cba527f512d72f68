// The native list view of a window: a one-column list of named items, each with a value of the
// owner's, multiple selection, label editing with a character filter, optional owner drawing
// (the user paints each item into a raster), small images, and drag and drop of items between
// list and tree views through the drag manager.
#pragma once

#include "Gra/Graster.h"
#include "UiWin32/PixUiImageList.h"
#include "UiWin32/PixUiWin32Control.h"
#include "UiWin32/Win32UiDragManager.h"
#include "UiWin32/Win32UiManager.h"

#include <string>
#include <vector>

class PiUiNativeListView;

// An item id is the address of the item's record (0: none).
using UiListViewItemId = u64;

// The view reports to its owner through this interface and asks it for decisions and drawing.
// Callbacks name items by id, not by index, so an answer does not depend on the item's current
// position.
class PixUiListViewUser
{
public:
    virtual void onSelectionChanged() = 0;
    virtual bool canEditLabel(UiListViewItemId item) = 0;
    virtual bool onLabelEdited(UiListViewItemId item, const WChar* text) = 0;
    virtual void onDeletePressed() = 0;
    virtual void onItemDoubleClicked(UiListViewItemId item) = 0;
    // The value returned here has the type that canDrop and dropItems take, so a drop can be
    // described once, tested, and then carried out from the same description.
    virtual UiDropDescription describeDrop(UiListViewItemId target, int flag, bool onto) = 0;
    virtual bool canDrop(UiDropDescription description) = 0;
    virtual int dropItems(UiDropDescription description) = 0;
    virtual void onDragFinished(UiListViewItemId item, int result) = 0;
    // Paints the item into the raster (format 8) as the flags (UiListViewDrawItemFlags*) say.
    virtual void drawListViewItem(GrasterDesc* raster, UiListViewItemId item, u32 flags) = 0;
    // Where the label editor of an owner-drawn item goes, given the item's rectangle.
    virtual void placeLabelEditor(UiListViewItemId item, int x, int y, int width, int height, int* outX,
                                  int* outY) = 0;
    virtual int itemHeight() = 0;

protected:
    // Protected and not virtual: code that holds only this interface cannot delete the object
    // through it, so the implementer keeps control of its own lifetime.
    ~PixUiListViewUser() = default;
};

// The geometry base is virtual, so a class that also reaches it virtually by another path holds
// one shared geometry part instead of two.
class PixUiListView : public virtual PixUiControlGeometry
{
public:
    virtual void setListViewUser(PixUiListViewUser* user) = 0;
    // Before the item (null: at the end); at most 30 units of the text.
    virtual UiListViewItemId insertItem(UiListViewItemId before, const WChar* text, int image, int value) = 0;
    virtual void removeItem(UiListViewItemId item) = 0;
    virtual void removeAllItems() = 0;
    virtual int itemCount() = 0;
    // Indexes are positions and shift when items before them are inserted or removed; ids stay
    // with the item. Convert to an id before keeping a reference across changes to the list.
    virtual UiListViewItemId itemAt(int index) = 0;
    virtual int itemValue(UiListViewItemId item) = 0;
    virtual void setImageList(PixUiImageList* list) = 0;
    virtual PixUiImageList* imageList() = 0;
    virtual int itemImage(UiListViewItemId item) = 0;
    virtual void setItemText(UiListViewItemId item, const WChar* text) = 0;
    // One buffer shared by every list view: valid until the next call.
    virtual const WChar* itemText(UiListViewItemId item) = 0;
    virtual void editItemLabel(UiListViewItemId item) = 0;
    virtual void setIllegalCharacters(const WChar* characters) = 0;
    virtual int selectedCount() = 0;
    virtual UiListViewItemId nthSelected(int n) = 0;
    virtual void beginSelectedIteration() = 0;
    virtual UiListViewItemId nextSelected() = 0;
    virtual void endSelectedIteration() = 0;
    virtual void clearSelection() = 0;
    virtual void selectItemAt(int index) = 0;
    virtual void setFocus(bool focus) = 0;
    // The way for a holder of this interface to end the view, since the destructor below is
    // protected.
    virtual void releaseListView() = 0;
    virtual void setFontName(const char* name) = 0;
    virtual void setFontStyle(int bits) = 0;
    virtual void setFontHeight(int height) = 0;
    virtual void setListViewValue(int value) = 0;
    virtual void setTextColour(u32 rgb) = 0;
    virtual void setBackgroundColour(u32 rgb) = 0;
    virtual void setAntialiasAllowed(bool allowed) = 0;
    virtual void setOwnerDraw(bool ownerDraw) = 0;
    virtual void setListViewRunMode(RunMode mode) = 0;
    virtual RunMode listViewRunMode() = 0;

protected:
    ~PixUiListView() = default;
};

// One object with several faces: the public list view, the image list's listener, and both ends of
// a drag. The base parts lie at different addresses inside the object, so a pointer to one face
// must be converted by a cast the compiler can check and not passed through void* to another.
class Win32UiListView final : public Win32UiControl,
                              public PixUiListView,
                              public PixUiImageListUser,
                              public PixUiDragSource,
                              public PixUiDragSink
{
public:
    static Win32UiControl* make();

    // The limit on an item's text that insertItem states.
    static constexpr int TextUnits = 30;
    static constexpr int ReadUnits = 31;
    static constexpr int EdgeBand = 10, ScrollMilliseconds = 50;

    // The cast comes before the conversion to void*. The receiver can only cast back to
    // PixUiListView*, and a plain "this" would give the address of the whole object, which need
    // not be that of its PixUiListView part.
    void* publicFace() override { return static_cast<PixUiListView*>(this); }

    // Keeps the bare pointer and takes no ownership, so the user has to stay valid for as long as
    // it is set.
    void setListViewUser(PixUiListViewUser* user) override { user_ = user; }
    UiListViewItemId insertItem(UiListViewItemId before, const WChar* text, int image, int value) override;
    void removeItem(UiListViewItemId item) override;
    void removeAllItems() override;
    int itemCount() override;
    UiListViewItemId itemAt(int index) override;
    int itemValue(UiListViewItemId item) override;
    void setImageList(PixUiImageList* list) override;
    PixUiImageList* imageList() override { return imageList_; }
    int itemImage(UiListViewItemId item) override;
    void setItemText(UiListViewItemId item, const WChar* text) override;
    const WChar* itemText(UiListViewItemId item) override;
    void editItemLabel(UiListViewItemId item) override;
    void setIllegalCharacters(const WChar* characters) override;
    int selectedCount() override;
    UiListViewItemId nthSelected(int n) override;
    void beginSelectedIteration() override;
    UiListViewItemId nextSelected() override;
    void endSelectedIteration() override;
    void clearSelection() override;
    void selectItemAt(int index) override;
    void setFocus(bool focus) override;
    void releaseListView() override { deleteMe(); }
    void setFontName(const char* name) override;
    // This setter and those down to setAntialiasAllowed only store their value. They touch no
    // native control, so a call does not by itself change what is on the screen.
    void setFontStyle(int bits) override { fontStyle_ = bits; }
    void setFontHeight(int height) override { fontHeight_ = height; }
    void setListViewValue(int value) override { value_ = value; }
    void setTextColour(u32 rgb) override { textRgb_ = rgb; }
    void setBackgroundColour(u32 rgb) override { backgroundRgb_ = rgb; }
    void setAntialiasAllowed(bool allowed) override { antialias_ = allowed; }
    void setOwnerDraw(bool ownerDraw) override;
    void setListViewRunMode(RunMode mode) override;
    RunMode listViewRunMode() override { return controlRunMode_; }

    // PixUiWin32Control
    s64 onWin32Notify(UiNativeNotify* notify) override;
    bool onWin32DrawItem(UiNativeDrawItem* item) override;
    bool onWin32MeasureItem(UiNativeMeasureItem* item) override;
    s64 onRedirectedMouseMessage(u32 message, u64 wParam, int x, int y) override;

    void onImageListChanged() override { applyImageList(); }

    // PixUiDragSource
    PixUiDragImageDisplay* dragImageFace() override;
    // Overrides the drag source's function, whose last parameter is an int. The user's function of
    // the same name takes a bool there, so the two are separate and the signature must not be
    // changed to match the user's.
    UiDropDescription describeDrop(u64 targetItem, int flag, int onto) override;
    void dragFinished(int result) override;
    // PixUiDragSink
    PixUiWin32Control* dropControl() override { return this; }
    int dragEnter(PixUiDragSource* source, int x, int y, int flag) override;
    int dragOver(int x, int y, int flag) override;
    void dragLeave() override;
    int drop(PixUiDragSource* source, int flag, int x, int y) override;

    // The drag state, for tests.
    int dragIndex() const { return dragIndex_; }
    int dropTarget() const { return target_; }
    bool dropOnto() const { return onto_; }
    u32 windowStyle() const { return createdStyle_; }
    // The index where a drop at (x, y) inserts, and whether it goes onto that item.
    int insertionIndex(int x, int y);
    bool dropOnTest(int x, int y);

protected:
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    // The owner's value for one item. As the item's id is the address of its record, a record may
    // not move while the item exists, and an id must not be used once its item is removed.
    struct ItemData
    {
        int value;
    };
    // Constructor and destructor are private, so an instance cannot stand on the stack or be
    // deleted from outside: it begins in make() and ends through deleteMe().
    Win32UiListView() = default;
    ~Win32UiListView() override = default;
    PiUiNativeListView* list();
    int indexOf(UiListViewItemId item);
    ItemData* record(UiListViewItemId item);
    void applyImageList();
    // The user's drawing of an item as pixels 0xAARRGGBB (a set mask pixel is transparent).
    bool drawnPicture(int index, UiNativeDragPicture* picture);
    void beginDrag(int index, int x, int y);
    void endDrag(bool drop, int x, int y);
    void setScrollTimer(bool run);
    void onScrollTick();

    RunMode controlRunMode_ = RunModeFrozen;
    PixUiListViewUser* user_ = nullptr;
    // Room for 31 characters and the terminating zero.
    char fontName_[32] = {};
    int fontStyle_ = 1;
    int fontHeight_ = 14;
    int value_ = 1;
    // The defaults are black text on a white background.
    u32 textRgb_ = 0;
    u32 backgroundRgb_ = 0xFFFFFF;
    bool antialias_ = false;
    u32 font_ = 0;
    bool focusWanted_ = false;
    // Holds ids instead of indexes, because the removal of one item shifts the indexes of those
    // after it but leaves their ids alone.
    std::vector<UiListViewItemId> snapshot_;
    size_t readAt_ = 0;
    bool ownerDraw_ = false;
    // Here, in target_ and in labelEditIndex_, -1 is the idle value, because 0 is the valid index
    // of the first item. Ids differ: for them 0 means none.
    int dragIndex_ = -1;
    int target_ = -1;
    bool onto_ = false;
    Win32UiDragManager* dragManager_ = nullptr;
    PixUiDragSource* dragSource_ = nullptr;
    int labelEditIndex_ = -1;
    bool scrollTimerRunning_ = false;
    int scrollDirection_ = 0;
    std::u16string illegal_;
    PixUiImageList* imageList_ = nullptr;
    PixWin32UiImageList* imageListFace_ = nullptr;
    u32 createdStyle_ = 0;
};
