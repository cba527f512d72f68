// Turning a texture file's bytes into a render-core texture: DDS block images level by level, and
// other image files (PNG, JPEG) decoded into an uncompressed texture.
#pragma once

#include "Tex/PixTexAsset.h"

#include <cstddef>

class PixRenTextureFactory;

// What the asset cache keeps for a loaded texture file.
class TexAssetLoadedInternal
{
public:
    StringId name;
    void* manager = nullptr;
    int width = 0;
    int height = 0;
    PixRenTexture* texture = nullptr;
    // Decoded from an image file rather than DDS blocks (no separate alpha map can pair with it).
    bool fromImageFile = false;
    // DDS block format after the DXA5 mapping, or the raster format of a decoded image.
    int format = 0;
};

// Uploads the compressed levels 0 .. levels - 1 of a DDS image, each halving the sides ((n + 1) / 2);
// with stopAtTwo, stops before a level whose width or height is 2 or less. Only levels lying inside
// the size bytes are uploaded. The highest level uploaded, or -1 when none was.
int TexUploadDdsLevels(PixRenTexture* texture, const u8* image, size_t size, int dxtKind, int levels, bool stopAtTwo);

// The DDS block format a texture is made with: DXA5 becomes DXT1 with one error line naming the file.
int TexDdsKindForTexture(const u8* image, const WChar* name);

// True when the data starts with the "DDS " magic.
bool TexIsDds(const u8* data, size_t size);

// A new internal asset made from the file's bytes, with its size in texture memory in *bytes; null
// and one log line when the data makes no texture.
TexAssetLoadedInternal* TexLoadFile(const u8* data, size_t size, const WChar* name, const TexSettings& settings,
                                    PixRenTextureFactory* factory, u32* bytes);

// Releases the core texture and deletes the asset.
void TexDeleteLoaded(TexAssetLoadedInternal* loaded);
