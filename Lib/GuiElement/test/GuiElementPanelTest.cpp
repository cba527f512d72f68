// The panel: scroll extent from its children, the scroll bar shown and hidden by it, the inner
// width beside the bar, resizing with its floor, and hit testing of the bar strip and children.
#include "Gui/FakeFocusDistributor.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementPanel1.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElement/GuiElementResizeBox.h"
#include "GuiElementTestAssets.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

// A null presence gives a null sink, so the lookup itself can take the result of a missed hit
// test. The static_cast does no checking: the interface name and the type cast to have to be
// changed together.
PiUiEventSink* SinkOf(PiUiPresence* presence)
{
    return presence != nullptr ? static_cast<PiUiEventSink*>(presence->getInterface(GuiElementEventSinkName(), 0))
                               : nullptr;
}

class Panel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The listener, focus distributor, assets, queue and run mode are all given to the helper
        // before the panel is created, so the tests begin with a panel made under a helper that is
        // already operating.
        helper = NewGuiElementContainerHelper1();
        helper->setParentWidgitListener(&root);
        helper->setUiFocusDistributor(&focus);
        helper->setGraAssetManager(assets.assets());
        helper->setEventQueue(vq.queue());
        helper->setRunMode(RunModeOperating);
        panel = helper->guiElementContainerHelper()->guiElementConstructor()->createNewPanelElement();
        ASSERT_NE(panel, nullptr);
        // The id has to be set before the lookup below, which finds the panel in the container by
        // that id. A failed ASSERT here skips the test body, though TearDown still runs.
        panel->guiElementBasicAttributes()->setElementId(u"panel");
        attributes = helper->guiElementContainerHelper()->guiElementContainer()->getElement(u"panel");
        ASSERT_NE(attributes, nullptr);
    }
    // Runs before the fixture's members are destroyed, so root, focus, assets and vq outlive the
    // helper that was pointed at them.
    void TearDown() override { helper->deleteMe(); }
    // A picture child of the panel at (x, y), w by h.
    PiGuiElementPicture* child(int x, int y, int w, int h)
    {
        // The panel's own constructor makes the picture, not the helper's, so x and y count from
        // the panel's corner.
        PiGuiElementPicture* p = panel->guiElementConstructor()->createNewPictureElement();
        p->guiElementBasicAttributes()->setWidth(w);
        p->guiElementBasicAttributes()->setHeight(h);
        p->guiElementBasicAttributes()->setPosition(x, y);
        return p;
    }
    // Null when the panel does not implement the scroller interface, which the first test asserts
    // before using it.
    PiGuiElementScrollerUser* extent() { return dynamic_cast<PiGuiElementScrollerUser*>(panel); }
    // The first child of the panel's widgit is the area beside the bar. It is fetched anew on each
    // call, so a size change is seen at once.
    PiWidgit* inner() { return attributes->myWidgit()->child(0); }

    RecordingWidgitContainer root;
    FakeFocusDistributor focus;
    GuiElementTestAssets assets;
    VirtualQueue vq;
    PoGuiElementContainerHelper1* helper = nullptr;
    PiGuiElementPanel* panel = nullptr;
    PiGuiElementUiWidgitAttributes* attributes = nullptr;
};

TEST_F(Panel, ChildrenSetTheScrollExtentAndTheBarFollowsIt)
{
    PiGuiElementBasicAttributes* b = panel->guiElementBasicAttributes();
    b->setWidth(100);
    b->setHeight(60);
    ASSERT_NE(extent(), nullptr);
    EXPECT_EQ(extent()->maximumScrollPosition(), 0);
    EXPECT_EQ(extent()->minimumScrollPosition(), 0);
    EXPECT_EQ(panel->verticalScrollPosition(), nullptr);  // no bar yet: nothing rather than a crash
    panel->updateScrollBar();                              // without a bar nothing happens
    // The two pictures span 0 to 30 and 50 to 90, so the content ends at 90. The gap between them
    // does not matter, only the lowest bottom edge.
    child(0, 0, 20, 30);
    child(0, 50, 20, 40);
    EXPECT_EQ(extent()->maximumScrollPosition(), 30);  // 90 - 60
    EXPECT_EQ(extent()->minimumScrollPosition(), 0);
    PiGuiElementScrollBar* bar = panel->guiElementScrollerControllerVertical()->createScrollBar();
    ASSERT_NE(bar, nullptr);
    panel->updateScrollBar();
    EXPECT_TRUE(panel->verticalScrollPosition()->scrollBarShown());
    // At 100 the panel is taller than the content's 90. No updateScrollBar call follows, so
    // setHeight has to hide the bar by itself.
    b->setHeight(100);
    EXPECT_FALSE(panel->verticalScrollPosition()->scrollBarShown());
    // The panel scrolls vertically only: callers get null for the horizontal controller and
    // position and for a scroll wheel, and must check before using them.
    EXPECT_EQ(panel->guiElementScrollerControllerHorizontal(), nullptr);
    EXPECT_EQ(panel->horizontalScrollPosition(), nullptr);
    EXPECT_EQ(panel->guiElementScrollerControllerVertical()->createScrollWheel(), nullptr);
}

