// The scroll bar: thumb geometry, arrow repeat on the event queue, clamping, placement beside the
// parent, track paging, thumb dragging and the focus loss in the middle of a press.
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/ImageCompare.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementScrollBar.h"
#include "GuiElementTestAssets.h"
#include "Wig/GraContainerWidgit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ExtentUser final : PiGuiElementScrollerUser
{
    void onScrollPositionChanged(int p) override { changes.push_back(p); }
    int maximumScrollPosition() override { return max; }
    int minimumScrollPosition() override { return min; }
    int max = 300;
    int min = 0;
    std::vector<int> changes;
};

struct RecordingScrollable final : PiWidgitScrollable
{
    int extentAbove() override { return 0; }
    int extentBelow() override { return 0; }
    int viewHeight() override { return 0; }
    int viewWidth() override { return 0; }
    void setScrollPosition(int p, int, bool) override { positions.push_back(p); }
    int scrollPosition(int) override { return positions.empty() ? 0 : positions.back(); }
    std::vector<int> positions;
};

struct OtherHolder final : PiUiFocusHolder, PiUiEventSink
{
    void onUiFocusLost() override {}
    PiUiEventSink* uiEventSink() override { return this; }
    void onUiEvent(UiEvent&) override {}
};

// The parent is 120 x 100 at the root's origin without a border: the bar sits at x 99, its
// border is 2 pixels, so the up button covers root (101..115, 2..16) and the down button starts
// at root y 85; the thumb's rows start at root y thumb top + 17.
class ScrollBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent->setWidth(120);
        parent->setHeight(100);
        parent->setNumStates(1);
        parent->setBackgroundColor(0xFFFFFF, 0);
        parent->setContainer(&root);
        parent->setRunMode(RunModeOperating);
        bar = NewGuiElementScrollBar();
        bar->setParentGraContainerWidgit(parent);
        bar->setWidgitScrollable(&scrollable);
        bar->setGraAssetManager(assets.assets());
        bar->setUiFocusDistributor(&focus);
        bar->setEventQueue(vq.queue());
        bar->setGuiElementScrollerUser(&user);
        bar->setGrasterFormat(GraFormatRgba);
    }
    void TearDown() override
    {
        bar->setRunMode(RunModeReboot);
        bar->deleteMe();
        parent->deleteMe();
    }
    void start() { bar->setRunMode(RunModeOperating); }
    PiGuiElementScrollPosition* position() { return bar->guiElementScrollBar()->scrollPositionControl(); }
    void send(UiEvent e)
    {
        auto* sink = static_cast<PiUiEventSink*>(bar->uiPresence()->getInterface(GuiElementEventSinkName(), 0));
        ASSERT_NE(sink, nullptr);
        sink->onUiEvent(e);
    }
    int barX()
    {
        int x = 0, y = 0;
        parent->widgit()->childPosition(parent->numChildren() - 1, &x, &y);
        return x;
    }
    int thumbRootTop()
    {
        PiWidgit* b = parent->widgit()->child(0);
        int x = 0, y = 0;
        b->childPosition(2, &x, &y);
        return y + 2;
    }

    RecordingWidgitContainer root;
    PoGraContainerWidgit* parent = NewGraContainerWidgit();
    GuiElementTestAssets assets;
    VirtualQueue vq;  // the bar's own, apart from the asset loads
    ExtentUser user;
    RecordingScrollable scrollable;
    FakeFocusDistributor focus;
    PoGuiElementScrollBar* bar = nullptr;
};

TEST(ScrollBarGeometry, ThumbLengthAndTopFollowTheVisibleShare)
{
    // Worked by hand: track = height - 30, content = max + height - min, length = height /
    // content * track (truncated, 5 to track), top = (position - min) / content * track (0 to
    // height - length - 30).
    struct Case
    {
        int height, max, min, position, length, top;
    } cases[] = {
        {100, 300, 0, 150, 17, 26},  // 17.5 and 26.25
        {100, 0, 0, 0, 70, 0},       // everything in view: the whole track
        {100, 10000, 0, 10000, 5, 65},  // floor of 5; the top stops at 100 - 35
        {200, 200, 0, 100, 85, 42},  // 85 and 42.5
        {100, 300, 100, 200, 23, 23},  // 23.3 both
        {100, 300, 0, -50, 17, 0},   // negative tops give 0
        {30, 0, 0, 0, 5, -5},        // no track: the floor holds; the top limit comes last
    };
    for (const Case& c : cases) {
        int length = -1, top = -1;
        GuiScrollBarThumb(c.height, c.max, c.min, c.position, &length, &top);
        EXPECT_EQ(length, c.length) << c.height << " " << c.max << " " << c.position;
        EXPECT_EQ(top, c.top) << c.height << " " << c.max << " " << c.position;
    }
}

