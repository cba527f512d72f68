// The widgets that show one folder type of the user's inventory: the tree of owned items and
// drawers, the drawer object through which the organizer loads and saves the drawer structure, the
// two item kinds, and the icon read of an item.
//
//     InventoryTree* tree = new InventoryTree(host, type);   // the host owns it
//     InventoryOrganizerFolder* root = InventoryOrganizerFolder::newRoot(host, tree);
//     builder->newRequest(root, keyTable, code)->startRequest();
#pragma once

#include "Organizer/PixOrganizerFolder.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <string>
#include <string_view>
#include <vector>

class AccoutrementObject;
class InventoryOrganizerFolder;
class InventoryTree;
class QAction;
class QMenu;
class PixmapLoadRequest;

// Item kinds.
constexpr int InventoryFolderItemType = 1000;
constexpr int InventoryItemType = 1001;

// Data roles of both item kinds.
enum InventoryRole : int
{
    InventoryRoleEntryId = 32,      // 64-bit entry or folder id from the folder-tree store
    InventoryRolePoid = 33,         // poid, or a deed's object id
    InventoryRoleEntryNumber = 34,  // the number the organizer keeps with the entry
    InventoryRoleChanged = 35,
    InventoryRoleLoaded = 36,
    InventoryRoleFolderType = 37,
    InventoryRoleWorn = 38,
    InventoryRoleUnwearable = 39,
    InventoryRoleStatus = 40,
    InventoryRoleIsFolder = 41,
};

// Folder types with a tree of their own.
constexpr int InventoryFolderTypeGear = 0;
constexpr int InventoryFolderTypeOutfitFavorites = 10;
constexpr int InventoryFolderTypeLooksets = 11;
constexpr int InventoryFolderTypeNone = 13;

// What the trees need from the inventory widget manager.
class PixInventoryTreeHost
{
public:
    // A new accoutrement object for the item (the caller destroys it), or null.
    virtual AccoutrementObject* accoutrementObjectOfItem(QTreeWidgetItem* item) = 0;
    // Saves the tree of that root folder (nothing while the tree has not loaded).
    virtual void saveFolderTree(InventoryOrganizerFolder* root) = 0;
    // The folder-tree store (node ids), or null.
    virtual PixOrganizerStorage* folderTreeStore() = 0;
    // An entry the organizer put into the tree that no pob has matched yet.
    virtual void notePendingEntry(InventoryTree* tree, u64 poid) = 0;
    // Where the icon file system is kept (so that a later setting counts).
    virtual PiTfsFileSystem* const* iconFileSystemLocation() = 0;
    // Opens a named URL of the URL generator with its arguments; false when no URL can be opened.
    virtual bool openNamedUrl(const WChar* name, const std::vector<std::u16string>& args) = 0;
    virtual u64 pilotDoid() = 0;

protected:
    ~PixInventoryTreeHost() = default;
};

// Whether a name from data may become part of a file path: not empty, not absolute, no ".."
// component and no NUL.
bool InventoryDataPathAllowed(std::u16string_view name);

// The icon file path of an accoutrement's icon name; false (logged) for a name that would leave
// the icon folders: absolute, with a ".." component or with a NUL.
bool InventoryIconPath(std::u16string_view name, std::u16string* path);

// The background colours of the rows (messenger colours 12 and 13).
QBrush InventoryFolderBrush();
QBrush InventoryItemBrush();
// The one folder icon: closed arrow normally, open arrow when active or selected.
const QIcon& InventoryFolderIcon();

// Receives the end of an icon read.
class PixPixmapLoadRequester
{
public:
    virtual void onPixmapLoaded() = 0;
    virtual void onPixmapLoadError(int code, const WChar* text) = 0;

protected:
    ~PixPixmapLoadRequester() = default;
};

// Reads one file into a pixmap; deletes itself after telling its requester.
class PixmapLoadRequest final : public PiTfsFileUser
{
public:
    PixmapLoadRequest(PiTfsFileSystem* const* location, const std::u16string& path, QPixmap* pixmap,
                      PixPixmapLoadRequester* requester);
    void start();
    // Drops the requester (its item went) and the read.
    void cancel();
    std::u16string name() const;

    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    ~PixmapLoadRequest();
    void finish();

