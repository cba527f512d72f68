// GLX frame-buffer configurations as the pixel-format chooser reads them.
#include "UiQt/UiQtGlWindow.h"

#include <gtest/gtest.h>

#include <GL/glx.h>
#include <GL/glxext.h>

namespace {

// Feeds hand-written GLX configurations to UiQtPixelFormatFromGlx and compares the returned
// record, field by field, with the values expected in the same row. The rows are plain data, so
// the test itself opens no display.
TEST(UiQtGlxPixelFormat, AttributesBecomeChooserRecords)
{
    struct Case
    {
        UiQtGlxConfig config;
        // Only the slow caveat expects Generic; a non-conformant configuration still counts as
        // Full.
        RenAcceleration acceleration;
        // Rows fill these by position, so swapping two flags would still compile.
        bool window, pbuffer, doubleBuffer, rgba;
        // Red, green and blue sizes added: 5 + 6 + 5 gives 16.
        int colorBits;
        // A swap value of 0 expects Undefined, just as GLX_SWAP_UNDEFINED_OML does.
        RenSwapMethod swap;
    };
    const int both = GLX_WINDOW_BIT | GLX_PBUFFER_BIT;
    const Case cases[] = {
        // RGBA8 with alpha: colour bits exclude the alpha.
        {{0x21, GLX_NONE, 1, both, GLX_RGBA_BIT, 1, 8, 8, 8, 24, GLX_SWAP_EXCHANGE_OML},
         RenAcceleration::Full, true, true, true, true, 24, RenSwapMethod::Exchange},
        {{0x22, GLX_SLOW_CONFIG, 1, GLX_WINDOW_BIT, GLX_RGBA_BIT, 1, 5, 6, 5, 16, GLX_SWAP_COPY_OML},
         RenAcceleration::Generic, true, false, true, true, 16, RenSwapMethod::Copy},
        {{0x23, GLX_NON_CONFORMANT_CONFIG, 1, both, GLX_RGBA_BIT, 0, 8, 8, 8, 0, 0},
         RenAcceleration::Full, true, true, false, true, 24, RenSwapMethod::Undefined},
        // Not X-renderable: no window format, whatever its drawable types.
        {{0x24, GLX_NONE, 0, both, GLX_RGBA_BIT, 1, 8, 8, 8, 24, GLX_SWAP_UNDEFINED_OML},
         RenAcceleration::Full, false, true, true, true, 24, RenSwapMethod::Undefined},
        {{0x25, GLX_NONE, 1, GLX_PBUFFER_BIT, GLX_COLOR_INDEX_BIT, 1, 0, 0, 0, 16, 0},
         RenAcceleration::Full, false, true, true, false, 0, RenSwapMethod::Undefined},
    };
    for (const Case& c : cases) {
        // Names the failing row by its id, since the checks share their lines.
        SCOPED_TRACE(c.config.id);
        const RenPixelFormatRecord r = UiQtPixelFormatFromGlx(c.config);
        EXPECT_EQ(r.id, c.config.id);
        EXPECT_EQ(r.acceleration, c.acceleration);
        EXPECT_EQ(r.drawToWindow, c.window);
        EXPECT_EQ(r.drawToPbuffer, c.pbuffer);
        EXPECT_EQ(r.doubleBuffer, c.doubleBuffer);
        EXPECT_EQ(r.rgba, c.rgba);
        EXPECT_EQ(r.colorBits, c.colorBits);
        // Depth passes through unchanged, so it needs no expected column.
        EXPECT_EQ(r.depthBits, c.config.depth);
        EXPECT_EQ(r.swapMethod, c.swap);
    }
}

}  // namespace
