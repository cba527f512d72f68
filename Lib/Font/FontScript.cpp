/*
 * Lends the wrapping, ellipsis and fitting functions a buffer, so that the caller supplies none.
 * The wrapping and the ellipsis each keep a static vector that the next call overwrites, so two
 * results of the same function cannot be held at once without a copy; the size search works in a
 * local one.
 */
#include "Font/FontScript.h"

#include "Font/FontFunctions.h"

#include <vector>

const WChar* FontScriptStringWidthHeightBounded(const WChar* text, bool antiAlias, const char* faceName, int attributes,
                                                int pointSize, int alignment, int widthLimit, int* width, int* height,
                                                int* forcedBreaks)
{
    // Inserted newlines share this capacity with the text, so a very long text may lose its end.
    static std::vector<WChar> out(FontStringWidthHeightBoundedSizeMax);
    out[0] = 0;
    FontStringWidthHeightBounded(text, antiAlias, faceName, attributes, pointSize, alignment, widthLimit, width, height,
                                 static_cast<int>(out.size()), out.data(), forcedBreaks);
    return out.data();
}

const WChar* FontScriptAddEllipsesIfNecessary(const WChar* text, bool antiAlias, int widthLimit, const char* faceName,
                                              int attributes, int pointSize, int alignment)
{
    // Ample: at most 191 characters are read, and wrapping adds fewer newlines than that.
    static std::vector<WChar> out(MaxFontStringSingleLineLength);
    out[0] = 0;
    FontAddEllipsesIfNecessary(text, out.data(), static_cast<int>(out.size()), antiAlias, widthLimit, faceName,
                               attributes, pointSize, alignment);
    return out.data();
}

int FontScriptMaxFontSizeToFillRect(const WChar* text, bool antiAlias, const char* faceName, int attributes,
                                    int alignment, int widthLimit, int heightLimit, int startSize)
{
    std::vector<WChar> out(FontStringWidthHeightBoundedSizeMax);
    return FontMaxFontSizeToFillRect(text, antiAlias, faceName, attributes, alignment, widthLimit, heightLimit,
                                     startSize, static_cast<int>(out.size()), out.data());
}
