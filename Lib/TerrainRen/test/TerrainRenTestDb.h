// A terrain database over the real earth projection with generated heights (a function of the
// sample's face position, so every level reads the same value where samples coincide) and a
// painter that records its calls and fills one colour, or refuses while told to.
#pragma once

#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Tex/TexAssetManager.h"
#include "TerrainDbDouble.h"

#include <cstring>
#include <vector>

class TerrainRenTestDb : public TerrainDbDouble
{
public:
    TerrainRenTestDb() : system_(NewEarthCoordSystem()) { system_->setRunMode(RunModeOperating); }
    ~TerrainRenTestDb() override { system_->deleteMe(); }

    void coordToPoint(const TerrainCoord& coord, double height, Triple* out) override
    {
        EarthCubeFaceToWorld(coord, height, out);
    }
    void pointToCoord(const Triple& point, TerrainCoord* out) override { EarthWorldToCubeFace(point, out); }
    void neighbourBlock(const TerrainBlockAddr& block, int direction, TerrainBlockAddr* out, int* edge) override
    {
        system_->coordinateSystem()->neighbourNode(block, direction, out, edge);
    }
    u64 squaredCoordDistance(const TerrainCoord& a, const TerrainCoord& b) override
    {
        return EarthSquaredFaceDistance(a, b);
    }
    void readHeights(const TerrainBlockAddr& first, int, int, TerrainSampleRaster* heights) override
    {
        auto* rows = static_cast<u8*>(heights->data);
        for (int j = 0; j < 17; ++j) {
            auto* row = reinterpret_cast<TerrainHeight*>(rows + j * heights->strideBytes);
            for (int i = 0; i < 17; ++i)
                row[i] = sampleAt((16 * first.x + i) << (26 - first.level), (16 * first.y + j) << (26 - first.level));
        }
    }
    TerrainHeight heightAt(const TerrainCoord& c) override { return sampleAt(c.x, c.y); }
    bool paintRoads(const TerrainBlockAddr& first, int columns, int rows, bool, bool, TerrainSampleRaster* raster,
                    int format, bool water) override
    {
        paints.push_back({first, columns, rows, int(raster->width), format, water});
        if (refusePaint)
            return false;
        for (u32 y = 0; y < raster->height; ++y) {
            for (u32 x = 0; x < raster->width; ++x) {
                u16 colour = paintColour;
                if (checker && first.level >= checkerLevel) {
                    // Blocks of 16 texels; a checker of the blocks of checkerLevel.
                    const int shift = first.level - checkerLevel;
                    const int32_t bx = (first.x + int32_t(x / 16)) >> shift;
                    const int32_t by = (first.y + int32_t(y / 16)) >> shift;
                    colour = ((bx + by) & 1) != 0 ? checkerColour : paintColour;
                }
                std::memcpy(static_cast<u8*>(raster->data) + y * raster->strideBytes + 2 * x, &colour, 2);
            }
        }
        return true;
    }

    static TerrainHeight sampleAt(int32_t x, int32_t y)
    {
        if (coast)  // sea 50 m deep below x < half the face, land 20 m high beyond
            return x < (1 << 29) ? TerrainSeaLevel - 50000 : TerrainSeaLevel + 20000;
        if (flat)
            return TerrainSeaLevel + 100000;  // 100 m
        const u32 h = (u32(x) * 2654435761u) ^ (u32(y) * 2246822519u);
        return TerrainSeaLevel + (h >> 8) % 400000;  // 0 to 400 m
    }

    struct Paint
    {
        TerrainBlockAddr first;
        int columns, rows, size, format;
        bool water;
    };
    std::vector<Paint> paints;
    bool refusePaint = false;
    u16 paintColour = 0x07C1;  // 5-5-5-1: green 31, opaque
    bool checker = false;
    int checkerLevel = 12;
    u16 checkerColour = (20 << 11) | (12 << 6) | (4 << 1) | 1;  // brown
    static inline bool flat = false;
    static inline bool coast = false;

private:
    PoxEarthCoordSystem* system_;
};

// A texture asset manager over a render system's texture factory, for the blocks' textures.
class TerrainTestTextures
{
public:
    explicit TerrainTestTextures(PixRenTextureFactory* factory) : manager_(NewTexAssetManager())
    {
        manager_->setTextureFactory(factory);
        manager_->setRunMode(RunModeOperating);
    }
    ~TerrainTestTextures()
    {
        manager_->purgeAll();
        manager_->checkPurge();
        manager_->deleteMe();
    }
    TerrainTestTextures(const TerrainTestTextures&) = delete;
    TerrainTestTextures& operator=(const TerrainTestTextures&) = delete;
    PixTexAssetManager* manager() { return manager_->manager(); }

private:
    PoxTexAssetManager* manager_;
};
