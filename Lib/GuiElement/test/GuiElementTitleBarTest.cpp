// The title bar: its buttons' layout, dragging by the grab point, focus loss, the buttons'
// releases (hidden ones swallowed), events passed on, and how it looks.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementTitleBar1.h"
#include "Gra/Graster.h"
#include "TestLogCapture.h"
#include "Wig/GraContainerWidgit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window that moves the root origin of its frame when dragged.
struct Window final : PixGuiWindowTitleBarUser
{
    // Keeps a reference, not a copy, because moveBy has to shift the same root that the frame
    // lives in; the root must therefore outlive the window.
    explicit Window(RecordingWidgitContainer& r) : root(r) {}
    bool minimized() override { return isMinimized; }
    void setMinimized(bool m) override
    {
        // The flag is stored as well as logged, since minimized() reports it back: two clicks in a
        // row give setMinimized 1 and then setMinimized 0.
        isMinimized = m;
        calls.push_back(std::string("setMinimized ") + (m ? "1" : "0"));
    }
    void requestClose() override { calls.push_back("requestClose"); }
    void moveBy(int dx, int dy) override
    {
        calls.push_back("moveBy " + std::to_string(dx) + "," + std::to_string(dy));
        // With the root shifted, the next move event is measured against the bar's new place, so
        // it reports just the further distance.
        root.originX += dx;
        root.originY += dy;
    }
    void setSize(int, int) override {}
    RecordingWidgitContainer& root;
    bool isMinimized = false;
    std::vector<std::string> calls;
};

class TitleBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A root away from zero keeps root and bar coordinates apart: the point (150, 55) is (50,
        // 5) in the bar.
        root.originX = 100;
        root.originY = 50;
        frame = NewGraContainerWidgit();
        frame->setContainer(&root);
        frame->setWidth(200);
        frame->setHeight(100);
        frame->setNumChildren(1);
        bar = NewGuiElementTitleBar1(&window);
        bar->setUiFocusDistributor(&focus);
        bar->setParentWidgit(frame);
        frame->setChild(bar->titleWidgit(), 0);
        bar->setWidth(200);
        bar->setRunMode(3);
        bar->titleBar()->setTitleText(u"Chat");
    }
    void TearDown() override
    {
        // Frame and bar are raw pointers that the fixture's own destruction would not free.
        bar->deleteMe();
        frame->deleteMe();
    }
    // Takes the event by value, which gives the sink a named object to bind to even when the
    // caller passes a temporary from the builder.
    void send(UiEvent e) { bar->uiEventSink()->onUiEvent(e); }
    std::vector<int> at(int index)
    {
        // Child 0 is the close button and child 1 the minimise button. The -1 start values match
        // no expected place, so a position left unset fails the comparison.
        int x = -1, y = -1;
        bar->titleWidgit()->childPosition(index, &x, &y);
        return {x, y};
    }
    int passedOn() const
    {
        int n = 0;
        // With start position 0, rfind can match nowhere but at the beginning of the entry, so
        // other recorded calls are not counted.
        for (const std::string& c : focus.calls)
            n += c.rfind("passOn(", 0) == 0;
        return n;
    }

    // Members are built in this order and destroyed in reverse, so root exists before the window
    // that refers to it.
    GridFontModule grid;
    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    Window window{root};
    PoGraContainerWidgit* frame = nullptr;
    PoGuiElementTitleBar1* bar = nullptr;
};

// The expected places fit x = width - 2 * margin - 16: 200 - 6 - 16 = 178 and 300 - 10 - 16 = 274.
// The minimise button stands 16 further left while the close button shows.
TEST_F(TitleBar, ButtonsSitAtTheRightAndMinimiseTakesAHiddenCloseButtonsPlace)
{
    struct Case
    {
        int width, margin;
        bool closeVisible;
        std::vector<int> close, minimize;
    };
    const Case cases[] = {
        {200, 3, true, {178, 2}, {162, 2}},
        {200, 3, false, {178, 2}, {178, 2}},
        {300, 5, true, {274, 2}, {258, 2}},
    };
    for (const Case& c : cases) {
        bar->setWidth(c.width);
        bar->setButtonMargin(c.margin);
        bar->titleBar()->setCloseButtonVisible(c.closeVisible);
        EXPECT_EQ(c.close, at(0));
        EXPECT_EQ(c.minimize, at(1));
        EXPECT_EQ(c.closeVisible, bar->closeWidgit()->visible());
    }
    EXPECT_EQ(18, bar->titleBar()->titleBarHeight());
    EXPECT_EQ(18, bar->titleWidgit()->height());
}

