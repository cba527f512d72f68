/*
 * Holds the buddy list as a tree of items for Qt views. A model index carries an item's integer id
 * instead of its pointer, and a process-wide table turns the id back into the item, so an index to
 * a destroyed item resolves to nothing. A second table finds items by organizer node id. Organizer
 * nodes are added, updated and removed through the model. A drop or a sort builds a fresh item at
 * the new row and then destroys the old one, so pointers and item ids change on a move while node
 * ids stay.
 */
#include "ImQt/BuddyTreeModel.h"

#include "ImQt/ImFunctions.h"
#include "LogApi/Log.h"

#include <QBrush>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QTreeView>

#include <algorithm>
#include <unordered_map>

namespace {

LogFacilityHandle sLog(u"ImBuddyWindow");

// Length limit, in UTF-16 units, of the name sent with renameFolder; the item itself keeps the
// full text.
constexpr int NameUnits = 31;

// The process-wide id table: made on first use, never destroyed.
std::unordered_map<int, BuddyTreeItem*>& IdTable()
{
    // Never destroying the table lets items that die during program exit still take themselves out
    // of it.
    static auto* table = [] {
        auto* t = new std::unordered_map<int, BuddyTreeItem*>;
        t->rehash(1024);
        return t;
    }();
    return *table;
}

// Live items by their NodeIdRole value (items without one, or with 0, are not entered): finding
// an item by node id looks here instead of walking the tree.
std::unordered_multimap<quint64, BuddyTreeItem*>& NodeTable()
{
    static auto* table = new std::unordered_multimap<quint64, BuddyTreeItem*>;
    return *table;
}

// Starts at 1 because an internal id of 0 stands for the root in itemFromIndex.
int gNextId = 1;

// The pointer leads into the string's own buffer: it is good only while text lives unchanged.
const WChar* Wide(const QString& text)
{
    return reinterpret_cast<const WChar*>(text.utf16());
}

}  // namespace

constexpr size_t UsualRoles = 10;  // room for a row's roles (a buddy holds eight, its item id included)

BuddyTreeItem::BuddyTreeItem(const QMap<int, QVariant>& data, BuddyTreeItem* parent)
    : parent_(parent), id_(gNextId++)
{
    // One more than the given roles, for the item id added below.
    data_.reserve(std::max(UsualRoles, static_cast<size_t>(data.size()) + 1));
    // QMap iterates in ascending key order, so plain appending leaves data_ sorted by role, as
    // RoleAt's binary search needs.
    for (auto at = data.cbegin(); at != data.cend(); ++at)
        data_.emplace_back(at.key(), at.value());
    IdTable()[id_] = this;
    // Written after the copy, so an item id that came in with data is replaced by this item's own.
    slot(ItemIdRole) = id_;
    enterNodeId();
    ZLOG(sLog, 5, u"BuddyTreeItem ctor : %p, assigned id %d\n", static_cast<const void*>(this), id_);
}

// Deletes the whole subtree but does not touch the parent's child list: an item still in a tree
// must be taken out with removeRows first, or the parent keeps a dangling pointer.
BuddyTreeItem::~BuddyTreeItem()
{
    ZLOG(sLog, 5, u"BuddyTreeItem dtor : %p - id %d, deleting %d children\n", static_cast<const void*>(this), id_,
         childCount());
    IdTable().erase(id_);
    leaveNodeId();
    qDeleteAll(children_);
}

// The first entry whose role is not below role.
template <typename Entries>
static auto RoleAt(Entries& entries, int role)
{
    return std::lower_bound(entries.begin(), entries.end(), role,
                            [](const BuddyTreeItem::RoleValue& entry, int r) { return entry.first < r; });
}

QVariant BuddyTreeItem::data(int role) const
{
    auto at = RoleAt(data_, role);
    return at != data_.end() && at->first == role ? at->second : QVariant();
}

// Finds the role's value or inserts an invalid one at its sorted place. The reference holds only
// until the next role is added, which may move the entries.
QVariant& BuddyTreeItem::slot(int role)
{
    auto at = RoleAt(data_, role);
    if (at == data_.end() || at->first != role)
        at = data_.emplace(at, role, QVariant());
    return at->second;
}

// nodeId_ remembers the key under which the item was entered, so leaveNodeId finds the entry
// whatever the role's value is by then.
void BuddyTreeItem::enterNodeId()
{
    nodeId_ = data(NodeIdRole).toULongLong();
    if (nodeId_ != 0)
        NodeTable().emplace(nodeId_, this);
}

