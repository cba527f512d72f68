// A 50,000-triangle model loaded from memory into render buffers (system-memory policy) beside
// assimp reading the same mesh as binary glTF without post-processing; ball contacts and segment
// hits against a 5,000-triangle collision mesh beside FCL (sphere-mesh distance over its BVH) and
// Bullet (ray tests on a btBvhTriangleMeshShape).
#include "Collision/LoadedCollisionAsset1.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Som/LoadedSomAsset1.h"
#include "SomTestModel.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <fcl/fcl.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>

namespace {

// A height field of n x n quads (2 n^2 triangles), split into buffers of at most 10,000 triangles.
struct Grid
{
    int n;
    std::vector<float> xyz;
    std::vector<u32> tri;  // indices, three per triangle
    // Vertices run row by row with i fastest, so vertex (i, j) has index j * (n + 1) + i. The
    // index arithmetic for the triangles relies on that order.
    explicit Grid(int n) : n(n)
    {
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                xyz.push_back(float(i) / n * 10);
                // The height stays within 0.3 of zero. The collision queries count on that range
                // when they place balls and segments.
                xyz.push_back(0.3f * std::sin(i * 0.3f) * std::cos(j * 0.2f));
                xyz.push_back(float(j) / n * 10);
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // The corners of one quad: for n = 50, j = 1, i = 0 they are a = 51, b = 52, c =
                // 102 and d = 103.
                const u32 a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                // Both triangles are wound so that the cross product of their edges points to +y,
                // which gives the whole field one upward-facing side.
                tri.insert(tri.end(), {a, c, b, b, c, d});
            }
    }
    size_t triangles() const { return tri.size() / 3; }
};

// The grid as one model component of buffers of at most 9,000 triangles, each with its own vertices.
std::vector<u8> modelBytes(const Grid& g)
{
    SomTestModel m;
    m.version = 10;
    SomTestComponent c;
    // The 49,928 triangles of a 158-quad grid become five pairs of 9,000 triangles and a last one
    // of 4,928.
    for (size_t first = 0; first < g.triangles(); first += 9000) {
        SomTestPair p;
        // Maps a grid vertex to its place in this pair, with -1 for not yet copied. It starts
        // afresh for each pair, so a vertex used on both sides of a split is stored in both.
        std::vector<int> map(g.xyz.size() / 3, -1);
        for (size_t t = first; t < std::min(g.triangles(), first + 9000); ++t)
            for (int k = 0; k < 3; ++k) {
                const u32 v = g.tri[3 * t + k];
                if (map[v] < 0) {
                    // The new index is the size before the append, so it must be taken before
                    // emplace_back.
                    map[v] = int(p.positions.size());
                    p.positions.emplace_back(g.xyz[3 * v], g.xyz[3 * v + 1], g.xyz[3 * v + 2]);
                }
                p.indexes.push_back(u32(map[v]));
            }
        c.pairs.push_back(p);
    }
    m.components = {c};
    m.lods = {{1000.0, {0}}};
    m.meshes.clear();
    return SomTestWrite(m);
}

// The same grid as binary glTF: one mesh, one primitive, float positions and 32-bit indices.
std::string glb(const Grid& g)
{
    // Floats and indices are both four bytes wide, so the binary part is a multiple of four long
    // and needs no padding.
    const size_t posBytes = g.xyz.size() * 4, idxBytes = g.tri.size() * 4;
    std::string bin(posBytes + idxBytes, '\0');
    std::memcpy(bin.data(), g.xyz.data(), posBytes);
    std::memcpy(bin.data() + posBytes, g.tri.data(), idxBytes);
    // Accessor 0 reads the positions through buffer view 0 and accessor 1 the indices through view
    // 1. The views lie back to back, so the second starts at posBytes, just as the two copies
    // above laid them out.
    const std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
        "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(posBytes) + "},"
        "{\"buffer\":0,\"byteOffset\":" + std::to_string(posBytes) + ",\"byteLength\":" + std::to_string(idxBytes) + "}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(g.xyz.size() / 3) +
        ",\"type\":\"VEC3\",\"min\":[0,-1,0],\"max\":[10,1,10]},"
        "{\"bufferView\":1,\"componentType\":5125,\"count\":" + std::to_string(g.tri.size()) + ",\"type\":\"SCALAR\"}]}";
    std::string j = json;
    // GLB chunks must be four-byte aligned, and a JSON chunk is padded with spaces. The padding
    // has to be done before the lengths are written, because they include it.
    while (j.size() % 4)
        j += ' ';
    // Appends the value in the host's byte order, which matches GLB's little-endian fields on a
    // little-endian machine.
    auto u32le = [](std::string& s, u32 v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    std::string out;
    u32le(out, 0x46546C67);
    u32le(out, 2);
    // The total length covers the 12-byte header, an 8-byte header for each of the two chunks, and
    // both bodies.
    u32le(out, u32(12 + 8 + j.size() + 8 + bin.size()));
    u32le(out, u32(j.size()));
    u32le(out, 0x4E4F534A);
    out += j;
    u32le(out, u32(bin.size()));
    u32le(out, 0x004E4942);
    out += bin;
    return out;
}

