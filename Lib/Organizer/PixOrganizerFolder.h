// The Organizer's folder trees: a folder's ordered children are sub-folders and items (64-bit item
// ids), saved entry by entry into a key/value table.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAvCustKeyTable;
class PixGuiMenu;
class PixOrganizerFolder;
class PixOrganizerFolderIterator;
class PixOrganizerStorage;
class PixOrganizerFolderTreeBuilder;

// The built-in kind of a root folder.
enum OrganizerFolderType : int
{
    OrganizerFolderTypeThings = 0,
    OrganizerFolderTypeBuddies = 1,
    OrganizerFolderTypeIgnores = 2,
    OrganizerFolderTypeFavoritePlaces = 3,
    OrganizerFolderTypeHairStyles = 4,
    OrganizerFolderTypeCosmetics = 5,
    OrganizerFolderTypeTops = 6,
    OrganizerFolderTypeBottoms = 7,
    OrganizerFolderTypeFootwear = 8,
    OrganizerFolderTypeAccessories = 9,
    OrganizerFolderTypeOutfitFavorites = 10,
    OrganizerFolderTypeLooksets = 11,
    OrganizerFolderTypeWatchedPeople = 12,
    OrganizerFolderTypeNone = 13,
};
constexpr int OrganizerFolderTypeCount = 13;

// The name a fresh root of that kind takes ("???" for another value); second picks the second
// wording where there is one.
ZAMTA_NETCLIENT_API const WChar* OrganizerFolderTypeName(int kind, bool second = false);

// Node types.
constexpr u32 OrganizerNodeNone = 0;
constexpr u32 OrganizerNodeFolder = 1;
constexpr u32 OrganizerNodeItem = 2;

// An item counts as hidden when its time is above this.
constexpr double OrganizerHiddenTime = 1e-12;

// One child's record: type, id (item id, or the sub-folder's face) and time.
struct OrganizerFolderRecord
{
    u32 type = OrganizerNodeNone;
    u64 id = 0;
    double time = 0.0;
};

// Called by a root folder whenever anything in its tree changed.
class PixOrganizerChangeListener
{
public:
    virtual void onOrganizerFolderChanged() = 0;

protected:
    ~PixOrganizerChangeListener() = default;
};

// Knows what the items of a folder are. For a sub-folder node the id is its folder face.
class PixOrganizerFolderTranslator
{
public:
    virtual void itemChosen(u64 id) = 0;
    virtual void itemSubmenuOpening(u64 id, PixGuiMenu* submenu, PixGuiMenu* menu, u32 entryId) = 0;
    virtual void beginMenuItems(PixOrganizerFolder* folder, PixGuiMenu* menu) = 0;
    // Adds the item's entry after the entry given; the new entry id, 0 for none.
    virtual u32 addMenuEntry(u64 id, PixGuiMenu* menu, u32 after) = 0;
    virtual void endMenuItems(PixOrganizerFolder* folder, PixGuiMenu* menu) = 0;
    virtual void menuOpened(PixOrganizerFolder* folder, PixGuiMenu* menu) = 0;
    virtual void menuDetached(PixOrganizerFolder* folder, PixGuiMenu* menu) = 0;
    // Another face of the translator by name and version, which its folders answer for it
    // (getInterface); null when it has none.
    virtual void* translatorInterface(const StringId& name, int version)
    {
        static_cast<void>(name);
        static_cast<void>(version);
        return nullptr;
    }

protected:
    ~PixOrganizerFolderTranslator() = default;
};

// Keeps one record per item id; the folder asks it by the id's DoidHash.
class PixOrganizerItemRecordTable
{
public:
    virtual void* findRecord(u32 hash, u64 itemId) = 0;

protected:
    ~PixOrganizerItemRecordTable() = default;
};

// A listener of a folder and of everything below it.
class PixOrganizerFolderUser
{
public:
    virtual void itemAdded(PixOrganizerFolderIterator* at, bool visible) = 0;
    virtual void itemMoved(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to, u32 sequence) = 0;
    virtual void itemRemoved(PixOrganizerFolderIterator* at) = 0;
    virtual void itemChanged(PixOrganizerFolderIterator* at) = 0;
    virtual void folderDestroyed(PixOrganizerFolder* folder) = 0;

protected:
    ~PixOrganizerFolderUser() = default;
};

