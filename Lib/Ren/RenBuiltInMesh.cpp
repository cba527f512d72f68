/*
 * Supplies two ready-made meshes, a sphere read from constant tables and a disk computed from
 * twelve rim points, and turns either into a buffer bundle. The data functions write only to plain
 * arrays that the caller owns and share nothing but the read-only tables. The bundle function
 * calls them on local arrays, interleaves the result into a vertex buffer, fills an index buffer
 * and has the factory copy both.
 */
#include "Ren/RenBuiltInMesh.h"

#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"

#include <cstring>

namespace {

// Position (also the normal) and texture coordinates; see the header.
const float kSphere[RenSphereVertexCount][5] = {
    {0.0000000f, 1.0000000f, 0.0000000f, 0.1000000f, 0.0000000f},
    {0.0000000f, 1.0000000f, 0.0000000f, 0.3000000f, 0.0000000f},
    {0.0000000f, 1.0000000f, 0.0000000f, 0.5000000f, 0.0000000f},
    {0.0000000f, 1.0000000f, 0.0000000f, 0.7000000f, 0.0000000f},
    {0.0000000f, 1.0000000f, 0.0000000f, 0.9000000f, 0.0000000f},
    {-0.8944272f, 0.4472136f, 0.0000000f, 0.0000000f, 0.3524164f},
    {-0.2763932f, 0.4472136f, -0.8506508f, 0.2000000f, 0.3524164f},
    {0.7236068f, 0.4472136f, -0.5257311f, 0.4000000f, 0.3524164f},
    {0.7236068f, 0.4472136f, 0.5257311f, 0.6000000f, 0.3524164f},
    {-0.2763932f, 0.4472136f, 0.8506508f, 0.8000000f, 0.3524164f},
    {-0.8944272f, 0.4472136f, 0.0000000f, 1.0000000f, 0.3524164f},
    {-0.7236068f, -0.4472136f, -0.5257311f, 0.1000000f, 0.6475836f},
    {0.2763932f, -0.4472136f, -0.8506508f, 0.3000000f, 0.6475836f},
    {0.8944272f, -0.4472136f, 0.0000000f, 0.5000000f, 0.6475836f},
    {0.2763932f, -0.4472136f, 0.8506508f, 0.7000000f, 0.6475836f},
    {-0.7236068f, -0.4472136f, 0.5257311f, 0.9000000f, 0.6475836f},
    {-0.7236068f, -0.4472136f, -0.5257311f, 1.1000000f, 0.6475836f},
    {0.0000000f, -1.0000000f, 0.0000000f, 0.2000000f, 1.0000000f},
    {0.0000000f, -1.0000000f, 0.0000000f, 0.4000000f, 1.0000000f},
    {0.0000000f, -1.0000000f, 0.0000000f, 0.6000000f, 1.0000000f},
    {0.0000000f, -1.0000000f, 0.0000000f, 0.8000000f, 1.0000000f},
    {0.0000000f, -1.0000000f, 0.0000000f, 1.0000000f, 1.0000000f},
};

// Each row is one fifth of the sphere: a top cap triangle, two triangles between the rings and a
// bottom cap triangle. The first row gives (0, 6, 5), (5, 6, 11), (6, 12, 11) and (11, 12, 17),
// and each later row adds 1 to every index. The last row therefore reaches the repeated ring
// vertices 10 and 16.
const u16 kSphereIndexes[RenSphereIndexCount] = {
    0, 6, 5, 5, 6, 11, 6, 12, 11, 11, 12, 17,
    1, 7, 6, 6, 7, 12, 7, 13, 12, 12, 13, 18,
    2, 8, 7, 7, 8, 13, 8, 14, 13, 13, 14, 19,
    3, 9, 8, 8, 9, 14, 9, 15, 14, 14, 15, 20,
    4, 10, 9, 9, 10, 15, 10, 16, 15, 15, 16, 21,
};

}  // namespace

// A null array is skipped and its count is 0. The two capacities are applied independently, so a
// short vertex array can leave indexes that refer to vertices not written, and an index capacity
// that is not a multiple of 3 cuts a triangle.
void RenBuiltInMeshData(float* vertices, int vertexCapacity, int* vertexCount, u16* indexes, int indexCapacity,
                        int* indexCount)
{
    int written = 0;
    for (; vertices && written < vertexCapacity && written < RenSphereVertexCount; ++written) {
        const float* v = kSphere[written];
        float* out = vertices + 6 * written;
        out[0] = out[3] = v[0];
        out[1] = out[4] = v[1];
        out[2] = out[5] = v[2];
    }
    if (vertexCount) *vertexCount = written;
    int copied = 0;
    for (; indexes && copied < indexCapacity && copied < RenSphereIndexCount; ++copied)
        indexes[copied] = kSphereIndexes[copied];
    if (indexCount) *indexCount = copied;
}

