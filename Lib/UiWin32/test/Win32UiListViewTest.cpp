// The list view over the recording desktop's fake list: items and their ids, texts, selection,
// label editing with illegal characters, owner drawing into format-8 rasters, and drag and drop
// with insertion indexes, drops onto items and edge scrolling.
#include "ControlFixture.h"
#include "UiWin32/Win32UiListView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Item = UiListViewItemId;

// Records what the list says; draws an item as a fill of its value's colour (1-5-5-5), its mask
// black on the left half and white on the right.
class ListUser final : public PixUiListViewUser
{
public:
    std::vector<std::string> log;
    // Owns the strings that describeDrop hands out as opaque descriptions. Another push_back may
    // move them, so a description is to be used before the next one is made.
    std::vector<std::string> descriptions;
    PixUiListView* view = nullptr;
    bool allowEdit = true, acceptLabel = true, allowDrop = true;
    // Kept apart from allowDrop so that a test can refuse a drop onto an item while the drop
    // between items at the same point is still taken.
    bool allowOnto = true;
    int dropResult = 5;
    int height = 16;
    std::vector<u32> drawFlags;

    // Items of another list (where this list's items are dropped) are named through it.
    PixUiListView* other = nullptr;
    // Logs name items by value because ids differ from run to run. An id that is not in this
    // user's own list has value 0 there, and then the other list is asked. This works as long as
    // real values are not 0, which is why fill starts at 1.
    std::string n(Item i)
    {
        if (i == 0 || view == nullptr)
            return "0";
        const int value = view->itemValue(i);
        return std::to_string(value == 0 && other != nullptr ? other->itemValue(i) : value);
    }
    void onSelectionChanged() override { log.push_back("selection"); }
    bool canEditLabel(Item item) override
    {
        log.push_back("can edit " + n(item));
        return allowEdit;
    }
    bool onLabelEdited(Item item, const WChar* text) override
    {
        // Each 16-bit unit is narrowed to a char, so labels in these tests must be plain ASCII to
        // be logged unchanged.
        log.push_back("edited " + n(item) + " " + std::string(text, text + std::char_traits<char16_t>::length(text)));
        return acceptLabel;
    }
    void onDeletePressed() override { log.push_back("delete"); }
    void onItemDoubleClicked(Item item) override { log.push_back("double " + n(item)); }
    UiDropDescription describeDrop(Item target, int flag, bool onto) override
    {
        descriptions.push_back(n(target) + " " + std::to_string(flag) + (onto ? " onto" : " between"));
        return &descriptions.back();
    }
    bool canDrop(UiDropDescription d) override
    {
        // The description is the string made by describeDrop, so its last word tells which kind of
        // drop is being asked about. "between" does not contain "onto", so the search cannot mix
        // them up.
        const std::string& s = *static_cast<std::string*>(d);
        return s.find("onto") != std::string::npos ? allowOnto : allowDrop;
    }
    int dropItems(UiDropDescription d) override
    {
        log.push_back("drop " + *static_cast<std::string*>(d));
        // The number travels back to the list that began the drag and appears in its
        // onDragFinished, for example as "finished 1 5".
        return dropResult;
    }
    void onDragFinished(Item item, int result) override
    {
        log.push_back("finished " + n(item) + " " + std::to_string(result));
    }
    void drawListViewItem(GrasterDesc* raster, Item item, u32 flags) override
    {
        drawFlags.push_back(flags);
        const bool mask = (flags & UiListViewDrawItemFlagsDrawMask) != 0;
        for (int y = 0; y < raster->height; ++y) {
            // The stride counts bytes, so it is applied to the byte pointer before the cast to
            // 16-bit pixels.
            auto* row = reinterpret_cast<u16*>(raster->data + y * raster->stride);
            // The item's value doubles as its pixel: an item inserted with value 0x7C00 paints
            // itself red. The mask is split at half the width, which for a 120 wide row is column
            // 60.
            for (int x = 0; x < raster->width; ++x)
                row[x] = mask ? (x < raster->width / 2 ? 0x0000 : 0x7FFF) : static_cast<u16>(view->itemValue(item));
        }
    }
    void placeLabelEditor(Item, int x, int y, int, int, int* outX, int* outY) override
    {
        *outX = x + 20;
        *outY = y + 1;
    }
    int itemHeight() override { return height; }
    // Empties the log while handing it over, so each check sees just what happened since the last
    // one.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

class ListViewTest : public ControlFixture
{
protected:
    ListUser user;
    void SetUp() override
    {
        ControlFixture::SetUp();
        // The parent window gets a known place and size, so that positions in the drag tests do
        // not depend on a default.
        native->setGeometry(100, 50, 400, 300);
    }
    // Everything is configured before the run mode makes the native list, and the user's view is
    // set first because a callback that names an item needs it. The cast at the end gives tests
    // the implementing class, through which they send redirected mouse messages.
    Win32UiListView* makeList(int x = 10, int height = 96, bool ownerDraw = false, ListUser* owner = nullptr)
    {
        PixUiListView* face = maker()->newUiListView();
        ListUser* u = owner != nullptr ? owner : &user;
        u->view = face;
        face->setListViewUser(u);
        face->setPosition(x, 10);
        face->setWidth(120);
        face->setHeight(height);
        face->setOwnerDraw(ownerDraw);
        face->setListViewRunMode(RunModeOperating);
        return dynamic_cast<Win32UiListView*>(face);
    }
    // Lists are numbered in the order they were made, so with two of them 0 is the first makeList
    // call.
    FakeNativeListView* fake(int i = 0) { return desktop.listViews.at(i).get(); }
    // Inserting before item 0 means appending, so the returned ids are in index order and the item
    // at index i has value i + 1.
    std::vector<Item> fill(PixUiListView* view, int n)
    {
        std::vector<Item> out;
        for (int i = 0; i < n; ++i)
            out.push_back(view->insertItem(0, u"item", 0, i + 1));
        return out;
    }
    // Coordinates count from the dragged list's own corner even when the point lies outside it,
    // because that list receives the mouse for the whole drag.
    void move(Win32UiListView* v, int x, int y) { v->onRedirectedMouseMessage(Win32Msg::MouseMove, 0, x, y); }
    void release(Win32UiListView* v, int x, int y) { v->onRedirectedMouseMessage(Win32Msg::LButtonUp, 0, x, y); }
};

TEST_F(ListViewTest, ItemsAreTheirRecordsAndTextsAreCut)
{
    Win32UiListView* v = makeList();
    EXPECT_EQ(fake()->style, 0x40804249u);
    const Item a = v->insertItem(0, u"0123456789012345678901234567890123456789", 3, 10);
    // Inserted before a, so b takes index 0 and a moves to 1. The id held in a still finds its
    // item, since ids do not depend on position.
    const Item b = v->insertItem(a, u"b\u00e9", 3, -20);
    const Item c = v->insertItem(0, u"c", 3, 30);
    EXPECT_EQ(v->itemCount(), 3);
    EXPECT_EQ(v->itemAt(0), b);
    EXPECT_EQ(v->itemAt(1), a);
    EXPECT_EQ(v->itemAt(2), c);
    EXPECT_EQ(v->itemAt(3), 0u);
    EXPECT_EQ(v->itemValue(b), -20);
    EXPECT_EQ(v->itemValue(12345), 0);
    EXPECT_EQ(v->itemImage(a), 0);  // no image list
    // The 40 units given are cut to 30.
    EXPECT_EQ(std::u16string(v->itemText(a)), u"012345678901234567890123456789");
    const WChar* first = v->itemText(a);
    // Both calls answer with the same buffer, and the second overwrites the first, so first now
    // reads as b's text. A caller that needs two texts at once must copy one of them.
    EXPECT_EQ(first, v->itemText(b));
    EXPECT_EQ(std::u16string(first), u"b\u00e9");
    v->removeItem(a);
    // The id of a removed item is treated like one that never existed and has value 0.
    EXPECT_EQ(v->itemValue(a), 0);
    EXPECT_EQ(v->itemCount(), 2);
    EXPECT_TRUE(user.take().empty());
}

TEST_F(ListViewTest, SelectionIsReadInIndexOrderAndChangesAreTold)
{
    Win32UiListView* v = makeList();
    const std::vector<Item> items = fill(v, 4);  // values 1 2 3 4 by index
    v->selectItemAt(3);
    v->selectItemAt(1);
    EXPECT_EQ(v->selectedCount(), 2);
    EXPECT_EQ(v->nthSelected(0), items[1]);
    EXPECT_EQ(v->nthSelected(1), items[3]);
    EXPECT_EQ(v->nthSelected(2), 0u);
    v->beginSelectedIteration();
    // The iteration goes on over the ids taken at its start, so it still gives both items although
    // nothing is selected any more.
    v->clearSelection();
    EXPECT_EQ(v->nextSelected(), items[1]);
    EXPECT_EQ(v->nextSelected(), items[3]);
    EXPECT_EQ(v->nextSelected(), 0u);
    v->endSelectedIteration();
    EXPECT_EQ(v->selectedCount(), 0);

    fake()->click(2);
    // One entry, although selectItemAt and clearSelection ran before the click and the log was not
    // emptied in between: changes made from code are not reported, the user's click is.
    EXPECT_EQ(user.take(), (std::vector<std::string>{"selection"}));
    // Arrow and page keys tell the user once the list has moved the selection.
    for (u32 key : {Vk::Up, Vk::Down, Vk::Prior, Vk::Next})
        fake()->key(key);
    EXPECT_TRUE(user.take().empty());
    // The notices wait in the posted queue until the list has processed the key. Telling the user
    // at once would let it read the old selection. Four keys give four notices.
    fake()->runPosted();
    EXPECT_EQ(user.take().size(), 4u);
    fake()->key(Vk::Delete);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"delete"}));
    v->removeItem(items[3]);  // not selected
    EXPECT_TRUE(user.take().empty());
    v->removeItem(items[2]);  // the clicked one
    // Removing an item is reported when it takes part of the selection with it; the unselected
    // item removed just before left the log empty.
    EXPECT_EQ(user.take(), (std::vector<std::string>{"selection"}));
    v->selectItemAt(0);
    v->removeAllItems();
    EXPECT_EQ(user.take(), (std::vector<std::string>{"selection"}));
}

