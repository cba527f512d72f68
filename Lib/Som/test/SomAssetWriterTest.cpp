/*
 * Writes model files through the model writer and checks them as raw bytes, through the file
 * parser and through the loader that builds a usable model. The writer is a state machine: a path
 * and beginFile(), then components with their triangle lists, levels that name components by
 * number, optional skeleton and collision meshes, and endFile(), which saves the file and reports
 * any earlier refusal. The fixture works in a temporary directory and catches the writer's
 * dialogs. The last tests load the written bytes for an owner that supplies the buffers, skeleton
 * and collision table.
 */
#include "Som/SomAssetWriter1.h"

#include "Collision/LoadedCollisionAsset1.h"
#include "Math/Mat4Float.h"
#include "Os/OsDialog.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomModelFile.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Takes the place of the system's dialogs while it lives and puts the earlier provider back
// afterwards. Each dialog is answered at once, so no test waits for a user, and its text is kept
// for checking.
struct Dialogs final : PixOsDialogProvider
{
    Dialogs() { previous = OsSetDialogProvider(this); }
    ~Dialogs() { OsSetDialogProvider(previous); }
    OsDialogAnswer show(const char*, const char* text, OsDialogButtons) override
    {
        texts.push_back(text);
        return OsDialogAnswer::Ok;
    }
    bool controlKeyDown() override { return false; }
    std::vector<std::string> texts;
    PixOsDialogProvider* previous;
};

