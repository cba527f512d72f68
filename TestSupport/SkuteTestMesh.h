// The reference skinned mesh of the skute cross-check and benchmark, built from the formula that
// tools/skute_gltf.py writes as binary glTF: a 64 x 64 grid (4,096 vertices) over a wavy sheet,
// vertex k = 64 i + j with s = j / 63, t = i / 63, position (1.6 s - 0.8, 0.25 sin(3x) cos(2z),
// 1.6 t - 0.8), the sheet's unit normal, UV (s, t), joints (k mod 20, (7k + 3) mod 20, the next
// joint when both are equal) with weights w and 1 - w, w = 0.3 + 0.4 ((37k) mod 101) / 100, and two
// triangles per grid cell.
#pragma once

#include "SkuteTestWriter.h"

#include <cmath>

constexpr u32 SkuteTestMeshSide = 64;
constexpr u32 SkuteTestMeshJoints = 20;

struct SkuteTestMeshVertex
{
    SkuteTestTriple position, normal;
    double u, v;
    u32 joint0, joint1;
    double weight0, weight1;
};

inline SkuteTestMeshVertex SkuteTestMeshVertexAt(u32 k)
{
    const u32 n = SkuteTestMeshSide;
    const double s = static_cast<double>(k % n) / (n - 1), t = static_cast<double>(k / n) / (n - 1);
    const double x = 1.6 * s - 0.8, z = 1.6 * t - 0.8;
    const double dx = 0.75 * std::cos(3 * x) * std::cos(2 * z);
    const double dz = -0.5 * std::sin(3 * x) * std::sin(2 * z);
    const double length = std::sqrt(dx * dx + 1 + dz * dz);
    SkuteTestMeshVertex v;
    v.position = {x, 0.25 * std::sin(3 * x) * std::cos(2 * z), z};
    v.normal = {-dx / length, 1 / length, -dz / length};
    v.u = s;
    v.v = t;
    v.joint0 = k % SkuteTestMeshJoints;
    v.joint1 = (7 * k + 3) % SkuteTestMeshJoints;
    if (v.joint1 == v.joint0)
        v.joint1 = (v.joint0 + 1) % SkuteTestMeshJoints;
    v.weight0 = 0.3 + 0.4 * static_cast<double>((37 * k) % 101) / 100;
    v.weight1 = 1 - v.weight0;
    return v;
}

// The triangle list of a grid of side x side vertices (vertex k = side i + j), two triangles a
// cell, three indices a triangle.
inline std::vector<u32> SkuteTestGridIndices(u32 side)
{
    const u32 n = side;
    std::vector<u32> indices;
    for (u32 i = 0; i + 1 < n; ++i)
        for (u32 j = 0; j + 1 < n; ++j) {
            const u32 a = i * n + j;
            for (u32 index : {a, a + n, a + 1, a + 1, a + n, a + n + 1})
                indices.push_back(index);
        }
    return indices;
}

// The mesh's triangle list.
inline std::vector<u32> SkuteTestMeshIndices()
{
    return SkuteTestGridIndices(SkuteTestMeshSide);
}

// The mesh as a skute file's description: one level, the triangles in two index buffers (an
// index array holds at most 16,383 entries).
inline SkuteTestFile SkuteTestMeshFile()
{
    SkuteTestFile file;
    file.numJoints = SkuteTestMeshJoints;
    file.materials = {u"sheet_front", u"sheet_back"};
    SkuteTestLod lod;
    SkuteTestVertexBuffer& vb = lod.vertexBuffer;
    vb.numVertices = SkuteTestMeshSide * SkuteTestMeshSide;
    std::vector<double> weights0, weights1;
    std::vector<u32> joints0, joints1;
    for (u32 k = 0; k < vb.numVertices; ++k) {
        const SkuteTestMeshVertex v = SkuteTestMeshVertexAt(k);
        vb.positions.push_back(v.position);
        vb.normals.push_back(v.normal);
        vb.uvs.push_back({v.u, v.v});
        weights0.push_back(v.weight0);
        weights1.push_back(v.weight1);
        joints0.push_back(v.joint0);
        joints1.push_back(v.joint1);
    }
    vb.weightBlocks = {{weights0, joints0}, {weights1, joints1}};
    const std::vector<u32> indices = SkuteTestMeshIndices();
    const size_t split = 16380;
    vb.indexBuffers = {{0, std::vector<u32>(indices.begin(), indices.begin() + split)},
                       {1, std::vector<u32>(indices.begin() + split, indices.end())}};
    file.lods = {lod};
    return file;
}
