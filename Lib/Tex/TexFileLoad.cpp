/*
 * Turns the bytes of a texture file into a render texture held by a new record. Data with the DDS
 * magic stays compressed: its header and first level are checked, a block format is chosen, and
 * its levels are uploaded one by one. Other data is decoded into a temporary raster, uploaded, and
 * the raster is freed. A failure on either path returns null and leaves no texture or raster
 * behind. Deleting a record does not release its texture, so records have to end in
 * TexDeleteLoaded.
 */
#include "Tex/TexFileLoad.h"

#include "Gra/GraDds.h"
#include "Gra/GraImageFile.h"
#include "LogApi/Log.h"
#include "Ren/PixRenderCore.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"AssetManager");

const WChar* Printable(const WChar* name) { return name != nullptr ? name : u""; }

// True when some pixel of a format-5 raster is not opaque.
bool HasAlpha(const GrasterDesc& desc)
{
    // Stops at the first byte other than 255, so only an opaque image is scanned in full. A raster
    // with no pixels counts as opaque.
    for (int y = 0; y < desc.height; ++y) {
        const u8* row = desc.row(y);
        for (int x = 0; x < desc.width; ++x)
            if (row[4 * x + 3] != 255)
                return true;
    }
    return false;
}

// Rewrites a format-5 raster's bytes in place as format 6 (B, G, R, X).
void RgbaToBgrx(GrasterDesc& desc)
{
    for (int y = 0; y < desc.height; ++y) {
        u8* row = desc.row(y);
        for (int x = 0; x < desc.width; ++x) {
            u8* p = row + 4 * x;
            // Red is saved before blue overwrites it: bytes 10, 20, 30, 255 become 30, 20, 10, 0.
            const u8 r = p[0];
            p[0] = p[2];
            p[2] = r;
            p[3] = 0;
        }
    }
    desc.setFormat(GraFormatBgrx);
}

TexAssetLoadedInternal* LoadImageFile(const u8* data, size_t size, const WChar* name, const TexSettings& settings,
                                      PixRenTextureFactory* factory, u32* bytes)
{
    GraLoadRequest request;
    request.fileName = name;
    request.data = data;
    request.dataSize = size;
    request.targetFormat = GraFormatRgba;
    // A null name skips decoding and ends in the same failure as unreadable data.
    PoGraster* raster = name != nullptr ? LoadGraster(request) : nullptr;
    if (raster == nullptr) {
        ZLOG(sLog, 3, u"TexAssetManager: %s is neither a DDS file nor a readable image (%d bytes)\n", Printable(name),
             static_cast<int>(size));
        return nullptr;
    }
    // This is a reference into the raster, so the conversion below also changes the format passed
    // to createTexture, and desc must not be used after deleteMe.
    GrasterDesc& desc = raster->desc();
    const bool alpha = HasAlpha(desc);
    if (!alpha)
        RgbaToBgrx(desc);
    PixRenTexture* texture =
        factory->createTexture(desc.width, desc.height, desc.format, static_cast<u8>(settings.mipmapped),
                               settings.flagByte() != 0);
    if (texture == nullptr) {
        ZLOG(sLog, 3, u"TexAssetManager: no texture for %s (%dx%d)\n", Printable(name), desc.width, desc.height);
        raster->deleteMe();
        return nullptr;
    }
    texture->upload(&desc, 0, 0, desc.width, desc.height, 0, 0);
    texture->setUserFlag(false);
    auto* loaded = new TexAssetLoadedInternal;
    loaded->name = StringId(Printable(name));
    loaded->width = desc.width;
    loaded->height = desc.height;
    loaded->texture = texture;
    loaded->fromImageFile = true;
    loaded->format = desc.format;
    *bytes = static_cast<u32>(factory->textureBytes(desc.width, desc.height, settings.format, settings.flagByte() != 0));
    raster->deleteMe();
    return loaded;
}

} // namespace