TEST_F(Panel, ATallChildAloneAndAChildBelowTheTop)
{
    PiGuiElementBasicAttributes* b = panel->guiElementBasicAttributes();
    b->setWidth(100);
    b->setHeight(60);
    // This child runs from 20 to 100. The maximum is its bottom edge less the panel height, and
    // the minimum is its top edge, since nothing starts higher.
    child(0, 20, 20, 80);
    EXPECT_EQ(extent()->maximumScrollPosition(), 40);  // 100 - 60
    EXPECT_EQ(extent()->minimumScrollPosition(), 20);
    panel->guiElementScrollerControllerVertical()->createScrollBar();
    panel->updateScrollBar();
    EXPECT_TRUE(panel->verticalScrollPosition()->scrollBarShown());
    // scrolling stays within 20 to 40
    panel->verticalScrollPosition()->setScrollPosition(0);
    EXPECT_EQ(panel->verticalScrollPosition()->scrollPosition(), 20);
    panel->verticalScrollPosition()->setScrollPosition(100);
    EXPECT_EQ(panel->verticalScrollPosition()->scrollPosition(), 40);
}

TEST_F(Panel, InnerWidthLeavesRoomForTheBar)
{
    PiGuiElementBasicAttributes* b = panel->guiElementBasicAttributes();
    b->setHeight(60);
    b->setWidth(200);
    EXPECT_EQ(inner()->width(), 200);
    panel->guiElementScrollerControllerVertical()->createScrollBar();
    // The same width is set again after the bar is made, and once more after it is removed, so the
    // inner width is read after a fresh layout. The bar takes 19 of the 200, leaving 181.
    b->setWidth(200);
    EXPECT_EQ(inner()->width(), 181);
    panel->guiElementScrollerControllerVertical()->removeScroller();
    b->setWidth(200);
    EXPECT_EQ(inner()->width(), 200);
}

TEST_F(Panel, ResizingStopsAtFive)
{
    auto* target = dynamic_cast<PixGuiElementResizeTarget*>(panel);
    ASSERT_NE(target, nullptr);
    // 10 - 20 would be -10, so both sides stop at 5.
    target->resizeBy(-20, -20);  // from 10 by 10
    EXPECT_EQ(inner()->width(), 5);
    EXPECT_EQ(inner()->height(), 5);
    // The next change counts from the clamped 5, not from -10: 5 + 7 = 12 and 5 + 3 = 8.
    target->resizeBy(7, 3);
    EXPECT_EQ(inner()->width(), 12);
    EXPECT_EQ(inner()->height(), 8);
}

TEST_F(Panel, HitsGoToTheBarStripThenChildrenLatestFirstEvenWhenNotInteractable)
{
    PiGuiElementBasicAttributes* b = panel->guiElementBasicAttributes();
    // Hit points are in the parent's coordinates, so with the panel at (10, 10) each point below
    // is 10 more than its place in the panel. The panel covers 10 to 110 across and 10 to 70 down.
    b->setPosition(10, 10);
    b->setWidth(100);
    b->setHeight(60);
    child(0, 0, 50, 30);
    PiGuiElementPicture* top = child(20, 0, 50, 30);
    child(0, 50, 20, 40);
    top->guiElementBasicAttributes()->setTooltipText(u"top");
    EXPECT_EQ(attributes->nearestUiPresence(5, 5), nullptr);  // outside
    // In the panel this is (90, 35), where no picture lies, so the panel itself answers. Its
    // presence is kept to compare the later hits with.
    PiUiPresence* own = attributes->nearestUiPresence(100, 45);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->getInterface(GuiElementTooltipGeneratorName(), 0), nullptr);
    // the later picture covers the earlier one where they overlap
    PiUiPresence* hit = attributes->nearestUiPresence(35, 15);
    // The point is (25, 5) in the panel, inside both the first picture (0 to 50) and the second
    // (20 to 70). The tooltip text tells which of them answered.
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(hit, own);
    auto* tooltip = static_cast<PixTooltipGenerator*>(hit->getInterface(GuiElementTooltipGeneratorName(), 0));
    ASSERT_NE(tooltip, nullptr);
    double delay = 0;
    EXPECT_EQ(std::u16string(tooltip->tooltipText(nullptr, nullptr, &delay, 0, 0)), u"top");
    // a non-interactable child still answers
    panel->guiElementConstructor()->guiElementContainer()->resetReverseScan();
    // After the reset, the reverse scan starts at the child made last, the picture at (0, 50). The
    // hit at (15, 65) is (5, 55) in the panel and lies on that picture alone.
    PiGuiElementUiWidgitAttributes* latest = panel->guiElementConstructor()->guiElementContainer()->getPrevious();
    latest->setInteractable(false);
    EXPECT_NE(attributes->nearestUiPresence(15, 65), own);
    // the bar's strip, once the bar shows
    panel->guiElementScrollerControllerVertical()->createScrollBar();
    panel->updateScrollBar();
    // At 95 across in the panel, this falls in the rightmost 19 that the bar takes. The content's
    // 90 against a height of 60 is what makes the bar show.
    PiUiPresence* strip = attributes->nearestUiPresence(105, 45);
    EXPECT_NE(strip, own);
    UiEvent press = UiEventBuilder::press(100, 62), release = UiEventBuilder::release(100, 62);
    SinkOf(strip)->onUiEvent(press);  // the down arrow
    SinkOf(strip)->onUiEvent(release);
    // One press and release on the arrow moves the position by 2, within a scroll range of 0 to
    // 30.
    EXPECT_EQ(panel->verticalScrollPosition()->scrollPosition(), 2);
}

}  // namespace
