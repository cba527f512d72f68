// The centerpiece's shipped model, as the model writer makes it: a small cube (0.1 a side) at the
// object's centre, inside the credits box that floats around it. The shipped file
// ("Resources/Centerpiece/centerpiece.model") holds these bytes.
#pragma once

#include "SomWrittenModel.h"
#include "SomWrittenShapes.h"

#include <string>

inline std::string CenterpieceCoreModel()
{
    return SomWrittenModel([](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        u32 next = 0;
        SomWriteBox(c, Triple(-0.05, -0.05, -0.05), Triple(0.05, 0.05, 0.05), &next);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}
