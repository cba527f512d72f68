// The folder of the Organizer's trees, its factories and the out-of-world transition manager that
// decides whether menus may be filled.
#pragma once

#include "Organizer/PixOrganizerFolder.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixGuiMenuUser;

// A folder: made Frozen, configured, then set Operating (which names it "New Folder"); release()
// frees it with its sub-folders.
class PoxOrganizerFolder : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Removes the folder's node from the old parent, if any, then records the new parent.
    virtual void setParent(PoxOrganizerFolder* parent) = 0;
    virtual PixOrganizerFolder* folderFace() = 0;
    virtual void* menuEntryFace() = 0;
    virtual void setChangeListener(PixOrganizerChangeListener* listener) = 0;
    virtual void setTranslator(PixOrganizerFolderTranslator* translator) = 0;
    virtual void setStorage(PixOrganizerStorage* storage) = 0;
    virtual void setTreeBuilder(PixOrganizerFolderTreeBuilder* builder) = 0;
    virtual void notifyItemAdded(PixOrganizerFolderIterator* at, bool visible) = 0;
    virtual void notifyItemRemoved(PixOrganizerFolderIterator* at) = 0;
    virtual void notifyItemChanged(PixOrganizerFolderIterator* at) = 0;
    virtual void notifyItemMoved(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to) = 0;
    virtual PixGuiMenuUser* menuUserFace() = 0;
};

// A sub-folder with its own node in a parent.
ZAMTA_NETCLIENT_API PoxOrganizerFolder* NewOrganizerFolder();
// A root folder.
ZAMTA_NETCLIENT_API PoxOrganizerFolder* NewOrganizerRootFolder();
// The folder behind a face, or null for another implementation.
ZAMTA_NETCLIENT_API PoxOrganizerFolder* OrganizerFolderFromFace(PixOrganizerFolder* face);
