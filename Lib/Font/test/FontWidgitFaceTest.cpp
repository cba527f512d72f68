// The font module installed as the widgits' text functions: plain text and mark-up text.
#include "Font/FontWidgitFace.h"
#include "FontTestFonts.h"

#include "Gra/GraPixels.h"
#include "Wig/WidgitFont.h"

#include <gtest/gtest.h>

namespace {

TEST(FontWidgitFace, WidgitsMeasureAndDrawThroughTheFontModule)
{
    PinTestFonts();
    PiWidgitFont* previous = FontInstallWidgitFont();
    PiWidgitFont* font = WidgitFont();
    ASSERT_NE(font, nullptr);
    int w = 0, h = 0, fw = 0, fh = 0;
    font->stringWidthHeight(u"Widgit", true, "Tahoma", 0, 12, 1, &w, &h);
    FontStringWidthHeight(u"Widgit", true, "Tahoma", 0, 12, 1, &fw, &fh);
    EXPECT_EQ(w, fw);
    EXPECT_EQ(h, 12);

    int one = 0;
    FontStringWidthHeight(u"hello", false, "Tahoma", 0, 12, 1, &one, &h);
    font->xmlWidthHeightBounded(u"<M><TEXT>hello hello</TEXT></M>", false, "Tahoma", 0, 12, 1, one + 4, &w, &h);
    EXPECT_EQ(h, 24);
    EXPECT_LE(w, one + 4);

    PoGraster* r = NewGraster(80, 40, GraFormatBgrx, StringIdNull);
    GraFill(r->desc(), 0);
    font->drawXml(&r->desc(), 0, 0, one + 4, 40, u"<M><TEXT>hello hello</TEXT></M>", 0xFFFFFF, "Tahoma", 0, 12, 1);
    int lowest = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (GraGetPixel(r->desc(), x, y) != 0)
                lowest = y;
    EXPECT_GE(lowest, 12); // the second line
    EXPECT_LT(lowest, 24);
    // Text that does not parse draws nothing and measures as one empty line.
    font->xmlWidthHeightBounded(u"<M><TEXT>", false, "Tahoma", 0, 12, 1, 100, &w, &h);
    EXPECT_EQ(w, 0);
    r->deleteMe();
    WidgitSetFont(previous);
}

} // namespace
