// The tree view over the recording desktop's fake tree: items and texts, check boxes copied to
// descendants after a box click, label editing and keys, and dragging items within and between
// trees through the drag manager.
#include "ControlFixture.h"
#include "EventApi/PoEventScheduler.h"
#include "UiWin32/Win32UiTreeView.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Item = UiTreeViewItemId;

std::string Id(const std::vector<Item>& names, Item item)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == item)
            return "#" + std::to_string(i);
    }
    return item == 0 ? "0" : "?";
}

// Records what the tree tells it; a drop description is a string the test reads back.
class TreeUser final : public PixUiTreeViewUser
{
public:
    std::vector<std::string> log;
    std::vector<Item>* names = nullptr;
    bool allowEdit = true, acceptLabel = true, handleDelete = true, allowDrag = true, allowDrop = true;
    int dropResult = 7;
    std::vector<std::string> descriptions;

    std::string n(Item i) { return names != nullptr ? Id(*names, i) : std::to_string(i); }
    void onSelectionChanged(Item now, Item old) override { log.push_back("selected " + n(now) + " from " + n(old)); }
    void onItemExpanding(Item item) override { log.push_back("expanding " + n(item)); }
    bool canEditLabel(Item item) override
    {
        log.push_back("can edit " + n(item));
        return allowEdit;
    }
    bool onLabelEdited(Item item, const WChar* text) override
    {
        log.push_back("edited " + n(item) + " " + std::string(text, text + std::char_traits<char16_t>::length(text)));
        return acceptLabel;
    }
    bool onKeyPressed(int key) override
    {
        log.push_back("key " + std::to_string(key));
        return handleDelete;
    }
    UiDropDescription describeDrop(Item target, int position, int flag) override
    {
        descriptions.push_back(n(target) + " " + std::to_string(position) + " " + std::to_string(flag));
        return &descriptions.back();
    }
    bool canDrag(Item item) override
    {
        log.push_back("can drag " + n(item));
        return allowDrag;
    }
    bool canDrop(UiDropDescription d) override
    {
        log.push_back("can drop " + *static_cast<std::string*>(d));
        return allowDrop;
    }
    int dropItems(UiDropDescription d) override
    {
        log.push_back("drop " + *static_cast<std::string*>(d));
        return dropResult;
    }
    void onDragFinished(Item item, int result) override
    {
        log.push_back("finished " + n(item) + " " + std::to_string(result));
    }
    int onItemDoubleClicked(Item item) override
    {
        log.push_back("double " + n(item));
        return 3;
    }
    int onItemClicked(Item item) override
    {
        log.push_back("click " + n(item));
        return 2;
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

class TreeViewTest : public ControlFixture
{
protected:
    VirtualClock clock;
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* previousQueue = nullptr;
    std::vector<Item> items;
    TreeUser user;

    void SetUp() override
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(scheduler->eventQueue());
        ControlFixture::SetUp();
        user.names = &items;
        native->setGeometry(100, 50, 400, 300);
    }
    void TearDown() override
    {
        ControlFixture::TearDown();
        SetDefaultEventQueue(previousQueue);
        scheduler->deleteMe();
    }
    // A tree at (x, y), 200 x height, with the user, its window made.
    Win32UiTreeView* makeTree(int x = 10, int y = 10, int height = 160, bool checkBoxes = false)
    {
        PixUiTreeView* face = maker()->newUiTreeView();
        auto* tree = dynamic_cast<Win32UiTreeView*>(face);
        face->setPosition(x, y);
        face->setWidth(200);
        face->setHeight(height);
        face->setCheckBoxes(checkBoxes);
        face->setUiTreeViewUser(&user);
        face->setTreeViewRunMode(RunModeOperating);
        return tree;
    }
    FakeNativeTree* fake(int i = 0) { return desktop.trees.at(i).get(); }
    Item add(PixUiTreeView* t, const WChar* text, Item parent = 0, Item after = 0, int data = 0)
    {
        items.push_back(t->insertItem(text, 0, 0, parent, data, after));
        return items.back();
    }
    std::vector<std::string> children(PixUiTreeView* t, Item parent)
    {
        std::vector<std::string> out;
        for (Item i = t->firstChild(parent); i != 0; i = t->nextSibling(i))
            out.push_back(Id(items, i));
        return out;
    }
    // The tree's mouse while it drags (client coordinates of the tree).
    void move(Win32UiTreeView* t, int x, int y) { t->onRedirectedMouseMessage(Win32Msg::MouseMove, 0, x, y); }
    void release(Win32UiTreeView* t, int x, int y) { t->onRedirectedMouseMessage(Win32Msg::LButtonUp, 0, x, y); }
};

TEST_F(TreeViewTest, TheWindowIsMadeOnceWithItsStyleFontAndColours)
{
    PixUiTreeView* face = maker()->newUiTreeView();
    face->setFontColor(0x112233);
    face->setFontBackgroundColor(0xFFEEDD);
    face->setTreeViewRunMode(RunModeFrozen);
    ASSERT_EQ(desktop.trees.size(), 1u);
    EXPECT_EQ(fake()->style, 0x40B000AFu);
    EXPECT_EQ(fake()->textRgb, 0x112233u);
    EXPECT_EQ(fake()->backgroundRgb, 0xFFEEDDu);
    EXPECT_NE(fake()->font, 0u);
    EXPECT_NE(fake()->dragSink, nullptr);
    face->setTreeViewRunMode(RunModeOperating);
    EXPECT_EQ(desktop.trees.size(), 1u);
    EXPECT_EQ(face->treeViewRunMode(), RunModeOperating);

    makeTree(10, 10, 160, true);
    EXPECT_EQ(fake(1)->style, 0x40B001AFu);
}

TEST_F(TreeViewTest, TextsAreCutTo31UnitsAndItemTextIsOneSharedBuffer)
{
    Win32UiTreeView* t = makeTree();
    const Item a = add(t, u"0123456789012345678901234567890123456789");
    const Item b = add(t, u"\u00e9t\u00e9", 0, a);
    EXPECT_EQ(std::u16string(t->itemText(a)), u"0123456789012345678901234567890");
    const WChar* first = t->itemText(a);
    const WChar* second = t->itemText(b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::u16string(first), u"\u00e9t\u00e9");
    EXPECT_EQ(t->itemText(0), nullptr);
    t->setItemText(b, u"abcdefghijklmnopqrstuvwxyzABCDEFGH");
    EXPECT_EQ(std::u16string(t->itemText(b)), u"abcdefghijklmnopqrstuvwxyzABCDE");
}

TEST_F(TreeViewTest, InsertAfterZeroPutsTheItemFirstAmongItsSiblings)
{
    Win32UiTreeView* t = makeTree();
    const Item a = add(t, u"a", 0, 0, -5);
    add(t, u"b", 0, a);
    add(t, u"c", 0, 0);
    const Item d = add(t, u"d", a, 0, 9);
    const Item e = add(t, u"e", a, 0);
    EXPECT_EQ(children(t, 0), (std::vector<std::string>{"#2", "#0", "#1"}));
    EXPECT_EQ(children(t, a), (std::vector<std::string>{"#4", "#3"}));
    EXPECT_EQ(t->rootItem(), items[2]);
    EXPECT_EQ(t->parentItem(d), a);
    EXPECT_EQ(t->parentItem(a), 0u);
    EXPECT_EQ(t->parentItem(0), 0u);
    EXPECT_EQ(t->previousSibling(d), e);
    EXPECT_EQ(t->itemData(a), -5);
    EXPECT_EQ(t->itemData(d), 9);
    EXPECT_EQ(t->itemData(0), 0);
    t->deleteItem(a);
    EXPECT_EQ(children(t, 0), (std::vector<std::string>{"#2", "#1"}));
    t->deleteAllItems();
    EXPECT_EQ(t->rootItem(), 0u);
}

TEST_F(TreeViewTest, ABoxClickIsCopiedToTheDescendantsInALaterEventOnly)
{
    Win32UiTreeView* t = makeTree(10, 10, 160, true);
    const Item a = add(t, u"a");
    const Item b = add(t, u"b", a);
    const Item c = add(t, u"c", b);
    const Item d = add(t, u"d", a, b);
    const Item other = add(t, u"other", 0, a);
    for (Item i : items)
        t->setItemCheckBox(i, true);
    t->expandItem(a, true);
    t->expandItem(b, true);
    user.take();
    for (Item i : items)
        EXPECT_FALSE(t->itemChecked(i));

    int x = 0, y = 0;
    fake()->boxPoint(a, &x, &y);
    EXPECT_EQ(fake()->click(x, y), 2);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"click #0"}));
    // The box toggled after the click; the descendants follow only when the event runs.
    EXPECT_TRUE(t->itemChecked(a));
    EXPECT_FALSE(t->itemChecked(b));
    scheduler->runDueEvents();
    EXPECT_TRUE(t->itemChecked(b));
    EXPECT_TRUE(t->itemChecked(c));
    EXPECT_TRUE(t->itemChecked(d));
    EXPECT_FALSE(t->itemChecked(other));
    EXPECT_EQ(fake()->stateImage(c), 2);

    // A click on the label, and a programmatic change, reach no descendant.
    fake()->labelPoint(a, &x, &y);
    fake()->click(x, y);
    t->setItemCheckBox(a, true);
    EXPECT_TRUE(scheduler->eventQueue()->isEmpty());
    scheduler->runDueEvents();
    EXPECT_TRUE(t->itemChecked(b));

    // Unchecking copies the unchecked box; a clicked item deleted before the event is skipped.
    fake()->boxPoint(b, &x, &y);
    fake()->click(x, y);
    scheduler->runDueEvents();
    EXPECT_FALSE(t->itemChecked(c));
    fake()->boxPoint(b, &x, &y);
    fake()->click(x, y);
    t->deleteItem(b);
    scheduler->runDueEvents();
    EXPECT_EQ(t->firstChild(a), d);
    EXPECT_TRUE(t->itemChecked(d));
}

