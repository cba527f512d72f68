// The zone viewer: its buffers made by the render context's factory only when its provider has a
// viewer, the quadrilateral outlines its index buffer starts with, what a draw renders (hidden:
// nothing; no vertices: only the grey sphere; the bundle's line pairs with width 3, the index count
// twice the vertex count, the vertices' colours in the core's byte order) and a zone's wall drawn
// on Mesa's llvmpipe against a golden crop.
#include "ZoneViewer/ZoneViewer.h"

#include "ContentVp/ContentVp1.h"
#include "ContentVp/ZoneCvpFactory.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenBufferLists.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Viewer/ViewableHelper1.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Zone/Zone.h"
#include "Zone/ZoneDisplay.h"
#include "Zone/ZoneMan.h"
#include "Zone/test/ZoneFixture.h"

#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingRenderer.h"
#include "RegisteringViewer.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A provider over an environment that has a viewer, or none; the viewer's render settings carry
// a buffer factory over system memory unless the test gives another.
struct Provider
{
    explicit Provider(bool withViewer)
        : env(NewHashingEnvironment()), vp(NewContentVp1()), buffers(NewRenVbufFactory())
    {
        viewer.vertexBufferFactory = buffers->asFactory();
        if (withViewer)
            SetViewer(env->environment(), &viewer);
        vp->setEnvironment(env->environment());
    }
    ~Provider()
    {
        vp->deleteMe();
        env->deleteMe();
        RenFlushReleasedBuffers();
        delete buffers;
    }
    RegisteringViewer viewer;
    PoxHashingEnvironment* env;
    ContentVp1* vp;
    PixRenVbufFactoryOwner* buffers;
};

// The bundle's vertex and index buffers as the render core sees them.
Vbuf* VertexBufferOf(PixRenBbuf* bundle)
{
    Bbuf* b = Bbuf::from(bundle);
    return b->vbufCount() == 1 ? b->vbuf(0) : nullptr;
}

Ibuf* IndexBufferOf(PixRenBbuf* bundle)
{
    Bbuf* b = Bbuf::from(bundle);
    return b->ibufCount() == 1 ? b->ibuf(0) : nullptr;
}

TEST(ZoneViewer, AProviderWithoutAViewerIsOnlyStored)
{
    Provider p(false);
    ZoneViewer v;
    EXPECT_EQ(v.indexList(), nullptr);
    EXPECT_EQ(v.vertexList(), nullptr);
    v.setContentViewProvider(p.vp);
    EXPECT_EQ(v.indexList(), nullptr);
    EXPECT_EQ(v.vertexList(), nullptr);
    EXPECT_EQ(v.viewableHelper(), nullptr);
    v.setVertexCount(12);
    EXPECT_EQ(v.vertexCount(), 12u);
    v.setVisible(true);
    RecordingRenderer r;
    v.draw(nullptr);  // no helper: nothing
    EXPECT_TRUE(r.shapes.empty());
}

TEST(ZoneViewer, AttachedItHasTheListsAndQuadrilateralOutlines)
{
    Provider p(true);
    ZoneViewer v;
    v.setContentViewProvider(p.vp);
    ASSERT_NE(v.vertexList(), nullptr);
    ASSERT_NE(v.indexList(), nullptr);
    ASSERT_NE(v.viewableHelper(), nullptr);
    EXPECT_EQ(std::u16string(v.viewableHelper()->desc()->name), u"Zone");
    EXPECT_EQ(v.viewableHelper()->numSubviewables(), 1u);
    ASSERT_NE(v.viewableHelper()->subviewable(0), nullptr);
    EXPECT_EQ(v.viewableHelper()->subviewable(0)->wordPair[0], 4u);
    EXPECT_EQ(v.viewableHelper()->subviewable(0)->wordPair[1], 1u);
    // Group g of eight indices outlines the quadrilateral of vertices 4g to 4g + 3.
    const u16* ix = v.indices();
    for (u32 g : {0u, 1u, 100u, 255u}) {
        const u16 b = static_cast<u16>(4 * g);
        const std::vector<u16> expected = {b, static_cast<u16>(b + 1), static_cast<u16>(b + 1), static_cast<u16>(b + 2),
                                           static_cast<u16>(b + 2), static_cast<u16>(b + 3), static_cast<u16>(b + 3), b};
        EXPECT_EQ(std::vector<u16>(ix + 8 * g, ix + 8 * g + 8), expected) << g;
    }
    // The buffers: 1,024 vertices of format 17 (position and colour, 16 bytes), 2,048 indices in
    // line pairs, joined by one bundle.
    ASSERT_NE(v.bundle(), nullptr);
    Vbuf* vb = VertexBufferOf(v.bundle()->asBbuf());
    Ibuf* ib = IndexBufferOf(v.bundle()->asBbuf());
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(vb->capacity(), 1024);
    EXPECT_EQ(vb->format(), 17u);
    EXPECT_EQ(vb->vertexSize(), 16);
    EXPECT_EQ(ib->maxIndexes_, 2048u);
    EXPECT_EQ(ib->primitiveType(), RenPrimitiveLines);
    EXPECT_EQ(ib->indexes(), v.indices());
    // The zone's own indices replace them; more than the list holds, or a second lock, are refused.
    EXPECT_EQ(v.indexList()->lockIndices(2049), nullptr);
    u16* own = v.indexList()->lockIndices(2048);
    ASSERT_EQ(own, ib->indexes());
    EXPECT_TRUE(ib->locked_);
    EXPECT_EQ(v.indexList()->lockIndices(8), nullptr);
    own[0] = 7;
    v.indexList()->unlockIndices();
    EXPECT_FALSE(ib->locked_);
    EXPECT_EQ(v.indices()[0], 7u);
}

