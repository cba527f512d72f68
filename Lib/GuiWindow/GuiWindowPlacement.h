// Placement of GUI windows: keeps a moved or resized window reachable inside its area, and the
// scale value that goes with a window level.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The area a window lives in: four edges in pixels.
class PiGuiWindowPlacementArea
{
public:
    virtual int top() = 0;
    virtual int bottom() = 0;
    virtual int left() = 0;
    virtual int right() = 0;

protected:
    ~PiGuiWindowPlacementArea() = default;
};

// The corrected position of a moved window; true when it differs from the given one. Keep inside
// holds the whole window above the bottom edge; otherwise 60 pixels of it stay reachable at the
// bottom and right and 40 at the left.
bool ConstrainGuiWindowPosition(PiGuiWindowPlacementArea* area, int x, int y, int width, int height, int* xOut,
                                int* yOut, bool keepInside);
// The corrected rectangle of a resized window, moving only the edges that went too far; true when
// anything changed.
bool ConstrainGuiWindowRect(PiGuiWindowPlacementArea* area, int x, int y, int width, int height, int* xOut, int* yOut,
                            int* widthOut, int* heightOut);
// level / 6 x 0.04 + 0.91 in single precision.
double GuiWindowScaleForLevel(int level);