class SomAssetWriterTest : public ::testing::Test
{
protected:
    SomAssetWriterTest()
    {
        // The process number keeps test processes running at the same time out of each other's
        // files.
        dir = fs::temp_directory_path() / ("zamta-somwriter-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        w = GetSomAssetWriter();
    }
    ~SomAssetWriterTest() override
    {
        // Drops a file that a failed assertion left half written, before its directory is removed.
        // The dialog provider is a member and is still in place here.
        w->abortFile();
        fs::remove_all(dir);
    }
    StringId path(const std::string& name)
    {
        const std::string p = (dir / name).string();
        // Widens byte by byte, which is right only for ASCII paths.
        const std::u16string u(p.begin(), p.end());
        return GetStringId(u.c_str());
    }
    std::vector<u8> read(const std::string& name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        // A file that does not exist gives an empty vector, so callers check the size before they
        // index.
        return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // One component of one list of n triangles' worth of vertices (Pnt kind) scaled to reach h.
    void component(u32 vertices, u32 indexes, double h = 1.0)
    {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        // The vertices go round the four corners of a square of side h in the x-z plane; vertex 3,
        // for example, is (h, 0, h).
        for (u32 i = 0; i < vertices; ++i)
            c->addVertexPnt(Triple(h * (i % 2), 0, h * ((i / 2) % 2)), Triple(0, 2, 0), 0.25f, 0.5f);
        // Wraps round, so there may be more indexes than vertices.
        for (u32 i = 0; i < indexes; ++i)
            c->addIndex(i % vertices);
        // 1 means that the list was refused. The component is ended all the same and keeps its
        // number.
        EXPECT_EQ(c->endTriangleList(), indexes > 32767 ? 1 : 0);
        w->endComponent();
    }
    void oneLod(u32 component = 0)
    {
        w->beginLod(100);
        w->addGeometry(component);
        w->endLod();
    }
    SomModelFile parse(const std::vector<u8>& bytes)
    {
        SomModelFile f;
        std::string why;
        // A failed parse is reported but does not stop the test; the caller then gets whatever was
        // read.
        const bool ok = SomReadModelFile(bytes.data(), u32(bytes.size()), &f, &why);
        EXPECT_TRUE(ok) << why;
        return f;
    }

    Dialogs dialogs;
    TestLogCapture log{u"Som"};
    fs::path dir;
    PixSomWriter* w;
};

TEST(SomAssetWriter, ScaleExponents)
{
    // The expected values are 32 plus the smallest power of two, at least 1, that covers the
    // height: 2.5 needs 4 = 2^2 and gives 34, 100 needs 128 = 2^7 and gives 39. Tiny and zero
    // heights stay at 33.
    const std::pair<double, u32> cases[] = {{1.5, 33}, {2.0, 33}, {2.5, 34}, {100, 39}, {0.000001, 33}, {0, 33}};
    for (auto [h, scale] : cases)
        EXPECT_EQ(SomWriterScaleExponent(h), scale) << h;
}

TEST_F(SomAssetWriterTest, VersionFollowsTheLargestList)
{
    // The last vertex count that fits version 10 and the first that needs version 11. Both passes
    // write to the same path.
    for (u32 n : {4095u, 4096u}) {
        w->setPathName(path("v.model"));
        w->beginFile();
        component(n, 3);
        oneLod();
        ASSERT_EQ(w->endFile(), Ok) << std::u16string(w->errorText()).size();
        const std::vector<u8> b = read("v.model");
        ASSERT_GE(b.size(), 8u);
        EXPECT_EQ(b[7], n > 4095 ? 11 : 10) << n;  // big-endian version after "SOM "
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "SOM ");
    }
}

TEST_F(SomAssetWriterTest, IndexLimitAndWidths)
{
    w->setPathName(path("i.model"));
    w->beginFile();
    component(3, 32768);  // refused: an empty pair stands in its place
    EXPECT_EQ(std::u16string(w->errorText()), u"There are 32768 vertices in the buffer; only 32767 are allowed!\n");
    // The longest list allowed.
    component(40, 32767);
    // With as many vertices as indexes the highest index is n - 1: 14, 15 and 31. The last two are
    // the largest values that fit in four and in five bits.
    for (u32 n : {15u, 16u, 32u})
        component(n, n);
    w->beginLod(100);
    for (u32 c = 0; c < 5; ++c)
        w->addGeometry(c);
    w->endLod();
    ASSERT_EQ(w->endFile(), Ok);
    const SomModelFile f = parse(read("i.model"));
    // The refused list's component is still counted, so the numbers given to addGeometry keep
    // their meaning.
    ASSERT_EQ(f.sources.size(), 5u);
    EXPECT_EQ(f.sources[0].pairs[0].desc.numVertices, 0u);
    EXPECT_EQ(f.sources[1].pairs[0].indexes.size(), 32767u);
    // The indexes wrap at 40 vertices: 32766 = 819 * 40 + 6, so the last one is 6.
    EXPECT_EQ(f.sources[1].pairs[0].indexes[32766], 32766 % 40);
    for (u32 k = 0; k < 3; ++k) {
        const auto& idx = f.sources[2 + k].pairs[0].indexes;
        ASSERT_EQ(idx.size(), std::vector<u32>({15, 16, 32})[k]);
        EXPECT_EQ(idx.back(), idx.size() - 1);
    }
    // No list here has more than 40 vertices, so it is the number of indexes that calls for
    // version 11.
    EXPECT_EQ(f.version, 11u);
}

TEST_F(SomAssetWriterTest, TwoFamiliesJointsCollisionsAndMaterials)
{
    w->setPathName(path("f.model"));
    w->beginFile();
    EXPECT_EQ(w->materialIndexForName(u"a"), 0);
    // A name already known gives its old index and adds no material.
    EXPECT_EQ(w->materialIndexForName(u"a"), 0);
    EXPECT_EQ(w->materialIndexForName(u"b"), 1);
    for (int i = 0; i < 4; ++i)
        component(3, 3);
    w->beginLod(10);
    w->addGeometry(0);
    w->addGeometry(1);
    w->endLod();
    w->beginLod(50);
    for (u32 c = 0; c < 4; ++c)
        w->addGeometry(c);
    w->endLod();
    ASSERT_EQ(w->endFile(), Ok);
    SomModelFile f = parse(read("f.model"));
    EXPECT_EQ(f.perFamily, 4u);
    // Each level is a row as wide as the longest one. The first names two components and is filled
    // up with -1 to four.
    EXPECT_EQ(f.geometryIndexes, (std::vector<s32>{0, 1, -1, -1, 0, 1, 2, 3}));
    EXPECT_EQ(f.numJoints, 0u);
    EXPECT_EQ(f.numMaterials, 2u);
    // The section is written even when it holds no mesh.
    EXPECT_TRUE(f.collisionSection);
    EXPECT_TRUE(f.meshes.empty());

    // Two joints: two positions and three records of each kind.
    const Triple positions[2] = {{0, 1, 0}, {0, 2, 0}};
    // The names, parents and orientations have one record more than there are joints: record 0 is
    // the root. The parents are record numbers, so the knee's parent 1 is the hip.
    const WChar* names[3] = {u"root", u"hip", u"knee"};
    const u32 parents[3] = {0, 0, 1};
    FastOri oris[3];
    for (FastOri& o : oris)
        o.setIdentity();
    // The path set earlier still holds, so this replaces the first f.model.
    w->beginFile();
    w->setSkeleton(2, positions);
    w->setJointArrays(3, names, parents, oris);
    component(3, 3);
    oneLod();
    ASSERT_EQ(w->endFile(), Ok);
    f = parse(read("f.model"));
    EXPECT_EQ(f.numJoints, 2u);
    ASSERT_EQ(f.names.size(), 3u);
    EXPECT_EQ(std::u16string(f.names[2].name.chars()), u"knee");
    EXPECT_EQ(f.parents[2].parentIndex, 1u);
    EXPECT_NEAR(f.jointPositions[1].y, 2.0, 0.001);
}

TEST_F(SomAssetWriterTest, RefusalsAndSaveFailures)
{
    w->setPathName(path("r.model"));
    w->beginFile();
    PixSomComponentWriter* c = w->beginComponent();
    c->beginTriangleList();
    EXPECT_EQ(c->endTriangleList(), 1);  // no vertices
    w->endComponent();
    PixSomCollisionMeshWriter* m = w->beginCollisionMesh(0);
    const u32 two[2] = {0, 1};
    // A polygon needs at least three corners.
    EXPECT_EQ(m->addCollisionPolygon(2, two), 1);
    w->endCollisionMesh();
    // The letter repeats after 26 names, but the second character differs for every i, so these
    // are 256 different names and fill the table exactly.
    for (int i = 0; i < 256; ++i)
        w->materialIndexForName((u"m" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(0x100 + i))).c_str());
    // The name past the limit gets no index.
    EXPECT_EQ(w->materialIndexForName(u"one more"), -1);
    EXPECT_EQ(std::u16string(w->errorText()), u"There are 257 materials; only 256 are allowed!\n");
    EXPECT_EQ(w->endFile(), Error);  // a refused capacity fails the file

