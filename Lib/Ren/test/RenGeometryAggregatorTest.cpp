// The geometry aggregator with the system-memory buffers of a render system over a recording
// core: grouping, uniform colours, index offsets, blending, the double-precision origin, the
// counters, drawing through a deferred renderer and the end of the compiling domain.
#include "Fid/StdFidImpl.h"
#include "Ren/RenGeometryAggregator.h"
#include "Ren/SomVertex.h"

#include "RecordingRenderSystem.h"
#include "TestMaterial.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// Feeds small vertex and index arrays through an aggregator's builder and inspects the compiled
// buffers. A test calls beginGag, describes each piece between beginSubGag and endSubGag, then
// compiles and reads the vertex and index buffers of each group back through the bundle. The
// fixture joins the aggregator to the buffer factory of a recording render system, so a drawn gag
// can also be checked as the operations it queued. Source arrays have to stay alive until compile.
// A counting material shows when compiled gags take and give up their hold on it.
class RenGeometryAggregatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pox = NewRenGeometryAggregator();
        pox->setVbufFactory(rig.system->vbufFactory());
        pox->setRunMode(RunModeOperating);
        agg = pox->aggregator();
    }
    void TearDown() override
    {
        // The aggregator goes first, then the buffers it released are flushed. The render system
        // that supplied the factory is a member of the fixture, so it is still alive for both
        // steps.
        pox->deleteMe();
        RenFlushReleasedBuffers();
    }
    // One piece at position with the given vertices (any model vertex struct) and indexes.
    template <class V>
    void piece(PixRenGagBuilder* b, const std::vector<V>& v, const std::vector<RenVertexIndex>& idx,
               const Triple& position = Triple(0, 0, 0), PixMaterial* material = nullptr)
    {
        // The builder keeps the caller's arrays until compile.
        const std::vector<RenVertexIndex>& kept = indexLists.emplace_back(idx);
        b->beginSubGag();
        // Vertices are passed by pointer and, unlike the indexes, are not copied here: the
        // caller's vector must live, unresized, until compile.
        b->setVertices({v.data(), static_cast<int>(v.size()), V::Format});
        b->setIndices({static_cast<int>(kept.size()), kept.data(), RenPrimitiveTriangleList});
        b->setPosition(position);
        b->setOrientation(FastOri::identity());
        b->setMaterial(material);
        b->endSubGag();
    }
    // Both helpers look at the first buffer of a group's bundle; the group number must be below
    // RenCompiledGagGroupCount.
    static Vbuf* vbufOf(const CompiledGag* gag, int group) { return Bbuf::from(RenCompiledGagBundle(gag, group))->vbuf(0); }
    static Ibuf* ibufOf(const CompiledGag* gag, int group) { return Bbuf::from(RenCompiledGagBundle(gag, group))->ibuf(0); }

    // Tests pass braced index lists, temporaries that die when piece returns, while the builder
    // still needs them at compile. Copies live here for the whole test, and a deque does not move
    // its earlier elements when another is added at the end.
    std::deque<std::vector<RenVertexIndex>> indexLists;
    RecordingRenderSystem rig;
    PoxRenGeometryAggregator* pox = nullptr;
    PixRenGeometryAggregator* agg = nullptr;
    TestMaterial material{RenDrawModeOpaque};
};