void BuddyTreeItem::leaveNodeId()
{
    if (nodeId_ == 0)
        return;
    // Several items may share a node id, as during a move, so only the entry that points to this
    // item goes.
    auto [at, end] = NodeTable().equal_range(nodeId_);
    for (; at != end; ++at)
        if (at->second == this) {
            NodeTable().erase(at);
            break;
        }
    nodeId_ = 0;
}

// Looks for the one item with this node id at or below under. Null has two meanings, told apart by
// several: false means no match, true means at least two. The table has no tree order, so a caller
// that wants the first of several must walk the tree itself.
BuddyTreeItem* BuddyTreeItem::withNodeId(quint64 id, const BuddyTreeItem* under, bool& several)
{
    several = false;
    BuddyTreeItem* found = nullptr;
    auto [at, end] = NodeTable().equal_range(id);
    for (; at != end; ++at) {
        // Climbs from the candidate towards its root; reaching null without meeting under means it
        // lies in another branch, another model or a detached subtree.
        const BuddyTreeItem* p = at->second;
        while (p != nullptr && p != under)
            p = p->parent_;
        if (p == nullptr)
            continue;
        if (found != nullptr) {
            several = true;
            return nullptr;
        }
        found = at->second;
    }
    return found;
}

// Null for an id whose item is gone, which is how outdated indexes are recognized.
BuddyTreeItem* BuddyTreeItem::fromId(int id)
{
    auto found = IdTable().find(id);
    return found != IdTable().end() ? found->second : nullptr;
}

// Searched in the parent's list at each call, so it stays right after insertions and removals at a
// cost linear in the siblings. An item without a parent gives 0.
int BuddyTreeItem::row() const
{
    return parent_ != nullptr ? static_cast<int>(parent_->children_.indexOf(const_cast<BuddyTreeItem*>(this))) : 0;
}

// Changes the item without telling views: the model must emit dataChanged, or the item must not be
// inserted yet. An empty display text is stored as "Loading...".
void BuddyTreeItem::setData(int role, const QVariant& value)
{
    if (role == Qt::DisplayRole) {
        QString text = value.toString();
        if (text.isEmpty())
            text = QStringLiteral("Loading...");
        QVariant& entry = slot(role);
        ZLOG(sLog, 3, u"ZamtaIM - BuddyTreeItem: Changing data for item %d display role from \"%s\" to \"%s\"\n", id_,
             Wide(entry.toString()), Wide(text));
        entry = text;
        return;
    }
    if (role == NodeIdRole) {
        // The old table entry must go before the new value is entered, or the item would still be
        // found under its former node id. enterNodeId reads the stored value, so it comes after
        // the write.
        leaveNodeId();
        slot(role) = value;
        enterNodeId();
        return;
    }
    slot(role) = value;
}

BuddyTreeModel::BuddyTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    QMap<int, QVariant> data;
    // Keys 0 and 1 serve here as column numbers: headerData reads the root's data with the section
    // as the role.
    data[0] = QStringLiteral("Buddies");
    data[1] = QStringLiteral("Status");
    // Node id 0 keeps the root out of the node table; a search for 0 from the root ends at the
    // root itself.
    data[NodeIdRole] = QVariant::fromValue<qulonglong>(0);
    data[NodeKindRole] = ImOrganizerNodeFolder;
    root_ = new BuddyTreeItem(data, nullptr);
}

BuddyTreeModel::~BuddyTreeModel()
{
    delete root_;
}

// An invalid index has internal id 0 and so gives the root; callers that must not touch the root
// check isValid first. Null means the item no longer exists.
BuddyTreeItem* BuddyTreeModel::itemFromIndex(const QModelIndex& index) const
{
    if (index.internalId() == 0)
        return root_;
    return BuddyTreeItem::fromId(static_cast<int>(index.internalId()));
}

// The root has no index of its own: Qt names the top level by an invalid index, and the insert and
// remove calls rely on that.
QModelIndex BuddyTreeModel::indexOfItem(BuddyTreeItem* item) const
{
    if (item == nullptr || item == root_)
        return QModelIndex();
    return createIndex(item->row(), 0, static_cast<quintptr>(item->id()));
}

QModelIndex BuddyTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    BuddyTreeItem* p = parent.isValid() ? itemFromIndex(parent) : root_;
    if (p == nullptr || column < 0 || column > 0)
        return QModelIndex();
    BuddyTreeItem* child = p->child(row);
    return child != nullptr ? createIndex(row, column, static_cast<quintptr>(child->id())) : QModelIndex();
}