// Without a buffer factory in the render context nothing is made and the zone writes nothing.
TEST(ZoneViewer, AContextWithoutABufferFactoryMakesNoLists)
{
    Provider p(true);
    p.viewer.vertexBufferFactory = nullptr;
    ZoneViewer v;
    v.setContentViewProvider(p.vp);
    EXPECT_NE(v.viewableHelper(), nullptr);
    EXPECT_EQ(v.vertexList(), nullptr);
    EXPECT_EQ(v.indexList(), nullptr);
    v.setVisible(true);
    v.setVertexCount(4);
    RecordingRenderer r;
    v.drawWith(&r);
    EXPECT_TRUE(r.draws.empty());
    EXPECT_EQ(r.shapes.back(), "sphere 0,0,0 r0.5 10 10");
}

// The zone's colour word 0xAARRGGBB goes to the core as red, green, blue, alpha in memory.
TEST(ZoneViewer, WallColoursInTheCoresByteOrder)
{
    const struct
    {
        u32 zone, core;
    } cases[] = {{0xFF112233u, 0xFF332211u}, {0xFF00FF00u, 0xFF00FF00u}, {0xFFFF0000u, 0xFF0000FFu},
                 {0x800000FFu, 0x80FF0000u}, {0xFF00FFFFu, 0xFFFFFF00u}};
    for (const auto& c : cases)
        EXPECT_EQ(ZoneWallCoreColour(c.zone), c.core) << std::hex << c.zone;
    // In memory: R, G, B, A.
    const u32 word = ZoneWallCoreColour(0xFF112233u);
    u8 bytes[4];
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x33);
    EXPECT_EQ(bytes[3], 0xFF);
}

// The bundle drawn with width 3 around the position, its index count twice the vertex count, then
// the grey sphere.
TEST(ZoneViewer, ADrawRendersTheBundleThenTheGreySphere)
{
    Provider p(true);
    ZoneViewer v;
    v.setContentViewProvider(p.vp);
    RecordingRenderer r;
    // Hidden: nothing at all.
    v.drawWith(&r);
    EXPECT_TRUE(r.shapes.empty());
    EXPECT_TRUE(r.draws.empty());
    EXPECT_TRUE(r.state.empty());

    v.setVisible(true);
    v.setPosition(Triple(1, 2, 3));
    v.drawWith(&r);  // no vertices: only the sphere
    EXPECT_TRUE(r.draws.empty());
    EXPECT_EQ(r.shapes, (std::vector<std::string>{"transform 1,2,3 identity s1", "sphere 0,0,0 r0.5 10 10"}));

    ZoneWallVertex* w = v.vertexList();
    ASSERT_NE(w, nullptr);
    w[0] = {0, 0, 0, 0xFF00FF00u};
    w[1] = {1, 0, 0, 0xFF00FF00u};
    w[2] = {1, 1, 0, 0xFF112233u};
    w[3] = {0, 1, 0, 0xFF112233u};
    v.setVertexCount(4);
    Vbuf* vb = VertexBufferOf(v.bundle()->asBbuf());
    EXPECT_EQ(vb->numVertices(), 4);
    EXPECT_FALSE(vb->locked());
    const auto* in = static_cast<const ZoneWallVertex*>(vb->data());
    EXPECT_EQ(in[1].x, 1.0f);
    EXPECT_EQ(in[2].y, 1.0f);
    EXPECT_EQ(in[1].colour, 0xFF00FF00u);
    EXPECT_EQ(in[2].colour, 0xFF332211u);
    EXPECT_EQ(w[2].colour, 0xFF112233u);  // the zone's own words stay as written
    r.shapes.clear();
    r.state.clear();
    v.drawWith(&r);
    EXPECT_EQ(v.indexCount(), 8u);
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].bundle, v.bundle()->asBbuf());
    EXPECT_EQ(r.draws[0].material, nullptr);
    EXPECT_FLOAT_EQ(r.width, 3.0f);
    // The four sides of the first quadrilateral.
    EXPECT_EQ(std::vector<u16>(v.indices(), v.indices() + 8), (std::vector<u16>{0, 1, 1, 2, 2, 3, 3, 0}));
    EXPECT_EQ(r.state, (std::vector<std::string>{"colour 255 255 255", "lighting 0", "colour 136 136 136"}));
    EXPECT_EQ(r.shapes, (std::vector<std::string>{"transform 1,2,3 identity s1", "sphere 0,0,0 r0.5 10 10"}));
    // 320 vertices (10 points, 32 rings): 640 indices.
    v.setVertexCount(320);
    EXPECT_EQ(vb->numVertices(), 320);
    v.drawWith(&r);
    EXPECT_EQ(v.indexCount(), 640u);
    // More than the list holds: all of it, never past it.
    v.setVertexCount(5000);
    EXPECT_EQ(vb->numVertices(), 1024);
    v.drawWith(&r);
    EXPECT_EQ(v.indexCount(), 2048u);
}