TEST_F(RenGeometryAggregatorTest, GroupsStayWithinTheVertexLimitAndCount)
{
    // One piece of 20000 vertices fits in a group, but the two together, 40000, do not. They are
    // split although material and format match.
    std::vector<SomVertexP> big(20000, SomVertexP{1, 2, 3});
    std::vector<RenVertexIndex> idx = {0, 1, 2};
    PixRenGagBuilder* b = agg->beginGag();
    b->setUseVertexValues(false);
    piece(b, big, idx, Triple(0, 0, 0), &material);
    piece(b, big, idx, Triple(0, 0, 0), &material);
    CompiledGag* gag = b->compile();
    ASSERT_NE(nullptr, gag);
    EXPECT_EQ(2, RenCompiledGagGroupCount(gag));
    for (int g = 0; g < 2; ++g)
        EXPECT_EQ(20000, vbufOf(gag, g)->numVertices());
    // Two holds after compile are matched by two releases once the gag is released; a difference
    // would leak the material or drop it too early.
    EXPECT_EQ(2, material.holds);
    RenGagStats stats;
    agg->stats(&stats);
    // The first two counters are sums over both pieces: 2 x 20000 vertices and 2 x 3 indexes.
    EXPECT_EQ(40000u, stats.counters[0]);
    EXPECT_EQ(6u, stats.counters[1]);
    EXPECT_EQ(2u, stats.counters[2]);
    EXPECT_EQ(2u, stats.counters[3]);
    // These two stay at zero because the vertices carry no colour that could be taken out; the
    // next test brings them to 2 and 6.
    EXPECT_EQ(0u, stats.counters[4]);
    EXPECT_EQ(0u, stats.counters[5]);
    EXPECT_EQ(1u, stats.counters[6]);
    agg->releaseCompiledGag(gag);
    EXPECT_EQ(2, material.releases);
    // Counters build up in the aggregator, not in the gag, so releasing the gag is not what resets
    // them.
    agg->clearStats();
    agg->stats(&stats);
    for (u32 c : stats.counters)
        EXPECT_EQ(0u, c);
}

TEST_F(RenGeometryAggregatorTest, UniformColourLeavesTheVerticesAndDrawsOnce)
{
    // Red 255, green 0, blue 0, alpha 128 as bytes in memory.
    const u32 stored = 0x800000FF;
    std::vector<SomVertexPc> v = {{0, 0, 0, stored}, {1, 0, 0, stored}, {0, 1, 0, stored}};
    PixRenGagBuilder* b = agg->beginGag();
    piece(b, v, {0, 1, 2}, Triple(0, 0, 0), &material);
    piece(b, v, {0, 1, 2}, Triple(0, 0, 0), &material);
    CompiledGag* gag = b->compile();
    ASSERT_EQ(1, RenCompiledGagGroupCount(gag));
    // All six vertices share one colour, so it is kept once for the group and the layout shrinks
    // to bare positions. The counters below match two pieces with six vertices between them.
    EXPECT_EQ(SomVertexP::Format, vbufOf(gag, 0)->format());
    RenGagStats stats;
    agg->stats(&stats);
    EXPECT_EQ(2u, stats.counters[4]);
    EXPECT_EQ(6u, stats.counters[5]);

    ASSERT_TRUE(rig.system->beginFrame());
    PixRenSceneContext* scene = rig.system->newDeferredRenderer();
    scene->beginScene();
    PixRenderer* r = scene->renderer();
    // The renderer gets a colour different from the gag's. This shows both that the queued
    // operation uses the stored colour and that drawing puts the caller's colour back.
    r->setColor(0x00FF00);
    agg->drawCompiledGag(r, gag);
    EXPECT_EQ(1, material.configured);
    RenOp* op = rig.core.sorter.groupedOps();
    ASSERT_NE(nullptr, op);
    // A single operation in the list means both pieces are drawn in one call, with the material
    // configured once.
    EXPECT_EQ(nullptr, op->next);
    EXPECT_EQ(stored, op->color) << "setColor(0xFF0000), setAlpha(128)";
    EXPECT_EQ(0x00FF00u, r->color()) << "the renderer's state comes back";
    // The scene context is deleted before the frame it was made in is aborted.
    scene->deleteMe();
    rig.system->abortFrame();

    // Green goes from 0 to 1 in one vertex of three. That is enough to keep the colour in the
    // layout, with the exact value of each vertex. The array can be edited because the first gag
    // is already compiled.
    v[1].color = 0x800001FF;
    b = agg->beginGag();
    piece(b, v, {0, 1, 2});
    CompiledGag* mixed = b->compile();
    EXPECT_EQ(SomVertexPc::Format, vbufOf(mixed, 0)->format());
    EXPECT_EQ(0x800001FFu, static_cast<SomVertexPc*>(vbufOf(mixed, 0)->data())[1].color);
}

