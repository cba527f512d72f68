/*
 * Creates Direct3D 8 textures from raster formats or S3TC data and fills their levels. The factory
 * maps the requested format to a device format; the texture's constructor creates the device
 * texture, perhaps in a fallback format, and enters itself in the factory's list, which releasing
 * it undoes. Raster uploads write level 0 and scale each further level from the one before, each
 * passing through a locked surface and a row conversion. Compressed uploads copy blocks or decode
 * them, depending on the format creation ended with. Without a device texture, uploads do nothing.
 */
#include "RenDx8/Dx8RenTexture.h"

#include "Fid/Fid.h"
#include "Gra/GraColor.h"
#include "Gra/Graster.h"
#include "Gra/RenDecompressDxt.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

LogFacilityHandle sLog(u"Graphics");

bool IsDxt(u32 format)
{
    return format == Dx8FormatDxt1 || format == Dx8FormatDxt3 || format == Dx8FormatDxt5;
}

bool Is32(u32 format)
{
    return format == Dx8FormatA8R8G8B8 || format == Dx8FormatX8R8G8B8;
}

bool Is16(u32 format)
{
    return format == Dx8FormatA1R5G5B5 || format == Dx8FormatX1R5G5B5;
}

const char* ResultName(Dx8Result hr)
{
    switch (hr) {
    case Dx8OutOfMemory: return "Out of Mem";
    case Dx8OutOfVideoMemory: return "Out of Video Mem";
    case Dx8InvalidCall: return "Invalid Call";
    default: return "unknown";
    }
}

unsigned long long Address(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

// Builds the value from single bytes, low byte first, so neither the alignment of the row nor the
// byte order of the host matters.
u16 Load16(const u8* p)
{
    return static_cast<u16>(p[0] | p[1] << 8);
}

void Store16(u8* p, u16 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

// One row of count pixels from a raster format into a texture format; false when the pair is not
// converted.
bool ConvertRow(int sourceFormat, const u8* src, u32 textureFormat, u8* dst, int count)
{
    if (Is32(textureFormat)) {
        if (sourceFormat == GraFormatRgba) {
            for (int i = 0; i < count; ++i, src += 4, dst += 4) {
                // Raster pixels lie in memory as R, G, B, A, while an A8R8G8B8 word stored low
                // byte first is B, G, R, A. Hence bytes 0 and 2 change places.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = src[3];
            }
            return true;
        }
        if (sourceFormat == GraFormatBgrx) {
            for (int i = 0; i < count; ++i, src += 4, dst += 4) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                // The fourth source byte carries no alpha, so full opacity is written in its
                // place.
                dst[3] = 0xFF;
            }
            return true;
        }
        return false;
    }
    if (!Is16(textureFormat)) return false;
    const bool alpha = textureFormat == Dx8FormatA1R5G5B5;
    if (sourceFormat == GraFormat5551) {
        for (int i = 0; i < count; ++i, src += 2, dst += 2) {
            const u16 v = Load16(src);
            // The source keeps alpha in bit 0 and the texture wants it in bit 15, above the
            // colours. Opaque red 0xF801 becomes 0x7C00 | 0x8000 = 0xFC00.
            Store16(dst, static_cast<u16>(v >> 1 | (v & 1) << 15));
        }
        return true;
    }
    if (sourceFormat == GraFormat1555) {
        // An X1R5G5B5 texture may have been created as A1R5G5B5 instead. The top bit then counts
        // as alpha and must be set, or opaque pixels would turn transparent.
        for (int i = 0; i < count; ++i, src += 2, dst += 2) Store16(dst, static_cast<u16>(Load16(src) | (alpha ? 0x8000 : 0)));
        return true;
    }
    if (sourceFormat == GraFormatRgba && alpha) {
        // Keeps the top five bits of each colour and the top bit of alpha. For the bytes 255, 128,
        // 0, 200 that is 0x8000 | 0x7C00 | 0x0200 | 0 = 0xFE00.
        for (int i = 0; i < count; ++i, src += 4, dst += 2)
            Store16(dst, static_cast<u16>((src[3] & 0x80) << 8 | (src[0] >> 3) << 10 | (src[1] >> 3) << 5 | src[2] >> 3));
        return true;
    }
    return false;
}

}  // namespace

// A 256 x 64 texture counts from its smaller side: 64, 32, 16, 8, 4 makes five levels. Sides of 3
// to 5 pass the first test but get one level, as the loop does not run.
int Dx8RenTexture::LevelsFor(int width, int height, bool mipmapped)
{
    int side = std::min(width, height);
    if (!mipmapped || side <= 2) return 1;
    int levels = 1;
    while (side > 5) {
        side /= 2;
        ++levels;
    }
    return levels;
}

