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

    // A copy sharing no memory with this set, sub-morphs included.
    SkuteMorphSet* clone() const;

    u32 numMorphs() const { return numMorphs_; }
    SkuteMorph& morph(u32 i) { return morphs_[i]; }
    const SkuteMorph& morph(u32 i) const { return morphs_[i]; }
    // Null when i is not below numMorphs.
    const SkuteMorph* morphAt(u32 i) const { return i < numMorphs_ ? &morphs_[i] : nullptr; }
    const WChar* morphName(u32 i) const { return i < numMorphs_ ? morphs_[i].name : nullptr; }
    // The first morph named name without regard to case; -1 (null) when none is.
    int indexOfMorph(const WChar* name) const;
    const SkuteMorph* morphByName(const WChar* name) const;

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

// The read face of a decoded skin.
class PixSkuteStaticSkin
{
public:
    virtual u32 numLods() const = 0;
    virtual const ImpSkuteLod& lod(u32 i) const = 0;
    virtual u32 numMaterials() const = 0;
    virtual void materialName(StringId* out, u32 i) const = 0;
    // With a factory: the calling domain holds the skin once less; without one the skin is deleted.
    virtual void releaseSkin() = 0;
    // With a factory: the calling domain holds the skin once more; without one nothing.
    virtual void holdSkin() = 0;
    virtual void name(StringId* out) const = 0;

protected:
    ~PixSkuteStaticSkin() = default;
};

class SkuteStaticSkin1 : public PixSkuteStaticSkin
{
public:
    SkuteStaticSkin1(u32 numLods, StringId name, u32 fileType, ImpSkuteAggregateSkinFactory* factory);
    virtual ~SkuteStaticSkin1() = default;
    SkuteStaticSkin1(const SkuteStaticSkin1&) = delete;
    SkuteStaticSkin1& operator=(const SkuteStaticSkin1&) = delete;

    // A deep copy sharing no memory with this skin; it keeps the factory reference.
    SkuteStaticSkin1* cloneSkin() const;
    void addMaterialName(const StringId& name);

    u32 numLods() const override { return numLods_; }
    ImpSkuteLod& lod(u32 i) { return lods_[i]; }
    const ImpSkuteLod& lod(u32 i) const override { return lods_[i]; }
    const StringId& name() const { return name_; }
    void name(StringId* out) const override { *out = name_; }
    u32 fileType() const { return fileType_; }
    u32 numMaterials() const override { return numMaterials_; }
    const StringId& materialName(u32 i) const { return materialNames_[i]; }
    void materialName(StringId* out, u32 i) const override { *out = materialNames_[i]; }
    void releaseSkin() override;
    void holdSkin() override;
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
