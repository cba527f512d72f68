// A decoded skute or morph file: levels of detail, each with one archetype (skinned vertices in
// the renderer's layout, index buffers per material, a weld list) and its morph sets, the material
// names and, for a morph file, the morph groups of level 0. Every array belongs to the object
// that holds it; a skin is released as a whole.
#pragma once

#include "Ren/RenVertexFormat.h"
#include "Skute/SkuteDasp.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>

class ImpSkuteAggregateSkinFactory;

constexpr u32 SkuteFileTypeSkut = 0x534B5554;
constexpr u32 SkuteFileTypeMrph = 0x4D525048;

// Units of a morph's name, the terminator included.
constexpr int SkuteMorphNameUnits = 32;

struct SkuteStaticSkinIndexBufferData
{
    u32 materialIndex = 0;
    u32 numIndices = 0;
    std::unique_ptr<RenVertexIndex[]> indices;  // three per triangle
};

struct SkuteVertexData
{
    u32 numVertices = 0;
    u32 vertexFormat = 0;  // bits of the vertex fields filled
    std::unique_ptr<RenFlexibleVertexPwiwint[]> vertices;
    u32 numIndexBuffers = 0;
    std::unique_ptr<SkuteStaticSkinIndexBufferData[]> indexBuffers;
};

struct SkuteWeldingInfo
{
    u32 numWeldableVerts = 0;
    std::unique_ptr<RenVertexIndex[]> weldableVertices;
    std::unique_ptr<u16[]> weldAggregateIndices;   // entries of one value are welded together
    std::unique_ptr<u16[]> numReferencingIndices;  // triangle corners referring to the vertex
};

class SkuteMorphSet;

struct SkuteDeltaData
{
    u32 numVertices = 0;
    RenVertexIndex* vertexIndices = nullptr;  // inside block, on a 64-byte boundary
    RenFlexibleVertexPn4* deltas = nullptr;   // inside block, on a 64-byte boundary
    std::unique_ptr<u8[]> block;              // none without deltas
};

struct SkuteMorph
{
    SkuteMorph();
    ~SkuteMorph();
    SkuteMorph(const SkuteMorph&) = delete;
    SkuteMorph& operator=(const SkuteMorph&) = delete;

    // Room for numDeltas deltas and indices in one block, each array on a 64-byte boundary.
    void allocateDeltas(u32 numDeltas);

    SkuteDeltaData deltaData_;
    WChar name[SkuteMorphNameUnits] = {};
    SkuteMorphSet* subMorphs = nullptr;  // a sibling's own phenomorphs
};

class SkuteMorphSet
{
public:
    explicit SkuteMorphSet(u32 numMorphs);
    ~SkuteMorphSet() = default;
    SkuteMorphSet(const SkuteMorphSet&) = delete;
    SkuteMorphSet& operator=(const SkuteMorphSet&) = delete;

    u32 numMorphs() const { return numMorphs_; }
    SkuteMorph& morph(u32 i) { return morphs_[i]; }
    const SkuteMorph& morph(u32 i) const { return morphs_[i]; }

private:
    u32 numMorphs_;
    std::unique_ptr<SkuteMorph[]> morphs_;
};

class SkuteArchetype
{
public:
    SkuteArchetype() = default;
    ~SkuteArchetype();
    SkuteArchetype(const SkuteArchetype&) = delete;
    SkuteArchetype& operator=(const SkuteArchetype&) = delete;

    SkuteVertexData vertexData_;
    SkuteMorphSet* phenomorphs = nullptr;
    SkuteWeldingInfo weldingInfo_;
};

struct ImpSkuteLod
{
    ImpSkuteLod() = default;
    ~ImpSkuteLod();
    ImpSkuteLod(const ImpSkuteLod&) = delete;
    ImpSkuteLod& operator=(const ImpSkuteLod&) = delete;

    double maxVisDistance = 0.0;
    SkuteMorphSet* siblings = nullptr;
    SkuteArchetype* archetype = nullptr;
    SkuteMorphSet* morphs = nullptr;
    u32 numMorphGroups_ = 0;
    std::unique_ptr<SkuteMorphGroupInfo[]> morphGroups;
};

class SkuteStaticSkin1
{
public:
    SkuteStaticSkin1(u32 numLods, StringId name, u32 fileType, ImpSkuteAggregateSkinFactory* factory);
    ~SkuteStaticSkin1() = default;
    SkuteStaticSkin1(const SkuteStaticSkin1&) = delete;
    SkuteStaticSkin1& operator=(const SkuteStaticSkin1&) = delete;

    u32 numLods() const { return numLods_; }
    ImpSkuteLod& lod(u32 i) { return lods_[i]; }
    const ImpSkuteLod& lod(u32 i) const { return lods_[i]; }
    const StringId& name() const { return name_; }
    u32 fileType() const { return fileType_; }
    u32 numMaterials() const { return numMaterials_; }
    const StringId& materialName(u32 i) const { return materialNames_[i]; }
    // The factory whose reference counts hold the skin; none for a morph file.
    ImpSkuteAggregateSkinFactory* factory() const { return factory_; }

    // Room for numMaterials null names.
    void allocateMaterials(u32 numMaterials);
    void setMaterialName(u32 i, StringId name) { materialNames_[i] = std::move(name); }

private:
    u32 numLods_;
    std::unique_ptr<ImpSkuteLod[]> lods_;
    StringId name_;
    u32 fileType_;
    u32 numMaterials_ = 0;
    std::unique_ptr<StringId[]> materialNames_;
    ImpSkuteAggregateSkinFactory* factory_;
};
