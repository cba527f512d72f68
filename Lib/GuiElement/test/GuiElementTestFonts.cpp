// The pinned fonts for the element tests, in a unit of its own: the font module's constants share
// their names with the element font model's.
#include "GuiElementTestFonts.h"

#include "Font/FontFunctions.h"
#include "Font/FontWidgitFace.h"
#include "Font/test/FontTestFonts.h"

PiWidgitFont* GuiElementInstallPinnedFonts()
{
    PinTestFonts();
    return FontInstallWidgitFont();
}

void GuiElementMeasureWithFontModule(const WChar* text, bool antiAlias, const char* face, int pointSize, int* width,
                                     int* height)
{
    FontStringWidthHeight(text, antiAlias, face, FontAttributesDefault, pointSize, FontAlignmentTopLeft, width, height);
}

void GuiElementWrapWithFontModule(const WChar* text, bool antiAlias, const char* face, int pointSize, int widthLimit,
                                  int* width, int* height)
{
    WChar out[FontStringWidthHeightBoundedSizeMax];
    FontStringWidthHeightBounded(text, antiAlias, face, FontAttributesDefault, pointSize, FontAlignmentTopLeft,
                                 widthLimit, width, height, FontStringWidthHeightBoundedSizeMax, out, nullptr);
}