// Top-level items report an invalid parent, since the root is never shown; an index whose item is
// gone does the same.
QModelIndex BuddyTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    BuddyTreeItem* item = itemFromIndex(index);
    if (item == nullptr || item->parent() == nullptr || item->parent() == root_)
        return QModelIndex();
    return createIndex(item->parent()->row(), 0, static_cast<quintptr>(item->parent()->id()));
}

int BuddyTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    BuddyTreeItem* item = parent.isValid() ? itemFromIndex(parent) : root_;
    return item != nullptr ? item->childCount() : 0;
}

int BuddyTreeModel::columnCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 1;
    return itemFromIndex(parent) != nullptr ? 1 : 0;
}

QVariant BuddyTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    BuddyTreeItem* item = itemFromIndex(index);
    return item != nullptr ? item->data(role) : QVariant();
}

// Stores any role, but Qt::EditRole, which an editor commits, also asks for a rename through
// renameFolder. The display text is a separate role and stays as it is until it is set too, as
// renameNode does.
bool BuddyTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    BuddyTreeItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    if (item == nullptr)
        return false;
    item->setData(role, value);
    if (role == Qt::EditRole) {
        const QString text = value.toString();
        // Empty text sends no rename; longer text is cut, so 40 units go out as the first 31.
        if (!text.isEmpty())
            emit renameFolder(text.left(NameUnits), item->data(NodeIdRole).toULongLong());
    }
    emit dataChanged(index, index);
    return true;
}

QVariant BuddyTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return root_->data(section);
    return QVariant();
}

Qt::ItemFlags BuddyTreeModel::flags(const QModelIndex& index) const
{
    // The invalid index is the empty area of the view: accepting drops there lets rows move to the
    // top level.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    BuddyTreeItem* item = itemFromIndex(index);
    if (item == nullptr)
        return Qt::ItemIsEnabled;
    if (item->isFolder())
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
               Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

// Qt's default mimeData writes this map into a drag, and dropMimeData reads it back. The item id,
// node id, kind and status must therefore be in it, or beginMove cannot find the dragged item.
QMap<int, QVariant> BuddyTreeModel::itemData(const QModelIndex& index) const
{
    // The base class asks data() for every role below Qt::UserRole: the same as the item's own
    // valid values there (roles 32 to 35 included).
    if (BuddyTreeItem* item = index.isValid() ? itemFromIndex(index) : nullptr) {
        QMap<int, QVariant> map;
        for (const auto& [role, value] : item->roleValues())
            if (role >= 0 && role < Qt::UserRole && value.isValid())
                map.insert(role, value);
        return map;
    }
    QMap<int, QVariant> map = QAbstractItemModel::itemData(index);
    for (int role = ItemIdRole; role <= BuddyStatusRole; ++role) {
        const QVariant value = data(index, role);
        if (value.isValid())
            map[role] = value;
    }
    return map;
}

Qt::DropActions BuddyTreeModel::supportedDropActions() const
{
    // Only copying is offered because the move functions remove the old row themselves; with a
    // move action the view would remove the dragged rows as well.
    return Qt::CopyAction;
}

// Adds empty items, at row childCount() to append. The whole call is refused if the range does not
// fit.
bool BuddyTreeModel::insertRows(int row, int count, const QModelIndex& parent)
{
    BuddyTreeItem* p = parent.isValid() ? itemFromIndex(parent) : root_;
    if (p == nullptr || row < 0 || row > p->childCount() || count < 1)
        return false;
    // Qt expects the last row inclusively: row 2 with count 3 announces 2 to 4.
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        p->children().insert(row + i, new BuddyTreeItem(QMap<int, QVariant>(), p));
    endInsertRows();
    return true;
}

// Takes items out of the tree without deleting them. The caller must have kept their pointers and
// owns them from here on.
bool BuddyTreeModel::removeRows(int row, int count, const QModelIndex& parent)
{
    BuddyTreeItem* p = parent.isValid() ? itemFromIndex(parent) : root_;
    if (p == nullptr || row < 0 || count < 1 || row + count > p->childCount())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // The row stays the same on each pass, as the following items move up by one.
        BuddyTreeItem* item = p->children().takeAt(row);
        item->setParent(nullptr);
    }
    endRemoveRows();
    return true;
}

