/*
 * Keeps an inventory tree of drawers and items, loads its icons, and tracks what has to be saved.
 * Each drawer row is paired with an InventoryOrganizerFolder, through which the storage side reads
 * and fills the tree; the root folder has such an object too, but its row is not in the widget,
 * and the top-level rows count as its children. Inserting, removing or renaming rows raises two
 * kinds of dirty mark, one on the row's own entry and one that climbs to the root, and saveTree()
 * hands the root to the host. Rows are also indexed by poid, and the row hooks and setData() must
 * keep that index in step. Icon requests delete themselves when they end, so the item that started
 * one has to forget it in the callback.
 */
#include "ImInventory/InventoryTree.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "ImQt/ImFunctions.h"
#include "LogApi/Log.h"
#include "Pob/AccoutrementScriptHelper.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <QByteArray>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"ImInventoryWidget");

// The longest icon name kept, terminator excluded.
constexpr size_t IconNameMaxLength = 191;
// This counts the first request too: retries_ goes from 0 to 3, which makes one request and three
// repeats.
constexpr int IconTries = 4;

// The length is passed explicitly here and in U(), so a text with a NUL inside survives the
// conversion in both directions.
QString Q(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string U(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// The type number given to the QTreeWidgetItem constructor tells the two row classes apart, and
// AsFolder() relies on it for its static_cast. A null row is neither folder nor item.
bool IsFolder(const QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == InventoryFolderItemType;
}

bool IsItem(const QTreeWidgetItem* item)
{
    return item != nullptr && item->type() == InventoryItemType;
}

InventoryWidgetFolder* AsFolder(QTreeWidgetItem* item)
{
    return IsFolder(item) ? static_cast<InventoryWidgetFolder*>(item) : nullptr;
}

// The texts registered at start-up for "Give".
_dataDrivenSprintfHandle* const sGiveAction =
    RegisterDataDrivenSprintfHandle(u"System Message: $action Your $itemName", u"action=%s&itemName=%s");
_dataDrivenSprintfHandle* const sGiveSelect =
    RegisterDataDrivenSprintfHandle(u"System Message: Select Avatar to Receive Your $itemName:", u"itemName=%s");
_dataDrivenSprintfHandle* const sGiveConfirm = RegisterDataDrivenSprintfHandle(
    u"System Message: Do you want to give the $itemName to the selected Avatar?", u"itemName=%s");

// Encodes one value for a URL. The size is the room for the encoded text in WChars, not the length
// of the input, and the result is read back up to its terminator.
std::u16string Encoded(const std::u16string& text, size_t size)
{
    std::vector<WChar> buffer(size);
    UrlQueryEncode(buffer.data(), size, text.c_str(), text.size());
    return std::u16string(buffer.data());
}

std::u16string Formatted(_dataDrivenSprintfHandle* handle, std::initializer_list<std::pair<const WChar*, const WChar*>> args,
                         size_t size)
{
    PoxHttpQuery query;
    for (const auto& [name, value] : args)
        query.setValue(name, value, true);
    std::vector<WChar> buffer(size);
    DataDrivenSnprintfU(buffer.data(), size, handle, query);
    return std::u16string(buffer.data());
}

// The largest 64-bit value has 20 digits, so 32 WChars hold it with the terminator.
std::u16string PoidText(QTreeWidgetItem* item)
{
    WChar buffer[32];
    SnprintfU(buffer, 32, u"%llu", static_cast<unsigned long long>(item->data(0, InventoryRolePoid).toULongLong()));
    return buffer;
}

}  // namespace

// Accepts a relative path whose parts, split at either kind of slash, are not "..". An empty name,
// a leading slash and a NUL inside are refused. Only a whole part counts: "a/../b" is refused,
// while "a..b" passes.
bool InventoryDataPathAllowed(std::u16string_view name)
{
    if (name.empty() || name.find(u'\0') != std::u16string_view::npos || name.front() == u'/' || name.front() == u'\\')
        return false;
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

// Turns an icon name into a lower-case path in the icon file system. "ChangeMe/Icons/Hat.gif"
// becomes "/resources/changeme/iconspng/hat.png", and a name without that prefix just gets a
// leading slash. When the name is refused the function returns false and leaves *path as it was.
bool InventoryIconPath(std::u16string_view name, std::u16string* path)
{
    const bool refused = !InventoryDataPathAllowed(name);
    if (refused) {
        std::u16string shown(name.substr(0, std::min(name.size(), IconNameMaxLength)));
        // The log call takes a terminated string, so a NUL inside the name would cut the message
        // short; a question mark takes its place.
        std::replace(shown.begin(), shown.end(), u'\0', u'?');
        ZLOG(sLog, 2, u"InventoryWidget: icon name refused: %s\n", shown.c_str());
        return false;
    }
    std::u16string lower = U(Q(std::u16string(name.substr(0, std::min(name.size(), IconNameMaxLength)))).toLower());
    static const std::u16string prefix = u"changeme/icons/";
    if (lower.compare(0, prefix.size(), prefix) == 0) {
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, u".png") != 0)
            lower.replace(lower.size() - 4, 4, u".png");
        *path = u"/resources/changeme/iconspng/" + lower.substr(prefix.size());
    } else {
        *path = u"/" + lower;
    }
    return true;
}

QBrush InventoryFolderBrush()
{
    return QBrush(ImColor(12));
}

QBrush InventoryItemBrush()
{
    return QBrush(ImColor(13));
}

const QIcon& InventoryFolderIcon()
{
    // Built on the first call, because a QPixmap needs the running GUI application and cannot be
    // made during static initialisation. The delegate paints an open row in Active mode, so the
    // open arrow has to be registered there.
    static const QIcon icon = [] {
        QIcon i;
        i.addPixmap(QPixmap(":/im-ui/folder_arrow_closed_normal.png"), QIcon::Normal);
        const QPixmap open(":/im-ui/folder_arrow_open_normal.png");
        i.addPixmap(open, QIcon::Active);
        i.addPixmap(open, QIcon::Selected);
        return i;
    }();
    return icon;
}

