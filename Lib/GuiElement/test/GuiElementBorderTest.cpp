// Element borders and the resize box.
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementResizeBox.h"
#include "TestLogCapture.h"
#include "Wig/GraContainerWidgit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The sides in the order left, right, top, bottom. The outline border's setThickness takes top,
// left, bottom, right instead, so expected values must be reordered.
struct Thickness
{
    int left, right, top, bottom;
    bool operator==(const Thickness&) const = default;
};

// Gives each test a running border constructor that works on a bare widgit. The surface has to
// outlive the constructor, which holds it as its target, so TearDown stops and deletes the
// constructor first.
class BorderConstructor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface = NewGraContainerWidgit();
        borders = NewGuiElementBorderConstructor();
        borders->setTargetWidgit(surface->widgit());
        borders->setRunMode(RunModeOperating);
        face = borders->guiElementBorderConstructor();
    }
    void TearDown() override
    {
        borders->setRunMode(RunModeReboot);
        borders->deleteMe();
        surface->deleteMe();
    }
    Thickness thickness()
    {
        return {borders->leftThickness(), borders->rightThickness(), borders->topThickness(),
                borders->bottomThickness()};
    }

    PoGraContainerWidgit* surface = nullptr;
    PoGuiElementBorderConstructor* borders = nullptr;
    PixGuiElementBorderConstructor* face = nullptr;
};

TEST_F(BorderConstructor, OutlineThicknessOrderShrinksTheInnerArea)
{
    EXPECT_EQ(thickness(), (Thickness{0, 0, 0, 0}));
    EXPECT_EQ(surface->widgit()->border(), nullptr);
    // A raised border goes in first so that creating the outline below is tested as a replacement
    // of an installed border and not as a first installation.
    ASSERT_NE(face->createNewRaisedBorder(), nullptr);
    EXPECT_NE(surface->widgit()->border(), nullptr);
    borders->setNeedsRedraw(false);

    PixGuiElementOutlineBorder* outline = face->createNewOutlineBorder();
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(borders->needsRedraw());
    // Cleared again because creating the border had already set the flag; the next check then
    // shows that setThickness sets it by itself.
    borders->setNeedsRedraw(false);
    outline->setThickness(1, 2, 3, 4);
    EXPECT_TRUE(borders->needsRedraw());
    // Top 1, left 2, bottom 3, right 4.
    EXPECT_EQ(thickness(), (Thickness{2, 4, 1, 3}));
    // The inner width is 50 - 2 - 4 = 44 and the inner height 30 - 1 - 3 = 26. The sums are
    // checked from the constructor's thicknesses and again on the installed border, so the two
    // cannot drift apart.
    const int width = 50, height = 30;
    borders->setSize(width, height);
    EXPECT_EQ(width - borders->leftThickness() - borders->rightThickness(), 44);
    EXPECT_EQ(height - borders->topThickness() - borders->bottomThickness(), 26);
    EXPECT_EQ(surface->widgit()->border()->innerWidth(), 44);
    EXPECT_EQ(surface->widgit()->border()->innerHeight(), 26);

    face->removeBorder();
    EXPECT_EQ(surface->widgit()->border(), nullptr);
    EXPECT_EQ(thickness(), (Thickness{0, 0, 0, 0}));
}

