/*
 * Shows the part of a long item list that falls inside the view by filling a container widgit with
 * children for those items. A change notice or a new scroll position leads to rebuild(), which
 * finds the first visible item, keeps held cells that still follow on, asks the item source for
 * the remaining widgits and passes the row to layout(). These steps share the cell list, the
 * scroll position and the source, and nothing is built until the run mode is Operating. Give the
 * source, cell limit and circular setting before that switch, since the setters do not rebuild.
 */
#include "Wig/WidgitItemList.h"

#include "Wig/GraContainerWidgit.h"
#include "ZamtaCore/Heap.h"

#include <vector>

namespace {

// One shown item, in a singly linked list kept in display order. The list owns the cell, while the
// widgit belongs to the source and may be null.
struct MyCell
{
    PiWidgit* widgit = nullptr;
    int item = 0;
    MyCell* next = nullptr;
};

class WidgitItemList final : public PiWidgitItemList, public PiWidgitScrollable
{
public:
    explicit WidgitItemList(PoGraContainerWidgit* container) : box_(container) {}
    ~WidgitItemList()
    {
        stop();
        box_->deleteMe();
    }

    PiWidgit* widgit() override { return box_->widgit(); }
    void setBackgroundColor(int rgb) override { box_->setBackgroundColor(rgb, 0); }
    void setBackgroundGraAsset(PiGraAsset* asset) override { box_->setBackgroundGraAsset(asset, 0); }
    void setKeyColor(int rgb) override { box_->setKeyColor(rgb, 0); }
    void setUiEventSink(PiUiEventSink* sink) override { box_->setUiEventSink(sink); }
    PiWidgitScrollable* widgitScrollable() override { return this; }
    PiWidgitContainer* widgitContainer() override { return box_->widgitContainer(); }
    // The source must stay alive while cells are held, because their widgits are handed back
    // through it.
    void setItemSource(PiWidgitItemSource* source) override { source_ = source; }
    PiWidgitItemSource* itemSource() override { return source_; }
    void itemAdded(int) override {}
    void itemRemoved(int) override {}
    void itemsChanged(int from) override
    {
        // One held cell at or past the change drops the whole row, earlier cells included. The
        // scan does not stop early because a circular row can run 8, 9, 0, 1 and so is not sorted.
        for (MyCell* c = head_; c != nullptr; c = c->next)
            if (c->item >= from) {
                releaseAll();
                break;
            }
        rebuild();
    }
    void itemUpdated(int) override {}
    void removeAllCells() override
    {
        releaseAll();
        box_->setNumChildren(0);
        scroll_ = 0;
    }
    void setWidth(int width) override { box_->setWidth(width); }
    void setHeight(int height) override { box_->setHeight(height); }
    int itemAt(int, int y) override
    {
        if (source_ == nullptr)
            return -1;
        const int n = source_->numItems();
        int at = y + scroll_;
        if (circular_ && n > 0) {
            // A circular view can reach past the last item: with a total of 100, scroll 80 and y
            // 30, 110 becomes 10, a point near the top of the list.
            const int total = totalHeight(n);
            if (total > 0 && at > total)
                at %= total;
        }
        for (int i = 0; i < n; ++i) {
            const int top = source_->itemTop(i);
            // The bottom edge is excluded, so a point on an edge shared by two items belongs to
            // the lower one.
            if (top <= at && at < top + source_->itemHeight(i))
                return i;
        }
        return -1;
    }
    void setMaxCells(int count) override { maxCells_ = count; }
    void setCircular(bool circular) override { circular_ = circular; }
    bool needsScrolling() override
    {
        if (source_ == nullptr || source_->numItems() <= 0)
            return false;
        // Item 0's height plus the heights below it makes the height of the whole list.
        return source_->itemHeight(0) + source_->itemHeightBelow(0) > viewHeight();
    }
    void setContainer(PiWidgitContainer* container) override { box_->setContainer(container); }
    void setOwner(void* owner) override { box_->setOwner(owner); }
    void deleteMe() override { delete this; }
    void setRunMode(RunMode mode) override
    {
        if (mode == runMode_)
            return;
        // Leaving Reboot ends in Operating whichever other mode was asked for. runMode_ changes
        // before rebuild(), which returns at once in any other mode.
        if (runMode_ == RunModeReboot) {
            box_->setNumStates(1);
            box_->setBackgroundGraAsset(nullptr, 0);
            box_->setText(nullptr, 0);
            box_->setName(u"<Widgit item list>");
            box_->setNumChildren(0);
            box_->setRunMode(RunModeOperating);
            runMode_ = RunModeOperating;
            rebuild();
            return;
        }
        stop();
    }
    RunMode runMode() override { return runMode_; }

