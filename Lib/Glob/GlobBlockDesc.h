// The description of one block of a glob: where it sits (one or two transforms), which geometry
// family of which block-library model it shows, its material substitutions, groups and attributes.
#pragma once

#include "Math/Mat4Float.h"
#include "ZamtaCore/StringId.h"

constexpr u32 GlobBlockFlagPlaceholder = 1u << 0;
constexpr u32 GlobBlockFlagTwoTransforms = 1u << 1;
constexpr u32 GlobBlockFlagDrawVariant = 1u << 2;
constexpr u8 GlobNoMaterial = 255;
constexpr u8 GlobNoGroup = 255;
constexpr int GlobSubstitutionCount = 16;
constexpr int GlobGroupCount = 4;

struct GlobBlockDesc
{
    Mat4Float transform1;
    Mat4Float transform2;
    StringId bublName;
    u32 blockFamilyIndex = 0;
    // Four levels of detail times four material slots: a custom material index, 255 for none.
    u8 materialSubstitutions[GlobSubstitutionCount];
    u8 groups[GlobGroupCount];
    u32 groupAttributes[GlobGroupCount];
    u32 flags = 0;
    s16 id = -1;
    u16 attributes[16];
};

void GlobClearSubstitutions(GlobBlockDesc* desc);
void GlobClearGroups(GlobBlockDesc* desc);
void GlobClearAttributes(GlobBlockDesc* desc);
// The index of the entry taken, or 4 when all four are used.
int GlobAddGroup(GlobBlockDesc* desc, u8 id, u32 attribute);
// The index of the entry cleared, or -1 when no group is in use.
int GlobRemoveLastGroup(GlobBlockDesc* desc);
// Identity transforms, a null bubl name, substitutions and groups cleared.
const GlobBlockDesc& GlobDefaultBlockDesc();
