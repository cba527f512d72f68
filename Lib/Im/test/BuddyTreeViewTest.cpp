// The buddy tree view's menus, visibility checks and the delegate's look, on the offscreen platform.
#include "ImQt/BuddyTreeView.h"

#include "ImGolden.h"
#include "FakeOrganizerNode.h"
#include "ImWindowTestSupport.h"

#include <QAbstractItemModelTester>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Node = FakeOrganizerNode;

// Flattens a menu into texts that can be compared at once: "-" for a separator, and " (off)" after
// the text of a disabled entry.
std::vector<std::string> Texts(QMenu& menu)
{
    std::vector<std::string> out;
    for (QAction* a : menu.actions())
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    return out;
}

// Members are built in declaration order and before SetUp runs. The member that makes the
// application must therefore stay above the view, as Qt cannot make a widget without one.
class BuddyTreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ImTestApp();
        add(ImOrganizerNodeFolder, 1, "Friends", 0, nullptr);
        add(ImOrganizerNodeFolder, 2, "Empty", 0, nullptr);
        // Buddy s has id 10 + s, status s and row s in Friends. The two folders come first in the
        // list, so its node is nodes[s + 2]: nodes[3] is Buddy 1.
        for (int s = 0; s <= 6; ++s)
            add(ImOrganizerNodeBuddy, 10 + s, "Buddy " + std::to_string(s), s, nodes[0].get());
        // The folders stand first in the list, so Friends is in the model before its buddies look
        // for it. The cast gives both arms of the choice the type void.
        for (auto& n : nodes)
            n->kindValue == ImOrganizerNodeFolder ? static_cast<void>(model.addFolder(n.get())) : model.addBuddy(n.get());
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setHeaderHidden(true);
    }
    Node* add(int kind, u64 id, const std::string& name, int status, Node* parent)
    {
        nodes.push_back(std::make_unique<Node>(kind, id, name, status, parent));
        return nodes.back().get();
    }
    QModelIndex indexOf(quint64 id) { return model.indexOfItem(model.findByNodeId(id, model.root())); }

    // The application comes before the widgets.
    bool appMade = (ImTestApp(), true);
    std::vector<std::unique_ptr<Node>> nodes;
    BuddyTreeModel model;
    BuddyTreeView view;
    BuddyDelegate delegate;
};

TEST_F(BuddyTreeViewTest, MenusPerRowKind)
{
    struct Case
    {
        const char* what;
        quint64 id;  // 0: empty space
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"empty space", 0, {"New Buddy...", "Add New Folder", "Sort", "Hide Offline Buddies"}},
        {"folder with children", 1, {"Rename", "Sort", "Remove (Not Empty) (off)"}},
        {"empty folder", 2, {"Rename", "Sort", "Remove"}},
        {"buddy, no conversations", 14, {"Call", "View Profile", "Remove"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMenu menu;
        view.fillContextMenu(&menu, c.id == 0 ? QModelIndex() : indexOf(c.id));
        EXPECT_EQ(Texts(menu), c.texts);
    }
    // "Sort" from empty space emits nothing; from a folder it emits.
    QSignalSpy sorted(&view, &BuddyTreeView::userSorted);
    QMenu a;
    // Filling the menu also sets the row that the menu's commands act on, which is why sort()
    // takes no argument. An invalid index leaves it without a folder to report.
    view.fillContextMenu(&a, QModelIndex());
    view.sort();
    EXPECT_EQ(sorted.count(), 0);
    QMenu b;
    view.fillContextMenu(&b, indexOf(1));
    view.sort();
    EXPECT_EQ(sorted.count(), 1);
}

TEST_F(BuddyTreeViewTest, InvitationsOnlyForOwnConversationsWithoutTheBuddy)
{
    // The own name decides three things: it is left out of the entry's text, a conversation with
    // nobody else is skipped, and an entry is enabled only when the conversation's last field
    // equals it.
    view.setOwnName(QStringLiteral("Me"));
    view.setConversationSource([] {
        return std::vector<BuddyTreeConversation>{
            {101, {"Me", "Zed", "Yan"}, "Me"},     // listed, enabled
            {102, {"Me", "Xia"}, "Xia"},           // listed, disabled
            {103, {"Me", "Buddy 4"}, "Me"},        // holds the buddy: none
            {104, {"Me"}, "Me"},                   // only the user: none
        };
    });
    QMenu menu;
    view.fillContextMenu(&menu, indexOf(14));
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Call", "View Profile", "Remove", "-",
                                                     "Invite to conversation with: (off)", "Zed, Yan", "Xia (off)"}));
    QSignalSpy invited(&view, &BuddyTreeView::userInvited);
    // Entry 5 is "Zed, Yan": three commands, the separator and the heading take 0 to 4. Its signal
    // must carry conversation 101 and the buddy the menu was opened on.
    menu.actions().at(5)->trigger();
    ASSERT_EQ(invited.count(), 1);
    EXPECT_EQ(invited.at(0).at(1).value<Cpid>(), 101u);
    EXPECT_EQ(invited.at(0).at(0).value<QModelIndex>(), indexOf(14));
}