TEST_F(ListViewTest, LabelEditsSwallowIllegalCharactersInOwnerDrawnLists)
{
    Win32UiListView* v = makeList(10, 96, true);
    v->setIllegalCharacters(u"/\\");
    const std::vector<Item> items = fill(v, 2);
    fake()->click(1);
    user.take();
    // The key after F1 is F2, which starts editing the label of the clicked row.
    fake()->key(Vk::F1 + 1);
    ASSERT_EQ(fake()->editing, 1);
    EXPECT_EQ(fake()->editLimit, 31);
    // Row 1 starts at (0, 16), and placeLabelEditor moves the editor by 20 and 1, giving (20, 17).
    EXPECT_EQ(fake()->editX, 20);
    EXPECT_EQ(fake()->editY, 17);
    fake()->type(u"a/b\\c");
    fake()->endEdit(false);
    // Both separators are swallowed while typing, so the user is asked to accept "abc" and never
    // sees the characters.
    EXPECT_EQ(std::u16string(v->itemText(items[1])), u"abc");
    user.acceptLabel = false;
    v->editItemLabel(items[0]);
    fake()->type(u"zzz");
    fake()->endEdit(false);
    // When onLabelEdited answers false the typed text is dropped and the item keeps its old label.
    EXPECT_EQ(std::u16string(v->itemText(items[0])), u"item");
    v->editItemLabel(items[0]);
    // A cancelled edit does not reach onLabelEdited, so it leaves a "can edit 1" without an
    // "edited" entry after it.
    fake()->endEdit(true);
    user.allowEdit = false;
    v->editItemLabel(items[0]);
    // With the edit refused no editor opens. This request is the last "can edit 1" in the log
    // below.
    EXPECT_EQ(fake()->editing, -1);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"can edit 2", "edited 2 abc", "can edit 1", "edited 1 zzz",
                                                     "can edit 1", "can edit 1"}));
}

