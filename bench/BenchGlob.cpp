// Ray and sphere queries against a glob of 150 unit-cube blocks (one shared model whose collision
// mesh is the cube), beside Bullet with the same blocks as a compound of BVH triangle meshes.
// The queries run twice: visiting every block (as a query that the presence directory did not
// narrow), beside Bullet's compound without its tree of children (it then visits every child, with a
// box test of each); and as the physics runs them, through the presence directory's octree to the
// testers of the blocks it lists, beside the compound with its tree.
#include "Collision/LoadedCollisionAsset1.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Glob/Glob.h"
#include "Glob/PixGlobUser.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomAssetManager.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

namespace {

// Times a ray and a resting sphere against a grid of cubes, in the glob and in Bullet. Each
// benchmark builds its own fixture before the timed loop and aims at the next block in each
// iteration, wrapping after the last. In the glob fixture a factory hands out one shared cube
// model, blocks are added, and a step registers them as presences; queries then go to the blocks
// directly or through the directory to the interfaces that the presences return. The Bullet
// fixture places one shared mesh at the same origins.
constexpr int kBlocks = 150;

// The cube [0, 1]^3 with outward faces, as quads.
const Triple kCorners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Each row indexes kCorners. The row 3, 7, 6, 2 is the face y = 1 with its normal towards +y, the
// one that the rays and spheres from above meet first.
const u32 kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};

// Lays the blocks out in 10 rows of 15 with a gap of one unit between cubes. Block 37 has column
// 37 % 15 = 7 and row 37 / 15 = 2, so its origin is (14, 0, 4).
Triple BlockOrigin(int i)
{
    return Triple(2.0 * (i % 15), 0.0, 2.0 * (i / 15));
}

// One geometry family and no render buffers: the blocks exist in their model, which is all that
// registering them as presences asks of the geometry.
class OneFamily final : public PixSomGeometry
{
public:
    double boundingRadius() override { return 1.0; }
    bool materialsLoaded() override { return true; }
    void settings(SomSettings*) override {}
    u32 fileSize() override { return 0; }
    u32 numGeometryFamilies() override { return 1; }
    u32 numGeometriesPerGeometryFamily() override { return 1; }
    s32 geometryIndex(u32, u32) override { return -1; }
    u32 totalVertices(const u32*, u32) override { return 0; }
    bool graphicsEnabled() override { return false; }
    u32 numComponents() override { return 0; }
    u32 totalVertexCount() override { return 0; }
    u32 numVbufIbufs(u32) override { return 0; }
    u32 componentVertexCount(u32) override { return 0; }
    u32 componentIndexCount(u32) override { return 0; }
    const SomVbufIbufDesc1* vbufIbuf(u32, u32) override { return nullptr; }
    u32 numJoints() override { return 0; }
    const Triple* rootPositions() override { return nullptr; }
    bool isLarge() override { return false; }
    u32 lodCount() override { return 0; }
    const RenLodEntry* lodSet() override { return nullptr; }
    u32 numTextures() override { return 0; }
    // The box is inside out, with its minimum above its maximum, a common form for an empty box:
    // merging an ordinary box into it gives that box back.
    void componentBounds(u32, Triple* min, Triple* max) override
    {
        *min = Triple(1e6, 1e6, 1e6);
        *max = Triple(-1e6, -1e6, -1e6);
    }
    u32 colorMap(u32*, u32*) override { return 0; }
    double maxTransformedRadius(const Mat4Float*, const Mat4Float*, const u32*, u32) override { return 0; }
    void transformedBounds(u32, const Mat4Float&, Mat4Float*) override {}
};

