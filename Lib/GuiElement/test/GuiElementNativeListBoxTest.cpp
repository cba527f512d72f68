// The native list box and combo box: sorting without regard to case against insertion order, items
// found by their value, live operations only once the control runs, and the notifications.
#include "GuiElement/GuiElementNativeListBox1.h"
#include "NativeElementFixture.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/Win32UiListBox.h"

#include <string>
#include <vector>

namespace {

// Runs native list and combo box elements against a fake desktop and checks both the element's
// answers and the items, style and selection the fake control received. Elements come from the
// fixture's maker, and setting the run mode is what adds a control to desktop.lists, so the
// indexes there follow the order in which elements were started. ListUser turns each notification
// into a string, so one comparison checks what was told and in which order. The Tab key ends up in
// the fixture's own user record instead.
struct ListUser final : PixGuiElementListBox2User
{
    void onItemActivated(int value) override { calls.push_back("activated " + std::to_string(value)); }
    void onListFocusLost() override { calls.push_back("lost"); }
    void onListSelectionChanged() override { calls.push_back("changed"); }
    std::vector<std::string> calls;
};

class NativeListBoxTest : public NativeElementFixture
{
protected:
    // Returns an element that is already operating, so its window style is settled. A test that
    // needs multiple selection must create the element itself and set that first.
    PixGuiElementListBox2* running(bool combo)
    {
        PixGuiElementListBox2* list =
            combo ? maker->createNewNativeComboBoxElement() : maker->createNewNativeListBoxElement();
        list->setListBox2RunMode(RunModeOperating);
        return list;
    }
};

TEST_F(NativeListBoxTest, AListSortsWithoutCaseAComboKeepsTheOrderAdded)
{
    PixGuiElementListBox2* list = running(false);
    PixGuiElementListBox2* combo = running(true);
    EXPECT_FALSE(list->isComboBox());
    EXPECT_TRUE(combo->isComboBox());
    for (PixGuiElementListBox2* l : {list, combo}) {
        // The result is a status, not a position: "Fig" lands between the other two in the sorted
        // list and still answers 0. An element that is not running answers -1.
        EXPECT_EQ(l->addItem(u"pear", 1), 0);
        EXPECT_EQ(l->addItem(u"apple", 2), 0);
        EXPECT_EQ(l->addItem(u"Fig", 3), 0);
    }
    ASSERT_EQ(desktop.lists.size(), 2u);
    // Ordering by character code would put "Fig" first, since capital letters come before small
    // ones.
    EXPECT_EQ(desktop.lists[0]->texts(), (std::vector<std::u16string>{u"apple", u"Fig", u"pear"}));
    EXPECT_EQ(desktop.lists[1]->texts(), (std::vector<std::u16string>{u"pear", u"apple", u"Fig"}));
    EXPECT_EQ(list->numItems(), 3);
}

TEST_F(NativeListBoxTest, TheFirstItemWithAValueIsTheOneItNames)
{
    PixGuiElementListBox2* list = running(false);
    list->addItem(u"b", 7);
    list->addItem(u"a", 7);
    list->addItem(u"c", 8);
    list->setSelected(7);
    // Sorting gives a(7), b(7), c(8), so value 7 finds index 0 although "b" was added earlier.
    EXPECT_EQ(desktop.lists[0]->cur, 0);  // "a", first in list order
    EXPECT_EQ(list->numSelected(), 1);
    EXPECT_EQ(list->nthSelected(0), 7);
    // Past the last selected item the answer is 0, which could also be an item's value, so
    // numSelected gives the bound.
    EXPECT_EQ(list->nthSelected(1), 0);
    list->removeItem(7);
    // Removing by value takes one item: "a" goes and "b", which also has 7, stays.
    EXPECT_EQ(desktop.lists[0]->texts(), (std::vector<std::u16string>{u"b", u"c"}));
    list->removeItem(99);  // no item has it
    EXPECT_EQ(list->numItems(), 2);
    list->removeAllItems();
    EXPECT_EQ(list->numItems(), 0);
}

TEST_F(NativeListBoxTest, LiveOperationsDoNothingBeforeTheRunMode)
{
    PixGuiElementListBox2* list = maker->createNewNativeListBoxElement();
    EXPECT_EQ(list->addItem(u"x", 1), -1);
    EXPECT_EQ(list->numItems(), 0);
    EXPECT_EQ(list->numSelected(), 0);
    EXPECT_EQ(list->nthSelected(0), 0);
    list->removeAllItems();
    // The snapshot operations answer 0 without a snapshot, before and after the run mode.
    EXPECT_EQ(list->nextSelectedItem(), 0);
    list->setMultipleSelection(true);
    list->setListBox2RunMode(RunModeOperating);
    EXPECT_NE(desktop.lists.at(0)->style & Win32ControlStyle::LbsExtendedSel, 0u);
    EXPECT_EQ(list->nextSelectedItem(), 0);
    // Chosen after the window exists, the selection mode stays.
    PixGuiElementListBox2* single = running(false);
    single->setMultipleSelection(true);
    EXPECT_EQ(desktop.lists.at(1)->style & Win32ControlStyle::LbsExtendedSel, 0u);
}

TEST_F(NativeListBoxTest, DefaultsSizesAndTheComboField)
{
    PixGuiElementListBox2* list = maker->createNewNativeListBoxElement();
    EXPECT_EQ(list->guiElementBasicAttributes()->width(), 100);
    EXPECT_EQ(list->guiElementBasicAttributes()->height(), 200);
    auto* platform = static_cast<Win32UiListBox*>(window->elementConstructor()->controlAt(0));
    EXPECT_EQ(platform->height(), 200);
    PixGuiElementListBox2* combo = maker->createNewNativeComboBoxElement();
    // Index 0 is the newest control, so it now means the combo and no longer the list.
    auto* comboPlatform = static_cast<Win32UiListBox*>(window->elementConstructor()->controlAt(0));
    combo->guiElementBasicAttributes()->setHeight(30);
    combo->setListBox2RunMode(RunModeOperating);
    EXPECT_EQ(comboPlatform->height(), 30);
    EXPECT_EQ(desktop.lists.at(0)->fieldHeight, 30);
    EXPECT_EQ(list->guiElementBasicAttributes()->getInterface(GuiElementWindowPlacementName(), 0), nullptr);
}

TEST_F(NativeListBoxTest, NotificationsGoToTheListUserAndTabToTheElementUser)
{
    ListUser listUser;
    PixGuiElementListBox2* list = running(false);
    list->guiElementBasicAttributes()->setElementId(u"fruit");
    list->addItem(u"apple", 5);
    list->addItem(u"pear", 6);
    FakeNativeList* fake = desktop.lists.at(0).get();
    // Without a list user nothing is told.
    fake->click(1);
    list->setGuiElementListBox2User(&listUser);
    fake->click(0);
    fake->command(Win32Notify::LbnKillFocus);
    fake->command(Win32Notify::LbnDblClk);
    fake->cur = -1;
    // A double click activates whatever is selected at that moment. After click(0) that was the
    // item with value 5.
    fake->command(Win32Notify::LbnDblClk);  // nothing selected: nothing activated
    EXPECT_TRUE(fake->pressKey(Vk::Tab));
    EXPECT_EQ(listUser.calls, (std::vector<std::string>{"changed", "lost", "activated 5"}));
    EXPECT_EQ(user.calls, (std::vector<std::string>{"tab fruit"}));
}

}  // namespace