// The root starts at (100, 50). The move to (160, 70) shifts it by 10,15 to (110, 65), which puts
// the grab point under the pointer again, so the move to (170, 70) adds just 10,0.
TEST_F(TitleBar, DraggingKeepsTheGrabPointUnderThePointer)
{
    TestLogCapture log(u"Gui");
    send(UiEventBuilder::press(150, 55));  // (50, 5) in the bar
    EXPECT_EQ(1, log.count(u"GuiElementTitleBar1::onUiEvent - setting mouse focus with ("));
    EXPECT_NE(nullptr, focus.mouseFocus());
    send(UiEventBuilder::move(160, 70));
    send(UiEventBuilder::move(170, 70));
    // A move over no distance still reaches the window, as moveBy 0,0.
    send(UiEventBuilder::move(170, 70));
    send(UiEventBuilder::release(170, 70));
    EXPECT_EQ(nullptr, focus.mouseFocus());
    // The release has ended the drag, so this far move must leave no entry.
    send(UiEventBuilder::move(300, 300));
    EXPECT_EQ((std::vector<std::string>{"moveBy 10,15", "moveBy 10,0", "moveBy 0,0"}), window.calls);
    EXPECT_EQ(0, passedOn());
}

TEST_F(TitleBar, LosingTheMouseFocusEndsADrag)
{
    send(UiEventBuilder::press(150, 55));
    send(UiEventBuilder::move(155, 55));
    focus.setMouseFocus(nullptr);  // taken away: the bar is told
    send(UiEventBuilder::move(190, 80));
    EXPECT_EQ((std::vector<std::string>{"moveBy 5,0"}), window.calls);
}

TEST_F(TitleBar, ButtonReleasesAndWhatIsPassedOn)
{
    // Close at (178, 2) and minimise at (162, 2) in the bar: root + (100, 50).
    send(UiEventBuilder::press(280, 55));
    // (180, 5) in the bar, inside the close button. The press before it records nothing: the
    // button acts on its release.
    send(UiEventBuilder::release(280, 55));
    send(UiEventBuilder::release(265, 55));
    // The same spot again, (165, 5) in the bar: the window now reports itself minimised, so the
    // second release restores it.
    send(UiEventBuilder::release(265, 55));
    EXPECT_EQ((std::vector<std::string>{"requestClose", "setMinimized 1", "setMinimized 0"}), window.calls);

    // Hidden, the close button takes nothing; the release is not passed on either.
    window.calls.clear();
    bar->titleBar()->setCloseButtonVisible(false);
    bar->titleBar()->setMinimizeButtonVisible(false);
    send(UiEventBuilder::release(280, 55));
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(0, passedOn());
    // The minimise button now sits where the close button was.
    bar->titleBar()->setMinimizeButtonVisible(true);
    // The pair of releases above left the window restored, hence 1 here and not 0.
    send(UiEventBuilder::release(280, 55));
    EXPECT_EQ((std::vector<std::string>{"setMinimized 1"}), window.calls);

    // Buttons outside the bar and other event types go on; a character does not.
    send(UiEventBuilder::press(150, 90));
    send(UiEventBuilder::key(65));
    send(UiEventBuilder::character(u'a'));
    // The press at (150, 90) is 40 below the bar's top, past its height of 18. The whole record is
    // compared, so the character left no call at all.
    EXPECT_EQ((std::vector<std::string>{"passOn(7)", "passOn(1)"}), focus.calls);
}

TEST_F(TitleBar, WhiteTitleOnDarkBlueCutToThirtyOneUnits)
{
    bar->titleBar()->setTitleText(u"0123456789012345678901234567890123456789");
    // Of the 40 units given, 31 stay: three full runs of ten digits and one more 0.
    EXPECT_EQ(std::u16string(u"0123456789012345678901234567890"), bar->titleBar()->titleText());
    bar->titleBar()->setTitleText(u"AB");
    PoGraster* raster = NewGraster(200, 18, GraFormatRgba, StringIdNull);
    WidgitRect clip{0, 0, 200, 18};
    bar->titleWidgit()->render(&raster->desc(), &clip, 0);
    auto rgb = [&](int x, int y) {
        const u8* p = raster->desc().pixel(x, y);
        return u32(p[0]) << 16 | u32(p[1]) << 8 | u32(p[2]);
    };
    EXPECT_EQ(0x000080u, rgb(5, 5));
    EXPECT_EQ(0x000000u, rgb(5, 17));  // the bottom line of the outline
    // Alignment 3 centres the 8-pixel text: cells at x 96 and 100.
    EXPECT_EQ(0xFFFFFFu, rgb(97, 3));
    // (200 - 8) / 2 = 96 is where the text begins, so x 94 still shows the background.
    EXPECT_EQ(0x000080u, rgb(94, 3));
    raster->deleteMe();
}

}  // namespace