// --- PixmapLoadRequest -------------------------------------------------------------------------

PixmapLoadRequest::PixmapLoadRequest(PiTfsFileSystem* const* location, const std::u16string& path, QPixmap* pixmap,
                                     PixPixmapLoadRequester* requester)
    : location_(location), path_(path), pixmap_(pixmap), requester_(requester)
{
}

// The file belongs to the request and is released with it, whether the read ended or was
// cancelled. It is still null if start() found no file system.
PixmapLoadRequest::~PixmapLoadRequest()
{
    if (file_ != nullptr)
        file_->releaseTfsFile();
}

std::u16string PixmapLoadRequest::name() const
{
    WChar buffer[512];
    SnprintfU(buffer, 512, u"PixmapLoadRequest(path=%s,pixmap=%p)", path_.empty() ? u"(null)" : path_.c_str(),
              static_cast<const void*>(pixmap_));
    return buffer;
}

// Starts the read; the outcome arrives in onReadComplete() or onReadError(). The location is a
// pointer to the file system pointer, so the file system used is the one in place at this moment,
// not the one at construction.
void PixmapLoadRequest::start()
{
    PiTfsFileSystem* fs = location_ != nullptr ? *location_ : nullptr;
    if (fs == nullptr) {
        // This call ends in finish(), which deletes the request, so the return must follow at once
        // without touching a member.
        onReadError(nullptr, 0, TfsResultHardError, u"No file system.");
        return;
    }
    file_ = fs->newFile(__FILE__, __LINE__);
    file_->setFileUser(this);
    file_->setName(path_.c_str());
    file_->setCacheTimeout(-1);
    read_ = file_->newReadRequest(TfsReadModeAtomic);
    read_->startRequest();
}

// Ends the request without a callback. The object is gone when this returns, so the caller must
// drop or overwrite its pointer.
void PixmapLoadRequest::cancel()
{
    requester_ = nullptr;
    finish();
}

// The request owns itself and must therefore be created with new. Whatever is needed after this
// call has to be copied to a local variable first.
void PixmapLoadRequest::finish()
{
    delete this;
}

void PixmapLoadRequest::onReadComplete(PiTfsFile*, u32, PoTbufChain* data)
{
    // A null chain leaves the array empty, so decoding fails below and the requester gets error 2.
    // A chain that was delivered is used up here: its bytes are copied and then it is deleted.
    QByteArray bytes;
    if (data != nullptr) {
        bytes.resize(static_cast<qsizetype>(data->chainLength()));
        data->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
        data->deleteMe(__FILE__, __LINE__);
    }
    // Read before finish() deletes this object. The target pixmap is written before finish() for
    // the same reason, and the requester is told last, so it can start a new request from its
    // callback.
    PixPixmapLoadRequester* requester = requester_;
    // A failed read leaves the target as it was.
    QPixmap read;
    const bool loaded = read.loadFromData(bytes);
    if (loaded)
        *pixmap_ = read;
    finish();
    if (requester == nullptr)
        return;
    if (loaded)
        requester->onPixmapLoaded();
    else
        requester->onPixmapLoadError(2, u"Failed to convert data to pixmap");
}

void PixmapLoadRequest::onReadError(PiTfsFile*, u32, TfsResult, const WChar* details)
{
    PixPixmapLoadRequester* requester = requester_;
    // The text is copied before finish() releases the file, so the message does not depend on
    // storage that may go with it. Code 1 means the read failed, code 2 that the data was no
    // picture.
    std::u16string text = details != nullptr ? details : u"";
    finish();
    if (requester != nullptr)
        requester->onPixmapLoadError(1, text.c_str());
}

// --- Items -------------------------------------------------------------------------------------

namespace {

// The transparent 32 x 32 pixmap every item starts with, and its icon (both shared until changed).
const QPixmap& BlankPixmap()
{
    // A function-local static, since a pixmap cannot be created before the GUI application exists.
    static const QPixmap blank = [] {
        QPixmap p(32, 32);
        p.fill(Qt::transparent);
        return p;
    }();
    return blank;
}

const QIcon& BlankIcon()
{
    static const QIcon icon(BlankPixmap());
    return icon;
}

}  // namespace

// A new item has no data yet: it is marked as not loaded and shows the blank icon until a request
// succeeds. Removing the drop flag means that nothing can be dropped into an item, only into a
// drawer or at the top level.
InventoryWidgetItem::InventoryWidgetItem(PixInventoryTreeHost* host)
    : QTreeWidgetItem(InventoryItemType), host_(host), pixmap_(BlankPixmap())
{
    setFlags(flags() & ~Qt::ItemIsDropEnabled);
    setData(0, InventoryRoleLoaded, 0);
    setData(0, InventoryRoleIsFolder, 0);
    static const QBrush brush = InventoryItemBrush();
    setData(0, Qt::BackgroundRole, brush);
    setIcon(0, BlankIcon());
}

// A running request holds the address of pixmap_ and a pointer to this item, so it has to be
// cancelled before either goes away.
InventoryWidgetItem::~InventoryWidgetItem()
{
    if (pending_ != nullptr)
        pending_->cancel();
}

// Starts loading a new icon with a fresh count of retries. A refused name changes nothing, so the
// present icon and a request already running stay.
void InventoryWidgetItem::setIconName(std::u16string_view name)
{
    std::u16string path;
    if (!InventoryIconPath(name, &path))
        return;
    iconPath_ = path;
    retries_ = 0;
    request();
}

void InventoryWidgetItem::request()
{
    PiTfsFileSystem* const* location = host_->iconFileSystemLocation();
    if (location == nullptr || *location == nullptr)
        return;
    // At most one request may write to pixmap_, so the earlier one is dropped first.
    if (pending_ != nullptr)
        pending_->cancel();
    // The pointer is stored before start() runs. If the request reported its result inside
    // start(), the callback's reset of pending_ would otherwise be overwritten with the address of
    // a deleted object.
    pending_ = new PixmapLoadRequest(location, iconPath_, &pixmap_, this);
    pending_->start();
}

