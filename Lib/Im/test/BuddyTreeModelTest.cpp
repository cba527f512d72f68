// The buddy tree model on the offscreen platform, checked by Qt's model tester throughout.
#include "ImQt/BuddyTreeModel.h"

#include "FakeOrganizerNode.h"
#include "ImWindowTestSupport.h"
#include "TestLogCapture.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An organizer node with explicit links.
using Node = FakeOrganizerNode;

// Builds a tree from (parent index, kind, id, name) rows; row 0 is the root.
struct Tree
{
    // Held by pointer so that growth of the vector leaves the nodes where they are: the Node*
    // values that tests keep stay good until the tree goes, even after a model has dropped the
    // matching item.
    std::vector<std::unique_ptr<Node>> nodes;
    // Makes the node and its parent link only. A model that is already loaded learns of it when
    // the test calls addBuddy or addFolder.
    Node* add(Node* parent, int kind, u64 id, const std::string& name, int status = StatusOffline)
    {
        nodes.push_back(std::make_unique<Node>(kind, id, name, status, parent));
        return nodes.back().get();
    }
};

// Writes the rows below parent as one line of text, going down into folders by recursion. The
// fixture's tree gives "Work[Ann,Bob],Cy"; a folder without children would show as its name and
// "[]". It reads through the public model interface, so it checks index, rowCount and data along
// the way.
std::string Shape(BuddyTreeModel& m, const QModelIndex& parent = QModelIndex())
{
    std::string out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        out += (r > 0 ? "," : "") + m.data(i, Qt::DisplayRole).toString().toStdString();
        if (m.data(i, NodeKindRole).toInt() == ImOrganizerNodeFolder)
            out += "[" + Shape(m, i) + "]";
    }
    return out;
}

