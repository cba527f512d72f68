// Text functions with a fixed cell for layout tests: every character advances `advance` pixels per
// unit of scale, a line is as high as the point size, and each character other than a space is
// drawn as a solid cell one pixel narrower and lower than its box, in the text colour (0xRRGGBB).
#pragma once

#include "Gra/GraPixels.h"
#include "Wig/WidgitFont.h"

#include <algorithm>
#include <string>

class GridFontModule final : public PiWidgitFont
{
public:
    explicit GridFontModule(int advance = 4) : advance_(advance) { previous_ = WidgitSetFont(this); }
    ~GridFontModule() { WidgitSetFont(previous_); }
    GridFontModule(const GridFontModule&) = delete;
    GridFontModule& operator=(const GridFontModule&) = delete;

    static int length(const WChar* text)
    {
        int n = 0;
        while (text != nullptr && text[n] != 0)
            ++n;
        return n;
    }

    void stringWidthHeight(const WChar* text, bool, const char*, int, int pointSize, int scale, int* width,
                           int* height) override
    {
        *width = length(text) * advance_ * scale;
        *height = pointSize * scale;
    }
    // Wraps at the limit by whole cells.
    void xmlWidthHeightBounded(const WChar* text, bool, const char*, int, int pointSize, int scale, int widthLimit,
                               int* width, int* height) override
    {
        const int cell = advance_ * scale;
        const int perLine = std::max(1, cell > 0 ? widthLimit / cell : 1);
        const int n = length(text);
        const int lines = std::max(1, (n + perLine - 1) / perLine);
        *width = std::min(n, perLine) * cell;
        *height = lines * pointSize * scale;
    }
    void drawUnAntialiasedString(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text,
                                 int color, const char*, int, int pointSize, int key, int scale) override
    {
        drawCells(raster, x, y, width, height, text, color, pointSize * scale, 1 << 30);
        lastKey = key;
    }
    void drawString(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color,
                    const char*, int, int pointSize, int scale) override
    {
        drawCells(raster, x, y, width, height, text, color, pointSize * scale, 1 << 30);
    }
    void drawXml(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color, const char*,
                 int, int pointSize, int scale) override
    {
        const int cell = advance_ * scale;
        drawCells(raster, x, y, width, height, text, color, pointSize * scale, std::max(1, cell > 0 ? width / cell : 1));
    }

    int lastKey = 0;

private:
    void drawCells(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color, int lineHeight,
                   int perLine)
    {
        const int cell = advance_;
        const int n = length(text);
        for (int i = 0; i < n; ++i) {
            if (text[i] == u' ')
                continue;
            const int cx = (i % perLine) * cell, cy = (i / perLine) * lineHeight;
            const int w = std::min(cell - 1, width - cx), h = std::min(lineHeight - 1, height - cy);
            if (w > 0 && h > 0)
                GraFillRect(*raster, x + cx, y + cy, w, h, static_cast<u32>(color) & 0xFFFFFF);
        }
    }

    int advance_;
    PiWidgitFont* previous_ = nullptr;
};