void InventoryWidgetItem::onPixmapLoaded()
{
    // The request has already deleted itself. Cancelling it later through a stale pointer would
    // touch freed memory.
    pending_ = nullptr;
    QIcon icon;
    icon.addPixmap(pixmap_, QIcon::Normal, QIcon::Off);
    setIcon(0, icon);
}

void InventoryWidgetItem::onPixmapLoadError(int, const WChar* text)
{
    // This must come before the retry, because request() cancels whatever pending_ points to, and
    // that object no longer exists.
    pending_ = nullptr;
    ZLOG(sLog, 2, u"Failed to load icon for InventoryWidget: %s\n", text != nullptr ? text : u"");
    if (retries_ < IconTries - 1) {
        ++retries_;
        request();
    }
}

// The row and its organizer object point at each other. Drawers are editable from the start so
// that they can be renamed in place, unlike items, which keep the flags of the base class apart
// from dropping.
InventoryWidgetFolder::InventoryWidgetFolder(PixInventoryTreeHost*, InventoryOrganizerFolder* folder)
    : QTreeWidgetItem(InventoryFolderItemType), folder_(folder)
{
    setData(0, InventoryRoleStatus, QString());
    setData(0, InventoryRoleChanged, 0);
    setData(0, InventoryRoleIsFolder, 1);
    setFlags(flags() | Qt::ItemIsEditable);
    setData(0, Qt::BackgroundRole, InventoryFolderBrush());
    setIcon(0, InventoryFolderIcon());
}

// --- InventoryOrganizerFolder ------------------------------------------------------------------

InventoryOrganizerFolder::InventoryOrganizerFolder(PixInventoryTreeHost* host, InventoryTree* tree, bool root)
    : host_(host), tree_(tree), root_(root)
{
    item_ = new InventoryWidgetFolder(host, this);
}

// The row is not deleted here. release() deletes it just before this object, and the tree's
// destructor clears the rows before it deletes the organizer objects.
InventoryOrganizerFolder::~InventoryOrganizerFolder() = default;

// Makes the folder that stands for the whole tree. Its row is never added to the widget; it only
// carries the dirty flags, and it has to count as attached or setEntryDirty() would ignore it.
InventoryOrganizerFolder* InventoryOrganizerFolder::newRoot(PixInventoryTreeHost* host, InventoryTree* tree)
{
    auto* root = new InventoryOrganizerFolder(host, tree, true);
    root->item_->attached = true;
    root->item_->setExpanded(true);
    tree->setRootFolder(root);
    return root;
}

// Creates a drawer row with its organizer object and inserts it. A null parent and the root's row
// both mean the top level, since the root's row is not shown.
InventoryOrganizerFolder* InventoryOrganizerFolder::newDrawer(PixInventoryTreeHost* host, InventoryTree* tree,
                                                              InventoryWidgetFolder* parent, const QString& name,
                                                              u64 id)
{
    auto* drawer = new InventoryOrganizerFolder(host, tree, false);
    drawer->item_->setText(0, name);
    drawer->item_->setData(0, InventoryRoleEntryId, QVariant::fromValue<qulonglong>(id));
    if (parent == nullptr || (parent->organizerFolder() != nullptr && parent->organizerFolder()->isRoot()))
        tree->addTopLevelItem(drawer->item_);
    else
        parent->addChild(drawer->item_);
    // Raised only after the insertion. While it is false, the setEntryDirty() call that
    // rowsInserted() makes for the new row does nothing, so a drawer loaded from storage is not
    // marked as changed itself.
    drawer->item_->attached = true;
    drawer->item_->setExpanded(true);
    return drawer;
}

// A top-level drawer has no parent row, so the tree's root folder is returned for it. The root
// returns null, which is what ends the upward walks in saveTree() and setSubtreeDirty().
InventoryOrganizerFolder* InventoryOrganizerFolder::parentFolder() const
{
    if (root_)
        return nullptr;
    InventoryWidgetFolder* parent = AsFolder(item_->parent());
    if (parent != nullptr)
        return parent->organizerFolder();
    return tree_->rootFolder();
}

int InventoryOrganizerFolder::childItemCount() const
{
    return root_ ? tree_->topLevelItemCount() : item_->childCount();
}

QTreeWidgetItem* InventoryOrganizerFolder::childItem(int index) const
{
    return root_ ? tree_->topLevelItem(index) : item_->child(index);
}

// The text is kept in nameCopy_ so that the returned pointer outlives the call; it holds until the
// next call of name() or the end of this object.
const WChar* InventoryOrganizerFolder::name()
{
    nameCopy_ = U(item_->text(0));
    return nameCopy_.c_str();
}

// setText() writes the display role, not the edit role, so a name set here neither marks the
// drawer as changed nor saves the tree. A null text gives an empty name.
void InventoryOrganizerFolder::setName(const WChar* text)
{
    item_->setText(0, QString::fromUtf16(text != nullptr ? text : u""));
}

u64 InventoryOrganizerFolder::nodeId()
{
    return item_->data(0, InventoryRoleEntryId).toULongLong();
}

void InventoryOrganizerFolder::setNodeId(u64 id)
{
    item_->setData(0, InventoryRoleEntryId, QVariant::fromValue<qulonglong>(id));
}

PixOrganizerFolder* InventoryOrganizerFolder::addLoadedFolder(const WChar* name, u64 nodeId)
{
    if (PixOrganizerStorage* store = host_->folderTreeStore())
        store->noteNodeId(nodeId);
    return newDrawer(host_, tree_, root_ ? nullptr : item_, QString::fromUtf16(name != nullptr ? name : u""), nodeId);
}

