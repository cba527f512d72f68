/*
 * Derives a child block's heights, attributes and curvature from its parent in wrapping integer
 * arithmetic. TerrainRefineChild picks attributes first, since roughness depends on them, then
 * fills the centre heights, then the midpoints, which read both. Random words come from a fixed
 * table indexed by seeds of the block's corners, so neighbouring blocks draw the same word for a
 * sample they share. The curvature left in the result feeds the midpoints of the next level.
 */
#include "TerrainDb/TerrainRefine.h"

#include "Rnd/RndIsaac.h"

namespace {

const TerrainTypeInfo TypeTable[TerrainTypeCount] = {
    {u"Plains", 0xA0A0C0, {0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3, 5, 7, 7, 7, 7, 7, 5}},
    {u"Dunes", 0xD2A800, {0, 0, 0, 0, 0, 0, 2, 5, 7, 7, 10, 20, 20, 20, 10, 10, 5, 5}},
    {u"Hills", 0x108080, {0, 0, 0, 0, 0, 0, 10, 20, 20, 30, 40, 50, 60, 50, 40, 30, 20, 10}},
    {u"Mountains", 0x808010, {0, 0, 0, 0, 0, 0, 30, 40, 50, 60, 70, 60, 50, 40, 30, 30, 20, 10}},
};

inline int At(int column, int row)
{
    return row * TerrainGridSide + column;
}

// (v x 70) >> 7 with wrapping multiplication and an arithmetic shift.
inline int32_t CurvatureTerm(int32_t v)
{
    // 128 gives 70, and -1 gives -1, because the shift rounds down rather than toward zero.
    return int32_t(uint32_t(v) * 70u) >> 7;
}

// Half the difference between h and the mean of its two neighbours.
inline int32_t Curvature(TerrainHeight before, TerrainHeight h, TerrainHeight after)
{
    return int32_t(h - ((before + after) >> 1)) >> 1;
}

// value, unless it lifts a sample below sea level above it.
inline TerrainHeight Keep(TerrainHeight avg, TerrainHeight value)
{
    return (avg < TerrainSeaLevel && value >= TerrainSeaLevel) ? avg : value;
}

}  // namespace

void TerrainData::setDefault()
{
    for (int i = 0; i < TerrainGridSize; ++i) {
        heights[i] = TerrainDefaultHeight;
        attributes[i] = 0;
        curvatureX[i] = 0;
        curvatureY[i] = 0;
    }
}

const TerrainTypeInfo& TerrainTypeAt(int type)
{
    return TypeTable[type & 3];
}

TerrainRandomTable::TerrainRandomTable()
{
    PoRndIsaac* rnd = NewRndIsaac();
    rnd->seed(38);
    for (uint32_t& w : words_) {
        rnd->random32();  // the float half, which refinement does not read
        w = rnd->random32();
    }
    rnd->deleteMe();
}

// The seeds belong to corners (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1), in that order.
// Block (0, 0) of face 0 at level 1 gets 6, 33323, 25043 and 58360. Seed 1 of a block equals seed
// 0 of the next block in x, which makes shared samples agree.
TerrainCornerSeeds TerrainComputeCornerSeeds(int32_t x, int32_t y, int level, int face)
{
    const int32_t d = face + 6 * level;
    const auto rem = [](int32_t v, uint32_t factor, int32_t modulus) {
        // The unsigned product wraps on overflow; the signed remainder may then be negative, which
        // the index mask in word() absorbs.
        return int32_t(uint32_t(v) * factor) % modulus;
    };
    const int32_t rx0 = rem(x, 33317u, 36643), rx1 = rem(int32_t(uint32_t(x) + 1u), 33317u, 36643);
    const int32_t ry0 = rem(y, 25037u, 55337), ry1 = rem(int32_t(uint32_t(y) + 1u), 25037u, 55337);
    return {{rx0 + ry0 + d, rx1 + ry0 + d, rx0 + ry1 + d, rx1 + ry1 + d}};
}