BuddyTreeItem* BuddyTreeModel::findByNodeId(quint64 id, BuddyTreeItem* start) const
{
    if (start == nullptr)
        return nullptr;
    if (id != 0) {
        // The walk below finds the first of several matches; a single one comes from the node table.
        bool several = false;
        // A null answer without several is final: nothing at or below start has this id. Only
        // duplicates go on to the walk.
        if (BuddyTreeItem* only = BuddyTreeItem::withNodeId(id, start, several); only != nullptr || !several)
            return only;
    }
    // Id 0 always gets here, since such items are not in the node table.
    if (start->data(NodeIdRole).toULongLong() == id)
        return start;
    for (BuddyTreeItem* child : start->children()) {
        if (child->data(NodeIdRole).toULongLong() == id)
            return child;
        if (child->childCount() > 0)
            if (BuddyTreeItem* found = findByNodeId(id, child))
                return found;
    }
    return nullptr;
}

// Until insertItem no view knows the item, so its roles can be set without signals. The caller
// owns it until then.
BuddyTreeItem* BuddyTreeModel::newDetachedItem()
{
    return new BuddyTreeItem(QMap<int, QVariant>(), nullptr);
}

// Views see the row once, with its data, instead of an empty row and a change per role.
void BuddyTreeModel::insertItem(BuddyTreeItem* parent, int row, BuddyTreeItem* item)
{
    // The parent's index must be taken and the insertion announced before the list changes. Row
    // must lie between 0 and the parent's child count; it is not checked here.
    beginInsertRows(indexOfItem(parent), row, row);
    item->setParent(parent);
    parent->children().insert(row, item);
    endInsertRows();
}

// Unlike insertItem, this shows views an empty row first; its roles then have to be set through
// the model's setData to be seen.
BuddyTreeItem* BuddyTreeModel::newRowAtEnd(BuddyTreeItem* parent)
{
    const int row = parent->childCount();
    if (!insertRows(row, 1, indexOfItem(parent)))
        return nullptr;
    return parent->child(row);
}

// Adds rows to those already present; nothing is cleared first. A null root only resets
// organizerRoot_.
void BuddyTreeModel::loadOrganizerTree(PixImOrganizerNode* root)
{
    organizerRoot_ = root;
    if (root == nullptr)
        return;
    // Depth first, children in order, without recursion over the organizer's tree.
    QList<PixImOrganizerNode*> pending;
    for (PixImOrganizerNode* c = root->firstChild(); c != nullptr; c = c->nextSibling())
        pending.append(c);
    while (!pending.isEmpty()) {
        PixImOrganizerNode* node = pending.takeFirst();
        if (node->kind() == ImOrganizerNodeBuddy) {
            addBuddy(node);
        } else if (node->kind() == ImOrganizerNodeFolder) {
            // The folder must be in the model before its children are handled, because ParentFor
            // looks it up by node id.
            addFolder(node);
            // Children go to the front of the list in their own order: with B and C waiting, a
            // folder holding x and y makes it x, y, B, C.
            int at = 0;
            for (PixImOrganizerNode* c = node->firstChild(); c != nullptr; c = c->nextSibling())
                pending.insert(at++, c);
        }
    }
}

// Falls back to the top level when the node has no parent folder, the parent is not in the model,
// or the item found is not a folder.
static BuddyTreeItem* ParentFor(const BuddyTreeModel* model, PixImOrganizerNode* node)
{
    PixImOrganizerNode* parentNode = node->parentFolder();
    BuddyTreeItem* parent = parentNode != nullptr ? model->findByNodeId(parentNode->nodeId(), model->root()) : nullptr;
    return parent != nullptr && parent->isFolder() ? parent : model->root();
}

BuddyTreeItem* BuddyTreeModel::addFolder(PixImOrganizerNode* node)
{
    BuddyTreeItem* parent = ParentFor(this, node);
    BuddyTreeItem* item = newDetachedItem();
    const QString name = QString::fromUtf8(node->name());
    item->setData(Qt::DisplayRole, name);
    item->setData(Qt::EditRole, name);  // the editor's text; not a rename
    item->setData(NodeIdRole, QVariant::fromValue<qulonglong>(node->nodeId()));
    item->setData(NodeKindRole, ImOrganizerNodeFolder);
    item->setData(Qt::DecorationRole, folderArrowIcon());
    item->setData(Qt::BackgroundRole, QBrush(ImColor(10)));
    insertItem(parent, parent->childCount(), item);
    return item;
}

void BuddyTreeModel::addBuddy(PixImOrganizerNode* node)
{
    BuddyTreeItem* parent = ParentFor(this, node);
    BuddyTreeItem* item = newDetachedItem();
    const QString name = QString::fromUtf8(node->name());
    item->setData(Qt::DisplayRole, name);
    item->setData(Qt::DecorationRole, statusIcon(node->status()));
    item->setData(Qt::ToolTipRole, name);
    item->setData(NodeIdRole, QVariant::fromValue<qulonglong>(node->nodeId()));
    item->setData(NodeKindRole, ImOrganizerNodeBuddy);
    item->setData(BuddyStatusRole, node->status());
    item->setData(Qt::BackgroundRole, QBrush(ImColor(9)));
    insertItem(parent, parent->childCount(), item);
    // Whether a row is hidden is kept by the view, not by the item, so the signal comes after the
    // row exists.
    emit doBuddyVisibilityTreeChange();
}