TEST_F(ListViewTest, OwnerDrawnItemsArePaintedFromTheUsersRaster)
{
    Win32UiListView* v = makeList(10, 96, true);
    v->setAntialiasAllowed(true);
    v->insertItem(0, u"red", 0, 0x7C00);   // 1-5-5-5 red
    v->insertItem(0, u"blue", 0, 0x001F);  // blue
    v->setFocus(true);
    PixelPainter painter(120, 96);
    ASSERT_TRUE(fake()->drawRow(1, &painter, Win32OdsSelected | Win32OdsFocus));
    EXPECT_EQ(painter.at(0, 16), 0x0000FFu);
    EXPECT_EQ(painter.at(119, 31), 0x0000FFu);
    // The pixel just above row 1 keeps the colour it had, so painting stays within rows 16 to 31.
    EXPECT_EQ(painter.at(0, 15), 0x123456u);
    ASSERT_EQ(painter.focusRects.size(), 1u);
    EXPECT_EQ(painter.focusRects[0].top, 16);
    ASSERT_TRUE(fake()->drawRow(0, &painter, 0));
    EXPECT_EQ(painter.at(60, 8), 0xFF0000u);
    // One call per painted row, without a separate mask call. The two differ by 2, which is set
    // for the row drawn as selected and focused.
    EXPECT_EQ(user.drawFlags, (std::vector<u32>{1 | 2 | 4 | 8, 1 | 4 | 8}));
}