// Adds a placeholder row for a stored item and tells the host that its details are still wanted. A
// poid already in the tree returns false and adds nothing.
bool InventoryOrganizerFolder::addLoadedItem(u64 nodeId, u64 itemId, double time)
{
    if (tree_->findByPoid(itemId) != nullptr)
        return false;
    if (PixOrganizerStorage* store = host_->folderTreeStore())
        store->noteNodeId(nodeId);
    auto* item = new InventoryWidgetItem(host_);
    item->setData(0, InventoryRoleEntryId, QVariant::fromValue<qulonglong>(nodeId));
    // The poid is set before the row is inserted, so that rowsInserted() finds it and indexes the
    // row.
    item->setData(0, InventoryRolePoid, QVariant::fromValue<qulonglong>(itemId));
    item->setData(0, InventoryRoleEntryNumber, time);
    item->setText(0, QStringLiteral("Loading..."));
    item->setData(0, InventoryRoleStatus, QString());
    if (root_)
        tree_->addTopLevelItem(item);
    else
        item_->addChild(item);
    // The insertion has just marked the row as changed through rowsInserted(). It came from
    // storage, so the mark is taken back.
    item->setData(0, InventoryRoleChanged, 0);
    host_->notePendingEntry(tree_, itemId);
    return true;
}

bool InventoryOrganizerFolder::entryDirty()
{
    return item_->data(0, InventoryRoleChanged).toInt() != 0;
}

// Marks this folder's own entry and then the subtree flag of the folders above it. A folder that
// is not attached yet is left alone, which keeps rows under construction out of the next save.
void InventoryOrganizerFolder::setEntryDirty()
{
    if (!item_->attached)
        return;
    item_->setData(0, InventoryRoleChanged, 1);
    if (InventoryOrganizerFolder* parent = parentFolder())
        parent->setSubtreeDirty();
}

void InventoryOrganizerFolder::clearEntryDirty()
{
    item_->setData(0, InventoryRoleChanged, 0);
}

// Climbs to the root, so a dirty drawer three levels down is noticed from the top.
// clearSubtreeDirty() does not climb or descend: it resets this one folder.
void InventoryOrganizerFolder::setSubtreeDirty()
{
    item_->dirty = true;
    if (InventoryOrganizerFolder* parent = parentFolder())
        parent->setSubtreeDirty();
}

void InventoryOrganizerFolder::clearSubtreeDirty()
{
    item_->dirty = false;
}

bool InventoryOrganizerFolder::isDirty()
{
    return item_->dirty;
}

// Items keep their mark in the row data and drawers are reached through their organizer object. An
// index outside the range gives a null child and does nothing.
void InventoryOrganizerFolder::clearChildDirty(u32 index)
{
    QTreeWidgetItem* child = childItem(static_cast<int>(index));
    if (IsItem(child))
        child->setData(0, InventoryRoleChanged, 0);
    else if (InventoryWidgetFolder* drawer = AsFolder(child))
        drawer->organizerFolder()->clearEntryDirty();
}

// Describes one child for the storage side. Each output pointer may be null. A drawer reports its
// folder and item id 0; an item reports a null folder and its poid. False means there is no such
// row or an item without a poid, and the outputs are then untouched.
bool InventoryOrganizerFolder::childInfo(u32 index, PixOrganizerFolder** folder, u64* itemId, u64* nodeId,
                                         double* time, bool* dirty)
{
    QTreeWidgetItem* child = childItem(static_cast<int>(index));
    if (child == nullptr)
        return false;
    if (InventoryWidgetFolder* drawer = AsFolder(child)) {
        if (folder != nullptr)
            *folder = drawer->organizerFolder();
        if (itemId != nullptr)
            *itemId = 0;
        if (nodeId != nullptr)
            *nodeId = drawer->data(0, InventoryRoleEntryId).toULongLong();
        if (time != nullptr)
            *time = 0.0;
        if (dirty != nullptr)
            *dirty = drawer->data(0, InventoryRoleChanged).toInt() != 0;
        return true;
    }
    const u64 poid = child->data(0, InventoryRolePoid).toULongLong();
    if (poid == 0)
        return false;
    if (folder != nullptr)
        *folder = nullptr;
    if (itemId != nullptr)
        *itemId = poid;
    if (nodeId != nullptr)
        *nodeId = child->data(0, InventoryRoleEntryId).toULongLong();
    if (time != nullptr)
        *time = child->data(0, InventoryRoleEntryNumber).toDouble();
    if (dirty != nullptr)
        *dirty = child->data(0, InventoryRoleChanged).toInt() != 0;
    return true;
}

// Deletes the stored entries of rows that are really gone. A move by dragging removes a row and
// inserts it again, so its id is in the list although the row still exists. With ids 5 and 9
// listed, 5 moved and 9 deleted, the entry 9 is removed from the store and 5 stays in the list.
void InventoryOrganizerFolder::flushRemovedEntries(const WChar* prefix, PixAvCustKeyTable* backend)
{
    PixOrganizerStorage* store = host_->folderTreeStore();
    std::vector<u64>& removed = tree_->removedEntryIds();
    std::vector<u64> kept;
    for (u64 id : removed) {
        if (tree_->hasEntryId(id))
            kept.push_back(id);  // moved, not gone
        else if (store != nullptr && id != 0)
            store->removeEntry(backend, id, prefix);
    }
    removed.swap(kept);
}

// Deletes the row and then this object. The root first takes itself out of the tree, so that no
// one finds it through rootFolder() afterwards. Organizer objects of drawers below are not deleted
// here; deleteFolder() calls this for an empty drawer only.
void InventoryOrganizerFolder::release()
{
    if (tree_ != nullptr && tree_->rootFolder() == this)
        tree_->setRootFolder(nullptr);
    delete item_;
    delete this;
}

// The root is at depth 1, a top-level drawer at 2 and a drawer inside that at 3, the same count
// that dropAllowed() uses.
u32 InventoryOrganizerFolder::depth()
{
    return root_ ? 1u : static_cast<u32>(InventoryTargetDepth(item_));
}

PixOrganizerFolder* InventoryOrganizerFolder::parent()
{
    return parentFolder();
}

