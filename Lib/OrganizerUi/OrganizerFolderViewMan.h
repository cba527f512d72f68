// Shows Organizer folders in a tree of folders and a list of the folder selected in it, keeps both
// in step with the folders, and lets the user select, rename, delete, sort and move entries; what
// an entry is and may do is the view controller's word.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiElementImageList;
class PixGuiElementListView;
class PixGuiElementTreeView;
class PixOrganizerEntryEnumeration;
class PixOrganizerFolderIterator;
class PixOrganizerFolderView;

// The Delete key as the controls report it.
constexpr int OrganizerDeleteKey = 174;

// Where entries dropped on the tree go, relative to the target.
enum OrganizerTreeDrop : int
{
    OrganizerTreeDropOnto = 0,
    OrganizerTreeDropBefore = 1,
    OrganizerTreeDropAfter = 2,
};

class OrganizerFolderViewMan : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setTree(PixGuiElementTreeView* tree) = 0;
    virtual void setLists(PixGuiElementListView* first, PixGuiElementListView* second) = 0;
    virtual void setImageList(PixGuiElementImageList* list) = 0;
    virtual void setAllowTreeDelete(bool allow) = 0;
    virtual void setShowItemsInTree(bool show) = 0;
    virtual bool showItemsInTree() = 0;
    virtual PixOrganizerFolderView* folderViewFace() = 0;

    // Whether the entries may be dropped onto the target (a folder or an entry of one).
    virtual bool acceptsDrop(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target) = 0;
    // Moves the entries relative to the target of the tree; false when refused.
    virtual bool dropOnTree(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target,
                            OrganizerTreeDrop where) = 0;
    // Moves the entries before the target entry of the list, or to the end of the shown folder
    // when there is none; false when refused.
    virtual bool dropOnList(PixOrganizerEntryEnumeration* entries, PixOrganizerFolderIterator* target) = 0;
};

// Made Frozen.
OrganizerFolderViewMan* NewOrganizerFolderViewMan();
