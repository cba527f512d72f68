/*
 * Turns a block's height samples into vertices, shading and the points used to place and cull it.
 * The heights are read once, then carried through face coordinates to points around the centre of
 * a sphere of radius 6,000,000. The resulting corner directions and radius range are what
 * TerrainHullPoints needs, so a hull can be remade for a wider range without reading heights
 * again.
 */
#include "TerrainRen/TerrainBlockShape.h"

#include "TerrainCoord/PixTerrainDb.h"

#include <cmath>

namespace {

// Samples count thousandths above a floor of -10,000, so 10,250,000 means 250 and 0 means -10,000.
double HeightOffset(TerrainHeight sample)
{
    return double(sample) / 1000.0 - 10000.0;
}

Triple UnitOf(const Triple& v)
{
    Triple u;
    u.setToNormalized(v);
    return u;
}

} // namespace

// Takes the direction from the sphere's centre as the normal, so slopes do not affect the shade.
// Facing the light gives 255, the day boundary 127 and the far side 0. The point must not be zero,
// and light is expected to have unit length.
int TerrainSpaceViewIntensity(const Triple& point, const float light[3])
{
    const float px = static_cast<float>(point.x());
    const float py = static_cast<float>(point.y());
    const float pz = static_cast<float>(point.z());
    const float inv = 1.0f / std::sqrt(px * px + py * py + pz * pz);
    const float x = -(px * inv * light[0] + py * inv * light[1] + pz * inv * light[2]);
    if (x < -1.0f)
        return 0;
    const int i = static_cast<int>((x + 1.0f) / 2.0f * 255.0f);
    return i > 255 ? 255 : i;
}

void TerrainBuildBlockShape(PixTerrainDb& db, const TerrainBlockAddr& key, const float light[3],
                            TerrainBlockShape* out)
{
    TerrainHeight heights[TerrainBlockVertexCount] = {};
    TerrainSampleRaster raster;
    raster.data = heights;
    raster.width = TerrainBlockGridSide;
    raster.height = TerrainBlockGridSide;
    raster.strideBytes = TerrainBlockGridSide * sizeof(TerrainHeight);
    raster.format = 4;
    db.readHeights(key, 1, 1, &raster);

    const int level = key.level;
    const double centreOffset = HeightOffset(heights[8 * TerrainBlockGridSide + 8]);
    const int quarterShift = 28 - level;
    // Works in quarter blocks, each 1 << (28 - level) wide: the centre lies 2 quarters in, the
    // quadrant centres 1 and 3.
    TerrainCoord centre{key.face, (4 * key.x + 2) << quarterShift, (4 * key.y + 2) << quarterShift};
    db.coordToPoint(centre, 0.0, &out->origin);
    db.coordToPoint(centre, centreOffset, &out->groundCentre);
    for (int q = 0; q < 4; ++q) {
        TerrainCoord c{key.face, (4 * key.x + 1 + 2 * (q & 1)) << quarterShift,
                       (4 * key.y + 1 + 2 * (q >> 1)) << quarterShift};
        db.coordToPoint(c, 0.0, &out->quadrantCentres[q]);
    }
    static constexpr int cornerX[4] = {0, 0, 1, 1};
    static constexpr int cornerY[4] = {0, 1, 0, 1};
    for (int k = 0; k < 4; ++k) {
        TerrainCoord c{key.face, TerrainBlockVertexCoord(key.x, 16 * cornerX[k], level),
                       TerrainBlockVertexCoord(key.y, 16 * cornerY[k], level)};
        Triple p;
        db.coordToPoint(c, 0.0, &p);
        out->cornerDirections[k] = UnitOf(p);
    }
    out->up = UnitOf(out->origin);

    // out may still hold another block's shape, so the running extremes start afresh.
    out->minRadius = 12000000;
    out->maxRadius = 0;
    double largest = 0;
    for (int j = 0; j < TerrainBlockGridSide; ++j) {
        for (int i = 0; i < TerrainBlockGridSide; ++i) {
            const int v = j * TerrainBlockGridSide + i;
            const double h = HeightOffset(heights[v]);
            TerrainCoord c{key.face, TerrainBlockVertexCoord(key.x, i, level), TerrainBlockVertexCoord(key.y, j, level)};
            Triple p;
            db.coordToPoint(c, h, &p);
            float* f = &out->vertices[v * TerrainBlockVertexFloats];
            // Subtracting in double first keeps the detail: near 6,000,000 neighbouring floats are
            // 0.5 apart.
            f[0] = static_cast<float>(p.x() - out->origin.x());
            f[1] = static_cast<float>(p.y() - out->origin.y());
            f[2] = static_cast<float>(p.z() - out->origin.z());
            f[3] = static_cast<float>(i) / 16.0f;
            f[4] = static_cast<float>(j) / 16.0f;
            const double r = 6000000.0 + h;
            if (r < out->minRadius)
                out->minRadius = r;
            if (r > out->maxRadius)
                out->maxRadius = r;
            Triple d;
            // The bounding radius is measured from groundCentre, not from origin.
            d.setToDifference(p, out->groundCentre);
            if (d.lengthSquared() > largest)
                largest = d.lengthSquared();
            out->colours[v] = 0xFF000000u + 0x010101u * static_cast<u32>(TerrainSpaceViewIntensity(p, light));
        }
    }
    out->boundingRadius = std::sqrt(largest);
}

// The directions must have unit length, since they are scaled directly by the radii.
void TerrainHullPoints(const Triple cornerDirections[4], double minRadius, double maxRadius, Triple out[8])
{
    for (int k = 0; k < 4; ++k) {
        out[2 * k].setToScaled(cornerDirections[k], minRadius);
        out[2 * k + 1].setToScaled(cornerDirections[k], maxRadius + 1000.0);
    }
}
