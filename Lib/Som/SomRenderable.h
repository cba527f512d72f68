// Drawing one placed piece of a model (a glob's block): the record naming the geometry and its
// material slots at one level of detail, and the model face that draws it.
#pragma once

#include "Math/Mat4Float.h"
#include "Ren/RenGeometryAggregator.h"
#include "ZamtaBase/ZamtaBase.h"

class PixMaterial;
class PixRenderer;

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

class PixSomRenderable
{
public:
    // The pieces the record's geometry draws with, at most max; answers their count.
    virtual u32 listDrawItems(const GlobDrawRecord& record, PixMaterial* const* materials, u32 materialCount,
                              SomDrawItem* out, u32 max) = 0;
    virtual void drawBlock(PixRenderer* renderer, PixMaterial* const* materials, u32 materialCount,
                           const Mat4Float& transform1, const Mat4Float& transform2, const GlobDrawRecord& record,
                           int value) = 0;

protected:
    ~PixSomRenderable() = default;
};
