// An OpenGL texture of the render core: its storage defined at creation (every level, or level 0
// with automatic mipmap generation), rectangles of rasters uploaded in place, S3TC blocks uploaded
// compressed or decoded first, and filter and wrap applied at bind when they changed.
#pragma once

#include "Ren/PixRenderCore.h"

class GlRenderCore;

constexpr u32 GlRenTextureMagic = 0x87654321;
constexpr u32 GlRenTextureDeadMagic = 0xDDDDDDDD;

class GlRenTexture final : public PixRenTexture
{
public:
    // format: raster format 5 to 8; compressed: made for S3TC data (dxtKind kept for uploads).
    GlRenTexture(GlRenderCore* core, int width, int height, int format, u8 wrap, bool mipmapped, bool compressed,
                 int dxtKind);

    void releaseRenTexture() override;
    void setFilterMode(u8 mode) override { sampler_ = static_cast<u8>((sampler_ & 0xF0) | (mode & 0x0F)); }
    void upload(const GrasterDesc* source, int srcX, int srcY, int width, int height, int dstX, int dstY) override;
    void setUserFlag(bool flag) override { userFlag_ = flag; }
    bool userFlag() override { return userFlag_; }
    int levelCount() override { return levels_; }
    void setMaxLevel(int level) override;
    void uploadLevel(const GrasterDesc* source, int level, int srcX, int srcY, int width, int height, int dstX,
                     int dstY) override;
    void uploadCompressed(const void* data, int bytes, int dxtKind, int level, int width, int height) override;
    int bitsPerPixel() override;
    int byteSize() override { return byteSize_; }
    void prepare(int) override {}
    void bind(u8 samplerMode) override;
    bool isCompressed() override { return compressedUpload_; }

    u32 magic() const { return magic_; }
    // The core that made it, null once the core has gone (its context and texture names with it).
    GlRenderCore* core() const { return core_; }
    unsigned name() const { return name_; }
    int format() const { return format_; }
    u8 samplerMode() const { return sampler_; }
    // The internal format given to the driver.
    int internalFormat() const;

    // Levels of a mipmapped texture: halvings of the smaller side while it is above 2.
    static int LevelsFor(int width, int height);

private:
    friend class GlRenderCore;
    ~GlRenTexture() = default;

    u32 magic_ = GlRenTextureMagic;
    int byteSize_ = 0;
    GlRenderCore* core_;
    // The core's live textures.
    GlRenTexture* previousLive_ = nullptr;
    GlRenTexture* nextLive_ = nullptr;
    unsigned name_ = 0;
    int format_;
    int dxtKind_;
    bool compressedUpload_;
    bool autoMipmap_ = false;
    bool userFlag_ = false;
    int levelsUploaded_ = 0;
    u8 sampler_;
    u8 appliedSampler_ = 0xFF;
    int levels_;
};
