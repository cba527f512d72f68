// The item list: which items get cells, how cells are reused and released, circular scrolling,
// hit testing by row and the scroll extents.
#include "Fid/Fid.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitItemList.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Items of equal height; widgits made on demand and counted.
class CountingSource final : public PiWidgitItemSource
{
public:
    CountingSource(int count, int height) : count_(count), height_(height) {}
    // Deletes the widgits that were never released. The list has to be gone by then, or it would
    // be left with deleted children.
    ~CountingSource()
    {
        for (auto& [w, i] : made_)
            w->deleteMe();
    }
    int itemTop(int i) override { return i * height_; }
    // Top, height and the height below add up to the whole list: with 100 items of 10, item 3 has
    // 30 + 10 + 960 = 1000.
    int itemHeightBelow(int i) override { return (count_ - 1 - i) * height_; }
    int itemHeight(int) override { return height_; }
    // Makes a new widgit on every call, so "made" counts requests, and a cell that the list reuses
    // does not raise it. Two maps are needed because the list gives back the widgit face, while
    // deletion and the item number need the container.
    PiWidgit* itemWidgit(int i) override
    {
        ++made;
        PoGraContainerWidgit* w = NewGraContainerWidgit();
        w->setWidth(20);
        w->setHeight(height_);
        made_[w] = i;
        byWidgit_[w->widgit()] = w;
        return w->widgit();
    }
    void releaseItemWidgit(PiWidgit* widgit) override
    {
        ++released;
        // at() throws for a widgit that was not handed out or was already released, so a double
        // release fails the test.
        PoGraContainerWidgit* w = byWidgit_.at(widgit);
        byWidgit_.erase(widgit);
        made_.erase(w);
        w->deleteMe();
    }
    int numItems() override { return count_; }
    int itemOf(PiWidgit* widgit) { return made_.at(byWidgit_.at(widgit)); }

    int made = 0;
    int released = 0;

private:
    int count_;
    int height_;
    std::map<PoGraContainerWidgit*, int> made_;
    std::map<PiWidgit*, PoGraContainerWidgit*> byWidgit_;
};

class ItemListTest : public ::testing::Test
{
protected:
    ItemListTest() { FidEnableFidsInThread(); }
    // Each test ends the list while its sources still live.
    void done()
    {
        list->deleteMe();
        list = nullptr;
    }
    void make(CountingSource& source, int maxCells, bool circular = false)
    {
        list = NewWidgitItemList();
        list->setItemSource(&source);
        list->setMaxCells(maxCells);
        list->setCircular(circular);
        list->setRunMode(RunModeOperating);
        // The container starts with the list, so it is sized afterwards.
        list->setWidth(20);
        // With rows of 10, a height of 35 shows three whole items and half of a fourth.
        list->setHeight(35);
        list->widgitScrollable()->setScrollPosition(0, 0, false);
    }
    // "item@y" of each child in order.
    std::vector<std::string> cells(CountingSource& source)
    {
        std::vector<std::string> out;
        PiWidgit* w = list->widgit();
        for (int i = 0; i < w->numChildren(); ++i) {
            int x = 0, y = 0;
            w->childPosition(i, &x, &y);
            out.push_back(std::to_string(source.itemOf(w->child(i))) + "@" + std::to_string(y));
        }
        return out;
    }
    PiWidgitItemList* list = nullptr;
};

TEST_F(ItemListTest, OnlyVisibleItemsGetCellsAndHeldCellsAreReused)
{
    CountingSource source(100, 10);
    make(source, 256);
    EXPECT_EQ(cells(source), (std::vector<std::string>{"0@0", "1@10", "2@20", "3@30"}));
    EXPECT_EQ(source.made, 4);
    // Item 2 starts at 20 and lands at -5; item 5 lands at 25, and item 6 would land at 35, just
    // outside. Items 0 and 1 are released and 4 and 5 are made, which gives the counts 2 and 6.
    list->widgitScrollable()->setScrollPosition(25, 0, false);
    // The first item whose top passes 25 is 3, so item 2 is the first visible one.
    EXPECT_EQ(cells(source), (std::vector<std::string>{"2@-5", "3@5", "4@15", "5@25"}));
    EXPECT_EQ(source.made, 6) << "items 2 and 3 kept their cells";
    EXPECT_EQ(source.released, 2);
    EXPECT_EQ(list->widgitScrollable()->extentAbove(), 25);
    // Item 5's height below, its own height and its top make the full 1000; taking off the 25
    // scrolled past and the 35 in view leaves 940.
    EXPECT_EQ(list->widgitScrollable()->extentBelow(), 940 + 10 + 50 - 25 - 35);
    list->itemsChanged(50);
    EXPECT_EQ(source.released, 2) << "no cell shows an item from 50 on";
    // Item 4 is on show, so all four cells are released and made again, items 2 and 3 included.
    list->itemsChanged(4);
    EXPECT_EQ(source.released, 6);
    EXPECT_EQ(source.made, 10);
    list->removeAllCells();
    // As many released as made: the list holds no widgit any more.
    EXPECT_EQ(source.released, 10);
    EXPECT_EQ(list->widgitScrollable()->scrollPosition(0), 0);
    EXPECT_EQ(list->widgit()->numChildren(), 0);
    done();
}

