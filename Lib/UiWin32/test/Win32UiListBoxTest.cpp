// List and combo boxes, and the tab strip, over their fakes: items by value (the first of equal
// values wins), the kinds' orders and selections, the user's notifications, the tab ids.
#include "UiWin32/Win32UiListBox.h"
#include "UiWin32/Win32UiTabControl.h"
#include "ControlFixture.h"

#include <string>

namespace {

using Notes = std::vector<std::string>;

// Turns each callback into one string, so a single comparison checks which callbacks came, how
// often and in what order. The double click also carries the item's value.
class RecordingListUser final : public PixUiListBoxUser
{
public:
    Notes notes;
    void onItemDoubleClicked(u32 value) override { notes.push_back("double " + std::to_string(value)); }
    void onListBoxFocusLost() override { notes.push_back("lost"); }
    void onListBoxSelectionChanged() override { notes.push_back("changed"); }
    void onListBoxTabPressed() override { notes.push_back("tab"); }
};

class ListBoxTest : public ControlFixture
{
protected:
    RecordingListUser user;
    // The user and the selection kind are set before the run mode, because switching to operating
    // makes the native list, whose style depends on the kind. The four items follow, with value 2
    // given twice so that tests can tell which of two equal values is chosen. The caller releases
    // the box.
    PixUiListBox* makeList(bool combo, bool multiple = false)
    {
        PixUiListBox* box = combo ? maker()->newUiComboBox() : maker()->newUiListBox();
        box->setListBoxUser(&user);
        box->setMultipleSelection(multiple);
        box->setListBoxRunMode(RunModeOperating);
        for (auto [text, value] : {std::pair{u"pear", 3u}, {u"apple", 1u}, {u"melon", 2u}, {u"fig", 2u}})
            box->addItem(text, value);
        return box;
    }
    // Gives the native list made last, so it follows the latest makeList call. Tests that hold
    // several boxes reach earlier ones by index in desktop.lists.
    FakeNativeList* fake() { return desktop.lists.back().get(); }
};

TEST_F(ListBoxTest, ListsAreSortedCombosKeepTheOrderAndTheirStylesDiffer)
{
    namespace S = Win32ControlStyle;
    PixUiListBox* list = makeList(false);
    EXPECT_FALSE(list->isComboBox());
    // Sorted by text, not by value or by order of adding: the values here read 1, 2, 2, 3, with
    // "fig" ahead of "melon".
    EXPECT_EQ(fake()->texts(), (std::vector<std::u16string>{u"apple", u"fig", u"melon", u"pear"}));
    EXPECT_EQ(fake()->style, 0x00A00503u | S::Child);
    PixUiListBox* combo = makeList(true);
    EXPECT_TRUE(combo->isComboBox());
    EXPECT_EQ(fake()->texts(), (std::vector<std::u16string>{u"pear", u"apple", u"melon", u"fig"}));
    EXPECT_EQ(fake()->style, 0x00200003u | S::Child);
    PixUiListBox* multiple = makeList(false, true);
    // Allowing several selections changes the list's style by one bit: 0x00A00D03 is 0x00A00503
    // plus 0x800.
    EXPECT_EQ(fake()->style, 0x00A00D03u | S::Child);
    EXPECT_EQ(list->itemCount(), 4);
    // Texts are cut at 254 units.
    list->addItem(std::u16string(300, u'z').c_str(), 9);
    // The first list is addressed by index because fake() now means the third one, made for the
    // multiple kind.
    EXPECT_EQ(desktop.lists.at(0)->texts().back(), std::u16string(254, u'z'));
    list->removeAllItems();
    EXPECT_EQ(list->itemCount(), 0);
    for (PixUiListBox* b : {list, combo, multiple})
        b->releaseListBox();
    // Made only for a window.
    EXPECT_FALSE(desktop.lists.at(0)->alive);
}

TEST_F(ListBoxTest, TheFirstItemOfAValueWins)
{
    for (const bool combo : {false, true}) {
        SCOPED_TRACE(combo);
        PixUiListBox* box = makeList(combo);
        // Value 2 is "melon" and "fig": sorted, "fig" comes first; in a combo box "melon" does.
        const std::u16string first = combo ? u"melon" : u"fig";
        box->selectItem(2);
        // A missing selection leaves a negative index, which must stop the test before the next
        // line uses it as a subscript.
        ASSERT_GE(fake()->cur, 0);
        EXPECT_EQ(fake()->items[fake()->cur].text, first);
        EXPECT_EQ(box->nthSelected(0), 2u);
        EXPECT_EQ(box->selectedCount(), 1);
        box->removeItem(2);
        // Four items become three: one call removes one item, and the second item with value 2
        // stays.
        EXPECT_EQ(box->itemCount(), 3);
        const auto texts = fake()->texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), first), 0);
        // Unknown values: nothing happens, 0 is answered.
        box->removeItem(77);
        box->selectItem(77);
        EXPECT_EQ(box->itemCount(), 3);
        EXPECT_EQ(box->itemWidth(77), 0);
        EXPECT_EQ(box->itemHeight(77), 0);
        // Value 3 is "pear", which is still in the box, so this shows that the zeros above come
        // from the unknown value and not from an emptied box.
        EXPECT_EQ(box->itemHeight(3), FakeNativeList::RowHeight);
        box->releaseListBox();
    }
}

