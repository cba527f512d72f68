// The native tree view element: a forest of items with a text, two pictures, an optional check box
// and a value each. Beside passing the tree operations to the platform tree view it remembers
// which items were expanded and selected across a rebuild (by the texts of their paths, without
// regard to case) and writes and applies that state as XML ("SSOSR", "I", "E", "S", "N").
#pragma once

#include "GuiElement/GuiElementImageList.h"
#include "GuiElement/GuiElementNativeElement.h"
#include "UiWin32/Win32UiTreeView.h"

class PoXmlElement;

// Passed through from the platform tree view (a user without an answer gives 0 or false).
class PixGuiElementTreeViewUser
{
public:
    virtual void onTreeViewSelectionChanged(UiTreeViewItemId newItem, UiTreeViewItemId oldItem) = 0;
    virtual void onTreeViewItemExpanding(UiTreeViewItemId item) = 0;
    virtual bool onTreeViewBeginLabelEdit(UiTreeViewItemId item) = 0;
    virtual bool onTreeViewEndLabelEdit(UiTreeViewItemId item, const WChar* text) = 0;
    // The Delete key (key code 174); true when handled.
    virtual bool onTreeViewDeleteKey(int keyCode) = 0;
    virtual UiDropDescription treeViewDragSourceQuery(UiTreeViewItemId target, int position, int flag) = 0;
    virtual int treeViewCanBeginDrag(UiTreeViewItemId item) = 0;
    virtual int treeViewCanDrop(UiDropDescription description) = 0;
    virtual int treeViewDrop(UiDropDescription description) = 0;
    virtual void onTreeViewDragSourceDone(UiTreeViewItemId item, int result) = 0;
    virtual int onTreeViewItemDoubleClicked(UiTreeViewItemId item) = 0;
    virtual int onTreeViewItemClicked(UiTreeViewItemId item) = 0;

protected:
    ~PixGuiElementTreeViewUser() = default;
};

// The operations marked live do nothing (and answer 0) until the run mode has been set to 3.
class PixGuiElementTreeView
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual void setGuiElementTreeViewUser(PixGuiElementTreeViewUser* user) = 0;
    virtual void setCheckBoxes(bool checkBoxes) = 0;
    virtual bool checkBoxes() = 0;
    // Live: under parent (0: top level) after the item after (0: first).
    virtual UiTreeViewItemId insertItem(const WChar* text, int image, int selectedImage, UiTreeViewItemId parent,
                                        int value, UiTreeViewItemId after) = 0;
    virtual void removeItem(UiTreeViewItemId item) = 0;                    // live
    virtual void removeAllItems() = 0;                                     // live
    virtual UiTreeViewItemId firstChild(UiTreeViewItemId item) = 0;        // live; 0: the root
    virtual UiTreeViewItemId nextSibling(UiTreeViewItemId item) = 0;       // live
    virtual UiTreeViewItemId previousSibling(UiTreeViewItemId item) = 0;   // live
    virtual UiTreeViewItemId parentItem(UiTreeViewItemId item) = 0;        // live
    virtual int itemValue(UiTreeViewItemId item) = 0;                      // live
    virtual void setImageList(PixGuiElementImageList* list) = 0;
    virtual PixGuiElementImageList* imageList() = 0;
    virtual void setStateImageList(PixGuiElementImageList* list) = 0;
    virtual PixGuiElementImageList* stateImageList() = 0;
    virtual UiTreeViewItemId selectedItem() = 0;  // live
    // 0: the first top-level item.
    virtual void selectItem(UiTreeViewItemId item) = 0;
    virtual void setItemCheckBox(UiTreeViewItemId item, bool shown) = 0;
    virtual bool itemChecked(UiTreeViewItemId item) = 0;
    virtual bool itemExpanded(UiTreeViewItemId item) = 0;
    virtual void expandItem(UiTreeViewItemId item, bool expand) = 0;
    virtual void setItemImages(UiTreeViewItemId item, int image, int selectedImage) = 0;
    virtual void setItemText(UiTreeViewItemId item, const WChar* text) = 0;
    virtual const WChar* itemText(UiTreeViewItemId item) = 0;
    virtual void editItemLabel(UiTreeViewItemId item) = 0;
    virtual void rememberTreeState() = 0;
    virtual void restoreTreeState() = 0;
    // A new "SSOSR" element describing the children of item (0: the top level); the caller owns it.
    virtual PoXmlElement* treeStateXml(UiTreeViewItemId item) = 0;
    virtual void applyTreeStateXml(const PoXmlElement* element, UiTreeViewItemId item) = 0;
    virtual void setTreeViewRunMode(int mode) = 0;
    virtual int treeViewRunMode() = 0;

protected:
    ~PixGuiElementTreeView() = default;
};

// The bounds on tree state XML applied from outside: deeper levels and further "I" elements are
// skipped with a log line.
constexpr int GuiElementTreeStateMaxDepth = 64;
constexpr int GuiElementTreeStateMaxItems = 10000;
