/*
 * Describes small models as SomTestModel values, writes them to bytes with SomTestWrite, feeds
 * them to the loader as a buffer chain and checks what comes out. Results arrive on two sides:
 * geometry, levels and the refusal text from the model itself, skeleton and collision meshes
 * through the FakeOwner that the loader calls back. Most tests start from sample() and change one
 * thing. The owner must outlive its models, because its destructor flushes the buffers they
 * released and then deletes the factory; hence owners are declared before the models loaded for
 * them.
 */
#include "Som/LoadedSomAsset1.h"

#include "Collision/LoadedCollisionAsset1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/PixSkeletonAssetQuery.h"
#include "SomTestModel.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The model asset's side, recording what the loader hands on.
class FakeOwner final : public PixSomAssetOwner
{
public:
    // Makes a buffer factory only for graphics; otherwise vbufFactory() answers null and
    // graphicsEnabled() false.
    explicit FakeOwner(bool graphics) : graphics_(graphics)
    {
        if (graphics) {
            factoryOwner_ = NewRenVbufFactory();
        }
    }
    // Destroys what the loader left with the owner: the skeleton, the collision meshes present in
    // the table, then the factory.
    ~FakeOwner()
    {
        if (skeleton)
            skeleton->destroy();
        for (PoxLoadedCollisionAsset* a : table)
            if (a)
                a->release();
        RenFlushReleasedBuffers();  // buffers released by the model go before their factory
        delete factoryOwner_;
    }
    StringId ownerName() override { return GetStringId(u"test.model"); }
    bool graphicsEnabled() override { return graphics_; }
    PixRenVbufFactory* vbufFactory() override { return factoryOwner_ ? factoryOwner_->asFactory() : nullptr; }
    PixMaterialFactory* materialFactory() override { return nullptr; }
    bool hasSkeletonAsset() override { return skeleton != nullptr; }
    // Made on the first request, after which hasSkeletonAsset() is true. A skeleton that is still
    // null therefore proves that the loader never asked for one.
    PixLoadedSkeletonAsset* skeletonAsset() override
    {
        if (!skeleton)
            skeleton = NewLoadedSkeletonAsset1();
        return skeleton;
    }
    bool hasCollisionAssetTable() override { return !table.empty(); }
    // The loader fills the returned array, one entry for each family; entries stay null for
    // families without a mesh. The array is the vector's own storage, so another call would
    // invalidate the pointer.
    PoxLoadedCollisionAsset** makeCollisionAssetTable(u32 count) override
    {
        table.assign(count, nullptr);
        return table.data();
    }
    void setCollisionSectionAbsent(bool absent) override { collisionAbsent = absent; }

    PixLoadedSkeletonAsset* skeleton = nullptr;
    std::vector<PoxLoadedCollisionAsset*> table;
    bool collisionAbsent = false;

private:
    bool graphics_;
    PixRenVbufFactoryOwner* factoryOwner_ = nullptr;
};

// Copies the bytes in pieces of at most 1000, so a longer file is built by several extend calls:
// 2500 bytes go in as 1000, 1000 and 500.
PoTbufChain* chainOf(const std::vector<u8>& bytes)
{
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    for (size_t at = 0; at < bytes.size(); at += 1000) {
        const u32 n = u32(std::min<size_t>(1000, bytes.size() - at));
        std::memcpy(chain->extend(n, __FILE__, __LINE__), bytes.data() + at, n);
    }
    return chain;
}

// Deletes the model through deleteMe() at the end of the scope. Copying is forbidden since two
// holders would delete the same model twice, which is why load() passes it on in a unique_ptr.
struct Loaded
{
    explicit Loaded(PixLoadedSomAsset* m) : model(m) {}
    ~Loaded() { model->deleteMe(); }
    Loaded(const Loaded&) = delete;
    PixLoadedSomAsset* model;
};

