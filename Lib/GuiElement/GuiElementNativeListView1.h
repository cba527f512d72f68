// The native list view element: a one-column report list of items with a text, a picture from an
// image list and a value each; in-place editing, dragging and owner drawing are the platform
// list view's, and every notification goes to the list-view user.
#pragma once

#include "GuiElement/GuiElementImageList.h"
#include "GuiElement/GuiElementNativeElement.h"
#include "UiWin32/Win32UiListView.h"

// Passed through from the platform list view (a user without an answer gives 0 or false).
class PixGuiElementListViewUser
{
public:
    virtual void onListViewSelectionChanged() = 0;
    virtual bool onListViewBeginLabelEdit(UiListViewItemId item) = 0;
    virtual bool onListViewEndLabelEdit(UiListViewItemId item, const WChar* text) = 0;
    virtual void onListViewDeleteKey() = 0;
    virtual void onListViewItemDoubleClicked(UiListViewItemId item) = 0;
    virtual UiDropDescription listViewDragCallback(UiListViewItemId target, int flag, bool onto) = 0;
    virtual int listViewCanDrop(UiDropDescription description) = 0;
    virtual int listViewDrop(UiDropDescription description) = 0;
    virtual void onListViewDragSourceDone(UiListViewItemId item, int result) = 0;
    // Flags: 1 not being edited, 2 selected, 4 the list has the focus, 8 anti-aliased text.
    virtual void drawListViewItem(GrasterDesc* raster, UiListViewItemId item, u32 flags) = 0;
    virtual void listViewLabelEditPosition(UiListViewItemId item, int left, int top, int width, int height, int* x,
                                           int* y) = 0;
    virtual int listViewItemHeight() = 0;

protected:
    ~PixGuiElementListViewUser() = default;
};

// The operations marked live do nothing (and answer 0) until the run mode has been set to 3.
class PixGuiElementListView
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual void setGuiElementListViewUser(PixGuiElementListViewUser* user) = 0;
    virtual void setOwnerDraw(bool ownerDraw) = 0;
    // Before the item (0: at the end); the new item's id.
    virtual UiListViewItemId insertItem(UiListViewItemId before, const WChar* text, int image, int value) = 0;
    virtual void removeItem(UiListViewItemId item) = 0;  // live
    virtual void removeAllItems() = 0;                    // live
    virtual void setImageList(PixGuiElementImageList* list) = 0;
    virtual PixGuiElementImageList* imageList() = 0;
    virtual int itemImage(UiListViewItemId item) = 0;  // live
    virtual int itemValue(UiListViewItemId item) = 0;  // live
    virtual void setItemText(UiListViewItemId item, const WChar* text) = 0;
    virtual const WChar* itemText(UiListViewItemId item) = 0;
    virtual void editItemLabel(UiListViewItemId item) = 0;
    virtual int numItems() = 0;
    virtual UiListViewItemId itemAt(int index) = 0;
    virtual int numSelected() = 0;
    virtual UiListViewItemId nthSelected(int n) = 0;
    virtual int beginSelectedItems() = 0;
    virtual UiListViewItemId nextSelectedItem() = 0;
    virtual void endSelectedItems() = 0;
    virtual void clearSelection() = 0;
    virtual void setSelected(int index) = 0;
    virtual void setListViewRunMode(int mode) = 0;
    virtual int listViewRunMode() = 0;

protected:
    ~PixGuiElementListView() = default;
};