TEST_F(TreeViewTest, WithoutCheckBoxesAClickedBoxStaysItsOwn)
{
    Win32UiTreeView* t = makeTree();
    const Item a = add(t, u"a");
    const Item b = add(t, u"b", a);
    t->setItemCheckBox(a, true);
    t->setItemCheckBox(b, true);
    t->expandItem(a, true);
    int x = 0, y = 0;
    fake()->boxPoint(a, &x, &y);
    fake()->click(x, y);
    scheduler->runDueEvents();
    EXPECT_TRUE(t->itemChecked(a));
    EXPECT_FALSE(t->itemChecked(b));
}

TEST_F(TreeViewTest, ReleasingTheTreeCancelsItsPendingCheckEvents)
{
    Win32UiTreeView* t = makeTree(10, 10, 160, true);
    const Item a = add(t, u"a");
    t->setItemCheckBox(a, true);
    int x = 0, y = 0;
    fake()->boxPoint(a, &x, &y);
    fake()->click(x, y);
    EXPECT_FALSE(scheduler->eventQueue()->isEmpty());
    t->releaseUiTreeView();
    EXPECT_TRUE(scheduler->eventQueue()->isEmpty());
    EXPECT_FALSE(fake()->alive);
}

TEST_F(TreeViewTest, LabelsEditedThroughF2AndKeysReachTheUser)
{
    Win32UiTreeView* t = makeTree();
    const Item a = add(t, u"a");
    t->selectItem(a);
    user.take();
    EXPECT_EQ(fake()->key(Vk::F1 + 1), 1);
    EXPECT_EQ(fake()->editing, a);
    EXPECT_EQ(fake()->editLimit, 31);
    fake()->endEdit(u"renamed");
    EXPECT_EQ(std::u16string(t->itemText(a)), u"renamed");
    user.acceptLabel = false;
    t->editItemLabel(a);
    fake()->endEdit(u"refused");
    fake()->editing = a;
    fake()->endEdit(nullptr);
    EXPECT_EQ(std::u16string(t->itemText(a)), u"renamed");
    user.allowEdit = false;
    t->editItemLabel(a);
    EXPECT_EQ(fake()->editing, 0u);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"can edit #0", "edited #0 renamed", "can edit #0",
                                                     "edited #0 refused", "can edit #0"}));

    EXPECT_EQ(fake()->key(Vk::Delete), 1);
    user.handleDelete = false;
    EXPECT_EQ(fake()->key(Vk::Delete), 0);
    EXPECT_EQ(fake()->key(Vk::Escape), 1);
    EXPECT_EQ(fake()->key('A'), 0);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"key 174", "key 174"}));
    int x = 0, y = 0;
    fake()->labelPoint(a, &x, &y);
    EXPECT_EQ(fake()->doubleClick(x, y), 3);
    EXPECT_EQ(fake()->doubleClick(5, 150), 3);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"double #0", "double 0"}));
}