    // --- PiWidgitScrollable
    int extentAbove() override { return head_ != nullptr ? scroll_ : 0; }
    int extentBelow() override
    {
        MyCell* last = head_;
        if (last == nullptr)
            return 0;
        while (last->next != nullptr)
            last = last->next;
        const int l = last->item;
        // The last cell's bottom plus what follows it, less what is scrolled away or in view: top
        // 60, height 20, 40 below, scroll 30 and view 50 leave 40.
        return source_->itemHeightBelow(l) + source_->itemHeight(l) + source_->itemTop(l) - scroll_ - viewHeight();
    }
    int viewHeight() override
    {
        PiWidgit* w = box_->widgit();
        return w->border() != nullptr ? w->border()->innerHeight() : w->height();
    }
    int viewWidth() override
    {
        PiWidgit* w = box_->widgit();
        return w->border() != nullptr ? w->border()->innerWidth() : w->width();
    }
    void setScrollPosition(int p, int, bool redraw) override
    {
        scroll_ = p;
        // The background follows the position as given, before the circular wrap below changes
        // scroll_.
        box_->setBackgroundOffset(0, -p, 0);
        const int n = source_ != nullptr ? source_->numItems() : 0;
        if (circular_ && n > 0) {
            const int total = totalHeight(n);
            if (total > 0) {
                // Division truncates toward zero, so with a total of 100 both -30 (one turn added)
                // and -130 (two turns added) become 70.
                if (scroll_ < 0)
                    scroll_ = scroll_ + (1 - scroll_ / total) * total;
                else if (scroll_ > total)
                    scroll_ %= total;
            }
        }
        rebuild();
        if (redraw && box_->widgit()->container() != nullptr)
            box_->widgit()->container()->invalidateWidgit(box_->widgit());
    }
    int scrollPosition(int) override { return scroll_; }

private:
    int totalHeight(int n) { return source_->itemTop(n - 1) + source_->itemHeight(n - 1); }

    // The item before the first whose top passes the scroll position; the tops grow with the
    // index, so a binary search finds it.
    int firstVisible(int n)
    {
        if (n <= 0)
            return 0;
        // With tops 0, 20, 40, 60 and scroll 45, low goes from 0 to 3 and stays there, so item 2
        // is returned.
        int low = 0, high = n;  // the first top past scroll_ lies in [low, high]
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (source_->itemTop(mid) > scroll_)
                high = mid;
            else
                low = mid + 1;
        }
        if (low == n)
            return n - 1;
        return low > 0 ? low - 1 : 0;
    }
    void releaseCell(MyCell* c)
    {
        if (source_ != nullptr && c->widgit != nullptr)
            source_->releaseItemWidgit(c->widgit);
        delete c;
    }
    void releaseAll()
    {
        while (head_ != nullptr) {
            MyCell* c = head_;
            head_ = c->next;
            releaseCell(c);
        }
    }
    void stop()
    {
        if (runMode_ == RunModeOperating)
            box_->setRunMode(RunModeReboot);
        // The cells go back before source_ is cleared, as releaseCell() needs it to return the
        // widgits. The source, cell limit and circular setting must be given again before a
        // restart.
        releaseAll();
        source_ = nullptr;
        scroll_ = 0;
        maxCells_ = -1;
        circular_ = false;
        runMode_ = RunModeReboot;
    }

