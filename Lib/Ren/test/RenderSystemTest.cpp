// The render system over a recording core: frame phases and listeners, the op-state cache, the
// camera and projection with the view volume, fog, colour depth and the bounded stacks.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Os/OsClock.h"
#include "Ren/RenderSystem.h"
#include "Ren/TwodRenderer.h"
#include "ZamtaCore/StringId.h"

#include "RecordingRenderCore.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Logs "draw <name>" into the core's call list.
class NamedOp final : public RenOp
{
public:
    explicit NamedOp(const char* n) : name(n) {}
    void draw(PixRenderCore*) override { core->log(std::string("draw ") + name); }
    const char* name;
    RecordingRenderCore* core = nullptr;
};

class PhaseListener final : public PixRenFrameListener
{
public:
    PhaseListener(RecordingRenderCore* c, const char* n) : core(c), name(n) {}
    void onRenderPhase(u32 phase) override { core->log(std::string("phase ") + name + " " + std::to_string(phase)); }
    RecordingRenderCore* core;
    const char* name;
};

class FixedCamera final : public PixRenCameraSource
{
public:
    explicit FixedCamera(Triple p) : position(p) {}
    void getCamera(Triple* p, FastOri* o) override
    {
        *p = position;
        *o = FastOri::identity();
    }
    Triple position;
};

class RenderSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        control = NewRenderSystem();
        control->setEnvironment(env);
        system = static_cast<RenderSystem*>(control->renderSystem());
        system->setPlatform(&platform);
        system->setViewport(0, 0, 640, 480);
    }
    void TearDown() override
    {
        control->deleteMe();
        henv->deleteMe();
    }
    void start() { control->setRunMode(RunModeOperating); }

    NamedOp* op(const char* name, u8 flags = 0, u32 color = 0xFFFFFFFF)
    {
        auto* o = new (core.sorter.allocate(sizeof(NamedOp))) NamedOp(name);
        o->core = &core;
        o->flags = flags;
        o->color = color;
        return o;
    }
    // The calls from the first line equal to from (exclusive) to the first equal to to (exclusive).
    std::vector<std::string> between(const std::string& from, const std::string& to)
    {
        auto a = std::find(core.calls.begin(), core.calls.end(), from);
        auto b = std::find(a == core.calls.end() ? a : a + 1, core.calls.end(), to);
        if (a == core.calls.end())
            return {};
        return std::vector<std::string>(a + 1, b);
    }
    bool has(const std::string& line)
    {
        return std::find(core.calls.begin(), core.calls.end(), line) != core.calls.end();
    }

    RecordingRenderCore core;
    RecordingPlatform platform{&core};
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    PixRenderSystemControl* control = nullptr;
    RenderSystem* system = nullptr;
};

const std::vector<std::string> kReset = {
    "loadIdentityModelView", "setColor FFFFFFFF",   "setTexture 1 none",     "setTexture 0 none",
    "setTextureEnvMode 0 0", "setCullBackFaces 0", "setLightingMode 0",     "clearTextureTransform",
};

TEST_F(RenderSystemTest, EndFrameRunsThePassesInOrderWithListeners)
{
    start();
    PhaseListener all(&core, "a");
    PhaseListener never(&core, "never");
    PhaseListener late(&core, "late");
    system->view()->addFrameListener(&all, 0xF);
    system->view()->addFrameListener(&never, 0);
    system->view()->addFrameListener(&late, RenPhaseAfterOverlay);
    system->view()->addFrameListener(&late, RenPhaseAfterOverlay);
    PhaseListener absent(&core, "absent");
    system->view()->removeFrameListener(&absent);

    ASSERT_TRUE(system->beginFrame());
    core.sorter.addGrouped(op("grouped"));
    core.sorter.addSorted(op("sorted"));
    core.sorter.addOverlay(op("overlay"));
    core.calls.clear();
    system->endFrame();

    std::vector<std::string> expected = {"phase a 1", "setDepthMode 3"};
    expected.insert(expected.end(), kReset.begin(), kReset.end());
    expected.insert(expected.end(), {"setTexture 0 none", "draw grouped", "setModelTransform",
                                     "phase a 2", "setDepthMode 2"});
    expected.insert(expected.end(), kReset.begin(), kReset.end());
    expected.insert(expected.end(), {"setTexture 0 none", "draw sorted", "setModelTransform",
                                     "phase a 4", "setOrthographicRect 0 1 0.75 0 -1 1", "setDepthMode 0",
                                     "setLightingMode 0", "enableFog 0"});
    expected.insert(expected.end(), kReset.begin(), kReset.end());
    expected.insert(expected.end(), {"setTexture 0 none", "draw overlay", "setModelTransform",
                                     "phase a 8", "phase late 8", "phase late 8", "endFrame"});
    EXPECT_EQ(expected, core.calls);
    EXPECT_FALSE(system->inFrame());
    EXPECT_GE(system->lastRenderSeconds(), 0.0);

    system->view()->removeFrameListener(&late);
    ASSERT_TRUE(system->beginFrame());
    core.calls.clear();
    system->endFrame();
    EXPECT_EQ(1, std::count(core.calls.begin(), core.calls.end(), "phase late 8"));
}

