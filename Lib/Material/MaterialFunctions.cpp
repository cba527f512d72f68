/*
 * Converts materials to and from their text forms by walking tables of keys, where an entry's
 * position is the property index given to the material's getters and setters. The two readers fill
 * a material from a script table or an XML element and leave the update to the caller, which
 * MakeMaterialFromScriptValue does for its new material. The writers ask the material for each
 * property and skip those whose getter does not return 0. A colour map is the one property a
 * description cannot do without.
 */
#include "Material/MaterialFunctions.h"

#include "Material/PixMaterialFactory.h"
#include "Script/ScriptValue.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <string>

namespace {

// The order is part of the meaning: moving an entry gives its key to another property. Each table
// also needs an entry for every index below the count that bounds its loops, since those loops do
// not check against the table's size.
const WChar* const kBoolKeys[] = {u"lit", u"twosided", u"ztest", u"zwrite", u"fog", u"toon", u"lightmap"};
const WChar* const kIntKeys[] = {u"drawmode", u"animtype", u"animloop", u"numframes", u"numstrips", u"filtermode"};
const WChar* const kFloatKeys[] = {u"alpha", u"animspeed", u"animarg", u"animarg2"};
const WChar* const kColorKeys[] = {u"ambient", u"diffuse", u"specular", u"emissive"};
const WChar* const kMapKeys[] = {u"colormap", u"opacitymap", u"cutoutmap", u"detailmap", u"reflectivitymap"};

// Long names in the same order as the key tables. Floats have no table here because two of their
// names depend on the animation.
const WChar* const kBoolNames[] = {u"AffectedByAmbientLight", u"TwoSided", u"ZTest", u"ZWrite", u"Fog", u"Toon",
                                   u"LightMap"};
const WChar* const kIntNames[] = {u"DrawMode", u"AnimationType", u"AnimationLoop", u"AnimationNumFrames",
                                  u"AnimationNumStrips", u"TextureFilterMode"};
const WChar* const kColorNames[] = {u"Ambient", u"Diffuse", u"Specular", u"Emissive"};
const WChar* const kMapNames[] = {u"Color", u"Opacity", u"Cutout", u"Detail", u"Reflectivity"};

constexpr int BoolKeyCount = 7;

// The size is deduced from the array, so the range check follows the table when entries are added.
template <size_t N>
const WChar* At(const WChar* const (&table)[N], int index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : nullptr;
}

StringId NameOf(const WChar* text) { return text != nullptr ? GetStringId(text) : StringIdNull; }

// Script fields are looked up by char keys. The cast loses nothing because the keys are plain
// ASCII.
std::string Narrow(const WChar* key)
{
    std::string out;
    for (const WChar* p = key; *p != 0; ++p)
        out.push_back(static_cast<char>(*p));
    return out;
}

// A colour value of a script: a table whose field "isTable" is not nil.
bool IsScriptColor(const ScriptValue& value) { return value.isTable() && !value["isTable"].isNil(); }

// Its fields "r", "g", "b", "a" as a << 24 | b << 16 | g << 8 | r.
u32 ScriptColorRgba8(const ScriptValue& value)
{
    // A channel that is missing or not a number counts as 0. Other values keep only their low 8
    // bits and are not clamped: 300 becomes 44 and -1 becomes 255.
    auto channel = [&value](const char* key) {
        const ScriptValue v = value[key];
        return v.isNumber() ? static_cast<u32>(static_cast<int>(v)) & 0xFF : 0u;
    };
    // Red is in the lowest byte: r 255, g 128, b 0 and a 255 give 0xFF0080FF. A table without "a"
    // gives a top byte of 0.
    return channel("a") << 24 | channel("b") << 16 | channel("g") << 8 | channel("r");
}

// The present properties, one line each: prefix, key, " = ", value, suffix.
void PrintLines(PixMaterial* m, PoPrintableTbufChain* chain, const WChar* prefix, const WChar* suffix)
{
    for (int i = 0; i < MaterialMapCount; ++i) {
        const WChar* v = nullptr;
        // A getter returns 0 when the property is present; an absent one prints no line at all.
        if (m->getMapProp(i, &v) == 0)
            chain->print(u"%s%s = \"%s\"%s", prefix, kMapKeys[i], v != nullptr ? v : u"", suffix);
    }
    for (int i = 0; i < BoolKeyCount; ++i) {
        bool v = false;
        if (m->getBoolProp(i, &v) == 0)
            chain->print(u"%s%s = %d%s", prefix, kBoolKeys[i], v ? 1 : 0, suffix);
    }
    for (int i = 0; i < MaterialFloatCount; ++i) {
        float v = 0;
        if (m->getFloatProp(i, &v) == 0)
            chain->print(u"%s%s = %g%s", prefix, kFloatKeys[i], static_cast<double>(v), suffix);
    }
    for (int i = 0; i < MaterialColorCount; ++i) {
        u32 v = 0;
        // Colours are printed as signed decimals, so one with a high top byte comes out negative:
        // 0xFF000000 prints as -16777216.
        if (m->getColorProp(i, &v) == 0)
            chain->print(u"%s%s = %d%s", prefix, kColorKeys[i], static_cast<int>(v), suffix);
    }
    for (int i = 0; i < MaterialIntCount; ++i) {
        int v = 0;
        if (m->getIntProp(i, &v) == 0)
            chain->print(u"%s%s = %d%s", prefix, kIntKeys[i], v, suffix);
    }
}

} // namespace

