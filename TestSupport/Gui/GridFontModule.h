// Text functions with a fixed cell for layout tests: every character advances `advance` pixels per
// unit of scale, a line is as high as the point size, and each character other than a space is
// drawn as a solid cell one pixel narrower and lower than its box, in the text colour (0xRRGGBB).
#pragma once

#include "Gra/GraPixels.h"
#include "TxmlSources/PoXmlElement.h"
#include "Wig/WidgitFont.h"

#include <algorithm>
#include <string>

// Constructing the object installs it as the current font and destroying it puts back the one
// before, so nested instances must end in reverse order. The measuring methods count characters
// and multiply by the cell, which makes expected sizes plain arithmetic. The drawing methods all
// end in drawCells and differ in the line height and wrap limit they hand it. A few arguments are
// kept in public fields for a test to read.
class GridFontModule final : public PiWidgitFont
{
public:
    explicit GridFontModule(int advance = 4) : advance_(advance) { previous_ = WidgitSetFont(this); }
    ~GridFontModule() { WidgitSetFont(previous_); }
    // A copy's destructor would set the previous font a second time.
    GridFontModule(const GridFontModule&) = delete;
    GridFontModule& operator=(const GridFontModule&) = delete;

    // The last argument of the font functions: a scale of at least 1 (the edit box hands its font
    // option there, 0 by default).
    static int unit(int scale) { return scale < 1 ? 1 : scale; }

    // Null counts as empty, so callers can pass an element's string value unchecked.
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
        // Lines break at '\n'.
        int lines = 1, column = 0, widest = 0;
        for (int i = 0; i < length(text); ++i) {
            // The break itself takes no cell: with an advance of 4, point size 10 and scale 1,
            // "ab\nabc" gives width 12 and height 20, and an empty text gives 0 by 10.
            if (text[i] == u'\n') {
                ++lines;
                column = 0;
            } else {
                widest = std::max(widest, ++column);
            }
        }
        *width = widest * advance_ * unit(scale);
        *height = lines * pointSize * unit(scale);
    }
    // Wraps at the limit by whole cells.
    void xmlWidthHeightBounded(const WChar* text, bool, const char*, int, int pointSize, int scale, int widthLimit,
                               int* width, int* height) override
    {
        const int cell = advance_ * unit(scale);
        // A limit narrower than one cell still lets one character through per line, which also
        // keeps the divisor below from being 0.
        const int perLine = std::max(1, cell > 0 ? widthLimit / cell : 1);
        const int n = length(text);
        // Rounds up: 10 characters at 4 per line take 3 lines, and an empty text still takes one.
        const int lines = std::max(1, (n + perLine - 1) / perLine);
        *width = std::min(n, perLine) * cell;
        *height = lines * pointSize * unit(scale);
    }
    void drawUnAntialiasedString(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text,
                                 int color, const char*, int, int pointSize, int key, int scale) override
    {
        // 1 << 30 cells per line means no wrapping in practice; only '\n' starts a new row.
        drawCells(raster, x, y, width, height, text, color, pointSize * unit(scale), 1 << 30);
        lastKey = key;
    }
    void drawString(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color,
                    const char*, int, int pointSize, int scale) override
    {
        drawCells(raster, x, y, width, height, text, color, pointSize * unit(scale), 1 << 30);
    }
    void drawXml(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color, const char*,
                 int, int pointSize, int scale) override
    {
        const int cell = advance_ * unit(scale);
        // The same cells-per-line sum as in xmlWidthHeightBounded, with the box width as the
        // limit.
        drawCells(raster, x, y, width, height, text, color, pointSize * unit(scale), std::max(1, cell > 0 ? width / cell : 1));
    }

    // Wraps by whole cells; a surrogate pair is never split across lines.
    void stringWidthHeightBounded(const WChar* text, bool, const char*, int, int pointSize, int, int widthLimit,
                                  WChar* display, int displaySize, int* width, int* height) override
    {
        const int perLine = std::max(1, advance_ > 0 ? widthLimit / advance_ : 1);
        const int n = length(text);
        // An empty text is one line high, as a font's line is.
        int out = 0, column = 0, lines = 1, widest = 0;
        // displaySize counts the terminating 0, so it must be at least 1 and copying stops one
        // unit short of it.
        for (int i = 0; i < n && out < displaySize - 1; ++i) {
            const bool pairStart = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < n;
            const int units = pairStart ? 2 : 1;
            if (column + 1 > perLine && column > 0) {
                // A break is written only if a character can follow it: with 4 per line and a
                // displaySize of 6, "abcde" comes out as "abcd" without a trailing newline.
                if (out >= displaySize - 2)
                    break;
                display[out++] = u'\n';
                column = 0;
                ++lines;
            }
            for (int k = 0; k < units && out < displaySize - 1; ++k)
                display[out++] = text[i + k];
            // Skips the second half of a pair, already copied above; the whole pair counts as one
            // column.
            i += units - 1;
            ++column;
            widest = std::max(widest, column);
        }
        display[out] = 0;
        *width = widest * advance_;
        *height = lines * pointSize;
    }
    void elementWidthHeightBounded(const PoXmlElement* element, bool, const char* style, const char*, int,
                                   int pointSize, int, int, int* width, int* height) override
    {
        lastStyle = style != nullptr ? style : "";
        int lines = 0, widest = 0;
        // One line per child, however long its text, since the width limit is ignored; an element
        // without children has height 0.
        for (const PoXmlElement* c = element->firstChild(); c != nullptr; c = c->nextSibling(), ++lines)
            widest = std::max(widest, length(c->stringValue()));
        *width = widest * advance_;
        *height = lines * pointSize;
    }
    void drawElement(GrasterDesc* raster, int x, int y, int width, int height, const PoXmlElement* element, int color,
                     const char*, int, int pointSize, int) override
    {
        int line = 0;
        // Each child starts one line lower with that much less height left, so drawCells drops
        // what falls below the box.
        for (const PoXmlElement* c = element->firstChild(); c != nullptr; c = c->nextSibling(), ++line)
            drawCells(raster, x, y + line * pointSize, width, height - line * pointSize, c->stringValue(), color,
                      pointSize, 1 << 30);
    }

    // Written by drawUnAntialiasedString alone; the other drawing methods leave it as it was.
    int lastKey = 0;
    std::string lastStyle;

private:
    void drawCells(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color, int lineHeight,
                   int perLine)
    {
        const int cell = advance_;
        const int n = length(text);
        int column = 0, row = 0;
        for (int i = 0; i < n; ++i, ++column) {
            if (text[i] == u'\n') {
                // The loop's ++column brings this to 0 for the next character.
                column = -1;
                ++row;
                continue;
            }
            // Tested after the line break, so a '\n' right after a full row moves down one row,
            // not two.
            if (column >= perLine) {
                column = 0;
                ++row;
            }
            if (text[i] == u' ')
                continue;
            const int cx = column * cell, cy = row * lineHeight;
            // Cells are cut at the right and bottom of the box; one that lies wholly beyond them
            // gets a size of 0 or less and is not drawn.
            const int w = std::min(cell - 1, width - cx), h = std::min(lineHeight - 1, height - cy);
            if (w > 0 && h > 0)
                GraFillRect(*raster, x + cx, y + cy, w, h, static_cast<u32>(color) & 0xFFFFFF);
        }
    }

    int advance_;
    PiWidgitFont* previous_ = nullptr;
};