TEST_F(RenderSystemTest, AbortFrameDrawsNothingAndTheNextFrameDiscardsTheQueue)
{
    start();
    PhaseListener all(&core, "a");
    system->view()->addFrameListener(&all, 0xF);
    ASSERT_TRUE(system->beginFrame());
    EXPECT_TRUE(system->inFrame());
    core.sorter.addSorted(op("stale"));
    core.calls.clear();
    system->abortFrame();
    EXPECT_EQ(std::vector<std::string>{"abortFrame"}, core.calls);
    EXPECT_FALSE(system->inFrame());

    ASSERT_TRUE(system->beginFrame());
    EXPECT_EQ(nullptr, core.sorter.sortedOps());
    system->endFrame();
    EXPECT_FALSE(has("draw stale"));
}

TEST_F(RenderSystemTest, RefusedBeginStartsNoFrame)
{
    start();
    core.beginAnswer = false;
    const u32 frames = RenderSystem::frameCount();
    EXPECT_FALSE(system->beginFrame());
    EXPECT_FALSE(system->inFrame());
    EXPECT_EQ(frames, RenderSystem::frameCount());
    EXPECT_FALSE(has("loadIdentityModelView"));

    core.targetAnswer = 1;
    EXPECT_EQ(1, system->beginFrameToTarget(nullptr, RenReadbackDepth, false));
    EXPECT_TRUE(has("beginFrameToTarget 1 0"));
    EXPECT_FALSE(system->inFrame());
    core.targetAnswer = 0;
    EXPECT_EQ(0, system->beginFrameToTarget(nullptr, RenReadbackColor, true));
    EXPECT_TRUE(system->inFrame());
    EXPECT_EQ(frames + 1, RenderSystem::frameCount());
}

TEST_F(RenderSystemTest, OpFlagsSelectBlendModesAndCacheState)
{
    struct Case
    {
        u8 flags;
        int blend;
    };
    const Case cases[] = {{0x28, 5}, {0x08, 2}, {0x0A, 2}, {0x04, 3}, {0x24, 3}, {0x20, 4}, {0x02, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << int(c.flags));
        start();
        ASSERT_TRUE(system->beginFrame());
        core.sorter.addOverlay(op("x", c.flags));
        core.calls.clear();
        system->endFrame();
        const std::string expected = "setBlendMode " + std::to_string(c.blend) + ((c.flags & 2) != 0 ? " 1" : " 0");
        EXPECT_TRUE(has(expected)) << expected;
    }
}

TEST_F(RenderSystemTest, EqualOpsReissueOnlyTextureAndOwnStateForcesAFullReissue)
{
    start();
    ASSERT_TRUE(system->beginFrame());
    NamedOp* a = op("a", 0x11, 0xFF0000FF);
    NamedOp* b = op("b", 0x11, 0xFF0000FF);
    NamedOp* own = op("own", 0x40, 0x12345678);
    NamedOp* c = op("c", 0x11, 0xFF0000FF);
    NamedOp* d = op("d", 0x91, 0xFF0000FF);
    d->textureTransform[0] = 2.0f;
    a->sortKey = 1;
    b->sortKey = 2;
    own->sortKey = 3;
    c->sortKey = 4;
    d->sortKey = 5;
    for (NamedOp* o : {a, b, own, c, d})
        core.sorter.addOverlay(o);
    system->endFrame();

    EXPECT_EQ((std::vector<std::string>{"setTexture 0 none"}), between("draw a", "draw b"));
    EXPECT_EQ((std::vector<std::string>{}), between("draw b", "draw own"));
    EXPECT_EQ((std::vector<std::string>{"setTexture 1 none", "setTextureEnvMode 0 0", "setTexture 0 none",
                                        "setColor FF0000FF", "setBlendMode 1 0", "setCullBackFaces 1",
                                        "setLightingMode 1", "clearTextureTransform"}),
              between("draw own", "draw c"));
    EXPECT_EQ((std::vector<std::string>{"setTexture 0 none", "setLightingMode 1", "setTextureTransform 2 1 0 0"}),
              between("draw c", "draw d"));
}