// The size test comes before memcmp so that fewer than four bytes are never read as a magic.
bool TexIsDds(const u8* data, size_t size) { return data != nullptr && size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

int TexDdsKindForTexture(const u8* image, const WChar* name)
{
    const int format = DdsFormat(image);
    if (format != DdsFormatDxa5)
        return format;
    ZLOG(sLog, 2, u"tag=ba73ac9b Texture format error: %s is Dxa5, but is used as a normal texture.\n", Printable(name));
    return DdsFormatDxt1;
}

int TexUploadDdsLevels(PixRenTexture* texture, const u8* image, size_t size, int dxtKind, int levels, bool stopAtTwo)
{
    if (!DdsHeaderValid(image, size))
        return -1;
    int width = DdsWidth(image), height = DdsHeight(image);
    int highest = -1;
    for (int level = 0; level < levels; ++level) {
        // The sides are tested before the upload: a 16x8 image uploads 16x8 and 8x4, then stops at
        // 4x2 and returns 1. An image that starts with a side of 2 uploads nothing and returns -1.
        if (stopAtTwo && (width <= 2 || height <= 2))
            break;
        const u8* blocks = nullptr;
        unsigned bytes = 0;
        if (!DdsMipLevelData(image, size, level, &blocks, &bytes))
            break;
        texture->uploadCompressed(blocks, static_cast<int>(bytes), dxtKind, level, width, height);
        highest = level;
        // Rounding up takes 5 to 3 to 2 to 1 and then stays at 1, so a side never reaches 0.
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return highest;
}

TexAssetLoadedInternal* TexLoadFile(const u8* data, size_t size, const WChar* name, const TexSettings& settings,
                                    PixRenTextureFactory* factory, u32* bytes)
{
    *bytes = 0;
    if (factory == nullptr)
        return nullptr;
    // Null or very short data also goes this way. LoadImageFile writes the byte count only on
    // success, so its failures rely on the zero set above.
    if (!TexIsDds(data, size))
        return LoadImageFile(data, size, name, settings, factory, bytes);
    const u8* first = nullptr;
    unsigned firstBytes = 0;
    // Level 0 has to lie inside the data before a texture is created, so a truncated file fails
    // here with nothing to release. The header check comes first because the calls below read the
    // format and sides from it.
    if (!DdsHeaderValid(data, size) || !DdsMipLevelData(data, size, 0, &first, &firstBytes)) {
        ZLOG(sLog, 3, u"TexAssetManager: %s is a short or bad DDS file (%d bytes)\n", Printable(name),
             static_cast<int>(size));
        return nullptr;
    }
    const int kind = TexDdsKindForTexture(data, name);
    const int width = DdsWidth(data), height = DdsHeight(data);
    PixRenTexture* texture = kind == DdsFormatUnknown
                                 ? nullptr
                                 : factory->createCompressedTexture(width, height, kind,
                                                                    static_cast<u8>(settings.mipmapped),
                                                                    settings.flagByte() != 0);
    if (texture == nullptr) {
        ZLOG(sLog, 3, u"TexAssetManager: no texture for %s (DDS format %d, %dx%d)\n", Printable(name), kind, width,
             height);
        return nullptr;
    }
    const int highest = TexUploadDdsLevels(texture, data, size, kind, DdsMipLevelCount(data), true);
    // Limits the texture to the levels really uploaded, which can be fewer than the header's
    // count. With -1 there is no level to name, so the call is skipped.
    if (highest >= 0)
        texture->setMaxLevel(highest);
    texture->setUserFlag(false);
    auto* loaded = new TexAssetLoadedInternal;
    loaded->name = StringId(Printable(name));
    loaded->width = width;
    loaded->height = height;
    loaded->texture = texture;
    loaded->format = kind;
    *bytes = static_cast<u32>(factory->textureBytes(width, height, settings.format, settings.flagByte() != 0));
    return loaded;
}

void TexDeleteLoaded(TexAssetLoadedInternal* loaded)
{
    if (loaded == nullptr)
        return;
    // The record has no destructor to release the texture, so this must happen before the pointer
    // is lost with it.
    if (loaded->texture != nullptr)
        loaded->texture->releaseRenTexture();
    delete loaded;
}
