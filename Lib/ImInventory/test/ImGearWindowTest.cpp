// The gear window over the manager, with the loopback world's briefcase and resource store.
#include "InventoryTestSupport.h"

#include "ImInventory/ImGearWindow.h"
#include "ImQt/CustomDecorWindow.h"
#include "ImQt/ImWindowManager.h"
#include "Organizer/OrganizerStorage.h"

#include <QApplication>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Each test builds its own gear window over this world. The window manager is declared after the
// world, so it is destroyed first, and the windows made in the tests are gone before either of
// them.
class GearWindowTest : public ::testing::Test
{
protected:
    GearWindowTest()
    {
        // Does nothing on exit, so closing windows cannot end the test program through this
        // function.
        windows.setExitFunction([](double) {});
        // The stored gear: a drawer "Tools" holding 7001, then 7002 at the top.
        const std::vector<std::tuple<u64, u64, u64, std::u16string>> entries = {
            {0, 0, 1, u"My Things"}, {1, 3, 2, u"Tools"}, {2, 0, 7001, u""}, {3, 0, 7002, u""}};
        // The fields are node, next, child and name. Root 0 points to child 1; node 1 is "Tools",
        // whose child is node 2 (item 7001) and whose next is node 3 (item 7002). A next of 0 ends
        // a chain.
        for (const auto& [node, next, child, name] : entries)
            w.resource.table.values[OrganizerEntryKey(u"g", node)] = OrganizerEntryValue(next, child, 0.0, name.c_str());
        w.briefcase.add(7001, 8, u"", 0x200);
        w.briefcase.add(7002, 9);
        // 7003 is in the briefcase but in no stored entry, so it tests how a newcomer is listed:
        // it ends up third at the top level.
        w.briefcase.add(7003, 13);
        w.resource.table.values[u"n7001"] = u"Hammer";
        w.connect();
    }
    ~GearWindowTest() override
    {
        // The decorated windows the manager emptied go before the manager does.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ManagerWorld w;
    ImWindowManager windows;
};

TEST_F(GearWindowTest, ShowsTheGearTreeAndButton)
{
    auto* window = new ImGearWindow(&windows, w.face());
    EXPECT_EQ(window->objectName(), QStringLiteral("imGearWindow"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Organize Gear"));
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(window->createFolderButton()->text(), QStringLiteral("Create Folder"));
    EXPECT_EQ(window->inventoryWidget(), w.face()->inventoryTree(0));
    EXPECT_EQ(window->inventoryWidget()->parentWidget(), window);
    // The cast through QObject works only if the class declares the interface to Qt's meta system.
    // The static cast supplies the address it has to match.
    EXPECT_EQ(qobject_cast<PiImInventoryWidgetUser*>(static_cast<QObject*>(window)),
              static_cast<PiImInventoryWidgetUser*>(window));
    EXPECT_EQ(windows.entryCount(), 1);
    delete window;
    EXPECT_EQ(windows.entryCount(), 0);
}

TEST_F(GearWindowTest, TreeSurvivesCloseAndReopen)
{
    // The QPointer turns null when the window is destroyed, so the test can check that without
    // touching freed memory.
    QPointer<ImGearWindow> window = new ImGearWindow(&windows, w.face());
    InventoryTree* tree = w.face()->inventoryTree(0);
    window->close();
    // Closing a delete-on-close widget only posts its deletion; this carries it out.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(w.face()->inventoryTree(0), tree);
    // Qt deletes children with their parent, so the tree lives on only because it was detached
    // from the window first.
    EXPECT_EQ(tree->parentWidget(), nullptr);
    EXPECT_EQ(windows.entryCount(), 0);
    auto* again = new ImGearWindow(&windows, w.face());
    EXPECT_EQ(again->inventoryWidget(), tree);
    EXPECT_EQ(tree->parentWidget(), again);
    delete again;
}

TEST_F(GearWindowTest, ListsTheBriefcaseInTheStoredDrawers)
{
    ImGearWindow window(&windows, w.face());
    InventoryTree* tree = w.face()->inventoryTree(0);
    // The drawer, 7002 and 7003 make three rows; 7001 is counted inside "Tools".
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* tools = tree->topLevelItem(0);
    EXPECT_EQ(tools->text(0), QStringLiteral("Tools"));
    ASSERT_EQ(tools->childCount(), 1);
    EXPECT_EQ(tools->child(0)->text(0), QStringLiteral("Hammer"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Kit Add-On"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Unknown Paper Object"));
}

TEST_F(GearWindowTest, CreateFolderAddsAStoredDrawer)
{
    ImGearWindow window(&windows, w.face());
    InventoryTree* tree = w.face()->inventoryTree(0);
    const int before = tree->topLevelItemCount();
    window.createFolderButton()->click();
    ASSERT_EQ(tree->topLevelItemCount(), before + 1);
    QTreeWidgetItem* drawer = tree->topLevelItem(before);
    EXPECT_EQ(drawer->text(0), QStringLiteral("New Drawer"));
    // The id kept on the row is the node id of the stored entry, so the storage key can be built
    // from it.
    const u64 id = drawer->data(0, InventoryRoleEntryId).toULongLong();
    const std::u16string key = OrganizerEntryKey(u"g", id);
    ASSERT_EQ(w.resource.table.values.count(key), 1u);
    EXPECT_EQ(std::u16string(OrganizerParseEntry(w.resource.table.values[key].c_str()).name), u"New Drawer");
}

TEST_F(GearWindowTest, MovingAnItemIntoAnotherDrawerIsStored)
{
    ImGearWindow window(&windows, w.face());
    InventoryTree* tree = w.face()->inventoryTree(0);
    window.createFolderButton()->click();
    QTreeWidgetItem* target = tree->topLevelItem(tree->topLevelItemCount() - 1);
    // The move as the view makes it: the row leaves its parent and enters the drawer.
    QTreeWidgetItem* kit = tree->takeTopLevelItem(1);
    ASSERT_EQ(kit->text(0), QStringLiteral("Kit Add-On"));
    // No save is called: adding the row to the drawer must itself write the new place to the
    // store.
    target->addChild(kit);

    // A fresh load of what is stored finds the kit in the new drawer.
    ManagerWorld fresh;
    // Only the stored table carries the move over. The briefcase is filled again by hand because
    // it holds the items, not their drawers.
    fresh.resource.table.values = w.resource.table.values;
    fresh.briefcase.add(7001, 8, u"", 0x200);
    fresh.briefcase.add(7002, 9);
    fresh.briefcase.add(7003, 13);
    fresh.connect();
    InventoryTree* reloaded = fresh.face()->createInventoryTree(0);
    QTreeWidgetItem* item = ItemOf(reloaded, 7002);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->parent(), nullptr);
    EXPECT_EQ(item->parent()->text(0), QStringLiteral("New Drawer"));
    EXPECT_EQ(reloaded->topLevelItemCount(), tree->topLevelItemCount());
}

TEST_F(GearWindowTest, Screenshot)
{
    ImGearWindow window(&windows, w.face());
    windows.setContentSize(&window, 360, 300);
    InventoryTree* tree = w.face()->inventoryTree(0);
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->topLevelItem(1)->setSelected(true);
    // A window without a decorated frame is grabbed by itself.
    QWidget* frame = windows.windowOf(&window) != nullptr ? static_cast<QWidget*>(windows.windowOf(&window)) : &window;
    frame->show();
    QApplication::processEvents();
    EXPECT_GE(window.width(), 300);
    const QImage shot = frame->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The result of saving is not checked, so a path that cannot be written does not fail the
    // test.
    shot.save(QStringLiteral("/tmp/imGearWindow.png"));
}

}  // namespace