class CubeModel final : public PixSom
{
public:
    CubeModel()
    {
        asset = NewLoadedCollisionAsset1();
        // The sizes must match what follows: 8 vertices, 6 polygons and 6 * 4 = 24 indices. The
        // point is the centre of the cube.
        asset->beginMesh(8, 6, 24, Triple(0.5, 0.5, 0.5), false);
        asset->setVertices(kCorners, nullptr, 8);
        for (const auto& f : kFaces)
            asset->addPolygon(4, f);
    }
    ~CubeModel() { asset->release(); }
    bool isCollisionLoaded() override { return true; }
    // The model has a single mesh, so an index above 0 gets null.
    PixCollisionMesh* collisionModel(u32 i) override { return i == 0 ? asset->collisionMesh() : nullptr; }
    void requestDetail(double, int) override {}
    bool isLoaded() override { return true; }
    PixSomGeometry* loadedGeometry() override { return &geometry; }
    StringId name() override { return GetStringId(u"cube.bubl"); }
    // Lowers the count and tells the caller whether it reached zero, but frees nothing, because
    // the model is a member of the factory.
    bool releaseSom() override { return --references == 0; }
    void holdSom() override { ++references; }
    PixSkeletonAssetQuery* skeleton(int) override { return nullptr; }
    bool collisionSectionAbsent() override { return false; }
    void setReadyCallback(PixSomReadyListener*, u32) override {}
    int extractMaterialOverrides(u8*, u32, u32* length) override
    {
        *length = 0;
        return 0;
    }
    void clearMaterialOverrides() override {}
    int applyMaterialOverridesFromBuffer(const u8*, u32) override { return 0; }
    int applyMaterialOverridesFromScriptValue(const ScriptValue&) override { return 0; }
    bool readyToDraw() override { return true; }
    bool isComplete() override { return true; }
    u32 numGeometriesPerGeometryFamily() override { return 1; }
    PixMaterialSet* overrides() override { return nullptr; }
    u32 componentsToDraw(double, bool, u32*, u32) override { return 0; }

    PoxLoadedCollisionAsset* asset;
    OneFamily geometry;
    // Starts at one for the factory's own hold, so matched calls of holdSom and releaseSom by the
    // users don't bring it to zero.
    int references = 1;
};

class CubeFactory final : public PixSomFactory
{
public:
    PixSom* makeSom(const StringId&) override
    {
        // The name is ignored: each request gets the same model with one more hold on it, which is
        // how 150 blocks share one mesh.
        model.holdSom();
        return &model;
    }
    const WChar* name() override { return u"CubeFactory"; }
    CubeModel model;
};

class Owner final : public PixGlobUser
{
public:
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    // The three step counters stay at 1, the same step that the queries pass to hitAtStep and
    // store in the ball state.
    u64 currentStep() override { return 1; }
    u64 presenceStep() override { return 1; }
    u64 collisionStep() override { return 1; }
    void globChanged() override {}
    bool ignoresCollision(u64, u64) override { return false; }
};

struct GlobFixture
{
    GlobFixture()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        // The factory is installed in the environment before any block is added, since the blocks
        // refer to their model by name.
        SetSomAssetManager(&factory, henv->environment());
        database = NewWorldPresenceDatabase();
        glob = NewGlob();
        glob->setUser(&owner);
        glob->setEnvironment(henv->environment());
        glob->setPresenceDirectory(database->wobPresenceDirectory());
        for (int i = 0; i < kBlocks; ++i) {
            GlobBlockDesc d = GlobDefaultBlockDesc();
            d.bublName = GetStringId(u"cube.bubl");
            const Triple o = BlockOrigin(i);
            // Row 3 of the matrix holds the translation. Its y element is left as the default
            // descriptor has it, as the blocks' origins have y = 0.
            d.transform1.setElement(3, 0, float(o.x()));
            d.transform1.setElement(3, 2, float(o.z()));
            d.transform2 = d.transform1;
            glob->addBlock(d, 0, 0);
        }
        // Collision ready: every block registers its collision sphere in the directory.
        glob->step();
    }
    // The glob goes first, because it was given pointers to the directory and the environment,
    // which are deleted after it. The factory and the owner are members, so they outlive this body
    // and the glob with it.
    ~GlobFixture()
    {
        glob->clear();
        delete glob;
        database->deleteMe();
        henv->deleteMe();
    }
    PixWobPresenceDirectory* directory() { return database->wobPresenceDirectory(); }
    CubeFactory factory;
    Owner owner;
    PoxHashingEnvironment* henv;
    PoxWorldPresenceDatabase* database;
    Glob* glob;
};

