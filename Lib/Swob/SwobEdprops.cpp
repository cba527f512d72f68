/*
 * Fills edprop type descriptors and tests values against them. An Init function writes the type
 * and its limits, and the matching Check function first tests the value's type and then the
 * limits. Text and floating-point pairs take both sides from one constant or macro argument, so a
 * changed limit reaches descriptor and check together. Types without limits have an Init function
 * alone. No state is kept between calls.
 */
#include "Swob/SwobEdprops.h"

#include "Env/EnvAccessors.h"

#include <string>

namespace {

// Indexed by the SwobVisClassEdpropEnum value, so the order must follow the enum. A class added to
// the enum without a name here would leave a null entry at the end.
const WChar* const VisClassNames[SwobVisClassEdpropEnumCount] = {
    u"Undefined",
    u"Avatar",
    u"Mover",
    u"Equipment",
    u"Prop",
    u"TreeGroup",
    u"PlantGroup",
    u"Building",
    u"Weenie",
    u"InternalInvisible",
    u"InternalUnlimited",
    u"Interior",
    u"UserProp",
    u"InternalDummythobManager",
    u"Neighborhood",
    u"Lot",
};

// Both lengths are exclusive bounds: shorter() compares with <, so 192 admits 191 characters and
// leaves one place for a terminator.
constexpr u32 LongTextLength = 192;
constexpr u32 NameLength = 128;

// The filename part is cleared before its fields are set, so nothing from an earlier use of the
// descriptor stays in it.
void filename(EdpropTypeDesc* desc, const StringId& directory, const StringId& pattern)
{
    desc->type = EdpropTypeFilename;
    desc->filename = {};
    desc->filename.maxLength = LongTextLength;
    desc->filename.directoryVariable = StringIdToStringIdLeaky(directory);
    desc->filename.patternVariable = StringIdToStringIdLeaky(pattern);
}

// Shorter than maximum characters.
bool shorter(const StringIdLeaky& text, u32 maximum)
{
    // Null text counts as length 0 and therefore passes; taking the length of a null pointer would
    // be undefined.
    const WChar* chars = text.chars();
    const size_t n = chars ? std::char_traits<WChar>::length(chars) : 0;
    return n < maximum;
}

bool filenameFits(const EdpropValue& value)
{
    // The type is tested first, so the filename is read only from a value that holds one.
    return value.type == EdpropTypeFilename && shorter(value.filename, LongTextLength);
}

// Call this before filling the type's own fields, as the string and enumeration functions do; it
// resets the filename part of the descriptor whatever the type is.
void onlyType(EdpropTypeDesc* desc, EdpropType type)
{
    desc->type = type;
    desc->filename = {};
}

}  // namespace

// Makes an Init and Check pair for one range. Name = Scale gives InitSwobScaleEdpropTypeDesc and
// CheckSwobScaleEdpropValue. The step goes to the descriptor alone, so a value between two steps
// still passes the check.
#define SWOB_FLOAT_EDPROP(Name, minimum, maximum, step)                                                                \
    void InitSwob##Name##EdpropTypeDesc(EdpropTypeDesc* desc)                                                          \
    {                                                                                                                  \
        EdpropSetFloatRange(desc, minimum, maximum, step);                                                             \
    }                                                                                                                  \
    bool CheckSwob##Name##EdpropValue(const EdpropValue& value)                                                        \
    {                                                                                                                  \
        return EdpropFloatInRange(value, minimum, maximum);                                                            \
    }

// The Scale step cuts 0.1 .. 10.0 into 65535 equal parts.
SWOB_FLOAT_EDPROP(Offset, -1000.0, 1000.0, 0.001)
SWOB_FLOAT_EDPROP(Heading, -181.0, 180.0, 0.2)
SWOB_FLOAT_EDPROP(Uint12, 0.0, 3600.0, 1.0)
SWOB_FLOAT_EDPROP(Position, -8388608.0, 8388608.0, 1.0 / 64.0)
SWOB_FLOAT_EDPROP(Scale, 0.1, 10.0, 9.9 / 65535.0)
SWOB_FLOAT_EDPROP(UnitFraction, 0.0, 1.0, 0.01)

void InitSwobBooleanEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeIntegerRange;
    desc->integerRange = {0, 1, 1, {0, 0}};
}

bool CheckSwobBooleanEdpropValue(const EdpropValue& value)
{
    return value.type == EdpropTypeIntegerRange && (value.integerRange == 0 || value.integerRange == 1);
}

void InitSwobModelFilenameEdpropTypeDesc(EdpropTypeDesc* desc)
{
    filename(desc, SomAssetDirectoryEnvName, SomAssetExpectedFilePatternEnvName);
}

bool CheckSwobModelFilenameEdpropValue(const EdpropValue& value)
{
    return filenameFits(value);
}

void InitSwobTextureFilenameEdpropTypeDesc(EdpropTypeDesc* desc)
{
    filename(desc, TexAssetDirectoryEnvName, TexAssetExpectedFilePatternEnvName);
}

bool CheckSwobTextureFilenameEdpropValue(const EdpropValue& value)
{
    return filenameFits(value);
}

void InitSwobScriptFilenameEdpropTypeDesc(EdpropTypeDesc* desc)
{
    filename(desc, ScriptExpectedDirectoryEnvName, ScriptExpectedFilePatternEnvName);
}

bool CheckSwobScriptFilenameEdpropValue(const EdpropValue& value)
{
    return filenameFits(value);
}

void InitSwobLongStringEdpropTypeDesc(EdpropTypeDesc* desc)
{
    onlyType(desc, EdpropTypeString);
    desc->string.maxLength = LongTextLength;
}

bool CheckSwobLongStringEdpropValue(const EdpropValue& value)
{
    return value.type == EdpropTypeString && shorter(value.string, LongTextLength);
}

void InitSwobNameEdpropTypeDesc(EdpropTypeDesc* desc)
{
    onlyType(desc, EdpropTypeString);
    desc->string.maxLength = NameLength;
}

bool CheckSwobNameEdpropValue(const EdpropValue& value)
{
    return value.type == EdpropTypeString && shorter(value.string, NameLength);
}

void InitSwobVisClassEdpropTypeDesc(EdpropTypeDesc* desc)
{
    onlyType(desc, EdpropTypeEnumeration);
    desc->enumeration.count = SwobVisClassEdpropEnumCount;
    // The descriptor points at the static table, which lives as long as the program.
    desc->enumeration.names = VisClassNames;
}

bool CheckSwobVisClassEdpropValue(const EdpropValue& value)
{
    return value.type == EdpropTypeEnumeration && value.enumeration < SwobVisClassEdpropEnumCount;
}

void InitSwobCartesianPosEdpropTypeDesc(EdpropTypeDesc* desc)
{
    onlyType(desc, EdpropTypeCartesianPos);
}

void InitSwobColorEdpropTypeDesc(EdpropTypeDesc* desc)
{
    onlyType(desc, EdpropTypeRgb8BitColor);
}

void InitSwobDoidEdpropTypeDesc(EdpropTypeDesc* desc)
{
    onlyType(desc, EdpropTypeDoid);
}

void InitSwobNamedAttributeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    onlyType(desc, EdpropTypeNamedAttribute);
}

void InitSwobUint64EdpropTypeDesc(EdpropTypeDesc* desc)
{
    onlyType(desc, EdpropTypeUint64);
}
