// Aggregate skin configurations: the ".agsc" XML files that say which skinned components make up
// one aggregate skin and how they combine, their loaded form, and the look-ups of morph targets
// by name.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

// A zero-terminated morph target name of at most 31 characters (longer names are cut).
struct MorphTargetName
{
    WChar name[32];
};

enum SkuteAggregateSkinRenderMode : u32
{
    SkuteAggregateSkinRenderModeNull = 0,
    SkuteAggregateSkinRenderModeSkinned = 1,
    SkuteAggregateSkinRenderModeMorphed = 2,
    SkuteAggregateSkinRenderModeSkinnedAndMorphed = 3,
};

struct SkuteAggregateSkinComponentDesc
{
    u32 numSiblingNames = 0;
    MorphTargetName* siblingNames = nullptr;
    u32 numPhenomorphNames = 0;
    MorphTargetName* phenomorphNames = nullptr;
    u32 numMaterials = 0;
    // Lower case.
    StringId* materials = nullptr;
    SkuteAggregateSkinRenderMode renderMode = SkuteAggregateSkinRenderModeNull;
    // At most 31 characters each, zero-terminated.
    WChar jointName[32] = {};
    WChar skinName[32] = {};
    float maxVertWeldingDistance = 0;
    u32 numAdjacentSkins = 0;
    // Component indices.
    s32* adjacentSkins = nullptr;
};

struct SkuteFeatureColorMaterialDesc
{
    // Lower case, beginning with "fc_".
    StringId name;
    s32 index = -1;
};

struct SkuteAggregateSkinConfig
{
    u32 numComponents = 0;
    SkuteAggregateSkinComponentDesc* components = nullptr;
    u32 numFeatureColors = 0;
    // Null when there are none.
    SkuteFeatureColorMaterialDesc* featureColors = nullptr;
};

// Size in bytes of the error texts.
constexpr int SkuteAggregateSkinConfigErrorSize = 128;

// Parses one ".agsc" document (UTF-8 bytes, not taken). On success gives the configuration and
// its reported size; on failure logs the error once ("tag=0860ed34 Loading Error: %s") and gives
// null. Unknown tags and render modes inside a component are logged and skipped.
SkuteAggregateSkinConfig* SkuteAggregateSkinConfigLoad(const PoTbufChain* utf8, u32* size);
SkuteAggregateSkinConfig* SkuteAggregateSkinConfigLoad(const u8* bytes, u32 length, u32* size);
// Frees the configuration and all its arrays (null is ignored).
void SkuteAggregateSkinConfigFree(SkuteAggregateSkinConfig* config);
// 16 + 168 per component + 8 per feature colour, plus per component 64 per morph target name
// and 4 per material and adjacent skin.
u32 SkuteAggregateSkinConfigSize(const SkuteAggregateSkinConfig& config);

// Index of the name, without regard to case, among the sibling names of the first component that
// lists any; -1 when none does or the name is not there.
int AggregateSkinConfigSiblingIndex(const SkuteAggregateSkinConfig* config, const WChar* name);
// Index of the name, without regard to case, among that component's phenomorph names; -1 for a
// component index past the end or a name not there.
int AggregateSkinConfigPhenomorphIndex(const SkuteAggregateSkinConfig* config, u32 component, const WChar* name);
