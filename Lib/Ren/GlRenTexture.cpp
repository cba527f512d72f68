/*
 * Keeps an OpenGL texture's storage, pixels and sampling state in step with the render core that
 * made it. The constructor defines the storage with no pixels in it, and the upload methods then
 * write rectangles into existing levels, from a raster or from S3TC blocks that are decoded here
 * when the driver cannot take them. Filter and wrap reach GL in bind, when they differ from the
 * last ones applied. The core lists its live textures and clears core_ when it goes, so the
 * methods that call GL return early or skip those calls on a null core_.
 */
#include "Ren/GlRenTexture.h"

#include "Gra/GraColor.h"
#include "Gra/Graster.h"
#include "Gra/RenDecompressDxt.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PixRenPlatform.h"
#include "Ren/RenGlEntryPoints.h"
#include "ZamtaCore/Heap.h"

#include <cstdint>
#include <memory>

namespace {

LogFacilityHandle sLog(u"Graphics");

constexpr GLenum CompressedDxt3 = 0x83F2;
constexpr GLenum CompressedDxt5 = 0x83F3;

// Rounds up to whole S3TC blocks of 4 pixels a side: 5 becomes 8, and 8 stays 8.
int Ceil4(int value)
{
    return (value + 3) & ~3;
}

struct PixelSource
{
    GLenum format;
    GLenum type;
};

// An unknown raster format still yields a usable pair, RGBA bytes, with known cleared, so
// uploadLevel can log it and carry on at 4 bytes per pixel.
PixelSource SourceFormat(int format, bool* known)
{
    *known = true;
    switch (format) {
    case GraFormatRgba: return {GL_RGBA, GL_UNSIGNED_BYTE};
    case GraFormatBgrx: return {GL_BGRA, GL_UNSIGNED_BYTE};
    case GraFormat5551: return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case GraFormat1555: return {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    default: *known = false; return {GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

}  // namespace

// A 256 x 64 texture gets 5 levels (64 halves to 32, 16, 8, 4, 2) and a 2 x 2 one gets 1. The
// chain ends before 1 x 1, which is why the constructor also sets the maximum level.
int GlRenTexture::LevelsFor(int width, int height)
{
    int side = width < height ? width : height;
    int levels = 0;
    while (side > 2) {
        side /= 2;
        ++levels;
    }
    return levels < 1 ? 1 : levels;
}

GlRenTexture::GlRenTexture(GlRenderCore* core, int width, int height, int format, u8 wrap, bool mipmapped,
                           bool compressed, int dxtKind)
    : core_(core),
      format_(format),
      dxtKind_(dxtKind),
      compressedUpload_(compressed && (core->capabilities() & GlCapS3tc)),
      sampler_(static_cast<u8>((mipmapped ? 3 : 0) | (wrap << 4))),
      levels_(mipmapped ? LevelsFor(width, height) : 1)
{
    // Formats 7 and 8 are stored as 5 and 6 when uploaded compressed.
    if (compressedUpload_ && format_ == 7) format_ = 5;
    if (compressedUpload_ && format_ == 8) format_ = 6;
    // Computed after the format change above, since bitsPerPixel() reads format_. The product is
    // taken in 64 bits: 8192 x 8192 at 32 bits is already 2^31. With mipmaps a third is added for
    // the smaller levels, so 32768 bytes become 43690.
    byteSize_ = static_cast<int>(static_cast<long long>(bitsPerPixel()) * width * height / 8);
    if (mipmapped) byteSize_ = byteSize_ * 4 / 3;

    GLuint name = 0;
    RenGl.glGenTextures(1, &name);
    name_ = name;
    RenGl.glBindTexture(GL_TEXTURE_2D, name_);
    const GLenum internal = static_cast<GLenum>(internalFormat());
    autoMipmap_ = mipmapped && !compressedUpload_ && (core->capabilities() & GlCapGenerateMipmap);
    if (autoMipmap_) {
        // Set before level 0 is given any pixels, because the driver rebuilds the other levels
        // whenever level 0 changes while this is on.
        RenGl.glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        RenGl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, GL_RGBA,
                           GL_UNSIGNED_BYTE, nullptr);
    } else {
        int w = width, h = height;
        for (int level = 0; level < levels_; ++level) {
            // A null pointer reserves the level without filling it. The later sub-image uploads
            // need every level to exist at its halved size, never below 1.
            RenGl.glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internal), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                               nullptr);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    // GL expects a chain down to 1 x 1 unless told otherwise; without this limit a mipmap filter
    // would find the texture incomplete.
    setMaxLevel(levels_ - 1);
    core->adoptTexture(this);
}

int GlRenTexture::internalFormat() const
{
    if (compressedUpload_) {
        if (dxtKind_ == RenDxt3) return CompressedDxt3;
        if (format_ == 5) return CompressedDxt5;
        return core_->platform()->dxt1Format();
    }
    switch (format_) {
    case 5: return GL_RGBA8;
    case 6: return GL_RGB8;
    case 7: return GL_RGB5_A1;
    case 8: return GL_RGB5;
    default: return GL_RGBA8;
    }
}

int GlRenTexture::bitsPerPixel()
{
    // S3TC stores 16 pixels in 16 bytes with full alpha (8 bits each) or in 8 bytes for DXT1 (4
    // bits each).
    if (compressedUpload_) return format_ == 5 ? 8 : 4;
    return format_ == 7 ? 16 : 32;
}

void GlRenTexture::setMaxLevel(int level)
{
    FidSystemScope system;
    if (core_ == nullptr)
        return;
    RenGl.glBindTexture(GL_TEXTURE_2D, name_);
    RenGl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
}

// Ends the object: the pointer must not be used after this call.
void GlRenTexture::releaseRenTexture()
{
    FidSystemScope system;
    ZLOG(sLog, 4, u"GlRenTexture::releaseRenTexture() %d (0x%08lx)\n", static_cast<int>(name_),
         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    // After its core the name went with the core's context.
    if (core_ != nullptr) {
        RenGl.glBindTexture(GL_TEXTURE_2D, 0);
        const GLuint name = name_;
        RenGl.glDeleteTextures(1, &name);
    }
    ZLOG(sLog, 4, u"~GlRenTexture() 0x%08lx\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    magic_ = GlRenTextureDeadMagic;
    // The core must unlink the texture while its list pointers can still be read, so this comes
    // before the delete.
    if (core_ != nullptr)
        core_->forgetTexture(this);
    delete this;
}

void GlRenTexture::uploadLevel(const GrasterDesc* source, int level, int srcX, int srcY, int width, int height,
                               int dstX, int dstY)
{
    FidSystemScope system;
    if (core_ == nullptr)
        return;
    if (format_ < 5 || format_ > 8) {
        ZLOG(sLog, 2, u"unknown renTextureFormat_ %d while uploading texture\n", format_);
        return;
    }
    bool known = true;
    PixelSource pixels = SourceFormat(source->format, &known);
    if (!known) ZLOG(sLog, 2, u"unknown graster format %d while uploading texture\n", source->format);
    const int bytesPerPixel = known ? source->bytesPerPixel : 4;
    // Also keeps the division by bytesPerPixel below from dividing by zero.
    if (bytesPerPixel <= 0 || !source->data) return;
    RenGl.glBindTexture(GL_TEXTURE_2D, name_);
    // Rows of 2-byte pixels need not end on a 4-byte boundary: 5 pixels take 10 bytes, and an
    // alignment of 4 would make GL step 12.
    RenGl.glPixelStorei(GL_UNPACK_ALIGNMENT, bytesPerPixel == 2 ? 2 : 4);
    // Lets GL step by the whole raster's row while copying only width pixels: a stride of 1024 at
    // 4 bytes gives a row length of 256.
    RenGl.glPixelStorei(GL_UNPACK_ROW_LENGTH, source->stride / bytesPerPixel);
    const u8* data = source->data + static_cast<ptrdiff_t>(srcY) * source->stride +
                     static_cast<ptrdiff_t>(srcX) * bytesPerPixel;
    RenGl.glTexSubImage2D(GL_TEXTURE_2D, level, dstX, dstY, width, height, pixels.format, pixels.type, data);
    // Unpack settings belong to the context, not the texture, so GL's defaults are put back for
    // the next upload.
    RenGl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    RenGl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (level + 1 > levelsUploaded_) levelsUploaded_ = level + 1;
}

// Writes level 0, then builds the smaller levels on the CPU unless the driver generates them or
// there is only one.
void GlRenTexture::upload(const GrasterDesc* source, int srcX, int srcY, int width, int height, int dstX, int dstY)
{
    FidSystemScope system;
    if (core_ == nullptr)
        return;
    uploadLevel(source, 0, srcX, srcY, width, height, dstX, dstY);
    if (autoMipmap_ || levels_ <= 1 || !source->data || source->bytesPerPixel <= 0) return;
    // Each further level is the previous one halved.
    GrasterDesc previous;
    GraSubDesc(*source, previous, srcX, srcY, width, height);
    const int bytesPerPixel = source->bytesPerPixel;
    const size_t maxDataSize = static_cast<size_t>(width) * height * bytesPerPixel;
    std::unique_ptr<u8[]> buffer(new (AllocTag{__FILE__, __LINE__, "uint8[ maxDataSize * 2 ]", SystemNew, false})
                                     u8[maxDataSize * 2]);
    // The two halves take turns, so a level is never scaled onto its own source: level 1 goes to
    // the second half, level 2 reads that and writes the first. Level 1 itself is scaled from the
    // caller's rectangle.
    u8* halves[2] = {buffer.get(), buffer.get() + maxDataSize};
    int w = width, h = height, x = dstX, y = dstY;
    for (int level = 1; level < levels_; ++level) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        // The target corner shrinks with the level: a 6-wide rectangle at x 10 lands at x 5, 3
        // wide, then at x 2, 1 wide.
        x /= 2;
        y /= 2;
        GrasterDesc next;
        next.width = w;
        next.height = h;
        next.format = source->format;
        next.bytesPerPixel = bytesPerPixel;
        next.stride = w * bytesPerPixel;
        next.data = halves[level % 2];
        next.dataSize = static_cast<int>(maxDataSize);
        GraScale(previous, next);
        uploadLevel(&next, level, 0, 0, w, h, x, y);
        previous = next;
    }
}

void GlRenTexture::uploadCompressed(const void* data, int bytes, int dxtKind, int level, int width, int height)
{
    FidSystemScope system;
    if (core_ == nullptr)
        return;
    if (!data || bytes < 0 || width <= 0 || height <= 0) return;
    // A 10 x 6 image covers 3 x 2 blocks, so it needs 48 bytes as DXT1 and 96 as DXT3 or DXT5.
    const long long blocks = static_cast<long long>(Ceil4(width) / 4) * (Ceil4(height) / 4);
    const long long needed = blocks * (dxtKind == RenDxt1 ? 8 : 16);
    if (bytes < needed) {
        ZLOG(sLog, 2, u"GlRenTexture::uploadCompressed(): %d bytes for %lld blocks of %dx%d refused\n", bytes, blocks,
             width, height);
        return;
    }
    RenGl.glBindTexture(GL_TEXTURE_2D, name_);
    if (compressedUpload_) {
        GLenum format = static_cast<GLenum>(core_->platform()->dxt1Format());
        if (dxtKind == RenDxt3) format = CompressedDxt3;
        if (dxtKind == RenDxt5) format = CompressedDxt5;
        // GL wants the exact size of the blocks, so needed is passed and any surplus bytes are
        // ignored.
        RenGl.glCompressedTexSubImage2DARB(GL_TEXTURE_2D, level, 0, 0, width, height, format,
                                           static_cast<GLsizei>(needed), data);
        if (level + 1 > levelsUploaded_) levelsUploaded_ = level + 1;
        return;
    }
    ZLOG(sLog, 4, u"Decompressing s3tc for incapable card (%d,%d;%d bytes of 0x%x)\n", width, height, bytes,
         static_cast<unsigned>(dxtKind));
    // The decoder writes whole 4 x 4 blocks.
    const int across = Ceil4(width);
    const int down = Ceil4(height);
    const size_t words = static_cast<size_t>(across) * down;
    std::unique_ptr<u32[]> decoded(new (AllocTag{__FILE__, __LINE__, "sourceWidth * sourceHeight * 4 malloc", SystemNew,
                                                 false}) u32[words]);
    if (!RenDecompressDxtChecked(data, static_cast<size_t>(bytes), across, down, dxtKind, decoded.get(), words, across,
                                 false))
        return;
    RenGl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Decoded rows have the rounded width: for 10 pixels GL steps 12 and copies 10, leaving the
    // padding out.
    RenGl.glPixelStorei(GL_UNPACK_ROW_LENGTH, across);
    RenGl.glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, decoded.get());
    RenGl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (level + 1 > levelsUploaded_) levelsUploaded_ = level + 1;
}

void GlRenTexture::bind(u8 samplerMode)
{
    FidSystemScope system;
    if (core_ == nullptr)
        return;
    RenGl.glBindTexture(GL_TEXTURE_2D, name_);
    // Filter and wrap are stored in the GL texture object, so they need sending only on a change.
    // The low four bits choose the filter and the high four the wrap: 0x13 is trilinear with
    // repeat.
    if (samplerMode == appliedSampler_) return;
    appliedSampler_ = samplerMode;
    GLenum minFilter = GL_NEAREST, magFilter = GL_NEAREST;
    switch (samplerMode & 0x0F) {
    case 0: break;
    case 1: minFilter = magFilter = GL_LINEAR; break;
    case 2: minFilter = GL_NEAREST_MIPMAP_LINEAR; magFilter = GL_LINEAR; break;
    default: minFilter = GL_LINEAR_MIPMAP_LINEAR; magFilter = GL_LINEAR; break;
    }
    RenGl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    RenGl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    // Plain GL_CLAMP mixes the border colour into filtered edges, so edge clamping is preferred
    // where the driver has it.
    GLint wrap = GL_CLAMP;
    if ((samplerMode >> 4) == 1)
        wrap = GL_REPEAT;
    else if (core_->capabilities() & GlCapEdgeClamp)
        wrap = GL_CLAMP_TO_EDGE;
    RenGl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    RenGl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}
