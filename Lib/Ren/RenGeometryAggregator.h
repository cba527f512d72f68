// Merges many small meshes (pieces) into compiled batches: pieces that share a material, a
// primitive type and a vertex format are transformed into one frame and copied into one vertex
// and one index buffer per group of up to 32767 vertices, so that each group draws at once.
#pragma once

#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVertexFormat.h"
#include "ZamtaCore/RunMode.h"

class PixMaterial;
class PixRenderer;
class PixRenVbufFactory;
struct CompiledGag;

struct RenGagVertices
{
    const void* data;
    int count;
    u32 format;
};

struct RenGagIndices
{
    int count;
    const RenVertexIndex* data;
    RenPrimitiveType primitiveType;
};

// Vertices compiled, indices compiled, pieces compiled, groups compiled, pieces in uniform-colour
// groups, vertices in uniform-colour groups, gags compiled.
struct RenGagStats
{
    u32 counters[7];
};

constexpr int RenGagGroupVertexLimit = 0x7FFF;

class PixRenGagBuilder
{
public:
    virtual void beginSubGag() = 0;
    // The format also becomes the current one.
    virtual void setVertices(const RenGagVertices& vertices) = 0;
    // The primitive type also becomes the current one.
    virtual void setIndices(const RenGagIndices& indices) = 0;
    virtual void setPosition(const Triple& position) = 0;
    virtual void setOrientation(const FastOri& orientation) = 0;
    virtual void setMaterial(PixMaterial* material) = 0;
    // which 0 or 1.
    virtual void setBlendTransform(int which, const Mat4Float& transform) = 0;
    // One value per vertex, or null.
    virtual void setVertexValues(const float* values) = 0;
    virtual void endSubGag() = 0;
    // Null when nothing could be compiled.
    virtual CompiledGag* compile() = 0;
    virtual void setUseVertexValues(bool use) = 0;

protected:
    ~PixRenGagBuilder() = default;
};

class PixRenGeometryAggregator
{
public:
    virtual PixRenGagBuilder* beginGag() = 0;
    virtual void releaseCompiledGag(CompiledGag* gag) = 0;
    virtual void drawCompiledGag(PixRenderer* renderer, CompiledGag* gag) = 0;
    virtual void clearStats() = 0;
    virtual void stats(RenGagStats* out) = 0;

protected:
    ~PixRenGeometryAggregator() = default;
};

class PoxRenGeometryAggregator : public RunModeMixIn
{
public:
    virtual void setVbufFactory(PixRenVbufFactory* factory) = 0;
    // Stored; nothing reads it.
    virtual void setSpare(void* value) = 0;
    virtual PixRenGeometryAggregator* aggregator() = 0;
};

PoxRenGeometryAggregator* NewRenGeometryAggregator();

// For tests: the number of compiled groups of a gag and the bundle of group i (last compiled first).
int RenCompiledGagGroupCount(const CompiledGag* gag);
PixRenBbuf* RenCompiledGagBundle(const CompiledGag* gag, int group);
Triple RenCompiledGagOrigin(const CompiledGag* gag, int group);