const WChar* MaterialBoolKey(int index) { return At(kBoolKeys, index); }
const WChar* MaterialIntKey(int index) { return At(kIntKeys, index); }
const WChar* MaterialFloatKey(int index) { return At(kFloatKeys, index); }
const WChar* MaterialColorKey(int index) { return At(kColorKeys, index); }
const WChar* MaterialMapKey(int index) { return At(kMapKeys, index); }

StringId MaterialBoolPropName(int index) { return NameOf(At(kBoolNames, index)); }
StringId MaterialIntPropName(int index) { return NameOf(At(kIntNames, index)); }
StringId MaterialColorPropName(int index) { return NameOf(At(kColorNames, index)); }
StringId MaterialMapPropName(int index) { return NameOf(At(kMapNames, index)); }

// Alpha and speed have fixed names. The two animation arguments are named by what they mean for
// the material's animation type, and StringIdNull marks an argument that has no name for that
// type.
StringId MaterialFloatPropName(PixMaterial* material, int index)
{
    if (index == MaterialAlpha)
        return GetStringId(u"Alpha");
    if (index == MaterialAnimSpeed)
        return GetStringId(u"AnimationSpeed");
    if (index != MaterialAnimArg && index != MaterialAnimArg2)
        return StringIdNull;
    const bool first = index == MaterialAnimArg;
    // Without a material all three values are 0, which selects the general names of the default
    // case.
    const int type = material != nullptr ? material->intProp(MaterialAnimType) : 0;
    const int frames = material != nullptr ? material->intProp(MaterialNumFrames) : 0;
    const int strips = material != nullptr ? material->intProp(MaterialNumStrips) : 0;
    switch (type) {
    case 1: return GetStringId(first ? u"AnimationAngle" : u"AnimationInset");
    case 2: return first ? GetStringId(u"AnimationWhich") : StringIdNull;
    case 3:
    case 4: return StringIdNull;
    // The first argument has a name only for a single frame in a single strip. In the next case
    // the second argument needs just one of the two to be 1: type 6 with 1 frame and 4 strips
    // names it "AnimationInset".
    case 5: return first && frames == 1 && strips == 1 ? GetStringId(u"AnimationSpeedAdjust") : StringIdNull;
    case 6: return !first && (frames == 1 || strips == 1) ? GetStringId(u"AnimationInset") : StringIdNull;
    case 7: return GetStringId(first ? u"AnimationAngle" : u"AnimationAmplitude");
    default: return GetStringId(first ? u"AnimationArg" : u"AnimationArg2");
    }
}

