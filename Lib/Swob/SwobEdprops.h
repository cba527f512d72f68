// Edprop descriptors and value checks shared by the object roots' property tables, and the
// visibility classes of the visClass edprop.
#pragma once

#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"

enum SwobVisClassEdpropEnum : u32
{
    SwobVisClassEdpropEnumUndefined = 0,
    SwobVisClassEdpropEnumAvatar,
    SwobVisClassEdpropEnumMover,
    SwobVisClassEdpropEnumEquipment,
    SwobVisClassEdpropEnumProp,
    SwobVisClassEdpropEnumTreeGroup,
    SwobVisClassEdpropEnumPlantGroup,
    SwobVisClassEdpropEnumBuilding,
    SwobVisClassEdpropEnumWeenie,
    SwobVisClassEdpropEnumInternalInvisible,
    SwobVisClassEdpropEnumInternalUnlimited,
    SwobVisClassEdpropEnumInterior,
    SwobVisClassEdpropEnumUserProp,
    SwobVisClassEdpropEnumInternalDummythobManager,
    SwobVisClassEdpropEnumNeighborhood,
    SwobVisClassEdpropEnumLot,
    SwobVisClassEdpropEnumCount,
};

// Floating ranges: the check accepts minimum <= v <= maximum.
void InitSwobOffsetEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobOffsetEdpropValue(const EdpropValue& value);
void InitSwobHeadingEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobHeadingEdpropValue(const EdpropValue& value);
void InitSwobUint12EdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobUint12EdpropValue(const EdpropValue& value);
void InitSwobPositionEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobPositionEdpropValue(const EdpropValue& value);
void InitSwobScaleEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobScaleEdpropValue(const EdpropValue& value);
void InitSwobUnitFractionEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobUnitFractionEdpropValue(const EdpropValue& value);
// Integer range 0 .. 1; the check accepts 0 and 1.
void InitSwobBooleanEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobBooleanEdpropValue(const EdpropValue& value);
// File names of at most 191 characters in their asset directory; strings of at most 191 (long)
// and 127 (name) characters.
void InitSwobModelFilenameEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobModelFilenameEdpropValue(const EdpropValue& value);
void InitSwobTextureFilenameEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobTextureFilenameEdpropValue(const EdpropValue& value);
void InitSwobScriptFilenameEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobScriptFilenameEdpropValue(const EdpropValue& value);
void InitSwobLongStringEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobLongStringEdpropValue(const EdpropValue& value);
void InitSwobNameEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobNameEdpropValue(const EdpropValue& value);
// The 16 visibility classes; the check accepts values below 16.
void InitSwobVisClassEdpropTypeDesc(EdpropTypeDesc* desc);
bool CheckSwobVisClassEdpropValue(const EdpropValue& value);
// Types that carry nothing but the type.
void InitSwobCartesianPosEdpropTypeDesc(EdpropTypeDesc* desc);
void InitSwobColorEdpropTypeDesc(EdpropTypeDesc* desc);
void InitSwobDoidEdpropTypeDesc(EdpropTypeDesc* desc);
void InitSwobNamedAttributeEdpropTypeDesc(EdpropTypeDesc* desc);
void InitSwobUint64EdpropTypeDesc(EdpropTypeDesc* desc);