TEST_F(RenderSystemTest, CameraSourcesSupplyTheCameraAndTheStackIsBounded)
{
    start();
    const Triple set(5, 6, 7);
    system->view()->setCamera(&set, &FastOri::identity());
    ASSERT_TRUE(system->beginFrame());
    EXPECT_EQ(5, core.cameraPosition.x());
    system->endFrame();

    FixedCamera one(Triple(1, 0, 0)), two(Triple(2, 0, 0)), three(Triple(3, 0, 0)), four(Triple(4, 0, 0));
    TestLogCapture log(u"Graphics");
    system->pushCameraSource(&one);
    system->pushCameraSource(&two);
    system->pushCameraSource(&three);
    EXPECT_TRUE(log.lines.empty());
    system->pushCameraSource(&four);
    EXPECT_EQ(1u, log.lines.size());
    ASSERT_TRUE(system->beginFrame());
    EXPECT_EQ(3, core.cameraPosition.x());
    EXPECT_EQ(-3, system->viewTranslation().x());
    system->endFrame();
    system->popCameraSource();
    system->popCameraSource();
    system->popCameraSource();
    system->popCameraSource();  // empty: nothing
    system->pushCameraSource(&two);
    ASSERT_TRUE(system->beginFrame());
    EXPECT_EQ(2, core.cameraPosition.x());
    system->endFrame();
}

TEST_F(RenderSystemTest, StateSlotsAreBoundedPerFrame)
{
    start();
    ASSERT_TRUE(system->beginFrame());
    TestLogCapture log(u"Graphics");
    std::vector<RenStateSlot*> slots;
    for (int i = 0; i < RenStateSlotCapacity; ++i)
        slots.push_back(system->pushStateSlot());
    EXPECT_TRUE(std::none_of(slots.begin(), slots.end(), [](RenStateSlot* s) { return s == nullptr; }));
    EXPECT_EQ(nullptr, system->pushStateSlot());
    EXPECT_EQ(1u, log.lines.size());
    system->popStateSlot(slots.back());
    EXPECT_EQ(slots.back(), system->pushStateSlot());
    system->endFrame();
    ASSERT_TRUE(system->beginFrame());
    EXPECT_EQ(slots.front(), system->pushStateSlot());
}

TEST_F(RenderSystemTest, FieldOfViewNinetyAtFourByThree)
{
    system->view()->setFieldOfView(90);
    const double vertical = 2.0 * std::atan(0.75) * 180.0 / 3.14159265358979323846;
    EXPECT_NEAR(73.7398, vertical, 1e-4);
    EXPECT_NEAR(vertical, core.lastVerticalFov, 1e-4);
    EXPECT_FLOAT_EQ(4.0f / 3.0f, core.lastAspect);
    RenViewVolume volume;
    system->view()->getViewVolume(&volume);
    EXPECT_TRUE(volume.perspective);
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(-h, volume.sideNormals[0].x(), 1e-9);
    EXPECT_NEAR(0, volume.sideNormals[0].y(), 1e-9);
    EXPECT_NEAR(h, volume.sideNormals[0].z(), 1e-9);
    EXPECT_NEAR(h, volume.sideNormals[1].x(), 1e-9);
    EXPECT_NEAR(h, volume.sideNormals[1].z(), 1e-9);
    const double half = vertical / 2 * 3.14159265358979323846 / 180;
    EXPECT_NEAR(std::cos(half), volume.sideNormals[2].y(), 1e-6);
    EXPECT_NEAR(std::sin(half), volume.sideNormals[2].z(), 1e-6);
    EXPECT_NEAR(-std::cos(half), volume.sideNormals[3].y(), 1e-6);
    EXPECT_NEAR(std::sin(half), volume.sideNormals[3].z(), 1e-6);

    // Culling with it: ahead visible, behind the left plane not, touching the plane visible.
    const Triple ahead(0, 0, -10);
    EXPECT_TRUE(system->isSphereVisible(&ahead, 1.0));
    const Triple left(-20, 0, -10);
    EXPECT_FALSE(system->isSphereVisible(&left, 1.0));
    EXPECT_TRUE(system->isSphereVisible(&left, 10.0 / std::sqrt(2.0) * 1.0 + 0.1));
}

