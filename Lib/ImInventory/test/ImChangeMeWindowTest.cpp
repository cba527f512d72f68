// The change-me window over the inventory widget manager, on the offscreen platform.
#include "InventoryTestSupport.h"

#include "ImInventory/ImChangeMeWindow.h"
#include "ImInventory/InventoryTree.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for the window's owner. View codes are kept in call order so a test can compare the
// whole sequence, and the counters show a call made twice as well as one left out.
struct Owner final : PiImChangeMeWindowOwner
{
    void setView(int code) override { views.push_back(code); }
    void applyOutfit() override { ++applied; }
    void changeMeWindowGone() override { ++gone; }
    std::vector<int> views;
    int applied = 0;
    int gone = 0;
};

class ChangeMeWindowTest : public ::testing::Test
{
protected:
    ChangeMeWindowTest()
    {
        window = new ImChangeMeWindow(&owner, nullptr);
        window->setInventoryWidgetManager(w.face());
    }
    ~ChangeMeWindowTest() override
    {
        // The window has no parent to delete it. It goes here because the world and the owner it
        // points to are members, which are destroyed only after this body.
        delete window;
        // No event loop runs here, so deletions posted with deleteLater have to be carried out by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void choose(int row) { window->viewsMenu()->actions()[row]->trigger(); }

    ManagerWorld w;
    Owner owner;
    ImChangeMeWindow* window = nullptr;
};

TEST_F(ChangeMeWindowTest, BuildsTheWardrobeTabsForTheGender)
{
    for (int type = 4; type <= 10; ++type)
        EXPECT_NE(w.face()->inventoryTree(type), nullptr) << type;
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Change Me"));
    EXPECT_EQ(window->minimumSize(), QSize(150, 500));
    EXPECT_EQ(window->tabs()->count(), 0);
    // An unknown gender adds no tabs and does not use up the single build, since the next call
    // still adds all seven.
    window->buildWardrobeTabs(ImChangeMeGenderUnknown);
    EXPECT_EQ(window->tabs()->count(), 0);
    window->buildWardrobeTabs(ImChangeMeGenderFemale);
    ASSERT_EQ(window->tabs()->count(), 7);
    // Tab order is not type order: type 9 comes third, so tab 3 shows the tree of type 6. The
    // indexes in the next test rely on this.
    const int types[] = {4, 5, 9, 6, 7, 8, 10};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(window->tabs()->widget(i), static_cast<QWidget*>(w.face()->inventoryTree(types[i]))) << i;
    EXPECT_EQ(window->tabs()->tabToolTip(1), QStringLiteral("Cosmetics"));
    EXPECT_EQ(window->tabs()->tabToolTip(6), QStringLiteral("Outfit Favorites"));
    EXPECT_TRUE(window->tabs()->tabText(0).isEmpty());
    // Once per window.
    window->buildWardrobeTabs(ImChangeMeGenderMale);
    EXPECT_EQ(window->tabs()->tabToolTip(1), QStringLiteral("Cosmetics"));
}

TEST_F(ChangeMeWindowTest, AutomaticFollowsTheTabUntilAViewIsChosen)
{
    window->buildWardrobeTabs(ImChangeMeGenderMale);
    EXPECT_EQ(window->tabs()->tabToolTip(1), QStringLiteral("Grooming"));
    owner.views.clear();
    // Tab 3 holds type 6 and gives 13, tab 5 holds type 8 and gives 14, tabs 0 to 2 give 11, tabs
    // 4 and 6 give 10. Tab 0 is not first because selecting the current tab again emits no signal.
    for (int index : {3, 5, 0, 1, 2, 4, 6})
        window->tabs()->setCurrentIndex(index);
    EXPECT_EQ(owner.views, (std::vector<int>{13, 14, 11, 11, 11, 10, 10}));
    // The window is never shown in this test, so isVisible would be false either way; isHidden
    // tells the label's own state.
    EXPECT_TRUE(window->statusLabel()->isHidden());
    window->tabs()->setCurrentIndex(3);
    EXPECT_FALSE(window->statusLabel()->isHidden());
    owner.views.clear();
    // A chosen view is sent at once and again on both tab changes, which makes three 12s.
    // Returning to automatic then sends 11, the code of tab 0.
    choose(3);  // "Back"
    window->tabs()->setCurrentIndex(5);
    window->tabs()->setCurrentIndex(0);
    choose(0);  // "Automatic"
    EXPECT_EQ(owner.views, (std::vector<int>{12, 12, 12, 11}));
    const QList<QAction*> actions = window->viewsMenu()->actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Waist Up"));
    int checked = 0;
    for (QAction* a : actions)
        checked += a->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(actions[0]->isChecked());
}

TEST_F(ChangeMeWindowTest, ButtonsSaveDialogAndClose)
{
    EXPECT_EQ(window->applyButton()->text(), QStringLiteral("Apply Changes"));
    EXPECT_EQ(window->applyButton()->toolTip(),
              QStringLiteral("This will apply the currently shown clothing set to all ZamtaIM chats and save it to "
                             "the server."));
    EXPECT_TRUE(window->applyButton()->property("light").toBool());
    window->applyButton()->click();
    EXPECT_EQ(owner.applied, 1);
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    QPushButton* save = nullptr;
    for (QPushButton* b : buttons)
        if (b->text() == QStringLiteral("Save Outfit"))
            save = b;
    ASSERT_NE(save, nullptr);
    save->click();
    ImInputDialog* dialog = window->saveDialog();
    ASSERT_NE(dialog, nullptr);
    // A second click while the dialog exists must keep that dialog and not make another.
    save->click();
    EXPECT_EQ(window->saveDialog(), dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save Outfit"));
    // Closing with the dialog open tells the owner once.
    window->show();
    window->close();
    EXPECT_EQ(owner.gone, 1);
    EXPECT_EQ(window->aspect()->aspectRatio(), 0.66f);
}

}  // namespace