// Compares the reported thicknesses with the insets of the border really installed, so the test
// holds no bevel sizes of its own. Each kind replaces the one before it, with no removal in
// between.
TEST_F(BorderConstructor, BevelKindsReportTheirSides)
{
    struct Case
    {
        const char* kind;
        void (*make)(PixGuiElementBorderConstructor*);
    } cases[] = {
        {"raised", [](PixGuiElementBorderConstructor* f) { f->createNewRaisedBorder(); }},
        {"thin raised", [](PixGuiElementBorderConstructor* f) { f->createNewThinRaisedBorder(); }},
        {"ridge", [](PixGuiElementBorderConstructor* f) { f->createNewRidgeBorder(); }},
        {"sunken", [](PixGuiElementBorderConstructor* f) { f->createNewSunkenBorder(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        c.make(face);
        PiWidgitBorder* installed = surface->widgit()->border();
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(thickness(), (Thickness{installed->leftInset(), installed->rightInset(), installed->topInset(),
                                          installed->bottomInset()}));
        // Guards against both sides agreeing on zero, which the comparison above would accept.
        EXPECT_GT(borders->leftThickness(), 0);
    }
}

// The pointers returned for the outline and raised kinds are used after those borders have been
// replaced or removed. The test relies on them staying callable as long as the constructor lives.
TEST_F(BorderConstructor, SlotsOfAKindNotInstalledDoNothingAndLogOnce)
{
    TestLogCapture log;
    PixGuiElementOutlineBorder* outline = face->createNewOutlineBorder();
    PixGuiElementRaisedBorder* raised = face->createNewRaisedBorder();  // the outline is gone
    outline->setThickness(5, 5, 5, 5);
    outline->setGuiElementOutlineBorderRunMode(RunModeOperating);
    face->removeBorder();
    const int shades[6] = {1, 2, 3, 4, 5, 6};
    raised->setBorderColors(shades);
    raised->setGuiElementRaisedBorderRunMode(RunModeOperating);
    EXPECT_EQ(thickness(), (Thickness{0, 0, 0, 0}));
    EXPECT_EQ(log.count(u"no outline border installed"), 1);
    // The shorter text also has to be counted once, so the four calls on absent borders together
    // log a single message with this wording.
    EXPECT_EQ(log.count(u"border installed"), 1);
}

TEST_F(BorderConstructor, RebootRestoresDefaults)
{
    face->createNewSunkenBorder();
    borders->setNeedsRedraw(false);
    // The flag was cleared just before, so finding it set afterwards shows that the reboot itself
    // asks for a redraw.
    borders->setRunMode(RunModeReboot);
    EXPECT_EQ(surface->widgit()->border(), nullptr);
    EXPECT_TRUE(borders->needsRedraw());
    borders->setRunMode(RunModeOperating);
    face->createNewOutlineBorder()->setThickness(1, 1, 1, 1);
    // 10 less 1 on the left and 1 on the right leaves 8.
    EXPECT_EQ(surface->widgit()->border()->innerWidth(), 8);  // the default size is 10 by 10
}

// Records the requested changes without resizing anything, so parent and box stay where they are
// during a drag.
struct RecordingTarget final : PixGuiElementResizeTarget
{
    void resizeBy(int dx, int dy) override { calls.push_back({dx, dy}); }
    std::vector<std::pair<int, int>> calls;
};

// The box is attached to its parent and target but not started, which lets a test choose size and
// anchoring before it sets the run mode. TearDown deletes the box before the parent that lists it.
class ResizeBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent = NewGraContainerWidgit();
        parent->setWidth(100);
        parent->setHeight(60);
        parent->setContainer(&root);
        parent->setRunMode(RunModeOperating);
        box = NewGuiElementResizeBox();
        box->setParentGraContainerWidgit(parent);
        box->setResizeTarget(&target);
    }
    void TearDown() override
    {
        box->deleteMe();
        parent->deleteMe();
    }
    void position(int index, int* x, int* y) { parent->widgit()->childPosition(index, x, y); }
    // Sends one press, one move and one release, so a drag is expected to give a single resizeBy
    // call.
    void drag(int fromX, int fromY, int toX, int toY)
    {
        UiEvent e = UiEventBuilder::press(fromX, fromY);
        box->uiEventSink()->onUiEvent(e);
        e = UiEventBuilder::move(toX, toY);
        box->uiEventSink()->onUiEvent(e);
        e = UiEventBuilder::release(toX, toY);
        box->uiEventSink()->onUiEvent(e);
    }

    RecordingWidgitContainer root;
    PoGraContainerWidgit* parent = nullptr;
    PoGuiElementResizeBox* box = nullptr;
    RecordingTarget target;
};

TEST_F(ResizeBox, WindowBoxSitsAtTwoTwoWithSixteenPixels)
{
    box->setRunMode(RunModeOperating);
    ASSERT_EQ(parent->numChildren(), 1);
    EXPECT_EQ(parent->widgit()->child(0), box->myWidgit());
    int x = -1, y = -1;
    position(0, &x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(box->myWidgit()->width(), 16);
    EXPECT_EQ(box->myWidgit()->height(), 16);

    // The pointer moves by (10, 5) and the target is asked for (-10, -5): with the box at the top
    // left, pulling it inwards makes the window smaller.
    drag(10, 10, 20, 15);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0], std::make_pair(-10, -5));
    // Motion after the release resizes nothing.
    UiEvent e = UiEventBuilder::move(40, 40);
    box->uiEventSink()->onUiEvent(e);
    EXPECT_EQ(target.calls.size(), 1u);
}