TEST_F(RenderSystemTest, OrthographicFourByTwoRotatesTheNormalsWithTheCamera)
{
    FastOri turn;
    turn.x = 0.0f;
    turn.y = static_cast<float>(std::sqrt(0.5));  // 90 degrees about y
    turn.z = 0.0f;
    turn.w = static_cast<float>(std::sqrt(0.5));
    const Triple position(1, 2, 3);
    system->view()->setCamera(&position, &turn);
    system->view()->setOrthographic(4, 2);
    EXPECT_TRUE(has("setOrthographic 4 2 1 1000"));
    double fov = -1;
    system->view()->getFieldOfView(&fov);
    EXPECT_EQ(0.0, fov);
    RenViewVolume volume;
    system->view()->getViewVolume(&volume);
    EXPECT_FALSE(volume.perspective);
    EXPECT_EQ(4.0, volume.orthoWidth);
    const Triple locals[4] = {Triple(-1, 0, 0), Triple(1, 0, 0), Triple(0, 1, 0), Triple(0, -1, 0)};
    for (int i = 0; i < 4; ++i) {
        Triple expected;
        FastOri::apply(locals[i], turn, &expected);
        EXPECT_NEAR(expected.x(), volume.sideNormals[i].x(), 1e-6) << i;
        EXPECT_NEAR(expected.y(), volume.sideNormals[i].y(), 1e-6) << i;
        EXPECT_NEAR(expected.z(), volume.sideNormals[i].z(), 1e-6) << i;
    }
    // The left normal (-1, 0, 0) turned 90 degrees about y points along +z.
    EXPECT_NEAR(1.0, volume.sideNormals[0].z(), 1e-6);

    system->view()->setOrthographicWidth(10);
    EXPECT_TRUE(has("setOrthographic 10 1.33333 1 1000"));
}

TEST(ViewFrustumTouchesSphere, OrthographicUsesTheRayAlongTheFront)
{
    RenViewVolume volume;
    volume.perspective = false;
    volume.orthoWidth = 2.0;
    volume.position = Triple(0, 0, 0);
    volume.front = Triple(0, 0, -1);
    EXPECT_TRUE(ViewFrustumTouchesSphere(Triple(0, 0, -50), 0.5, volume));
    EXPECT_TRUE(ViewFrustumTouchesSphere(Triple(2.4, 0, -50), 0.5, volume));
    EXPECT_FALSE(ViewFrustumTouchesSphere(Triple(2.6, 0, -50), 0.5, volume));
}

// Each side plane alone rejects a sphere beyond it; a sphere touching a plane or inside all four
// is kept. The planes are the unit normals of a volume at (10, 20, 30) turned so that no two share
// a component pattern: left (-0.6, 0, 0.8), right (0.6, 0, 0.8), top (0, 0.8, 0.6), bottom
// (0, -0.8, 0.6); the signed distance of centre c is (c - position) . n, outside when above r.
TEST(ViewFrustumTouchesSphere, EachSidePlaneAloneRejectsASphereBeyondIt)
{
    RenViewVolume volume;
    volume.position = Triple(10, 20, 30);
    volume.sideNormals[0] = Triple(-0.6, 0, 0.8);
    volume.sideNormals[1] = Triple(0.6, 0, 0.8);
    volume.sideNormals[2] = Triple(0, 0.8, 0.6);
    volume.sideNormals[3] = Triple(0, -0.8, 0.6);
    struct Case
    {
        const char* what;
        Triple offset;
        double radius;
        bool touches;
    };
    const Case cases[] = {
        // Ahead along -z: distances -8, -8, -6, -6.
        {"ahead, inside all four", Triple(0, 0, -10), 1.0, true},
        // (-20, 0, -10): left 12 - 8 = 4 > 1, right -12 - 8 = -20, top and bottom -6.
        {"beyond the left plane", Triple(-20, 0, -10), 1.0, false},
        {"beyond the right plane", Triple(20, 0, -10), 1.0, false},
        // (0, 20, -10): top 16 - 6 = 10, bottom -16 - 6 = -22.
        {"beyond the top plane", Triple(0, 20, -10), 1.0, false},
        {"beyond the bottom plane", Triple(0, -20, -10), 1.0, false},
        // (-20, 0, -10) with radius 4: left distance exactly 4, touching.
        {"touching the left plane", Triple(-20, 0, -10), 4.0, true},
        {"touching the bottom plane", Triple(0, -20, -10), 10.0, true},
        // Behind the eye at (0, 0, 10): left and right 8, top and bottom 6.
        {"behind the eye", Triple(0, 0, 10), 5.0, false},
    };
    for (const Case& c : cases) {
        const Triple centre(10 + c.offset.x(), 20 + c.offset.y(), 30 + c.offset.z());
        EXPECT_EQ(c.touches, ViewFrustumTouchesSphere(centre, c.radius, volume)) << c.what;
        EXPECT_EQ(c.touches, RenSphereCuller(volume).touches(centre, c.radius)) << c.what;
    }
}