TEST_F(BuddyTreeViewTest, SingleChecksHideOnlyOfflineWholePassesAlsoDoNotDisturb)
{
    view.hideOfflineAction()->setChecked(true);
    // Checking the action in code is followed by an explicit pass, which applies it to the rows
    // already there.
    view.doAllItemVisibility();
    const QModelIndex friends = indexOf(1);
    EXPECT_TRUE(view.isRowHidden(1, friends));   // offline
    EXPECT_TRUE(view.isRowHidden(5, friends));   // do not disturb
    EXPECT_FALSE(view.isRowHidden(4, friends));  // active
    // Offline to active shows at once; active to do-not-disturb stays until the next whole pass.
    nodes[3]->statusValue = StatusActive;   // Buddy 1
    nodes[6]->statusValue = StatusDoNotDisturb;  // Buddy 4
    // The test makes this link itself; through it each updateBuddy call leads to a check of that
    // one row.
    QObject::connect(&model, &BuddyTreeModel::doBuddyVisibility, &view, &BuddyTreeView::checkBuddyVisibility);
    model.updateBuddy(nodes[3].get());
    model.updateBuddy(nodes[6].get());
    EXPECT_FALSE(view.isRowHidden(1, friends));
    EXPECT_FALSE(view.isRowHidden(4, friends));
    view.doAllItemVisibility();
    EXPECT_TRUE(view.isRowHidden(4, friends));
    // Unchecked: single checks do nothing.
    view.hideOfflineAction()->setChecked(false);
    nodes[3]->statusValue = StatusOffline;
    // Buddy 1 is offline again, but with the option off the check must leave its row showing.
    model.updateBuddy(nodes[3].get());
    EXPECT_FALSE(view.isRowHidden(1, friends));
    QSignalSpy hid(&view, &BuddyTreeView::userHidOfflineBuddies);
    // trigger() acts like a click and flips the unchecked action to checked, hence the true in the
    // signal.
    view.hideOfflineAction()->trigger();
    ASSERT_EQ(hid.count(), 1);
    EXPECT_TRUE(hid.at(0).at(0).toBool());
}

TEST_F(BuddyTreeViewTest, RowsLookAsTheGoldenShows)
{
    // Font, size, expansion and selection are all fixed before the grab, because the picture is
    // compared with a stored one. The selected row brings the highlighted look into it.
    view.setFont(GoldenFont());
    view.resize(200, 260);
    view.expand(indexOf(1));
    view.selectionModel()->select(indexOf(13), QItemSelectionModel::Select);
    const QImage image = view.grab().toImage();
    EXPECT_EQ(CompareWithGolden(image, "buddy_tree_view"), "");
}

TEST(BuddyDelegateTest, CurrentChatRowsOfOneConversationFormOneBlock)
{
    ImTestApp();
    QStandardItemModel model;
    // The first two rows share conversation 1 and must be drawn as one block; 2 and 4 stand alone.
    // A plain item model is enough, as the rows are told apart by the conversation id role.
    const int ids[] = {1, 1, 2, 4};
    for (int id : ids) {
        auto* item = new QStandardItem(QStringLiteral("Chat %1").arg(id));
        item->setData(id, ConversationIdRole);
        model.appendRow(item);
    }
    QTreeView list;
    BuddyDelegate delegate;
    list.setModel(&model);
    list.setItemDelegate(&delegate);
    list.setHeaderHidden(true);
    list.setRootIsDecorated(false);
    list.setFont(GoldenFont());
    list.resize(160, 120);
    const QImage image = list.grab().toImage();
    EXPECT_EQ(CompareWithGolden(image, "buddy_delegate_chats"), "");
}

}  // namespace