// The sampler byte holds the filter in its low four bits, 3 when mipmapped and 0 otherwise, and
// the wrap mode in its high four. The core's bindStageTexture splits it the same way.
Dx8RenTexture::Dx8RenTexture(u32 format, bool mipmapped, u8 wrap, int width, int height, Dx8TextureFactory* factory)
    : factory_(factory),
      sampler_(static_cast<u8>((mipmapped ? 3 : 0) | wrap << 4)),
      levels_(LevelsFor(width, height, mipmapped)),
      width_(width),
      height_(height),
      halfTexel_{0.5f / static_cast<float>(width), 0.5f / static_cast<float>(height)},
      format_(format)
{
    create();
    // Must follow create(), which may have switched format_: a DXT1 texture that fell back counts
    // 32 bits per pixel, not 4. A format of unknown size is taken as 32 bits.
    const u32 bits = static_cast<u32>(bitsPerPixel() ? bitsPerPixel() : 32);
    u64 memory = static_cast<u64>(width_) * static_cast<u64>(height_) * bits / 8;
    // Each level has about a quarter of the pixels of the one before, and 1 + 1/4 + 1/16 and so on
    // approaches 4/3.
    if (levels_ > 1) memory = memory * 4 / 3;
    memory_ = static_cast<u32>(std::min<u64>(memory, 0xFFFFFFFFu));
    // The texture is listed even if no device texture could be made, so the factory can still
    // delete it.
    factory_->textures_.push_back(this);
    ZLOG(sLog, 5, u"Dx8RenTexture() %p width %d height %d\n", Address(this), width_, height_);
}

void Dx8RenTexture::create()
{
    PiRenDx8Device* device = factory_->device();
    if (!device) return;
    // The first round tries the requested format and the second its fallback. A fallback that
    // fails matches neither branch below, so the loop ends with texture_ null.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Dx8Result hr = device->CreateTexture(static_cast<u32>(width_), static_cast<u32>(height_),
                                                   static_cast<u32>(levels_), 0, format_, Dx8PoolManaged, &texture_);
        if (!Dx8Failed(hr)) return;
        texture_ = nullptr;
        ZLOG(sLog, 4, u"Texture creation format 0x%lx (%d x %d) failed; hr = 0x%x (%s)\n", format_, width_, height_,
             static_cast<u32>(hr), ResultName(hr));
        if (format_ == Dx8FormatX1R5G5B5)
            format_ = Dx8FormatA1R5G5B5;
        else if (IsDxt(format_))
            format_ = Dx8FormatA8R8G8B8;
        else
            return;  // no fallback: the texture stays without a device texture
    }
}

// The destructor is private, so textures end here and not through a plain delete outside the
// class. The object is gone on return.
void Dx8RenTexture::releaseRenTexture()
{
    ZLOG(sLog, 5, u"~Dx8RenTexture() %p\n", Address(this));
    liveness_ = Dx8TextureDead;
    std::vector<Dx8RenTexture*>& list = factory_->textures_;
    // Leaving the list must come before the delete: the factory's deleteAll runs until the list is
    // empty and would otherwise meet a dead pointer.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (texture_) texture_->Release();
    texture_ = nullptr;
    delete this;
}

void Dx8RenTexture::prepareDevice(PiRenDx8Texture* texture)
{
    // The new reference is taken before the old one is dropped, so passing the texture already
    // held cannot destroy it on the way.
    if (texture) texture->AddRef();
    if (texture_) texture_->Release();
    texture_ = texture;
}

int Dx8RenTexture::bitsPerPixel()
{
    if (Is32(format_)) return 32;
    if (Is16(format_)) return 16;
    // A block covers 4 x 4 pixels: 8 bytes for DXT1 give 64 / 16 = 4 bits per pixel, 16 bytes for
    // the other two give 8.
    if (format_ == Dx8FormatDxt1) return 4;
    if (format_ == Dx8FormatDxt3 || format_ == Dx8FormatDxt5) return 8;
    return 0;
}

bool Dx8RenTexture::isCompressed()
{
    return IsDxt(format_);
}

void Dx8RenTexture::levelSize(int level, int* width, int* height) const
{
    int w = width_, h = height_;
    for (int i = 0; i < level; ++i) {
        w = w > 1 ? (w + 1) / 2 : 1;
        h = h > 1 ? (h + 1) / 2 : 1;
    }
    *width = w;
    *height = h;
}