// Each test starts with the tree Work[Ann,Bob],Cy loaded into the model. Members are destroyed in
// reverse order, so the tester goes before the model it watches, and the model before the nodes it
// was loaded from.
class BuddyTreeModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ImTestApp();
        root = tree.add(nullptr, ImOrganizerNodeFolder, 0, "Root");
        work = tree.add(root, ImOrganizerNodeFolder, 5, "Work");
        ann = tree.add(work, ImOrganizerNodeBuddy, 6, "Ann", StatusActive);
        bob = tree.add(work, ImOrganizerNodeBuddy, 7, "Bob", StatusOffline);
        cy = tree.add(root, ImOrganizerNodeBuddy, 8, "Cy", StatusDoNotDisturb);
        // The tester is attached before the load so that it also sees the load's own signals. In
        // fatal mode the first broken model rule ends the run, which is why the tests don't ask it
        // for a result.
        tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.loadOrganizerTree(root);
    }
    // Looks the item up afresh on each call. Tests use it again after a move, because a moved item
    // is a new item and an index taken earlier no longer finds it.
    QModelIndex indexOf(quint64 nodeId) { return model.indexOfItem(model.findByNodeId(nodeId, model.root())); }

    Tree tree;
    Node* root = nullptr;
    Node* work = nullptr;
    Node* ann = nullptr;
    Node* bob = nullptr;
    Node* cy = nullptr;
    BuddyTreeModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(BuddyTreeModelTest, LoadsTheOrganizerTreeWithItsRoles)
{
    EXPECT_EQ(Shape(model), "Work[Ann,Bob],Cy");
    const QModelIndex a = indexOf(6);
    ASSERT_TRUE(a.isValid());
    // The type matters as well as the value: node ids are 64 bits wide, and a narrower type would
    // cut large ones.
    EXPECT_EQ(model.data(a, NodeIdRole).typeId(), QMetaType::ULongLong);
    EXPECT_EQ(model.data(a, NodeIdRole).toULongLong(), 6u);
    EXPECT_EQ(model.data(a, NodeKindRole).toInt(), ImOrganizerNodeBuddy);
    EXPECT_EQ(model.data(a, BuddyStatusRole).toInt(), StatusActive);
    // The index carries the item's id as its internal id, not a pointer. This is what lets the
    // model notice an index whose item is gone.
    EXPECT_EQ(model.data(a, ItemIdRole).toInt(), static_cast<int>(a.internalId()));
    EXPECT_EQ(model.data(a, Qt::ToolTipRole).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(model.data(indexOf(5), NodeKindRole).toInt(), ImOrganizerNodeFolder);
    EXPECT_EQ(model.data(indexOf(5), Qt::EditRole).toString(), QStringLiteral("Work"));
    // Only folders can be renamed in place, so a buddy has neither an editor text nor the editable
    // flag checked below.
    EXPECT_FALSE(model.data(a, Qt::EditRole).isValid());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Buddies"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Status"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    // The invalid index stands for the top level. It takes drops, so that a row can be dragged out
    // of a folder.
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    EXPECT_TRUE(model.flags(indexOf(5)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(a) & Qt::ItemIsEditable);
    EXPECT_EQ(model.supportedDropActions(), Qt::CopyAction);
    // Qt's stock itemData gathers the roles below Qt::UserRole, which is 256. The model's own
    // roles lie at 32 to 35 and so belong to the map; a role such as 300 does not.
    const QMap<int, QVariant> map = model.itemData(a);
    for (int role : {32, 33, 34, 35})
        EXPECT_TRUE(map.contains(role)) << role;
}

TEST_F(BuddyTreeModelTest, AStaleIndexAnswersNothingAfterRemoval)
{
    // Taken before the removal and kept on purpose. The index still names its old row and id, but
    // no item answers to that id any more, so each call below must fall back to an empty answer
    // instead of reaching a destroyed item.
    const QModelIndex b = indexOf(7);
    model.removeBuddy(bob);
    EXPECT_EQ(Shape(model), "Work[Ann],Cy");
    EXPECT_FALSE(model.data(b, Qt::DisplayRole).isValid());
    EXPECT_EQ(model.rowCount(b), 0);
    EXPECT_EQ(model.columnCount(b), 0);
    EXPECT_FALSE(model.setData(b, QStringLiteral("x"), Qt::DisplayRole));
    // Even a stale index counts as enabled, but it can be neither edited nor dropped on.
    EXPECT_EQ(model.flags(b), Qt::ItemIsEnabled);
    EXPECT_FALSE(model.insertRows(0, 1, b));
    // A folder with children stays; an empty one goes.
    model.removeFolder(work);
    EXPECT_EQ(Shape(model), "Work[Ann],Cy");
    // Bob went earlier, so removing Ann empties the folder and the second removeFolder takes
    // effect.
    model.removeBuddy(ann);
    model.removeFolder(work);
    EXPECT_EQ(Shape(model), "Cy");
}

TEST_F(BuddyTreeModelTest, UpdatesRenamesAndTheLoadingName)
{
    // The capture and the spy are set up before the update, as they record only what happens while
    // they exist.
    TestLogCapture log(u"ImBuddyWindow");
    QSignalSpy visibility(&model, &BuddyTreeModel::doBuddyVisibility);
    // The node changes first and updateBuddy then reads it: the model does not watch its nodes.
    // The empty name is what brings up the "Loading..." text.
    ann->statusValue = StatusAway;
    ann->text = "";
    model.updateBuddy(ann);
    const QModelIndex a = indexOf(6);
    EXPECT_EQ(model.data(a, Qt::DisplayRole).toString(), QStringLiteral("Loading..."));
    EXPECT_TRUE(log.has(u"ZamtaIM - BuddyTreeItem: Changing data for item " + std::u16string(QString::number(a.internalId()).toStdU16String()) +
                            u" display role from \"Ann\" to \"Loading...\"\n",
                        3));
    EXPECT_EQ(model.data(a, BuddyStatusRole).toInt(), StatusAway);
    // Name and status both changed, yet the visibility check is asked for once, with the row's
    // index.
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_EQ(visibility.at(0).at(0).value<QModelIndex>(), a);

    // The view's rename emits the new name (cut to 31 units) and changes only the editor text.
    QSignalSpy renamed(&model, &BuddyTreeModel::renameFolder);
    const QModelIndex w = indexOf(5);
    // A rename in the view is a request. The model reports it through renameFolder, here 40 units
    // cut to 31, and the row goes on showing "Work" until the organizer's node has the new name
    // and renameNode is called.
    EXPECT_TRUE(model.setData(w, QString(40, QLatin1Char('n')), Qt::EditRole));
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0).at(0).toString(), QString(31, QLatin1Char('n')));
    EXPECT_EQ(renamed.at(0).at(1).toULongLong(), 5u);
    EXPECT_EQ(model.data(w, Qt::DisplayRole).toString(), QStringLiteral("Work"));
    // An empty name is accepted without an error but not passed on: the signal count stays at 1.
    EXPECT_TRUE(model.setData(w, QString(), Qt::EditRole));
    EXPECT_EQ(renamed.count(), 1);
    work->text = "Job";
    model.renameNode(work);
    EXPECT_EQ(model.data(w, Qt::DisplayRole).toString(), QStringLiteral("Job"));
}

