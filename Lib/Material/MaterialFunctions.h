// The text forms of materials: the script table and XML element of a material description, the
// printed forms (table, assignments, declaration), and the tables of property names.
#pragma once

#include "Ren/PixMaterial.h"
#include "ZamtaCore/StringId.h"

class PixMaterialFactory;
class PoPrintableTbufChain;
class PoXmlElement;
class ScriptValue;

// Keys of the properties in XML elements and printed forms (script tables use "reflectionmap"
// for map 4); null for an index out of range.
const WChar* MaterialBoolKey(int index);
const WChar* MaterialIntKey(int index);
const WChar* MaterialFloatKey(int index);
const WChar* MaterialColorKey(int index);
const WChar* MaterialMapKey(int index);

// Long names; StringIdNull for an index out of range. The float names of the animation arguments
// depend on the material's animation type, frames and strips.
StringId MaterialBoolPropName(int index);
StringId MaterialIntPropName(int index);
StringId MaterialFloatPropName(PixMaterial* material, int index);
StringId MaterialColorPropName(int index);
StringId MaterialMapPropName(int index);

// 0, or 1 with errorText set (the colour map is missing). The reader does not update the material.
int ConfigureMaterialFromScriptValue(const ScriptValue& table, PixMaterial* material, WChar* errorText,
                                     int errorCapacity, const StringId& modelName);
// A new updated material named by the table's "name", or null (errorText set).
PixMaterial* MakeMaterialFromScriptValue(const ScriptValue& table, PixMaterialFactory* factory, WChar* errorText,
                                         int errorCapacity, const StringId& modelName);
int ConfigureMaterialFromXml(const PoXmlElement* element, PixMaterial* material, WChar* errorText,
                             int errorCapacity, const StringId& modelName);
// Adds a sub-element for each present property.
void MaterialToXml(PixMaterial* material, PoXmlElement* element);

// "{\n", one "  key = value,\n" per present property, "}\n".
void PrintMaterialTable(PixMaterial* material, PoPrintableTbufChain* chain);
// One "  <prefix>.key = value;\n" per present property.
void PrintMaterialValues(PixMaterial* material, PoPrintableTbufChain* chain, const WChar* prefix);
// "struct <typeName> {\n", one declaration per property, "}\n".
void PrintMaterialStruct(PoPrintableTbufChain* chain, const WChar* typeName);
