// The folder view of the Organizer window (a folder tree and the list of the folder selected in
// it) and the controller that decides what the entries of a tab's folders are.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class GrasterDesc;
class PixOrganizerFolder;
class PixOrganizerFolderIterator;

// Entry labels are cut to this many characters.
constexpr int OrganizerEntryLabelSize = 192;

// A selection or a drag payload: iterators owned by the enumeration.
class PixOrganizerEntryEnumeration
{
public:
    virtual u32 count() = 0;
    virtual PixOrganizerFolderIterator* nth(u32 index) = 0;
    virtual PixOrganizerEntryEnumeration* clone() = 0;
    virtual void release() = 0;

protected:
    ~PixOrganizerEntryEnumeration() = default;
};

// The tab's word on the entries the view shows.
class PixOrganizerViewController
{
public:
    // False when the text (at most OrganizerEntryLabelSize characters, terminator included) and
    // the icons were written here; true lets the view use its defaults.
    virtual bool entryLabel(PixOrganizerFolderIterator* entry, bool inList, WChar* text, int* icon,
                            int* selectedIcon) = 0;
    // True when the view should go on and delete the empty folders among them.
    virtual bool deleteEntries(PixOrganizerEntryEnumeration* entries) = 0;
    // False when a double click was handled here.
    virtual bool entryActivated(PixOrganizerFolderIterator* entry) = 0;
    virtual bool acceptDrop(PixOrganizerFolderIterator* entry, PixOrganizerFolderIterator* after) = 0;
    virtual bool canEdit(PixOrganizerFolderIterator* entry) = 0;
    virtual bool labelEdited(PixOrganizerFolderIterator* entry, const WChar* text) = 0;
    virtual void selectionChanged(PixOrganizerEntryEnumeration* selection) = 0;
    virtual void folderShown(PixOrganizerEntryEnumeration* shown) = 0;

protected:
    ~PixOrganizerViewController() = default;
};

// Draws the entries of the owner-drawn list.
class PixOrganizerEntryRenderer
{
public:
    // The height of every entry, in pixels.
    virtual int entryHeight() = 0;
    // Paints the entry into the raster (16-bit 1-5-5-5, the entry's size); flags are the list's
    // (UiListViewDrawItemFlags*: name shown, selected, focus, anti-aliasing allowed).
    virtual void drawEntry(GrasterDesc* raster, PixOrganizerFolderIterator* entry, u32 flags) = 0;

protected:
    ~PixOrganizerEntryRenderer() = default;
};

class PixOrganizerFolderView
{
public:
    virtual void addRootFolder(PixOrganizerFolder* folder) = 0;
    virtual void removeAllRootFolders() = 0;
    virtual PixOrganizerEntryEnumeration* treeSelection() = 0;
    virtual PixOrganizerEntryEnumeration* tickedItems() = 0;
    virtual PixOrganizerEntryEnumeration* listSelection() = 0;
    // The picture and mask from the Organizer's asset block added to the image list; its index.
    virtual int loadIcon(const WChar* asset, const WChar* mask) = 0;
    virtual void refreshEntry(PixOrganizerFolderIterator* entry) = 0;
    virtual void setController(PixOrganizerViewController* controller) = 0;
    virtual void selectInTree(PixOrganizerFolderIterator* entry) = 0;
    // False when the entry is not shown there.
    virtual bool editLabel(PixOrganizerFolderIterator* entry, bool inList) = 0;
    virtual void sortList() = 0;
    virtual void setViewValue(int value) = 0;
    // The renderer of the owner-drawn list (null: its entries stay blank).
    virtual void setEntryRenderer(PixOrganizerEntryRenderer* renderer) = 0;
    // Shows the owner-drawn list (true) or the list of icons and labels, and hides the other.
    virtual void setListMode(bool second) = 0;
    virtual void setSuspended(bool suspended) = 0;
    virtual void setAcceptCrossRootDrops(bool accept) = 0;
    virtual void setMaxDepth(u32 depth) = 0;
    virtual void selectFirstIfNone() = 0;
    virtual void redraw(bool tree, bool list) = 0;

protected:
    ~PixOrganizerFolderView() = default;
};