TEST_F(ListBoxTest, SelectionsOfTheThreeKinds)
{
    PixUiListBox* combo = makeList(true);
    combo->selectItem(1);
    EXPECT_EQ(combo->nthSelected(0), 1u);
    // 0 is the answer for "no such selection". It cannot be told apart from an item whose value is
    // 0, so the items here start at 1.
    EXPECT_EQ(combo->nthSelected(1), 0u);  // only the current item
    // A combo box answers its own width for an item, while a list box, checked further down,
    // answers a width for the item itself.
    EXPECT_EQ(combo->itemWidth(1), combo->width());
    combo->clearSelection();
    EXPECT_EQ(combo->selectedCount(), 0);
    EXPECT_EQ(combo->nthSelected(0), 0u);

    PixUiListBox* multiple = makeList(false, true);
    multiple->selectItem(3);
    multiple->selectItem(1);
    EXPECT_EQ(multiple->selectedCount(), 2);
    // In index order: apple (1) before pear (3).
    EXPECT_EQ(multiple->nthSelected(0), 1u);
    EXPECT_EQ(multiple->nthSelected(1), 3u);
    EXPECT_EQ(multiple->nthSelected(2), 0u);
    // Copies the selected values at this moment; nextSelected then walks the copy and gives 0 at
    // its end. That lets a caller change the selection inside the loop, as the next line does.
    multiple->beginSelectedIteration();
    multiple->clearSelection();  // the snapshot stays
    EXPECT_EQ(multiple->nextSelected(), 1u);
    EXPECT_EQ(multiple->nextSelected(), 3u);
    EXPECT_EQ(multiple->nextSelected(), 0u);
    multiple->endSelectedIteration();
    // The clearing above did take effect on the real selection; just the iteration was shielded
    // from it.
    EXPECT_EQ(multiple->selectedCount(), 0);
    EXPECT_EQ(multiple->itemWidth(3), 100);
    combo->releaseListBox();
    multiple->releaseListBox();
}

