// DDS images: header accessors, the walk over mip levels, and the decoder of the top level of
// DXT1, DXT3 and DXT5 images into a format-5 raster.
#pragma once

#include "Gra/Graster.h"

#include <cstddef>

enum DdsBlockFormat
{
    DdsFormatUnknown = 0,
    DdsFormatDxt1 = 1,
    DdsFormatDxt3 = 2,
    DdsFormatDxt5 = 3,
    DdsFormatDxa5 = 4,
};

constexpr size_t DdsHeaderEnd = 128;
constexpr int DdsMaxSide = 8192;
constexpr int DdsMaxLevels = 14;

// The accessors read a file image of at least DdsHeaderEnd bytes.
const u8* DdsHeader(const u8* image);
int DdsWidth(const u8* image);
int DdsHeight(const u8* image);
int DdsFormat(const u8* image);
int DdsMipLevelCount(const u8* image);
int DdsBlockBytes(int format);
// True when the image is at least a header long, its sides lie in 1 to DdsMaxSide and its level
// count is at most DdsMaxLevels.
bool DdsHeaderValid(const u8* image, size_t size);
// Stores the address and byte size of the level when the header is valid and the level lies
// inside the size bytes of the image; otherwise leaves both unchanged and returns false.
bool DdsMipLevelData(const u8* image, size_t size, int level, const u8** data, unsigned* levelSize);

// A new format-5 raster holding the decoded level 0; null (and one log line) when the data is
// too short or the header is refused.
PoGraster* GraDecodeDds(const u8* data, size_t size);
