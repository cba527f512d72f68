// Textures of the Direct3D 8 core: device textures in the managed pool (a reset leaves them), made
// in the raster's format or a fallback the device accepts, with their mipmap levels, raster
// conversions into each level and S3TC data stored or decoded. The factory keeps the live ones.
#pragma once

#include "Ren/PiRenDx8Device.h"
#include "Ren/PixRenderCore.h"

#include <vector>

class Dx8TextureFactory;

constexpr u32 Dx8TextureAlive = 0x87654325;
constexpr u32 Dx8TextureDead = 0xDDDDDDDD;

class Dx8RenTexture final : public PixRenTexture
{
public:
    Dx8RenTexture(u32 format, bool mipmapped, u8 wrap, int width, int height, Dx8TextureFactory* factory);

    void releaseRenTexture() override;
    void setFilterMode(u8 mode) override { sampler_ = static_cast<u8>((sampler_ & 0xF0) | (mode & 0x0F)); }
    void upload(const GrasterDesc* source, int srcX, int srcY, int width, int height, int dstX, int dstY) override;
    void setUserFlag(bool flag) override { userFlag_ = flag; }
    bool userFlag() override { return userFlag_; }
    int levelCount() override { return levels_; }
    void setMaxLevel(int) override {}
    void uploadLevel(const GrasterDesc* source, int level, int srcX, int srcY, int width, int height, int dstX,
                     int dstY) override;
    void uploadCompressed(const void* data, int bytes, int dxtKind, int level, int width, int height) override;
    int bitsPerPixel() override;
    int byteSize() override { return static_cast<int>(memory_); }
    // Device textures come only through prepareDevice.
    void prepare(int) override {}
    void bind(u8) override {}
    bool isCompressed() override;

    // Takes a device texture made elsewhere (a reference is added; the old one loses one).
    void prepareDevice(PiRenDx8Texture* texture);

    PiRenDx8Texture* deviceTexture() const { return texture_; }
    u32 format() const { return format_; }
    u8 samplerMode() const { return sampler_; }
    u32 liveness() const { return liveness_; }
    float halfTexelU() const { return halfTexel_[0]; }
    float halfTexelV() const { return halfTexel_[1]; }

    // Levels of a texture: halvings of the smaller side until it is 5 or less, when mipmapped and
    // that side is above 2.
    static int LevelsFor(int width, int height, bool mipmapped);

private:
    ~Dx8RenTexture() = default;
    void create();
    // The level's size (halved, rounded up).
    void levelSize(int level, int* width, int* height) const;

    u32 liveness_ = Dx8TextureAlive;
    u32 memory_ = 0;
    Dx8TextureFactory* factory_;
    PiRenDx8Texture* texture_ = nullptr;
    u8 sampler_;
    int levels_;
    int width_;
    int height_;
    float halfTexel_[2];
    u32 format_;
    bool userFlag_ = false;
};

class Dx8TextureFactory final : public PixRenTextureFactory
{
public:
    ~Dx8TextureFactory();

    void setDevice(PiRenDx8Device* device) { device_ = device; }
    // The object whose fault-isolation domain textures are made in (the core).
    void setDomainOwner(const void* owner) { owner_ = owner; }
    PiRenDx8Device* device() const { return device_; }

    // Formats 5 and 6 32-bit (A8R8G8B8, X8R8G8B8), 7 A1R5G5B5, 8 X1R5G5B5; others null.
    PixRenTexture* createTexture(int width, int height, int format, u8 wrap, bool mipmapped) override;
    // 1 DXT1, 2 DXT3, 3 DXT5; others null.
    PixRenTexture* createCompressedTexture(int width, int height, int dxtKind, u8 wrap, bool mipmapped) override;
    int textureBytes(int width, int height, int format, bool mipmapped) override;

    // Deletes every texture still listed (at process end).
    void deleteAll();
    const std::vector<Dx8RenTexture*>& textures() const { return textures_; }

private:
    friend class Dx8RenTexture;
    PiRenDx8Device* device_ = nullptr;
    const void* owner_ = nullptr;
    std::vector<Dx8RenTexture*> textures_;
};