// The first cell is the item before the first one whose top passes the scroll position, over a
// long list (found by a search over the rows' tops, not a walk from the start).
TEST_F(ItemListTest, TheFirstCellIsTheLastItemStartingAtOrAboveTheScroll)
{
    CountingSource source(10000, 10);
    make(source, 256);
    // At 30 the first cell is item 3 itself, and at 31 it still is, one pixel higher. The scroll
    // is not clamped here: -5 pushes item 0 down to 5, and 120000 leaves the last item at 99990 -
    // 120000 = -20010.
    const struct
    {
        int scroll;
        std::vector<std::string> cells;
    } cases[] = {
        {-5, {"0@5", "1@15", "2@25"}},
        {0, {"0@0", "1@10", "2@20", "3@30"}},
        {30, {"3@0", "4@10", "5@20", "6@30"}},
        {31, {"3@-1", "4@9", "5@19", "6@29"}},
        {49999, {"4999@-9", "5000@1", "5001@11", "5002@21", "5003@31"}},
        {99990, {"9999@0"}},
        {120000, {"9999@-20010"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scroll);
        list->widgitScrollable()->setScrollPosition(c.scroll, 0, false);
        EXPECT_EQ(cells(source), c.cells);
    }
    done();
}

TEST_F(ItemListTest, CircularListWrapsTheScrollAndShowsEachItemOnce)
{
    CountingSource source(10, 10);
    make(source, 256, true);
    // The ten items are 100 high in all, so -10 wraps to 90 and 230 to 30. Item 0 then follows
    // item 9.
    list->widgitScrollable()->setScrollPosition(-10, 0, false);
    EXPECT_EQ(list->widgitScrollable()->scrollPosition(0), 90);
    EXPECT_EQ(cells(source), (std::vector<std::string>{"9@0", "0@10", "1@20", "2@30"}));
    list->widgitScrollable()->setScrollPosition(230, 0, false);
    EXPECT_EQ(list->widgitScrollable()->scrollPosition(0), 30);

    CountingSource few(3, 10);
    // make() overwrites the list pointer, so the old list has to be ended first.
    done();
    make(few, 256, true);
    list->setHeight(100);
    list->widgitScrollable()->setScrollPosition(0, 0, false);
    // Three items fill 30 of the 100 pixels; the rest stays empty and item 0 is not repeated.
    EXPECT_EQ(cells(few), (std::vector<std::string>{"0@0", "1@10", "2@20"}));
    done();
}

TEST_F(ItemListTest, ItemAtNeedsScrollingAndNoCells)
{
    CountingSource source(4, 10);
    make(source, -1);
    EXPECT_EQ(list->widgit()->numChildren(), 0) << "maximum -1 shows nothing";
    EXPECT_EQ(source.made, 0);
    // itemAt works from the source's rows and needs no cells. The four rows cover 0 to 39, so 19
    // is still item 1, while 40 and -1 belong to none.
    struct Case
    {
        int y;
        int item;
    } cases[] = {{0, 0}, {19, 1}, {20, 2}, {39, 3}, {40, -1}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(list->itemAt(0, c.y), c.item) << c.y;
    EXPECT_TRUE(list->needsScrolling()) << "40 > 35";
    // A list exactly as high as its view, 40 in 40, does not scroll.
    list->setHeight(40);
    EXPECT_FALSE(list->needsScrolling());
    CountingSource none(0, 10);
    list->setItemSource(&none);
    EXPECT_FALSE(list->needsScrolling());
    list->setItemSource(&source);
    list->setCircular(true);
    // 45 wraps to 5, which is in item 0.
    EXPECT_EQ(list->itemAt(0, 45), 0) << "past the total wraps round";
    done();
}

TEST_F(ItemListTest, StoppingForgetsTheSourceAndReleasesCells)
{
    CountingSource source(5, 10);
    make(source, 256);
    EXPECT_EQ(source.made, 4);
    list->setRunMode(RunModeReboot);
    EXPECT_EQ(source.released, 4);
    EXPECT_EQ(list->itemSource(), nullptr);
    // Starting again does not bring the source back; until another is set, the list has no cells
    // and no item at any point.
    list->setRunMode(RunModeOperating);
    EXPECT_EQ(list->widgit()->numChildren(), 0);
    EXPECT_EQ(list->itemAt(0, 0), -1);
    done();
}

}  // namespace