template <class Face>
Face* FaceOf(PiWobPresence* presence)
{
    // The query returns a void pointer, so the cast is right only if the id and the type belong
    // together; taking both from Face ensures that. The result may be null when a presence lacks
    // the interface, and the callers test for it.
    return static_cast<Face*>(presence->presenceQueryInterface(InterfaceStringId<Face>(), 0));
}

// Rays straight down onto block i's top centre; spheres resting 0.05 into its top.
Triple RayStart(int i)
{
    Triple p = BlockOrigin(i);
    // Centred over the block and 4 above its top: block 0 gives (0.5, 5, 0.5).
    return Triple(p.x() + 0.5, 5.0, p.z() + 0.5);
}

void BM_GlobRay150(benchmark::State& state)
{
    GlobFixture f;
    int i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Triple a = RayStart(i++ % kBlocks);
        const Triple b(a.x(), -5.0, a.z());
        // A value far above any real distance here, so it also serves as the mark for no hit.
        double best = 1e20;
        // A hit does not end the loop: the nearest one is wanted, and visiting the whole glob is
        // what this row measures.
        for (u32 k = 0; k < f.glob->numBlocks(); ++k) {
            RovivHitRecord hit;
            if (f.glob->nthBlock(k)->hitAtStep(a, b, 0.0, 1, &hit) && hit.distance < best)
                best = hit.distance;
        }
        hits += best < 1e20;
        benchmark::DoNotOptimize(best);
    }
    // The rays pass through the middle of a block, so a value of 1 means that no query missed.
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_GlobRay150);

void BM_GlobSphere150(benchmark::State& state)
{
    GlobFixture f;
    int i = 0;
    for (auto _ : state) {
        // A new state per query, so contacts from the previous block are not carried over.
        RovivBallContactState ball;
        ball.step = 1;
        const Triple a = RayStart(i++ % kBlocks);
        // With the radius 0.5 the sphere's lowest point is at 0.95, which is 0.05 below the top at
        // y = 1. Sideways it spans exactly its own block's width, so the neighbours, one unit
        // away, are not touched.
        ball.positionBefore = Triple(a.x(), 1.45, a.z());
        ball.hitRadius = ball.contactRadius = 0.5;
        // The blocks are all given the same slot array, so the ball's contacts gather in one place
        // whichever block finds them.
        for (u32 k = 0; k < f.glob->numBlocks(); ++k)
            f.glob->nthBlock(k)->addContacts(&ball, ball.slots, RovivContactSlotCount);
        benchmark::DoNotOptimize(ball.slots[0].kind);
    }
}
BENCHMARK(BM_GlobSphere150);

