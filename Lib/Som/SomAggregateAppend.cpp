/*
 * Bakes copies of one mesh into shared vertex and index buffers. For each accepted pose it works
 * out the turn and offset relative to the object, copies the vertices whole, then rewrites
 * position and normal in place and shifts the indexes. Skipped poses leave no gap, because places
 * are counted by instances written and not by pose number.
 */
#include "Som/SomAggregate.h"

#include "Ren/RenVertexFormat.h"

#include <cstring>

namespace {

void Turn(u8* vertex, int offset, const FastOri& turn, const Triple* move)
{
    // The offset depends on the vertex format, so the floats go through memcpy, which asks for no
    // alignment.
    float v[3];
    std::memcpy(v, vertex + offset, sizeof v);
    Triple t;
    FastOri::apply(Triple(v[0], v[1], v[2]), turn, &t);
    // Normals are directions and come with a null move: they are turned but must not be shifted.
    if (move != nullptr)
        t.add(*move);
    const float w[3] = {static_cast<float>(t.x()), static_cast<float>(t.y()), static_cast<float>(t.z())};
    std::memcpy(vertex + offset, w, sizeof w);
}

}  // namespace

u32 SomAppendAggregateInstances(const SomAggregateMesh& mesh, const Triple& objectPosition,
                                const FastOri& objectOrientation, const SomAggregatePose* poses, const bool* hasHandle,
                                u32 count, void* vertices, RenVertexIndex* indexes, u32 firstVertex)
{
    const int size = RenVertexSize(mesh.vertexFormat);
    const bool normals = (mesh.vertexFormat & RenVertexNormal) != 0;
    const int normalAt = normals ? RenVertexComponentOffset(RenVertexNormal, mesh.vertexFormat) : 0;
    const int positionAt = RenVertexComponentOffset(RenVertexPosition, mesh.vertexFormat);
    FastOri toObject;
    FastOri::invert(objectOrientation, &toObject);
    auto* out = static_cast<u8*>(vertices);
    u32 written = 0;
    for (u32 i = 0; i < count; ++i) {
        if (hasHandle != nullptr && !hasHandle[i])
            continue;
        // The instance's pose in the object's frame.
        Triple offset;
        offset.setToDifference(poses[i].position, objectPosition);
        Triple local;
        FastOri::apply(offset, toObject, &local);
        FastOri turn;
        FastOri::apply(poses[i].orientation, toObject, &turn);
        u8* first = out + static_cast<size_t>(written) * mesh.vertexCount * size;
        std::memcpy(first, mesh.vertices, static_cast<size_t>(mesh.vertexCount) * size);
        for (u32 v = 0; v < mesh.vertexCount; ++v) {
            u8* vertex = first + static_cast<size_t>(v) * size;
            Turn(vertex, positionAt, turn, &local);
            if (normals)
                Turn(vertex, normalAt, turn, nullptr);
        }
        RenVertexIndex* idx = indexes + static_cast<size_t>(written) * mesh.indexCount;
        // With firstVertex 100, 24 vertices in the mesh and two instances written, base is 148,
        // and source index 5 becomes 153.
        const u32 base = firstVertex + written * mesh.vertexCount;
        for (u32 k = 0; k < mesh.indexCount; ++k)
            idx[k] = static_cast<RenVertexIndex>(mesh.indexes[k] + base);
        ++written;
    }
    return written;
}
