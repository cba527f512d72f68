// The general widgit: colours, drawing into rasters, children, coordinates, invalidation and the
// mouse event distributor.
#include "Fid/Fid.h"
#include "Gra/GraPixels.h"
#include "Gui/GridFontModule.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "Gui/UiEventBuilder.h"
#include "TestLogCapture.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitContainerUiEventDistributor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// Ties a raster's life to a scope: the destructor gives it up through deleteMe(), also when a test
// returns early.
struct Raster
{
    Raster(int w, int h, int format) : raster(NewGraster(w, h, format, StringIdNull)) {}
    ~Raster() { raster->deleteMe(); }
    GrasterDesc& desc() { return raster->desc(); }
    PoGraster* raster;
};

// Lets unique_ptr end a widgit through deleteMe() instead of a plain delete.
struct WidgitDeleter
{
    void operator()(PoGraContainerWidgit* w) const { w->deleteMe(); }
};
using Widgit = std::unique_ptr<PoGraContainerWidgit, WidgitDeleter>;

// Makes a widgit with the same background in every state. The number of states is set before the
// colours, because a state index past the count is refused. The result is not yet Operating, so a
// test must switch it before it expects drawing.
Widgit MakeWidgit(int w, int h, int rgb, int states = 1)
{
    Widgit widgit(NewGraContainerWidgit());
    widgit->setWidth(w);
    widgit->setHeight(h);
    widgit->setNumStates(states);
    for (int s = 0; s < states; ++s)
        widgit->setBackgroundColor(rgb, s);
    return widgit;
}

// The clip is the whole raster, not the widgit's size, so a widgit smaller than the raster also
// shows what it does outside its own bounds.
void Render(PoGraContainerWidgit* w, GrasterDesc& raster)
{
    WidgitRect clip{0, 0, raster.width, raster.height};
    w->widgit()->render(&raster, &clip, 0);
}

// Enables fids for the test's thread before the test body makes its first widgit. The colour tests
// need no widgit and use plain TEST.
class WidgitTest : public ::testing::Test
{
protected:
    WidgitTest() { FidEnableFidsInThread(); }
};

