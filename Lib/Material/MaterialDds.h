// DDS data of materials: the header and block facts of an image, and the combination of a colour
// image with an opacity or cut-out alpha image (DXA5) into one DXT1 or DXT5 image.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

// Capacity of the combined image buffer (2 MiB of blocks and the header).
constexpr u32 MaterialCombineBufferBytes = 2097408;

// The header, first block, block count (of the whole data after the 128-byte header), block
// bytes, DDS format and level count of an image. Data that is null, shorter than a header, with a
// refused header or a format without blocks gives all zeros and false (one log line for the last
// two).
bool InfoFromDdsData(const u8* data, size_t size, const u8** header, const u8** firstBlock, u32* blockCount,
                     u32* blockBytes, int* format, int* mipCount);

struct MaterialDdsInput
{
    const u8* data = nullptr;
    size_t size = 0;
    const WChar* name = nullptr;
};

// Combines the images into the module's one static buffer (valid until the next call): colour
// blocks with the alpha blocks of the opacity image, or of the cut-out image when there is no
// opacity image. False (and a log line) when nothing can be made; hasAlpha tells whether the
// result has meaningful alpha. Not reentrant.
bool CombineDiffuseAlphaDds(const MaterialDdsInput& color, const MaterialDdsInput& opacity,
                            const MaterialDdsInput& cutout, const u8** out, u32* outSize, bool* hasAlpha);
