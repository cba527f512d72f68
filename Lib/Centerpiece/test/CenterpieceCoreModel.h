// The centerpiece's shipped model, as the model writer makes it: a small cube (0.1 a side) at the
// object's centre, inside the credits box that floats around it. The shipped file
// ("Resources/Centerpiece/centerpiece.model") holds these bytes.
#pragma once

#include "SomWrittenModel.h"

#include <string>

inline std::string CenterpieceCoreModel()
{
    return SomWrittenModel([](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        // Each face: its normal n and two axes a, b in its plane (a x b = n), corners counter-
        // clockwise seen from outside.
        const Triple faces[6][3] = {
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
            {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        };
        const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const double half = 0.05;
        u32 first = 0;
        for (const auto& f : faces) {
            for (const auto& k : corners) {
                const Triple p((f[0].x() + k[0] * f[1].x() + k[1] * f[2].x()) * half,
                               (f[0].y() + k[0] * f[1].y() + k[1] * f[2].y()) * half,
                               (f[0].z() + k[0] * f[1].z() + k[1] * f[2].z()) * half);
                c->addVertexPnt(p, f[0], static_cast<float>((k[0] + 1) / 2), static_cast<float>((k[1] + 1) / 2));
            }
            c->addTriangle(first, first + 1, first + 2);
            c->addTriangle(first, first + 2, first + 3);
            first += 4;
        }
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}
