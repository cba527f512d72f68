// The drink's shipped model, as the model writer makes it: an open octagonal cup 0.1 high and 0.08
// across, standing on the object's origin. The shipped file ("Resources/Drink/drink.model") holds
// these bytes.
#pragma once

#include "SomWrittenShapes.h"

#include <string>

inline std::string DrinkCupModel()
{
    return SomWrittenSolid([](PixSomComponentWriter* c, u32* next) { SomWriteOpenPrism(c, 0.04, 0.1, 8, next); });
}