// Writes to the item directly, because the model's setData would notify views once for each role.
void BuddyTreeModel::updateBuddy(PixImOrganizerNode* node)
{
    BuddyTreeItem* item = findByNodeId(node->nodeId(), root_);
    // A node id of 0 matches the root, which must not be overwritten.
    if (item == nullptr || item == root_)
        return;
    const QModelIndex at = index(item->row(), 0, indexOfItem(item->parent()));
    const QString name = QString::fromUtf8(node->name());
    item->setData(Qt::DisplayRole, name);
    item->setData(Qt::DecorationRole, statusIcon(node->status()));
    item->setData(Qt::ToolTipRole, name);
    item->setData(BuddyStatusRole, node->status());
    emit dataChanged(at, at);  // one notification for the row's four roles
    emit doBuddyVisibility(at);
}

void BuddyTreeModel::renameNode(PixImOrganizerNode* node)
{
    BuddyTreeItem* item = findByNodeId(node->nodeId(), root_);
    if (item == nullptr || item == root_)
        return;
    // Uses the display role: the edit role would emit renameFolder and send the organizer's own
    // rename back as a user's request.
    setData(indexOfItem(item), QString::fromUtf8(node->name()), Qt::DisplayRole);
}

// Views must have let go of the row before the item is deleted, so it is freed only after
// removeRows has succeeded. The root, having no parent, is left alone.
void BuddyTreeModel::destroyItem(BuddyTreeItem* item)
{
    BuddyTreeItem* parent = item->parent();
    if (parent != nullptr && removeRows(item->row(), 1, indexOfItem(parent)))
        delete item;
}

void BuddyTreeModel::removeBuddy(PixImOrganizerNode* node)
{
    if (node->nodeId() == 0)
        return;
    BuddyTreeItem* item = findByNodeId(node->nodeId(), root_);
    if (item != nullptr && item != root_)
        destroyItem(item);
}

// A folder that still has rows stays, since deleting it would delete its children too.
void BuddyTreeModel::removeFolder(PixImOrganizerNode* node)
{
    if (node->nodeId() == 0)
        return;
    BuddyTreeItem* item = findByNodeId(node->nodeId(), root_);
    if (item != nullptr && item != root_ && item->childCount() == 0)
        destroyItem(item);
}

// Folders are entered but not hidden themselves. With hide false every buddy row below parent is
// shown again, whatever its status.
void BuddyTreeModel::setItemVisibility(QTreeView* view, bool hide, const QModelIndex& parent)
{
    BuddyTreeItem* p = parent.isValid() ? itemFromIndex(parent) : root_;
    if (p == nullptr || view == nullptr)
        return;
    for (int row = 0; row < p->childCount(); ++row) {
        BuddyTreeItem* child = p->child(row);
        if (child->isFolder()) {
            setItemVisibility(view, hide, index(row, 0, parent));
        } else {
            const int status = child->data(BuddyStatusRole).toInt();
            view->setRowHidden(row, parent, hide && (status == StatusOffline || status == StatusDoNotDisturb));
        }
    }
}

void BuddyTreeModel::dumpTree(BuddyTreeItem* item, int depth) const
{
    // Checked before the text is built, so a dump costs next to nothing when level 5 is off.
    if (item == nullptr || !sLog.enabled(5))
        return;
    const QString line = (QString(depth * 2, QLatin1Char(' ')) + item->name()).left(119);
    ZLOG(sLog, 5, u";; %s : (node=%llu, id=%d, %s)\n", Wide(line),
         static_cast<unsigned long long>(item->data(NodeIdRole).toULongLong()), item->id(),
         item->isFolder() ? u"folder" : u"buddy");
    for (BuddyTreeItem* child : item->children())
        dumpTree(child, depth + 1);
}

// --- Moves ------------------------------------------------------------------------------------

