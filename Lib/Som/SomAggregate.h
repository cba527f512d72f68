// A loaded model as the source of an aggregate mesh: the first buffer pair of its first geometry,
// copied once per placed instance into one vertex and one index buffer, each copy turned and moved
// into the frame of the object that owns the instances.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Ren/RenVbuf.h"

class PixSom;

struct SomAggregateMesh
{
    u32 vertexCount = 0;
    u32 indexCount = 0;
    u32 vertexFormat = 0;
    RenPrimitiveType primitiveType = RenPrimitiveNone;
    const void* vertices = nullptr;
    const RenVertexIndex* indexes = nullptr;
};

struct SomAggregatePose
{
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
};

// The mesh of a loaded model with its buffers; false when it has none.
bool SomAggregateSourceOf(PixSom* som, SomAggregateMesh* out);

// Appends the mesh once for each pose whose handle flag is set (null: every pose), in the frame of
// the object at objectPosition and objectOrientation: positions and normals turned, the rest
// copied, indexes moved by the running vertex offset. vertices and indexes point at the first free
// entries; firstVertex is the index of the first free vertex. Returns the instances written.
u32 SomAppendAggregateInstances(const SomAggregateMesh& mesh, const Triple& objectPosition,
                                const FastOri& objectOrientation, const SomAggregatePose* poses, const bool* hasHandle,
                                u32 count, void* vertices, RenVertexIndex* indexes, u32 firstVertex);
