// The drawn list box: entries stacked in an item list with a border, an optional scroll bar or
// scroll wheel, a background colour or picture and four selection modes; and the faces of its
// entries.
#pragma once

#include "GuiElement/GuiElementFaces.h"
#include "GuiElement/GuiElementScrollBar.h"

#include <cstdint>

class PiGuiElementListBox;
class PiGraAssetManager;
class PixGuiElementScrollWheel;
class PixSoundManager3;
class PoGraContainerWidgit;
class PoxSessionClient;
class PoXmlElement;
class GrasterDesc;

// The opaque id of an entry in one list box (its record); -1 stands for every entry.
using ListBoxElementId = intptr_t;
constexpr ListBoxElementId ListBoxAllEntries = -1;

class PiGuiElementListBoxEntryUser;

// An entry's widgit has the entry (this face) as its owner.
class PiGuiElementListBoxEntry
{
public:
    // Gives the entry the list box's row width and container.
    virtual void setGuiElementListBox(PiGuiElementListBox* listBox) = 0;
    virtual PiGuiElementListBox* guiElementListBox() = 0;
    // With a user the entry's clicks go to it instead of the list box's selection.
    virtual void setGuiElementListBoxEntryUser(PiGuiElementListBoxEntryUser* user) = 0;
    virtual PiWidgit* myWidgit() = 0;
    virtual void removeWidgit(PiWidgit* widgit) = 0;
    virtual void notifyListBoxSizeChanged() = 0;
    virtual bool selected() = 0;
    virtual void setSelected(bool selected) = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual void setAppData(void* data) = 0;
    virtual void* appData() = 0;
    virtual PiUiPresence* nearestUiPresence(int x, int y) = 0;
    virtual void addRef() = 0;
    // The last reference destroys the entry.
    virtual void releaseGuiElementListBoxEntry() = 0;

protected:
    ~PiGuiElementListBoxEntry() = default;
};

class PiGuiElementListBoxEntryUser
{
public:
    virtual void onEntryLeftClick(PiGuiElementListBoxEntry* entry, int zero, int x, int y) = 0;
    virtual void onEntryRightClick(PiGuiElementListBoxEntry* entry, int zero, int x, int y, int extra) = 0;
    virtual void onEntryDoubleClick(PiGuiElementListBoxEntry* entry, int zero, int x, int y) = 0;

protected:
    ~PiGuiElementListBoxEntryUser() = default;
};

// What scrolling elements offer for making their scroller.
class PiGuiElementScrollerController
{
public:
    virtual PiGuiElementScrollBar* createScrollBar() = 0;
    // Null until a scroll wheel can be made.
    virtual PixGuiElementScrollWheel* createScrollWheel() = 0;
    // The wheel when there is one, else the bar; nothing without either.
    virtual void removeScroller() = 0;

protected:
    ~PiGuiElementScrollerController() = default;
};

class PiGuiElementListBox
{
public:
    virtual PoxSessionClient* sessionClient() = 0;
    virtual int grasterFormat() = 0;
    virtual PiGraAssetManager* graAssetManager() = 0;
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementScrollerController* guiElementScrollerControllerVertical() = 0;
    virtual PiWidgitScrollable* myWidgitScrollable() = 0;
    virtual PiGuiElementScrollerUser* myGuiElementScrollerUser() = 0;
    virtual void setCircularScroller(bool circular) = 0;
    virtual void setScrollerAlwaysVisible(bool always) = 0;
    virtual bool verticalAreaHeightFull() = 0;
    virtual int widthForListBoxEntry() = 0;
    virtual void recalculateLayout() = 0;
    virtual void setBackgroundColor(int rgb) = 0;
    virtual void setBackgroundGrasterDesc(const GrasterDesc* raster) = 0;
    virtual void setXmlElement(const PoXmlElement* element) = 0;
    virtual void setAsTopMostEntry(ListBoxElementId id) = 0;
    virtual void setToTopOfList() = 0;
    virtual void setToBottomOfList() = 0;
    virtual void pageDown() = 0;
    virtual void pageUp() = 0;
    // index -1 appends.
    virtual ListBoxElementId addListEntry(PiGuiElementListBoxEntry* entry, int index = -1, int spacing = 0) = 0;
    virtual void removeAllEntries() = 0;
    virtual void removeListEntry(ListBoxElementId id) = 0;
    virtual void setSelectionMode(int mode) = 0;
    virtual int numSelected() = 0;
    // The n-th selected entry in list order, or null; *id receives its id (may be null).
    virtual PiGuiElementListBoxEntry* nthSelected(int n, ListBoxElementId* id) = 0;
    virtual void setSelected(ListBoxElementId id, bool selected) = 0;
    virtual void setInteractable(bool interactable) = 0;
    virtual PiWidgitContainer* myWidgitContainer() = 0;
    virtual void onListBoxElementHover(PiGuiElementListBoxEntry* entry) = 0;
    virtual void onListBoxElementClick(PiGuiElementListBoxEntry* entry) = 0;
    virtual int runMode() = 0;
    virtual void setRunMode(int mode) = 0;

protected:
    ~PiGuiElementListBox() = default;
};

class PoGuiElementListBox1
{
public:
    virtual void setSessionClient(PoxSessionClient* client) = 0;
    virtual void setGraContainerWidgit(PoGraContainerWidgit* parent) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlockId(const GraAssetBlockDesc* block) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setSoundManager3(PixSoundManager3* sounds) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual PiGuiElementListBox* guiElementListBox() = 0;

protected:
    ~PoGuiElementListBox1() = default;
};

PoGuiElementListBox1* NewGuiElementListBox1(PiGuiElementContainer* container);

// The number of rows the item list keeps for display.
constexpr int GuiListBoxMaxCells = 256;