    w->setPathName(GetStringId(u"/nonexistent-zamta-dir/x/y.model"));
    w->beginFile();
    component(3, 3);
    oneLod();
    // The model itself is complete; only its directory is absent, so the failure comes from saving
    // and has its own message.
    EXPECT_EQ(w->endFile(), Error);
    EXPECT_EQ(std::u16string(w->errorText()), u"The file could not be saved.\n");
}

TEST_F(SomAssetWriterTest, NoticeOncePerKindInARow)
{
    w->setPathName(path("n.model"));
    w->beginFile();
    PixSomComponentWriter* c = w->beginComponent();
    c->beginTriangleList();
    // Counted from here, so that earlier dialogs do not matter.
    const size_t before = dialogs.texts.size();
    // The first vertex of this kind brings a notice and the second, directly after it, does not.
    // The other kinds in between make the last one count as new again.
    c->addVertexP(Triple(0, 0, 0));
    c->addVertexP(Triple(1, 0, 0));
    c->addVertexPnt(Triple(0, 1, 0), Triple(0, 0, 3), 0, 0);  // unit normal, no notice
    c->addVertexPc(Triple(0, 0, 1), 0xFF00FF00u);
    c->addVertexP(Triple(0, 0, 1));
    ASSERT_EQ(dialogs.texts.size(), before + 3);  // P, Pc, P again after another kind
    EXPECT_EQ(dialogs.texts[before + 1], "struct SomVertexPc: update this case to deal with normals (or not)!");
    // The list and the component were never ended, so the file is dropped rather than saved.
    w->abortFile();
}