// Rows of 16 pixels: the upper quarter (y 0..3) inserts before, the lower one (12..15) after,
// the middle drops onto the item.
TEST_F(TreeViewTest, InsertAndDropPositionsFollowTheQuarterBandsOfARow)
{
    Win32UiTreeView* t = makeTree();
    const Item r0 = add(t, u"r0");
    const Item c0 = add(t, u"c0", r0);
    const Item r1 = add(t, u"r1", 0, r0);
    const Item r2 = add(t, u"r2", 0, r1);
    t->expandItem(r0, true);  // rows: r0 0..15, c0 16..31, r1 32..47, r2 48..63
    fake()->beginDrag(r2, 20, 56);
    ASSERT_EQ(t->dragItem(), r2);
    struct Case
    {
        int y;
        Item insert;
        int position;
        Item drop;
        std::string asked;
    };
    const Case cases[] = {
        {32, r1, 1, 0, "#2 -1 1"},   {35, r1, 1, 0, "#2 -1 1"},  {36, 0, 0, r1, "#2 0 1"},
        {43, 0, 0, r1, "#2 0 1"},    {44, r1, 2, 0, "#2 1 1"},   {47, r1, 2, 0, "#2 1 1"},
        // After an expanded item is before its first child.
        {14, c0, 1, 0, "#1 -1 1"},   {2, r0, 1, 0, "#0 -1 1"},
    };
    for (const Case& c : cases) {
        user.take();
        move(t, 20, c.y);
        EXPECT_EQ(t->insertMarkItem(), c.insert) << c.y;
        EXPECT_EQ(t->insertPosition(), c.position) << c.y;
        EXPECT_EQ(t->dropItem(), c.drop) << c.y;
        EXPECT_EQ(fake()->insertMark, c.insert) << c.y;
        EXPECT_EQ(fake()->markAfter, c.position == 2) << c.y;
        EXPECT_EQ(fake()->dropHighlight, c.drop) << c.y;
        EXPECT_EQ(user.take(), (std::vector<std::string>{"can drop " + c.asked})) << c.y;
        EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Arrow);
    }
    user.allowDrop = false;
    move(t, 20, 40);
    EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Forbidden);
    // Below the last row: no target, nothing asked.
    user.take();
    move(t, 20, 100);
    EXPECT_EQ(t->dropItem(), 0u);
    EXPECT_TRUE(user.take().empty());
    EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Forbidden);
}