TEST(ScrollBarGeometry, DraggedThumbTopGivesThePositionWithTheMinimumAddedBack)
{
    // (t - 15) / track * (height + max - min) + min
    EXPECT_EQ(GuiScrollBarPositionOfThumb(15 + 26, 100, 300, 0), 148);  // 26 / 70 * 400 = 148.6
    EXPECT_EQ(GuiScrollBarPositionOfThumb(15, 100, 300, 0), 0);
    EXPECT_EQ(GuiScrollBarPositionOfThumb(15 + 45, 100, 300, 100), 292);  // 45 / 70 * 300 + 100
    EXPECT_EQ(GuiScrollBarPositionOfThumb(20, 30, 0, 7), 7);  // no track
}

TEST_F(ScrollBar, StartAttachesLaysOutAndTellsThePosition)
{
    start();
    EXPECT_EQ(parent->numChildren(), 1);
    EXPECT_EQ(barX(), 99);
    EXPECT_EQ(parent->widgit()->child(0)->height(), 100);
    EXPECT_EQ(parent->widgit()->child(0)->width(), 19);
    EXPECT_EQ(bar->scrollBarWidth(), 19);
    EXPECT_EQ(user.changes, std::vector<int>{0});
    EXPECT_EQ(scrollable.positions, std::vector<int>{0});
    // thumb 17 long at the top of the track
    EXPECT_EQ(parent->widgit()->child(0)->child(2)->height(), 17);
    EXPECT_EQ(thumbRootTop(), 17);
    position()->setScrollPosition(150);
    EXPECT_EQ(thumbRootTop(), 26 + 17);
    bar->setRunMode(RunModeReboot);
    EXPECT_EQ(parent->numChildren(), 0);
}

TEST_F(ScrollBar, PositionsAreClampedAndTheOverrideReplacesTheMinimum)
{
    start();
    position()->setScrollPosition(1000);
    EXPECT_EQ(position()->scrollPosition(), 300);
    position()->setScrollPosition(-4);
    EXPECT_EQ(position()->scrollPosition(), 0);
    bar->guiElementScrollBar()->setMinimumScrollPosition(10);
    position()->setScrollPosition(5);
    EXPECT_EQ(position()->scrollPosition(), 10);
    user.changes.clear();
    position()->setScrollPosition(10);  // no change, no news
    EXPECT_TRUE(user.changes.empty());
    EXPECT_EQ(scrollable.positions.back(), 10);
}

TEST_F(ScrollBar, BarSitsBesideOrOutsideTheParent)
{
    start();
    struct Case
    {
        int side;
        bool shown;
        int x;
    } cases[] = {{2, true, 99}, {2, false, 120}, {1, true, 0}, {1, false, -19}};
    for (const Case& c : cases) {
        position()->setScrollBarShown(c.shown);
        bar->guiElementScrollBar()->setSide(c.side);
        EXPECT_EQ(barX(), c.x) << c.side << " " << c.shown;
        EXPECT_EQ(bar->scrollBarWidth(), c.shown ? 19 : 0);
        const int buttonState = parent->widgit()->child(0)->child(0)->state();
        EXPECT_EQ(buttonState, c.shown ? 0 : 2);
    }
}

TEST_F(ScrollBar, HeldArrowRepeatsAfterFourTenthsThenEveryTenth)
{
    start();
    position()->setScrollPosition(10);
    user.changes.clear();
    send(UiEventBuilder::press(105, 8));
    EXPECT_EQ(user.changes, (std::vector<int>{8}));
    EXPECT_EQ(parent->widgit()->child(0)->child(0)->state(), 1);
    ASSERT_NE(focus.mouseFocus(), nullptr);
    vq.advance(0.39);
    EXPECT_EQ(user.changes, (std::vector<int>{8}));
    vq.advance(0.01);
    EXPECT_EQ(user.changes, (std::vector<int>{8, 6}));
    vq.advance(0.1);
    vq.advance(0.1);
    vq.advance(0.1);
    EXPECT_EQ(user.changes, (std::vector<int>{8, 6, 4, 2, 0}));
    // at the minimum the position stays and nobody is told again
    vq.advance(0.1);
    vq.advance(0.1);
    EXPECT_EQ(user.changes, (std::vector<int>{8, 6, 4, 2, 0}));
    send(UiEventBuilder::release(105, 8));
    EXPECT_EQ(parent->widgit()->child(0)->child(0)->state(), 0);
    EXPECT_EQ(focus.mouseFocus(), nullptr);
    // one pending event at most, none after the release
    EXPECT_TRUE(vq.queue()->isEmpty());
}

TEST_F(ScrollBar, DownArrowStepsByTheLineStep)
{
    start();
    bar->guiElementScrollBar()->setLineStep(7);
    send(UiEventBuilder::press(105, 90));
    EXPECT_EQ(position()->scrollPosition(), 7);
    EXPECT_EQ(parent->widgit()->child(0)->child(1)->state(), 1);
    vq.advance(0.4);
    EXPECT_EQ(position()->scrollPosition(), 14);
    send(UiEventBuilder::release(105, 90));
    vq.advance(1.0);
    EXPECT_EQ(position()->scrollPosition(), 14);
}

