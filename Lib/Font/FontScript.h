// The script forms of the font functions that write text into a caller's buffer: the text comes
// back as the result, valid until the next call of the same function.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

const WChar* FontScriptStringWidthHeightBounded(const WChar* text, bool antiAlias, const char* faceName, int attributes,
                                                int pointSize, int alignment, int widthLimit, int* width, int* height,
                                                int* forcedBreaks);
const WChar* FontScriptAddEllipsesIfNecessary(const WChar* text, bool antiAlias, int widthLimit, const char* faceName,
                                              int attributes, int pointSize, int alignment);
// The wrapped text is dropped: scripts ask for the size.
int FontScriptMaxFontSizeToFillRect(const WChar* text, bool antiAlias, const char* faceName, int attributes,
                                    int alignment, int widthLimit, int heightLimit, int startSize);
