// The samples a vector terrain modification lays over the terrain: a rectangle of 1 to 4 by 1 to 4
// blocks at one level, each sample a height and an attribute, 0xFFFFFFFF and 0xFFFF leaving the
// terrain's own. Answers the terrain database as a 3-D modification.
#pragma once

#include "TerrainModifications/VectorThreedTerrainModificationDasp.h"

#include "TerrainCoord/PixTerrainDb.h"

#include <vector>

class VtmTerrainSamples final : public PixThreedTerrainModification
{
public:
    static constexpr TerrainHeight UndefinedHeight = 0xFFFFFFFFu;
    static constexpr TerrainAttrId UndefinedAttribute = 0xFFFF;
    static constexpr int FinestLevel = 25;

    explicit VtmTerrainSamples(u64 identity) : identity_(identity) {}

    // Takes the rectangle of a received header; every sample undefined. False (logged, nothing
    // kept) for a level above 25 or a first block outside its face.
    bool setHeader(const VtmHeader& header);
    bool hasHeader() const { return !heights_.empty(); }
    const TerrainBlockAddr& first() const { return first_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // The samples of a marshalled VtmData record (the first 256 of them, in order). False (logged,
    // nothing changed) when the bytes do not decode or no header was taken.
    bool setSamples(const u8* bytes, u32 length);
    TerrainHeight height(int i) const { return heights_[size_t(i)]; }
    TerrainAttrId attribute(int i) const { return attributes_[size_t(i)]; }

    u64 identity() override { return identity_; }
    void coverage(const TerrainBlockAddr& block, TerrainCoverage* out) override;
    int level() override { return first_.level; }
    int face() override { return first_.face; }
    void rectangle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) override;
    u64 stackingKey() override { return stepNumber_; }
    void applyHeights(const TerrainBlockAddr& block, TerrainHeight* heights, int32_t* curvatureX,
                      int32_t* curvatureY) override;
    void applyAttributes(const TerrainBlockAddr& block, TerrainAttrId* attributes) override;

private:
    int sampleUnder(const TerrainBlockAddr& block, int k) const;

    u64 identity_;
    TerrainBlockAddr first_{};
    int columns_ = 0;
    int rows_ = 0;
    u64 stepNumber_ = 0;
    std::vector<TerrainHeight> heights_;
    std::vector<TerrainAttrId> attributes_;
};