TEST_F(TreeViewTest, ABandIsAtLeastOnePixel)
{
    Win32UiTreeView* t = makeTree();
    add(t, u"a");
    const Item b = add(t, u"b", 0, items[0]);
    add(t, u"c", 0, b);
    fake()->RowHeight = 3;  // rows of 3 pixels: band 1 (not 0)
    fake()->beginDrag(items[2], 20, 7);
    move(t, 20, 3);
    EXPECT_EQ(t->insertMarkItem(), b);
    EXPECT_EQ(t->insertPosition(), 1);
    move(t, 20, 4);
    EXPECT_EQ(t->dropItem(), b);
    move(t, 20, 5);
    EXPECT_EQ(t->insertMarkItem(), b);
    EXPECT_EQ(t->insertPosition(), 2);
}

TEST_F(TreeViewTest, DraggingNearAnEdgeScrollsOneLinePerTick)
{
    Win32UiTreeView* t = makeTree(10, 10, 96);  // 6 rows shown
    for (int i = 0; i < 10; ++i)
        add(t, u"row", 0, items.empty() ? 0 : items.back());
    fake()->beginDrag(items[0], 20, 8);
    desktop.take();
    move(t, 20, 90);  // within 10 pixels of the bottom, rows below
    EXPECT_EQ(t->scrollDirection(), 2);
    EXPECT_EQ(t->dropItem(), 0u);
    EXPECT_EQ(fake()->timerMs, 50);
    FakeNativeDragImage* image = desktop.dragImages.back().get();
    const int hides = image->hides;
    for (int tick = 0; tick < 6; ++tick)
        fake()->tick();
    // Four lines reach the end: the further ticks leave it.
    EXPECT_EQ(fake()->topRow, 4);
    EXPECT_EQ(image->hides, hides + 6);
    EXPECT_TRUE(image->visible);
    move(t, 20, 90);  // nothing below any more
    EXPECT_EQ(t->scrollDirection(), 0);
    EXPECT_EQ(fake()->timerMs, 0);
    move(t, 20, 5);  // rows above
    EXPECT_EQ(t->scrollDirection(), 1);
    fake()->tick();
    EXPECT_EQ(fake()->topRow, 3);
    move(t, 20, 40);
    EXPECT_EQ(fake()->timerMs, 0);
    move(t, 20, 5);
    EXPECT_EQ(fake()->timerMs, 50);
    fake()->key(Vk::Escape);
    EXPECT_EQ(fake()->timerMs, 0);
    std::vector<std::string> calls = desktop.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tree scroll down"), 6);
}