TEST_F(ScrollBar, HeldTrackPagesByTheBarHeightWhileThePointerMoves)
{
    start();
    send(UiEventBuilder::press(105, 80));  // below the thumb at 17..33
    EXPECT_EQ(position()->scrollPosition(), 100);
    send(UiEventBuilder::move(105, 81));  // thumb now at 34..50: still below
    EXPECT_EQ(position()->scrollPosition(), 200);
    send(UiEventBuilder::release(105, 81));
    send(UiEventBuilder::press(105, 20));  // above the thumb
    EXPECT_EQ(position()->scrollPosition(), 100);
    send(UiEventBuilder::release(105, 20));
    EXPECT_TRUE(vq.queue()->isEmpty());
}

TEST_F(ScrollBar, FocusLossPutsTheButtonBackAndStopsTheRepeat)
{
    start();
    position()->setScrollPosition(100);
    send(UiEventBuilder::press(105, 8));
    EXPECT_EQ(position()->scrollPosition(), 98);
    OtherHolder other;
    focus.setMouseFocus(&other);
    EXPECT_EQ(parent->widgit()->child(0)->child(0)->state(), 0);
    vq.advance(2.0);
    EXPECT_EQ(position()->scrollPosition(), 98);
    // the next press is the arrow's again, not the track's
    send(UiEventBuilder::press(105, 8));
    EXPECT_EQ(position()->scrollPosition(), 96);
    send(UiEventBuilder::release(105, 8));
}

TEST_F(ScrollBar, DraggingTheThumbKeepsItUnderThePointerWithAMinimum)
{
    user.min = 100;
    start();
    position()->setScrollPosition(200);
    ASSERT_EQ(thumbRootTop(), 23 + 17);  // 100 / 300 * 70 = 23.3
    send(UiEventBuilder::press(105, 45));
    EXPECT_EQ(parent->widgit()->child(0)->child(2)->state(), 1);
    send(UiEventBuilder::move(105, 52));  // 7 pixels down: (23 + 7) / 70 * 300 + 100
    EXPECT_EQ(position()->scrollPosition(), 228);
    send(UiEventBuilder::release(105, 52));
    EXPECT_EQ(parent->widgit()->child(0)->child(2)->state(), 0);
}

// The arrows' six pictures are one colour each: normal, pressed and disabled for each button.
TEST_F(ScrollBar, DrawsTheTrackThumbBorderAndTheArrowsLayers)
{
    const char* names[6] = {"UpArrow", "UpArrow-down", "UpArrow-disabled", "DownArrow", "DownArrow-down",
                            "DownArrow-disabled"};
    const u32 colors[6] = {0xFF0000, 0x00FF00, 0x808080, 0x0000FF, 0xFFFF00, 0x404040};
    for (int i = 0; i < 6; ++i)
        assets.fs.putFile(u"/resources/GuiElement/" + std::u16string(names[i], names[i] + std::strlen(names[i])) + u".png",
                          SolidPng(15, 15, static_cast<u8>(colors[i] >> 16), static_cast<u8>(colors[i] >> 8),
                                   static_cast<u8>(colors[i])));
    start();
    PoGraster* page = NewGraster(120, 100, GraFormatRgba, StringIdNull);
    RasterMap m(GraFormatRgba);
    auto draw = [&] {
        WidgitRect clip{0, 0, 120, 100};
        parent->widgit()->render(&page->desc(), &clip, 0);
    };
    auto at = [&](int x, int y) { return RasterMap::read(page->desc(), x, y); };
    auto rgb = [&](u32 c) { return m.rawOf(GraRgbToRgba(c)); };
    draw();
    EXPECT_EQ(at(108, 70), rgb(0xEDEDED));  // track
    EXPECT_EQ(at(108, 25), rgb(0xD6D3CE));  // inside the thumb
    EXPECT_EQ(at(50, 50), rgb(0xFFFFFF));   // the parent beside the bar
    EXPECT_NE(at(99, 50), rgb(0xEDEDED));   // the bar's border
    EXPECT_EQ(at(108, 8), rgb(0xFF0000));   // up arrow
    EXPECT_EQ(at(108, 92), rgb(0x0000FF));  // down arrow
    if (const char* dir = std::getenv("ZAMTA_SHOT_DIR"))
        ImageCompare::WritePng(std::string(dir) + "/scrollbar.png", 120, 100, ImageCompare::ToRgb(page->desc()));
    send(UiEventBuilder::press(105, 8));
    draw();
    EXPECT_EQ(at(108, 8), rgb(0x00FF00));
    send(UiEventBuilder::release(105, 8));
    send(UiEventBuilder::press(105, 90));
    draw();
    EXPECT_EQ(at(108, 92), rgb(0xFFFF00));
    send(UiEventBuilder::release(105, 90));
    bar->guiElementScrollBar()->setSide(1);
    position()->setScrollBarShown(false);
    position()->setScrollBarShown(true);
    draw();
    EXPECT_EQ(at(8, 8), rgb(0xFF0000));
    EXPECT_EQ(at(108, 8), rgb(0xFFFFFF));
    page->deleteMe();
}

}  // namespace
