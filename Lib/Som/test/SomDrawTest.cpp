// A loaded model drawn on Mesa's llvmpipe at two levels of detail: the finest level is a square,
// the coarser a triangle. Each picture is compared with the shape rasterised here at pixel centres:
// every pixel further than one pixel from an edge must match exactly; edge pixels are free.
#include "Ren/GlRenderCore.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/test/GlHeadlessFixture.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/LoadedSomAsset1.h"
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "SomTestModel.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int W = 64;
constexpr int H = 48;

GlRenderCore* gCore = nullptr;

struct Owner final : PixSomAssetOwner
{
    StringId ownerName() override { return GetStringId(u"draw.model"); }
    bool graphicsEnabled() override { return true; }
    PixRenVbufFactory* vbufFactory() override { return factory; }
    PixMaterialFactory* materialFactory() override { return nullptr; }
    bool hasSkeletonAsset() override { return false; }
    PixLoadedSkeletonAsset* skeletonAsset() override { return nullptr; }
    bool hasCollisionAssetTable() override { return true; }
    PoxLoadedCollisionAsset** makeCollisionAssetTable(u32) override { return nullptr; }
    void setCollisionSectionAbsent(bool) override {}
    PixRenVbufFactory* factory = nullptr;
};

class SomDrawTest : public GlHeadlessFixture
{
protected:
    void SetUp() override
    {
        if (!openHeadlessPlatform(W, H))
            return;
        core = static_cast<GlRenderCore*>(platform->makeRenderCore(nullptr));
        core->setRunMode(RunModeOperating);
        gCore = core;
        RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gCore; });
        factoryOwner = NewRenVbufFactory();
        factoryOwner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
        core->setVbufFactory(factoryOwner->asFactory());
        core->setViewport(0, 0, W, H);
        owner.factory = factoryOwner->asFactory();
    }
    void TearDown() override
    {
        if (!platform)
            return;
        RenFlushReleasedBuffers();
        core->setRunMode(RunModeFrozen);
        delete factoryOwner;
        RenSetRenderCoreLookup(nullptr);
        delete core;
        platform->closePlatform();
        delete platform;
        RenClearEntryPoints();
    }

    // Draws the components of the level chosen for distance; the window's pixels, row 0 at the top.
    std::vector<u8> draw(PixLoadedSomAsset* model, double distance)
    {
        EXPECT_TRUE(core->beginFrame());
        core->setOrthographicRect(0.0f, float(W), float(H), 0.0f, -1.0f, 1.0f);  // y down the rows
        core->setCullBackFaces(false);
        core->setDepthMode(0);
        core->setLightingMode(0);
        core->clearColorAndDepth(0x000000);
        PixSomGeometry* g = model->geometry();
        const s32 family = model->selectLod(distance);
        for (u32 k = 0; k < g->numGeometriesPerGeometryFamily(); ++k) {
            const s32 c = g->geometryIndex(u32(family), k);
            if (c < 0)
                continue;  // absent geometry of a short family
            for (u32 p = 0; p < g->numVbufIbufs(u32(c)); ++p) {
                const SomVbufIbufDesc1* d = g->vbufIbuf(u32(c), p);
                PixRenBbuf* bbuf = owner.factory->newBbufCopy(d->vbuf, d->ibuf, __FILE__, __LINE__);
                core->drawBbuf(bbuf, nullptr);
                bbuf->release();
            }
        }
        core->endFrame();
        core->swapBuffers();
        platform->makeCurrent();
        std::vector<u8> bottomUp(W * H * 4), out(W * H * 4);
        RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        RenGl.glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        for (int y = 0; y < H; ++y)
            std::memcpy(&out[y * W * 4], &bottomUp[(H - 1 - y) * W * 4], W * 4);
        return out;
    }

    static void save(const std::vector<u8>& pixels, const char16_t* name)
    {
        if (!std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            return;
        GrasterDesc view;
        view.width = W;
        view.height = H;
        view.setFormat(GraFormatRgba);
        view.stride = W * 4;
        view.data = const_cast<u8*>(pixels.data());
        PoGraster* copy = NewGrasterCopy(view, GetStringId(u"screenshot"));
        GraSaveGraster(copy, name, true, 0);
        copy->deleteMe();
    }

    GlRenderCore* core = nullptr;
    PixRenVbufFactoryOwner* factoryOwner = nullptr;
    Owner owner;
};

// Signed distance of (x, y) from the edges of a convex polygon whose corners turn counter-clockwise on the
// screen (x right, y down the rows): positive inside.
double inside(const std::vector<std::pair<double, double>>& poly, double x, double y)
{
    double best = 1e9;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto [ax, ay] = poly[i];
        const auto [bx, by] = poly[(i + 1) % poly.size()];
        const double ex = bx - ax, ey = by - ay, len = std::hypot(ex, ey);
        const double side = (ey * (x - ax) - ex * (y - ay)) / len;
        best = std::min(best, side);
    }
    return best;
}

// Pixels more than one pixel away from every edge: white inside, black outside.
int mismatches(const std::vector<u8>& pixels, const std::vector<std::pair<double, double>>& poly)
{
    int bad = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double s = inside(poly, x + 0.5, y + 0.5);
            if (std::fabs(s) <= 1.0)
                continue;
            const u8* p = &pixels[(y * W + x) * 4];
            const int want = s > 0 ? 255 : 0;
            bad += std::abs(p[0] - want) > 2 || std::abs(p[1] - want) > 2 || std::abs(p[2] - want) > 2;
        }
    return bad;
}

TEST_F(SomDrawTest, TwoLevelsMatchTheirShapes)
{
    // Window coordinates (x right, y down in rows): a square for the finest level, a triangle for
    // the coarser.
    SomTestModel m;
    m.version = 10;
    SomTestPair square;
    square.positions = {{8, 8, 0}, {40, 8, 0}, {40, 40, 0}, {8, 40, 0}};
    square.indexes = {0, 1, 2, 0, 2, 3};
    SomTestPair triangle;
    triangle.positions = {{10, 40, 0}, {54, 40, 0}, {32, 6, 0}};
    triangle.indexes = {0, 1, 2};
    SomTestComponent c0, c1;
    c0.pairs = {square};
    c1.pairs = {triangle};
    m.components = {c0, c1};
    m.lods = {{20.0, {0}}, {100.0, {1}}};
    m.meshes.clear();
    const std::vector<u8> bytes = SomTestWrite(m);
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    std::memcpy(chain->extend(u32(bytes.size()), __FILE__, __LINE__), bytes.data(), bytes.size());
    PixLoadedSomAsset* model = NewLoadedSomAsset1(&owner, chain, nullptr);
    ASSERT_TRUE(model->isLoaded()) << model->refusal();

    const std::vector<u8> near = draw(model, 5.0);
    save(near, u"/tmp/a83-som-lod0.png");
    EXPECT_EQ(mismatches(near, {{8, 8}, {8, 40}, {40, 40}, {40, 8}}), 0);
    const std::vector<u8> far = draw(model, 50.0);
    save(far, u"/tmp/a83-som-lod1.png");
    EXPECT_EQ(mismatches(far, {{10, 40}, {54, 40}, {32, 6}}), 0);
    // Not the same picture: the square's corner (10, 10) is dark in the triangle's.
    EXPECT_EQ(near[(10 * W + 10) * 4], 255);
    EXPECT_EQ(far[(10 * W + 10) * 4], 0);
    model->deleteMe();
}

} // namespace