// The box sits flush in the bottom right corner: 100 - 8 = 92 and 60 - 8 = 52. Here the drag is
// passed on with its own sign, so moving by (10, 5) grows the parent to 110 by 65 and the box has
// to follow to (102, 57).
TEST_F(ResizeBox, AnchoredBoxFollowsTheParentsCorner)
{
    struct Grow final : PixGuiElementResizeTarget
    {
        PoGraContainerWidgit* parent;
        std::vector<std::pair<int, int>> calls;
        void resizeBy(int dx, int dy) override
        {
            // Resizes the parent from inside the callback, so the box must cope with its parent
            // changing in the middle of a drag.
            calls.push_back({dx, dy});
            parent->setWidth(parent->widgit()->width() + dx);
            parent->setHeight(parent->widgit()->height() + dy);
        }
    } grow;
    grow.parent = parent;
    box->setResizeTarget(&grow);
    box->setBoxSize(8);
    box->setAnchoredBottomRight(true);
    box->setRunMode(RunModeOperating);
    int x = -1, y = -1;
    position(0, &x, &y);
    EXPECT_EQ(x, 92);
    EXPECT_EQ(y, 52);
    drag(95, 55, 105, 60);
    ASSERT_EQ(grow.calls.size(), 1u);
    EXPECT_EQ(grow.calls[0], std::make_pair(10, 5));
    position(0, &x, &y);
    EXPECT_EQ(x, 102);
    EXPECT_EQ(y, 57);
    EXPECT_EQ(box->myWidgit()->width(), 8);
}

TEST_F(ResizeBox, DetachingKeepsLaterChildren)
{
    PoGraContainerWidgit* first = NewGraContainerWidgit();
    PoGraContainerWidgit* later = NewGraContainerWidgit();
    parent->setNumChildren(1);
    parent->setChild(first->widgit(), 0);
    // Starting appends the box after the existing child, at index 1; the later child then goes to
    // index 2.
    box->setRunMode(RunModeOperating);
    parent->setNumChildren(3);
    parent->setChild(later->widgit(), 2);

    // The slot is emptied but not closed up, because removing it would shift the later child from
    // index 2 to 1.
    box->setRunMode(RunModeReboot);
    EXPECT_EQ(parent->numChildren(), 3);
    EXPECT_EQ(parent->widgit()->child(0), first->widgit());
    EXPECT_EQ(parent->widgit()->child(1), nullptr);
    EXPECT_EQ(parent->widgit()->child(2), later->widgit());

    // As the last child the box takes the count down with it.
    parent->setNumChildren(1);
    box->setRunMode(RunModeOperating);
    EXPECT_EQ(parent->numChildren(), 2);
    box->setRunMode(RunModeReboot);
    EXPECT_EQ(parent->numChildren(), 1);
    box->setRunMode(RunModeReboot);  // never started again: nothing changes
    EXPECT_EQ(parent->numChildren(), 1);
    first->deleteMe();
    later->deleteMe();
}

TEST_F(ResizeBox, HidingAsksTheParentsListenerToRepaint)
{
    box->setRunMode(RunModeOperating);
    // Forgets the calls made during start-up, so that whatever is recorded next comes from hiding
    // the box.
    root.calls.clear();
    box->setVisible(false);
    EXPECT_FALSE(box->myWidgit()->visible());
    EXPECT_FALSE(root.calls.empty());
}

}  // namespace