    // Builds the cells for the items in view, reusing held cells that follow on, then lays them
    // out as the container's children.
    void rebuild()
    {
        if (runMode_ != RunModeOperating)
            return;
        if (source_ == nullptr) {
            releaseAll();
            layout();
            return;
        }
        const int n = source_->numItems();
        // The circular wrap needs at least one item. An empty linear list goes on and ends with no
        // cells.
        if (circular_ && n <= 0) {
            releaseAll();
            layout();
            return;
        }
        const int a = firstVisible(n);
        while (head_ != nullptr && head_->item < a) {
            MyCell* c = head_;
            head_ = c->next;
            releaseCell(c);
        }
        // Held cells are matched in order: with 5, 6, 7 held and a at 3, items 3 and 4 get new
        // cells and 5 to 7 are reused.
        MyCell* held = head_;
        head_ = nullptr;
        MyCell** tail = &head_;
        const int view = viewHeight();
        int y = n > 0 ? source_->itemTop(a) - scroll_ : 0;
        auto place = [&](int i) {
            MyCell* c = nullptr;
            if (held != nullptr && held->item == i) {
                c = held;
                held = held->next;
            } else {
                c = ZAMTA_NEW(MyCell)();
                c->item = i;
                c->widgit = source_->itemWidgit(i);
            }
            c->next = nullptr;
            *tail = c;
            tail = &c->next;
            y += c->widgit != nullptr ? c->widgit->height() : 0;
        };
        if (!circular_) {
            // The cell limit has to be set for a linear list: at the default of -1 the bound lies
            // below a and nothing is placed.
            for (int i = a; i < n && i < a + maxCells_ && y < view; ++i)
                place(i);
        } else {
            // c is the item to stop at: 10 items, a at 8 and a limit of 5 give 13, wrapped to 3,
            // so 8, 9, 0, 1, 2 are placed, then 3 if room is left. A limit of 15 gives 13 even
            // after wrapping, so c becomes 7, the item before a.
            int c = a + maxCells_;
            if (c > n) {
                c -= n;
                if (c > n || c > a)
                    c = a == 0 ? n - 1 : a - 1;
            }
            // Each item at most once, whatever the stop index.
            int i = a;
            for (int placed = 0; y < view && i != c && placed < n; ++placed) {
                place(i);
                i = i + 1 >= n ? 0 : i + 1;
            }
            if (y < view)
                place(c);
        }
        while (held != nullptr) {
            MyCell* c = held;
            held = held->next;
            releaseCell(c);
        }
        layout();
    }
    void layout()
    {
        int count = 0;
        // The first child may start above the view: a top of 40 with scroll 45 puts it at -5.
        int y = head_ != nullptr ? source_->itemTop(head_->item) - scroll_ : 0;
        for (MyCell* c = head_; c != nullptr; c = c->next, ++count) {
            box_->setChild(c->widgit, count);
            box_->setChildPosition(0, y, count);
            y += source_->itemHeight(c->item);
        }
        box_->setNumChildren(count);
    }

    PoGraContainerWidgit* box_;
    RunMode runMode_ = RunModeReboot;
    PiWidgitItemSource* source_ = nullptr;
    int scroll_ = 0;
    int maxCells_ = -1;
    bool circular_ = false;
    MyCell* head_ = nullptr;
};

}  // namespace

// The list takes over the box and deletes it in its destructor.
PiWidgitItemList* NewWidgitItemList()
{
    PoGraContainerWidgit* box = NewGraContainerWidgit();
    if (box == nullptr)
        return nullptr;
    return ZAMTA_NEW(WidgitItemList)(box);
}