TEST_F(ListBoxTest, TheUserIsToldOfChangesFocusDoubleClicksAndTab)
{
    PixUiListBox* list = makeList(false);
    // Index 3 in sorted order. The click yields "changed", and the double click then takes its
    // value, 3, from the selected item.
    fake()->click(3);  // pear
    fake()->command(Win32Notify::LbnDblClk);
    fake()->command(Win32Notify::LbnKillFocus);
    fake()->command(Win32Notify::CbnKillFocus);  // not a list box's code
    // True means that the key was consumed: Tab goes to the user as a callback, while Return is
    // left for others to handle and adds no note.
    EXPECT_TRUE(fake()->pressKey(Vk::Tab));
    EXPECT_FALSE(fake()->pressKey(Vk::Return));
    EXPECT_EQ(user.notes, (Notes{"changed", "double 3", "lost", "tab"}));
    user.notes.clear();
    // A double click with nothing selected reports nothing.
    list->clearSelection();
    fake()->command(Win32Notify::LbnDblClk);
    EXPECT_TRUE(user.notes.empty());

    PixUiListBox* multiple = makeList(false, true);
    // Moves the current item without selecting anything. A list with several selections reports a
    // double click by its current item, so index 0, "apple", gives value 1.
    fake()->cur = 0;
    fake()->command(Win32Notify::LbnDblClk);
    EXPECT_EQ(user.notes, (Notes{"double 1"}));
    user.notes.clear();

    PixUiListBox* combo = makeList(true);
    // The same "lost" callback as for a list box, but reached by the combo box's own notification
    // code.
    fake()->command(Win32Notify::CbnKillFocus);
    EXPECT_EQ(user.notes, (Notes{"lost"}));
    for (PixUiListBox* b : {list, multiple, combo})
        b->releaseListBox();
}

// For a combo box height() and setHeight mean the closed field, while the native window's height
// is that of the dropped-down box. A plain list box has one height for both.
TEST_F(ListBoxTest, AComboBoxsHeightIsItsSelectionField)
{
    PixUiListBox* combo = maker()->newUiComboBox();
    EXPECT_EQ(combo->height(), 30);
    // Sizes set before the native window exists are kept and applied when the run mode makes it:
    // the window gets 150 and its field 24.
    combo->setDropDownHeight(150);
    combo->setHeight(24);
    combo->setPosition(5, 7);
    combo->setListBoxRunMode(RunModeOperating);
    EXPECT_EQ(combo->height(), 24);
    EXPECT_EQ(fake()->rect.bottom - fake()->rect.top, 150);
    EXPECT_EQ(fake()->fieldHeight, 24);
    combo->setHeight(28);
    // Changing the height while operating reaches the field at once, 24 to 28, and leaves the
    // window at 150. Sending 28 to the window instead would shrink the drop-down part.
    EXPECT_EQ(fake()->fieldHeight, 28);
    EXPECT_EQ(fake()->rect.bottom - fake()->rect.top, 150);
    combo->releaseListBox();

    PixUiListBox* list = maker()->newUiListBox();
    list->setListBoxRunMode(RunModeOperating);
    list->setHeight(90);
    EXPECT_EQ(fake()->rect.bottom - fake()->rect.top, 90);
    EXPECT_EQ(list->height(), 90);
    list->releaseListBox();
}

TEST_F(ListBoxTest, ColoursAreAnsweredOnlyWhenSet)
{
    PixUiListBox* list = maker()->newUiListBox();
    list->setTextColour(0x010203);
    list->setBackgroundColour(0x040506);
    list->setListBoxRunMode(RunModeOperating);
    UiNativeColours colours;
    // Win32 numbers its list box colour message two past the message box one. The colours travel
    // out through the first parameter, and a nonzero answer says that they were filled in. The
    // control is cast to PiUiNativeControl* before it becomes an integer, because the receiver can
    // only turn it back through that same type.
    EXPECT_NE(send(Win32Msg::CtlColorMsgBox + 2, reinterpret_cast<u64>(&colours),
                   reinterpret_cast<s64>(static_cast<PiUiNativeControl*>(fake()))),
              0);
    EXPECT_EQ(colours.backgroundRgb, 0x040506u);
    EXPECT_EQ(colours.textRgb, 0x010203u);
    list->releaseListBox();
}

// --- Tab strip ----------------------------------------------------------------------------------

