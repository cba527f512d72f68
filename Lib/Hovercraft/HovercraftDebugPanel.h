// Up to ten numbers drawn as seven-segment digits of straight lines on the 2-D renderer, over a
// half-transparent black background, for looking at a ride. A panel is made, filled and drawn in
// one frame.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class TwodRenderer;

class HovercraftDebugPanel
{
public:
    static constexpr int Slots = 10;

    // Draws the shown values, one a line, then the background down to the line after the last.
    void draw(TwodRenderer* renderer);
    // One character at the cursor: a digit, minus or point glyph, a newline, or an underscore for
    // anything else; the cursor moves on.
    void drawChar(TwodRenderer* renderer, WChar c);
    // The segments set in the glyph (top, upper left, upper right, middle, lower left, lower
    // right, bottom, point) at the cursor.
    void drawGlyph(TwodRenderer* renderer, const u8* glyph);

    double values[Slots] = {};
    bool shown[Slots] = {};
    s32 cursorX = 600;
    s32 cursorY = 20;
};
