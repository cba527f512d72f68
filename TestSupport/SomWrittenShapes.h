// Simple solids for models a test writes with the model writer (format 41: position, normal,
// texture coordinates): an axis-aligned box and an open-topped upright prism, each face
// counter-clockwise seen from outside. next is the index the shape's first vertex gets in its
// component; it is advanced past the shape.
#pragma once

#include "Math/MathFunc.h"
#include "Som/SomAssetWriter1.h"

#include "SomWrittenModel.h"

#include <functional>
#include <string>

inline void SomWriteBox(PixSomComponentWriter* c, const Triple& lo, const Triple& hi, u32* next)
{
    // Each face: its normal n and two axes a, b in its plane with a x b = n.
    const Triple faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const Triple mid((lo.x() + hi.x()) / 2, (lo.y() + hi.y()) / 2, (lo.z() + hi.z()) / 2);
    const Triple half((hi.x() - lo.x()) / 2, (hi.y() - lo.y()) / 2, (hi.z() - lo.z()) / 2);
    for (const auto& f : faces) {
        for (const auto& k : corners) {
            const double x = f[0].x() + k[0] * f[1].x() + k[1] * f[2].x();
            const double y = f[0].y() + k[0] * f[1].y() + k[1] * f[2].y();
            const double z = f[0].z() + k[0] * f[1].z() + k[1] * f[2].z();
            c->addVertexPnt(Triple(mid.x() + x * half.x(), mid.y() + y * half.y(), mid.z() + z * half.z()), f[0],
                            static_cast<float>((k[0] + 1) / 2), static_cast<float>((k[1] + 1) / 2));
        }
        c->addTriangle(*next, *next + 1, *next + 2);
        c->addTriangle(*next, *next + 2, *next + 3);
        *next += 4;
    }
}

// An upright prism standing on y = 0 around the y axis: its sides and its bottom, no top.
inline void SomWriteOpenPrism(PixSomComponentWriter* c, double radius, double height, int sides, u32* next)
{
    const double step = 2 * 3.14159265358979323846 / sides;
    for (int i = 0; i < sides; ++i) {
        const double a0 = step * i, a1 = step * (i + 1), am = step * (i + 0.5);
        const Triple n(MathCos(am), 0, -MathSin(am));
        const Triple p0(radius * MathCos(a0), 0, -radius * MathSin(a0));
        const Triple p1(radius * MathCos(a1), 0, -radius * MathSin(a1));
        const float u0 = static_cast<float>(i) / static_cast<float>(sides);
        const float u1 = static_cast<float>(i + 1) / static_cast<float>(sides);
        c->addVertexPnt(p0, n, u0, 0.0f);
        c->addVertexPnt(p1, n, u1, 0.0f);
        c->addVertexPnt(Triple(p1.x(), height, p1.z()), n, u1, 1.0f);
        c->addVertexPnt(Triple(p0.x(), height, p0.z()), n, u0, 1.0f);
        c->addTriangle(*next, *next + 1, *next + 2);
        c->addTriangle(*next, *next + 2, *next + 3);
        *next += 4;
    }
    // The bottom, a fan around its centre, facing down.
    const u32 centre = *next;
    c->addVertexPnt(Triple(0, 0, 0), Triple(0, -1, 0), 0.5f, 0.5f);
    for (int i = 0; i < sides; ++i)
        c->addVertexPnt(Triple(radius * MathCos(step * i), 0, -radius * MathSin(step * i)), Triple(0, -1, 0),
                        static_cast<float>(0.5 + 0.5 * MathCos(step * i)), static_cast<float>(0.5 + 0.5 * MathSin(step * i)));
    for (int i = 0; i < sides; ++i)
        c->addTriangle(centre, centre + 1 + static_cast<u32>((i + 1) % sides), centre + 1 + static_cast<u32>(i));
    *next = centre + 1 + static_cast<u32>(sides);
}

// The bytes of a model of one component of format 41 in one level of detail, its triangles written
// by shapes (which start at vertex index 0).
inline std::string SomWrittenSolid(const std::function<void(PixSomComponentWriter*, u32*)>& shapes)
{
    return SomWrittenModel([&](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        u32 next = 0;
        shapes(c, &next);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}