bool BuddyTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent)
{
    if (data == nullptr || action != Qt::CopyAction)
        return false;
    // The first type is the format in which Qt's default mimeData writes dragged items.
    const QString type = mimeTypes().value(0);
    if (!data->hasFormat(type))
        return false;
    BuddyTreeItem* target = parent.isValid() ? itemFromIndex(parent) : root_;
    if (target == nullptr)
        target = root_;
    // Qt passes row -1 for a drop onto an item rather than between rows; the moved row then goes
    // to the end.
    if (row < 0 || row > target->childCount())
        row = target->childCount();
    if (column < 0)
        column = 0;
    QByteArray encoded = data->data(type);
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    QList<QMap<int, QVariant>> records;
    // Each record is a row, a column and a role map. Row and column are read only to advance the
    // stream, since the item is found by the id in its map.
    while (!stream.atEnd()) {
        int r = 0, c = 0;
        QMap<int, QVariant> map;
        stream >> r >> c >> map;
        records.append(map);
    }
    if (records.isEmpty())
        return false;
    if (!target->isFolder()) {
        row = target->row();
        column = 0;
        target = root_;
    }
    // The first record decides the kind and is the one that moves.
    const int kind = records.first().value(NodeKindRole).toInt();
    if (kind == ImOrganizerNodeBuddy)
        return moveBuddy(row, column, target, records.first());
    if (kind == ImOrganizerNodeFolder)
        return moveFolder(row, column, target, records.first());
    return false;
}

// The id table spans the whole process, so an id from a drag may name an item of another model or
// a detached one; only items below this root may be moved.
static bool UnderRoot(BuddyTreeItem* item, BuddyTreeItem* root)
{
    for (BuddyTreeItem* p = item; p != nullptr; p = p->parent())
        if (p == root)
            return true;
    return false;
}

// The common start of a move: the checks, the log and the new item, not yet inserted at move.row.
// Null when nothing moves.
BuddyTreeItem* BuddyTreeModel::beginMove(MoveRows& move, BuddyTreeItem* target, const QMap<int, QVariant>& map,
                                         const WChar* before, const WChar* failed)
{
    move.old = BuddyTreeItem::fromId(map.value(ItemIdRole).toInt());
    if (target == nullptr || map.value(NodeIdRole).toULongLong() == 0 || move.old == nullptr ||
        !UnderRoot(move.old, root_))
        return nullptr;
    ZLOG(sLog, 5, before, move.row, move.column, move.old->id(), target->id());
    dumpTree(root_, 0);
    move.oldRow = move.old->row();
    move.reported = move.row;
    // The new item goes in before the old one comes out, which shifts rows within one parent. In
    // A, B, C, D, moving C from 2 to 0 pushes the old C to 3, so oldRow grows. Moving A from 0 to
    // 3 leaves the old A at 0, and its removal brings the new one to 2, which is the row reported.
    if (move.old->parent() == target) {
        if (move.row < move.oldRow)
            ++move.oldRow;
        else if (move.row == move.oldRow)
            return nullptr;
        else
            --move.reported;
    }
    // Checked before an item is made, so a refused move leaves neither a change nor an item to
    // free.
    if (move.row < 0 || move.row > target->childCount()) {
        ZLOG(sLog, 3, failed);
        return nullptr;
    }
    return newDetachedItem();
}

// Removes and destroys the old item, reports the move and dumps the tree.
void BuddyTreeModel::endMove(const MoveRows& move, BuddyTreeItem* made, BuddyTreeItem* target, const WChar* after)
{
    // removeRows only detaches the old item, so move.old is still valid for the delete. oldRow
    // already allows for the inserted row.
    removeRows(move.oldRow, 1, indexOfItem(move.old->parent()));
    delete move.old;
    // Sent once the tree has its final shape, so the reported row matches what a listener finds in
    // the model. A target of node id 0 is the top level.
    emit userMovedItem(made->data(NodeIdRole).toULongLong(), target->data(NodeIdRole).toULongLong(), move.reported);
    ZLOG(sLog, 5, after);
    dumpTree(root_, 0);
}

bool BuddyTreeModel::moveBuddy(int row, int column, BuddyTreeItem* target, const QMap<int, QVariant>& map)
{
    MoveRows move{row, column};
    BuddyTreeItem* made = beginMove(move, target, map,
                                    u"Tree before moveBuddy( row=%d, col=%d, buddy id=%d, parent id=%d )\n",
                                    u"moveBuddy failed because insertRows failed\n");
    if (made == nullptr)
        return false;
    const int status = map.value(BuddyStatusRole).toInt();
    made->setData(Qt::DisplayRole, map.value(Qt::DisplayRole));
    // The icon is made again from the status instead of being taken from the dragged data.
    made->setData(Qt::DecorationRole, statusIcon(status));
    made->setData(Qt::ToolTipRole, map.value(Qt::ToolTipRole));
    made->setData(NodeIdRole, QVariant::fromValue<qulonglong>(map.value(NodeIdRole).toULongLong()));
    made->setData(Qt::BackgroundRole, map.value(Qt::BackgroundRole));
    made->setData(NodeKindRole, ImOrganizerNodeBuddy);
    made->setData(BuddyStatusRole, status);
    // From here until endMove two items carry the same node id, and a search by that id takes the
    // slower walk.
    insertItem(target, move.row, made);
    emit doBuddyVisibilityTreeChange();
    endMove(move, made, target, u"Tree after moveBuddy:\n");
    return true;
}

