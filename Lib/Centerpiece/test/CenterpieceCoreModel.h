// The centerpiece's shipped model, as the model writer makes it: a small cube (0.1 a side) at the
// object's centre, inside the credits box that floats around it. The shipped file
// ("Resources/Centerpiece/centerpiece.model") holds these bytes.
#pragma once

#include "SomWrittenShapes.h"

#include <string>

inline std::string CenterpieceCoreModel()
{
    return SomWrittenSolid([](PixSomComponentWriter* c, u32* next) {
        SomWriteBox(c, Triple(-0.05, -0.05, -0.05), Triple(0.05, 0.05, 0.05), next);
    });
}