// Adds an empty drawer for the user and saves the tree. Without a store the new drawer gets the id
// 0.
InventoryOrganizerFolder* InventoryOrganizerFolder::createDrawer()
{
    if (childItemCount() == 0)
        setEntryDirty();
    PixOrganizerStorage* store = host_->folderTreeStore();
    const u64 id = store != nullptr ? store->newNodeId() : 0;
    InventoryOrganizerFolder* drawer =
        newDrawer(host_, tree_, root_ ? nullptr : item_, QStringLiteral("New Drawer"), id);
    drawer->item_->attached = true;
    // The insertion could not mark the drawer, because it was not attached then. A drawer made by
    // the user must be stored, so it is marked now, and the save has to follow the mark.
    drawer->setEntryDirty();
    saveTree();
    return drawer;
}

// Saving starts at the root wherever the change was, so the host gets the whole tree with its
// dirty flags.
void InventoryOrganizerFolder::saveTree()
{
    InventoryOrganizerFolder* f = this;
    while (InventoryOrganizerFolder* up = f->parentFolder())
        f = up;
    host_->saveFolderTree(f);
}

// --- InventoryTree -----------------------------------------------------------------------------

int InventoryDrawerExtraDepth(QTreeWidgetItem* drawer)
{
    // Counts the levels of drawers nested below this one; items do not count. A drawer that holds
    // a drawer that holds another gives 2, an empty or null one 0.
    int deepest = 0;
    for (int i = 0; drawer != nullptr && i < drawer->childCount(); ++i)
        if (IsFolder(drawer->child(i)))
            deepest = std::max(deepest, 1 + InventoryDrawerExtraDepth(drawer->child(i)));
    return deepest;
}

int InventoryTargetDepth(QTreeWidgetItem* target)
{
    // A null target is the top level and gives 1; each drawer on the way up adds one.
    int depth = 1;
    for (QTreeWidgetItem* i = target; i != nullptr; i = i->parent())
        ++depth;
    return depth;
}

InventoryTree::InventoryTree(PixInventoryTreeHost* host, int folderType)
    : QTreeWidget(nullptr), host_(host), folderType_(folderType)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAnimated(true);
    header()->hide();
    struct Row
    {
        const char* text;
        void (InventoryTree::*slot)();
    };
    // The texts are also the keys under which buildContextMenu() looks up the names an object
    // offers, so a changed label would turn its entry into "(not supported)".
    static const Row rows[] = {
        {"Put on", &InventoryTree::putOn},        {"Take off", &InventoryTree::takeOff},
        {"About", &InventoryTree::about},         {"Auction", &InventoryTree::auction},
        {"Return", &InventoryTree::returnAccoutrement}, {"Give", &InventoryTree::give},
        {"Rename", &InventoryTree::renameItem},   {"Delete", &InventoryTree::deleteOutfit},
    };
    for (const Row& row : rows) {
        auto* a = new QAction(QString::fromLatin1(row.text), this);
        connect(a, &QAction::triggered, this, row.slot);
        actions_.insert(a->text(), a);
    }
    removeAction_ = new QAction(tr("Remove"), this);
    connect(removeAction_, &QAction::triggered, this, &InventoryTree::deleteFolder);
    renameAction_ = new QAction(tr("Rename"), this);
    connect(renameAction_, &QAction::triggered, this, &InventoryTree::renameItem);
    loadingAction_ = new QAction(tr("Loading..."), this);
    loadingAction_->setEnabled(false);
    // A click may toggle the item. itemChanged fires for many kinds of change, and renameOutfit()
    // picks out the ones that are a finished rename.
    connect(this, &QTreeWidget::itemClicked, this, &InventoryTree::maybeToggleItem);
    connect(this, &QTreeWidget::itemChanged, this, &InventoryTree::renameOutfit);
}

InventoryTree::~InventoryTree()
{
    // Items go with the widget; the drawers' organizer objects go with them.
    std::vector<InventoryOrganizerFolder*> drawers;
    // The organizer objects are gathered while the rows still exist, because the row is the way to
    // reach them. The root is not among the rows and is released last.
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < topLevelItemCount(); ++i)
        stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* i = stack.back();
        stack.pop_back();
        for (int c = 0; c < i->childCount(); ++c)
            stack.push_back(i->child(c));
        if (InventoryWidgetFolder* f = AsFolder(i))
            drawers.push_back(f->organizerFolder());
    }
    blockSignals(true);
    clear();
    for (InventoryOrganizerFolder* f : drawers)
        delete f;  // their items went with clear()
    if (root_ != nullptr)
        root_->release();
}

QTreeWidgetItem* InventoryTree::findByPoid(u64 poid) const
{
    return poidIndex_.value(poid, nullptr);
}

// Moves a row to its new key in the index. Where two rows share a poid, the first one registered
// keeps the key, so the old key is removed only if it belongs to this row.
void InventoryTree::poidChanged(QTreeWidgetItem* item, u64 before, u64 after)
{
    if (poidIndex_.value(before, nullptr) == item)
        poidIndex_.remove(before);
    if (!poidIndex_.contains(after))
        poidIndex_.insert(after, item);
}

// Folder types 4 to 10 allow depth 3 and gear allows 7. Other types get 0, which lets
// dropAllowed() accept nothing, as a target's depth is at least 1.
int InventoryTree::maximumDepth() const
{
    if (folderType_ >= 4 && folderType_ <= 10)
        return 3;
    return folderType_ == InventoryFolderTypeGear ? 7 : 0;
}

// Items may go as deep as the limit, while a dragged drawer becomes a level of its own and brings
// the levels inside it. With the limit 3, items may enter a drawer at depth 3. An empty drawer may
// enter one at depth 2, since 2 + 0 < 3, and a drawer holding another fits only at the top level,
// since 1 + 1 < 3 but 2 + 1 is not. In a mixed selection the rule for drawers applies.
bool InventoryTree::dropAllowed(const QList<QTreeWidgetItem*>& dragged, QTreeWidgetItem* target) const
{
    const int depth = InventoryTargetDepth(target);
    int extra = -1;
    for (QTreeWidgetItem* d : dragged)
        if (IsFolder(d))
            extra = std::max(extra, InventoryDrawerExtraDepth(d));
    if (extra < 0)
        return depth <= maximumDepth();
    return depth + extra < maximumDepth();
}