bool BuddyTreeModel::moveFolder(int row, int column, BuddyTreeItem* target, const QMap<int, QVariant>& map)
{
    const quint64 nodeId = map.value(NodeIdRole).toULongLong();
    // Refuses to put a folder into itself or one of its descendants, which would delete the target
    // along with the old folder. Node id 0 is refused here too, as the climb meets the root.
    for (BuddyTreeItem* p = target; p != nullptr; p = p->parent())
        if (p->data(NodeIdRole).toULongLong() == nodeId)
            return false;
    MoveRows move{row, column};
    BuddyTreeItem* made = beginMove(move, target, map,
                                    u"Tree before moveFolder( row=%d, col=%d, folder id=%d, parent id=%d )\n",
                                    u"moveFolder failed because insertRows failed\n");
    if (made == nullptr)
        return false;
    made->setData(Qt::DisplayRole, map.value(Qt::DisplayRole));
    made->setData(NodeIdRole, QVariant::fromValue<qulonglong>(nodeId));
    made->setData(NodeKindRole, ImOrganizerNodeFolder);
    made->setData(Qt::DecorationRole, folderArrowIcon());
    made->setData(Qt::BackgroundRole, map.value(Qt::BackgroundRole));
    insertItem(target, move.row, made);
    // Must come before endMove, whose delete would destroy any children still under the old
    // folder.
    moveChildren(move.old, made);
    endMove(move, made, target, u"Tree after moveFolder:\n");
    return true;
}

// Copies the children of source under made, then removes and destroys them.
void BuddyTreeModel::moveChildren(BuddyTreeItem* source, BuddyTreeItem* made)
{
    // A copy of the list, because removeRows empties the source's own list and the pointers are
    // needed for the deletion afterwards.
    const QList<BuddyTreeItem*> children = source->children();
    for (BuddyTreeItem* child : children)
        copySubtree(child, made);
    if (source->childCount() > 0)
        removeRows(0, source->childCount(), indexOfItem(source));
    qDeleteAll(children);
}

// Makes a new item at the end of newParent, so copying siblings in order keeps their order. The
// source item itself is left for moveChildren to remove and delete.
void BuddyTreeModel::copySubtree(BuddyTreeItem* source, BuddyTreeItem* newParent)
{
    if (source == nullptr || newParent == nullptr)
        return;
    BuddyTreeItem* made = newRowAtEnd(newParent);
    if (made == nullptr)
        return;
    const QModelIndex at = indexOfItem(made);
    setData(at, source->data(NodeIdRole), NodeIdRole);
    setData(at, source->data(Qt::DisplayRole), Qt::DisplayRole);
    setData(at, source->data(Qt::BackgroundRole), Qt::BackgroundRole);
    if (source->isFolder()) {
        setData(at, ImOrganizerNodeFolder, NodeKindRole);
        setData(at, folderArrowIcon(), Qt::DecorationRole);
        // Recurses through moveChildren, so a nested folder is already empty when its own old item
        // is deleted.
        moveChildren(source, made);
    } else {
        const int status = source->data(BuddyStatusRole).toInt();
        setData(at, statusIcon(status), Qt::DecorationRole);
        setData(at, ImOrganizerNodeBuddy, NodeKindRole);
        setData(at, status, BuddyStatusRole);
        emit doBuddyVisibilityTreeChange();
    }
}