// Answers the loader with fixed values: graphics are on and buffers come from the factory held
// here, while the skeleton and the collision table are reported as present but handed over as
// null.
struct Owner final : PixSomAssetOwner
{
    StringId ownerName() override { return GetStringId(u"bench.model"); }
    bool graphicsEnabled() override { return true; }
    PixRenVbufFactory* vbufFactory() override { return factory->asFactory(); }
    PixMaterialFactory* materialFactory() override { return nullptr; }
    bool hasSkeletonAsset() override { return true; }
    PixLoadedSkeletonAsset* skeletonAsset() override { return nullptr; }
    bool hasCollisionAssetTable() override { return true; }
    PoxLoadedCollisionAsset** makeCollisionAssetTable(u32) override { return nullptr; }
    void setCollisionSectionAbsent(bool) override {}
    PixRenVbufFactoryOwner* factory = NewRenVbufFactory();
};

// The bytes and the owner are prepared once. Filling the chain, loading, deleting the model and
// flushing its buffers all fall inside the measured time.
void BM_SomLoad50k(benchmark::State& state)
{
    const Grid g(158);  // 49,928 triangles
    const std::vector<u8> bytes = modelBytes(g);
    Owner owner;
    for (auto _ : state) {
        PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
        // The image goes into the chain in pieces of 60,000 bytes, the last one shorter: 130,000
        // bytes would give 60,000, 60,000 and 10,000.
        for (size_t at = 0; at < bytes.size(); at += 60000) {
            const u32 n = u32(std::min<size_t>(60000, bytes.size() - at));
            std::memcpy(chain->extend(n, __FILE__, __LINE__), bytes.data() + at, n);
        }
        PixLoadedSomAsset* model = NewLoadedSomAsset1(&owner, chain, nullptr);
        // SkipWithError only marks the run as failed. The rest of this pass still executes, so the
        // model is deleted in that case too.
        if (!model->isLoaded())
            state.SkipWithError(model->refusal());
        benchmark::DoNotOptimize(model->geometry());
        model->deleteMe();
        // Follows deleteMe so that buffers given up by this pass's model are dealt with before the
        // next pass begins.
        RenFlushReleasedBuffers();
    }
    state.counters["triangles"] = double(g.triangles());
}
BENCHMARK(BM_SomLoad50k)->Unit(benchmark::kMillisecond);

void BM_AssimpGlb50k(benchmark::State& state)
{
    const Grid g(158);
    const std::string file = glb(g);
    for (auto _ : state) {
        // The importer owns the scene and frees it when it goes out of scope, so each pass pays
        // for loading and for freeing.
        Assimp::Importer importer;
        // Data in memory has no file name, so the "glb" hint tells assimp which format to expect.
        const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "glb");
        if (!scene || scene->mNumMeshes != 1)
            state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpGlb50k)->Unit(benchmark::kMillisecond);

// The collision side: a 5,000-triangle grid (50 x 50 quads).
struct CollisionFixture
{
    // Fifty quads a side give 2,601 vertices and 5,000 triangles.
    Grid g{50};
    PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
    // Query inputs, 64 of each. Element k of starts belongs with element k of ends.
    std::vector<Triple> balls, starts, ends;
    CollisionFixture()
    {
        std::vector<Triple> v;
        for (size_t i = 0; i < g.xyz.size(); i += 3)
            v.emplace_back(g.xyz[i], g.xyz[i + 1], g.xyz[i + 2]);
        // The counts are announced before any data follows: 2,601 vertices, 5,000 polygons and
        // 15,000 indices. The vertices and exactly that many polygons are then supplied.
        asset->beginMesh(u32(v.size()), u32(g.triangles()), u32(g.tri.size()), Triple(5, 0, 5), false);
        asset->setVertices(v.data(), nullptr, u32(v.size()));
        for (size_t t = 0; t < g.triangles(); ++t)
            asset->addPolygon(3, &g.tri[3 * t]);
        // The fixed seed makes every fixture draw the same queries, so the compared libraries
        // answer the same questions.
        std::mt19937 rng(3);
        // Keeping x and z half a unit from the border holds a ball of radius 0.25 wholly over the
        // field. With y from 0 to 0.6 some balls can miss: at 0.6 the centre is at least 0.3 from
        // the surface.
        std::uniform_real_distribution<double> xz(0.5, 9.5), y(0.0, 0.6);
        for (int i = 0; i < 64; ++i) {
            balls.emplace_back(xz(rng), y(rng), xz(rng));
            // Segments run from y = 2 to y = -2 while the surface stays within 0.3 of zero, so
            // each one must cross it, usually at a slant.
            starts.emplace_back(xz(rng), 2.0, xz(rng));
            ends.emplace_back(xz(rng), -2.0, xz(rng));
        }
    }
    ~CollisionFixture() { asset->release(); }
};

