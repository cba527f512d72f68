// The Qt fonts native controls draw with: one per font handle of the font module, the same family
// at the pixel size whose cell height matches the handle's size, without anti-aliasing.
#pragma once

#include "Font/FontFunctions.h"

#include <QFont>

// The font of a handle (the application's default font for an unknown handle). Kept per handle.
QFont UiQtFontForHandle(PlatformSpecificFontHandle handle);