void BM_GlobRay150Directory(benchmark::State& state)
{
    GlobFixture f;
    // With blocks absent from the directory the loop would time a smaller search and look fast, so
    // the run is reported as an error instead.
    if (f.glob->presenceRegistrations() != u32(kBlocks)) {
        state.SkipWithError("the blocks are not in the directory");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const Triple a = RayStart(i++ % kBlocks);
        const Triple b(a.x(), -5.0, a.z());
        double best = 1e20;
        // The directory narrows the search to presences listed for this segment. They are
        // candidates, so each is still tested exactly below, and the nearest hit is kept.
        PixWobPresenceIterator* it = f.directory()->presencesOnLine(a, b);
        while (PiWobPresence* p = it->nextPresence()) {
            RovivHitRecord hit;
            PixRovivTargetTester* tester = FaceOf<PixRovivTargetTester>(p);
            if (tester && tester->hitAtStep(a, b, 0.0, 1, &hit) && hit.distance < best)
                best = hit.distance;
        }
        // The iterator is handed back once per query, after the last presence has been read; its
        // cost is part of the measured time.
        it->releaseIterator();
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_GlobRay150Directory);

void BM_GlobSphere150Directory(benchmark::State& state)
{
    GlobFixture f;
    if (f.glob->presenceRegistrations() != u32(kBlocks)) {
        state.SkipWithError("the blocks are not in the directory");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        RovivBallContactState ball;
        ball.step = 1;
        const Triple a = RayStart(i++ % kBlocks);
        ball.positionBefore = Triple(a.x(), 1.45, a.z());
        ball.hitRadius = ball.contactRadius = 0.5;
        // The directory is searched with the contact radius, the same value the testers get in the
        // ball state, and the contacts come from the testers it leads to.
        PixWobPresenceIterator* it = f.directory()->presencesInSphere(ball.positionBefore, ball.contactRadius);
        while (PiWobPresence* p = it->nextPresence())
            if (PixRovivCollTester* tester = FaceOf<PixRovivCollTester>(p))
                tester->addContacts(&ball, ball.slots, RovivContactSlotCount);
        it->releaseIterator();
        benchmark::DoNotOptimize(ball.slots[0].kind);
    }
}
BENCHMARK(BM_GlobSphere150Directory);

struct BulletFixture
{
    // withTree false: a compound without its tree of children, which visits every child.
    explicit BulletFixture(bool withTree = true) : compound(withTree)
    {
        for (const auto& f : kFaces) {
            auto v = [&](int k) { return btVector3(kCorners[f[k]].x(), kCorners[f[k]].y(), kCorners[f[k]].z()); };
            // Each quad is split along the diagonal from its first to its third corner, which
            // keeps the winding; the cube becomes 12 triangles.
            triangles.addTriangle(v(0), v(1), v(2));
            triangles.addTriangle(v(0), v(2), v(3));
        }
        // Bullet builds the tree of triangles in this constructor, so the mesh has to be complete
        // by now. The second argument asks for compressed boxes.
        cube = std::make_unique<btBvhTriangleMeshShape>(&triangles, true);
        for (int i = 0; i < kBlocks; ++i) {
            btTransform t;
            t.setIdentity();
            const Triple o = BlockOrigin(i);
            t.setOrigin(btVector3(o.x(), o.y(), o.z()));
            // The compound stores a plain pointer to the shared cube and doesn't own it, so the
            // cube has to outlive it.
            compound.addChildShape(t, cube.get());
        }
        object.setCollisionShape(&compound);
        // The shape is set before this call, because the world computes the object's box from it
        // when the object is added.
        world.addCollisionObject(&object);
        sphereObject.setCollisionShape(&sphere);
    }
    btTriangleMesh triangles;
    std::unique_ptr<btBvhTriangleMeshShape> cube;
    btCompoundShape compound;
    btCollisionObject object;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    // Declared after the object, the dispatcher and the broadphase so that it is destroyed before
    // them: its destructor still goes through its objects to remove their broadphase entries.
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btSphereShape sphere{0.5};
    // Not added to the world; the contact tests take it directly as one side of the pair.
    btCollisionObject sphereObject;
};

void BM_BulletRay150(benchmark::State& state)
{
    BulletFixture f;
    btTransform identity;
    identity.setIdentity();
    int i = 0;
    for (auto _ : state) {
        const Triple a = RayStart(i++ % kBlocks);
        const btVector3 from(a.x(), a.y(), a.z()), to(a.x(), -5.0, a.z());
        btTransform ta = identity, tb = identity;
        ta.setOrigin(from);
        tb.setOrigin(to);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        // Tests this one object directly, so the world's broadphase has no part in the time. The
        // callback keeps the closest hit.
        btCollisionWorld::rayTestSingle(ta, tb, &f.object, &f.compound, identity, callback);
        benchmark::DoNotOptimize(callback.hasHit());
    }
}
BENCHMARK(BM_BulletRay150);

struct CountContacts : btCollisionWorld::ContactResultCallback
{
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        // Called for each contact point found, so one touching pair can add more than one.
        ++contacts;
        return 0;
    }
    int contacts = 0;
};