TEST_F(RenGeometryAggregatorTest, IndexesFollowTheListLatestPieceFirst)
{
    std::vector<SomVertexP> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    PixRenGagBuilder* b = agg->beginGag();
    piece(b, three, {0, 1, 2}, Triple(5, 0, 0));
    piece(b, three, {2, 1, 0}, Triple(7, 0, 0));
    CompiledGag* gag = b->compile();
    Ibuf* ibuf = ibufOf(gag, 0);
    ASSERT_EQ(6, ibuf->numIndexes());
    // The piece added last is laid out first: its indexes 2, 1, 0 stay as they are. The first
    // piece follows its three vertices, so 0, 1, 2 become 3, 4, 5.
    const std::vector<RenVertexIndex> got(ibuf->indexes(), ibuf->indexes() + 6);
    EXPECT_EQ((std::vector<RenVertexIndex>{2, 1, 0, 3, 4, 5}), got);
    // The origin is the latest piece's position; the earlier piece sits 2 m before it.
    EXPECT_EQ(7.0, RenCompiledGagOrigin(gag, 0).x());
    const SomVertexP* out = static_cast<SomVertexP*>(vbufOf(gag, 0)->data());
    EXPECT_EQ(-2.0f, out[3].x);
    EXPECT_EQ(-1.0f, out[4].x);
}

TEST_F(RenGeometryAggregatorTest, WeightBlendsTheTwoTransformsAndIsDropped)
{
    std::vector<SomVertexPw> v = {{1, 0, 0, 0.25f}};
    Mat4Float t0, t1;
    t0.setIdentity();
    // Row 3 holds the translation, so t0 moves the point by 10 in x and t1 by 20 in y. The weight
    // scales the first transform and the remainder, 1 - 0.25, the second.
    t0.setElement(3, 0, 10.0f);
    t1.setIdentity();
    t1.setElement(3, 1, 20.0f);
    PixRenGagBuilder* b = agg->beginGag();
    b->beginSubGag();
    b->setVertices({v.data(), 1, SomVertexPw::Format});
    // One vertex is enough for the blend, so the triangle repeats it. Indexes are needed all the
    // same to make a piece.
    const RenVertexIndex idx[] = {0, 0, 0};
    b->setIndices({3, idx, RenPrimitiveTriangleList});
    b->setBlendTransform(0, t0);
    b->setBlendTransform(1, t1);
    b->endSubGag();
    CompiledGag* gag = b->compile();
    // Once blended into the position the weight has no further use, so the output format has none.
    EXPECT_EQ(SomVertexP::Format, vbufOf(gag, 0)->format());
    const SomVertexP* out = static_cast<SomVertexP*>(vbufOf(gag, 0)->data());
    // 0.25 (11, 0, 0) + 0.75 (1, 20, 0)
    EXPECT_FLOAT_EQ(3.5f, out[0].x);
    EXPECT_FLOAT_EQ(15.0f, out[0].y);
    EXPECT_FLOAT_EQ(0.0f, out[0].z);
}

TEST_F(RenGeometryAggregatorTest, VertexValuesBecomeTheWeight)
{
    std::vector<SomVertexP> v = {{0, 0, 0}, {1, 0, 0}};
    const float values[] = {0.5f, 0.75f};
    PixRenGagBuilder* b = agg->beginGag();
    // The switch is set on the builder before its pieces are described; the values themselves are
    // given per piece, one float for each vertex in vertex order.
    b->setUseVertexValues(true);
    b->beginSubGag();
    b->setVertices({v.data(), 2, SomVertexP::Format});
    const RenVertexIndex idx[] = {0, 1, 0};
    b->setIndices({3, idx, RenPrimitiveTriangleList});
    b->setVertexValues(values);
    b->endSubGag();
    CompiledGag* gag = b->compile();
    // The input has no weight, so the layout grows by one float to carry the values, which arrive
    // unchanged.
    ASSERT_EQ(SomVertexPw::Format, vbufOf(gag, 0)->format());
    const SomVertexPw* out = static_cast<SomVertexPw*>(vbufOf(gag, 0)->data());
    EXPECT_EQ(0.5f, out[0].weight);
    EXPECT_EQ(0.75f, out[1].weight);
}