// Bits 0 and 1 of the attribute choose the terrain type, bits 2 to 7 the flora. Level 17 blends
// both: a type value of 10 and a bump of 30 give 20. From level 26 on the last bump byte is used.
int TerrainRoughness(TerrainAttrId attribute, int level, const TerrainFloraBumps& bumps)
{
    const TerrainTypeInfo& type = TypeTable[attribute & 3];
    const uint8_t* flora = bumps.bytes[(attribute >> 2) & 63];
    if (level < 17)
        return type.roughness[level];
    if (level == 17)
        return (type.roughness[17] + flora[0]) >> 1;
    return flora[level - 17 < 9 ? level - 17 : 9];
}

// Bits 0 to 4 of w scale the size and bit 5 sets the sign. Roughness 20 at level 10 with low bits
// 16 starts at 33,829,000, is shifted by 9 to 66,072 and scaled to 33,036; below sea level that
// becomes 8,259. The level must be at least 1 because the shift is level - 1.
int32_t TerrainDisplacement(int roughness, int level, uint32_t w, TerrainHeight avg)
{
    uint32_t d = ((uint32_t(roughness) * 6928203u) >> 12) * 1000u;
    d = (d >> (level - 1)) * (w & 31u) >> 5;
    if (d > 2000000u)
        d = 2000000u;
    if (avg < TerrainSeaLevel)
        d >>= 2;
    return (w & 0x20u) ? -int32_t(d) : int32_t(d);
}