// Loads without an environment, so selectLod goes by distance alone. The owner is held by
// reference and must live longer than the result.
std::unique_ptr<Loaded> load(FakeOwner& owner, const SomTestModel& m)
{
    return std::make_unique<Loaded>(NewLoadedSomAsset1(&owner, chainOf(SomTestWrite(m)), nullptr));
}

// Two components (a quad, a triangle), two families, two joints and a collision mesh.
SomTestModel sample(u32 version)
{
    SomTestModel m;
    m.version = version;
    // Up to version 9 a pair refers to texture names, from 10 on to materials in the file. Here
    // there are none, which fits the material -1 of the pairs.
    if (version <= 9)
        m.textureNames = {u"a.dds"};
    else
        m.numMaterials = 0;
    SomTestPair quad;
    quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.indexes = {0, 1, 2, 0, 2, 3};
    if (version <= 9)
        quad.textures = {0};
    quad.material = -1;
    SomTestPair tri;
    tri.positions = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
    tri.indexes = {0, 1, 2};
    tri.material = -1;
    SomTestComponent c0, c1;
    c0.pairs = {quad};
    // The triangle twice, so that component 1 has two pairs and its totals, 6 vertices and 6
    // indexes, are sums.
    c1.pairs = {tri, tri};
    m.components = {c0, c1};
    // Each level lists perFamily component indexes, and -1 fills the unused place. Level 0 shows
    // both components, level 1 only component 1.
    m.perFamily = 2;
    m.lods = {{10.0, {0, 1}}, {50.0, {1, -1}}};
    // Three records for two joints: the first is the master root.
    m.parents = {0, 0, 1};
    SomTestMesh mesh;
    // Only family 1 has a mesh, so the table entry of family 0 must stay null.
    mesh.family = 1;
    mesh.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    mesh.polygons = {{0, 1, 2, 3}};
    m.meshes = {mesh};
    return m;
}

TEST(LoadedSomAsset, EveryVersionLoadsWithoutGraphics)
{
    for (u32 version : {7u, 8u, 9u, 10u, 11u}) {
        SCOPED_TRACE(version);
        FakeOwner owner(false);
        SomTestModel m = sample(version);
        // Versions with materials get one, used by each pair, so that the path with a material
        // index is loaded too.
        if (version >= 10)
            for (auto& c : m.components)
                for (auto& p : c.pairs)
                    p.material = 0;
        if (version >= 10)
            m.numMaterials = 1;
        auto l = load(owner, m);
        ASSERT_TRUE(l->model->isLoaded()) << l->model->refusal();
        PixSomGeometry* g = l->model->geometry();
        EXPECT_EQ(g->numComponents(), 2u);
        EXPECT_EQ(g->numGeometryFamilies(), 2u);
        EXPECT_EQ(g->numGeometriesPerGeometryFamily(), 2u);
        EXPECT_EQ(g->geometryIndex(0, 1), 1);
        EXPECT_EQ(g->geometryIndex(1, 0), 1);
        EXPECT_EQ(g->geometryIndex(1, 1), -1);  // after the -1 record
        EXPECT_EQ(g->geometryIndex(0, 2), -1);  // beyond the per-family count
        // Without graphics no vertices are kept: the totals are 0 and vbufIbuf gives null, while
        // the level table, joints and colour map are still there.
        EXPECT_EQ(g->totalVertexCount(), 0u);
        EXPECT_EQ(g->numTextures(), 0u);
        EXPECT_EQ(g->vbufIbuf(0, 0), nullptr);
        EXPECT_NEAR(g->lodSet()[1].lodDistance, 50.0, 2.33e-5);  // one step of the distance
        EXPECT_EQ(g->numJoints(), 2u);
        ASSERT_NE(owner.skeleton, nullptr);
        EXPECT_EQ(owner.skeleton->jointCount(), 2u);
        EXPECT_EQ(owner.skeleton->parents()[1], 0);  // entry 2's parent is entry 1, the first joint
        EXPECT_NEAR(l->model->rootPositions()[1].y(), 2.0, 1e-3);
        // Eight places are enough for any file that loads, as a ninth colour-map pair is refused.
        u32 from[8], to[8];
        EXPECT_EQ(g->colorMap(from, to), 1u);
        EXPECT_EQ(from[0], 0x10u);  // top byte cleared
        // A version 7 file has its collision section reported as absent and no table is made. From
        // version 8 on the table has one entry for each of the two families.
        if (version == 7) {
            EXPECT_TRUE(owner.collisionAbsent);
            EXPECT_TRUE(owner.table.empty());
        } else {
            ASSERT_EQ(owner.table.size(), 2u);
            EXPECT_EQ(owner.table[0], nullptr);
            ASSERT_NE(owner.table[1], nullptr);
            EXPECT_EQ(owner.table[1]->numPolygons(), 1u);
            EXPECT_EQ(owner.table[1]->numVertices(), 4u);
        }
    }
}

