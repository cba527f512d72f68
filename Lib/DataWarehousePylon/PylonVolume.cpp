/*
 * Tests points against a sphere, box or cone, bounds it and draws it as coloured lines. Each
 * method switches on shape, which decides how a, b and c are read, and has its own answer for an
 * unknown shape. The drawing goes level by level from the bottom up, with PylonLevelColour giving
 * the colour and Ring the circles of sphere and cone.
 */
#include "DataWarehousePylon/PylonVolume.h"

#include "Math/MathFunc.h"

#include <algorithm>
#include <cmath>

bool PylonVolume::contains(const Triple& p) const
{
    switch (shape) {
    case PylonShapeSphere:
        // Strict, so a point on the surface is outside and a zero radius holds nothing; the box
        // below includes its faces.
        return p.lengthSquared() < a * a;
    case PylonShapeBox:
        return std::fabs(p.x()) <= a / 2 && std::fabs(p.y()) <= b / 2 && std::fabs(p.z()) <= c / 2;
    case PylonShapeCone: {
        // Refusing b <= 0 here also protects the division below.
        if (p.y() < 0.0 || p.y() > b || b <= 0.0)
            return false;
        // The radius shrinks linearly with height: with a = 4 and b = 8, at y = 2 it is 4 * 6 / 8
        // = 3. At the apex it is 0, so the apex itself is outside.
        const double r = a * (b - p.y()) / b;
        return p.x() * p.x() + p.z() * p.z() < r * r;
    }
    default:
        return false;
    }
}

double PylonVolume::boundingRadius() const
{
    switch (shape) {
    case PylonShapeSphere:
        return a;
    case PylonShapeBox:
        // Half the diagonal: a 6 by 8 by 4 box gives the root of 116 / 4, about 5.39.
        return MathSqrt((a * a + b * b + c * c) / 4.0);
    case PylonShapeCone:
        // Measured from the origin at the base's centre, the farthest point is either the base rim
        // (a) or the apex (b).
        return std::max(a, b);
    default:
        return 1.0;
    }
}

void PylonVolume::extent(Triple* low, Triple* high) const
{
    switch (shape) {
    case PylonShapeSphere:
        *low = Triple(-a, -a, -a);
        *high = Triple(a, a, a);
        break;
    case PylonShapeBox:
        *low = Triple(-a / 2, -b / 2, -c / 2);
        *high = Triple(a / 2, b / 2, c / 2);
        break;
    case PylonShapeCone:
        *low = Triple(-a, 0, -a);
        *high = Triple(a, b, a);
        break;
    default:
        *low = Triple(0, 0, 0);
        *high = Triple(0, 0, 0);
        break;
    }
}

u32 PylonLevelColour(int level)
{
    // Folds the upper levels back, so 15 matches 0 and 9 matches 6. Level 8 alone reaches k = 8,
    // giving v = 128, while k = 0 gives 255. A level of 16 would make k -1 and v 270, which no
    // longer fits its byte.
    const int k = level <= 8 ? level : 15 - level;
    const u32 v = 128u + static_cast<u32>(127 * (16 - 2 * k) / 16);
    return 0xFF0000FFu | (v << 16) | (v << 8);
}

namespace {

constexpr int Levels = 16;
constexpr int Segments = 12;
constexpr double Degrees = 3.14159265358979323846 / 180.0;

PylonLineVertex Vertex(double x, double y, double z, u32 colour)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), colour};
}

// A ring of radius r at height y, 12 segments of 30 degrees.
PylonLineVertex* Ring(PylonLineVertex* out, double r, double y, u32 colour)
{
    for (int j = 0; j < Segments; ++j) {
        // Each segment writes both its ends, sharing none with its neighbour, so a ring is 24
        // vertices even at radius 0.
        const double a0 = 30.0 * j * Degrees, a1 = 30.0 * (j + 1) * Degrees;
        *out++ = Vertex(r * MathCos(a0), y, r * MathSin(a0), colour);
        *out++ = Vertex(r * MathCos(a1), y, r * MathSin(a1), colour);
    }
    return out;
}

}  // namespace

int PylonVolume::lines(PylonLineVertex* out, int capacity) const
{
    PylonLineVertex* p = out;
    switch (shape) {
    case PylonShapeSphere:
        // Checked before anything is written, so a short buffer is left untouched. The need is 16
        // rings of 24 vertices, 384.
        if (capacity < PylonSphereLineVertices)
            return 0;
        for (int i = 0; i < Levels; ++i) {
            // Runs from -90 to 90 degrees, so the first and last rings shrink to the poles.
            const double lat = (-90.0 + 12.0 * i) * Degrees;
            p = Ring(p, a * MathCos(lat), a * MathSin(lat), PylonLevelColour(i));
        }
        break;
    case PylonShapeBox:
        if (capacity < PylonBoxLineVertices)
            return 0;
        for (int i = 0; i < Levels; ++i) {
            const double y = (i / 15.0 - 0.5) * b, x = a / 2, z = c / 2;
            const u32 colour = PylonLevelColour(i);
            // The first corner is repeated at the end so that the fourth edge closes the
            // rectangle.
            const double corners[5][2] = {{-x, -z}, {x, -z}, {x, z}, {-x, z}, {-x, -z}};
            for (int e = 0; e < 4; ++e) {
                *p++ = Vertex(corners[e][0], y, corners[e][1], colour);
                *p++ = Vertex(corners[e + 1][0], y, corners[e + 1][1], colour);
            }
        }
        break;
    case PylonShapeCone:
        if (capacity < PylonConeLineVertices || b <= 0.0)
            return 0;
        for (int i = 0; i < Levels; ++i) {
            const double y = i * b / 15.0;
            p = Ring(p, a * (b - y) / b, y, PylonLevelColour(i));
        }
        break;
    default:
        return 0;
    }
    return static_cast<int>(p - out);
}