void Dx8RenTexture::uploadLevel(const GrasterDesc* source, int level, int srcX, int srcY, int width, int height,
                                int dstX, int dstY)
{
    if (!texture_ || !source || !source->data || level < 0 || level >= levels_) return;
    PiRenDx8Surface* surface = nullptr;
    Dx8Result hr = texture_->GetSurfaceLevel(static_cast<u32>(level), &surface);
    if (Dx8Failed(hr) || !surface) {
        ZLOG(sLog, 1,
             u"Dx8RenTexture::modifyTextureMipmap( 0x%lx, %d,  %d,%d  %d,%d  %d,%d ) GetSurfaceLevel failed: 0x%x\n",
             Address(source->data), level, srcX, srcY, width, height, dstX, dstY, static_cast<u32>(hr));
        return;
    }
    // The rectangle stays inside the source and the level.
    int levelWidth = 0, levelHeight = 0;
    levelSize(level, &levelWidth, &levelHeight);
    // The range test takes in the raster formats from Rgba to 1555, so their values have to stay
    // next to each other.
    const bool convertible = source->format >= GraFormatRgba && source->format <= GraFormat1555 &&
                             (Is32(format_) || Is16(format_)) && source->bytesPerPixel > 0;
    const bool inside = srcX >= 0 && srcY >= 0 && dstX >= 0 && dstY >= 0 && width > 0 && height > 0 &&
                        srcX + width <= source->width && srcY + height <= source->height &&
                        dstX + width <= levelWidth && dstY + height <= levelHeight;
    if (convertible && !inside)
        ZLOG(sLog, 2, u"Dx8RenTexture::uploadLevel(): rectangle %d,%d %dx%d to %d,%d outside level %d (%dx%d)\n", srcX,
             srcY, width, height, dstX, dstY, level, levelWidth, levelHeight);
    if (convertible && inside) {
        // Right and bottom are exclusive: 8 pixels at dstX 4 lock columns 4 to 11. The locked
        // pointer then starts at the rectangle's own corner, which is why the rows below add no
        // destination offset.
        const Dx8Rect rect{dstX, dstY, dstX + width, dstY + height};
        Dx8LockedRect locked;
        hr = surface->LockRect(&locked, &rect, 0);
        if (Dx8Failed(hr)) {
            ZLOG(sLog, 1, u"Dx8RenTexture::modifyTextureMipmap( 0x%lx, %d,  %d,%d  %d,%d  %d,%d ) LockRect failed: 0x%x\n",
                 Address(source->data), level, srcX, srcY, width, height, dstX, dstY, static_cast<u32>(hr));
        } else {
            // Rows advance by the pitch the lock reports, which can be larger than the bytes of
            // the pixels in a row.
            for (int y = 0; y < height; ++y)
                ConvertRow(source->format, source->pixel(srcX, srcY + y), format_,
                           static_cast<u8*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch, width);
            surface->UnlockRect();
        }
    }
    // GetSurfaceLevel handed over a reference; it is dropped here whether or not the lock worked.
    surface->Release();
}

void Dx8RenTexture::upload(const GrasterDesc* source, int srcX, int srcY, int width, int height, int dstX, int dstY)
{
    if (width < 1 || height < 1 || !source || !source->data) return;
    uploadLevel(source, 0, srcX, srcY, width, height, dstX, dstY);
    // uploadLevel has tested the rectangle for itself, but the scaling below reads the source
    // directly, so the source bounds are checked again before going on.
    if (levels_ <= 1 || source->bytesPerPixel <= 0 || srcX < 0 || srcY < 0 || srcX + width > source->width ||
        srcY + height > source->height)
        return;
    GrasterDesc previous;
    GraSubDesc(*source, previous, srcX, srcY, width, height);
    const int bytesPerPixel = source->bytesPerPixel;
    // Level 0's rectangle is the upper bound: halving with rounding up never gives a larger side,
    // so each further level fits in one half of the buffer.
    const size_t maxDataSize = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel);
    std::unique_ptr<u8[]> buffer(new (AllocTag{__FILE__, __LINE__, "uint8[ maxDataSize * 2 ]", SystemNew, false})
                                     u8[maxDataSize * 2]);
    u8* halves[2] = {buffer.get(), buffer.get() + maxDataSize};
    int w = width, h = height, x = dstX, y = dstY;
    for (int level = 1; level < levels_; ++level) {
        w = w > 1 ? (w + 1) / 2 : 1;
        h = h > 1 ? (h + 1) / 2 : 1;
        // The corner is halved along with the size: 8 x 8 at 4,4 goes to 4 x 4 at 2,2 and then 2 x
        // 2 at 1,1.
        x /= 2;
        y /= 2;
        GrasterDesc next;
        next.width = w;
        next.height = h;
        next.format = source->format;
        next.bytesPerPixel = bytesPerPixel;
        next.stride = w * bytesPerPixel;
        // The halves alternate, level 1 in the second and level 2 in the first, so the scaler does
        // not write over the level it is reading.
        next.data = halves[level % 2];
        next.dataSize = static_cast<int>(maxDataSize);
        GraScale(previous, next);
        uploadLevel(&next, level, 0, 0, w, h, x, y);
        previous = next;
    }
}

