// The six borders drawn around a 12 x 10 widgit whose own background is left undrawn.
#include "Fid/Fid.h"
#include "Gui/RasterMap.h"
#include "TestLogCapture.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitBorders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// Six shades told apart by their digits.
const int kShades[6] = {0x000010, 0x000020, 0x000030, 0x000040, 0x000050, 0x000060};

// Each test builds a border and draws it through one 12 x 10 widgit, then compares the raster as
// rows of letters. The digits 0 to 5 stand for the entries of kShades, and tests with colours of
// their own add letters to the same map.
class BorderTest : public ::testing::Test
{
protected:
    BorderTest()
    {
        FidEnableFidsInThread();
        widgit = NewGraContainerWidgit();
        widgit->setWidth(12);
        widgit->setHeight(10);
        widgit->setNumStates(1);
        // With no background drawn, a '.' in the result marks a pixel the border left untouched.
        widgit->setBackgroundStyle(0, 0);
        widgit->setRunMode(RunModeOperating);
        raster = NewGraster(12, 10, format, StringIdNull);
        map.rgb('.', 0xFFFFFF);
        for (int i = 0; i < 6; ++i)
            map.rgb(static_cast<char>('0' + i), static_cast<u32>(kShades[i]));
    }
    ~BorderTest() override
    {
        raster->deleteMe();
        widgit->deleteMe();
    }
    // Sizes the border to the whole widgit, attaches it, renders one frame and returns it as ten
    // strings of twelve letters. The size stays on the border, so inset and inner size checks
    // after a draw count from 12 x 10.
    Rows draw(PiWidgitBorder* border)
    {
        border->setWidth(12);
        border->setHeight(10);
        widgit->widgit()->setBorder(border);
        // Wiping the raster first keeps pixels of an earlier draw out of the next result, since
        // tests draw several times.
        map.fill(raster->desc(), '.');
        WidgitRect clip{0, 0, 12, 10};
        widgit->widgit()->render(&raster->desc(), &clip, 0);
        return map.map(raster->desc());
    }

    int format = GraFormatRgba;
    PoGraContainerWidgit* widgit;
    PoGraster* raster;
    RasterMap map{GraFormatRgba};
};

// The order of shades depends on the thickness. At 1 the top and left are dark and the right and
// bottom light. At 3 each side runs light, mid, dark from left to right or from top to bottom, so
// the outer edge is light at the top left and dark at the bottom right.
TEST_F(BorderTest, OutlineAtThicknessOneTwoThree)
{
    PoOutlineWidgitBorder* b = NewOutlineWidgitBorder();
    b->setColors(0xAA0000, 0x00AA00, 0x0000AA, 0);
    map.rgb('l', 0xAA0000).rgb('m', 0x00AA00).rgb('d', 0x0000AA);
    struct Case
    {
        int t;
        Rows rows;
    } cases[] = {
        {1, {"dddddddddddl", "d..........l", "d..........l", "d..........l", "d..........l", "d..........l",
             "d..........l", "d..........l", "d..........l", "dlllllllllll"}},
        // The right band's second column is mid; only its ends are dark.
        {2, {"llllllllllld", "lmmmmmmmmmld", "lm........lm", "lm........lm", "lm........lm", "lm........lm",
             "lm........lm", "lm........lm", "lmllllllllld", "lmmmmmmmmmmd"}},
        {3, {"llllllllllld", "lmmmmmmmmmmd", "lmdddddddlmd", "lmd......lmd", "lmd......lmd", "lmd......lmd",
             "lmd......lmd", "lmdlllllllmd", "lmmmmmmmmmmd", "lddddddddddd"}},
    };
    for (const Case& c : cases) {
        b->setTopThickness(c.t);
        b->setBottomThickness(c.t);
        b->setLeftThickness(c.t);
        b->setRightThickness(c.t);
        // The draw has to come before the inner size checks, because it gives the border its width
        // and height. Thickness 3 then leaves 6 x 4.
        EXPECT_EQ(draw(b->widgitBorder()), c.rows) << "thickness " << c.t;
        EXPECT_EQ(b->widgitBorder()->innerWidth(), 12 - 2 * c.t);
        EXPECT_EQ(b->widgitBorder()->innerHeight(), 10 - 2 * c.t);
    }
    EXPECT_EQ(b->leftThickness(), 3);
    b->setRunMode(RunModeOperating);
    b->setRunMode(RunModeReboot);
    // Back to the initial -1 thicknesses: nothing drawn, negative insets.
    EXPECT_EQ(b->widgitBorder()->leftInset(), -1);
    // The size from the last draw outlives the reset, and a negative inset widens the inside: 12 +
    // 1 + 1 = 14, and likewise 10 + 1 + 1 = 12.
    EXPECT_EQ(b->widgitBorder()->innerWidth(), 14);
    EXPECT_EQ(b->widgitBorder()->innerHeight(), 12);
    EXPECT_EQ(draw(b->widgitBorder()), Rows(10, std::string(12, '.')));
    b->deleteMe();
}