TEST_F(SomAssetWriterTest, SourceExportVersionLineAndSmallValues)
{
    w->setPathName(path("s.txt"));
    w->setSourceExport(true);
    w->beginFile();
    PixSomComponentWriter* c = w->beginComponent();
    c->beginTriangleList();
    // The x of 0.00005 is too small for the text form and must come out as a plain 0.
    c->addVertexPnt(Triple(0.00005, 1, -2), Triple(0, 1, 0), 0.5f, 0.25f);
    // All three corners use the only vertex, which gives the counts 1 and 3 in the list's line
    // below.
    c->addTriangle(0, 0, 0);
    c->endTriangleList();
    w->endComponent();
    oneLod();
    ASSERT_EQ(w->endFile(), Ok);
    const std::vector<u8> b = read("s.txt");
    const std::string text(b.begin(), b.end());
    EXPECT_EQ(text.rfind("/* SOM file version ", 0), 0u);
    EXPECT_NE(text.find(" { { 0, 1, -2, }, { 0, 1, 0, }, { 0.5, 0.25, }, },\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TriangleList triangle_list_0 = { 0, 1, verts_0, 3, indices_0 };"), std::string::npos);
    EXPECT_NE(text.find("case 0: l = lod_0; break;"), std::string::npos);
    // A source export writes just the text, with no binary model beside it.
    EXPECT_FALSE(fs::exists(dir / "s.model"));
}

// The owner of a loaded model in the round trip.
struct Owner final : PixSomAssetOwner
{
    explicit Owner(bool graphics) : graphics(graphics) {}
    ~Owner()
    {
        // Releases what the loader had this owner make: first the skeleton, then the collision
        // assets. Table entries of levels without a mesh are null.
        if (skeleton)
            skeleton->destroy();
        for (auto* a : table)
            if (a)
                a->release();
        RenFlushReleasedBuffers();  // buffers released by the model go before their factory
        delete factory;
    }
    StringId ownerName() override { return GetStringId(u"round.model"); }
    bool graphicsEnabled() override { return graphics; }
    PixRenVbufFactory* vbufFactory() override { return factory->asFactory(); }
    PixMaterialFactory* materialFactory() override { return nullptr; }
    bool hasSkeletonAsset() override { return skeleton; }
    // Made when the loader asks for it; until then hasSkeletonAsset() is false.
    PixLoadedSkeletonAsset* skeletonAsset() override { return skeleton = NewLoadedSkeletonAsset1(); }
    bool hasCollisionAssetTable() override { return !table.empty(); }
    // Hands out the vector's own storage for the loader to fill. All entries start as null, and
    // the pointer holds until the table is assigned again.
    PoxLoadedCollisionAsset** makeCollisionAssetTable(u32 n) override
    {
        table.assign(n, nullptr);
        return table.data();
    }
    void setCollisionSectionAbsent(bool) override {}
    bool graphics;
    PixRenVbufFactoryOwner* factory = NewRenVbufFactory();
    PixLoadedSkeletonAsset* skeleton = nullptr;
    std::vector<PoxLoadedCollisionAsset*> table;
};

// The bytes in a chain of 1,000-byte pieces, loaded for owner.
PixLoadedSomAsset* LoadBytes(PixSomAssetOwner* owner, const std::vector<u8>& bytes)
{
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    for (size_t at = 0; at < bytes.size(); at += 1000) {
        // The last piece takes what is left: 2,500 bytes become 1,000, 1,000 and 500.
        const u32 n = u32(std::min<size_t>(1000, bytes.size() - at));
        // extend() returns the place for the n new bytes, which are filled in here.
        std::memcpy(chain->extend(n, __FILE__, __LINE__), bytes.data() + at, n);
    }
    return NewLoadedSomAsset1(owner, chain, nullptr);
}