// Qt takes the permission to drop from the item flags, so these are set for the position under the
// pointer before the base class handles the event. Over an item, the drawer around it is the
// target.
void InventoryTree::markDropTargets(const QPoint& position)
{
    QTreeWidgetItem* under = itemAt(position);
    QTreeWidgetItem* folder = IsFolder(under) ? under : (under != nullptr ? under->parent() : nullptr);
    auto mark = [&](QTreeWidgetItem* target) {
        QTreeWidgetItem* flagged = target != nullptr ? target : invisibleRootItem();
        const bool allowed = dropAllowed(dragged_, target);
        flagged->setFlags(allowed ? flagged->flags() | Qt::ItemIsDropEnabled : flagged->flags() & ~Qt::ItemIsDropEnabled);
    };
    // setFlags() emits itemChanged, which would run renameOutfit() during the drag. The earlier
    // blocking state is put back, not simply switched off.
    const bool blocked = signalsBlocked();
    blockSignals(true);
    mark(folder);
    // Near the edge of a drawer's row a drop lands beside the drawer, in its parent, so the parent
    // is judged as well.
    mark(folder != nullptr ? folder->parent() : nullptr);
    blockSignals(blocked);
}

void InventoryTree::mousePressEvent(QMouseEvent* event)
{
    // itemClicked does not say which button was used, so maybeToggleItem() reads it from here.
    pressed_ = event->buttons();
    doubleClicked_ = false;
    QTreeWidget::mousePressEvent(event);
}

void InventoryTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    doubleClicked_ = true;
    QTreeWidget::mouseDoubleClickEvent(event);
}

// Passes on left clicks. The release that ends a double click also counts as a click, and the flag
// set by mouseDoubleClickEvent() keeps it from toggling the item a second time.
void InventoryTree::maybeToggleItem(QTreeWidgetItem* item, int column)
{
    if (!doubleClicked_ && (pressed_ & Qt::LeftButton))
        emit userToggledItem(item, column);
}

// Builds the menu for one row; the caller deletes it. The actions from actions_ belong to the tree
// and are reused from menu to menu, while the unsupported entries belong to the menu itself.
QMenu* InventoryTree::buildContextMenu(QTreeWidgetItem* item)
{
    auto* menu = new QMenu(this);
    if (IsItem(item)) {
        const int type = item->data(0, InventoryRoleFolderType).toInt();
        // A favourite outfit is made editable here so that Rename can open the editor;
        // renameOutfit() takes the flag away again after the rename.
        if (type == InventoryFolderTypeOutfitFavorites)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        AccoutrementObject* object = host_->accoutrementObjectOfItem(item);
        if (object == nullptr) {
            menu->addAction(loadingAction_);
            return menu;
        }
        const WChar* const* names = object->menuItemNames();
        for (int i = 0; i < object->numMenuItems(); ++i) {
            const QString name = QString::fromUtf16(names[i] != nullptr ? names[i] : u"");
            QAction* a = actions_.value(name);
            if (a != nullptr) {
                // The action may still be disabled from the last menu, so it is enabled before
                // this object's own state is applied.
                a->setEnabled(true);
                if (!(name == QLatin1String("Take off") && type == InventoryFolderTypeOutfitFavorites))
                    menu->addAction(a);
                if (object->isMenuItemDisabled(i))
                    a->setEnabled(false);
            } else {
                QAction* unsupported = menu->addAction(name + QStringLiteral(" (not supported)"));
                unsupported->setEnabled(false);
            }
        }
        object->destroy();
        // The worn state is applied after the loop and so overrides what the object said about
        // these two entries. An unwearable item gets neither, a worn one gets "Take off", and
        // others, favourites included, get "Put on".
        QAction* on = actions_.value(QStringLiteral("Put on"));
        QAction* off = actions_.value(QStringLiteral("Take off"));
        if (on != nullptr && off != nullptr) {
            const bool worn = item->data(0, InventoryRoleWorn).toBool();
            if (item->data(0, InventoryRoleUnwearable).toBool()) {
                on->setEnabled(false);
                off->setEnabled(false);
            } else if (worn && type != InventoryFolderTypeOutfitFavorites) {
                on->setEnabled(false);
                off->setEnabled(true);
            } else {
                on->setEnabled(true);
                off->setEnabled(false);
            }
        }
    } else if (IsFolder(item)) {
        menu->addAction(renameAction_);
        const bool empty = item->childCount() == 0;
        removeAction_->setText(empty ? tr("Remove") : tr("Remove (not empty)"));
        removeAction_->setEnabled(empty);
        menu->addAction(removeAction_);
    }
    return menu;
}

void InventoryTree::contextMenuEvent(QContextMenuEvent* event)
{
    // The slots of the actions find their row through contextIndex_, so it is set before the menu
    // opens. exec() returns after the chosen slot has run, and only then is the menu deleted.
    contextIndex_ = indexAt(event->pos());
    if (!contextIndex_.isValid())
        return;
    QMenu* menu = buildContextMenu(itemFromIndex(contextIndex_));
    QPalette palette = menu->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Light, QBrush(Qt::transparent));
    menu->setPalette(palette);
    menu->exec(event->globalPos());
    delete menu;
}

QTreeWidgetItem* InventoryTree::contextItem() const
{
    return contextIndex_.isValid() ? itemFromIndex(contextIndex_) : nullptr;
}

void InventoryTree::putOn()
{
    if (QTreeWidgetItem* item = contextItem())
        emit userPutOn(item);
}

void InventoryTree::takeOff()
{
    if (QTreeWidgetItem* item = contextItem())
        emit userTookOff(item);
}

