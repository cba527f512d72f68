// A loaded model as an aggregate source: its first mesh read from its buffers, and copies of it
// appended for the placed instances in the frame of their object (Eigen is the reference for the
// turns).
#include "Som/SomAggregate.h"

#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Som/Som1.h"

#include "MemoryVbufFactory.h"
#include "SomLoadRig.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

Eigen::Quaterniond ToEigen(const FastOri& o)
{
    // Eigen's constructor takes w first, although it stores the parts as x, y, z, w.
    return Eigen::Quaterniond(o.w, o.x, o.y, o.z);
}

Eigen::Vector3d ToEigen(const Triple& t)
{
    return Eigen::Vector3d(t.x(), t.y(), t.z());
}

// Owns one loaded model for a test. The destructor body releases the instance first; then the
// members go in reverse order, so the manager in models ends while the buffer factory it was given
// still exists.
struct AggregateRig
{
    AggregateRig()
    {
        // The factory and the graphics switch are set before the model is asked for, so that the
        // load run by settle() can put its vertices into buffers.
        models.manager->setVbufFactory(buffers.owner->asFactory());
        models.manager->setGraphicsEnabled(true);
        som = GetSomAssetManager(models.env)->makeSom(GetStringId(u"blocks.model"));
        som->requestDetail(1.0, 1);
        models.settle();
    }
    ~AggregateRig() { som->releaseSom(); }
    // A copy would release the same instance a second time.
    AggregateRig(const AggregateRig&) = delete;
    AggregateRig& operator=(const AggregateRig&) = delete;

    MemoryVbufFactory buffers;
    SomLoadRig models;
    PixSom* som = nullptr;
};

TEST(SomAggregate, TheFirstMeshOfALoadedModel)
{
    AggregateRig r;
    ASSERT_TRUE(r.som->isLoaded());
    SomAggregateMesh mesh;
    ASSERT_TRUE(SomAggregateSourceOf(r.som, &mesh));
    // The squares model's first family: 4 vertices (position, normal, one texture pair), 2 triangles.
    EXPECT_EQ(mesh.vertexCount, 4u);
    EXPECT_EQ(mesh.indexCount, 6u);
    EXPECT_EQ(mesh.vertexFormat, 41u);
    EXPECT_EQ(mesh.primitiveType, RenPrimitiveTriangleList);
    EXPECT_FALSE(SomAggregateSourceOf(nullptr, &mesh));
}

TEST(SomAggregate, InstancesInTheObjectsFrame)
{
    AggregateRig r;
    SomAggregateMesh mesh;
    ASSERT_TRUE(SomAggregateSourceOf(r.som, &mesh));
    // Floats near 6,000,000 lie 0.5 apart, so vertices turned into world coordinates as floats
    // before the object's position is taken off would miss the 1e-4 tolerance below.
    const Triple objectAt(10, 6000000, 0);
    FastOri objectOri;
    objectOri.setHpr(30, 0, 0);
    SomAggregatePose poses[3];
    poses[0].position = Triple(12, 6000000, 1);
    // Same orientation as the object: the two turns cancel and this copy is only moved.
    poses[0].orientation = objectOri;
    poses[1].position = Triple(50, 6000000, 50);
    poses[2].position = Triple(10, 6000001, 5);
    poses[2].orientation.setHpr(120, 10, 0);
    // The gap in the middle shows that copies are packed: the second copy written comes from pose
    // 2, not from an empty slot for pose 1.
    const bool handles[3] = {true, false, true};

    const int size = RenVertexSize(mesh.vertexFormat);
    // Room for all three poses, filled with a pattern so that the unused third part can be checked
    // at the end.
    std::vector<u8> vertices(static_cast<size_t>(size) * mesh.vertexCount * 3, 0xCD);
    std::vector<RenVertexIndex> indexes(mesh.indexCount * 3, 0xCDCD);
    const u32 written =
        SomAppendAggregateInstances(mesh, objectAt, objectOri, poses, handles, 3, vertices.data(), indexes.data(), 7);
    ASSERT_EQ(written, 2u);

    const int positionAt = RenVertexComponentOffset(RenVertexPosition, mesh.vertexFormat);
    const int normalAt = RenVertexComponentOffset(RenVertexNormal, mesh.vertexFormat);
    const auto* source = static_cast<const u8*>(mesh.vertices);
    // The conjugate of a unit quaternion is its inverse, so this turns world directions into the
    // object's frame.
    const Eigen::Quaterniond toObject = ToEigen(objectOri).conjugate();
    const int posed[2] = {0, 2};
    for (int copy = 0; copy < 2; ++copy) {
        const SomAggregatePose& pose = poses[posed[copy]];
        const Eigen::Quaterniond turn = toObject * ToEigen(pose.orientation);
        const Eigen::Vector3d move = toObject * (ToEigen(pose.position) - ToEigen(objectAt));
        for (u32 v = 0; v < mesh.vertexCount; ++v) {
            const u8* in = source + static_cast<size_t>(v) * size;
            const u8* out = vertices.data() + (static_cast<size_t>(copy) * mesh.vertexCount + v) * size;
            float p[3], n[3], q[3], m[3];
            std::memcpy(p, in + positionAt, sizeof p);
            std::memcpy(n, in + normalAt, sizeof n);
            std::memcpy(q, out + positionAt, sizeof q);
            std::memcpy(m, out + normalAt, sizeof m);
            const Eigen::Vector3d wantP = turn * Eigen::Vector3d(p[0], p[1], p[2]) + move;
            // Normals are directions: they take the turn but not the move.
            const Eigen::Vector3d wantN = turn * Eigen::Vector3d(n[0], n[1], n[2]);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(q[k], wantP[k], 1e-4) << copy << " " << v;
                EXPECT_NEAR(m[k], wantN[k], 1e-5) << copy << " " << v;
            }
            // The rest of the vertex (the texture pair) is copied.
            const int texAt = RenVertexComponentOffset(RenVertexTexCoord0, mesh.vertexFormat);
            EXPECT_EQ(std::memcmp(in + texAt, out + texAt, 8), 0);
        }
        // The last argument, 7, is the number of the first appended vertex. With 4 vertices in the
        // mesh, source index 0 becomes 7 in the first copy and 7 + 4 = 11 in the second.
        for (u32 k = 0; k < mesh.indexCount; ++k)
            EXPECT_EQ(indexes[copy * mesh.indexCount + k], mesh.indexes[k] + 7 + copy * mesh.vertexCount);
    }
    // Nothing written past the two copies.
    EXPECT_EQ(vertices[static_cast<size_t>(size) * mesh.vertexCount * 2], 0xCD);
    EXPECT_EQ(indexes[mesh.indexCount * 2], 0xCDCD);
}

}  // namespace