TEST_F(RenGeometryAggregatorTest, OriginStaysExactFarFromZero)
{
    std::vector<SomVertexP> v = {{0.25f, 0, 0}};
    PixRenGagBuilder* b = agg->beginGag();
    // Floats near six million are 0.5 apart, so 6000001.75 does not fit in one. The positions have
    // to be subtracted as doubles before narrowing: 6000000.5 - 6000001.75 = -1.25, and adding the
    // vertex's 0.25 gives exactly -1.
    piece(b, v, {0, 0, 0}, Triple(6000000.5, 0, 0));
    piece(b, v, {0, 0, 0}, Triple(6000001.75, 0, 0));
    CompiledGag* gag = b->compile();
    EXPECT_EQ(6000001.75, RenCompiledGagOrigin(gag, 0).x());
    const SomVertexP* out = static_cast<SomVertexP*>(vbufOf(gag, 0)->data());
    EXPECT_EQ(0.25f, out[0].x);
    EXPECT_EQ(-1.0f, out[1].x);
}

// Normals, colours and both texture sets come through byte for byte whatever the weight, the
// per-vertex values or a dropped uniform colour do to the layout; only the position turns.
TEST_F(RenGeometryAggregatorTest, OtherFieldsPassThroughWhileThePositionTurns)
{
    // A quarter turn about z: (x, y, z) -> (-y, x, z).
    const float half = 0.70710678f;
    // The components are x, y, z, w of a unit quaternion, and sine and cosine of half the angle
    // are both 0.7071 for 90 degrees. The vertex (1, 2, 3) thus turns to (-2, 1, 3).
    FastOri quarter(0.0f, 0.0f, half, half);
    Mat4Float identity;
    identity.setIdentity();
    // The two colours differ, so this input keeps its colour field. The texture coordinates are
    // exact binary fractions and no two of them are equal, so a field read from the wrong offset
    // shows up.
    const SomVertexPwnctt in[2] = {{1, 2, 3, 1.0f, 0.6f, 0.0f, 0.8f, 0x11223344, 0.125f, 0.25f, 0.5f, 0.75f},
                                   {4, 5, 6, 1.0f, 0.0f, -1.0f, 0.0f, 0x55667788, 0.375f, 0.625f, 0.875f, 1.5f}};
    const RenVertexIndex idx[] = {0, 1, 0};
    auto build = [&](const void* vertices, u32 format, bool values) {
        static const float perVertex[] = {0.25f, 0.5f};
        PixRenGagBuilder* b = agg->beginGag();
        b->setUseVertexValues(values);
        b->beginSubGag();
        b->setVertices({vertices, 2, format});
        b->setIndices({3, idx, RenPrimitiveTriangleList});
        // With a single piece its position becomes the group's origin, so the expected vertices
        // are turned but not shifted by it.
        b->setPosition(Triple(100.0, 200.0, 300.0));
        b->setOrientation(quarter);
        if (values)
            b->setVertexValues(perVertex);
        // Both transforms are the identity, so any weight w gives w p + (1 - w) p = p. Only the
        // orientation changes the position.
        b->setBlendTransform(0, identity);
        b->setBlendTransform(1, identity);
        b->endSubGag();
        return b->compile();
    };
    // Positions are compared with a tolerance because the rotation is computed in floating point,
    // while copied fields are compared exactly.
    auto expectTurned = [](const float* out, const SomVertexPwnctt& v) {
        EXPECT_NEAR(-v.y, out[0], 1e-5);
        EXPECT_NEAR(v.x, out[1], 1e-5);
        EXPECT_NEAR(v.z, out[2], 1e-5);
    };

    // Weighted input with every other field: the weight goes, the rest stays in order.
    CompiledGag* all = build(in, SomVertexPwnctt::Format, false);
    ASSERT_EQ(SomVertexPnctt::Format, vbufOf(all, 0)->format());
    const SomVertexPnctt* a = static_cast<SomVertexPnctt*>(vbufOf(all, 0)->data());
    for (int i = 0; i < 2; ++i) {
        expectTurned(&a[i].x, in[i]);
        EXPECT_EQ(in[i].nx, a[i].nx);
        EXPECT_EQ(in[i].ny, a[i].ny);
        EXPECT_EQ(in[i].nz, a[i].nz);
        EXPECT_EQ(in[i].color, a[i].color);
        EXPECT_EQ(in[i].u0, a[i].u0);
        EXPECT_EQ(in[i].v0, a[i].v0);
        EXPECT_EQ(in[i].u1, a[i].u1);
        EXPECT_EQ(in[i].v1, a[i].v1);
    }

    // One colour everywhere: the colour goes from between the normal and the texture sets.
    SomVertexPnctt same[2];
    // The same vertices with one shared colour and no weight: losing the colour moves the texture
    // sets up by four bytes, directly behind the normal.
    for (int i = 0; i < 2; ++i)
        same[i] = {in[i].x, in[i].y, in[i].z, in[i].nx, in[i].ny, in[i].nz, 0x80FF0000u,
                   in[i].u0, in[i].v0, in[i].u1, in[i].v1};
    CompiledGag* uniform = build(same, SomVertexPnctt::Format, false);
    ASSERT_EQ(SomVertexPntt::Format, vbufOf(uniform, 0)->format());
    const SomVertexPntt* u = static_cast<SomVertexPntt*>(vbufOf(uniform, 0)->data());
    for (int i = 0; i < 2; ++i) {
        expectTurned(&u[i].x, in[i]);
        EXPECT_EQ(in[i].nx, u[i].nx);
        EXPECT_EQ(in[i].nz, u[i].nz);
        EXPECT_EQ(in[i].u0, u[i].u0);
        EXPECT_EQ(in[i].v1, u[i].v1);
    }

    // Per-vertex values add a weight after the position and shift the rest.
    SomVertexPnct plain[2];
    // The colours differ again, so the one change to the layout is the added weight.
    for (int i = 0; i < 2; ++i)
        plain[i] = {in[i].x, in[i].y, in[i].z, in[i].nx, in[i].ny, in[i].nz, in[i].color, in[i].u0, in[i].v0};
    CompiledGag* valued = build(plain, SomVertexPnct::Format, true);
    ASSERT_EQ(SomVertexPwnct::Format, vbufOf(valued, 0)->format());
    const SomVertexPwnct* w = static_cast<SomVertexPwnct*>(vbufOf(valued, 0)->data());
    const float expectedWeights[] = {0.25f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        expectTurned(&w[i].x, in[i]);
        EXPECT_EQ(expectedWeights[i], w[i].weight);
        EXPECT_EQ(in[i].ny, w[i].ny);
        EXPECT_EQ(in[i].color, w[i].color);
        EXPECT_EQ(in[i].u0, w[i].u0);
        EXPECT_EQ(in[i].v0, w[i].v0);
    }
    for (CompiledGag* gag : {all, uniform, valued})
        agg->releaseCompiledGag(gag);
}

TEST_F(RenGeometryAggregatorTest, TheCompilingDomainsEndReleasesItsGagsAndMaterials)
{
    StdFidImpl* fids = FidProcessManager();
    unsigned id = 0;
    void* object = nullptr;
    {
        // Creating the domain and allocating in it happen under the system scope, which closes
        // before anything is compiled.
        FidSystemScope system;
        id = fids->newFid(0x100);
        fids->setFidName(id, u"composite");
        // The object's contents do not matter; it serves to name the domain that the scope below
        // enters.
        object = fids->allocateIn(id, 64);
    }
    std::vector<SomVertexP> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    {
        FidObjectScope inDomain(object);
        PixRenGagBuilder* b = agg->beginGag();
        piece(b, v, {0, 1, 2}, Triple(0, 0, 0), &material);
        ASSERT_NE(nullptr, b->compile());
    }
    EXPECT_EQ(1, material.holds);
    // Leaving the domain's scope releases nothing: the gag belongs to the domain, not to the
    // scope.
    EXPECT_EQ(0, material.releases);
    // No releaseCompiledGag is called, so the one release counted afterwards comes from ending the
    // domain.
    fids->terminateFid(id);
    EXPECT_EQ(1, material.releases);
}

}  // namespace