TEST_F(ListViewTest, TheDragPictureOfAnOwnerDrawnListIsDrawnWithFlagsFiveAndTwentyOne)
{
    Win32UiListView* v = makeList(10, 96, true);
    v->insertItem(0, u"a", 0, 0x7C00);
    v->insertItem(0, u"b", 0, 0x03E0);
    v->insertItem(0, u"c", 0, 0x001F);
    v->selectItemAt(0);
    v->selectItemAt(2);
    user.drawFlags.clear();
    fake()->beginDrag(2, 30, 40);
    // Each selected row is asked for twice, first its picture with 5 and then its mask with 21;
    // the difference, 16, is the mask flag. Row 1 is not selected and is not asked for.
    EXPECT_EQ(user.drawFlags, (std::vector<u32>{5, 21, 5, 21}));
    ASSERT_EQ(desktop.dragImages.size(), 1u);
    const FakeNativeDragImage& image = *desktop.dragImages[0];
    EXPECT_EQ(image.picture.width, 120);
    EXPECT_EQ(image.picture.height, 48);  // rows 0 to 2
    EXPECT_EQ(image.hotX, 30);
    EXPECT_EQ(image.hotY, 40);
    // Opaque where the mask is black, transparent where white; the unselected row stays empty.
    EXPECT_EQ(image.picture.pixels[5], 0xFFFF0000u);
    EXPECT_EQ(image.picture.pixels[100], 0u);
    EXPECT_EQ(image.picture.pixels[20 * 120 + 5], 0u);
    EXPECT_EQ(image.picture.pixels[40 * 120 + 5], 0xFF0000FFu);
    // Escape gives the drag up, and a dragIndex of -1 says that none is running.
    fake()->key(Vk::Escape);
    EXPECT_EQ(v->dragIndex(), -1);
}

