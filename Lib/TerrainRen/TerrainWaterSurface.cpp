/*
 * Fills one frame's water vertices, five floats each: a position relative to origin_ and two
 * texture coordinates. beginFrame sets the origin, axes, radius and scroll that addPoint reads, so
 * it has to run before the frame's addBlock calls, which append quads while there is room.
 */
#include "TerrainRen/TerrainWaterSurface.h"

#include <cmath>

namespace {

Triple Unit(const Triple& v)
{
    Triple u;
    u.setToNormalized(v);
    return u;
}

Triple Mid(const Triple& a, const Triple& b)
{
    Triple m;
    m.setToSum(a, b);
    return Unit(m);
}

} // namespace

void TerrainWaterSurface::writeIndexes(u16* out)
{
    // Writes 128 quads, 768 entries, so out needs that much room; quad 1 gives 4, 5, 7, 7, 6, 4.
    for (int k = 0; k < TerrainWaterMaxVertices / 4; ++k) {
        const u16 b = static_cast<u16>(4 * k);
        const u16 quad[6] = {b, u16(b + 1), u16(b + 3), u16(b + 3), u16(b + 2), b};
        for (int i = 0; i < 6; ++i)
            out[6 * k + i] = quad[i];
    }
}

void TerrainWaterSurface::beginFrame(const Triple& camera, double seconds)
{
    used_ = 0;
    const double cameraRadius = camera.length();
    Triple p;
    p.setToScaled(camera, 6000000.0 / cameraRadius);
    // 250000 is 500 squared. Texture coordinates are measured from origin_, so moving it can shift
    // the pattern; small camera moves leave it alone.
    if (Triple::distanceSquared(p, origin_) > 250000.0)
        origin_ = p;

    const Triple n = Unit(origin_);
    // Near the y axis the cross product with it would shrink towards zero, so z takes its place.
    const Triple a = std::fabs(n.y()) > 0.99 ? Triple(0, 0, 1) : Triple(0, 1, 0);
    Triple u;
    u.setToCrossProduct(a, n);
    u = Unit(u);
    Triple v;
    v.setToCrossProduct(n, u);
    for (int i = 0; i < 3; ++i) {
        axisU_[i] = static_cast<float>(0.1 * u.element(i));
        axisV_[i] = static_cast<float>(0.1 * v.element(i));
    }

    double wave = (std::sin(std::fmod(seconds / 3, 6.2832)) + 1) * 0.1 + (std::cos(std::fmod(seconds, 6.2832)) + 1) * 0.06;
    // The wave runs between 0 and 0.32; with the camera more than 1000 up it is held at the
    // middle, 0.16.
    if (cameraRadius - 6000000.0 > 1000.0)
        wave = 0.16;
    radius_ = 6000000.0 + wave;
    scroll_ = static_cast<float>(std::fmod(0.035 * seconds, 1.0) + 0.04 * std::sin(std::fmod(seconds, 6.2832)));
}

void TerrainWaterSurface::addPoint(const Triple& direction)
{
    Triple p;
    p.setToScaled(direction, radius_);
    // Subtracts before the cast to float, whose steps near 6,000,000 are 0.5, coarser than the
    // whole wave.
    p.subtract(origin_);
    float* f = &vertices_[used_ * 5];
    f[0] = static_cast<float>(p.x());
    f[1] = static_cast<float>(p.y());
    f[2] = static_cast<float>(p.z());
    f[3] = f[0] * axisU_[0] + f[1] * axisU_[1] + f[2] * axisU_[2];
    f[4] = f[0] * axisV_[0] + f[1] * axisV_[1] + f[2] * axisV_[2] - scroll_;
    ++used_;
}

void TerrainWaterSurface::addQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d)
{
    addPoint(a);
    addPoint(b);
    addPoint(c);
    addPoint(d);
}

void TerrainWaterSurface::addBlock(const Triple cd[4], u8 drawnQuadrants)
{
    const Triple& c00 = cd[0];
    const Triple& c01 = cd[1];
    const Triple& c10 = cd[2];
    const Triple& c11 = cd[3];
    if (drawnQuadrants == 15) {
        // A whole block needs 4 free vertices of the 512, hence 508, and the split case below
        // keeps 16 free, hence 496. A block that does not fit is left out of the frame.
        if (used_ > 508)
            return;
        addQuad(c00, c10, c01, c11);
        return;
    }
    if (drawnQuadrants == 0 || used_ > 496)
        return;
    const Triple lowY = Mid(c00, c10);
    const Triple lowX = Mid(c00, c01);
    const Triple highY = Mid(c01, c11);
    const Triple highX = Mid(c10, c11);
    Triple sum;
    sum.setToSum(c00, c01);
    sum.add(c10);
    sum.add(c11);
    const Triple centre = Unit(sum);
    if (drawnQuadrants & 1)
        addQuad(c00, lowY, lowX, centre);
    if (drawnQuadrants & 4)
        addQuad(lowY, c10, centre, highX);
    if (drawnQuadrants & 2)
        addQuad(lowX, centre, c01, highY);
    if (drawnQuadrants & 8)
        addQuad(centre, highX, highY, c11);
}
