/*
 * Holds a rectangle of blocks of height and attribute samples and lays them over the terrain when
 * the database asks about a block. setHeader has to succeed first: it sizes both arrays, and
 * setSamples refuses while they are empty. The coverage and apply methods walk the 19 by 19 points
 * of the asked block and find the stored sample for each through sampleUnder. Undefined samples
 * are skipped, so what the caller passed in stays there.
 */
#include "TerrainModifications/VtmTerrainSamples.h"

#include "TerrainModifications/TerrainSampleGrid.h"

#include "LogApi/Log.h"

#include <algorithm>
#include <memory>

namespace {

LogFacilityHandle sLog(u"Terrain");

}  // namespace

bool VtmTerrainSamples::setHeader(const VtmHeader& h)
{
    const int64_t x = static_cast<int64_t>(h.x0), y = static_cast<int64_t>(h.y0);
    // A face is 2^level blocks wide, so at level 12 x and y run from 0 to 4095. A level above 25
    // is never shifted by, and u64 values too large for int64_t turn negative and are refused.
    const int64_t side = h.detailLevel <= FinestLevel ? int64_t(1) << h.detailLevel : 0;
    if (h.detailLevel > FinestLevel || h.cubeFace > 5 || x < 0 || x >= side || y < 0 || y >= side) {
        ZLOG(sLog, 2, u"VectorThreedTerrainModification: header refused: face %u level %u x %lld y %lld\n",
             h.cubeFace, h.detailLevel, static_cast<long long>(x), static_cast<long long>(y));
        return false;
    }
    first_ = TerrainBlockAddr{int32_t(x), int32_t(y), u16(h.detailLevel), u16(h.cubeFace)};
    columns_ = int(h.xdeltaMinusOne) + 1;
    rows_ = int(h.ydeltaMinusOne) + 1;
    stepNumber_ = h.stepNumber;
    const size_t n = size_t(columns_) * size_t(rows_) * 256;
    heights_.assign(n, UndefinedHeight);
    attributes_.assign(n, UndefinedAttribute);
    ZLOG(sLog, 4, u"init from dasps: %d %d %d %d %d %d \n", int(first_.face), int(first_.level), int(first_.x),
         int(first_.y), columns_, rows_);
    return true;
}

bool VtmTerrainSamples::setSamples(const u8* bytes, u32 length)
{
    auto data = std::make_unique<VtmData>();
    unsigned used = 0;
    if (heights_.empty() || VtmDataDemarshal(bytes, length, data.get(), &used) != Ok) {
        ZLOG(sLog, 2, u"VectorThreedTerrainModification: samples of %u bytes refused\n", length);
        return false;
    }
    // Capped at one block of 256 samples, so in a larger rectangle the blocks after the first stay
    // undefined.
    const u32 n = std::min<u32>(std::min<u32>(data->numSamples, 256u), u32(heights_.size()));
    for (u32 i = 0; i < n; ++i) {
        heights_[i] = data->samples[i].height;
        attributes_[i] = TerrainAttrId(data->samples[i].type);
    }
    return true;
}

int VtmTerrainSamples::sampleUnder(const TerrainBlockAddr& block, int k) const
{
    if (heights_.empty() || block.face != first_.face)
        return -1;
    return TerrainGridSampleUnder(block, k % 19, k / 19, first_, columns_, rows_);
}

void VtmTerrainSamples::coverage(const TerrainBlockAddr& block, TerrainCoverage* out)
{
    *out = TerrainCoverage();
    for (int k = 0; k < 361; ++k) {
        const int s = sampleUnder(block, k);
        if (s >= 0 && heights_[size_t(s)] != UndefinedHeight)
            out->set(k);
    }
}

void VtmTerrainSamples::rectangle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1)
{
    *x0 = first_.x * 16;
    *y0 = first_.y * 16;
    *x1 = (first_.x + columns_) * 16;
    *y1 = (first_.y + rows_) * 16;
}

void VtmTerrainSamples::applyHeights(const TerrainBlockAddr& block, TerrainHeight* heights, int32_t* curvatureX,
                                     int32_t* curvatureY)
{
    for (int k = 0; k < 361; ++k) {
        const int s = sampleUnder(block, k);
        if (s >= 0 && heights_[size_t(s)] != UndefinedHeight) {
            heights[k] = heights_[size_t(s)];
            // Only points whose height is replaced lose their curvature; the others keep both.
            curvatureX[k] = 0;
            curvatureY[k] = 0;
        }
    }
}

void VtmTerrainSamples::applyAttributes(const TerrainBlockAddr& block, TerrainAttrId* attributes)
{
    for (int k = 0; k < 361; ++k) {
        const int s = sampleUnder(block, k);
        // Tested apart from the height, because a sample can set a height and still leave the
        // terrain's attribute.
        if (s >= 0 && attributes_[size_t(s)] != UndefinedAttribute)
            attributes[k] = attributes_[size_t(s)];
    }
}