struct Ball final : PixCollisionBall
{
    Triple centre;
    CollisionContactSlot slot;
    int contacts = 0;
    Triple position() override { return centre; }
    double hitRadius() override { return 0.25; }
    bool twoSided() override { return false; }
    bool axis(Triple*) override { return false; }
    // Accepts every contact with radius 0.25 and hands out the same slot each time, so a later
    // contact reuses the storage of an earlier one and only the count accumulates.
    CollisionContactSlot* addContact(const Triple&, double, double* r) override
    {
        *r = 0.25;
        ++contacts;
        return &slot;
    }
};

void BM_SomBallContacts5k(benchmark::State& state)
{
    CollisionFixture f;
    CollisionPose pose;
    pose.orientation.setIdentity();
    size_t i = 0;
    for (auto _ : state) {
        // A new ball for each query starts with a zero contact count and its own slot.
        Ball ball;
        // Cycles through the 64 centres: query 64 uses ball 0 again.
        ball.centre = f.balls[i++ % f.balls.size()];
        benchmark::DoNotOptimize(f.asset->collisionMesh()->collideBall(&ball, pose, nullptr, nullptr));
    }
}
BENCHMARK(BM_SomBallContacts5k);

void BM_FclSphereDistance5k(benchmark::State& state)
{
    CollisionFixture f;
    auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    model->beginModel();
    for (size_t t = 0; t < f.g.triangles(); ++t) {
        auto p = [&](int k) {
            const u32 v = f.g.tri[3 * t + k];
            return fcl::Vector3d(f.g.xyz[3 * v], f.g.xyz[3 * v + 1], f.g.xyz[3 * v + 2]);
        };
        model->addTriangle(p(0), p(1), p(2));
    }
    // Closes the model and builds its hierarchy, so the build stays outside the timed loop and
    // must come before the first query.
    model->endModel();
    fcl::CollisionObjectd mesh(model);
    auto sphere = std::make_shared<fcl::Sphered>(0.25);
    size_t i = 0;
    for (auto _ : state) {
        const Triple& c = f.balls[i++ % f.balls.size()];
        fcl::CollisionObjectd ball(sphere);
        ball.setTranslation(fcl::Vector3d(c.x(), c.y(), c.z()));
        // Setting the translation does not refresh the object's bounding box, so it is recomputed
        // here.
        ball.computeAABB();
        fcl::DistanceRequestd request;
        fcl::DistanceResultd result;
        benchmark::DoNotOptimize(fcl::distance(&mesh, &ball, request, result));
    }
}
BENCHMARK(BM_FclSphereDistance5k);

void BM_SomSegmentHits5k(benchmark::State& state)
{
    CollisionFixture f;
    CollisionPose pose;
    pose.orientation.setIdentity();
    size_t i = 0;
    for (auto _ : state) {
        CollisionHitRecord hit;
        // One index picks both ends, which keeps each start with its own end.
        const size_t k = i++ % f.starts.size();
        benchmark::DoNotOptimize(
            f.asset->collisionMesh()->segmentHit(f.starts[k], f.ends[k], 0, &hit, pose, nullptr, nullptr));
    }
}
BENCHMARK(BM_SomSegmentHits5k);

void BM_BulletRayTest5k(benchmark::State& state)
{
    CollisionFixture f;
    // The shape refers to this mesh without copying it, so the mesh is declared first and outlives
    // the shape.
    btTriangleMesh triangles;
    for (size_t t = 0; t < f.g.triangles(); ++t) {
        auto p = [&](int k) {
            const u32 v = f.g.tri[3 * t + k];
            return btVector3(f.g.xyz[3 * v], f.g.xyz[3 * v + 1], f.g.xyz[3 * v + 2]);
        };
        triangles.addTriangle(p(0), p(1), p(2));
    }
    // The constructor builds the bounding-volume tree, here with quantized bounds, so the build is
    // not timed.
    btBvhTriangleMeshShape shape(&triangles, true);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    btTransform identity;
    identity.setIdentity();
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ % f.starts.size();
        const btVector3 from(f.starts[k].x(), f.starts[k].y(), f.starts[k].z());
        const btVector3 to(f.ends[k].x(), f.ends[k].y(), f.ends[k].z());
        btTransform a = identity, b = identity;
        a.setOrigin(from);
        b.setOrigin(to);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        // Tests the ray against this one object directly, so no collision world or broadphase
        // takes part in the timing.
        btCollisionWorld::rayTestSingle(a, b, &object, &shape, identity, callback);
        benchmark::DoNotOptimize(callback.hasHit());
    }
}
BENCHMARK(BM_BulletRayTest5k);

} // namespace
BENCHMARK_MAIN();