// The second load finds hasSkeletonAsset() and hasCollisionAssetTable() true and must leave both
// alone. Asking for the table again would reset its entries to null and lose the first mesh, so
// equal pointers show that nothing was replaced.
TEST(LoadedSomAsset, AnOwnerThatHasTheSkeletonAndCollisionsGetsNeitherAgain)
{
    FakeOwner owner(false);
    auto first = load(owner, sample(8));
    PixLoadedSkeletonAsset* skeleton = owner.skeleton;
    PoxLoadedCollisionAsset* mesh = owner.table[1];
    auto second = load(owner, sample(8));
    EXPECT_TRUE(second->model->isLoaded());
    EXPECT_EQ(owner.skeleton, skeleton);
    EXPECT_EQ(owner.table[1], mesh);
}

TEST(LoadedSomAsset, GraphicsBuildRenderVerticesIndexesAndLevelTotals)
{
    FakeOwner owner(true);
    SomTestModel m = sample(10);
    m.numMaterials = 1;
    for (auto& c : m.components)
        for (auto& p : c.pairs)
            p.material = 0;
    // The exponent 33 stands for a factor of 2^(33 - 32) = 2, so the file's steps of 0.000125
    // double, and so do the tolerances below.
    m.components[1].scale = 33;  // compressed, positions up to 2
    auto l = load(owner, m);
    ASSERT_TRUE(l->model->isLoaded()) << l->model->refusal();
    PixSomGeometry* g = l->model->geometry();
    EXPECT_EQ(g->componentVertexCount(0), 4u);
    EXPECT_EQ(g->componentVertexCount(1), 6u);
    EXPECT_EQ(g->componentIndexCount(1), 6u);
    // A level's count is the sum over its components: 4 + 6 = 10 for level 0 and 6 for level 1.
    // The total of 16 adds the levels, so component 1 counts in both.
    EXPECT_EQ(g->lodSet()[0].numVertices, 10u);
    EXPECT_EQ(g->lodSet()[1].numVertices, 6u);
    EXPECT_EQ(g->totalVertexCount(), 16u);
    EXPECT_FALSE(g->isLarge());
    EXPECT_NEAR(g->boundingRadius(), 2.0, 2 * 0.000125);
    const SomVbufIbufDesc1* quad = g->vbufIbuf(0, 0);
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(quad->vbuf, nullptr);
    // These render vertices are bare positions, three floats each, so twelve consecutive floats
    // are the quad's four corners.
    const float* v = static_cast<const float*>(quad->vbuf->data());
    const float expected[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(v[i], expected[i], 0.00094 / 2) << i;  // half a step of the file coordinate
    ASSERT_EQ(quad->ibuf->numIndexes(), 6);
    const RenVertexIndex idx[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(quad->ibuf->indexes()[i], idx[i]);
    // The compressed triangle within the C14 step of 2^(33-32) x 0.000125.
    const SomVbufIbufDesc1* tri = g->vbufIbuf(1, 1);
    RenFlexibleVertex fv{};
    // Skips one vertex by the size of its render format and decodes the next, the corner (2, 0, 0)
    // of the second triangle.
    RenFlexibleVertexFromVbuf(static_cast<const u8*>(tri->vbuf->data()) + RenVertexSize(tri->renVertexFormat),
                              tri->renVertexFormat, &fv);
    EXPECT_NEAR(fv.x, 2.0, 2 * 0.000125);
    EXPECT_NEAR(fv.z, 0.0, 2 * 0.000125);
    EXPECT_NEAR(fv.ny, 1.0, 0.04);
    Triple lo, hi;
    g->componentBounds(1, &lo, &hi);
    EXPECT_NEAR(hi.z(), 2.0, 2 * 0.000125);
}

TEST(LoadedSomAsset, MaterialSlotsAreTheFirstFourDistinctIndexes)
{
    FakeOwner owner(false);
    SomTestModel m = sample(10);
    m.numMaterials = 10;
    SomTestComponent c;
    // Slots go to indexes in order of first use: 7 gets 0, its repeat shares it, 2 gets 1, 9 gets
    // 2 and 4 gets 3. The fifth distinct index, 5, finds the four slots taken and is given 4.
    for (s32 mat : {7, 7, 2, 9, 4, 5}) {
        SomTestPair p;
        p.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        p.indexes = {0, 1, 2};
        p.material = mat;
        c.pairs.push_back(p);
    }
    // Both components are replaced because the level table of sample() refers to indexes 0 and 1.
    m.components = {c, c};
    // Graphics are needed here, since vbufIbuf gives null without them.
    FakeOwner drawing(true);
    auto l = load(drawing, m);
    ASSERT_TRUE(l->model->isLoaded()) << l->model->refusal();
    const u8 slots[6] = {0, 0, 1, 2, 3, 4};
    for (u32 p = 0; p < 6; ++p)
        EXPECT_EQ(l->model->geometry()->vbufIbuf(0, p)->materialSlot, slots[p]) << p;
}

TEST(LoadedSomAsset, SelectLodByDistanceAndForcedLevel)
{
    FakeOwner owner(false);
    SomTestModel m = sample(10);
    // A level's distance is the upper end of its range: 30 lies beyond 10 but within 50 and gives
    // level 1, and 60 gives level 2. Past the last distance, as at 500, the last level stays.
    m.lods = {{10.0, {0, 1}}, {50.0, {1, -1}}, {200.0, {1, -1}}};
    m.meshes.clear();
    for (auto& c : m.components)
        for (auto& p : c.pairs)
            p.material = 0;
    m.numMaterials = 1;
    auto l = load(owner, m);
    ASSERT_TRUE(l->model->isLoaded()) << l->model->refusal();
    const std::pair<double, s32> cases[] = {{5, 0}, {30, 1}, {60, 2}, {500, 2}};
    for (auto [x, f] : cases)
        EXPECT_EQ(l->model->selectLod(x), f) << x;
    EXPECT_TRUE(owner.collisionAbsent);  // version 10 with no meshes

    // "forceToLod" n > 0 picks level n - 1 at any distance, the last level when n is beyond it;
    // the variable is read again 5 seconds after the last reading.
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    PoVirtTimeClock* clock = NewVirtTimeClock();
    clock->setTime(100.0);
    // Puts the test's clock in the environment, so the 5 seconds between readings pass only when
    // setTime says so.
    SetEventTimeClock(env, clock);
    const StringId force = GetStringId(u"forceToLod");
    env->setIntegerVariable(force, 2);
    FakeOwner owner2(false);
    {
        Loaded forced(NewLoadedSomAsset1(&owner2, chainOf(SomTestWrite(m)), env));
        ASSERT_TRUE(forced.model->isLoaded());
        EXPECT_EQ(1, forced.model->selectLod(5));
        EXPECT_EQ(1, forced.model->selectLod(500));
        env->setIntegerVariable(force, 9, true);
        clock->setTime(104.0);
        EXPECT_EQ(1, forced.model->selectLod(5));  // read at 100, not again before 105
        clock->setTime(105.5);
        // The value 9 asks for level 8, which is cut to the last of the three levels, 2.
        EXPECT_EQ(2, forced.model->selectLod(5));
        env->setIntegerVariable(force, 0, true);
        // Past 110.5, 5 seconds after the reading at 105.5, so the 0 is seen and the choice goes
        // by distance again.
        clock->setTime(111.0);
        EXPECT_EQ(0, forced.model->selectLod(5));
        EXPECT_EQ(2, forced.model->selectLod(60));
    }
    clock->deleteMe();
    henv->deleteMe();
}

// One line on "Som" as each step of a load ends, textures or embedded materials, with or without
// graphics.
TEST(LoadedSomAsset, OneLineAsEachStepEnds)
{
    // Loads one sample and returns its step lines without their prefix. Lines of other priorities
    // and those with "start" are left out; 22 is the length of "LoadedSomAsset1::load ".
    auto steps = [](u32 version, bool graphics) {
        FakeOwner owner(graphics);
        TestLogCapture log(u"Som");
        auto l = load(owner, sample(version));
        EXPECT_TRUE(l->model->isLoaded()) << l->model->refusal();
        std::vector<std::u16string> lines;
        for (const TestLogCapture::Line& line : log.lines)
            if (line.priority == 5 && line.message.rfind(u"LoadedSomAsset1::load ", 0) == 0 &&
                line.message.find(u"start") == std::u16string::npos)
                lines.push_back(line.message.substr(22));
        return lines;
    };
    const std::vector<std::u16string> textures = {
        u"phase1 (copy tbc)\n", u"phase2 (header demarshaled)\n", u"phase3 (settings demarshaled)\n",
        u"phase3.1a (SomFilePreComponents2Demarshal)\n", u"phase3.2a (loadTextures)\n",
        u"phase3.3a (buildMaterialsFromTextureNames)\n", u"phase4 (pre-components)\n",
        u"phase5 (identityPosArray)\n", u"phase6 (loaded skeleton)\n", u"phase7 (loaded collision)\n",
        u"phase7.1b\n", u"phase7.2b\n", u"phase8 (vertex info loaded)\n", u"finished test.model\n"};
    // The two runs differ in both version and graphics, so each list shows one pairing: texture
    // names without graphics here, embedded materials with graphics below. The order of the lines
    // counts as well as their text.
    EXPECT_EQ(textures, steps(9, false));
    const std::vector<std::u16string> embedded = {
        u"phase1 (copy tbc)\n", u"phase2 (header demarshaled)\n", u"phase3 (settings demarshaled)\n",
        u"phase3.1b (SomFilePreComponents10Demarshal)\n", u"phase3.2b (loadMaterials)\n",
        u"phase4 (pre-components)\n", u"phase5 (identityPosArray)\n", u"phase6 (loaded skeleton)\n",
        u"phase7 (loaded collision)\n", u"phase7.1a\n", u"phase7.2a\n", u"phase7.3a\n",
        u"phase8 (vertex info loaded)\n", u"finished test.model\n"};
    EXPECT_EQ(embedded, steps(10, true));
}

// Each broken limit refuses the whole file with one line; the owner gets nothing.
TEST(LoadedSomAsset, FilesBreakingALimitAreRefused)
{
    // breakIt spoils one value of a model that would load; reason is a part of the refusal text
    // expected for it. The lambdas capture nothing, so they fit a plain function pointer.
    struct Case
    {
        const char* name;
        void (*breakIt)(SomTestModel&);
        const char* reason;
    };
    // Texts such as "index 4 of 4 vertices" give the index and then the count: with four vertices
    // the valid indexes are 0 to 3, so the count itself is the first value refused. Where a size
    // is stated twice, as for index lists and collision totals, the case makes the two disagree.
    const Case cases[] = {
        {"nine colour-map pairs", [](SomTestModel& m) { m.colorPairs = 9; }, "9 colour-map pairs, at most 8"},
        {"family of a collision mesh", [](SomTestModel& m) { m.meshes[0].family = 2; },
         "collision mesh for family 2 of 2"},
        {"component in the level table", [](SomTestModel& m) { m.lods[1].second[0] = 2; },
         "level-of-detail component 2 of 2"},
        {"material index", [](SomTestModel& m) { m.components[0].pairs[0].material = 1; }, "material 1 of 1"},
        {"index beyond the vertices", [](SomTestModel& m) { m.components[0].pairs[0].indexes[2] = 4; },
         "index 4 of 4 vertices"},
        {"32,768 indexes", [](SomTestModel& m) { m.components[0].pairs[0].numIndexesInHeader = 32768; },
         "32768 indexes in one buffer, at most 32767"},
        {"list count not the header's", [](SomTestModel& m) { m.components[0].pairs[0].numIndexesInList = 5; },
         "index list of 6 unreadable"},
        {"material block past the end", [](SomTestModel& m) { m.materialBlockLength = 60000; },
         "material block of 60000 bytes"},
        {"material block shorter than its length", [](SomTestModel& m) { m.materialBlockLength = 1; },
         "material block of 1 bytes"},
        {"collision index", [](SomTestModel& m) { m.meshes[0].polygons[0][3] = 4; },
         "collision index 4 of 4 vertices"},
        {"collision polygon of two", [](SomTestModel& m) { m.meshes[0].polygons[0] = {0, 1}; },
         "collision polygon of 2 vertices"},
        {"collision index total", [](SomTestModel& m) { m.meshes[0].totalInHeader = 5; },
         "collision mesh of 4 indices announces 5"},
        {"render vertex format", [](SomTestModel& m) { m.components[0].pairs[0].renFormat = 0x400; },
         "render vertex format 0x400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SomTestModel m = sample(10);
        m.numMaterials = 1;
        for (auto& comp : m.components)
            for (auto& p : comp.pairs)
                p.material = 0;
        // Must follow the loop above, which would otherwise set the spoiled material index back to
        // 0.
        c.breakIt(m);
        FakeOwner owner(true);
        TestLogCapture log(u"Som");
        auto l = load(owner, m);
        EXPECT_FALSE(l->model->isLoaded());
        EXPECT_EQ(l->model->geometry(), nullptr);
        EXPECT_NE(std::string(l->model->refusal()).find(c.reason), std::string::npos) << l->model->refusal();
        // Holds for faults anywhere in the file, so the loader may hand nothing to the owner until
        // the whole file has been checked.
        EXPECT_EQ(owner.skeleton, nullptr);
        EXPECT_TRUE(owner.table.empty());
        // Counts the lines of priority 1: a refusal gives exactly one, however deep in the file it
        // arises.
        int refusals = 0;
        for (const auto& line : log.lines)
            refusals += line.priority == 1;
        EXPECT_EQ(refusals, 1);
    }
    // Before version 10: more than 256 texture names cannot even be written, so a texture index
    // beyond the names stands for the texture limit.
    SomTestModel m = sample(9);
    // sample(9) has a single texture name, so 0 is the only valid index and 1 is the first beyond
    // it.
    m.components[0].pairs[0].textures = {1};
    FakeOwner owner(false);
    auto l = load(owner, m);
    EXPECT_FALSE(l->model->isLoaded());
    EXPECT_STREQ(l->model->refusal(), "texture 1 of 1");
}

// The width is the number of bits that the count itself needs, not the largest index: 15 fits in 4
// bits, 16 needs 5, and 600 needs 10.
TEST(LoadedSomAsset, IndexWidthsFromTheCount)
{
    const std::pair<u32, u32> cases[] = {{15, 4}, {16, 5}, {31, 5}, {32, 6}, {600, 10}, {32767, 15}};
    for (auto [count, width] : cases)
        EXPECT_EQ(SomIndexWidth(count), width) << count;
    // The count comes first, then the packed bits rounded up to bytes: 15 x 4 = 60 bits take 8
    // bytes after 1 for the count, 600 x 10 = 6000 bits take 750 after 2. A count over 32767 gives
    // 0.
    EXPECT_EQ(SomIndexArrayBytes(15), 1u + 8u);
    EXPECT_EQ(SomIndexArrayBytes(600), 2u + 750u);
    EXPECT_EQ(SomIndexArrayBytes(32768), 0u);

    // Lists of 15, 16 and 32 indexes load through their widths.
    for (u32 n : {15u, 16u, 32u}) {
        SomTestModel m = sample(9);
        SomTestPair& p = m.components[0].pairs[0];
        // Gives the pair n vertices, so that n - 1, the largest index written below, is still
        // valid.
        p.positions.resize(n, Triple(0, 0, 0));
        p.indexes.clear();
        // Indexes run down from n - 1 to 0, so the list begins with the value that needs the most
        // bits, and checking both ends shows a wrong width or a shifted start.
        for (u32 i = 0; i < n; ++i)
            p.indexes.push_back(n - 1 - i);
        FakeOwner owner(true);
        auto l = load(owner, m);
        ASSERT_TRUE(l->model->isLoaded()) << n << l->model->refusal();
        const SomVbufIbufDesc1* d = l->model->geometry()->vbufIbuf(0, 0);
        EXPECT_EQ(d->ibuf->indexes()[0], n - 1);
        EXPECT_EQ(d->ibuf->indexes()[n - 1], 0);
    }
}

TEST(LoadedSomAsset, EveryTruncationIsRefusedWithoutReadingPastTheEnd)
{
    SomTestModel m = sample(10);
    m.numMaterials = 1;
    for (auto& c : m.components)
        for (auto& p : c.pairs)
            p.material = 0;
    const std::vector<u8> bytes = SomTestWrite(m);
    TestLogCapture quiet;
    // Each shorter length must be refused, down to a single missing byte, so no part at the end of
    // this file is optional. Length 0 is passed as a null chain.
    for (size_t n = 0; n < bytes.size(); ++n) {
        // An exact-size heap copy, so the address sanitizer sees any read beyond it.
        std::vector<u8> cut(bytes.begin(), bytes.begin() + n);
        FakeOwner owner(true);
        PixLoadedSomAsset* model = NewLoadedSomAsset1(&owner, n ? chainOf(cut) : nullptr, nullptr);
        EXPECT_FALSE(model->isLoaded()) << n;
        // Deleted inside the loop, before this round's owner goes out of scope.
        model->deleteMe();
    }
    // The uncut bytes must load, or the refusals above could have another cause than the cut.
    FakeOwner owner(true);
    auto l = load(owner, m);
    EXPECT_TRUE(l->model->isLoaded());
}

// A packed list takes less than a byte per index: 63 indexes of 6 bits are 1 + 48 bytes, and with
// only the level table after them fewer bytes than indexes are left when the list begins.
TEST(LoadedSomAsset, APackedIndexListNeedsOnlyItsOwnBytes)
{
    // Built from nothing instead of sample(), whose second component and collision mesh would add
    // bytes after the list and hide the case.
    SomTestModel m;
    m.version = 10;
    SomTestPair p;
    p.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (u32 i = 0; i < 63; ++i)
        p.indexes.push_back(i % 4);
    p.material = -1;
    SomTestComponent c;
    c.pairs = {p};
    m.components = {c};
    m.perFamily = 1;
    m.lods = {{10.0, {0}}};
    // Secures the premise: 63 x 6 = 378 bits round up to 48 bytes, plus 1 for the count. A check
    // that wanted a byte for each index would ask for 63 and refuse this file.
    ASSERT_EQ(SomIndexArrayBytes(63), 49u);
    FakeOwner owner(true);
    auto l = load(owner, m);
    ASSERT_TRUE(l->model->isLoaded()) << l->model->refusal();
    const SomVbufIbufDesc1* d = l->model->geometry()->vbufIbuf(0, 0);
    ASSERT_EQ(d->ibuf->numIndexes(), 63);
    // The last two entries prove that the list was unpacked to its end: 61 % 4 = 1 and 62 % 4 = 2.
    EXPECT_EQ(d->ibuf->indexes()[61], 1);
    EXPECT_EQ(d->ibuf->indexes()[62], 2);
}

} // namespace
