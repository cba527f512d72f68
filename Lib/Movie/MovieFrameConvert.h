// Decoded video frames into texture pixels. A source frame is 24-bit (blue, green, red bytes per
// pixel) with rows of the source pitch, stored bottom-up: the last row in memory is the top line.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Bytes of a source row: width x 3 rounded up to a multiple of 4.
constexpr int MovieSourcePitch(int width)
{
    return (width * 3 + 3) & ~3;
}

// Fills every pixel of a textureWidth x textureHeight X8R8G8B8 texture (rows of textureWidth words,
// 0xFFRRGGBB) by nearest neighbour with the step video height / texture height, in both directions.
// A texture wider than the scaled video repeats the video's last pixel to the row's end. With
// topDown the source's first row in memory is its top line (GStreamer's order).
void MovieConvertToX8R8G8B8(const u8* source, int videoWidth, int videoHeight, int pitch, u32* texture,
                            int textureWidth, int textureHeight, bool topDown = false);

// One pixel as A1R5G5B5.
constexpr u16 MovieA1R5G5B5(u8 red, u8 green, u8 blue)
{
    return static_cast<u16>(0x8000 | (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
}
// Unscaled, from the first row of the buffer on; only the part inside the texture is written.
void MovieConvertToA1R5G5B5(const u8* source, int videoWidth, int videoHeight, int pitch, u16* texture,
                            int textureWidth, int textureHeight);