void BM_BulletSphere150(benchmark::State& state)
{
    BulletFixture f;
    int i = 0;
    for (auto _ : state) {
        const Triple a = RayStart(i++ % kBlocks);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(a.x(), 1.45, a.z()));
        f.sphereObject.setWorldTransform(t);
        CountContacts callback;
        // This call finds an algorithm for the pair, runs it and frees it again, so that setup is
        // part of each measured query.
        f.world.contactPairTest(&f.sphereObject, &f.object, callback);
        benchmark::DoNotOptimize(callback.contacts);
    }
}
BENCHMARK(BM_BulletSphere150);

// The peers of the every-block rows: the compound without its tree, so that Bullet's ray test visits
// every child (each child's ray test starts at its tree's root box) and its contact test checks
// every child's box. The contact pair's algorithm is made once and kept, as a world keeps it for a
// pair, so that the 150 child algorithms are not made and freed in every query.
void BM_BulletRay150EveryChild(benchmark::State& state)
{
    BulletFixture f(false);
    btTransform identity;
    identity.setIdentity();
    int i = 0;
    int hits = 0;
    for (auto _ : state) {
        const Triple a = RayStart(i++ % kBlocks);
        const btVector3 from(a.x(), a.y(), a.z()), to(a.x(), -5.0, a.z());
        btTransform ta = identity, tb = identity;
        ta.setOrigin(from);
        tb.setOrigin(to);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        btCollisionWorld::rayTestSingle(ta, tb, &f.object, &f.compound, identity, callback);
        hits += callback.hasHit();
        // The fraction runs from 0 at y = 5 to 1 at y = -5, so a hit on a top at y = 1 gives about
        // 0.4.
        benchmark::DoNotOptimize(callback.m_closestHitFraction);
    }
    state.counters["hits/query"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BulletRay150EveryChild);

struct CountingResult final : btManifoldResult
{
    CountingResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {}
    // Replaces the step that would store the point in a contact manifold, so points are counted
    // without a manifold to hold them.
    void addContactPoint(const btVector3&, const btVector3&, btScalar) override { ++contacts; }
    int contacts = 0;
};

void BM_BulletSphere150EveryChild(benchmark::State& state)
{
    BulletFixture f(false);
    btTransform t;
    t.setIdentity();
    f.sphereObject.setWorldTransform(t);
    // The wrapper keeps a reference to the object's transform, not a copy, so moving the sphere
    // object in the loop is enough for the wrapper to follow. The two -1 values mean no part and
    // no child index.
    const btCollisionObjectWrapper sphere(nullptr, &f.sphere, &f.sphereObject, f.sphereObject.getWorldTransform(), -1,
                                          -1);
    const btCollisionObjectWrapper compound(nullptr, &f.compound, &f.object, f.object.getWorldTransform(), -1, -1);
    // Chosen for the sphere first and the compound second, so processCollision has to be given the
    // wrappers in that order. The null stands for no shared manifold.
    btCollisionAlgorithm* algorithm = f.dispatcher.findAlgorithm(&sphere, &compound, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    int i = 0;
    long contacts = 0;
    for (auto _ : state) {
        const Triple a = RayStart(i++ % kBlocks);
        t.setOrigin(btVector3(a.x(), 1.45, a.z()));
        f.sphereObject.setWorldTransform(t);
        // A new result per query starts the count at zero; the total is kept in contacts.
        CountingResult result(&sphere, &compound);
        algorithm->processCollision(&sphere, &compound, f.world.getDispatchInfo(), &result);
        contacts += result.contacts;
        benchmark::DoNotOptimize(result.contacts);
    }
    // The algorithm was constructed in memory from the dispatcher, so it can't simply be deleted:
    // its destructor is run by hand and the memory is then given back. Both must happen while the
    // fixture still exists.
    algorithm->~btCollisionAlgorithm();
    f.dispatcher.freeCollisionAlgorithm(algorithm);
    state.counters["contacts/query"] = double(contacts) / double(state.iterations());
}
BENCHMARK(BM_BulletSphere150EveryChild);

} // namespace
BENCHMARK_MAIN();
