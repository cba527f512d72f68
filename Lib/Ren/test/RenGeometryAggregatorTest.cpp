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
        b->setVertices({v.data(), static_cast<int>(v.size()), V::Format});
        b->setIndices({static_cast<int>(kept.size()), kept.data(), RenPrimitiveTriangleList});
        b->setPosition(position);
        b->setOrientation(FastOri::identity());
        b->setMaterial(material);
        b->endSubGag();
    }
    static Vbuf* vbufOf(const CompiledGag* gag, int group) { return Bbuf::from(RenCompiledGagBundle(gag, group))->vbuf(0); }
    static Ibuf* ibufOf(const CompiledGag* gag, int group) { return Bbuf::from(RenCompiledGagBundle(gag, group))->ibuf(0); }

    std::deque<std::vector<RenVertexIndex>> indexLists;
    RecordingRenderSystem rig;
    PoxRenGeometryAggregator* pox = nullptr;
    PixRenGeometryAggregator* agg = nullptr;
    TestMaterial material{RenDrawModeOpaque};
};

TEST_F(RenGeometryAggregatorTest, GroupsStayWithinTheVertexLimitAndCount)
{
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
    EXPECT_EQ(2, material.holds);
    RenGagStats stats;
    agg->stats(&stats);
    EXPECT_EQ(40000u, stats.counters[0]);
    EXPECT_EQ(6u, stats.counters[1]);
    EXPECT_EQ(2u, stats.counters[2]);
    EXPECT_EQ(2u, stats.counters[3]);
    EXPECT_EQ(0u, stats.counters[4]);
    EXPECT_EQ(0u, stats.counters[5]);
    EXPECT_EQ(1u, stats.counters[6]);
    agg->releaseCompiledGag(gag);
    EXPECT_EQ(2, material.releases);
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
    EXPECT_EQ(SomVertexP::Format, vbufOf(gag, 0)->format());
    RenGagStats stats;
    agg->stats(&stats);
    EXPECT_EQ(2u, stats.counters[4]);
    EXPECT_EQ(6u, stats.counters[5]);

    ASSERT_TRUE(rig.system->beginFrame());
    PixRenSceneContext* scene = rig.system->newDeferredRenderer();
    scene->beginScene();
    PixRenderer* r = scene->renderer();
    r->setColor(0x00FF00);
    agg->drawCompiledGag(r, gag);
    EXPECT_EQ(1, material.configured);
    RenOp* op = rig.core.sorter.groupedOps();
    ASSERT_NE(nullptr, op);
    EXPECT_EQ(nullptr, op->next);
    EXPECT_EQ(stored, op->color) << "setColor(0xFF0000), setAlpha(128)";
    EXPECT_EQ(0x00FF00u, r->color()) << "the renderer's state comes back";
    scene->deleteMe();
    rig.system->abortFrame();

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
    t0.setElement(3, 0, 10.0f);
    t1.setIdentity();
    t1.setElement(3, 1, 20.0f);
    PixRenGagBuilder* b = agg->beginGag();
    b->beginSubGag();
    b->setVertices({v.data(), 1, SomVertexPw::Format});
    const RenVertexIndex idx[] = {0, 0, 0};
    b->setIndices({3, idx, RenPrimitiveTriangleList});
    b->setBlendTransform(0, t0);
    b->setBlendTransform(1, t1);
    b->endSubGag();
    CompiledGag* gag = b->compile();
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
    b->setUseVertexValues(true);
    b->beginSubGag();
    b->setVertices({v.data(), 2, SomVertexP::Format});
    const RenVertexIndex idx[] = {0, 1, 0};
    b->setIndices({3, idx, RenPrimitiveTriangleList});
    b->setVertexValues(values);
    b->endSubGag();
    CompiledGag* gag = b->compile();
    ASSERT_EQ(SomVertexPw::Format, vbufOf(gag, 0)->format());
    const SomVertexPw* out = static_cast<SomVertexPw*>(vbufOf(gag, 0)->data());
    EXPECT_EQ(0.5f, out[0].weight);
    EXPECT_EQ(0.75f, out[1].weight);
}

TEST_F(RenGeometryAggregatorTest, OriginStaysExactFarFromZero)
{
    std::vector<SomVertexP> v = {{0.25f, 0, 0}};
    PixRenGagBuilder* b = agg->beginGag();
    piece(b, v, {0, 0, 0}, Triple(6000000.5, 0, 0));
    piece(b, v, {0, 0, 0}, Triple(6000001.75, 0, 0));
    CompiledGag* gag = b->compile();
    EXPECT_EQ(6000001.75, RenCompiledGagOrigin(gag, 0).x());
    const SomVertexP* out = static_cast<SomVertexP*>(vbufOf(gag, 0)->data());
    EXPECT_EQ(0.25f, out[0].x);
    EXPECT_EQ(-1.0f, out[1].x);
}

TEST_F(RenGeometryAggregatorTest, TheCompilingDomainsEndReleasesItsGagsAndMaterials)
{
    StdFidImpl* fids = FidProcessManager();
    unsigned id = 0;
    void* object = nullptr;
    {
        FidSystemScope system;
        id = fids->newFid(0x100);
        fids->setFidName(id, u"composite");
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
    EXPECT_EQ(0, material.releases);
    fids->terminateFid(id);
    EXPECT_EQ(1, material.releases);
}

}  // namespace