// Shown and hidden through subviewable 0, which takes the sphere's centre and radius; without a
// provider that has a viewer nothing of the helper changes.
TEST(ZoneViewer, VisibilityAndSphereGoToTheSubviewable)
{
    Provider p(true);
    ZoneViewer v;
    v.setContentViewProvider(p.vp);
    PoxViewableHelper1* helper = v.viewableHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->renderDesc(0)->enabled, 0);
    v.setVisible(true);
    EXPECT_EQ(helper->renderDesc(0)->enabled, 1);
    v.setSphere(Triple(10, 6000020, -30), 42.5);
    const ViewerSubviewableDescNode* node = helper->subviewable(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->centre.x(), 10.0);
    EXPECT_EQ(node->centre.y(), 6000020.0);
    EXPECT_EQ(node->centre.z(), -30.0);
    EXPECT_EQ(node->radius, 42.5);
    // The description has no sphere of its own, so no draw distance keeps the viewer from the zone.
    EXPECT_EQ(helper->desc()->hasSphere, 0);
    v.setVisible(false);
    EXPECT_EQ(helper->renderDesc(0)->enabled, 0);
    EXPECT_FALSE(v.visible());
}

TEST(ZoneViewerFactory, MakesViewers)
{
    ZoneViewerFactory* f = NewZoneViewerFactory();
    ASSERT_NE(f, nullptr);
    ZoneViewer* v = f->newZoneViewer();
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->visible());
    EXPECT_EQ(v->vertexCount(), 0u);
    delete v;
    f->deleteMe();
}

// A zone made for a world object gets a provider and a viewer from the manager's factories; when it
// starts operating (in the environment its carrying object gave it) the viewer is attached (its lists made, its helper drawing the zone's face), and
// deleting the zone releases both (the sanitizer's leak check would see them otherwise).
TEST(ZoneViewerFactory, TheManagersZonesGetAViewerAttachedWhenTheyStart)
{
    Provider p(true);
    ZoneCvpFactory* cvps = NewZoneCvpFactory();
    ZoneViewerFactory* viewers = NewZoneViewerFactory();
    PoxEarthCoordSystem* earth = NewEarthCoordSystem();
    {
        ZoneMan1 man;
        man.setCoordSystem(earth->coordinateSystem());
        man.setEnvironment(p.env->environment());
        Zone* bare = man.newZone();
        EXPECT_EQ(bare->viewer(), nullptr);
        EXPECT_EQ(bare->contentVp(), nullptr);
        man.deleteZone(bare);

        man.setContentViewProviderFactory(cvps);
        man.setZoneViewerFactory(viewers->creator());
        Zone* zone = man.newZone();
        auto* viewer = static_cast<ZoneViewer*>(zone->viewer());
        ASSERT_NE(viewer, nullptr);
        ASSERT_NE(zone->contentVp(), nullptr);
        EXPECT_EQ(viewer->vertexList(), nullptr);
        zone->setEnvironment(p.env->environment());
        zone->setDoid(9);
        zone->setRunMode(RunModeOperating);
        EXPECT_NE(viewer->vertexList(), nullptr);
        ASSERT_NE(viewer->viewableHelper(), nullptr);
        EXPECT_EQ(zone->contentVp()->viewer(), static_cast<PixViewer*>(&p.viewer));
        EXPECT_EQ(p.viewer.viewable, static_cast<PixViewable*>(zone));
        zone->setViewerVisible(true);
        EXPECT_TRUE(viewer->visible());
        zone->setRunMode(RunModeFrozen);
        man.deleteZone(zone);
    }
    earth->deleteMe();
    viewers->deleteMe();
    cvps->deleteMe();
}