TEST_F(RenderSystemTest, FogIsRefusedOnlyWhenNoFogIsOne)
{
    struct Case
    {
        bool set;
        u64 value;
        bool fogOn;
    };
    const Case cases[] = {{false, 0, true}, {true, 0, true}, {true, 1, false}, {true, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " " << c.value);
        PoxHashingEnvironment* e = NewHashingEnvironment();
        if (c.set)
            e->environment()->setIntegerVariable(GetStringId(u"noFog"), c.value, true);
        RecordingRenderCore recording;
        RecordingPlatform fake(&recording);
        PixRenderSystemControl* other = NewRenderSystem();
        other->setEnvironment(e->environment());
        other->renderSystem()->setPlatform(&fake);
        other->setRunMode(RunModeOperating);
        static_cast<RenderSystem*>(other->renderSystem())->setFogEnabled(true);
        EXPECT_EQ(c.fogOn, recording.fog);
        EXPECT_EQ(static_cast<RenderSystem*>(other->renderSystem())->twodRenderer(),
                  e->environment()->variable(GetStringId(u"twodRenderer")));
        other->deleteMe();
        e->deleteMe();
    }
}

TEST_F(RenderSystemTest, ForwardsToTheCore)
{
    start();
    PixRenView* view = system->view();
    view->setFogColor(0x12, 0x34, 0x56);
    view->clearColor(0);
    view->clearColorAndDepth(0xABCDEF);
    view->clearDepth();
    LightDesc light;
    view->setLight(3, &light);
    system->pushViewport(24);
    system->restoreViewPort();
    system->setFillMode(2);
    system->present();
    EXPECT_EQ((std::vector<std::string>{"setFogColorRgb 123456", "clearColor 0", "clearColorAndDepth ABCDEF",
                                        "clearDepth", "setLight 3 0", "pushViewport 24", "restoreViewPort",
                                        "setFillMode 2", "swapBuffers"}),
              std::vector<std::string>(core.calls.end() - 9, core.calls.end()));
    EXPECT_EQ(8, view->maxLights());
    EXPECT_NE(nullptr, core.vbufFactory);
    EXPECT_EQ(core.vbufFactory, system->vbufFactory());
    EXPECT_EQ(&core, control->renderCore());
}

// The process's presents are counted, and the time the first one's swap ended is kept.
TEST_F(RenderSystemTest, PresentsAreCountedAndTheFirstOnesTimeKept)
{
    start();
    const u32 before = RenderSystem::presentCount();
    system->present();
    EXPECT_EQ(RenderSystem::presentCount(), before + 1);
    const double first = RenderSystem::firstPresentTime();
    EXPECT_GT(first, 0.0);
    EXPECT_LE(first, OsMonotonicSeconds());
    system->present();
    EXPECT_EQ(RenderSystem::presentCount(), before + 2);
    EXPECT_EQ(RenderSystem::firstPresentTime(), first);
}

TEST_F(RenderSystemTest, ColorDepthBits)
{
    const int cases[][2] = {{15, 16}, {16, 16}, {24, 32}, {32, 32}};
    for (const auto& c : cases) {
        platform.bits = c[0];
        core.platformAnswer = &platform;
        EXPECT_EQ(c[1], system->colorDepthBits()) << c[0];
    }
}

}  // namespace