void TerrainRefineChild(const TerrainData& parent, const TerrainBlockAddr& child, const TerrainRandomTable& table,
                        const TerrainFloraBumps& bumps, TerrainData* out)
{
    const int level = child.level;
    const int32_t last = int32_t((uint32_t(1) << level) - 1u);
    const bool top = child.y == 0, bottom = child.y == last, left = child.x == 0, right = child.x == last;
    // A child covers one quarter of its parent. The highest parent index read is 8 + 18 / 2 + 1 =
    // 18, the last in the grid.
    const int a = 8 * (child.x & 1), b = 8 * (child.y & 1);
    const TerrainCornerSeeds seeds = TerrainComputeCornerSeeds(child.x, child.y, level, child.face);
    const auto wordAt = [&](int i, int j) {
        // Samples 16 to 18 take the next corner's seed and restart at offset 0, matching samples 0
        // to 2 of the neighbour.
        const int q = (i >= 16 ? 1 : 0) + (j >= 16 ? 2 : 0);
        return table.word(uint32_t(seeds.seed[q]) + uint32_t(16 * (j % 16) + i % 16));
    };
    const TerrainHeight* ph = parent.heights;
    const TerrainAttrId* pa = parent.attributes;
    TerrainHeight* h = out->heights;
    TerrainAttrId* at = out->attributes;
    // The last pass never writes the outermost columns of curvatureX or rows of curvatureY, so
    // they are zeroed here.
    for (int k = 0; k < TerrainGridSize; ++k) {
        out->curvatureX[k] = 0;
        out->curvatureY[k] = 0;
    }

    // Attributes.
    for (int j = 0; j < TerrainGridSide; ++j)
        for (int i = 0; i < TerrainGridSide; ++i) {
            const int c = a + i / 2, r = b + j / 2;
            const TerrainAttrId n00 = pa[At(c, r)], n10 = pa[At(c + 1, r)], n01 = pa[At(c, r + 1)],
                                n11 = pa[At(c + 1, r + 1)];
            const uint32_t w = wordAt(i, j);
            // s picks the preferred parent sample half the time; t shares the rest among three
            // samples, with 43, 43 and 42 of its 128 values.
            const uint32_t s = (w >> 1) & 127u, t = (w >> 8) & 127u;
            TerrainAttrId v;
            if ((i & 1) && (j & 1))
                v = n11;
            else if (i & 1)
                v = s < 64 ? n10 : t > 84 ? n00 : t <= 42 ? n01 : n11;
            else if (j & 1)
                v = s < 64 ? n01 : t > 84 ? n00 : t <= 42 ? n11 : n10;
            else
                v = s < 64 ? n00 : t > 84 ? n01 : t <= 42 ? n11 : n10;
            at[At(i, j)] = v;
        }

    // Centres.
    for (int j = 0; j < TerrainGridSide; j += 2)
        for (int i = 0; i < TerrainGridSide; i += 2) {
            if ((top && j == 0) || (bottom && j == 18) || (left && i == 0) || (right && i == 18)) {
                h[At(i, j)] = TerrainDefaultHeight;
                continue;
            }
            const int c = a + i / 2, r = b + j / 2;
            const TerrainHeight avg = (ph[At(c, r)] + ph[At(c + 1, r)] + ph[At(c, r + 1)] + ph[At(c + 1, r + 1)]) >> 2;
            const int rough = TerrainRoughness(at[At(i, j)], level, bumps);
            const TerrainHeight value =
                rough > 0 ? avg + uint32_t(TerrainDisplacement(rough, level, wordAt(i, j), avg)) : avg;
            h[At(i, j)] = Keep(avg, value);
        }

    // Edge midpoints and parent samples, then the curvature behind each position.
    const int32_t* pcx = parent.curvatureX;
    const int32_t* pcy = parent.curvatureY;
    for (int j = 0; j < TerrainGridSide; ++j)
        for (int i = 0; i < TerrainGridSide; ++i) {
            const int c = a + i / 2, r = b + j / 2;
            const bool iOdd = i & 1, jOdd = j & 1;
            if (iOdd && jOdd) {
                // Odd positions coincide with parent samples: child column 5 with a = 0 is parent
                // column 3. Their heights pass down unchanged.
                h[At(i, j)] = ph[At(c + 1, r + 1)];
            } else if (iOdd || jOdd) {
                TerrainHeight avg;
                uint32_t term;
                bool edge;
                if (iOdd) {
                    edge = (top && j == 0) || (bottom && j == 18);
                    avg = (h[At(i - 1, j)] + h[At(i + 1, j)] + ph[At(c + 1, r)] + ph[At(c + 1, r + 1)]) >> 2;
                    // The parent has no curvature in its border rows, so only row r + 1 counts at
                    // j = 0. At j = 16 of a lower child row r is present but left out, because the
                    // block below computes the same sample without it.
                    if ((j == 0 && b == 0) || (j == 16 && b != 0)) {
                        term = uint32_t(CurvatureTerm(pcy[At(c + 1, r + 1)]));
                    } else {
                        term = uint32_t(CurvatureTerm(pcy[At(c + 1, r)]));
                        // Row r + 1 is the empty border at j = 18 of a lower child; j = 2 of an
                        // upper child leaves its row out to match the block above.
                        if (!((j == 2 && b == 0) || (j == 18 && b != 0)))
                            term += uint32_t(CurvatureTerm(pcy[At(c + 1, r + 1)]));
                    }
                } else {
                    edge = (left && i == 0) || (right && i == 18);
                    avg = (h[At(i, j - 1)] + h[At(i, j + 1)] + ph[At(c, r + 1)] + ph[At(c + 1, r + 1)]) >> 2;
                    if ((i == 0 && a == 0) || (i == 16 && a != 0)) {
                        term = uint32_t(CurvatureTerm(pcx[At(c + 1, r + 1)]));
                    } else {
                        term = uint32_t(CurvatureTerm(pcx[At(c, r + 1)]));
                        if (!((i == 2 && a == 0) || (i == 18 && a != 0)))
                            term += uint32_t(CurvatureTerm(pcx[At(c + 1, r + 1)]));
                    }
                }
                if (edge) {
                    h[At(i, j)] = TerrainDefaultHeight;
                } else {
                    TerrainHeight value = avg + term;
                    const int rough = TerrainRoughness(at[At(i, j)], level, bumps);
                    if (rough > 0)
                        value += uint32_t(TerrainDisplacement(rough, level, wordAt(i, j), avg));
                    h[At(i, j)] = Keep(avg, value);
                }
            }
            // The three heights are final by now, since the scan runs by rising column within
            // rising rows.
            if (i >= 2)
                out->curvatureX[At(i - 1, j)] = Curvature(h[At(i - 2, j)], h[At(i - 1, j)], h[At(i, j)]);
            if (j >= 2)
                out->curvatureY[At(i, j - 1)] = Curvature(h[At(i, j - 2)], h[At(i, j - 1)], h[At(i, j)]);
        }
}