TEST_F(SomAssetWriterTest, RoundTripThroughTheLoader)
{
    // Two components (coordinates up to 1.5 and up to 3), three levels, a 4-joint skeleton and two
    // collision meshes.
    w->setPathName(path("round.model"));
    w->beginFile();
    const Triple positions[4] = {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 3, 0}};
    const WChar* names[5] = {u"root", u"a", u"b", u"c", u"d"};
    const u32 parents[5] = {0, 0, 1, 2, 2};
    FastOri oris[5];
    for (FastOri& o : oris)
        o.setIdentity();
    w->setSkeleton(4, positions);
    w->setJointArrays(5, names, parents, oris);
    // The exact positions for each component, in writing order: vertex v of list k is entry 4 * k
    // + v. The loaded vertices are compared with these.
    std::vector<std::vector<Triple>> written(2);
    for (int comp = 0; comp < 2; ++comp) {
        PixSomComponentWriter* c = w->beginComponent();
        for (int list = 0; list < 2; ++list) {
            c->beginTriangleList();
            c->setFileVertexFormat(41);
            c->setRenVertexFormat(41);
            for (int v = 0; v < 4; ++v) {
                const Triple p(0.37 * v * (comp + 1), 1.5 * (comp + 1) * (v % 2), -0.11 * v * list);
                written[comp].push_back(p);
                c->addVertexPnt(p, Triple(0, 1, 0), 0.125f * v, 0.5f);
            }
            c->addTriangle(0, 1, 2);
            c->addTriangle(0, 2, 3);
            EXPECT_EQ(c->endTriangleList(), 0);
        }
        w->endComponent();
    }
    // The levels reach 10, 20 and 30. The widest has two components, so each row of the loaded
    // table has two entries.
    const std::vector<std::vector<u32>> levels = {{0, 1}, {1}, {1}};
    for (size_t l = 0; l < levels.size(); ++l) {
        w->beginLod(10.0 * (l + 1));
        for (u32 c : levels[l])
            w->addGeometry(c);
        w->endLod();
    }
    // The middle level gets no mesh, so its entry in the owner's table must stay null.
    for (u32 family : {0u, 2u}) {
        PixSomCollisionMeshWriter* m = w->beginCollisionMesh(family);
        m->addCollisionVertex(Triple(0, 0, 0));
        m->addCollisionVertex(Triple(0, 0, 2));
        m->addCollisionVertex(Triple(2, 0, 2));
        const u32 tri[3] = {0, 1, 2};
        EXPECT_EQ(m->addCollisionPolygon(3, tri), 0);
        w->endCollisionMesh();
    }
    ASSERT_EQ(w->endFile(), Ok);
    const std::vector<u8> bytes = read("round.model");

    // The same bytes are loaded twice. Without graphics the levels, skeleton and collision meshes
    // are there but no vertices are kept; with graphics the buffers are compared too.
    for (bool graphics : {false, true}) {
        SCOPED_TRACE(graphics);
        // Declared before the model and living longer: the model is deleted at the end of the
        // loop's body, and only then does the owner flush the released buffers and delete their
        // factory.
        Owner owner(graphics);
        PixLoadedSomAsset* model = LoadBytes(&owner, bytes);
        ASSERT_TRUE(model->isLoaded()) << model->refusal();
        PixSomGeometry* g = model->geometry();
        EXPECT_EQ(g->numComponents(), 2u);
        EXPECT_EQ(g->numGeometryFamilies(), 3u);
        EXPECT_EQ(g->numGeometriesPerGeometryFamily(), 2u);
        EXPECT_EQ(g->geometryIndex(0, 1), 1);
        EXPECT_EQ(g->geometryIndex(2, 0), 1);
        EXPECT_EQ(g->geometryIndex(2, 1), -1);
        EXPECT_NEAR(g->lodSet()[2].lodDistance, 30.0, 2.4e-5);
        ASSERT_NE(owner.skeleton, nullptr);
        // Five records were written, but the root is not counted as a joint.
        EXPECT_EQ(owner.skeleton->jointCount(), 4u);
        EXPECT_EQ(owner.skeleton->parents()[3], 1);  // entry 4's parent is entry 2, the second joint
        EXPECT_EQ(std::u16string(owner.skeleton->names()[3]), u"d");
        ASSERT_EQ(owner.table.size(), 3u);
        ASSERT_NE(owner.table[0], nullptr);
        EXPECT_EQ(owner.table[1], nullptr);
        ASSERT_NE(owner.table[2], nullptr);
        Triple centre;
        owner.table[2]->collisionMesh()->center(&centre, nullptr, nullptr);
        // The mesh reaches from 0 to 2 in x, so the middle of its extent is 1; the mean of the
        // three corners would be 2/3.
        EXPECT_NEAR(centre.x(), 1.0, 0.001);
        if (!graphics) {
            EXPECT_EQ(g->totalVertexCount(), 0u);
        } else {
            // Two components of two lists with four vertices each.
            EXPECT_EQ(g->lodSet()[0].numVertices, 16u);
            // Component 0 reaches 1.5, which gives exponent 33 and a step of 2 / 8003.4 = 0.00025.
            // Component 1 reaches 3, which gives 34 and 0.0005.
            for (u32 comp = 0; comp < 2; ++comp) {
                // C14: a step of 2^(scale - 32) / 8003.4 after the component's scaling.
                const double step = std::ldexp(1.0, int(SomWriterScaleExponent(comp ? 3.0 : 1.5)) - 32) / 8003.4;
                for (u32 pair = 0; pair < 2; ++pair) {
                    const SomVbufIbufDesc1* d = g->vbufIbuf(comp, pair);
                    ASSERT_NE(d, nullptr);
                    ASSERT_NE(d->vbuf, nullptr);
                    EXPECT_EQ(d->ibuf->numIndexes(), 6);
                    for (u32 v = 0; v < 4; ++v) {
                        // Unpacks one vertex from its packed format into floats, so that it can be
                        // compared with what was written.
                        RenFlexibleVertex fv{};
                        RenFlexibleVertexFromVbuf(static_cast<const u8*>(d->vbuf->data()) +
                                                      v * RenVertexSize(d->renVertexFormat),
                                                  d->renVertexFormat, &fv);
                        const Triple& p = written[comp][pair * 4 + v];
                        EXPECT_NEAR(fv.x, p.x(), step) << comp << pair << v;
                        EXPECT_NEAR(fv.y, p.y(), step);
                        EXPECT_NEAR(fv.z, p.z(), step);
                        EXPECT_NEAR(fv.u0, 0.125 * v, 0.002);
                    }
                }
            }
        }
        model->deleteMe();
    }
}

