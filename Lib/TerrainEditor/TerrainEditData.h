// The edits of one terrain block: 16 x 16 samples, each with an edited bit, a height and an
// attribute. Registered with the terrain database, its edited samples override the terrain.
#pragma once

#include "TerrainCoord/PixTerrainDb.h"

#include <cstdint>

class TerrainEditData final : public PixThreedTerrainModification
{
public:
    static constexpr int Samples = 256;

    // Links while a copy is held by an undo point.
    TerrainEditData* prev = nullptr;
    TerrainEditData* next = nullptr;
    TerrainBlockAddr addr{};
    u64 stacking = 0;
    uint32_t edited[8] = {};
    TerrainHeight heights[Samples] = {};
    TerrainAttrId attributes[Samples] = {};

    bool isEdited(int i) const { return (edited[i >> 5] >> (i & 31)) & 1u; }
    void setEdited(int i, bool on)
    {
        if (on)
            edited[i >> 5] |= 1u << (i & 31);
        else
            edited[i >> 5] &= ~(1u << (i & 31));
    }
    int editedCount() const;
    // Address, stacking key, bits, heights and attributes of other.
    void copyFrom(const TerrainEditData& other);

    // The data sample on which sample (column, row) of block's 19 x 19 grid falls, or -1: the
    // sample containing it when the block is finer, the first it covers when coarser.
    int sampleUnder(const TerrainBlockAddr& block, int column, int row) const;

    u64 identity() override { return 0; }
    void coverage(const TerrainBlockAddr& block, TerrainCoverage* out) override;
    int level() override { return addr.level; }
    int face() override { return addr.face; }
    void rectangle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) override;
    u64 stackingKey() override { return stacking; }
    void applyHeights(const TerrainBlockAddr& block, TerrainHeight* heights, int32_t* curvatureX,
                      int32_t* curvatureY) override;
    void applyAttributes(const TerrainBlockAddr& block, TerrainAttrId* attributes) override;
};
