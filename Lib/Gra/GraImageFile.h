// Image files: decoding PNG, JPEG, TGA, RAW and DDS file contents into rasters, and writing
// rasters as PNG or JPEG files.
#pragma once

#include "Gra/Graster.h"

#include <cstddef>
#include <vector>

struct GraLoadRequest
{
    const WChar* fileName = nullptr;
    const u8* data = nullptr;
    size_t dataSize = 0;
    int targetFormat = 5;
    u8 alphaThreshold = 255;
    StringId tag;
};

// Decodes by the name's extension ("raw", "png", "jpg", "jpeg", "dds", "tga") and converts to the
// target format; null for other extensions and for data that does not decode.
PoGraster* LoadGraster(const GraLoadRequest& request);

// Writes a "png" or "jpg" file: names with ':' as second character or a leading '/' as they are,
// others below the root folder. True when the file was written.
bool GraSaveGraster(const PoGraster* raster, const WChar* fileName, bool withAlpha, int jpegQuality);

// Encodes width x height pixels of three bytes (R, G, B), rows of stride bytes top row first, as a
// baseline JPEG of the quality (1 to 100) into out. False, out empty, when it cannot.
bool GraEncodeJpegRgb(const u8* rgb, int width, int height, int stride, int quality, std::vector<u8>& out);

// The graphic asset file of a name: the name itself for "jpg", "jpeg", "png" and "tga" names,
// else the name followed by ".dds".
void GraAssetFileName(StringId& out, const StringId& name);

// Whether the text after the name's last '.' equals extension, without regard to case.
bool GraHasExtension(const WChar* name, const WChar* extension);

// The decoders. Each returns a new format-5 raster (tagged with tag) or null; none keeps state
// between calls.
PoGraster* GraDecodePng(const u8* data, size_t size, const StringId& tag);
PoGraster* GraDecodeJpeg(const u8* data, size_t size, const StringId& tag);
PoGraster* GraDecodeTga(const u8* data, size_t size, const StringId& tag);
// Width from the last run of digits in the name; four channels when the character before the
// last '.' is 'a' or 'A'.
PoGraster* GraDecodeRaw(const WChar* name, const u8* data, size_t size, const StringId& tag);

// Largest side and pixel count the decoders accept.
constexpr int GraMaxImageSide = 16384;
constexpr s64 GraMaxImagePixels = s64(GraMaxImageSide) * GraMaxImageSide / 2;
