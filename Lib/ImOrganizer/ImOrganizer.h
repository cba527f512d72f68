// The messenger user's buddy list: a tree of folders and buddies kept in step with the pilot's
// buddy and ignore groups, stored through the organizer storage, with names found through
// BuddyDoidToName and presence watched for every buddy.
//
//     PixImOrganizerComponent* c = NewImOrganizer();
//     c->setOrganizerStorage(storage); c->setFolderTreeBuilder(builder);
//     c->setBuddyDoidToName(names); c->setAvCustGroups(groups); c->setPresenceWatcher(watcher);
//     c->setFolderListener(...); c->setBuddyListener(...); c->setIgnoreListener(...);
//     c->setRunMode(RunModeOperating);
//     PixImOrganizer* o = c->organizer();
//     o->setTreeChangeListener(session); o->setStorageStore(store); o->setStorageKey(u"b");
//     o->loadTree();
#pragma once

#include "ImBuddy/PixImOrganizerListeners.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;
class PixAvCustGroups;
class PixAvCustKeyTable;
class PixBuddyDoidToName;
class PixOrganizerFolderTreeBuilder;
class PixOrganizerStorage;

// The who's-online code sent for a status the user sets, and the status of a code received
// (-1: the code is ignored).
int ImPresenceCodeOfStatus(int status);
int ImStatusOfPresenceCode(int code);

class PixImOrganizerTreeListener
{
public:
    virtual void onOrganizerTreeChanged() = 0;

protected:
    ~PixImOrganizerTreeListener() = default;
};

// The who's-online side: presence of every buddy is watched.
class PixImPresenceWatcher
{
public:
    virtual void watch(u64 doid) = 0;
    virtual void unwatch(u64 doid) = 0;

protected:
    ~PixImPresenceWatcher() = default;
};

class PixImOrganizer
{
public:
    virtual void setTreeChangeListener(PixImOrganizerTreeListener* listener) = 0;
    virtual void setStorageStore(PixAvCustKeyTable* store) = 0;
    virtual void setStorageKey(const WChar* key) = 0;
    virtual void loadTree() = 0;
    virtual void saveTree() = 0;
    virtual void setBuddyStatus(u64 doid, int status) = 0;
    virtual void resetBuddyStatuses() = 0;
    virtual void addBuddy(const char* name, u64 doid, u64 folderId) = 0;
    virtual void removeBuddy(u64 doid) = 0;
    virtual void addFolder(const char* name, u64 parentId) = 0;
    virtual void renameFolder(const char* name, u64 folderId) = 0;
    virtual void removeItem(u64 nodeId) = 0;
    virtual void moveNode(u64 nodeId, u64 parentId, int childIndex) = 0;
    virtual void ignoreUser(const char* name) = 0;
    virtual void unignoreUser(const char* name) = 0;
    virtual void clearTree() = 0;
    // The root folder (id 0) while operating, else null.
    virtual PixImOrganizerNode* root() = 0;

protected:
    ~PixImOrganizer() = default;
};

class PixImOrganizerComponent : public RunModeMixIn
{
public:
    virtual PixImOrganizer* organizer() = 0;
    virtual void setOrganizerStorage(PixOrganizerStorage* storage) = 0;
    virtual void setFolderTreeBuilder(PixOrganizerFolderTreeBuilder* builder) = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual void setBuddyDoidToName(PixBuddyDoidToName* names) = 0;
    virtual void setAvCustGroups(PixAvCustGroups* groups) = 0;
    virtual void setFolderListener(PixImOrganizerFolderListener* listener) = 0;
    virtual void setBuddyListener(PixImOrganizerBuddyListener* listener) = 0;
    virtual void setIgnoreListener(PixImOrganizerIgnoreListener* listener) = 0;
    virtual void setPresenceWatcher(PixImPresenceWatcher* watcher) = 0;
};

PixImOrganizerComponent* NewImOrganizer();

// The name of an unloadable root of a folder type ("My Buddies" for 1); flag picks "Cosmetics"
// over "Grooming" and "Accessories" over "Extras".
const WChar* ImOrganizerFolderName(int type, bool flag);
