// PNG files for tests that load pictures.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <png.h>

#include <string>
#include <vector>

// A PNG of the given texels (format PNG_FORMAT_RGB or PNG_FORMAT_RGBA), row by row.
inline std::string PixelsPng(int width, int height, png_uint_32 format, const std::vector<u8>& texels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, texels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, texels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// An RGB PNG of one colour.
inline std::string SolidPng(int width, int height, u8 r, u8 g, u8 b)
{
    std::vector<u8> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    return PixelsPng(width, height, PNG_FORMAT_RGB, rgb);
}