    PiTfsFileSystem* const* location_;
    std::u16string path_;
    QPixmap* pixmap_;
    PixPixmapLoadRequester* requester_;
    PiTfsFile* file_ = nullptr;
    PixRequest* read_ = nullptr;
};

class InventoryWidgetItem final : public QTreeWidgetItem, public PixPixmapLoadRequester
{
public:
    explicit InventoryWidgetItem(PixInventoryTreeHost* host);
    ~InventoryWidgetItem() override;

    // Sets the icon from the accoutrement's icon name (refused names keep the current icon).
    void setIconName(std::u16string_view name);
    const std::u16string& iconPath() const { return iconPath_; }
    int retryCount() const { return retries_; }
    const QPixmap& pixmap() const { return pixmap_; }

    // An edit of the text renames the item and marks it for saving.
    void setData(int column, int role, const QVariant& value) override;
    void onPixmapLoaded() override;
    void onPixmapLoadError(int code, const WChar* text) override;

private:
    void request();

    PixInventoryTreeHost* host_;
    QPixmap pixmap_;
    PixmapLoadRequest* pending_ = nullptr;
    std::u16string iconPath_;
    int retries_ = 0;
};

class InventoryWidgetFolder final : public QTreeWidgetItem
{
public:
    InventoryWidgetFolder(PixInventoryTreeHost* host, InventoryOrganizerFolder* folder);

    InventoryOrganizerFolder* organizerFolder() const { return folder_; }
    // An edit of the text renames the drawer (an empty text is ignored) and saves the tree.
    void setData(int column, int role, const QVariant& value) override;
    bool dirty = false;
    bool attached = false;

private:
    InventoryOrganizerFolder* folder_;
};

// The organizer's view of one drawer or of a tree's root.
class InventoryOrganizerFolder final : public OrganizerStorageFolder
{
public:
    // A tree's root: its item is never inserted in the tree.
    static InventoryOrganizerFolder* newRoot(PixInventoryTreeHost* host, InventoryTree* tree);
    // A drawer under parent (null: the tree's top level), appended, attached and expanded.
    static InventoryOrganizerFolder* newDrawer(PixInventoryTreeHost* host, InventoryTree* tree,
                                               InventoryWidgetFolder* parent, const QString& name, u64 id);

    InventoryWidgetFolder* item() const { return item_; }
    InventoryTree* tree() const { return tree_; }
    bool isRoot() const { return root_; }
    // The drawer's own children (the tree's top level for a root).
    int childItemCount() const;
    QTreeWidgetItem* childItem(int index) const;
    // Makes a "New Drawer" under this folder and saves the tree.
    InventoryOrganizerFolder* createDrawer();
    // Climbs to the root folder and saves it.
    void saveTree();

    // PixOrganizerFolder: what the organizer's load and save use.
    const WChar* name() override;
    void setName(const WChar* text) override;
    u64 nodeId() override;
    void setNodeId(u64 id) override;
    PixOrganizerFolder* addLoadedFolder(const WChar* name, u64 nodeId) override;
    bool addLoadedItem(u64 nodeId, u64 itemId, double time) override;
    bool attachLoadedFolder(PixOrganizerFolder*) override { return true; }
    bool entryDirty() override;
    void setEntryDirty() override;
    void clearEntryDirty() override;
    void setSubtreeDirty() override;
    void clearSubtreeDirty() override;
    void clearChildDirty(u32 index) override;
    bool childInfo(u32 index, PixOrganizerFolder** folder, u64* itemId, u64* nodeId, double* time,
                   bool* dirty) override;
    // Deletes the stored entries of what left the tree.
    void flushRemovedEntries(const WChar* prefix, PixAvCustKeyTable* backend) override;
    void release() override;
    bool isDirty() override;
    u32 childCount(bool) override { return static_cast<u32>(childItemCount()); }
    u32 depth() override;
    PixOrganizerFolder* parent() override;

private:
    friend class InventoryTree;
    InventoryOrganizerFolder(PixInventoryTreeHost* host, InventoryTree* tree, bool root);
    ~InventoryOrganizerFolder();
    InventoryOrganizerFolder* parentFolder() const;

