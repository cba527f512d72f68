/*
 * Corrects window rectangles against the edges of an area and computes the scale for a window
 * level. One function shifts a moved window, the other adjusts position and size together; both
 * fill their outputs even when nothing needs correcting.
 */
#include "GuiWindow/GuiWindowPlacement.h"

namespace {

// Pixels of a window that stay on the area at the left, and at the bottom and right.
constexpr int KeptLeft = 40;
constexpr int KeptBottomRight = 60;

}  // namespace

bool ConstrainGuiWindowPosition(PiGuiWindowPlacementArea* area, int x, int y, int width, int height, int* xOut,
                                int* yOut, bool keepInside)
{
    *xOut = x;
    *yOut = y;
    bool changed = false;
    if (y < area->top()) {
        *yOut = area->top();
        changed = true;
    } else if (keepInside) {
        // With an area from 0 to 600, a height of 700 first gives -100 and is then raised to 0, so
        // the top edge wins over the bottom.
        if (y + height > area->bottom()) {
            *yOut = area->bottom() - height;
            if (*yOut < area->top())
                *yOut = area->top();
            changed = true;
        }
    } else if (y > area->bottom() - KeptBottomRight) {
        *yOut = area->bottom() - KeptBottomRight;
        changed = true;
    }
    // Applies with or without keepInside. For left 0 and width 200 the limit is -160, which leaves
    // 40 pixels in view.
    if (x < area->left() + KeptLeft - width) {
        *xOut = area->left() + KeptLeft - width;
        changed = true;
    } else if (x > area->right() - KeptBottomRight) {
        *xOut = area->right() - KeptBottomRight;
        changed = true;
    }
    return changed;
}

bool ConstrainGuiWindowRect(PiGuiWindowPlacementArea* area, int x, int y, int width, int height, int* xOut, int* yOut,
                            int* widthOut, int* heightOut)
{
    *xOut = x;
    *yOut = y;
    *widthOut = width;
    *heightOut = height;
    bool changed = false;
    if (y < area->top()) {
        *yOut = area->top();
        changed = true;
    } else if (y > area->bottom() - KeptBottomRight) {
        *yOut = area->bottom() - KeptBottomRight;
        *heightOut = height + (y - (area->bottom() - KeptBottomRight));
        changed = true;
    }
    // The left edge stays and the width grows: x -190 with width 200 becomes width 230, putting
    // the right edge at 40.
    if (x < area->left() + KeptLeft - width) {
        *widthOut = area->left() + KeptLeft - x;
        changed = true;
    } else if (x > area->right() - KeptBottomRight) {
        *xOut = area->right() - KeptBottomRight;
        *widthOut = width + (x - (area->right() - KeptBottomRight));
        changed = true;
    }
    return changed;
}

double GuiWindowScaleForLevel(int level)
{
    // Level 0 gives about 0.91 and level 6 about 0.95. The arithmetic is done in float and widened
    // last; computing in double would change the low digits.
    return static_cast<double>(static_cast<float>(level) * (1.0f / 6.0f) * 0.04f + 0.91f);
}
