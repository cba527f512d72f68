// The text functions widgits measure and draw through. The platform's font module installs its
// implementation; until one is installed widgits draw no text and measure it as 0 by 0.
#pragma once

#include "Gra/Graster.h"

class PoXmlElement;

// Font attribute bits and text alignments, as the widgits and the font module take them.
constexpr int FontAttributesDefault = 0;
constexpr int FontAttributesBold = 1;
constexpr int FontAttributesItalic = 2;
constexpr int FontAttributesUnderline = 4;
constexpr int FontAttributesShadow = 8;
constexpr int FontAttributesStrikeout = 16;
constexpr int FontAlignmentNull = 0;
constexpr int FontAlignmentTopLeft = 1;
constexpr int FontAlignmentTopRight = 2;
constexpr int FontAlignmentTopCenter = 3;
constexpr int FontAlignmentCenterLeft = 4;
constexpr int FontAlignmentCenterRight = 5;
constexpr int FontAlignmentCenterCenter = 6;
constexpr int FontAlignmentBottomLeft = 7;
constexpr int FontAlignmentBottomRight = 8;
constexpr int FontAlignmentBottomCenter = 9;

class PiWidgitFont
{
public:
    // Size of a plain text.
    virtual void stringWidthHeight(const WChar* text, bool antiAlias, const char* fontName, int attributes,
                                   int pointSize, int scale, int* width, int* height) = 0;
    // Size of a marked-up text wrapped to widthLimit.
    virtual void xmlWidthHeightBounded(const WChar* text, bool antiAlias, const char* fontName, int attributes,
                                       int pointSize, int scale, int widthLimit, int* width, int* height) = 0;
    // Draws a plain text at (x, y) inside width by height, without anti-aliasing; pixels of the key
    // colour (-1: none) are left alone.
    virtual void drawUnAntialiasedString(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text,
                                         int color, const char* fontName, int attributes, int pointSize, int key,
                                         int scale) = 0;
    virtual void drawString(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color,
                            const char* fontName, int attributes, int pointSize, int scale) = 0;
    virtual void drawXml(GrasterDesc* raster, int x, int y, int width, int height, const WChar* text, int color,
                         const char* fontName, int attributes, int pointSize, int scale) = 0;

    // Size of a plain text word-wrapped to widthLimit; the wrapped text goes to display (at most
    // displaySize units with the terminator).
    virtual void stringWidthHeightBounded(const WChar* text, bool antiAlias, const char* fontName, int attributes,
                                          int pointSize, int option, int widthLimit, WChar* display, int displaySize,
                                          int* width, int* height) = 0;
    // Size and drawing of a marked-up element; style names the style sheet.
    virtual void elementWidthHeightBounded(const PoXmlElement* element, bool antiAlias, const char* style,
                                           const char* fontName, int attributes, int pointSize, int option,
                                           int widthLimit, int* width, int* height) = 0;
    virtual void drawElement(GrasterDesc* raster, int x, int y, int width, int height, const PoXmlElement* element,
                             int color, const char* fontName, int attributes, int pointSize, int option) = 0;

protected:
    ~PiWidgitFont() = default;
};

// The installed text functions (null for none); returns the previous ones.
PiWidgitFont* WidgitSetFont(PiWidgitFont* font);
PiWidgitFont* WidgitFont();