TEST_F(BuddyTreeModelTest, ABuddyOfAnUnknownFolderGoesToTheTopLevel)
{
    // This folder is never given to the model, so the lookup of Dee's parent by id 99 finds
    // nothing. The buddy is then appended at the top level and not lost.
    Node* lost = tree.add(nullptr, ImOrganizerNodeFolder, 99, "Lost");
    Node* dee = tree.add(lost, ImOrganizerNodeBuddy, 100, "Dee");
    model.addBuddy(dee);
    EXPECT_EQ(Shape(model), "Work[Ann,Bob],Cy,Dee");
}

TEST_F(BuddyTreeModelTest, VisibilityPassHidesOfflineAndDoNotDisturb)
{
    QTreeView view;
    view.setModel(&model);
    // The pass starts at the given index and goes down into folders: from the invalid index it
    // reaches Ann and Bob inside Work as well as Cy beside it. With false it shows the rows again,
    // whatever their status.
    model.setItemVisibility(&view, true, QModelIndex());
    EXPECT_FALSE(view.isRowHidden(0, indexOf(5)));  // Ann, active
    EXPECT_TRUE(view.isRowHidden(1, indexOf(5)));   // Bob, offline
    EXPECT_TRUE(view.isRowHidden(1, QModelIndex())); // Cy, do not disturb
    model.setItemVisibility(&view, false, QModelIndex());
    EXPECT_FALSE(view.isRowHidden(1, indexOf(5)));
    EXPECT_FALSE(view.isRowHidden(1, QModelIndex()));
}

TEST_F(BuddyTreeModelTest, FindingByNodeIdKeepsTheFirstMatchOfTheWalk)
{
    // A node added twice: the first in tree order is found, under the start given only.
    model.addBuddy(cy);
    // The model does not merge duplicates: adding Cy again makes a second item with the same node
    // id 8.
    ASSERT_EQ(Shape(model), "Work[Ann,Bob],Cy,Cy");
    const QModelIndex first = model.index(1, 0);
    const QModelIndex second = model.index(2, 0);
    EXPECT_EQ(model.indexOfItem(model.findByNodeId(8, model.root())), first);
    // The search covers the start item and what lies below it. Cy is outside Work and is not found
    // from there, while Work finds itself.
    EXPECT_EQ(model.findByNodeId(8, model.itemFromIndex(indexOf(5))), nullptr);
    EXPECT_EQ(model.findByNodeId(6, model.itemFromIndex(indexOf(5)))->name(), QStringLiteral("Ann"));
    EXPECT_EQ(model.findByNodeId(5, model.itemFromIndex(indexOf(5))), model.itemFromIndex(indexOf(5)));
    // One call removes one item, the first match. The survivor moves from row 2 to row 1, so the
    // check below compares internal ids and not whole indexes: an item's id outlasts a change of
    // its row.
    model.removeBuddy(cy);
    EXPECT_EQ(Shape(model), "Work[Ann,Bob],Cy");
    EXPECT_EQ(model.indexOfItem(model.findByNodeId(8, model.root())).internalId(), second.internalId());

    // Another model of the same tree: each finds its own items; a removed item is found no more.
    BuddyTreeModel other;
    other.loadOrganizerTree(root);
    // Going up from Ann passes Work and must end at the root of the model that was asked. Items
    // belong to one model even when both were loaded from the same nodes, so a removal in one
    // leaves the other as it was.
    EXPECT_EQ(other.findByNodeId(6, other.root())->parent()->parent(), other.root());
    EXPECT_EQ(model.findByNodeId(6, model.root())->parent()->parent(), model.root());
    other.removeBuddy(ann);
    EXPECT_EQ(other.findByNodeId(6, other.root()), nullptr);
    EXPECT_NE(model.findByNodeId(6, model.root()), nullptr);
    EXPECT_EQ(model.findByNodeId(99, model.root()), nullptr);
}