TEST_F(TreeViewTest, EscapeCancelsADragAndTheSelectionStaysDuringIt)
{
    Win32UiTreeView* t = makeTree();
    const Item a = add(t, u"a");
    const Item b = add(t, u"b", 0, a);
    t->selectItem(a);
    user.take();
    fake()->beginDrag(b, 20, 24);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"can drag #1", "selected #1 from #0"}));
    EXPECT_TRUE(static_cast<RecordingDesktop::Window*>(native)->hasCapture());
    EXPECT_EQ(desktop.dragImages.size(), 1u);
    EXPECT_EQ(desktop.dragImages[0]->hotX, 8);
    EXPECT_EQ(desktop.dragImages[0]->hotY, 8);
    fake()->userSelect(a);
    EXPECT_EQ(t->selectedItem(), b);
    move(t, 20, 8);
    EXPECT_EQ(t->dropItem(), a);
    EXPECT_EQ(fake()->key(Vk::Escape), 1);
    EXPECT_EQ(t->dragItem(), 0u);
    EXPECT_EQ(t->dropItem(), 0u);
    EXPECT_EQ(fake()->dropHighlight, 0u);
    EXPECT_FALSE(desktop.dragImages[0]->alive);
    EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Restore);
    EXPECT_FALSE(static_cast<RecordingDesktop::Window*>(native)->hasCapture());
    EXPECT_EQ(user.take(), (std::vector<std::string>{"can drop #0 0 1"}));
    fake()->userSelect(a);
    EXPECT_EQ(t->selectedItem(), a);

    user.allowDrag = false;
    fake()->beginDrag(b, 20, 24);
    EXPECT_EQ(t->dragItem(), 0u);
    EXPECT_TRUE(desktop.dragImages.size() == 1u);
}

TEST_F(TreeViewTest, ADropBetweenTreesAsksTheSourceAndTellsItTheResult)
{
    TreeUser sourceUser;
    sourceUser.names = &items;
    Win32UiTreeView* from = makeTree(10, 10, 100);
    from->setUiTreeViewUser(&sourceUser);
    Win32UiTreeView* to = makeTree(220, 10, 100);
    const Item a = add(from, u"a");
    const Item x = add(to, u"x");
    fake(0)->beginDrag(a, 20, 8);
    // The target tree's row x is at 210 + 20 pixels right of the source's origin.
    move(from, 230, 8);
    EXPECT_EQ(to->dropItem(), x);
    EXPECT_EQ(to->insertMarkItem(), 0u);  // no insert marks for items from elsewhere
    release(from, 230, 8);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"can drop #1 0 1", "can drop #1 0 1", "drop #1 0 1"}));
    EXPECT_EQ(sourceUser.take(), (std::vector<std::string>{"can drag #0", "selected #0 from 0", "finished #0 7"}));
    EXPECT_EQ(to->dropItem(), 0u);
    EXPECT_EQ(from->dragItem(), 0u);

    // A drop whose result is 0 tells the source nothing.
    user.dropResult = 0;
    fake(0)->beginDrag(a, 20, 8);
    move(from, 230, 8);
    release(from, 230, 8);
    EXPECT_EQ(sourceUser.take(), (std::vector<std::string>{"can drag #0"}));

    // The tree under a running drag goes away: the drag goes on without it.
    fake(0)->beginDrag(a, 20, 8);
    move(from, 230, 8);
    ASSERT_EQ(from->dragManager()->currentSink(), static_cast<PixUiDragSink*>(to));
    to->releaseUiTreeView();
    EXPECT_EQ(from->dragManager()->currentSink(), nullptr);
    move(from, 231, 8);
    release(from, 231, 8);
    EXPECT_EQ(sourceUser.take(), (std::vector<std::string>{"can drag #0"}));
}

}  // namespace
