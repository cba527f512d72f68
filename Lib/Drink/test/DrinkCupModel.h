// The drink's shipped model, as the model writer makes it: an open octagonal cup 0.1 high and 0.08
// across, standing on the object's origin. The shipped file ("Resources/Drink/drink.model") holds
// these bytes.
#pragma once

#include "SomWrittenModel.h"
#include "SomWrittenShapes.h"

#include <string>

inline std::string DrinkCupModel()
{
    return SomWrittenModel([](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        u32 next = 0;
        SomWriteOpenPrism(c, 0.04, 0.1, 8, &next);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}