// Stored pixels keep red in the lowest byte and a full alpha on top: 0x123456 has red 0x12, green
// 0x34 and blue 0x56, and becomes 0xFF563412. White sets all 32 bits, which as an int is -1.
TEST(WidgitColor, ConversionTable)
{
    struct Case
    {
        int rgb;
        u32 stored;
    } cases[] = {
        {0x123456, 0xFF563412u}, {0xFFFFFF, 0xFFFFFFFFu}, {0x000000, 0xFF000000u},
        {0xFF0000, 0xFF0000FFu}, {0x0000FF, 0xFFFF0000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<u32>(WidgitPixelFromRgb(c.rgb)), c.stored) << std::hex << c.rgb;
    // 0xFFFFFF as a key becomes -1, "no key".
    EXPECT_EQ(WidgitPixelFromRgb(0xFFFFFF), -1);
    // The way back drops the alpha and restores the byte order.
    EXPECT_EQ(WidgitRgbFromPixel(static_cast<int>(0xFF563412u)), 0x123456u);
}

// Entries 0 to 2 are one, two and three quarters of the colour, entry 3 is the colour itself, and
// entries 4 and 5 go one and two thirds of the way to white. The step is cut to a whole number
// before it is multiplied: green 0x6E is 110, its quarter 27, so the half is 54 (0x36) and not 55.
// Upwards the step is 145 / 3 = 48, giving 158 (0x9E) and 206 (0xCE).
TEST(WidgitColor, BevelShadesMatchTheScriptRow)
{
    // Rows printed by test/bevel_shades.py for 808080 and 3C6E9A.
    const int grey[6] = {0x202020, 0x404040, 0x606060, 0x808080, 0xAAAAAA, 0xD4D4D4};
    const int blue[6] = {0x0F1B26, 0x1E364C, 0x2D5172, 0x3C6E9A, 0x7D9EBB, 0xBECEDC};
    int shades[6];
    WidgitBevelShades(0x808080, shades);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(shades[i], grey[i]) << i;
    WidgitBevelShades(0x3C6E9A, shades);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(shades[i], blue[i]) << i;
}

// Drawing needs both a chosen state and visibility. A widgit with one state gets state 0 on
// entering Operating, while one with several stays without a state until setState() is called.
TEST_F(WidgitTest, NothingDrawnWithoutStateOrWhenInvisible)
{
    Raster r(4, 3, GraFormatRgba);
    RasterMap m(GraFormatRgba);
    m.rgb('.', 0x000000).rgb('b', 0x3366CC);
    const Rows blank{"....", "....", "...."};
    const Rows filled{"bbbb", "bbbb", "bbbb"};

    Widgit two = MakeWidgit(4, 3, 0x3366CC, 2);
    two->setRunMode(RunModeOperating);
    m.fill(r.desc(), '.');
    Render(two.get(), r.desc());
    EXPECT_EQ(m.map(r.desc()), blank) << "several states draw nothing until one is chosen";
    two->widgit()->setState(1);
    Render(two.get(), r.desc());
    EXPECT_EQ(m.map(r.desc()), filled);

    Widgit one = MakeWidgit(4, 3, 0x3366CC, 1);
    // The raster still holds the first widgit's blue, so it is cleared before checking that
    // nothing is drawn.
    m.fill(r.desc(), '.');
    Render(one.get(), r.desc());
    EXPECT_EQ(m.map(r.desc()), blank) << "state -1 before Operating";
    one->setRunMode(RunModeOperating);
    EXPECT_EQ(one->widgit()->state(), 0);
    // Nothing has been drawn since the last blank check, so the raster needs no new fill here.
    one->widgit()->setVisible(false);
    Render(one.get(), r.desc());
    EXPECT_EQ(m.map(r.desc()), blank) << "invisible";
    one->widgit()->setVisible(true);
    Render(one.get(), r.desc());
    EXPECT_EQ(m.map(r.desc()), filled);
}

// Styles 0 and 1 use a 4 by 4 widgit in a 6 by 5 raster, which leaves a margin to paint. Style 2
// uses a widgit as large as the raster, so the corners outside its rounded shape keep the page's
// '.'. With a key equal to the background colour the background pixels are skipped and the margin
// colour stays visible.
TEST_F(WidgitTest, MarginStylesAndKeyOnBothFormats)
{
    for (int format : {GraFormatRgba, GraFormat1555}) {
        SCOPED_TRACE(format);
        Raster r(6, 5, format);
        RasterMap m(format);
        m.rgb('.', 0x000000).rgb('b', 0x3366CC).raw('m', m.rawOf(0x8040E0));
        struct Case
        {
            int style;
            bool keyed;
            Rows rows;
        } cases[] = {
            // The margin fills the clip first; a plain background then covers the whole clip.
            {1, false, {"bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb", "bbbbbb"}},
            {2, false, {"..bb..", ".bbbb.", "bbbbbb", ".bbbb.", "..bb.."}},
            {0, false, {"mmmmmm", "mmmmmm", "mmmmmm", "mmmmmm", "mmmmmm"}},
            {1, true, {"mmmmmm", "mmmmmm", "mmmmmm", "mmmmmm", "mmmmmm"}},
        };
        for (const Case& c : cases) {
            const bool whole = c.style == 2;
            Widgit w = MakeWidgit(whole ? 6 : 4, whole ? 5 : 4, 0x3366CC);
            w->setBackgroundStyle(c.style, 0);
            if (c.keyed)
                w->setKeyColor(0x3366CC, 0);
            w->setRunMode(RunModeOperating);
            m.fill(r.desc(), '.');
            Render(w.get(), r.desc());
            EXPECT_EQ(m.map(r.desc()), c.rows) << "style " << c.style << " keyed " << c.keyed;
        }
    }
}

// setBackgroundPixel() takes the stored value as it is, whereas the RGB route would force the
// alpha to 0xFF. The second value is set while Operating and shows at the next render.
TEST_F(WidgitTest, RawBackgroundPixelKeptOnFormat5)
{
    Raster r(2, 1, GraFormatRgba);
    Widgit w = MakeWidgit(2, 1, 0);
    w->setBackgroundPixel(0x00FFFFFF, 0);  // the initial raw value, alpha 0 kept
    w->setRunMode(RunModeOperating);
    Render(w.get(), r.desc());
    EXPECT_EQ(RasterMap::read(r.desc(), 0, 0), 0x00FFFFFFu);
    w->setBackgroundPixel(0x7F102030, 0);
    Render(w.get(), r.desc());
    EXPECT_EQ(RasterMap::read(r.desc(), 1, 0), 0x7F102030u);
}

// The offsets follow from the free space of 20 - 8 = 12 across and 10 - 4 = 6 down. Centring
// halves them to 6 and 3, right alignment gives 12 - 4 = 8, and bottom alignment uses the full 6.
TEST_F(WidgitTest, TextAlignmentUnderTheGridFont)
{
    GridFontModule font(4);
    // "ab": 8 x 4 in a 20 x 10 widgit; right alignment keeps 4 pixels, bottom none.
    struct Case
    {
        int alignment;
        int dx;
        int dy;
    } cases[] = {{1, 0, 0}, {2, 8, 0}, {3, 6, 0}, {4, 0, 3}, {5, 8, 3}, {6, 6, 3}, {7, 0, 6}, {8, 8, 6}, {9, 6, 6}};
    Raster r(20, 10, GraFormatRgba);
    RasterMap m(GraFormatRgba);
    m.rgb('.', 0xFFFFFF).rgb('t', 0x102030);
    for (const Case& c : cases) {
        Widgit w = MakeWidgit(20, 10, 0xFFFFFF);
        w->setText(u"ab", 0);
        w->setFontPointSize(4, 0);
        w->setTextColor(0x102030, 0);
        w->setTextAlignment(c.alignment, 0);
        w->setRunMode(RunModeOperating);
        Render(w.get(), r.desc());
        const Rows rows = m.map(r.desc());
        int left = -1, top = -1;
        // The scan goes row by row and stops at the first text pixel. The grid font inks the top
        // left pixel of its cell, so that pixel is the text's origin.
        for (int y = 0; y < 10 && top < 0; ++y)
            for (int x = 0; x < 20; ++x)
                if (rows[y][x] == 't') {
                    left = x;
                    top = y;
                    break;
                }
        EXPECT_EQ(left, c.dx) << "alignment " << c.alignment;
        EXPECT_EQ(top, c.dy) << "alignment " << c.alignment;
    }
    EXPECT_EQ(font.lastKey, 0x78563412) << "plain text carries the state's key";
}

// The expected rows hold three cells of 4 pixels, one for each character given to setText(), with
// the last column and row of a cell left empty.
TEST_F(WidgitTest, TextIsCopiedNotReferenced)
{
    GridFontModule font(4);
    std::u16string text = u"abc";
    Widgit w = MakeWidgit(12, 4, 0xFFFFFF);
    w->setText(text.c_str(), 0);
    w->setFontPointSize(4, 0);
    w->setTextColor(0x102030, 0);
    text.assign(100, u'x');  // the caller's buffer grows and moves
    w->setRunMode(RunModeOperating);
    Raster r(12, 4, GraFormatRgba);
    RasterMap m(GraFormatRgba);
    m.rgb('.', 0xFFFFFF).rgb('t', 0x102030);
    Render(w.get(), r.desc());
    EXPECT_EQ(m.map(r.desc()), (Rows{"ttt.ttt.ttt.", "ttt.ttt.ttt.", "ttt.ttt.ttt.", "............"}));
}

// Later children cover earlier ones: red fills columns 1 to 4 and rows 1 to 3, green starts at (3,
// 2), and the shared pixels come out green.
TEST_F(WidgitTest, ChildrenDrawnInIndexOrderWithNullSkipped)
{
    for (int format : {GraFormatRgba, GraFormat1555}) {
        SCOPED_TRACE(format);
        Widgit root = MakeWidgit(8, 5, 0x000000);
        Widgit a = MakeWidgit(4, 3, 0xFF0000);
        Widgit b = MakeWidgit(4, 3, 0x00FF00);
        root->setNumChildren(3);
        root->setChild(a->widgit(), 0);
        // An empty slot still counts as a child, so green keeps index 2.
        root->setChild(nullptr, 1);
        root->setChild(b->widgit(), 2);
        root->setChildPosition(1, 1, 0);
        root->setChildPosition(3, 2, 2);
        // A child half outside the parent is drawn clipped.
        Widgit c = MakeWidgit(4, 4, 0x0000FF);
        // Raising the count keeps the children already set. Blue at (6, -2) covers rows -2 to 1
        // and columns 6 to 9, of which rows 0 and 1 and columns 6 and 7 are on the raster.
        root->setNumChildren(4);
        root->setChild(c->widgit(), 3);
        root->setChildPosition(6, -2, 3);
        for (auto* w : {root.get(), a.get(), b.get(), c.get()})
            w->setRunMode(RunModeOperating);
        Raster r(8, 5, format);
        RasterMap m(format);
        m.rgb('.', 0x000000).rgb('r', 0xFF0000).rgb('g', 0x00FF00).rgb('u', 0x0000FF);
        Render(root.get(), r.desc());
        EXPECT_EQ(m.map(r.desc()), (Rows{"......uu", ".rrrr.uu", ".rrgggg.", ".rrgggg.", "...gggg."}));
        // Only the damaged part is redrawn: a clip over the left column keeps the rest.
        m.fill(r.desc(), '.');
        WidgitRect clip{0, 0, 3, 5};
        root->widgit()->render(&r.desc(), &clip, 0);
        EXPECT_EQ(m.map(r.desc()), (Rows{"........", ".rr.....", ".rr.....", ".rr.....", "........"}));
    }
}

// A rotated widgit must leave pixels it does not map to untouched, and in the same places for both
// pixel formats.
TEST_F(WidgitTest, RotationKeepsHolesOnBothFormats)
{
    Rows first;
    for (int format : {GraFormatRgba, GraFormat1555}) {
        SCOPED_TRACE(format);
        Widgit w = MakeWidgit(4, 4, 0x000000);
        Widgit dot = MakeWidgit(1, 1, 0xFF0000);
        w->setNumChildren(1);
        w->setChild(dot->widgit(), 0);
        w->setChildPosition(1, 1, 0);
        w->setRotateAngle(M_PI);
        w->setRunMode(RunModeOperating);
        dot->setRunMode(RunModeOperating);
        Raster r(4, 4, format);
        RasterMap m(format);
        m.rgb('.', 0x000000).rgb('r', 0xFF0000).rgb('w', 0xFFFFFF);
        // The page starts white, a colour neither widgit uses, so any 'w' left after the render
        // marks a pixel that was not written.
        m.fill(r.desc(), 'w');
        Render(w.get(), r.desc());
        const Rows rows = m.map(r.desc());
        // Half a turn about (2, 2): (1, 1) lands on (3, 2) (sin pi is a hair above 0, so u = -1 maps
        // just below 1 on the row axis); the red pixel survives on a 4-byte page as on a 16-bit one.
        int reds = 0, holes = 0;
        for (const std::string& row : rows)
            for (char ch : row) {
                reds += ch == 'r';
                holes += ch == 'w';
            }
        EXPECT_EQ(reds, 1);
        EXPECT_EQ(rows[2][3], 'r');
        EXPECT_GT(holes, 0) << "pixels nothing maps to keep the page's own";
        // The first pass stores its picture and the second is compared with it, so the RGBA format
        // has to come first in the list.
        if (format == GraFormatRgba)
            first = rows;
        else
            EXPECT_EQ(rows, first);
    }
}

// Child arrays grow on demand up to index 4095. Calls beyond the limits are refused without
// changing anything, and however many are refused the widgit logs a single line.
TEST_F(WidgitTest, ChildArraysGrowAndBadIndicesAreRefusedOnce)
{
    TestLogCapture log(u"Wig");
    Widgit w = MakeWidgit(10, 10, 0);
    EXPECT_EQ(w->widgit()->child(5), nullptr);  // grows from 4 to 8
    int x = 7, y = 7;
    // A position that was never set reads as (0, 0), and both outputs are written.
    w->widgit()->childPosition(100, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    Widgit c = MakeWidgit(2, 2, 0);
    w->setNumChildren(4095);
    // A slot may be filled although it lies past the current count: 4095 children use indices 0 to
    // 4094.
    w->setChild(c->widgit(), 4095);
    EXPECT_EQ(w->widgit()->child(4095), c->widgit());
    EXPECT_EQ(w->widgit()->child(4096), nullptr);
    w->setChild(c->widgit(), -1);
    // Too large a count is refused, not clamped, which is why numChildren() is still 4095 below.
    w->setNumChildren(5000);
    w->setBackgroundColor(0x112233, 10);
    w->widgit()->setState(-5);
    EXPECT_EQ(w->numChildren(), 4095);
    EXPECT_EQ(w->widgitScrollable()->scrollPosition(12), 0);
    EXPECT_EQ(log.lines.size(), 1u) << "logged once per widgit";
}

// A border that draws nothing and reports fixed sizes. The coordinate test relies on its left
// inset of 3 and top inset of 2.
class InsetBorder final : public PiWidgitBorder
{
public:
    void draw(PiWidgit*, GrasterDesc*, WidgitRect*, int) override {}
    int innerWidth() override { return 100; }
    int innerHeight() override { return 100; }
    int leftInset() override { return 3; }
    int rightInset() override { return 3; }
    int topInset() override { return 2; }
    int bottomInset() override { return 2; }
    void setHeight(int) override {}
    void setWidth(int) override {}
};

// Checks that a child's point maps to the root and back unchanged. The root and the border are
// declared before the widgits, so they outlive the widgits that point to them.
TEST_F(WidgitTest, CoordinatesRoundTripWithInsetsAndScroll)
{
    RecordingWidgitContainer root;
    root.originX = 100;
    root.originY = 50;
    InsetBorder border;
    Widgit parent = MakeWidgit(40, 40, 0);
    Widgit child = MakeWidgit(10, 10, 0);
    parent->setContainer(&root);
    parent->widgit()->setBorder(&border);
    parent->setNumChildren(1);
    parent->setChild(child->widgit(), 0);
    parent->setChildPosition(5, 20, 0);
    parent->widgitScrollable()->setScrollPosition(7, 0, false);
    // The links are separate: setChild() tells the parent about the child, and setContainer()
    // gives the child its way up to the root.
    child->setContainer(parent->widgitContainer());
    parent->setRunMode(RunModeOperating);
    int rx = 0, ry = 0;
    parent->widgitContainer()->widgitToRoot(child->widgit(), 1, 2, &rx, &ry);
    EXPECT_EQ(rx, 100 + 3 + 5 + 1);
    // Scrolling by 7 moves the child up, so it is subtracted: 50 + 2 + 20 - 7 + 2 = 67. Across
    // there is no scroll, and the sum is 109.
    EXPECT_EQ(ry, 50 + 2 + 20 - 7 + 2);
    int x = 0, y = 0;
    parent->widgitContainer()->rootToWidgit(child->widgit(), rx, ry, &x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_TRUE(WidgitContainsRootPoint(child->widgit(), rx, ry));
    // The child covers root rows 65 to 74. Row 64 is above it and gives -1, and row 75, the first
    // past its height of 10, gives 1.
    EXPECT_EQ(WidgitVerticalSideOfRootPoint(child->widgit(), rx, 50 + 2 + 20 - 7 - 1), -1);
    EXPECT_EQ(WidgitVerticalSideOfRootPoint(child->widgit(), rx, 50 + 2 + 20 - 7 + 10), 1);
    // An unknown child leaves the outputs alone.
    Widgit stranger = MakeWidgit(1, 1, 0);
    rx = ry = -99;
    parent->widgitContainer()->widgitToRoot(stranger->widgit(), 0, 0, &rx, &ry);
    EXPECT_EQ(rx, -99);
    EXPECT_EQ(ry, -99);
}

// A change in a nested widgit reaches the root in root coordinates, cut to what its ancestors
// show. A change that leaves nothing visible is not reported.
TEST_F(WidgitTest, InvalidationsAreClippedOnTheWayUp)
{
    RecordingWidgitContainer root;
    Widgit parent = MakeWidgit(20, 20, 0);
    Widgit child = MakeWidgit(30, 30, 0, 2);
    Widgit grandchild = MakeWidgit(4, 4, 0);
    parent->setContainer(&root);
    parent->setNumChildren(1);
    parent->setChild(child->widgit(), 0);
    parent->setChildPosition(10, 12, 0);
    child->setContainer(parent->widgitContainer());
    child->setNumChildren(1);
    child->setChild(grandchild->widgit(), 0);
    child->setChildPosition(2, 3, 0);
    grandchild->setContainer(child->widgitContainer());
    for (auto* w : {parent.get(), child.get(), grandchild.get()})
        w->setRunMode(RunModeOperating);
    // Calls recorded during the setup are dropped, so the comparisons see just what the next
    // change causes.
    root.calls.clear();
    child->widgit()->setState(1);
    // The child is 30 by 30 at (10, 12) in a 20 by 20 parent, so 10 columns and 8 rows remain. A
    // new state sends the change notice before the invalidation.
    EXPECT_EQ(root.calls, (std::vector<std::string>{"onWidgitChanged()", "invalidateRect(10,12,10,8)"}));
    root.calls.clear();
    grandchild->widgit()->setVisible(false);
    // The offsets add up to (10 + 2, 12 + 3), and hiding the widgit sends no change notice.
    EXPECT_EQ(root.calls, (std::vector<std::string>{"invalidateRect(12,15,4,4)"}));
    root.calls.clear();
    child->widgit()->setState(1);  // unchanged: no notice
    // The rectangle starts at 25, far outside the 4 by 4 grandchild, so nothing is left to pass
    // on.
    WidgitRect outside{25, 25, 3, 3};
    child->widgitContainer()->invalidateRect(grandchild->widgit(), &outside);
    EXPECT_TRUE(root.calls.empty());
}

// Mouse events go to the topmost visible child under the point. The children overlap from (10, 10)
// to (19, 19), where the higher index wins, matching the drawing order. A press or release that
// hits no child goes to the fallback, as does a press flagged as clicked in even over a child.
// Moves that hit nothing and characters are dropped.
TEST_F(WidgitTest, DistributorTable)
{
    std::vector<std::string> log;
    RecordingUiEventSink low("low", &log), high("high", &log), fallback("fallback", &log);
    RecordingWidgitContainer root;
    Widgit parent = MakeWidgit(50, 50, 0);
    Widgit a = MakeWidgit(20, 20, 0);
    Widgit b = MakeWidgit(20, 20, 0);
    parent->setContainer(&root);
    parent->setNumChildren(2);
    parent->setChild(a->widgit(), 0);
    parent->setChild(b->widgit(), 1);
    parent->setChildPosition(0, 0, 0);
    parent->setChildPosition(10, 10, 1);
    a->setContainer(parent->widgitContainer());
    b->setContainer(parent->widgitContainer());
    a->setUiEventSink(&low);
    b->setUiEventSink(&high);
    PiWidgitContainerUiEventDistributor* d = NewWidgitContainerUiEventDistributor();
    d->setWidgit(parent->widgit());
    d->setFallbackUiEventSink(&fallback);
    d->setRunMode(RunModeOperating);
    struct Case
    {
        UiEvent event;
        const char* expected;
    } cases[] = {
        {UiEventBuilder::press(5, 5), "onUiEvent(low,7)"},
        {UiEventBuilder::press(15, 15), "onUiEvent(high,7)"},
        {UiEventBuilder::press(15, 15, true), "onUiEvent(high,8)"},
        {UiEventBuilder::move(12, 12), "onUiEvent(high,4)"},
        {UiEventBuilder::withFlags(UiEventBuilder::press(5, 5), UiModifierFlagsClickedIn), "onUiEvent(fallback,7)"},
        {UiEventBuilder::press(45, 45), "onUiEvent(fallback,7)"},
        {UiEventBuilder::release(45, 45, true), "onUiEvent(fallback,8)"},
        {UiEventBuilder::move(45, 45), ""},
        {UiEventBuilder::character(u'a'), ""},
    };
    for (Case& c : cases) {
        // The log is shared by the three sinks, so clearing it here also lets the comparison catch
        // an event delivered twice.
        log.clear();
        d->uiEventSink()->onUiEvent(c.event);
        EXPECT_EQ(log, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
            << c.expected;
    }
    // An invisible child is passed over; a hit child without a sink ends the search.
    log.clear();
    UiEvent click = UiEventBuilder::press(15, 15);
    // With the upper child hidden, the same point falls through to the lower one.
    b->widgit()->setVisible(false);
    d->uiEventSink()->onUiEvent(click);
    EXPECT_EQ(log, std::vector<std::string>{"onUiEvent(low,7)"});
    log.clear();
    // The lower child is still hit but has no sink, and the event is dropped without reaching the
    // fallback.
    a->setUiEventSink(nullptr);
    d->uiEventSink()->onUiEvent(click);
    EXPECT_TRUE(log.empty());
    d->setRunMode(RunModeReboot);
    d->uiEventSink()->onUiEvent(click);
    EXPECT_TRUE(log.empty()) << "Reboot forgets the widgit and the fallback";
    // The distributor is held by a plain pointer, so the test has to end it itself.
    d->deleteMe();
}

}  // namespace