// A position in a folder: a child node, or the folder itself. The caller releases it.
class PixOrganizerFolderIterator
{
public:
    virtual PixOrganizerFolder* folder() = 0;
    virtual PixOrganizerFolder* subfolder() = 0;
    virtual u32 type() = 0;
    virtual u64 itemId() = 0;
    virtual void* itemRecord() = 0;
    virtual double time() = 0;
    virtual bool isHidden() = 0;
    virtual void setTime(double time) = 0;
    virtual void touch() = 0;
    virtual const OrganizerFolderRecord* record() = 0;
    virtual bool isValid() = 0;
    virtual const OrganizerFolderRecord* next() = 0;
    virtual const OrganizerFolderRecord* previous() = 0;
    virtual PixOrganizerFolderIterator* clone() = 0;
    virtual bool equals(PixOrganizerFolderIterator* other) = 0;
    virtual void release() = 0;
    virtual void* getInterface(const StringId& name, int version) = 0;

protected:
    ~PixOrganizerFolderIterator() = default;
};

class PixOrganizerFolder
{
public:
    virtual const WChar* name() = 0;
    virtual void setName(const WChar* text) = 0;
    virtual u64 nodeId() = 0;
    virtual void setNodeId(u64 id) = 0;
    // Loading steps.
    virtual PixOrganizerFolder* addLoadedFolder(const WChar* name, u64 nodeId) = 0;
    virtual bool addLoadedItem(u64 nodeId, u64 itemId, double time) = 0;
    virtual bool attachLoadedFolder(PixOrganizerFolder* folder) = 0;
    // Dirty flags that drive the incremental save.
    virtual bool entryDirty() = 0;
    virtual void setEntryDirty() = 0;
    virtual void clearEntryDirty() = 0;
    virtual void setSubtreeDirty() = 0;
    virtual void clearSubtreeDirty() = 0;
    virtual void clearChildDirty(u32 index) = 0;
    // False past the end. A sub-folder gives its face, item id 0 and time 0; an item no folder.
    virtual bool childInfo(u32 index, PixOrganizerFolder** folder, u64* itemId, u64* nodeId, double* time,
                           bool* dirty) = 0;
    virtual void flushRemovedEntries(const WChar* prefix, PixAvCustKeyTable* backend) = 0;
    virtual void release() = 0;
    virtual bool isDirty() = 0;
    virtual u32 childCount(bool visibleOnly) = 0;
    virtual u32 depth() = 0;
    virtual bool loadFromStorage(PixAvCustKeyTable* backend, const WChar* prefix, int kind) = 0;
    virtual int sanityCheckStorage(PixAvCustKeyTable* backend, const WChar* const* prefixes, int count) = 0;
    virtual void saveToStorage(PixAvCustKeyTable* backend, const WChar* prefix) = 0;
    // Iterators belong to the caller.
    virtual PixOrganizerFolderIterator* selfIterator() = 0;
    virtual PixOrganizerFolderIterator* firstChild() = 0;
    virtual PixOrganizerFolderIterator* lastChild() = 0;
    virtual bool contains(PixOrganizerFolderIterator* at, bool recursive) = 0;
    virtual PixOrganizerFolderIterator* findFolder(PixOrganizerFolder* folder, bool recursive) = 0;
    virtual PixOrganizerFolderIterator* findItem(u64 itemId, bool recursive) = 0;
    // False when refused (the id is already in the tree, or the iterator is foreign).
    virtual bool insertItem(u64 itemId, PixOrganizerFolderIterator* after) = 0;
    virtual void addItem(u64 itemId) = 0;
    virtual PixOrganizerFolder* newFolder(PixOrganizerFolderIterator* after) = 0;
    virtual void moveItem(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to) = 0;
    virtual OrganizerFolderRecord removeItem(PixOrganizerFolderIterator* at) = 0;
    virtual void deleteItem(PixOrganizerFolderIterator* at) = 0;
    virtual void addUser(PixOrganizerFolderUser* user) = 0;
    virtual void removeUser(PixOrganizerFolderUser* user) = 0;
    virtual PixOrganizerFolder* parent() = 0;
    // Menus.
    virtual void attachMenu(PixGuiMenu* menu, PixGuiMenu* parentMenu, u32 entryId) = 0;
    virtual void announceMenu() = 0;
    virtual void detachMenu() = 0;
    virtual void setDeferMenu(bool defer) = 0;
    virtual void setMenuAnchor(u32 entryId) = 0;
    virtual u32 menuAnchor() = 0;
    virtual void refreshItem(PixOrganizerFolderIterator* at) = 0;
    virtual void setItemRecordTable(PixOrganizerItemRecordTable* table, bool attach) = 0;
    virtual PixOrganizerItemRecordTable* itemRecordTable() = 0;
    virtual u32 ownerValue() = 0;
    virtual void setOwnerValue(u32 value) = 0;
    virtual void* getInterface(const StringId& name, int version) = 0;

protected:
    ~PixOrganizerFolder() = default;
};