void InventoryTree::about()
{
    if (QTreeWidgetItem* item = contextItem())
        host_->openNamedUrl(u"AboutPoidUrl", {PoidText(item)});
}

void InventoryTree::auction()
{
    if (QTreeWidgetItem* item = contextItem())
        host_->openNamedUrl(u"AuctionItemUrl", {PoidText(item)});
}

// Opens the return page with the item's poid and its URL-encoded name; a null encoding is passed
// on as an empty text.
void InventoryTree::returnAccoutrement()
{
    QTreeWidgetItem* item = contextItem();
    if (item == nullptr)
        return;
    const std::u16string text = U(item->text(0));
    UniString encoded = UrlQueryEncodeToUniString(text.c_str(), text.size());
    host_->openNamedUrl(u"ReturnIt", {PoidText(item), std::u16string(encoded.text() != nullptr ? encoded.text() : u"")});
}

// Opens the page for choosing who receives the item. The request that follows the choice is itself
// passed as one argument: it is built as a path, then XML-escaped, then URL-encoded, and this
// order matters because the reader undoes the layers from the outside in. The arguments go by
// position.
void InventoryTree::give()
{
    QTreeWidgetItem* item = contextItem();
    if (item == nullptr)
        return;
    const u64 poid = item->data(0, InventoryRolePoid).toULongLong();
    const std::u16string text = U(item->text(0));
    const std::u16string p1 = Formatted(sGiveAction, {{u"action", u"Give"}, {u"itemName", text.c_str()}}, 256);
    const std::u16string p3 = Formatted(sGiveSelect, {{u"itemName", text.c_str()}}, 256);
    const std::u16string p8 = Formatted(sGiveConfirm, {{u"itemName", text.c_str()}}, 256);
    WChar path[1024];
    // ~0ULL is printed as 18446744073709551615. The format has nine name and value pairs after the
    // two path parts, so a pair added to one side needs its match on the other.
    SnprintfU(path, 1024, u"/%s/%s?%s=%llu&%s=%s&%s=%d&%s=%llu&%s=%llu&%s=%llu&%s=%llu&%s=%llu&%s=%llu", u"GiveLend",
              u"initiategivelend", u"doid1", static_cast<unsigned long long>(host_->pilotDoid()), u"description",
              text.c_str(), u"islend", 0, u"poidtogive", static_cast<unsigned long long>(poid), u"TransactionId",
              ~0ULL, u"initiatorTransactionType", 9ULL, u"recipientTransactionType", 10ULL, u"Application", 2ULL,
              u"ApplicationReference", 0ULL);
    WChar escaped[1024];
    XmlEntityEscape(escaped, 1024, path);
    WChar pilot[32];
    SnprintfU(pilot, 32, u"%llu", static_cast<unsigned long long>(host_->pilotDoid()));
    host_->openNamedUrl(u"FindPersonGiveLend",
                        {Encoded(p1, 4096), Encoded(u"Find Matches", 64), Encoded(p3, 4096), pilot,
                         Encoded(u"Select", 64), Encoded(p1, 64), Encoded(escaped, 512), Encoded(u"doid2", 30),
                         Encoded(p8, 150)});
}

// Lets through only a loaded favourite outfit that is editable and marked as changed, which is the
// state after its name was edited in place.
void InventoryTree::renameOutfit(QTreeWidgetItem* item, int)
{
    if (!IsItem(item) || !(item->flags() & Qt::ItemIsEditable) || item->data(0, InventoryRoleChanged).toInt() == 0 ||
        item->data(0, InventoryRoleLoaded).toInt() == 0 ||
        item->data(0, InventoryRoleFolderType).toInt() != InventoryFolderTypeOutfitFavorites)
        return;
    // The editable flag goes before the signal is sent. setFlags() emits itemChanged again, and
    // that nested call ends at the check above because the flag is already gone.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    emit outfitRenamed(item);
}

// Checks for emptiness again, although the menu disables the action for a full drawer, since
// releasing one with contents would lose them.
void InventoryTree::deleteFolder()
{
    InventoryWidgetFolder* drawer = AsFolder(contextItem());
    if (drawer == nullptr || drawer->childCount() != 0)
        return;
    // The parent is looked up while the row exists, and the context index is cleared before the
    // row it refers to is deleted.
    InventoryOrganizerFolder* parent = folderOf(drawer->parent());
    contextIndex_ = QModelIndex();
    drawer->organizerFolder()->release();
    if (parent != nullptr)
        parent->saveTree();
}

// Only opens the editor; the new name comes back through the row's setData() with the edit role.
void InventoryTree::renameItem()
{
    if (!contextIndex_.isValid())
        return;
    setCurrentIndex(contextIndex_);
    edit(contextIndex_);
}

void InventoryTree::deleteOutfit()
{
    if (QTreeWidgetItem* item = contextItem())
        emit userDeletedOutfit(item);
}

// Null or a row that is no drawer means the top level, so the root folder is returned, which is
// null as long as none is set.
InventoryOrganizerFolder* InventoryTree::folderOf(QTreeWidgetItem* parent) const
{
    if (InventoryWidgetFolder* f = AsFolder(parent))
        return f->organizerFolder();
    return root_;
}

// Called when a drag starts, which makes it the place to remember the dragged rows that
// markDropTargets() has to judge.
QMimeData* InventoryTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    dragged_ = items;
    return QTreeWidget::mimeData(items);
}

void InventoryTree::dragMoveEvent(QDragMoveEvent* event)
{
    markDropTargets(event->position().toPoint());
    QTreeWidget::dragMoveEvent(event);
}

void InventoryTree::dropEvent(QDropEvent* event)
{
    // The drop may come at another position than the last move, so the flags are worked out again
    // before the base class acts on them.
    markDropTargets(event->position().toPoint());
    QTreeWidget::dropEvent(event);
}

