// The built-in sphere and disk meshes: a closed icosahedron of unit vertices wound outwards, its
// texture coordinates, and the disk's two faces.
#include "Ren/RenBuiltInMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Key = std::tuple<long, long, long>;

Key Quantised(const float* p)
{
    return {std::lround(p[0] * 1e5), std::lround(p[1] * 1e5), std::lround(p[2] * 1e5)};
}

TEST(RenBuiltInMesh, SphereIsAClosedIcosahedronWoundOutwards)
{
    float vertices[RenSphereVertexCount * 6];
    u16 indexes[RenSphereIndexCount];
    int vertexCount = 0, indexCount = 0;
    RenBuiltInMeshData(vertices, 22, &vertexCount, indexes, 60, &indexCount);
    ASSERT_EQ(vertexCount, 22);
    ASSERT_EQ(indexCount, 60);
    std::set<Key> distinct;
    for (int i = 0; i < 22; ++i) {
        const float* v = vertices + 6 * i;
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-6) << i;
        EXPECT_EQ(v[0], v[3]);  // the normal is the position
        EXPECT_EQ(v[1], v[4]);
        EXPECT_EQ(v[2], v[5]);
        distinct.insert(Quantised(v));
    }
    EXPECT_EQ(distinct.size(), 12u);
    EXPECT_EQ(Quantised(vertices + 6 * 5), Key(-89443, 44721, 0));  // the upper ring's first vertex

    // Every edge between distinct points belongs to two triangles; every triangle faces outwards.
    std::map<std::pair<Key, Key>, int> edges;
    for (int t = 0; t < 20; ++t) {
        const float* p[3];
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(indexes[3 * t + k], 22);
            p[k] = vertices + 6 * indexes[3 * t + k];
        }
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double centre[3] = {p[0][0] + p[1][0] + p[2][0], p[0][1] + p[1][1] + p[2][1],
                                  p[0][2] + p[1][2] + p[2][2]};
        EXPECT_GT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0.0) << t;
        for (int k = 0; k < 3; ++k) {
            Key a = Quantised(p[k]), b = Quantised(p[(k + 1) % 3]);
            if (b < a) std::swap(a, b);
            ++edges[{a, b}];
        }
    }
    EXPECT_EQ(edges.size(), 30u);
    for (const auto& edge : edges) EXPECT_EQ(edge.second, 2);

    // Capacities bound what is written.
    float few[6 * 3];
    u16 someIndexes[5];
    RenBuiltInMeshData(few, 3, &vertexCount, someIndexes, 5, &indexCount);
    EXPECT_EQ(vertexCount, 3);
    EXPECT_EQ(indexCount, 5);
}

TEST(RenBuiltInMesh, SphereTextureCoordinatesFollowLongitudeAndLatitude)
{
    float vertices[RenSphereVertexCount * 6];
    int count = 0, indexCount = 0;
    RenBuiltInMeshData(vertices, 22, &count, nullptr, 0, &indexCount);
    float uv[RenSphereVertexCount * 2];
    RenBuiltInSphereTexCoords(uv, 22);
    for (int i = 0; i < 22; ++i) {
        const float y = vertices[6 * i + 1];
        EXPECT_NEAR(uv[2 * i + 1], std::acos(y) / M_PI, 1e-6) << i;  // v: the latitude
    }
    EXPECT_FLOAT_EQ(uv[2 * 5], 0.0f);   // the upper ring starts at u = 0
    EXPECT_FLOAT_EQ(uv[2 * 10], 1.0f);  // and repeats its first vertex at u = 1
    for (int k = 0; k < 3; ++k) EXPECT_EQ(vertices[6 * 5 + k], vertices[6 * 10 + k]);
}

TEST(RenBuiltInMesh, DiskHasTwoFacesOfTwelveSegments)
{
    float vertices[RenDiskVertexCount * 6];
    u16 indexes[RenDiskIndexCount];
    RenBuiltInDiskData(vertices, indexes);
    EXPECT_EQ(vertices[5], 1.0f);
    EXPECT_EQ(vertices[6 + 5], -1.0f);
    for (int i = 0; i < 12; ++i) {
        const float* rim = vertices + 6 * (2 * i + 2);
        EXPECT_NEAR(rim[0], std::cos(i * M_PI / 6), 1e-6);
        EXPECT_NEAR(rim[1], std::sin(i * M_PI / 6), 1e-6);
    }
    // Segment 11 closes the disk: (0, 24, 2) and (1, 3, 25).
    EXPECT_EQ(std::vector<u16>(indexes + 66, indexes + 72), (std::vector<u16>{0, 24, 2, 1, 3, 25}));
}

}  // namespace
