// Test modifications for the terrain database's tests.
#pragma once

#include "TerrainCoord/PixTerrainDb.h"

#include <vector>

// Level-12 samples x0..x1, y0..y1 (inclusive) of one face: every covered sample is raised by
// 150 m and made Hills with flora 5. Counts its calls.
class RaisingMod : public PixThreedTerrainModification
{
public:
    RaisingMod(int face, int32_t x0, int32_t y0, int32_t x1, int32_t y1, u64 key = 7, u64 id = 0x1234)
        : face_(face), x0_(x0), y0_(y0), x1_(x1), y1_(y1), key_(key), id_(id)
    {
    }

    static constexpr int Level = 12;
    int coverageCalls = 0;
    int applyCalls = 0;
    bool coversAll = false;  // answers every sample of every block
    bool coversNothing = false;

    // Tells whether sample (i, j) of a block's 19 x 19 grid falls in the rectangle. The grid has a
    // border: index 1 is the block's first sample, 0 the one before it, and 17 and 18 the two
    // after its 16. When both switches are set, coversAll wins.
    bool covered(const TerrainBlockAddr& b, int i, int j) const
    {
        if (coversAll)
            return true;
        if (coversNothing)
            return false;
        int64_t x = int64_t(b.x) * 16 + i - 1, y = int64_t(b.y) * 16 + j - 1;
        if (b.level >= Level) {
            // A finer sample belongs to the level-12 sample at or before it: at level 14, samples
            // 32 to 35 all give 8. The shift rounds down for negative coordinates too.
            x >>= b.level - Level;
            y >>= b.level - Level;
        } else {
            // A coarser sample counts only if its own position lies inside: at level 11, sample 5
            // stands at 10, so a rectangle covering just 9 is missed.
            x *= int64_t(1) << (Level - b.level);
            y *= int64_t(1) << (Level - b.level);
        }
        return x0_ <= x && x <= x1_ && y0_ <= y && y <= y1_;
    }

    u64 identity() override { return id_; }
    void coverage(const TerrainBlockAddr& block, TerrainCoverage* out) override
    {
        ++coverageCalls;
        *out = TerrainCoverage();
        for (int k = 0; k < 361; ++k)
            if (covered(block, k % 19, k / 19))
                out->set(k);
    }
    int level() override { return Level; }
    int face() override { return face_; }
    // The far corner is inclusive, as in covered().
    void rectangle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) override
    {
        *x0 = x0_;
        *y0 = y0_;
        *x1 = x1_;
        *y1 = y1_;
    }
    u64 stackingKey() override { return key_; }
    // Adds to the height, so a second application would raise the sample to 300 m; heights are in
    // millimetres. The curvatures are left alone.
    void applyHeights(const TerrainBlockAddr& block, TerrainHeight* heights, int32_t*, int32_t*) override
    {
        ++applyCalls;
        for (int k = 0; k < 361; ++k)
            if (covered(block, k % 19, k / 19))
                heights[k] += 150000;
    }
    void applyAttributes(const TerrainBlockAddr& block, TerrainAttrId* attributes) override
    {
        // Gives 22: the low two bits hold 2 for Hills and the flora starts at bit 2. This does not
        // count in applyCalls.
        for (int k = 0; k < 361; ++k)
            if (covered(block, k % 19, k / 19))
                attributes[k] = 2 | (5 << 2);
    }

private:
    int face_;
    int32_t x0_, y0_, x1_, y1_;
    u64 key_, id_;
};

// A 2-D modification over a sample rectangle.
class PaintMod : public PixTwodTerrainModification
{
public:
    // Takes a width and a height, where RaisingMod takes two inclusive corners.
    PaintMod(int face, int level, int32_t x0, int32_t y0, int32_t w, int32_t h, u64 id = 0x2D)
        : face_(face), level_(level), x0_(x0), y0_(y0), w_(w), h_(h), id_(id)
    {
    }
    u64 identity() override { return id_; }
    void rectangle(int* face, int* level, int32_t* x0, int32_t* y0, int32_t* w, int32_t* h) override
    {
        *face = face_;
        *level = level_;
        *x0 = x0_;
        *y0 = y0_;
        *w = w_;
        *h = h_;
    }
    u64 stackingKey() override { return 1; }
    // Leaves the raster untouched, so the class offers only its identity, key and rectangle.
    void paint(const TerrainRect&, TerrainSampleRaster*) override {}

private:
    int face_, level_;
    int32_t x0_, y0_, w_, h_;
    u64 id_;
};

// Records the database's notifications.
class RecordingListener : public PixTerrainChangeListener
{
public:
    // Rectangles are kept as copies in order of arrival, repeats included, and nothing here clears
    // them between steps.
    std::vector<TerrainRect> heights, textures;
    int resets = 0, others = 0;
    void onTerrainReset(PixTerrainDb*) override { ++resets; }
    void onTerrainRectChanged(PixTerrainDb*, const TerrainRect& r) override { heights.push_back(r); }
    // Texture resets are dropped without being counted.
    void onTerrainTexturesReset(PixTerrainDb*) override {}
    void onTerrainRectTexturesChanged(PixTerrainDb*, const TerrainRect& r) override { textures.push_back(r); }
    void onTerrainOther(PixTerrainDb*) override { ++others; }
};