// What the storage feeds while it walks a stored tree.
class PixOrganizerLoadSink
{
public:
    virtual void beginFolder(const WChar* name, u64 nodeId) = 0;
    virtual bool endFolder(u64 nodeId) = 0;
    virtual bool loadItem(u64 nodeId, u64 itemId, double time) = 0;

protected:
    ~PixOrganizerLoadSink() = default;
};

// Writes and reads a tree's entries and hands out node ids.
class PixOrganizerStorage
{
public:
    virtual bool loadFromStorage(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix,
                                 PixOrganizerLoadSink* sink) = 0;
    virtual void saveToStorage(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix) = 0;
    virtual void removeEntry(PixAvCustKeyTable* backend, u64 nodeId, const WChar* prefix) = 0;
    virtual u64 newNodeId() = 0;
    virtual void noteNodeId(u64 id) = 0;
    virtual void release() = 0;

protected:
    ~PixOrganizerStorage() = default;
};

class PixTaskRequest;

// A folder that only loads and saves stored entries (the storage and tree builder's part): the
// tree, item, menu and record operations of the full client's folders answer nothing.
class OrganizerStorageFolder : public PixOrganizerFolder
{
public:
    bool loadFromStorage(PixAvCustKeyTable*, const WChar*, int) override { return false; }
    int sanityCheckStorage(PixAvCustKeyTable*, const WChar* const*, int) override { return 0; }
    void saveToStorage(PixAvCustKeyTable*, const WChar*) override {}
    PixOrganizerFolderIterator* selfIterator() override { return nullptr; }
    PixOrganizerFolderIterator* firstChild() override { return nullptr; }
    PixOrganizerFolderIterator* lastChild() override { return nullptr; }
    bool contains(PixOrganizerFolderIterator*, bool) override { return false; }
    PixOrganizerFolderIterator* findFolder(PixOrganizerFolder*, bool) override { return nullptr; }
    PixOrganizerFolderIterator* findItem(u64, bool) override { return nullptr; }
    bool insertItem(u64, PixOrganizerFolderIterator*) override { return false; }
    void addItem(u64) override {}
    PixOrganizerFolder* newFolder(PixOrganizerFolderIterator*) override { return nullptr; }
    void moveItem(PixOrganizerFolderIterator*, PixOrganizerFolderIterator*) override {}
    OrganizerFolderRecord removeItem(PixOrganizerFolderIterator*) override { return {}; }
    void deleteItem(PixOrganizerFolderIterator*) override {}
    void addUser(PixOrganizerFolderUser*) override {}
    void removeUser(PixOrganizerFolderUser*) override {}
    void attachMenu(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void announceMenu() override {}
    void detachMenu() override {}
    void setDeferMenu(bool) override {}
    void setMenuAnchor(u32) override {}
    u32 menuAnchor() override { return 0; }
    void refreshItem(PixOrganizerFolderIterator*) override {}
    void setItemRecordTable(PixOrganizerItemRecordTable*, bool) override {}
    PixOrganizerItemRecordTable* itemRecordTable() override { return nullptr; }
    u32 ownerValue() override { return 0; }
    void setOwnerValue(u32) override {}
    void* getInterface(const StringId&, int) override { return nullptr; }

protected:
    ~OrganizerStorageFolder() = default;
};

class PixOrganizerFolderTreeBuilder
{
public:
    // A request that loads the stored tree of prefix into folder when started.
    virtual PixTaskRequest* newRequest(PixOrganizerFolder* folder, PixAvCustKeyTable* backend,
                                       const WChar* prefix) = 0;

protected:
    ~PixOrganizerFolderTreeBuilder() = default;
};
