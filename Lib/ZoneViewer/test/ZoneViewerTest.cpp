// The zone viewer: its lists made only when its provider has a viewer, the quadrilateral outlines
// its index list starts with, what a draw renders (hidden: nothing; no vertices: only the grey
// sphere; line pairs of width 3 in their vertices' colours) and a zone's wall drawn on Mesa's
// llvmpipe against a golden picture.
#include "ZoneViewer/ZoneViewer.h"

#include "ContentVp/ContentVp1.h"
#include "ContentVp/ZoneCvpFactory.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Viewer/ViewableHelper1.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Zone/Zone.h"
#include "Zone/ZoneDisplay.h"
#include "Zone/ZoneMan.h"
#include "Zone/test/ZoneFixture.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingRenderer.h"
#include "RegisteringViewer.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A provider over an environment that has a viewer, or none.
struct Provider
{
    explicit Provider(bool withViewer) : env(NewHashingEnvironment()), vp(NewContentVp1())
    {
        if (withViewer)
            SetViewer(env->environment(), &viewer);
        vp->setEnvironment(env->environment());
    }
    ~Provider()
    {
        vp->deleteMe();
        env->deleteMe();
    }
    RegisteringViewer viewer;
    PoxHashingEnvironment* env;
    ContentVp1* vp;
};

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
    // Group g of eight indices outlines the quadrilateral of vertices 4g to 4g + 3.
    const u16* ix = v.indices();
    for (u32 g : {0u, 1u, 100u, 255u}) {
        const u16 b = static_cast<u16>(4 * g);
        const std::vector<u16> expected = {b, static_cast<u16>(b + 1), static_cast<u16>(b + 1), static_cast<u16>(b + 2),
                                           static_cast<u16>(b + 2), static_cast<u16>(b + 3), static_cast<u16>(b + 3), b};
        EXPECT_EQ(std::vector<u16>(ix + 8 * g, ix + 8 * g + 8), expected) << g;
    }
    // The zone's own indices replace them; more than the list holds are refused.
    EXPECT_NE(v.indexList()->lockIndices(2048), nullptr);
    EXPECT_EQ(v.indexList()->lockIndices(2049), nullptr);
}

// Line pairs in their vertices' colours with width 3 around the position, then the grey sphere.
TEST(ZoneViewer, ADrawRendersTheLinePairsThenTheGreySphere)
{
    Provider p(true);
    ZoneViewer v;
    v.setContentViewProvider(p.vp);
    RecordingRenderer r;
    // Hidden: nothing at all.
    v.drawWith(&r);
    EXPECT_TRUE(r.shapes.empty());
    EXPECT_TRUE(r.primitives.empty());

    v.setVisible(true);
    v.setPosition(Triple(1, 2, 3));
    v.drawWith(&r);  // no vertices: only the sphere
    EXPECT_TRUE(r.primitives.empty());
    EXPECT_EQ(r.shapes, (std::vector<std::string>{"transform 1,2,3 identity s1", "sphere 0,0,0 r0.5 10 10"}));

    ZoneWallVertex* w = v.vertexList();
    w[0] = {0, 0, 0, 0xFF00FF00u};
    w[1] = {1, 0, 0, 0xFF00FF00u};
    w[2] = {1, 1, 0, 0xFF112233u};
    w[3] = {0, 1, 0, 0xFF112233u};
    v.setVertexCount(4);
    r.shapes.clear();
    v.drawWith(&r);
    EXPECT_EQ(v.indexCount(), 8u);
    ASSERT_EQ(r.primitives.size(), 4u);
    const struct
    {
        Triple a, b;
        u8 red, green, blue;
    } lines[4] = {{Triple(0, 0, 0), Triple(1, 0, 0), 0, 255, 0},
                  {Triple(1, 0, 0), Triple(1, 1, 0), 0, 255, 0},
                  {Triple(1, 1, 0), Triple(0, 1, 0), 0x11, 0x22, 0x33},
                  {Triple(0, 1, 0), Triple(0, 0, 0), 0x11, 0x22, 0x33}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RecordingRenderer::Primitive& l = r.primitives[i];
        EXPECT_EQ(l.kind, 'l');
        EXPECT_EQ(l.points[0].x(), lines[i].a.x());
        EXPECT_EQ(l.points[0].y(), lines[i].a.y());
        EXPECT_EQ(l.points[1].x(), lines[i].b.x());
        EXPECT_EQ(l.points[1].y(), lines[i].b.y());
        EXPECT_EQ(l.red, lines[i].red);
        EXPECT_EQ(l.green, lines[i].green);
        EXPECT_EQ(l.blue, lines[i].blue);
        EXPECT_FLOAT_EQ(l.lineWidth, 3.0f);
    }
    EXPECT_EQ(r.shapes.back(), "sphere 0,0,0 r0.5 10 10");
    EXPECT_EQ(r.red, 136);
    // 320 vertices (10 points, 32 rings): 640 indices.
    v.setVertexCount(320);
    v.drawWith(&r);
    EXPECT_EQ(v.indexCount(), 640u);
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
// starts operating the viewer is attached (its lists made, its helper drawing the zone's face), and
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

class ZoneViewerGl : public ZoneFixture
{
protected:
    // A displayed square zone of about 10 m a side and 20 m high whose position lies 8 m in front
    // of its polygon, its wall written by the zone into the viewer and drawn with the position 45 m
    // in front of the camera (dy moves it up): the grey sphere stands before the wall.
    std::vector<u8> DrawWall(std::string* why, double dy = 0.0)
    {
        Provider p(true);
        Zone* zone = man_.newZone();
        ZoneViewer viewer;
        viewer.setContentViewProvider(p.vp);
        zone->setViewer(&viewer);
        zone->setDoid(5);
        zone->setDiraType(2);
        zone->setRunMode(RunModeOperating);
        ZoneDaspCommon c = Square(600);
        c.pos.zPos = 8.0;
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
        std::vector<u8> picture;
        RenReferenceRig gl;
        *why = gl.open(W, H);
        if (why->empty()) {
            RenderSystem* system = gl.system();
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
            RenFlushReleasedBuffers();
        }
        ZoneDisplay() = ZoneDisplaySwitches();
        zone->setViewer(nullptr);
        man_.deleteZone(zone);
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

TEST_F(ZoneViewerGl, ADisplayedZonesWallWithItsGreySphere)
{
    std::string why;
    const std::vector<u8> window = DrawWall(&why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/zone-wall.png");
    // The rings' greens: ring 0 at full green, the middle ones darker; the sphere grey.
    int bright = 0, grey = 0;
    for (size_t i = 0; i < window.size(); i += 4) {
        bright += window[i + 1] == 255;
        grey += window[i] == 136 && window[i + 1] == 136 && window[i + 2] == 136;
    }
    EXPECT_GT(bright, 10);
    EXPECT_GT(grey, 0);
    const std::string golden = CompareWithGolden(window, W, H, "zone-wall");
    EXPECT_TRUE(golden.empty()) << golden;
}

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
    EXPECT_FALSE(CompareWithGolden(raised, W, H, "zone-wall").empty());
}

}  // namespace
