// A small page drawn as a whole (background, text, a raised border, two children, one of them
// with a sunken border) compared with its committed golden, on a 32-bit and a 16-bit raster.
#include "Fid/Fid.h"
#include "Gui/GridFontModule.h"
#include "Gui/ImageCompare.h"
#include "Gui/RasterMap.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitBorders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Draws one widgit tree into both raster formats, so a difference between the two pictures comes
// from the format and not from the set-up.
TEST(WidgitPage, SmallPageMatchesItsGolden)
{
    FidEnableFidsInThread();
    GridFontModule font(4);
    PoGraContainerWidgit* page = NewGraContainerWidgit();
    PoGraContainerWidgit* button = NewGraContainerWidgit();
    PoGraContainerWidgit* field = NewGraContainerWidgit();
    PoRaisedWidgitBorder* raised = NewRaisedWidgitBorder();
    PoWidgitBevelBorder* sunken = NewWidgitSunkenBorder();
    // WidgitBevelShades fills all six entries from the one base colour, and the border is given
    // the whole array.
    int shades[6];
    WidgitBevelShades(0x5080B0, shades);
    sunken->setShades(shades);
    // Borders carry a size of their own, so each is set to that of its widgit: 40 by 14 for the
    // field, 64 by 48 for the page.
    sunken->setWidth(40);
    sunken->setHeight(14);
    raised->setThickness(3);
    raised->setColor(0xC0A060);
    raised->setWidth(64);
    raised->setHeight(48);

    page->setWidth(64);
    page->setHeight(48);
    page->setNumStates(1);
    page->setBackgroundColor(0xE8E0C8, 0);
    page->setText(u"PAGE", 0);
    page->setFontPointSize(5, 0);
    page->setTextColor(0x402010, 0);
    page->setTextAlignment(3, 0);
    page->setTextOffset(0, 2, 0);
    page->widgit()->setBorder(raised->widgitBorder());

    button->setWidth(16);
    button->setHeight(10);
    button->setNumStates(1);
    button->setBackgroundColor(0x3060C0, 0);
    button->setBackgroundStyle(2, 0);
    button->setText(u"OK", 0);
    button->setFontPointSize(4, 0);
    button->setTextColor(0xFFFFFF, 0);
    button->setTextAlignment(6, 0);

    field->setWidth(40);
    field->setHeight(14);
    field->setNumStates(1);
    field->setBackgroundColor(0xFFFFFF, 0);
    field->widgit()->setBorder(sunken->widgitBorder());

    // The number of children comes first, then each slot is filled by its index. The field covers
    // x 4 to 43 and y 10 to 23, the button x 38 to 53 and y 28 to 37, so they do not overlap.
    page->setNumChildren(2);
    page->setChild(field->widgit(), 0);
    page->setChildPosition(4, 10, 0);
    page->setChild(button->widgit(), 1);
    page->setChildPosition(38, 28, 1);
    for (auto* w : {page, button, field})
        w->setRunMode(RunModeOperating);

    for (int format : {GraFormatRgba, GraFormat1555}) {
        SCOPED_TRACE(format);
        PoGraster* raster = NewGraster(64, 48, format, StringIdNull);
        WidgitRect clip{0, 0, 64, 48};
        page->widgit()->render(&raster->desc(), &clip, 0);
        const std::string golden = std::string(ZAMTA_TEST_DATA_DIR) + "/small-page-" +
                                   (format == GraFormatRgba ? "rgba" : "1555") + ".png";
        EXPECT_EQ(ImageCompare::CompareWithGolden(raster->desc(), golden), "");
        // The changed byte is one colour channel just in the 32-bit format; in a 16-bit pixel it
        // would hold parts of several.
        if (format == GraFormatRgba && std::getenv("ZAMTA_UPDATE_GOLDENS") == nullptr) {
            // One pixel off by 2 passes only the tolerant comparison; off by 9 neither.
            u8* p = raster->desc().pixel(20, 20);
            p[1] = static_cast<u8>(p[1] - 2);
            EXPECT_NE(ImageCompare::CompareWithGolden(raster->desc(), golden), "");
            EXPECT_EQ(ImageCompare::CompareWithGolden(raster->desc(), golden, ImageCompare::Mode::Tolerant), "");
            // Together with the 2 taken off before, this makes the difference 9.
            p[1] = static_cast<u8>(p[1] - 7);
            EXPECT_NE(ImageCompare::CompareWithGolden(raster->desc(), golden, ImageCompare::Mode::Tolerant), "");
        }
        raster->deleteMe();
    }
    // The page goes before its children, and the borders go last, once no widgit that uses them is
    // left.
    for (auto* w : {page, button, field})
        w->deleteMe();
    raised->deleteMe();
    sunken->deleteMe();
}

}  // namespace