TEST_F(BuddyTreeModelTest, ANewRowIsAnnouncedWithItsDataAndAnUpdateOnce)
{
    QStringList inserted;
    // The row is read inside the signal, as a view or proxy would do. The item must therefore hold
    // its roles before the insertion is announced; a row filled in afterwards would show up here
    // with empty fields.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent, int first, int) {
        const QModelIndex at = model.index(first, 0, parent);
        inserted << model.data(at, Qt::DisplayRole).toString() + "/" + model.data(at, NodeIdRole).toString() + "/" +
                        model.data(at, BuddyStatusRole).toString();
    });
    // Connected before the buddy is added. The later count of 1 thus also proves that the
    // insertion itself sends no dataChanged.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.addBuddy(tree.add(work, ImOrganizerNodeBuddy, 9, "Dee", StatusIdle));
    // Name, node id and status in turn; 2 is the value of StatusIdle.
    EXPECT_EQ(inserted, QStringList{QStringLiteral("Dee/9/2")});
    EXPECT_EQ(Shape(model), "Work[Ann,Bob,Dee],Cy");

    // An update changes the row's roles together and tells the views once, over that row.
    bob->statusValue = StatusAway;
    model.updateBuddy(bob);
    ASSERT_EQ(changed.count(), 1);
    // The first and last index of the change are the same, so views repaint Bob's row and no
    // other.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), indexOf(7));
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>(), indexOf(7));
    EXPECT_EQ(model.data(indexOf(7), BuddyStatusRole).toInt(), StatusAway);
    EXPECT_EQ(model.statusIconPath(StatusAway), QStringLiteral(":/im-ui/status_away.png"));
    EXPECT_FALSE(model.data(indexOf(7), Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(BuddyTreeModelTest, AnItemKeepsOneValuePerRoleWhateverTheOrderSet)
{
    // A row given its roles out of order, some twice: each role holds its last value, and the
    // drag map holds the valid standard roles and the roles 32 to 35.
    ASSERT_TRUE(model.insertRows(0, 1, QModelIndex()));
    const QModelIndex at = model.index(0, 0);
    const int id = static_cast<int>(at.internalId());
    struct Set
    {
        int role;
        QVariant value;
    };
    // The order is mixed on purpose, so that a store which keeps its roles sorted must insert at
    // the front, in the middle and at the end. Display and status come twice to prove replacement,
    // and the invalid value at the end must be accepted yet leave no entry.
    const Set sets[] = {
        {BuddyStatusRole, StatusIdle},
        {Qt::ToolTipRole, QStringLiteral("Tip")},
        {NodeIdRole, QVariant::fromValue<qulonglong>(41)},
        {Qt::DisplayRole, QStringLiteral("First")},
        {300, QStringLiteral("beyond the standard roles")},
        {NodeKindRole, ImOrganizerNodeBuddy},
        {Qt::DisplayRole, QStringLiteral("Second")},
        {BuddyStatusRole, StatusAway},
        {Qt::WhatsThisRole, QVariant()},
    };
    for (const Set& set : sets)
        ASSERT_TRUE(model.setData(at, set.value, set.role)) << set.role;
    QMap<int, QVariant> expected;
    expected[Qt::DisplayRole] = QStringLiteral("Second");
    expected[Qt::ToolTipRole] = QStringLiteral("Tip");
    // Not among the values set above: the item supplies its own id.
    expected[ItemIdRole] = id;
    expected[NodeIdRole] = QVariant::fromValue<qulonglong>(41);
    expected[NodeKindRole] = ImOrganizerNodeBuddy;
    expected[BuddyStatusRole] = StatusAway;
    // The whole map is compared, so a leftover entry fails as surely as a missing one. Role 300 is
    // left out here but can still be read by data, as the next check shows.
    EXPECT_EQ(model.itemData(at), expected);
    EXPECT_EQ(model.data(at, 300).toString(), QStringLiteral("beyond the standard roles"));
    EXPECT_FALSE(model.data(at, Qt::WhatsThisRole).isValid());
    // Setting the status role on its own brings no icon.
    EXPECT_FALSE(model.data(at, Qt::DecorationRole).isValid());
    // The search goes by the node id role's value, so it also finds a row that no organizer node
    // stands behind.
    EXPECT_EQ(model.findByNodeId(41, model.root()), model.itemFromIndex(at));
}

TEST(BuddyTreeModelPresence, TextsIconsAndColours)
{
    struct Row
    {
        int status;
        const char* text;
        const char* icon;
        QColor colour;
    };
    // The texts are compared exactly, including the space at the end of "Do Not Disturb ". Value 7
    // lies past the known statuses and must give the fallback text, black, and a path that ends at
    // the directory.
    const Row rows[] = {
        {0, "Working...", ":/im-ui/status_invisible.png", QColor(0, 0, 0)},
        {1, "Offline", ":/im-ui/status_offline.png", QColor(172, 172, 172)},
        {2, "Idle", ":/im-ui/status_idle.png", QColor(224, 224, 114)},
        {3, "Away", ":/im-ui/status_away.png", QColor(239, 57, 116)},
        {4, "Active", ":/im-ui/status_available.png", QColor(85, 210, 21)},
        {5, "Do Not Disturb ", ":/im-ui/status_dnd.png", QColor(172, 172, 172)},
        {6, "Buddies Only", ":/im-ui/status_buddys_only.png", QColor(166, 201, 136)},
        {7, "Invalid BuddyStatus Value", ":/im-ui/", QColor(0, 0, 0)},
    };
    // This test has no fixture to make the application, and Qt needs one before it can make
    // pixmaps.
    ImTestApp();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        EXPECT_EQ(BuddyTreeModel::statusText(r.status), QString::fromUtf8(r.text));
        EXPECT_EQ(BuddyTreeModel::statusIconPath(r.status), QString::fromUtf8(r.icon));
        EXPECT_EQ(BuddyTreeModel::statusColor(r.status), r.colour);
        EXPECT_EQ(BuddyTreeModel::statusColor(r.status).alpha(), 255);
        // Icons must load for the values 0 to 6. Only for 7, whose path names no image, is an
        // empty pixmap right.
        EXPECT_EQ(BuddyTreeModel::statusIcon(r.status).pixmap(16, 16).isNull(), r.status == 7);
    }
}

// Moves, as drops of the model's own drag data and as sorts.
class BuddyTreeMoveTest : public BuddyTreeModelTest
{
protected:
    // Work holds Ann, Bob, Dee, Eve (rows 0..3).
    void SetUp() override
    {
        // The base class comes first, as it makes and loads the Work folder that the two new
        // buddies go into.
        BuddyTreeModelTest::SetUp();
        model.addBuddy(tree.add(work, ImOrganizerNodeBuddy, 9, "Dee"));
        model.addBuddy(tree.add(work, ImOrganizerNodeBuddy, 10, "Eve"));
    }
    // Builds the drag data from the dragged index and drops it on the same model. The caller owns
    // what mimeData returns, hence the unique_ptr. Copy is the default because it is the one
    // action the model supports, although the drop itself moves the item.
    bool drop(const QModelIndex& dragged, int row, const QModelIndex& parent, Qt::DropAction action = Qt::CopyAction)
    {
        std::unique_ptr<QMimeData> data(model.mimeData({dragged}));
        return model.dropMimeData(data.get(), action, row, 0, parent);
    }
};

TEST_F(BuddyTreeMoveTest, DropsAsATable)
{
    struct Case
    {
        const char* what;
        quint64 dragged;
        // As in Qt's drop calls, the row before which to insert, counted while the dragged item is
        // still in place; -1 means a drop on the parent itself, which appends.
        int row;
        quint64 parent;  // 0: the root
        bool result;
        std::string shape;
        // The row where the item ends up, counted after it has left its old place. Bob goes from
        // row 1 to before row 4 and ends at 4 - 1 = 3. Eve goes up from row 3 to row 0, where
        // nothing shifts. Work goes from row 0 to the end of two rows and ends at 2 - 1 = 1.
        int reportedRow;  // -1: nothing reported
    };
    const Case cases[] = {
        {"row 1 before 4 reports 3", 7, 4, 5, true, "Work[Ann,Dee,Eve,Bob],Cy", 3},
        {"own row does nothing", 7, 1, 5, false, "Work[Ann,Bob,Dee,Eve],Cy", -1},
        {"up within the folder", 10, 0, 5, true, "Work[Eve,Ann,Bob,Dee],Cy", 0},
        {"to another folder's end", 6, -1, 0, true, "Work[Bob,Dee,Eve],Cy,Ann", 2},
        {"a folder into itself is refused", 5, 0, 5, false, "Work[Ann,Bob,Dee,Eve],Cy", -1},
        {"a folder to the end keeps its children", 5, -1, 0, true, "Cy,Work[Ann,Bob,Dee,Eve]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A drop changes the model and not the organizer's nodes, so a new model loaded from the
        // same root gives each case the same start.
        BuddyTreeModel fresh;
        QAbstractItemModelTester check(&fresh, QAbstractItemModelTester::FailureReportingMode::Fatal);
        fresh.loadOrganizerTree(root);
        QSignalSpy moved(&fresh, &BuddyTreeModel::userMovedItem);
        const QModelIndex dragged = fresh.indexOfItem(fresh.findByNodeId(c.dragged, fresh.root()));
        // Saved before the drop, since the index is stale afterwards and the old id is needed for
        // the last check.
        const int oldId = static_cast<int>(dragged.internalId());
        const QModelIndex parent = c.parent == 0 ? QModelIndex() : fresh.indexOfItem(fresh.findByNodeId(c.parent, fresh.root()));
        std::unique_ptr<QMimeData> data(fresh.mimeData({dragged}));
        EXPECT_EQ(fresh.dropMimeData(data.get(), Qt::CopyAction, c.row, 0, parent), c.result);
        EXPECT_EQ(Shape(fresh), c.shape);
        if (c.reportedRow < 0) {
            EXPECT_EQ(moved.count(), 0);
            continue;
        }
        ASSERT_EQ(moved.count(), 1);
        EXPECT_EQ(moved.at(0).at(0).toULongLong(), c.dragged);
        // The top level is reported as node id 0, which is the root node's id, so the table's 0
        // serves for both the lookup and this check.
        EXPECT_EQ(moved.at(0).at(1).toULongLong(), c.parent);
        EXPECT_EQ(moved.at(0).at(2).toInt(), c.reportedRow);
        // The moved item is new: the old id is gone.
        EXPECT_EQ(BuddyTreeItem::fromId(oldId), nullptr);
    }
    // A move action is refused.
    EXPECT_FALSE(drop(indexOf(7), 3, indexOf(5), Qt::MoveAction));
}

TEST_F(BuddyTreeMoveTest, AMovedFolderKeepsItsChildrenWithNewIdsAndIcons)
{
    // Kept as a plain number, because the move replaces the folder's children along with the
    // folder.
    const int annId = static_cast<int>(indexOf(6).internalId());
    ASSERT_TRUE(drop(indexOf(5), -1, QModelIndex()));
    EXPECT_EQ(Shape(model), "Cy,Work[Ann,Bob,Dee,Eve]");
    const QModelIndex a = indexOf(6);
    EXPECT_NE(static_cast<int>(a.internalId()), annId);
    // The new items take over the roles of the old ones; the icon must come along too, or moved
    // buddies would lose their status picture.
    EXPECT_EQ(model.data(a, BuddyStatusRole).toInt(), StatusActive);
    EXPECT_FALSE(model.data(a, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.data(indexOf(5), Qt::EditRole).isValid());  // a moved folder's editor starts empty
}

TEST_F(BuddyTreeMoveTest, SortingMovesOnlyWhatIsOutOfOrder)
{
    Node* f = tree.add(root, ImOrganizerNodeFolder, 20, "F");
    model.addFolder(f);
    model.addBuddy(tree.add(f, ImOrganizerNodeBuddy, 21, "beta"));
    model.addBuddy(tree.add(f, ImOrganizerNodeBuddy, 22, "Alpha"));
    model.addBuddy(tree.add(f, ImOrganizerNodeBuddy, 23, "gamma"));
    QSignalSpy moved(&model, &BuddyTreeModel::userMovedItem);
    // From beta, Alpha, gamma one move is enough: Alpha goes to row 0, beta slides to row 1 by
    // itself and gamma already stands right. Each reported move tells listeners of a new position,
    // so rows in order must stay silent.
    EXPECT_TRUE(model.sortFolder(indexOf(20)));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toULongLong(), 22u);
    EXPECT_EQ(moved.at(0).at(2).toInt(), 0);
    EXPECT_EQ(Shape(model, indexOf(20)), "Alpha,beta,gamma");
    TestLogCapture log(u"ImBuddyWindow");
    // Node 21 is a buddy. Sorting needs a folder, so the call returns false and leaves a log line.
    EXPECT_FALSE(model.sortFolder(indexOf(21)));
    EXPECT_TRUE(log.has(u"sortFolder did not find a folder BuddyTreeItem for the index provided.\n", 3));
}

TEST_F(BuddyTreeMoveTest, SortingAReversedFolderMovesEachItemFromTheEnd)
{
    // e, D (a folder holding x), c, B, a: each step takes the last row to its place.
    Node* f = tree.add(root, ImOrganizerNodeFolder, 30, "F");
    model.addFolder(f);
    model.addBuddy(tree.add(f, ImOrganizerNodeBuddy, 31, "e"));
    Node* d = tree.add(f, ImOrganizerNodeFolder, 32, "D");
    // The folder must be in the model before its child x is added, or x would land at the top
    // level.
    model.addFolder(d);
    model.addBuddy(tree.add(d, ImOrganizerNodeBuddy, 36, "x", StatusActive));
    model.addBuddy(tree.add(f, ImOrganizerNodeBuddy, 33, "c"));
    model.addBuddy(tree.add(f, ImOrganizerNodeBuddy, 34, "B"));
    model.addBuddy(tree.add(f, ImOrganizerNodeBuddy, 35, "a"));
    QSignalSpy moved(&model, &BuddyTreeModel::userMovedItem);
    EXPECT_TRUE(model.sortFolder(indexOf(30)));
    // Case is ignored: by plain character codes B and D would come before a.
    EXPECT_EQ(Shape(model, indexOf(30)), "a,B,c,D[x],e");
    // The rows go from e,D,c,B,a to a,e,D,c,B, then a,B,e,D,c, then a,B,c,e,D and last a,B,c,D,e.
    // The moves thus report rows 0, 1, 2 and 3 in that order, and e reaches the end without a move
    // of its own.
    const quint64 nodes[] = {35, 34, 33, 32};
    ASSERT_EQ(moved.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(moved.at(i).at(0).toULongLong(), nodes[i]) << i;
        EXPECT_EQ(moved.at(i).at(1).toULongLong(), 30u) << i;
        EXPECT_EQ(moved.at(i).at(2).toInt(), i) << i;
    }
    // D was moved as a whole, so x was made anew inside it and must still have its status.
    EXPECT_EQ(model.data(indexOf(36), BuddyStatusRole).toInt(), StatusActive);
}

}  // namespace
