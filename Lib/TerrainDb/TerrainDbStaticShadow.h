// A static object's fixed shadow on the ground: its darkness kept at 4 bits per texel in up to 7
// levels, registered with the terrain database as a 2-D modification that darkens painted
// textures.
#pragma once

#include "Gra/Graster.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "ZamtaCore/RunMode.h"

#include <cstdint>
#include <vector>

class PixEnvironment;
class PoxEnvironmentIntegerPoller;

class TerrainDbStaticShadow final : public RunModeMixIn, public PixTwodTerrainModification
{
public:
    static constexpr int MaxLevels = 7;

    // Packed darkness of one level: two texels per byte (even column low nibble).
    struct Level
    {
        int width = 0;
        int height = 0;
        int rowBytes = 0;
        std::vector<uint8_t> bits;
        int at(int x, int y) const
        {
            const uint8_t b = bits[size_t(y) * size_t(rowBytes) + size_t(x >> 1)];
            return (x & 1) ? b >> 4 : b & 15;
        }
    };

    TerrainDbStaticShadow() = default;
    ~TerrainDbStaticShadow() override;

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setExtent(int face, int level, int32_t x, int32_t y, int32_t width, int32_t height);
    // The 32-bit raster whose alpha byte (the top byte) holds the darkness; kept by reference.
    void setSourceRaster(const GrasterDesc& source) { source_ = source; }
    void setOwnerValue(void* value) { owner_ = value; }
    void* ownerValue() const { return owner_; }
    PixTwodTerrainModification* shadowFace() { return this; }
    int fractalLevel() const { return level_; }
    int face() const { return face_; }

    bool valid() const { return valid_; }
    int levelCount() const { return levels_; }
    const Level& level(int i) const { return packed_[i]; }

    // Darkens the target area's texels (raster format 6, 7 or 8; any other as 32-bit).
    void applyShadow(const TerrainRect& target, TerrainSampleRaster* raster);

    // PixTwodTerrainModification
    u64 identity() override { return 0; }
    void rectangle(int* face, int* level, int32_t* x0, int32_t* y0, int32_t* width, int32_t* height) override;
    u64 stackingKey() override { return 0; }
    void paint(const TerrainRect& rect, TerrainSampleRaster* raster) override { applyShadow(rect, raster); }

    void startOperating() override;
    void stopOperating() override;

private:
    int tuning(PoxEnvironmentIntegerPoller* poller, int fallback) const;

    PixEnvironment* env_ = nullptr;
    int face_ = 0;
    int level_ = 0;
    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    int32_t alignedX_ = 0, alignedY_ = 0, alignedWidth_ = 0, alignedHeight_ = 0;
    bool valid_ = false;
    int levels_ = 0;
    Level packed_[MaxLevels];
    GrasterDesc source_;
    void* owner_ = nullptr;
    PoxEnvironmentIntegerPoller* shadow5678_ = nullptr;
    PoxEnvironmentIntegerPoller* threshold_ = nullptr;
    PoxEnvironmentIntegerPoller* adjust_ = nullptr;
};

// Levels a shadow of this width needs: 0 for 3 or less, then one per halving until 7 or less.
int TerrainShadowLevelsFor(int32_t width);

TerrainDbStaticShadow* NewTerrainDbStaticShadow();
