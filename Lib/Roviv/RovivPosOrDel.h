// The position-or-delete editable property of physical objects: a value is either a delete or a
// world position measured from the planet's centre.
#pragma once

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"

// Positions closer to the centre than this are refused.
constexpr double RovivPosOrDelMinDistance = 3000000.0;

// Fills a descriptor of type PosOrDel with the distance limit.
void InitRovivPosOrDelEdpropTypeDesc(EdpropTypeDesc* desc);
// True for a delete (first flag set) whatever its position, and for a position farther than
// RovivPosOrDelMinDistance from the origin; false otherwise and for values of another type.
bool CheckRovivPosOrDelEdpropValue(const EdpropValue& value);