// Radii of placed components: a quad and a weighted triangle, each placed by its entry's matrix;
// the weighted one blended with the second matrix when its code asks. Boxes as matrices.
TEST_F(SomAssetWriterTest, TransformedRadiusAndBoundsOfLoadedComponents)
{
    w->setPathName(path("radius.model"));
    w->beginFile();
    PixSomComponentWriter* c = w->beginComponent();
    c->beginTriangleList();
    c->setFileVertexFormat(41);
    c->setRenVertexFormat(41);
    // The unit square, whose farthest corner from the origin lies at the root of 2 until a matrix
    // moves it.
    for (const Triple& p : {Triple(0, 0, 0), Triple(1, 0, 0), Triple(1, 1, 0), Triple(0, 1, 0)})
        c->addVertexPnt(p, Triple(0, 0, 1), 0, 0);
    c->addTriangle(0, 1, 2);
    c->addTriangle(0, 2, 3);
    EXPECT_EQ(c->endTriangleList(), 0);
    w->endComponent();
    c = w->beginComponent();
    c->beginTriangleList();
    c->setFileVertexFormat(43);
    c->setRenVertexFormat(43);
    // The weights 1, 0 and 0.5 cover both ends and the middle of a blend between two matrices.
    c->addVertexPwnt(Triple(1, 0, 0), 1.0f, Triple(0, 0, 1), 0, 0);
    c->addVertexPwnt(Triple(0, 2, 0), 0.0f, Triple(0, 0, 1), 0, 0);
    c->addVertexPwnt(Triple(0, 0, 3), 0.5f, Triple(0, 0, 1), 0, 0);
    c->addTriangle(0, 1, 2);
    EXPECT_EQ(c->endTriangleList(), 0);
    w->endComponent();
    w->beginLod(100.0);
    w->addGeometry(0);
    w->addGeometry(1);
    w->endLod();
    ASSERT_EQ(w->endFile(), Ok);

    Owner owner(true);
    PixLoadedSomAsset* model = LoadBytes(&owner, read("radius.model"));
    ASSERT_TRUE(model->isLoaded()) << model->refusal();
    PixSomGeometry* g = model->geometry();
    auto translation = [](float x, float y, float z) {
        // The move stands in the last four elements, as for row vectors multiplied from the left.
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        Mat4Float t;
        t.set(m);
        return t;
    };
    const float q = 0.002f;  // the compressed positions' steps
    // The quad moved by 3 along x reaches (4, 1, 0); the triangle unmoved reaches 3.
    Mat4Float first[2] = {translation(3, 0, 0), translation(0, 0, 0)};
    // The second matrices matter only to entries that ask for blending; here just the triangle's
    // would move anything.
    Mat4Float second[2] = {translation(0, 0, 0), translation(10, 0, 0)};
    // Two words for each placed component. The upper 16 bits of the first word are the component's
    // number, and bit 0 asks for blending with the second matrix. Entry i uses matrix i of both
    // arrays.
    const u32 both[4] = {0u << 16, 0, 1u << 16, 0};
    // The largest radius over all entries: the root of 4 * 4 + 1 * 1 for the quad against 3 for
    // the triangle.
    EXPECT_NEAR(std::sqrt(17.0), g->maxTransformedRadius(first, second, both, 2), q);
    const u32 triangle[2] = {1u << 16, 0};
    // The arrays are passed from their second element on, so that the single entry gets the
    // triangle's matrices.
    EXPECT_NEAR(3.0, g->maxTransformedRadius(first + 1, second + 1, triangle, 1), q);
    // Blended: weight 1 keeps (1, 0, 0), weight 0 takes (10, 2, 0), weight 0.5 gives (5, 0, 3).
    const u32 blended[2] = {(1u << 16) | 1u, 0};
    // The farthest of the three is (10, 2, 0), with 100 + 4 = 104; (5, 0, 3) gives only 34.
    EXPECT_NEAR(std::sqrt(104.0), g->maxTransformedRadius(first + 1, second + 1, blended, 1), q);
    // The quad's code with bit 0 set: no weights, no blending.
    const u32 quad[2] = {1u, 0};
    EXPECT_NEAR(std::sqrt(17.0), g->maxTransformedRadius(first, second, quad, 1), q);
    // A component outside the model adds nothing.
    const u32 outside[2] = {7u << 16, 0};
    EXPECT_EQ(0.0, g->maxTransformedRadius(first, second, outside, 1));

    // The quad's box, 1 x 1 x 0 around (0.5, 0.5, 0), then moved by 3 along x.
    Mat4Float box;
    g->transformedBounds(0, translation(3, 0, 0), &box);
    // The rows are the box's full edges along x, y and z, then its centre, 0.5 + 3 = 3.5 in x. The
    // quad is flat, so the third row is zero.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3.5f, 0.5f, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], box.elements()[i], q) << i;
    // Must come before the owner leaves scope, since the owner's destructor deletes the buffer
    // factory.
    model->deleteMe();
}

} // namespace
