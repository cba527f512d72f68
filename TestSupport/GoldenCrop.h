// A named rectangle of a window read back row by row (RGBA), and its pixels, for goldens cropped
// to what a test looks at.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <vector>

struct GoldenCrop
{
    const char* name;
    int x, y, width, height;
};

inline std::vector<u8> CropRgba(const std::vector<u8>& window, int windowWidth, const GoldenCrop& c)
{
    std::vector<u8> out;
    for (int y = c.y; y < c.y + c.height; ++y)
        out.insert(out.end(), window.begin() + (static_cast<long>(y) * windowWidth + c.x) * 4,
                   window.begin() + (static_cast<long>(y) * windowWidth + c.x + c.width) * 4);
    return out;
}