TEST_F(BorderTest, OutlineInitialColoursAreRawPixels)
{
    PoOutlineWidgitBorder* b = NewOutlineWidgitBorder();
    // Only the top has a thickness, so pixel (5,0) lies in its single row, which is drawn in the
    // dark colour.
    b->setTopThickness(1);
    b->setBottomThickness(0);
    b->setLeftThickness(0);
    b->setRightThickness(0);
    draw(b->widgitBorder());
    EXPECT_EQ(RasterMap::read(raster->desc(), 5, 0), 0x801010u) << "dark, written unchanged";
    // The dark value has bits set in its top byte, so reading it back whole shows that no part of
    // the pixel is masked or converted.
    b->setPixelColors(1, 2, 0x7F00FF00, 0);
    draw(b->widgitBorder());
    EXPECT_EQ(RasterMap::read(raster->desc(), 5, 0), 0x7F00FF00u);
    b->deleteMe();
}

// The border is four pixels thick on each side, which leaves an inside of 4 x 2 in rows 4 and 5.
TEST_F(BorderTest, RaisedBorder2WithDisabledSideAndNotches)
{
    PoWidgitRaisedBorder2* b = NewWidgitRaisedBorder2();
    EXPECT_EQ(b->runMode(), RunModeFrozen);
    b->setShades(kShades);
    const Rows full{"444444444442", "433333333320", "432222222220", "432000002220", "4320....4320",
                    "4320....4320", "432244444320", "432233333320", "422222222220", "200000000000"};
    EXPECT_EQ(draw(b->widgitBorder()), full);
    EXPECT_EQ(b->leftInset(), 4);

    b->setNotch(true, 0, 3, 9);
    EXPECT_EQ(draw(b->widgitBorder()), full) << "no notch on the top side";
    // Side 2 is the left one. The range 2 to 8 reaches into the corner rows, but those keep their
    // bevel; only rows 4 and 5 change, their outermost pixel going from shade 4 to shade 3.
    b->setNotch(true, 2, 2, 8);
    Rows notched = full;
    notched[4] = "3320....4320";
    notched[5] = "3320....4320";
    EXPECT_EQ(draw(b->widgitBorder()), notched);

    b->disableSide(2);
    EXPECT_EQ(b->leftInset(), 0);
    // A disabled side gives its room to the inside: 12 - 0 - 4 = 8. The top and bottom bands now
    // run straight to the left edge, with no corner there.
    EXPECT_EQ(b->widgitBorder()->innerWidth(), 8);
    EXPECT_EQ(draw(b->widgitBorder()), (Rows{"444444444442", "333333333320", "222222222220", "000000002220",
                                             "........4320", "........4320", "444444444320", "333333333320",
                                             "222222222220", "000000000000"}));
    // Re-initialising enables every side and clears the notch.
    b->setRunMode(RunModeOperating);
    b->setRunMode(RunModeReboot);
    // Matching the full picture checks both resets at once, as a side still disabled or a notch
    // still set would alter the left columns.
    EXPECT_EQ(draw(b->widgitBorder()), full);
    b->deleteMe();
}

