// The pinned fonts installed as the widgits' text functions, and measurements made by the font
// module itself (the reference the elements' sizes are checked against).
#pragma once

#include "Wig/WidgitFont.h"

// Pins the test fonts and installs the font module; returns the text functions installed before.
PiWidgitFont* GuiElementInstallPinnedFonts();
// One line of plain text at the top-left alignment.
void GuiElementMeasureWithFontModule(const WChar* text, bool antiAlias, const char* face, int pointSize, int* width,
                                     int* height);
// Text wrapped at widthLimit.
void GuiElementWrapWithFontModule(const WChar* text, bool antiAlias, const char* face, int pointSize, int widthLimit,
                                  int* width, int* height);