// --- A zone's wall on llvmpipe ---------------------------------------------------------------

constexpr int W = 160;
constexpr int H = 120;
constexpr u32 Clear = 0x101820;

// The wall's crop: the window less a margin of 40 pixels left and right and 12 above and below.
constexpr GoldenCrop WallCrop{"zone-wall", 40, 12, 80, 96};

class ZoneViewerGl : public ZoneFixture
{
protected:
    // A displayed square zone of class C (type 9: rings of green with as much blue, no red) about
    // 10 m a side and 20 m high whose position lies 8 m in front of its polygon, its wall written by
    // the zone into the viewer's buffers (made by the render system's factory) and drawn with the
    // position 45 m in front of the camera (dy moves it up): the grey sphere stands before the wall.
    std::vector<u8> DrawWall(std::string* why, double dy = 0.0)
    {
        RenReferenceRig gl;
        *why = gl.open(W, H);
        if (!why->empty())
            return {};
        RenderSystem* system = gl.system();
        std::vector<u8> picture;
        {
            Provider p(true);
            p.viewer.vertexBufferFactory = system->vbufFactory();
            Zone* zone = man_.newZone();
            ZoneViewer viewer;
            viewer.setContentViewProvider(p.vp);
            zone->setViewer(&viewer);
            zone->setDoid(5);
            zone->setDiraType(2);
            zone->setRunMode(RunModeOperating);
            ZoneDaspCommon c = Square(600);
            c.pos.zPos = 8.0;
            c.zoneType = 9;
            ZoneDasp m{};
            m.code = 33;
            m.properlyConfigured = 1;
            zone->receiveMember(m);
            m = {};
            m.code = 34;
            m.common = c;
            zone->receiveMember(m);
            ZoneDisplay().other = true;
            zone->step();
            PixRenSceneContext* context = system->newImmediateRenderer();
            if (PixRenderer* r = BeginRenReferenceFrame(system, context, Clear)) {
                r->setLightingMode(0);
                zone->drawWall(nullptr);  // writes the wall into the viewer
                viewer.setPosition(Triple(0.0, dy, -45.0));
                viewer.drawWith(r);
                context->endScene();
                system->endFrame();
                picture = gl.readWindow();
            }
            context->deleteMe();
            ZoneDisplay() = ZoneDisplaySwitches();
            zone->setViewer(nullptr);
            man_.deleteZone(zone);
        }
        RenFlushReleasedBuffers();
        return picture;
    }
};

int Drawn(const std::vector<u8>& rgba)
{
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        n += rgba[i] != 0x10 || rgba[i + 1] != 0x18 || rgba[i + 2] != 0x20;
    return n;
}

int CountColour(const std::vector<u8>& rgba, u8 red, u8 green, u8 blue)
{
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        n += rgba[i] == red && rgba[i + 1] == green && rgba[i + 2] == blue;
    return n;
}

TEST_F(ZoneViewerGl, ADisplayedZonesWallWithItsGreySphere)
{
    std::string why;
    const std::vector<u8> window = DrawWall(&why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/zone-wall.png");
    const std::vector<u8> crop = CropRgba(window, W, WallCrop);
    // Everything lies inside the crop.
    EXPECT_EQ(Drawn(window), Drawn(crop));
    // Rings 0 and 31 in full green with as much blue (0, 255, 255), never red with it (blue and red
    // swapped); the middle ring 16 at G = 128 (0, 128, 128); the sphere grey.
    EXPECT_GT(CountColour(crop, 0, 255, 255), 10);
    EXPECT_GT(CountColour(crop, 0, 128, 128), 10);
    EXPECT_EQ(CountColour(crop, 255, 255, 0), 0);
    EXPECT_GT(CountColour(crop, 136, 136, 136), 0);
    const std::string golden = CompareWithGolden(crop, WallCrop.width, WallCrop.height, WallCrop.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

// The same wall a metre higher, and one whose ring colours come with red and blue swapped, both
// fail the golden.
TEST_F(ZoneViewerGl, WrongPicturesFailTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    std::string why;
    const std::vector<u8> raised = DrawWall(&why, 1.0);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(raised.size(), static_cast<size_t>(W * H * 4));
    EXPECT_GT(Drawn(raised), 0);
    EXPECT_FALSE(
        CompareWithGolden(CropRgba(raised, W, WallCrop), WallCrop.width, WallCrop.height, WallCrop.name).empty());
    std::vector<u8> swapped = CropRgba(DrawWall(&why), W, WallCrop);
    for (size_t i = 0; i < swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 2]);
    EXPECT_FALSE(CompareWithGolden(swapped, WallCrop.width, WallCrop.height, WallCrop.name).empty());
}

}  // namespace
