// The descriptor of one edprop: its type with the type's limits, its ids and its flags. Objects
// that have edprops keep a table of these; generated record code fills the type part of the real
// range and file-name types of its schema.
#pragma once

#include "Edprop/EdpropValue.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Longest file name an edprop of type EdpropTypeFilename holds, in characters, terminator excluded
// (the longest accepted is one less).
constexpr u32 EdpropFilenameMaxLength = 192;

struct EdpropIntegerRangeDesc
{
    s32 minimum;
    s32 maximum;
    s32 step;
    u32 reserved[2];
};

struct EdpropFloatRangeDesc
{
    float minimum;
    float maximum;
    float step;
    u32 reserved[2];
};

struct EdpropEnumerationDesc
{
    u32 count;
    const WChar* const* names;  // count names, indexed by the value
};

struct EdpropPosOrDelDesc
{
    double maxDistance;  // the owner's range check compares the position's distance with it
};

struct EdpropStringDesc
{
    u32 maxLength;
};

struct EdpropFilenameDesc
{
    u32 maxLength;
    StringIdLeaky directoryVariable;  // environment variable naming the files' directory
    u32 reserved0;
    StringIdLeaky patternVariable;  // environment variable naming their expected file pattern
    u32 reserved1;
};

struct EdpropTypeDesc
{
    EdpropTypeDesc() : filename{} {}

    EdpropType type = EdpropTypeCount;
    union
    {
        EdpropIntegerRangeDesc integerRange;
        EdpropFloatRangeDesc floatRange;
        EdpropEnumerationDesc enumeration;
        EdpropPosOrDelDesc posOrDel;
        EdpropStringDesc string;
        EdpropFilenameDesc filename;
    };
    const WChar* editableId = nullptr;  // token in edprop paths, unique within the object
    const WChar* name = nullptr;        // shown to people
    const WChar* category = nullptr;    // groups edprops for display
    u64 flags = 0;
};

// Flags of a descriptor.
constexpr u64 EdpropFlagSetLocally = 0x1;
constexpr u64 EdpropFlagTransient = 0x2;
constexpr u64 EdpropFlagClusterSpecific = 0x4;

// Fills a floating-range descriptor.
inline void EdpropSetFloatRange(EdpropTypeDesc* desc, double minimum, double maximum, double step)
{
    desc->type = EdpropTypeFloatRange;
    desc->floatRange.minimum = static_cast<float>(minimum);
    desc->floatRange.maximum = static_cast<float>(maximum);
    desc->floatRange.step = static_cast<float>(step);
    desc->floatRange.reserved[0] = 0;
    desc->floatRange.reserved[1] = 0;
}

// Whether a floating-range value lies in minimum .. maximum, both included.
inline bool EdpropFloatInRange(const EdpropValue& value, double minimum, double maximum)
{
    const double v = value.floatRange;
    return v >= minimum && v <= maximum;
}