// Rows of 16: the insertion index is (y + 8) / 16 + top; a drop goes onto the item only in the
// second quarter of a row (the insertion item's middle half) and when the user takes it.
TEST_F(ListViewTest, InsertionIndexesAndDropsOntoItems)
{
    ListUser sourceUser;
    Win32UiListView* from = makeList(10, 96, false, &sourceUser);
    Win32UiListView* to = makeList(200, 96);
    fill(from, 2);
    fill(to, 3);  // values 1 2 3 by index
    // Ids of the target list have no value in the source list, so without this the source's user
    // would name a target item as 0.
    sourceUser.other = to;
    from->selectItemAt(0);
    fake(0)->beginDrag(0, 5, 5);
    struct Case
    {
        int y;
        int target;
        bool onto;
    };
    // For y 7 the index is 15 / 16 = 0 and the point is in the middle of item 0, so the drop goes
    // onto it; at 8 the index turns to 1, whose middle begins at 20. At 40 it is 48 / 16 = 3,
    // behind the last item, where there is nothing to drop onto.
    const Case cases[] = {{0, 0, false}, {3, 0, false}, {4, 0, true}, {7, 0, true},
                          {8, 1, false}, {15, 1, false}, {20, 1, true}, {40, 3, false}};
    for (const Case& c : cases) {
        // The source list starts at 10 and the target at 200, so 195 + 10 - 200 = 5. Both start at
        // the same height, so y needs no change.
        move(from, 195, c.y);  // x 5 in the target list
        EXPECT_EQ(to->dropTarget(), c.target) << c.y;
        EXPECT_EQ(to->dropOnto(), c.onto) << c.y;
        // The two signs exclude each other: an insertion mark for a drop between items, a
        // highlighted row for a drop onto one.
        EXPECT_EQ(fake(1)->mark, c.onto ? -1 : c.target) << c.y;
        EXPECT_EQ(fake(1)->highlight, c.onto ? c.target : -1) << c.y;
    }
    user.allowOnto = false;
    // The point has not changed, but with the item refusing, the drop falls back to the place
    // between items.
    move(from, 195, 20);
    EXPECT_FALSE(to->dropOnto());
    user.allowOnto = true;
    // The answer is worked out anew on each move, so the changed permission needs another move
    // before the release.
    move(from, 195, 20);
    user.take();
    release(from, 195, 20);
    EXPECT_EQ(user.take(), (std::vector<std::string>{"drop 2 1 onto"}));
    // The target's user performs the drop, and the source's user hears the outcome: its dragged
    // item, value 1, and the 5 that dropItems gave.
    EXPECT_EQ(sourceUser.take(), (std::vector<std::string>{"finished 1 5"}));
    EXPECT_EQ(fake(1)->mark, -1);
    EXPECT_EQ(fake(1)->highlight, -1);
    // A refused drop between items drops nothing and tells the source nothing.
    user.allowDrop = false;
    fake(0)->beginDrag(0, 5, 5);
    move(from, 195, 40);
    EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Forbidden);
    move(from, 195, 0);  // target 0 is always taken
    EXPECT_EQ(desktop.dragCursor, UiNativeDragCursor::Arrow);
    // The release acts on the place last moved to, so the pointer goes back to the refused one
    // first.
    move(from, 195, 40);
    release(from, 195, 40);
    EXPECT_TRUE(user.take().empty());
    EXPECT_TRUE(sourceUser.take().empty());
    // Stopping tells the user of the selection it takes with it.
    from->releaseListView();
    EXPECT_EQ(sourceUser.take(), (std::vector<std::string>{"selection"}));
}

TEST_F(ListViewTest, DraggingNearTheEdgesScrollsOneRowPerTick)
{
    // Ten items in a window of six rows, so the first visible row can be at most 10 - 6 = 4.
    Win32UiListView* v = makeList(10, 96);  // 6 rows
    fill(v, 10);
    fake()->beginDrag(0, 5, 5);
    move(v, 20, 90);
    // In the scrolling zone no drop place is offered; the timer runs instead.
    EXPECT_EQ(v->dropTarget(), -1);
    EXPECT_EQ(fake()->timerMs, 50);
    for (int i = 0; i < 6; ++i)
        fake()->tick();
    // Six ticks move the list by four rows, because scrolling stops at the last full page.
    EXPECT_EQ(fake()->top, 4);
    move(v, 20, 90);
    // At the end there is nothing left to scroll, so the next move in the same zone stops the
    // timer.
    EXPECT_EQ(fake()->timerMs, 0);
    move(v, 20, 3);
    // The top edge starts it again, since four rows are now hidden above.
    EXPECT_EQ(fake()->timerMs, 50);
    fake()->tick();
    EXPECT_EQ(fake()->top, 3);
    move(v, 200, 40);  // beside the list
    EXPECT_EQ(fake()->timerMs, 0);
    // Letting go outside the list still ends the drag and leaves no dragged index behind.
    release(v, 200, 40);
    EXPECT_EQ(v->dragIndex(), -1);
}

}  // namespace