    PixInventoryTreeHost* host_;
    InventoryTree* tree_;
    bool root_;
    InventoryWidgetFolder* item_ = nullptr;
    std::u16string nameCopy_;
};

class InventoryTree final : public QTreeWidget
{
    Q_OBJECT

public:
    InventoryTree(PixInventoryTreeHost* host, int folderType);
    ~InventoryTree() override;

    int folderType() const { return folderType_; }
    InventoryOrganizerFolder* rootFolder() const { return root_; }
    void setRootFolder(InventoryOrganizerFolder* root) { root_ = root; }
    bool loaded() const { return loaded_; }
    void setLoaded(bool loaded) { loaded_ = loaded; }
    // The item or drawer with that poid (items) anywhere in the tree, depth first, or null.
    QTreeWidgetItem* findByPoid(u64 poid) const;
    // The drawer depth limit of the folder type: 3 wardrobe, 7 gear, 0 others.
    int maximumDepth() const;
    // Whether the dragged items may be dropped into target (a drawer, or null for the top level).
    bool dropAllowed(const QList<QTreeWidgetItem*>& dragged, QTreeWidgetItem* target) const;
    // The menu a right click on the item builds (the caller deletes it).
    QMenu* buildContextMenu(QTreeWidgetItem* item);
    QAction* action(const QString& text) const { return actions_.value(text); }
    // Entry ids of items and drawers that left the tree since the last flush.
    std::vector<u64>& removedEntryIds() { return removed_; }
    // Whether an item or drawer of the tree has that entry id.
    bool hasEntryId(u64 id) const;
    // Keeps the poid index when an item in the tree takes another poid.
    void poidChanged(QTreeWidgetItem* item, u64 before, u64 after);
    QModelIndex contextIndex() const { return contextIndex_; }
    void setContextIndex(const QModelIndex& index) { contextIndex_ = index; }

signals:
    void userToggledItem(QTreeWidgetItem* item, int column);
    void userPutOn(QTreeWidgetItem* item);
    void userTookOff(QTreeWidgetItem* item);
    void outfitRenamed(QTreeWidgetItem* item);
    void userDeletedOutfit(QTreeWidgetItem* item);

public slots:
    void maybeToggleItem(QTreeWidgetItem* item, int column);
    void putOn();
    void takeOff();
    void about();
    void auction();
    void returnAccoutrement();
    void give();
    void renameOutfit(QTreeWidgetItem* item, int column);
    void deleteFolder();
    void renameItem();
    void deleteOutfit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

private:
    QTreeWidgetItem* contextItem() const;
    void markDropTargets(const QPoint& position);
    InventoryOrganizerFolder* folderOf(QTreeWidgetItem* parent) const;
    void onItemEdited(QTreeWidgetItem* item);

    PixInventoryTreeHost* host_;
    int folderType_;
    QModelIndex contextIndex_;
    QHash<QString, QAction*> actions_;
    QAction* removeAction_;
    QAction* renameAction_;
    QAction* loadingAction_;
    InventoryOrganizerFolder* root_ = nullptr;
    bool loaded_ = false;
    bool doubleClicked_ = false;
    mutable QList<QTreeWidgetItem*> dragged_;
    Qt::MouseButtons pressed_;
    std::vector<u64> removed_;
    // The items of the tree by poid.
    QHash<u64, QTreeWidgetItem*> poidIndex_;
};

// The greatest depth of drawers below the drawer (0 without sub-drawers).
int InventoryDrawerExtraDepth(QTreeWidgetItem* drawer);
// The depth of a drop target: 1 for the top level (null), else its parent's depth plus 1.
int InventoryTargetDepth(QTreeWidgetItem* target);