// Sorts the direct children by lowercased name, leaving the contents of subfolders as they are.
// Each row out of place is moved as a drop would move it, so userMovedItem reports every one. A
// failed move returns false and keeps the moves already made. The top level cannot be sorted, as
// its index is invalid.
bool BuddyTreeModel::sortFolder(const QModelIndex& index)
{
    BuddyTreeItem* folder = index.isValid() ? itemFromIndex(index) : nullptr;
    if (folder == nullptr || !folder->isFolder()) {
        ZLOG(sLog, 3, u"sortFolder did not find a folder BuddyTreeItem for the index provided.\n");
        return false;
    }
    // Each name is lowered once; the sort is stable, so equal names keep their order.
    std::vector<std::pair<QString, quint64>> sorted;
    sorted.reserve(static_cast<size_t>(folder->childCount()));
    for (BuddyTreeItem* item : folder->children())
        sorted.emplace_back(item->name().toLower(), item->nodeId());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Items are replaced as they move: follow them by node id (the first child that has it).
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i) {
        const quint64 nodeId = sorted[static_cast<size_t>(i)].second;
        bool several = false;
        BuddyTreeItem* child = BuddyTreeItem::withNodeId(nodeId, folder, several);
        // The table also finds matches deeper inside subfolders, so an ambiguous or nested result
        // falls back to the direct children.
        if (several || child == nullptr || child->parent() != folder) {
            child = nullptr;
            for (BuddyTreeItem* c : folder->children())
                if (c->nodeId() == nodeId) {
                    child = c;
                    break;
                }
        }
        if (child == nullptr)
            return false;
        // With distinct node ids, rows before i are already final, so a child out of place lies
        // below i and moves up. For b, c, a the first pass lifts a to 0, giving a, b, c, and the
        // other two passes find nothing to do.
        if (child->row() == i)
            continue;
        const QMap<int, QVariant> map = itemData(indexOfItem(child));
        const bool moved = child->isFolder() ? moveFolder(i, 0, folder, map) : moveBuddy(i, 0, folder, map);
        if (!moved)
            return false;
    }
    return true;
}

// --- Presence ---------------------------------------------------------------------------------

QString BuddyTreeModel::statusText(int status)
{
    switch (status) {
    case StatusWorking: return tr("Working...");
    case StatusOffline: return tr("Offline");
    case StatusIdle: return tr("Idle");
    case StatusAway: return tr("Away");
    case StatusActive: return tr("Active");
    case StatusDoNotDisturb: return tr("Do Not Disturb ");
    case StatusBuddiesOnly: return tr("Buddies Only");
    default: return QStringLiteral("Invalid BuddyStatus Value");
    }
}

QString BuddyTreeModel::statusIconPath(int status)
{
    // Indexed by the status value, so the order must follow the status constants from 0 to
    // StatusBuddiesOnly; statusIcon fills its table through the same order.
    static const char* const kFiles[] = {"status_invisible.png", "status_offline.png",   "status_idle.png",
                                         "status_away.png",      "status_available.png", "status_dnd.png",
                                         "status_buddys_only.png"};
    QString path = QStringLiteral(":/im-ui/");
    // A status out of range returns the bare folder path, which names no image.
    if (status >= 0 && status <= StatusBuddiesOnly)
        path += QLatin1String(kFiles[status]);
    return path;
}

// Icons decode their image when made: each status's icon is made once and shared (never destroyed,
// as it may outlive the application object).
QIcon BuddyTreeModel::statusIcon(int status)
{
    static QIcon* const icons = [] {
        auto* made = new QIcon[StatusBuddiesOnly + 1];
        for (int s = 0; s <= StatusBuddiesOnly; ++s)
            made[s] = QIcon(statusIconPath(s));
        return made;
    }();
    // Must precede the table access, which has StatusBuddiesOnly + 1 entries; an unknown status
    // gets an icon without an image.
    if (status < 0 || status > StatusBuddiesOnly)
        return QIcon(statusIconPath(status));
    return icons[status];
}

// Offline and Do Not Disturb share one gray; they are also the two statuses that setItemVisibility
// hides.
QColor BuddyTreeModel::statusColor(int status)
{
    switch (status) {
    case StatusWorking: return QColor(0, 0, 0);
    case StatusOffline: return QColor(172, 172, 172);
    case StatusIdle: return QColor(224, 224, 114);
    case StatusAway: return QColor(239, 57, 116);
    case StatusActive: return QColor(85, 210, 21);
    case StatusDoNotDisturb: return QColor(172, 172, 172);
    case StatusBuddiesOnly: return QColor(166, 201, 136);
    default: return QColor(Qt::black);
    }
}

// One icon holds both arrows, the closed one under the Normal mode and the open one under Active,
// so whoever paints the folder chooses by mode and the item's data need not change.
QIcon BuddyTreeModel::folderArrowIcon()
{
    static QIcon* const icon = [] {
        auto* made = new QIcon;
        made->addFile(QStringLiteral(":/im-ui/folder_small_arrow_closed_normal.png"), QSize(), QIcon::Normal, QIcon::On);
        made->addFile(QStringLiteral(":/im-ui/folder_small_arrow_open_normal.png"), QSize(), QIcon::Active, QIcon::On);
        return made;
    }();
    return *icon;
}