class RecordingTabUser final : public PixUiTabControlUser
{
public:
    std::vector<int> selected;
    void onTabSelected(int tabId) override { selected.push_back(tabId); }
};

class TabControlTest : public ControlFixture
{
protected:
    // The strip made last. It exists only once a tab control has been given a run mode; before
    // that, back() would be called on an empty vector.
    FakeNativeTabs* fake() { return desktop.tabStrips.back().get(); }
};

TEST_F(TabControlTest, DefaultsAndTheWindowMadeOnce)
{
    PixUiTabControl* tabs = maker()->newUiTabControl();
    // The font and colour getters checked below are reached through the implementing class, so the
    // interface pointer is cast to it.
    auto* object = static_cast<Win32UiTabControl*>(tabs);
    EXPECT_STREQ(object->fontName(), "Century Gothic");
    EXPECT_EQ(object->fontAttributes(), 1);
    EXPECT_EQ(object->fontPointSize(), 14);
    EXPECT_EQ(object->backgroundColour(), 0x77CCDDu);      // red 0x77, green 0xCC, blue 0xDD
    EXPECT_EQ(object->disabledTextColour(), 0x5C868Fu);
    EXPECT_EQ(tabs->width(), 100);
    EXPECT_EQ(tabs->height(), 30);
    EXPECT_EQ(tabs->numTabs(), 0);
    // Asked for before there is a native window, so the wish has to be remembered and carried out
    // on creation; the focused check below proves it.
    tabs->setKeyboardFocus(true);
    // Empties the call record, so that the calls read further down come from making the window and
    // not from the setup.
    desktop.take();
    tabs->setTabControlRunMode(RunModeFrozen);  // whatever the mode
    ASSERT_EQ(desktop.tabStrips.size(), 1u);
    namespace S = Win32ControlStyle;
    EXPECT_EQ(fake()->style, S::Child | S::TcsOwnerDrawFixed | S::TcsFocusNever | S::Visible);
    EXPECT_TRUE(fake()->focused);
    EXPECT_EQ(fake()->eraseColour, 0x77CCDDu);
    const auto calls = desktop.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "tabs bottom"), calls.end());
    std::string family;
    int attributes = 0, size = 0;
    double em = 0;
    ASSERT_TRUE(FontHandleFace(fake()->font, &family, &attributes, &size, &em));
    EXPECT_EQ(attributes, 1);
    EXPECT_EQ(size, 14);
    tabs->setTabControlRunMode(RunModeOperating);
    // The change to operating finds the window made under the frozen mode and uses it again
    // instead of making a second one.
    EXPECT_EQ(desktop.tabStrips.size(), 1u);
    // Tab is not consumed by the strip, in contrast to the list box, which reports it to its user.
    EXPECT_FALSE(fake()->pressKey(Vk::Tab));
    tabs->releaseUiTabControl();
    EXPECT_FALSE(fake()->alive);
}

