/*
 * Draws numbers as text built from line segments, laid out in whole cursor units that are scaled
 * to the renderer's coordinates. Each shown value is formatted, its characters are mapped to
 * glyphs, and each glyph's flags select the lines to draw. The cursor is kept in the panel and
 * draw does not reset it, so a second draw continues below the first.
 */
#include "Hovercraft/HovercraftDebugPanel.h"

#include "Ren/TwodRenderer.h"
#include "UnicodeApi/StdlibU.h"

namespace {

// 800 units make 1.0, so the left margin of 600 lies at 0.75 and a line step of 20 is 0.025.
constexpr float Unit = 0.00125f;

// Columns follow the row order of Segments, so the two tables must change together. The 7 sets
// columns 0, 2 and 5: top, upper right and lower right.
constexpr u8 PanelGlyphs[13][8] = {
    {1, 1, 1, 0, 1, 1, 1, 0},  // 0
    {0, 1, 0, 0, 1, 0, 0, 0},  // 1
    {1, 0, 1, 1, 1, 0, 1, 0},  // 2
    {1, 0, 1, 1, 0, 1, 1, 0},  // 3
    {0, 1, 1, 1, 0, 1, 0, 0},  // 4
    {1, 1, 0, 1, 0, 1, 1, 0},  // 5
    {0, 1, 0, 1, 1, 1, 1, 0},  // 6
    {1, 0, 1, 0, 0, 1, 0, 0},  // 7
    {1, 1, 1, 1, 1, 1, 1, 0},  // 8
    {1, 1, 1, 1, 0, 1, 0, 0},  // 9
    {0, 0, 0, 1, 0, 0, 0, 0},  // minus
    {0, 0, 0, 0, 0, 0, 0, 1},  // point
    {0, 0, 0, 0, 0, 0, 1, 0},  // anything else
};
constexpr int Minus = 10, Point = 11, Other = 12;

// Each segment's ends relative to the cursor.
constexpr int Segments[8][4] = {
    {0, 0, 12, 0}, {0, 0, 0, 8}, {12, 0, 12, 8}, {0, 8, 12, 8},
    {0, 8, 0, 16}, {12, 8, 12, 16}, {0, 16, 12, 16}, {12, 15, 12, 16},
};

}  // namespace

void HovercraftDebugPanel::drawGlyph(TwodRenderer* renderer, const u8* glyph)
{
    for (int s = 0; s < 8; ++s) {
        if (!glyph[s])
            continue;
        const int* e = Segments[s];
        renderer->drawLine(static_cast<float>(cursorX + e[0]) * Unit, static_cast<float>(cursorY + e[1]) * Unit,
                           static_cast<float>(cursorX + e[2]) * Unit, static_cast<float>(cursorY + e[3]) * Unit, 1.0f);
    }
}

void HovercraftDebugPanel::drawChar(TwodRenderer* renderer, WChar c)
{
    if (c == u'\n') {
        cursorY += 20;
        cursorX = 600;
        return;
    }
    const int glyph = c >= u'0' && c <= u'9' ? c - u'0' : c == u'-' ? Minus : c == u'.' ? Point : Other;
    drawGlyph(renderer, PanelGlyphs[glyph]);
    // Glyphs are 12 units wide, which leaves a gap of 4.
    cursorX += 16;
}

void HovercraftDebugPanel::draw(TwodRenderer* renderer)
{
    renderer->setColor(0xFFFFFF);
    renderer->setLineWidth(1.0f);
    renderer->setAlpha(255);
    for (int i = 0; i < Slots; ++i) {
        if (!shown[i])
            continue;
        double v = values[i];
        // Flushing tiny values to zero keeps -0.0000001 from printing as -0.000000.
        if (v < 1e-6 && v > -1e-6)
            v = 0.0;
        WChar text[200];
        SnprintfU(text, 200, u"%f", v);
        for (const WChar* p = text; *p; ++p)
            drawChar(renderer, *p);
        drawChar(renderer, u'\n');
    }
    renderer->setAlpha(128);
    renderer->setColor(0x000000);
    // Each value ended with a newline, so cursorY is already below the last one: three values from
    // 20 end at 80, which gives 0.1.
    const float bottom = static_cast<float>(cursorY) * Unit;
    renderer->drawQuad(0.745f, 0.02f, 0.745f, bottom, 0.9325f, bottom, 0.9325f, 0.02f, 0.99f, TwodBlended);
    renderer->setColor(0xFFFFFF);
    renderer->setAlpha(255);
}