void Dx8RenTexture::uploadCompressed(const void* data, int bytes, int dxtKind, int level, int width, int height)
{
    if (!texture_ || !data || bytes <= 0 || level < 0 || level >= levels_ || width <= 0 || height <= 0) return;
    if (dxtKind < 1 || dxtKind > 3) return;
    int levelWidth = 0, levelHeight = 0;
    levelSize(level, &levelWidth, &levelHeight);
    if (width > levelWidth || height > levelHeight) {
        ZLOG(sLog, 2, u"Dx8RenTexture::uploadCompressed(): %dx%d is larger than level %d (%dx%d)\n", width, height,
             level, levelWidth, levelHeight);
        return;
    }
    PiRenDx8Surface* surface = nullptr;
    if (Dx8Failed(texture_->GetSurfaceLevel(static_cast<u32>(level), &surface)) || !surface) return;
    Dx8LockedRect locked;
    if (!Dx8Failed(surface->LockRect(&locked, nullptr, 0))) {
        // Partial blocks count as whole ones: 10 x 6 pixels need 3 x 2 = 6 blocks, 48 bytes for
        // DXT1 or 96 for the other kinds.
        const size_t blocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4);
        const size_t blockBytes = dxtKind == 1 ? 8 : 16;
        if (format_ == Dx8FormatA8R8G8B8) {
            // The decoder counts in 32-bit pixels, so the pitch in bytes is divided by 4. This
            // branch serves textures whose DXT format the device refused.
            const int rowLength = locked.pitch / 4;
            const size_t words = static_cast<size_t>(rowLength) * static_cast<size_t>(levelHeight);
            if (!RenDecompressDxtChecked(data, static_cast<size_t>(bytes), width, height, dxtKind,
                                         static_cast<u32*>(locked.bits), words, rowLength, false))
                ZLOG(sLog, 2, u"Dx8RenTexture::uploadCompressed(): %d bytes refused for %dx%d\n", bytes, width, height);
        } else if (IsDxt(format_)) {
            std::memcpy(locked.bits, data, std::min(static_cast<size_t>(bytes), blocks * blockBytes));
        }
        surface->UnlockRect();
    }
    surface->Release();
}

Dx8TextureFactory::~Dx8TextureFactory()
{
    deleteAll();
}

// Each release erases the texture from the list, and that is what ends the loop. Pointers still
// held elsewhere are invalid afterwards.
void Dx8TextureFactory::deleteAll()
{
    while (!textures_.empty()) textures_.back()->releaseRenTexture();
}

PixRenTexture* Dx8TextureFactory::createTexture(int width, int height, int format, u8 wrap, bool mipmapped)
{
    u32 deviceFormat = 0;
    switch (format) {
    case GraFormatRgba: deviceFormat = Dx8FormatA8R8G8B8; break;
    case GraFormatBgrx: deviceFormat = Dx8FormatX8R8G8B8; break;
    case GraFormat5551: deviceFormat = Dx8FormatA1R5G5B5; break;
    case GraFormat1555: deviceFormat = Dx8FormatX1R5G5B5; break;
    default: return nullptr;
    }
    if (width <= 0 || height <= 0) return nullptr;
    // Allocation takes place in the domain of the object given to setDomainOwner; before that call
    // the factory itself is used.
    FidInnerScope scope(owner_ ? owner_ : this);
    return ZAMTA_NEW_TAG("Dx8RenTexture", SystemNew, false) Dx8RenTexture(deviceFormat, mipmapped, wrap, width, height, this);
}

PixRenTexture* Dx8TextureFactory::createCompressedTexture(int width, int height, int dxtKind, u8 wrap, bool mipmapped)
{
    static const u32 kFormats[] = {Dx8FormatDxt1, Dx8FormatDxt3, Dx8FormatDxt5};
    // The range check also guards the table: kind 1 to 3 becomes index 0 to 2.
    if (dxtKind < 1 || dxtKind > 3 || width <= 0 || height <= 0) return nullptr;
    FidInnerScope scope(owner_ ? owner_ : this);
    return ZAMTA_NEW_TAG("Dx8RenTexture", SystemNew, false)
        Dx8RenTexture(kFormats[dxtKind - 1], mipmapped, wrap, width, height, this);
}

int Dx8TextureFactory::textureBytes(int width, int height, int format, bool mipmapped)
{
    // The product is formed in 64 bits, so the multiplication by 4 has room. 1024 x 1024 at 4
    // bytes is 4,194,304, or 5,592,405 with mipmaps.
    const long long bytes = static_cast<long long>(width) * height * GraFormatBytesPerPixel(format);
    return static_cast<int>(mipmapped ? bytes * 4 / 3 : bytes);
}
