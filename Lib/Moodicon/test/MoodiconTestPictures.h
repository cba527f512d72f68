// The icon picture of the GL mood cloud tests.
#pragma once

#include "Gui/SolidPng.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// A red disc with a soft rim, 16 x 16.
inline std::string HeartPng()
{
    std::vector<u8> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double d = std::hypot((x + 0.5) / 16 - 0.5, (y + 0.5) / 16 - 0.5) * 2.0;
            rgba.insert(rgba.end(), {240, 60, 90, static_cast<u8>(d >= 1.0 ? 0 : 255 * std::min(1.0, 2.0 * (1.0 - d)))});
        }
    return PixelsPng(16, 16, PNG_FORMAT_RGBA, rgba);
}
