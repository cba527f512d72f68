// Pictures the effect tests load as textures: RGBA PNGs made from a function of the texel's centre.
#pragma once

#include "Gui/SolidPng.h"

#include <cmath>
#include <string>
#include <vector>

// An RGBA PNG of width x height texels, each given by texel(u, v) as 0xAABBGGRR.
template <typename Texel>
inline std::string TexturePng(int width, int height, Texel texel)
{
    std::vector<u8> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const u32 c = texel((x + 0.5) / width, (y + 0.5) / height);
            rgba.insert(rgba.end(), {static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16),
                                     static_cast<u8>(c >> 24)});
        }
    return PixelsPng(width, height, PNG_FORMAT_RGBA, rgba);
}

// Alpha falling from the centre to the rim.
inline u32 Blob(double u, double v, u32 rgb)
{
    const double d = std::hypot(u - 0.5, v - 0.5) * 2.0;
    return static_cast<u32>(d >= 1.0 ? 0 : 255 * (1.0 - d)) << 24 | rgb;
}

// White, opaque along the middle of the band v 0.25 to 0.5 that the smoke trail's streak cells use.
inline u32 Streak(double, double v)
{
    const double d = v < 0.25 || v > 0.5 ? 1.0 : std::fabs(v - 0.375) / 0.125;
    return static_cast<u32>(255 * (1.0 - d)) << 24 | 0xFFFFFF;
}
