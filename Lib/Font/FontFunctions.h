// Text drawing and measuring into rasters: a cache of fonts by face name, attributes and size,
// one-line drawing through a key-coloured surface, anti-aliased drawing at three times the size
// reduced into the raster with an optional soft shadow, multi-line drawing and measuring, and
// wrapping, ellipsis and the largest size that fills a box. Faces are found through fontconfig,
// rendered with FreeType and shaped with HarfBuzz (no kerning, no ligatures). UI thread only.
#pragma once

#include "Gra/Graster.h"
#include "Wig/WidgitFont.h"

#include <string>
#include <vector>

using PlatformSpecificFontHandle = u32;

constexpr u32 FontAttributesNull = 0xFFFFFFFF;
constexpr int FontPointSizeNull = 0;
constexpr int MaxFontStringSingleLineLength = 1024;
constexpr int FontStringWidthHeightBoundedSizeMax = 2048;

// The font configuration to use instead of FONTCONFIG_FILE or the system's; call before the first
// font is made.
void FontSetConfigFile(const std::string& path);

// The cached font with one more reference; 0 when no face could be loaded.
PlatformSpecificFontHandle FontPlatformSpecificFontHandle(const char* faceName, int attributes, int pointSize);
// One reference less; unknown handles are ignored. The last 16 fonts no one holds stay cached.
void FontReleasePlatformSpecificFontHandle(PlatformSpecificFontHandle handle);

// What a handle stands for: the family actually drawn and the em size in pixels. False for an
// unknown handle.
bool FontHandleFace(PlatformSpecificFontHandle handle, std::string* family, int* attributes, int* pointSize,
                    double* emPixels);

// One line without anti-aliasing; nothing for a size below 2 or an empty box.
void FontDrawStringPrimitive(GrasterDesc* raster, const WChar* text, int x, int y, int width, int height, int color,
                             const char* faceName, int attributes, int pointSize, int alignment);
// The extent of one line at the given size: advance width and cell height.
void FontUnantialiasedStringWidthHeight(const WChar* text, const char* faceName, int attributes, int pointSize,
                                        int alignment, int* width, int* height);
// Lines split at newlines, each drawn without anti-aliasing one size further down while the
// remaining height stays above 0.
void FontDrawUnAntialiasedString(GrasterDesc* raster, const WChar* text, int x, int y, int width, int height,
                                 int color, int unused, const char* faceName, int attributes, int pointSize,
                                 int alignment);
// Anti-aliased lines; the blend pair (colorMode, alphaMode) is GraDrawSupersampledMask's.
void FontDrawString(GrasterDesc* raster, const WChar* text, int x, int y, int width, int height, int color,
                    const char* faceName, int attributes, int pointSize, int alignment);
void FontDrawString(GrasterDesc* raster, const WChar* text, int x, int y, int width, int height, int color,
                    const char* faceName, int attributes, int pointSize, int alignment, int colorMode,
                    int alphaMode);
// Width of the widest line; height of the tallest plus one size per newline.
void FontStringWidthHeight(const WChar* text, bool antiAlias, const char* faceName, int attributes, int pointSize,
                           int alignment, int* width, int* height);
// The running advance of a text shaped as one run, in 26.6 units: (*advances)[i] is the advance of
// its first i characters, so a part's measured width is Round26 of a difference. False (and the
// parts must be measured on their own) when the font cannot be loaded or the text holds characters
// that shaping may join with their neighbours (anything from U+0300 up).
bool FontRunAdvances(const WChar* text, size_t length, const char* faceName, int attributes, int pointSize,
                     std::vector<long>* advances);
// A 26.6 advance rounded to whole pixels as text is measured.
int FontRound26(long advance);
// An anti-aliased extent from the one measured at three times the size (rounded up), grown by 2
// with the shadow attribute.
void FontReduceExtent(int width3, int height3, int attributes, int* width, int* height);

// Wraps text at widthLimit (words first, a lone wider word cut); out receives the lines joined by
// newlines (at most outSize - 1 characters), forcedBreaks (may be null) the number of cut words.
void FontStringWidthHeightBounded(const WChar* text, bool antiAlias, const char* faceName, int attributes,
                                  int pointSize, int alignment, int widthLimit, int* width, int* height, int outSize,
                                  WChar* out, int* forcedBreaks);
// The text on one line, ending in ".." when it needs more than one.
void FontAddEllipsesIfNecessary(const WChar* text, WChar* out, int outSize, bool antiAlias, int widthLimit,
                                const char* faceName, int attributes, int pointSize, int alignment);
// The largest size from 1 to 63 at which the wrapped text fits widthLimit by heightLimit, then the
// largest size at or below it that needs no cut word; out (may be null) receives the text wrapped
// at that size.
int FontMaxFontSizeToFillRect(const WChar* text, bool antiAlias, const char* faceName, int attributes, int alignment,
                              int widthLimit, int heightLimit, int startSize, int outSize, WChar* out);

class PoXmlElement;

// The emoticon names the mark-up wrapping gives room to (a square of the point size each).
class PiFontEmoticons
{
public:
    virtual bool hasEmoticon(const WChar* name) const = 0;

protected:
    ~PiFontEmoticons() = default;
};
// Sets the process's emoticon font (null: none, and emoticons take no room); returns the previous.
PiFontEmoticons* FontSetEmoticons(PiFontEmoticons* emoticons);

// Draws a mark-up tree: "TEXT" values at the running position, "LINEBREAK" one size down,
// "REGULAR", "BOLD", "ITALIC", "UNDERLINE", "SHADOW" and "STRIKEOUT" styling their children.
void FontDrawXml(GrasterDesc* raster, const PoXmlElement* root, int x, int y, int width, int height, int color,
                 const char* xmlFontName, const char* faceName, int attributes, int pointSize, int alignment);
// Measures a mark-up tree wrapped at widthLimit, splitting "TEXT" elements and inserting
// "LINEBREAK" elements so that FontDrawXml draws it wrapped.
void FontXmlWidthHeightBounded(PoXmlElement* root, bool antiAlias, const char* xmlFontName, const char* faceName,
                               int attributes, int pointSize, int alignment, int widthLimit, int* width, int* height);