int ConfigureMaterialFromScriptValue(const ScriptValue& table, PixMaterial* m, WChar* errorText, int errorCapacity,
                                     const StringId&)
{
    // Checked before anything is set, so a table without a colour map leaves the material as it
    // was.
    const ScriptValue color = table["colormap"];
    if (color.isNil()) {
        if (errorText != nullptr && errorCapacity > 0)
            SnprintfU(errorText, static_cast<size_t>(errorCapacity),
                      u"material description '%s' has no 'colormap' entity", m->name());
        return 1;
    }
    m->setMapProp(MaterialColorMap, static_cast<const WChar*>(color));
    // Holds the keys of maps 1 to 4, hence the index i - 1 below: map 1 reads "opacitymap" and map
    // 4 reads "reflectionmap". Map 0 has been set already.
    const char* const scriptMapKeys[] = {"opacitymap", "cutoutmap", "detailmap", "reflectionmap"};
    for (int i = 1; i < MaterialMapCount; ++i) {
        const ScriptValue v = table[scriptMapKeys[i - 1]];
        if (!v.isNil())
            m->setMapProp(i, static_cast<const WChar*>(v));
    }
    // The one property with a default here: a table that does not mention "lit" turns it on. The
    // other bools, from index 1, are left alone when their field is absent.
    const ScriptValue lit = table["lit"];
    m->setBoolProp(MaterialLit, lit.isNil() ? true : lit.isTrue());
    for (int i = 1; i < BoolKeyCount; ++i) {
        const ScriptValue v = table[Narrow(kBoolKeys[i]).c_str()];
        if (!v.isNil())
            m->setBoolProp(i, v.isTrue());
    }
    for (int i = 0; i < MaterialFloatCount; ++i) {
        const ScriptValue v = table[Narrow(kFloatKeys[i]).c_str()];
        if (!v.isNil())
            m->setFloatProp(i, static_cast<float>(static_cast<double>(v)));
    }
    for (int i = 0; i < MaterialColorCount; ++i) {
        const ScriptValue v = table[Narrow(kColorKeys[i]).c_str()];
        // A value that is not a colour table, a plain number for instance, is ignored without an
        // error and the material keeps its colour.
        if (IsScriptColor(v))
            m->setColorProp(i, ScriptColorRgba8(v));
    }
    for (int i = 0; i < MaterialIntCount; ++i) {
        const ScriptValue v = table[Narrow(kIntKeys[i]).c_str()];
        if (!v.isNil())
            m->setIntProp(i, static_cast<int>(v));
    }
    return 0;
}

PixMaterial* MakeMaterialFromScriptValue(const ScriptValue& table, PixMaterialFactory* factory, WChar* errorText,
                                         int errorCapacity, const StringId& modelName)
{
    const ScriptValue name = table["name"];
    // A table without a name passes null to the factory.
    PixMaterial* m = factory->newMaterial(name.isNil() ? nullptr : static_cast<const WChar*>(name), modelName);
    if (ConfigureMaterialFromScriptValue(table, m, errorText, errorCapacity, modelName) != 0) {
        // The failed material is released here, so the caller has nothing to give back.
        m->releaseMaterial();
        return nullptr;
    }
    // One update after all properties are set, since the reader above does none.
    m->updateMaterial();
    return m;
}

// Properties the element does not mention keep the values the material already has. The colour map
// is checked last, so on failure the other properties have been set nevertheless.
int ConfigureMaterialFromXml(const PoXmlElement* element, PixMaterial* m, WChar* errorText, int errorCapacity,
                             const StringId& modelName)
{
    for (int i = 0; i < MaterialMapCount; ++i)
        if (const WChar* v = element->searchTreeForStringValue(kMapKeys[i], -1))
            m->setMapProp(i, v);
    // Shared by the numeric loops; it is read only after a search has succeeded, so an earlier
    // value cannot leak into another property.
    double number = 0;
    for (int i = 0; i < BoolKeyCount; ++i)
        if (element->searchTreeForDoubleNumericValue(kBoolKeys[i], &number, -1))
            m->setBoolProp(i, number != 0);
    for (int i = 0; i < MaterialFloatCount; ++i)
        if (element->searchTreeForDoubleNumericValue(kFloatKeys[i], &number, -1))
            m->setFloatProp(i, static_cast<float>(number));
    for (int i = 0; i < MaterialColorCount; ++i) {
        WChar scratch[200];
        u32 color = 0;
        // An absent colour is passed over before parsing. One that does not parse is passed over
        // too, and the text buffer given to the parser is not read.
        if (element->searchTreeForXmlElement(kColorKeys[i], -1) != nullptr &&
            SearchXmlElementForColor(element, kColorKeys[i], &color, scratch, 200) == Ok)
            m->setColorProp(i, color);
    }
    for (int i = 0; i < MaterialIntCount; ++i)
        if (element->searchTreeForDoubleNumericValue(kIntKeys[i], &number, -1))
            m->setIntProp(i, static_cast<int>(number));
    // The null pointer asks only whether the map is present. The question goes to the material,
    // not the element, so a colour map set before this call is enough.
    if (m->getMapProp(MaterialColorMap, nullptr) != 0) {
        if (errorText != nullptr && errorCapacity > 0)
            SnprintfU(errorText, static_cast<size_t>(errorCapacity),
                      u"material description '%s' for '%s' has no 'colormap' entity", element->tag(),
                      modelName.isNull() ? u"" : modelName.chars());
        return 1;
    }
    return 0;
}