void RenBuiltInSphereTexCoords(float* uv, int vertexCapacity)
{
    for (int i = 0; uv && i < vertexCapacity && i < RenSphereVertexCount; ++i) {
        uv[2 * i] = kSphere[i][3];
        uv[2 * i + 1] = kSphere[i][4];
    }
}

// Takes no capacities: vertices must hold 26 * 6 = 156 floats and indexes 72 entries, and neither
// may be null.
void RenBuiltInDiskData(float* vertices, u16* indexes)
{
    // Twelve rim points at 30-degree steps: cos and sin of 0, 30, ..., 330 degrees.
    const float h = 0.8660254f;  // cos 30 degrees
    const float rim[12][2] = {{1, 0},   {h, 0.5f},   {0.5f, h},   {0, 1},  {-0.5f, h},  {-h, 0.5f},
                              {-1, 0},  {-h, -0.5f}, {-0.5f, -h}, {0, -1}, {0.5f, -h},  {h, -0.5f}};
    auto put = [&](int index, float x, float y, float nz) {
        float* out = vertices + 6 * index;
        out[0] = x;
        out[1] = y;
        out[2] = 0;
        out[3] = 0;
        out[4] = 0;
        out[5] = nz;
    };
    put(0, 0, 0, 1);
    put(1, 0, 0, -1);
    // Even vertices face +z and odd ones -z. Rim point 11 lands at 24 and 25, the last two.
    for (int i = 0; i < 12; ++i) {
        put(2 * i + 2, rim[i][0], rim[i][1], 1);
        put(2 * i + 3, rim[i][0], rim[i][1], -1);
    }
    for (int i = 0; i < 12; ++i) {
        // The wrap closes the fan: for i = 11, j is 0 and the triangles are (0, 24, 2) and (1, 3,
        // 25).
        const int j = (i + 1) % 12;
        u16* t = indexes + 6 * i;
        t[0] = 0;
        t[1] = static_cast<u16>(2 * i + 2);
        t[2] = static_cast<u16>(2 * j + 2);
        // The back triangle takes j before i, the reverse of the front one, so both sides wind
        // counter-clockwise seen from the side their normals point to.
        t[3] = 1;
        t[4] = static_cast<u16>(2 * j + 3);
        t[5] = static_cast<u16>(2 * i + 3);
    }
}

PixRenBbuf* RenNewBuiltInMeshBbuf(PixRenVbufFactory* factory, bool sphere, bool sphereTexCoords)
{
    if (!factory) return nullptr;
    // The disk has no texture coordinates, so the request is ignored for it.
    const bool withUv = sphere && sphereTexCoords;
    const u32 format = RenVertexPosition | RenVertexNormal | (withUv ? RenVertexTexCoord0 : 0);
    const int vertices = sphere ? RenSphereVertexCount : RenDiskVertexCount;
    const int indexCount = sphere ? RenSphereIndexCount : RenDiskIndexCount;
    // Sized for the disk, the larger mesh (26 vertices against 22, 72 indexes against 60), so
    // either fits.
    float positions[RenDiskVertexCount * 6];
    u16 indexes[RenDiskIndexCount];
    float uv[RenSphereVertexCount * 2];
    if (sphere) {
        int written = 0, indexWritten = 0;
        RenBuiltInMeshData(positions, RenSphereVertexCount, &written, indexes, RenSphereIndexCount, &indexWritten);
        RenBuiltInSphereTexCoords(uv, RenSphereVertexCount);
    } else {
        RenBuiltInDiskData(positions, indexes);
    }
    PixRenUpdatableVbuf* vbuf = factory->newVbuf(vertices, format, __FILE__, __LINE__);
    float* out = static_cast<float*>(vbuf->beginUpdate());
    const int floats = RenVertexSize(format) / 4;
    for (int i = 0; i < vertices; ++i) {
        // Position and normal take floats 0 to 5 of a vertex and the texture coordinates, when
        // present, 6 and 7; the format's layout must agree with this.
        std::memcpy(out + floats * i, positions + 6 * i, 6 * sizeof(float));
        if (withUv) std::memcpy(out + floats * i + 6, uv + 2 * i, 2 * sizeof(float));
    }
    vbuf->setNumVertices(vertices);
    vbuf->endUpdate();
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(indexCount, __FILE__, __LINE__);
    std::memcpy(ibuf->beginUpdate(), indexes, sizeof(u16) * static_cast<size_t>(indexCount));
    ibuf->setNumIndexes(indexCount);
    ibuf->setPrimitiveType(RenPrimitiveTriangleList);
    ibuf->endUpdate();
    PixRenBbuf* made = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
    // The sources must last until the copy above is made; afterwards the caller has only the
    // returned bundle to look after.
    vbuf->release();
    ibuf->release();
    return made;
}
