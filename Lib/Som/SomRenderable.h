// Drawing one placed piece of a model (a glob's block): the record naming the geometry and its
// material slots at one level of detail, and the model face that draws it.
#pragma once

#include "Math/Mat4Float.h"
#include "Ren/RenGeometryAggregator.h"
#include "ZamtaBase/ZamtaBase.h"

class FastOri;
class PixMaterial;
class PixRenderer;
class Triple;
struct RenLodEntry;

struct GlobDrawRecord
{
    // Bit 0: two transforms; bit 1: the draw variant.
    u16 variant = 0;
    // The geometry of the family at the level (or the nearest lower one that has one); -1 none.
    s16 geometry = -1;
    // Indices into the material table, 255 none.
    u8 materialSlots[4] = {255, 255, 255, 255};
};

// One piece of a block's geometry for a precompiled batch.
struct SomDrawItem
{
    RenGagVertices vertices;
    RenGagIndices indices;
    PixMaterial* material;
};

// What a draw asks: the viewer's distance and whether the model is visible at all.
struct SomDrawParams
{
    double distance = 0.0;
    bool visible = true;
};

// What the viewer keeps of a drawn model: its level count, radius, size class and the vertices of
// its coarsest level.
struct SomModelDescription
{
    u8 numLevels = 0;
    double boundingRadius = 0.0;
    u8 large = 0;
    u32 lastLevelVertices = 0;
};

// A listed component: flags (2: use the blend map), the component, and per material slot an index
// into the caller's blend materials (255 none).
struct SomComponentEntry
{
    u16 flags = 0;
    u16 component = 0;
    u8 blendMap[4] = {255, 255, 255, 255};
};

// The model drawn by the renderer. A draw with params draws nothing unless the model is visible
// and within its last level's distance; it draws every buffer of the components of the level
// chosen for the distance, each with its material (the instance's override, else the model's),
// or the renderer's states of a buffer that carries its own.
class PixSomRenderable
{
public:
    // Every material of the loaded model is loaded.
    virtual bool materialsLoaded() = 0;
    // The level table and its count; null and 0 before the model is loaded.
    virtual const RenLodEntry* lodSet(u32* count) = 0;
    virtual void describe(SomModelDescription* out) = 0;
    // Drawn with graphics and more than 1,000 vertices at level 0.
    virtual bool isLarge() = 0;
    // Buffers tied to one joint j are placed by that joint's pose (position, orientation) less the
    // model's root position of j; buffers tied to two or more joints are not drawn.
    virtual void renderPosed(PixRenderer* renderer, const SomDrawParams& params, const Triple* jointPositions,
                             const FastOri* jointOrientations) = 0;
    virtual void render(PixRenderer* renderer, const SomDrawParams& params) = 0;
    // A given material replaces every buffer's.
    virtual void renderWithMaterial(PixRenderer* renderer, const SomDrawParams& params, PixMaterial* material) = 0;
    virtual u32 vertexCountForComponents(const SomComponentEntry* entries, u32 count) = 0;
    // Entry i's component drawn at matrices[i], its buffers' materials replaced through the entry's
    // blend map when its flags ask.
    virtual void renderComponents(PixRenderer* renderer, PixMaterial* const* blendMaterials,
                                  const Mat4Float* matrices, const SomComponentEntry* entries, u32 count) = 0;
    // The entry's buffers as draw items, one per buffer in order; 1 (only *bufferCount written)
    // when they are more than capacity.
    virtual int describeComponent(PixMaterial* const* blendMaterials, const SomComponentEntry& entry, u32* bufferCount,
                                  SomDrawItem* items, u32 capacity) = 0;
    // Instance i drawn with params[i] at matrices[i], asking for detail at its distance.
    virtual void renderInstances(PixRenderer* renderer, const SomDrawParams* params, const Mat4Float* matrices,
                                 u32 count) = 0;
    // The instance's overrides; materialByName answers the editable material of the name.
    virtual u32 materialCount() = 0;
    virtual PixMaterial* material(u32 index) = 0;
    virtual void setMaterial(u32 index, PixMaterial* material) = 0;
    virtual PixMaterial* materialByName(const WChar* name) = 0;
    // The override at index, made as a copy of the model's material when the model's materials are
    // editable and there is none yet.
    virtual PixMaterial* editableMaterial(u32 index) = 0;
    // The material of the first buffer of the coarsest component (override first).
    virtual PixMaterial* mainMaterial() = 0;

    // The pieces the record's geometry draws with, at most max; answers their count.
    virtual u32 listDrawItems(const GlobDrawRecord& record, PixMaterial* const* materials, u32 materialCount,
                              SomDrawItem* out, u32 max) = 0;
    virtual void drawBlock(PixRenderer* renderer, PixMaterial* const* materials, u32 materialCount,
                           const Mat4Float& transform1, const Mat4Float& transform2, const GlobDrawRecord& record,
                           int value) = 0;

protected:
    ~PixSomRenderable() = default;
};