// These bevels have a fixed thickness and take only shades, so one table covers them through their
// shared type. The ridge is uneven: 4 at the top and 5 on the other sides, leaving 2 x 1 pixels in
// row 4.
TEST_F(BorderTest, FixedBevelsTable)
{
    struct Case
    {
        const char* name;
        PoWidgitBevelBorder* (*make)();
        int insets[4];  // left, right, top, bottom
        Rows rows;
    } cases[] = {
        {"raised3", NewWidgitRaisedBorder3, {2, 2, 2, 2},
         {"111111111111", "155555555551", "15........31", "15........31", "15........31", "15........31",
          "15........31", "15........31", "133333333331", "111111111111"}},
        {"sunken", NewWidgitSunkenBorder, {2, 2, 2, 2},
         {"333333333333", "311111111115", "31........35", "31........35", "31........35", "31........35",
          "31........35", "31........35", "313333333335", "315555555555"}},
        {"ridge", NewWidgitRidgeBorder, {5, 5, 4, 5},
         {"144434444431", "123333333321", "123222222321", "123211112321", "12321..12321", "123214412321",
          "123333333321", "123333333321", "122222222221", "111111111111"}},
    };
    for (const Case& c : cases) {
        PoWidgitBevelBorder* b = c.make();
        b->setShades(kShades);
        PiWidgitBorder* face = b->widgitBorder();
        EXPECT_EQ(draw(face), c.rows) << c.name;
        face->setWidth(12);
        face->setHeight(10);
        EXPECT_EQ(face->leftInset(), c.insets[0]) << c.name;
        EXPECT_EQ(face->rightInset(), c.insets[1]) << c.name;
        EXPECT_EQ(face->topInset(), c.insets[2]) << c.name;
        EXPECT_EQ(face->bottomInset(), c.insets[3]) << c.name;
        EXPECT_EQ(face->innerHeight(), 10 - c.insets[2] - c.insets[3]) << c.name;
        b->deleteMe();
    }
}

TEST_F(BorderTest, RaisedWithThicknessColoursAndNotch)
{
    PoRaisedWidgitBorder* b = NewRaisedWidgitBorder();
    EXPECT_EQ(b->widgitBorder()->leftInset(), -1) << "thickness starts at -1";
    b->setThickness(3);
    b->setColors(0x101010, 0x202020, 0x303030, 0x404040, 0x505050);
    // The letters follow the argument order of setColors: base, light, outer light, dark, outer
    // dark.
    map.rgb('b', 0x101010).rgb('l', 0x202020).rgb('L', 0x303030).rgb('d', 0x404040).rgb('D', 0x505050);
    const Rows full{"LLLLLLLLLLLD", "LllllllllldD", "LllbbbbbbbdD", "Llb......bdD", "Llb......bdD",
                    "Llb......bdD", "Llb......bdD", "LlbbbbbbbbdD", "LbdddddddddD", "bDDDDDDDDDDD"};
    EXPECT_EQ(draw(b->widgitBorder()), full);
    // Here a notch on the top side does show. It spans columns 3 to 8, the end 9 being exclusive:
    // row 0 falls from light through base to dark, then returns to the outer light at column 9.
    // The innermost row 2 is unchanged.
    b->setNotch(true, 0, 3, 9);
    Rows notched = full;
    notched[0] = "LLLLlbbdDLLD";
    notched[1] = "LllllbbdlldD";
    EXPECT_EQ(draw(b->widgitBorder()), notched);
    b->disableSide(0);
    EXPECT_EQ(b->widgitBorder()->topInset(), 0);
    // Only the bottom still takes room: 10 - 0 - 3 = 7.
    EXPECT_EQ(b->widgitBorder()->innerHeight(), 7);

    // One colour: lights blended towards white by 96 and 192, darks towards black by 48 and 96.
    b->enableSide(0);
    b->setNotch(false, 0, 0, 0);
    b->setColor(0x804020);
    draw(b->widgitBorder());
    RasterMap probe(GraFormatRgba);
    // The inner light goes 96/256 of the way to white, rounded down: 0x80 + 47 = 0xAF, 0x40 + 71 =
    // 0x87 and 0x20 + 83 = 0x73. The base colour stays as given.
    probe.rgb('l', 0xAF8773).rgb('b', 0x804020);
    // Columns 1 to 4 of row 2 hold two inner light pixels and two base pixels, the only colours
    // this probe knows.
    EXPECT_EQ(probe.map(raster->desc())[2].substr(1, 4), "llbb");
    b->deleteMe();
}

// Sides run from 0 to 3, so 4 and -1 fall just outside at either end. The two bad calls together
// leave a single log line, and the inset stays at 2.
TEST_F(BorderTest, BadSideIsLoggedOnceAndIgnored)
{
    TestLogCapture log(u"Wig");
    PoWidgitBevelBorder* b = NewWidgitSunkenBorder();
    b->disableSide(4);
    b->enableSide(-1);
    EXPECT_EQ(b->widgitBorder()->rightInset(), 2);
    EXPECT_EQ(log.lines.size(), 1u);
    b->deleteMe();
}

}  // namespace
