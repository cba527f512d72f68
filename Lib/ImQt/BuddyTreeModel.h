// The buddy list's item model: the user's buddy folders and buddies as the organizer keeps them,
// the presence texts, icons and colours, and the user's renames, moves and sorts as signals.
// Indexes carry item ids (never pointers); ids are process-wide, start at 1 and are never reused.
#pragma once

#include "ImBuddy/PixImOrganizerNode.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QVariant>

#include <utility>
#include <vector>

class QTreeView;

enum BuddyTreeRole : int
{
    ItemIdRole = 32,
    NodeIdRole = 33,
    NodeKindRole = 34,
    BuddyStatusRole = 35,
    ConversationIdRole = 37,
    ConversationShownRole = 38,
};

class BuddyTreeItem
{
public:
    // Takes the next id and enters the item in the id table.
    BuddyTreeItem(const QMap<int, QVariant>& data, BuddyTreeItem* parent);
    // Leaves the id table and destroys the children.
    ~BuddyTreeItem();
    BuddyTreeItem(const BuddyTreeItem&) = delete;
    BuddyTreeItem& operator=(const BuddyTreeItem&) = delete;

    // The live item of an id, or null.
    static BuddyTreeItem* fromId(int id);
    // The one live item at or below under whose NodeIdRole is id (not 0); null when there is none.
    // Sets several (and gives null) when more than one matches.
    static BuddyTreeItem* withNodeId(quint64 id, const BuddyTreeItem* under, bool& several);

    int id() const { return id_; }
    // The NodeIdRole value as a number (0 when there is none).
    quint64 nodeId() const { return nodeId_; }
    BuddyTreeItem* parent() const { return parent_; }
    void setParent(BuddyTreeItem* parent) { parent_ = parent; }
    QList<BuddyTreeItem*>& children() { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    BuddyTreeItem* child(int row) const { return row >= 0 && row < children_.size() ? children_[row] : nullptr; }
    int row() const;
    bool isFolder() const { return data(NodeKindRole).toInt() == ImOrganizerNodeFolder; }
    QString name() const { return data(Qt::DisplayRole).toString(); }
    // The value of a role; an invalid QVariant when the item has none.
    QVariant data(int role) const;
    // An empty display name becomes "Loading...".
    void setData(int role, const QVariant& value);
    // The item's roles and values in ascending role order.
    using RoleValue = std::pair<int, QVariant>;
    const std::vector<RoleValue>& roleValues() const { return data_; }

private:
    void enterNodeId();
    void leaveNodeId();
    // The entry of a role, made (invalid) when the item has none yet.
    QVariant& slot(int role);

    QList<BuddyTreeItem*> children_;
    // Sorted by role, in one block: an item holds about ten roles, so a search of the block beats
    // a tree of separately allocated nodes.
    std::vector<RoleValue> data_;
    BuddyTreeItem* parent_;
    int id_;
    quint64 nodeId_ = 0;  // the NodeIdRole value the node table holds the item under
};

class BuddyTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit BuddyTreeModel(QObject* parent = nullptr);
    ~BuddyTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool insertColumns(int, int, const QModelIndex& = QModelIndex()) override { return false; }
    bool removeColumns(int, int, const QModelIndex& = QModelIndex()) override { return false; }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The root for internal id 0, the live item of the id, or null for a stale index.
    BuddyTreeItem* itemFromIndex(const QModelIndex& index) const;
    QModelIndex indexOfItem(BuddyTreeItem* item) const;
    BuddyTreeItem* root() const { return root_; }
    BuddyTreeItem* findByNodeId(quint64 id, BuddyTreeItem* start) const;

    // Filling from and following the organizer.
    void loadOrganizerTree(PixImOrganizerNode* root);
    BuddyTreeItem* addFolder(PixImOrganizerNode* node);
    void addBuddy(PixImOrganizerNode* node);
    void updateBuddy(PixImOrganizerNode* node);
    void renameNode(PixImOrganizerNode* node);
    void removeBuddy(PixImOrganizerNode* node);
    void removeFolder(PixImOrganizerNode* node);

    // The user's moves: the item is made anew at its new place and the old one removed.
    bool moveBuddy(int row, int column, BuddyTreeItem* target, const QMap<int, QVariant>& map);
    bool moveFolder(int row, int column, BuddyTreeItem* target, const QMap<int, QVariant>& map);
    bool sortFolder(const QModelIndex& index);

    // Hides offline and do-not-disturb buddies under parent when hide is set, shows them otherwise.
    void setItemVisibility(QTreeView* view, bool hide, const QModelIndex& parent);
    void dumpTree(BuddyTreeItem* item, int depth) const;

    static QString statusText(int status);
    static QIcon statusIcon(int status);
    static QString statusIconPath(int status);
    static QColor statusColor(int status);
    static QIcon folderArrowIcon();

signals:
    void userMovedItem(quint64 itemId, quint64 parentId, int childNumber);
    // The new name, at most 31 units.
    void renameFolder(QString name, quint64 id);
    void doBuddyVisibility(QModelIndex item);
    void doBuddyVisibilityTreeChange();

private:
    struct MoveRows
    {
        int row;
        int column;
        BuddyTreeItem* old = nullptr;
        int oldRow = 0;
        int reported = 0;
    };
    BuddyTreeItem* beginMove(MoveRows& move, BuddyTreeItem* target, const QMap<int, QVariant>& map,
                             const WChar* before, const WChar* failed);
    void endMove(const MoveRows& move, BuddyTreeItem* made, BuddyTreeItem* target, const WChar* after);
    void moveChildren(BuddyTreeItem* source, BuddyTreeItem* made);
    BuddyTreeItem* newRowAtEnd(BuddyTreeItem* parent);
    // An item in no list yet, to be given its data and then inserted with insertItem.
    static BuddyTreeItem* newDetachedItem();
    void insertItem(BuddyTreeItem* parent, int row, BuddyTreeItem* item);
    void copySubtree(BuddyTreeItem* source, BuddyTreeItem* newParent);
    void destroyItem(BuddyTreeItem* item);

    BuddyTreeItem* root_;
    PixImOrganizerNode* organizerRoot_ = nullptr;
};