// Handles new rows, whether loaded, created or dropped: it indexes their poids, marks them as
// changed and saves the tree.
void InventoryTree::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QTreeWidget::rowsInserted(parent, start, end);
    QTreeWidgetItem* parentItem = parent.isValid() ? itemFromIndex(parent) : nullptr;
    for (int row = start; row <= end; ++row) {
        // A moved drawer arrives with its contents, so the walk goes down the whole subtree to put
        // back the keys that rowsAboutToBeRemoved() took out.
        std::vector<QTreeWidgetItem*> stack{parentItem != nullptr ? parentItem->child(row) : topLevelItem(row)};
        while (!stack.empty()) {
            QTreeWidgetItem* i = stack.back();
            stack.pop_back();
            if (i == nullptr)
                continue;
            if (IsItem(i)) {
                const u64 poid = i->data(0, InventoryRolePoid).toULongLong();
                if (!poidIndex_.contains(poid))
                    poidIndex_.insert(poid, i);
            }
            for (int c = 0; c < i->childCount(); ++c)
                stack.push_back(i->child(c));
        }
    }
    // Only the inserted rows themselves are marked, since the rows inside a moved drawer keep
    // their parent.
    for (int row = start; row <= end; ++row) {
        QTreeWidgetItem* child = parentItem != nullptr ? parentItem->child(row) : topLevelItem(row);
        if (InventoryWidgetFolder* drawer = AsFolder(child))
            drawer->organizerFolder()->setEntryDirty();
        else if (child != nullptr)
            child->setData(0, InventoryRoleChanged, 1);
    }
    if (InventoryOrganizerFolder* folder = folderOf(parentItem)) {
        folder->setSubtreeDirty();
        folder->setEntryDirty();
        folder->saveTree();
    }
}

// Walks the whole tree, so its cost grows with the number of rows; flushRemovedEntries() calls it
// once for each removed id.
bool InventoryTree::hasEntryId(u64 id) const
{
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < topLevelItemCount(); ++i)
        stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* i = stack.back();
        stack.pop_back();
        if (i->data(0, InventoryRoleEntryId).toULongLong() == id)
            return true;
        for (int c = 0; c < i->childCount(); ++c)
            stack.push_back(i->child(c));
    }
    return false;
}

// Runs while the rows are still in place, so their ids can be noted for flushRemovedEntries() and
// their poids taken out of the index. It does not save: deleteFolder() does so afterwards, and in
// a move the insertion does.
void InventoryTree::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QTreeWidgetItem* parentItem = parent.isValid() ? itemFromIndex(parent) : nullptr;
    for (int row = start; row <= end; ++row) {
        std::vector<QTreeWidgetItem*> stack{parentItem != nullptr ? parentItem->child(row) : topLevelItem(row)};
        while (!stack.empty()) {
            QTreeWidgetItem* i = stack.back();
            stack.pop_back();
            if (i == nullptr)
                continue;
            removed_.push_back(i->data(0, InventoryRoleEntryId).toULongLong());
            if (IsItem(i)) {
                const u64 poid = i->data(0, InventoryRolePoid).toULongLong();
                if (poidIndex_.value(poid, nullptr) == i)
                    poidIndex_.remove(poid);
            }
            for (int c = 0; c < i->childCount(); ++c)
                stack.push_back(i->child(c));
        }
    }
    InventoryOrganizerFolder* folder = folderOf(parentItem);
    // The row in front of the gap is marked as changed, or the folder if the gap is at the start.
    // Removing rows 3 and 4 marks row 2; removing row 0 marks the folder.
    QTreeWidgetItem* before = start > 0 ? (parentItem != nullptr ? parentItem->child(start - 1) : topLevelItem(start - 1))
                                        : nullptr;
    if (InventoryWidgetFolder* drawer = AsFolder(before))
        drawer->organizerFolder()->setEntryDirty();
    else if (before != nullptr)
        before->setData(0, InventoryRoleChanged, 1);
    else if (folder != nullptr)
        folder->setEntryDirty();
    if (folder != nullptr)
        folder->setSubtreeDirty();
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

// --- Renaming in place -------------------------------------------------------------------------

void InventoryWidgetItem::setData(int column, int role, const QVariant& value)
{
    // A changed poid has to reach the index, and the old value must be read before it is
    // overwritten. A row outside a tree has no index to update; rowsInserted() adds it later.
    if (role == InventoryRolePoid && column == 0) {
        const u64 before = data(0, InventoryRolePoid).toULongLong();
        QTreeWidgetItem::setData(column, role, value);
        if (auto* tree = qobject_cast<InventoryTree*>(treeWidget()))
            tree->poidChanged(this, before, value.toULongLong());
        return;
    }
    // Only the in-place editor's edit role counts as a rename. setText() uses the display role and
    // passes through here unmarked.
    if (role != Qt::EditRole || column != 0) {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    QTreeWidgetItem::setData(0, Qt::DisplayRole, value);
    // Set after the text, so that when this change reaches renameOutfit() both the new name and
    // the mark are in place.
    QTreeWidgetItem::setData(0, InventoryRoleChanged, 1);
    auto* tree = qobject_cast<InventoryTree*>(treeWidget());
    if (tree == nullptr)
        return;
    if (InventoryWidgetFolder* drawer = AsFolder(parent())) {
        drawer->organizerFolder()->setSubtreeDirty();
    } else if (InventoryOrganizerFolder* root = tree->rootFolder()) {
        root->setSubtreeDirty();
        root->setEntryDirty();
        root->saveTree();
    }
}

void InventoryWidgetFolder::setData(int column, int role, const QVariant& value)
{
    if (role != Qt::EditRole || column != 0) {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    // An empty name is refused and the drawer keeps its old one.
    if (value.toString().isEmpty())
        return;
    QTreeWidgetItem::setData(0, Qt::DisplayRole, value);
    // A drawer that is not in a tree yet takes the name without being marked or saved.
    if (folder_ != nullptr && treeWidget() != nullptr) {
        folder_->setEntryDirty();
        folder_->saveTree();
    }
}