TEST_F(TabControlTest, TabsAreFoundByIdFirstOneWins)
{
    PixUiTabControl* tabs = maker()->newUiTabControl();
    tabs->setTabControlRunMode(RunModeOperating);
    // Arguments are text, id and data. Ids may repeat: 5 is used for "One" and "Again", and
    // lookups by id settle on the earlier tab, hence data 50 and not 51 below.
    tabs->addTab(u"One", 5, 50);
    tabs->addTab(u"Two", 6, 60);
    tabs->addTab(u"Again", 5, 51);
    tabs->addTab(nullptr, 7, -1);
    tabs->addTab(std::u16string(200, u'w').c_str(), 8, 80);
    EXPECT_EQ(tabs->numTabs(), 5);
    EXPECT_EQ(tabs->tabData(5), 50);
    EXPECT_EQ(tabs->tabData(7), -1);
    EXPECT_EQ(tabs->tabData(99), 0);
    // Asked by index, the second tab with id 5 can still be reached; it is just lookups by id that
    // stop at the first.
    EXPECT_EQ(tabs->nthTabId(2), 5);
    EXPECT_EQ(tabs->nthTabId(5), 0);
    EXPECT_EQ(tabs->nthTabId(-1), 0);
    // A null text is accepted and becomes an empty one.
    EXPECT_EQ(fake()->tabs[3].first, u"");
    // 200 units are cut to 191 when the tab reaches the native strip.
    EXPECT_EQ(fake()->tabs[4].first, std::u16string(191, u'w'));
    tabs->selectTab(5);
    EXPECT_EQ(fake()->cur, 0);
    tabs->selectTab(99);
    // An unknown id does not leave the old tab selected: the strip ends up with no current tab.
    EXPECT_EQ(fake()->cur, -1);
    int l = 0, t = 0, r = 0, b = 0;
    tabs->setPosition(10, 20);
    // The area left for content, in the parent's coordinates. With the default size of 100 by 30
    // at (10, 20) the right edge is 10 + 100 = 110 and the bottom 20 + 30 = 50; just the top
    // moves, down by the strip's height.
    tabs->displayArea(&l, &t, &r, &b);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(t, 20 + FakeNativeTabs::StripHeight);
    EXPECT_EQ(r, 110);
    EXPECT_EQ(b, 50);
    tabs->releaseUiTabControl();
}

TEST_F(TabControlTest, OnlyTheUsersClicksAreTold)
{
    RecordingTabUser user;
    PixUiTabControl* tabs = maker()->newUiTabControl();
    tabs->setUiTabControlUser(&user);
    tabs->setTabControlRunMode(RunModeOperating);
    tabs->addTab(u"One", 5, 0);
    tabs->addTab(u"Two", 6, 0);
    tabs->selectTab(6);
    // Selecting from code is silent, so a user that calls selectTab in its own callback does not
    // trigger itself again.
    EXPECT_TRUE(user.selected.empty());
    EXPECT_EQ(fake()->click(1), 0);
    EXPECT_EQ(fake()->click(0), 0);
    // The native strip speaks in indexes 1 and 0; the user receives the ids 6 and 5.
    EXPECT_EQ(user.selected, (std::vector<int>{6, 5}));
    tabs->releaseUiTabControl();
}

TEST_F(TabControlTest, TabsAreDrawnCentredInTheirColours)
{
    PixUiTabControl* tabs = maker()->newUiTabControl();
    tabs->setFontColor(0x102030);
    tabs->setTabControlRunMode(RunModeOperating);
    tabs->addTab(u"One", 5, 0);
    // Both passes expect the same background, text position and focus rectangle; only the text
    // colour depends on the disabled state.
    for (const bool disabled : {false, true}) {
        PixelPainter p(40, 20);
        UiNativeDrawItem item =
            DrawItemFor(fake(), 40, 20, Win32OdsFocus | (disabled ? Win32OdsDisabled : 0), 0, &p);
        EXPECT_EQ(send(Win32Msg::DrawItem, 0, reinterpret_cast<s64>(&item)), 1);
        // Opposite corners are sampled to show that the background covers the whole item, since
        // the strip draws its tabs itself.
        EXPECT_EQ(p.at(0, 0), 0x77CCDDu);
        EXPECT_EQ(p.at(39, 19), 0x77CCDDu);
        ASSERT_EQ(p.texts.size(), 1u);
        EXPECT_EQ(p.texts[0].text, u"One");
        EXPECT_EQ(p.texts[0].rgb, disabled ? 0x5C868Fu : 0x102030u);
        EXPECT_EQ(p.texts[0].format, Win32DtSingleLine | Win32DtVCenter | Win32DtCenter);
        ASSERT_EQ(p.focusRects.size(), 1u);
        // The focus rectangle stops three pixels short of the item's right edge, 40 - 3 = 37.
        EXPECT_EQ(p.focusRects[0].right, 37);
    }
    tabs->releaseUiTabControl();
}

}  // namespace