// Uses the same keys as ConfigureMaterialFromXml, and writes bools as 0 or 1 because that reader
// takes them as numbers.
void MaterialToXml(PixMaterial* m, PoXmlElement* element)
{
    for (int i = 0; i < MaterialMapCount; ++i) {
        const WChar* v = nullptr;
        if (m->getMapProp(i, &v) == 0)
            AddStringIdSubElement(element, kMapKeys[i], GetStringId(v != nullptr ? v : u""));
    }
    for (int i = 0; i < BoolKeyCount; ++i) {
        bool v = false;
        if (m->getBoolProp(i, &v) == 0)
            AddIntSubElement(element, kBoolKeys[i], v ? 1 : 0);
    }
    for (int i = 0; i < MaterialFloatCount; ++i) {
        float v = 0;
        if (m->getFloatProp(i, &v) == 0)
            AddDoubleSubElement(element, kFloatKeys[i], v);
    }
    for (int i = 0; i < MaterialColorCount; ++i) {
        u32 v = 0;
        if (m->getColorProp(i, &v) == 0) {
            WChar text[16];
            // Only the low 24 bits are written, so the top byte is lost: 0x80FF0000 becomes
            // "#ff0000". The text needs 8 of the 16 units, with its closing zero.
            SnprintfU(text, 16, u"#%06x", v & 0xFFFFFF);
            AddStringIdSubElement(element, kColorKeys[i], GetStringId(text));
        }
    }
    for (int i = 0; i < MaterialIntCount; ++i) {
        int v = 0;
        if (m->getIntProp(i, &v) == 0)
            AddIntSubElement(element, kIntKeys[i], v);
    }
}

void PrintMaterialTable(PixMaterial* material, PoPrintableTbufChain* chain)
{
    chain->print(u"{\n");
    PrintLines(material, chain, u"  ", u",\n");
    chain->print(u"}\n");
}

void PrintMaterialValues(PixMaterial* material, PoPrintableTbufChain* chain, const WChar* prefix)
{
    WChar line[140];
    // The prefix is cut to 128 units so that the line fits: two spaces, the prefix, the dot and
    // the closing zero take at most 132 of the 140 units. A null prefix leaves just the spaces and
    // the dot.
    SnprintfU(line, sizeof line / sizeof line[0], u"  %s.", std::u16string(prefix != nullptr ? prefix : u"").substr(0, 128).c_str());
    PrintLines(material, chain, line, u";\n");
}

// Takes no material: every property is declared, present or not, and the number in each line's
// comment is the property's index within its own kind.
void PrintMaterialStruct(PoPrintableTbufChain* chain, const WChar* typeName)
{
    chain->print(u"struct %s {\n", typeName != nullptr ? typeName : u"");
    for (int i = 0; i < MaterialMapCount; ++i)
        chain->print(u"  char const * %s; /* map %d */\n", kMapKeys[i], i);
    for (int i = 0; i < BoolKeyCount; ++i)
        chain->print(u"  bool %s; /* bool %d */\n", kBoolKeys[i], i);
    for (int i = 0; i < MaterialFloatCount; ++i)
        chain->print(u"  float %s; /* float %d */\n", kFloatKeys[i], i);
    for (int i = 0; i < MaterialColorCount; ++i)
        chain->print(u"  unsigned int %s; /* 0xaarrggbb color %d */\n", kColorKeys[i], i);
    for (int i = 0; i < MaterialIntCount; ++i)
        chain->print(u"  int %s; /* int %d */\n", kIntKeys[i], i);
    chain->print(u"}\n");
}
