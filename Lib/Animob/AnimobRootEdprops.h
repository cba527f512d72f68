// The editable properties of an animated object's root, in the order of the root's edprop index,
// and the two descriptor types of its own (a 0-or-1 integer and the configuration file's name).
#pragma once

#include "Edprop/EdpropTypeDesc.h"

constexpr u32 AnimalRootEdpropCount = 11;

// The root's table, filled once on first use.
const EdpropTypeDesc* InitAnimalRootEdpropTypeDescs();

void InitAnimobBooleanEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckAnimobBooleanEdpropValue(const EdpropValue& value);
void InitAnimobAconfFilenameEdpropTypeDesc(EdpropTypeDesc* desc);
// Shorter than 192 characters.
bool CheckAnimobAconfFilenameEdpropValue(const EdpropValue& value);
