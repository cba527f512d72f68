// The paintgun's edprop tables: its eight standard edprops over the standard-member store, and the
// ammunition helper's ten, with the helper's colour and effect-name types.
#pragma once

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Editor/EdpropFunctions.h"
#include "Paintgun/Paintgun4Dasp.h"

constexpr u32 Paintgun4StandardEdpropCount = 8;
constexpr u32 PaintgunAmmoHelperEdpropCount = 10;

// "objectName", "posOrDel", "productId", "ownerDoid", "visClass", "retrieveStep", "retainOldStep",
// "droppedStep", in that order.
extern EdpropTypeDesc Paintgun4StandardEdpropTable[Paintgun4StandardEdpropCount];
// Fills the table on its first call; later calls do nothing.
void InitPaintgun4StandardEdprops();

// "numAmmo", "maxAmmo", "minDelay", "dropsMultiplier", "initialVelocity", "explodes", "color",
// "forceMultiplier", "effectName", "effectMagnitude", in that order, all of the category
// "PaintgunAmmoHelper".
extern EdpropTypeDesc PaintgunAmmoHelperEdpropTable[PaintgunAmmoHelperEdpropCount];
void InitPaintgunAmmoHelperEdprops();

// The six palette colours by name; the check takes an enumeration value below 6.
void InitPaintgunAmmoHelperColorEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckPaintgunAmmoHelperColorEdpropValue(const EdpropValue& value);
// Strings shorter than 32 characters.
void InitPaintgunAmmoHelperEffectNameEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckPaintgunAmmoHelperEffectNameEdpropValue(const EdpropValue& value);

// "objectName" over the store: the cached name, and a name that passes its check stored and
// posted to be sent.
bool GetPaintgun4ObjectNameEdprop(const Paintgun4DaspStandardCache& cache, EdpropValue* value);
EdpropSetResult SetPaintgun4ObjectNameEdprop(Paintgun4DaspStandardCache& cache, Paintgun4DaspStandardCacheUser* user,
                                             const EdpropValue& value);
