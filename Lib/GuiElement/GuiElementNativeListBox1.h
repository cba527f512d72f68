// The native list box and combo box element: lines of text, each tagged with a 32-bit value that
// finds, selects and removes it; a list box keeps them sorted without regard to case, a combo box
// in the order added.
#pragma once

#include "GuiElement/GuiElementNativeElement.h"

class PixGuiElementListBox2User
{
public:
    virtual void onItemActivated(int value) = 0;
    virtual void onListFocusLost() = 0;
    virtual void onListSelectionChanged() = 0;

protected:
    ~PixGuiElementListBox2User() = default;
};

// The operations marked live do nothing (and answer 0) until the run mode has been set to 3.
class PixGuiElementListBox2
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementFontAttributes* guiElementFontAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    // Before the run mode only.
    virtual void setMultipleSelection(bool multiple) = 0;
    virtual void setGuiElementListBox2User(PixGuiElementListBox2User* user) = 0;
    // Live; 0 when added, -1 when nothing was.
    virtual int addItem(const WChar* text, int value) = 0;
    // Live: the first item with the value.
    virtual void removeItem(int value) = 0;
    virtual void removeAllItems() = 0;
    virtual int numItems() = 0;
    virtual int numSelected() = 0;
    virtual int nthSelected(int n) = 0;
    // A snapshot of the selection read one value at a time (0 after the last or without one).
    virtual int beginSelectedItems() = 0;
    virtual int nextSelectedItem() = 0;
    virtual void endSelectedItems() = 0;
    virtual void clearSelection() = 0;
    virtual void setSelected(int value) = 0;
    virtual int itemWidth(int value) = 0;
    virtual int itemHeight(int value) = 0;
    virtual bool isComboBox() = 0;
    virtual void setDropDownHeight(int height) = 0;
    virtual int listBox2RunMode() = 0;
    virtual void setListBox2RunMode(int mode) = 0;

protected:
    ~PixGuiElementListBox2() = default;
};
