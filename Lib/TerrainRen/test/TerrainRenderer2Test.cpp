// The terrain renderer as the viewer drives it: start and stop, the database's change
// notifications, prepare until the terrain settles, and frames on Mesa's llvmpipe.
#include "TerrainRen/TerrainRenderer2.h"
#include "TerrainRen/TerrainGlWater.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Gra/Graster.h"
#include "Material/PixMaterialFactory.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"
#include "Ren/PixRenderer.h"
#include "Ren/PixMaterial.h"
#include "Tex/PixTexAsset.h"
#include "Viewer/Viewer1.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"

#include "DdsTestImage.h"
#include "GlReferenceEvaluator.h"
#include "GoldenImage.h"
#include "MemFileSystem.h"
#include "PeerSkip.h"
#include "PhysEnvDouble.h"
#include "RenReferenceRig.h"
#include "RecordingWeatherRenderer.h"
#include "SomLoadRig.h"
#include "SteppedPresence.h"
#include "TerrainRenTestDb.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class ListenedDb final : public TerrainRenTestDb
{
public:
    void addListener(PixTerrainChangeListener* l) override { added.push_back(l); }
    void removeListener(PixTerrainChangeListener* l) override { removed.push_back(l); }
    std::vector<PixTerrainChangeListener*> added;
    std::vector<PixTerrainChangeListener*> removed;
};

// A clock that moves 1/1024 s at each reading, so every building step costs time.
class TickingClock final : public PiTimeClock
{
public:
    double time() override { return now += 1.0 / 1024; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    double now = 1000;
};

struct EnvHolder
{
    EnvHolder() : store(NewHashingEnvironment()) { env()->setVariable(GetStringId(PhysEnvEnvName), &physEnv); }
    ~EnvHolder() { store->deleteMe(); }
    PixEnvironment* env() { return store->environment(); }
    PoxHashingEnvironment* store;
    PhysEnvDouble physEnv;
};

// The view state of a camera at height above the sphere over face 0's centre (on the z axis).
ViewerViewParams ViewAbove(double aboveSphere)
{
    ViewerViewParams v;
    EarthCubeFaceToWorld(CubeFacePoint{0, 1 << 29, 1 << 29}, aboveSphere, &v.position);
    v.lookAt = Triple(v.position.x(), v.position.y(), v.position.z() - 5);
    v.nearClipDistance = 0.5;
    return v;
}

TEST(TerrainRenderer2Test, StopWithoutStartOnlyRemovesTheDatabaseListener)
{
    ListenedDb db;
    EnvHolder env;
    TerrainRenderer2 r(nullptr);
    r.setTerrainDb(&db);
    r.setEnvironment(env.env());
    r.stopOperating();
    EXPECT_TRUE(db.added.empty());
    ASSERT_EQ(db.removed.size(), 1u);
    EXPECT_EQ(db.removed[0], static_cast<PixTerrainChangeListener*>(&r));
    EXPECT_TRUE(env.physEnv.listeners.empty());
    EXPECT_FALSE(r.started());
}

TEST(TerrainRenderer2Test, StartRegistersEverywhereAndStopUndoesIt)
{
    ListenedDb db;
    EnvHolder env;
    env.physEnv.steps = 3;
    PixTerrainRenderer* face = NewTerrainRenderer2(nullptr);
    ASSERT_NE(face, nullptr);
    face->setTerrainDb(&db);
    face->setEnvironment(env.env());
    face->setWaterOn(0);
    face->startOperating();
    auto* r = static_cast<TerrainRenderer2*>(face);
    ASSERT_TRUE(r->started());
    // The renderer and its atmosphere listen to the physical environment, each told at once.
    EXPECT_EQ(env.physEnv.listeners.size(), 2u);
    ASSERT_EQ(db.added.size(), 1u);
    EXPECT_EQ(db.added[0], static_cast<PixTerrainChangeListener*>(r));
    ASSERT_NE(r->atmosphere(), nullptr);
    EXPECT_EQ(env.env()->variable(GetStringId(u"AtmosphereRenderer")), r->atmosphere());
    EXPECT_EQ(r->atmosphere()->runMode(), RunModeOperating);
    // The water set-up turns the water on; the sun's blend from white over three steps has begun.
    EXPECT_EQ(r->waterOn(), 1);
    EXPECT_EQ(r->sunIntensity().blender().remaining, 3);
    EXPECT_EQ(r->store()->textureSize(), 64);  // no knob manager: 64 texels
    EXPECT_EQ(r->store()->freeCount(0), 8);

    face->stopOperating();
    EXPECT_FALSE(r->started());
    EXPECT_TRUE(env.physEnv.listeners.empty());
    ASSERT_EQ(db.removed.size(), 1u);
    EXPECT_EQ(env.env()->variable(GetStringId(u"AtmosphereRenderer")), nullptr);
    EXPECT_EQ(r->atmosphere(), nullptr);
    delete face->drawable();
}

// Prepare builds with 0.015 s a call; while building it answers that the terrain is still settling,
// then false once nothing is left. 5 m above the ground (100 m above the sphere) levels 11 to 21
// are drawn.
TEST(TerrainRenderer2Test, PrepareBuildsUntilTheTerrainSettles)
{
    ListenedDb db;
    EnvHolder env;
    TickingClock clock;
    TerrainRenderer2 r(&clock);
    r.setTerrainDb(&db);
    r.setEnvironment(env.env());
    r.startOperating();
    TerrainRenTestDb::flat = true;  // ground at 100 above the sphere
    const ViewerViewParams view = ViewAbove(105);
    EXPECT_TRUE(r.prepare(view));
    int calls = 1;
    while (r.prepare(view) && calls < 10000)
        ++calls;
    TerrainRenTestDb::flat = false;
    EXPECT_GT(calls, 10);  // 1/1024 s a reading: a call builds only a few blocks
    EXPECT_LT(calls, 10000);
    EXPECT_EQ(r.store()->minLevel(), 11);
    EXPECT_EQ(r.store()->maxLevel(), 22);
    EXPECT_GT(r.store()->loadedCount(21), 0);  // built down to the finest level
    r.stopOperating();
}

// A sky dome whose file is missing, or is not a model, never loads: prepare still answers with the
// building alone, so the terrain settles (and the viewer can lift its veil) once it is built. The
// model manager reads from a memory file system, as the program's does from its resources.
TEST(TerrainRenderer2Test, AnUnusableSkyDomeFileStillLetsTheTerrainSettle)
{
    struct Case
    {
        const char* name;
        const char* file;  // null: no file
    };
    for (const Case c : {Case{"missing", nullptr}, Case{"not a model", "these bytes are not a model"}}) {
        ListenedDb db;
        SomLoadRig models;
        if (c.file != nullptr)
            models.files.putFile(u"/Resources/Terrain/skydome.model", c.file);
        PhysEnvDouble physEnv;
        physEnv.skyDome = GetStringId(u"Terrain/skydome.model");
        models.env->setVariable(GetStringId(PhysEnvEnvName), &physEnv);
        TickingClock clock;
        TerrainRenderer2 r(&clock);
        r.setTerrainDb(&db);
        r.setEnvironment(models.env);
        r.startOperating();
        ASSERT_NE(r.atmosphere()->skyDome(), nullptr) << c.name;
        TerrainRenTestDb::flat = true;
        const ViewerViewParams view = ViewAbove(105);
        EXPECT_TRUE(r.prepare(view)) << c.name;  // the terrain itself is still to be built
        int calls = 1;
        while (r.prepare(view) && calls < 10000) {
            models.settle();
            ++calls;
        }
        TerrainRenTestDb::flat = false;
        EXPECT_LT(calls, 10000) << c.name;
        EXPECT_FALSE(r.atmosphere()->skyDomeLoaded()) << c.name;
        EXPECT_FALSE(r.store()->busy() && r.store()->maxLevel() - r.store()->lowestChangedLevel() > 2) << c.name;
        EXPECT_GT(r.store()->loadedCount(21), 0) << c.name;
        r.stopOperating();
    }
}

TEST(TerrainRenderer2Test, DatabaseChangesReleaseOrDirtyTheBlocks)
{
    ListenedDb db;
    EnvHolder env;
    VirtualClock clock;
    TerrainRenderer2 r(&clock);
    r.setTerrainDb(&db);
    r.setEnvironment(env.env());
    r.startOperating();
    const ViewerViewParams view = ViewAbove(25000);
    for (int i = 0; i < 100 && r.prepare(view); ++i) {
    }
    TerrainBlockStore* s = r.store();
    ASSERT_NE(s->root(0), nullptr);
    EXPECT_FALSE(s->busy());

    r.onTerrainTexturesReset(&db);
    for (int level = 0; level < TerrainRenderLevels; ++level)
        for (const TerrainRenderBlock* b : s->levelBlocks(level))
            EXPECT_TRUE(b->textureDirty);

    r.onTerrainReset(&db);
    for (int level = 0; level < TerrainRenderLevels; ++level)
        EXPECT_EQ(s->freeCount(level), TerrainBlocksPerLevel) << level;
    EXPECT_TRUE(s->busy());
    r.prepare(view);
    EXPECT_NE(s->root(0), nullptr);  // built again

    // releaseAll on the drawable is the same reset.
    r.releaseAll();
    EXPECT_EQ(s->root(0), nullptr);
    r.stopOperating();
}

// Frames on llvmpipe through the renderer object itself, the render system's view and an
// immediate renderer, after prepare has settled the terrain.
constexpr int W = 96;
constexpr int H = 64;

struct Frame
{
    std::vector<u8> picture;
    bool colourStreams = false;
    double farPlane = 0;
    bool waterLoaded = false;
    int waterVertices = 0;
    int paintsWithWater = 0;
    int paintsWithoutWater = 0;
    int largestPaint = 0;
    int textureSize = 0;
};

// A camera aboveSphere over face 0's centre looking along +y tilted down by tiltDown degrees.
// Answers every file texture with one made from a solid red raster (the haze's stand-in).
class RedTextures final : public PixTexAssetManager
{
public:
    explicit RedTextures(PixTexAssetManager* real) : real_(real), texels_(128 * 128 * 4, 0)
    {
        for (size_t i = 0; i < texels_.size(); i += 4) {
            texels_[i] = 255;
            texels_[i + 3] = 255;
        }
    }
    PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings* settings) override
    {
        requested.push_back(name);
        GrasterDesc source;
        source.width = source.height = 128;
        source.setFormat(GraFormatRgba);
        source.stride = 128 * 4;
        source.data = texels_.data();
        return real_->provideTexAsset(&source, settings);
    }
    PixRenTexture* movieTexture(const StringId&) override { return nullptr; }
    bool movieReady(PixRenTexture*) override { return true; }
    PixTexAsset* provideTexAsset(const TexProvideRequest& r) override { return real_->provideTexAsset(r); }
    PixTexAsset* provideTexAsset(const GrasterDesc* s, const TexSettings* t) override { return real_->provideTexAsset(s, t); }
    const TexSettings* presetSettings0() override { return real_->presetSettings0(); }
    const TexSettings* presetSettings1() override { return real_->presetSettings1(); }
    const TexSettings* presetSettings2() override { return real_->presetSettings2(); }
    const TexSettings* presetSettings3() override { return real_->presetSettings3(); }
    const TexSettings* presetSettings4() override { return real_->presetSettings4(); }
    const TexSettings* presetSettings5() override { return real_->presetSettings5(); }
    const TexSettings* presetSettings6() override { return real_->presetSettings6(); }
    const TexSettings* presetSettings7() override { return real_->presetSettings7(); }
    int presetSize() override { return real_->presetSize(); }
    int placeholderSize() override { return real_->placeholderSize(); }

    std::vector<std::u16string> requested;

private:
    PixTexAssetManager* real_;
    std::vector<u8> texels_;
};

struct DrawSetUp
{
    bool coast = false;
    u8 waterOn = 1;
    bool materials = false;
    // The terrain knob (0: no knob manager).
    s32 terrainResolution = 0;
};

Frame DrawWithRenderer(double aboveSphere, double tiltDown, std::string* why, PhysEnvDouble* physEnv = nullptr,
                       bool haze = false, std::vector<std::u16string>* hazeRequests = nullptr,
                       const DrawSetUp& water = {}, PoxWeatherRenderer* weather = nullptr)
{
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return {};
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    EnvHolder env;
    if (physEnv != nullptr)
        env.env()->setVariable(GetStringId(PhysEnvEnvName), physEnv, true);
    else
        env.env()->setVariable(GetStringId(PhysEnvEnvName), nullptr, true);
    SetWeatherRenderer(env.env(), weather);
    PoxPerfKnobManager* knobs = nullptr;
    if (water.terrainResolution != 0) {
        knobs = NewPerfKnobManager();
        knobs->perfKnobManagerController()->setTerrainResolution(water.terrainResolution);
        SetPerfKnobManager(env.env(), knobs->perfKnobManager());
    }
    TerrainRenTestDb db;
    TerrainRenTestDb::flat = true;
    TerrainRenTestDb::coast = water.coast;
    db.checker = true;
    db.checkerLevel = 12;
    Frame frame;
    {
        TerrainTestTextures textures(system->textureFactory());
        // The water's material: a blue DXT1 map under "Resources/terrain/".
        VirtualQueue vq;
        MemFileSystem fs;
        PoxMaterialFactory* materials = nullptr;
        if (water.materials) {
            const std::string blue = {'\x1F', '\x00', '\x1F', '\x00', 0, 0, 0, 0};
            fs.putFile(u"/Resources/terrain/512-blue-waves.dds", DdsTestImage(16, 16, "DXT1", 1, blue));
            materials = NewImpMaterialFactory1();
            materials->setRootPath(u"Resources/");
            materials->setEventQueue(vq.queue());
            materials->setTexAssetManager(textures.manager());
            materials->setRenTextureFactory(system->textureFactory());
            materials->setFileSystem(&fs);
            materials->start();
            SetMaterialFactory(materials, env.env());
        }
        env.env()->setVariable(GetStringId(TerrainTexAssetManagerEnvName), textures.manager());
        RedTextures red(textures.manager());
        VirtualClock clock;
        TerrainRenderer2 r(&clock);
        RenderSettingsBlock context;
        context.vertexBufferFactory = system->vbufFactory();
        if (haze)
            context.textureService = &red;
        r.setTerrainDb(&db);
        r.setEnvironment(env.env());
        r.setView(system->view());
        r.setRenderer(scene);
        r.setRenderContext(context);
        r.startOperating();
        r.setWaterOn(water.waterOn);
        if (materials != nullptr)
            materials->step();

        ViewerViewParams v = ViewAbove(aboveSphere);
        const double angle = (90.0 - tiltDown) * std::numbers::pi / 180.0;
        const FastOri ori(static_cast<float>(std::sin(angle / 2)), 0, 0, static_cast<float>(std::cos(angle / 2)));
        v.orientation = ori;
        v.lookAt = Triple(v.position.x(), v.position.y() + 5 * std::sin(angle), v.position.z() - 5 * std::cos(angle));
        for (int i = 0; i < 10000 && r.prepare(v); ++i) {
        }
        // Two frames: the first ends the sun's blend.
        for (int i = 0; i < 2; ++i) {
            if (!system->beginFrame())
                break;
            system->view()->setCamera(&v.position, &v.orientation);
            system->view()->setFieldOfView(60);
            r.draw(v);
            system->endFrame();
        }
        frame.picture = gl.readWindow();
        frame.colourStreams = r.colourStreams();
        double nearPlane = 0;
        system->view()->getNearFar(&nearPlane, &frame.farPlane);
        for (const TerrainRenTestDb::Paint& p : db.paints) {
            ++(p.water ? frame.paintsWithWater : frame.paintsWithoutWater);
            frame.largestPaint = std::max(frame.largestPaint, p.size);
        }
        frame.textureSize = r.store() != nullptr ? r.store()->textureSize() : 0;
        frame.waterLoaded = r.water() != nullptr && r.water()->material() != nullptr && r.water()->material()->isLoaded();
        frame.waterVertices = r.water() != nullptr ? r.water()->surface().verticesUsed() : 0;
        r.stopOperating();
        if (hazeRequests != nullptr)
            *hazeRequests = red.requested;
        if (materials != nullptr) {
            SetMaterialFactory(nullptr, env.env());
            materials->factory()->destroy();
        }
    }
    TerrainRenTestDb::flat = false;
    TerrainRenTestDb::coast = false;
    scene->deleteMe();
    RenFlushReleasedBuffers();
    if (knobs != nullptr) {
        SetPerfKnobManager(env.env(), nullptr);
        knobs->deleteMe();
    }
    return frame;
}

u32 RgbAt(const std::vector<u8>& p, int x, int y)
{
    const u8* q = &p[(static_cast<size_t>(y) * W + x) * 4];
    return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
}

void CheckGolden(const Frame& frame, const char* name)
{
    ASSERT_EQ(frame.picture.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(frame.picture, W, H, std::string("/tmp/") + name + ".png");
    const std::string golden = CompareWithGolden(frame.picture, W, H, name);
    EXPECT_TRUE(golden.empty()) << golden;
}

// 25 km up looking 10 degrees down: the sky's clear colour above the horizon, the checkered ground
// below it, tinted by the sun colour (200, 100, 50 of 255) and fogged towards the horizon.
TEST(TerrainRenderer2Gl, GroundAndSkyFrom25Km)
{
    std::string why;
    PhysEnvDouble physEnv;
    const Frame frame = DrawWithRenderer(25000, 10, &why, &physEnv);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(frame.picture.size(), static_cast<size_t>(W * H * 4));
    EXPECT_EQ(RgbAt(frame.picture, W / 2, 0), 0xB0C0FFu);
    EXPECT_FALSE(frame.colourStreams);
    // The bottom row's middle: the green texel lit by the sun colour, (0, 100, 0), fogged linearly
    // towards (100, 120, 140) from 50 to 900 + 10 (25,000 - 2,000) by eye depth; the ray 30.74
    // degrees down meets the ground (6,000,100 from the centre) 45,810 deep, giving
    // (19.8, 104.0, 27.8) (worked out apart from the code).
    const u32 bottom = RgbAt(frame.picture, W / 2, H - 1);
    EXPECT_NEAR(int(bottom >> 16), 19.8, 2.0);
    EXPECT_NEAR(int((bottom >> 8) & 0xFF), 104.0, 2.0);
    EXPECT_NEAR(int(bottom & 0xFF), 27.8, 2.0);
    // The same sample through the fixed-function reference: the bottom row's centre ray (60
    // degrees across, 96 x 64) from 25,000 above the sphere of 6,000,000 to the ground at 100, its
    // eye depth along the view axis, the texel modulated by the sun colour, then linear fog.
    const double below = std::atan(std::tan(std::numbers::pi / 6) * (H - 1) / W);
    const double down = below + 10 * std::numbers::pi / 180;
    const double eye = 6025000.0, ground = 6000100.0;
    const double along = eye * std::sin(down) -
                         std::sqrt(eye * eye * std::sin(down) * std::sin(down) - (eye * eye - ground * ground));
    const double depth = along * std::cos(below);
    EXPECT_NEAR(depth, 45810, 50);
    const glref::Rgba lit = glref::TexModulate(glref::FromRgb(0xC86432), glref::FromRgb(0x00FF00));
    const glref::Rgba fogged = glref::ApplyFog(lit, glref::LinearFogFactor(-depth, 50, 900 + 10 * (25000 - 2000)),
                                               glref::FromRgb(0x64788C));
    EXPECT_NEAR(int(bottom >> 16), fogged.r * 255, 2.0);
    EXPECT_NEAR(int((bottom >> 8) & 0xFF), fogged.g * 255, 2.0);
    EXPECT_NEAR(int(bottom & 0xFF), fogged.b * 255, 2.0);
    CheckGolden(frame, "renderer-25km");
}

// 200 km up looking along the horizon: space is cleared black above the planet, whose blocks carry
// the space-view shading streams.
TEST(TerrainRenderer2Gl, PlanetAndSpaceFrom200Km)
{
    std::string why;
    PhysEnvDouble physEnv;
    const Frame frame = DrawWithRenderer(200000, 20, &why, &physEnv);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(frame.picture.size(), static_cast<size_t>(W * H * 4));
    EXPECT_EQ(RgbAt(frame.picture, W / 2, 0), 0x000000u);
    EXPECT_TRUE(frame.colourStreams);
    CheckGolden(frame, "renderer-200km");
}

// At 147,500 above the sphere the haze is half opaque: alpha 127 of the haze texture (red here)
// over the planet drawn without it, in every pixel; the texture is asked for by name once.
TEST(TerrainRenderer2Gl, SpaceHazeHalfOpaqueAt147500)
{
    std::string why;
    PhysEnvDouble physEnv;
    std::vector<std::u16string> requests;
    const Frame hazy = DrawWithRenderer(147500, 90, &why, &physEnv, true, &requests);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    const Frame clear = DrawWithRenderer(147500, 90, &why, &physEnv, false);
    ASSERT_EQ(hazy.picture.size(), static_cast<size_t>(W * H * 4));
    ASSERT_EQ(clear.picture.size(), hazy.picture.size());
    EXPECT_EQ(requests, std::vector<std::u16string>{u"terrain/spacehaze.dds"});
    const double alpha = 127.0 / 255.0;
    int checked = 0;
    for (int y = 0; y < H; y += 7) {
        for (int x = 0; x < W; x += 11) {
            const u32 under = RgbAt(clear.picture, x, y);
            const u32 over = RgbAt(hazy.picture, x, y);
            EXPECT_NEAR(int(over >> 16), (1 - alpha) * int(under >> 16) + alpha * 255, 2.0) << x << "," << y;
            EXPECT_NEAR(int((over >> 8) & 0xFF), (1 - alpha) * int((under >> 8) & 0xFF), 2.0) << x << "," << y;
            EXPECT_NEAR(int(over & 0xFF), (1 - alpha) * int(under & 0xFF), 2.0) << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
    CheckGolden(hazy, "renderer-haze-147km");
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS"))
        EXPECT_FALSE(CompareWithGolden(clear.picture, W, H, "renderer-haze-147km").empty());
}

// 300 m above a coast (sea 50 m deep on one side, land 20 m high on the other) looking 30 degrees
// down: with the water on, the sea shows the blue water map blended over the sea floor; with it
// off, the sea floor shows and the texture fill is told the water is off.
TEST(TerrainRenderer2Gl, CoastWithWaterOnAndOff)
{
    std::string why;
    PhysEnvDouble physEnv;
    DrawSetUp on;
    on.coast = true;
    on.materials = true;
    const Frame wet = DrawWithRenderer(300, 30, &why, &physEnv, false, nullptr, on);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    DrawSetUp off = on;
    off.waterOn = 0;
    const Frame dry = DrawWithRenderer(300, 30, &why, &physEnv, false, nullptr, off);
    ASSERT_EQ(wet.picture.size(), static_cast<size_t>(W * H * 4));
    ASSERT_EQ(dry.picture.size(), wet.picture.size());
    EXPECT_TRUE(wet.waterLoaded);
    EXPECT_GT(wet.waterVertices, 0);
    EXPECT_EQ(dry.waterVertices, 0);
    // The texture fill is told the flag either way.
    EXPECT_GT(wet.paintsWithWater, 0);
    EXPECT_EQ(wet.paintsWithoutWater, 0);
    EXPECT_EQ(dry.paintsWithWater, 0);
    EXPECT_GT(dry.paintsWithoutWater, 0);
    CheckGolden(wet, "renderer-coast-water-on");
    CheckGolden(dry, "renderer-coast-water-off");
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS"))
        EXPECT_FALSE(CompareWithGolden(dry.picture, W, H, "renderer-coast-water-on").empty());
}

// One renderer drawn from 25 km, 200 km, 201 km and 25 km again: the colour streams are attached
// when the camera crosses 6,050,000 from the centre upwards, stay attached above and come off
// below; the far plane follows the camera's height ((r - 5,990,000)^1.2 + 10,000 in the first
// pass, then the near pass's threshold of max(4,000, 2 near)).
TEST(TerrainRenderer2Gl, ColourStreamsFollowTheCrossingOf6050000)
{
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    EnvHolder env;
    TerrainRenTestDb db;
    TerrainRenTestDb::flat = true;
    {
        TerrainTestTextures textures(system->textureFactory());
        env.env()->setVariable(GetStringId(TerrainTexAssetManagerEnvName), textures.manager());
        VirtualClock clock;
        TerrainRenderer2 r(&clock);
        RenderSettingsBlock context;
        context.vertexBufferFactory = system->vbufFactory();
        r.setTerrainDb(&db);
        r.setEnvironment(env.env());
        r.setView(system->view());
        r.setRenderer(scene);
        r.setRenderContext(context);
        r.startOperating();
        struct Step
        {
            double height;
            bool streams;
            double farPlane;  // after the frame: the near pass's far threshold
        };
        // The camera is the viewpoint 5 below the eye; near plane 0.0001 (c + 10,000); threshold
        // 2 near above 100, else 4,000 (worked out in Python, apart from the code).
        const Step steps[] = {{25000, false, 4000.0}, {200000, true, 489.17022912072}, {201000, true, 491.95544930119},
                              {25000, false, 4000.0}};
        for (const Step& step : steps) {
            const ViewerViewParams v = ViewAbove(step.height);
            ASSERT_TRUE(system->beginFrame());
            system->view()->setCamera(&v.position, &v.orientation);
            system->view()->setFieldOfView(60);
            r.draw(v);
            system->endFrame();
            EXPECT_EQ(r.colourStreams(), step.streams) << step.height;
            double nearPlane = 0, farPlane = 0;
            system->view()->getNearFar(&nearPlane, &farPlane);
            EXPECT_EQ(nearPlane, 0.5) << step.height;
            EXPECT_NEAR(farPlane, step.farPlane, 1e-6) << step.height;
        }
        r.stopOperating();
    }
    TerrainRenTestDb::flat = false;
    scene->deleteMe();
    RenFlushReleasedBuffers();
}

// A weather whose fog is active fogs the sky first and then replaces the atmosphere's fog over the
// terrain, and it sets the terrain's colour. With its fog starting beyond the ground and the colour
// white, the bottom row's middle is the unfogged green texel, (0, 255, 0), where the atmosphere
// alone gives (19.8, 104.0, 27.8).
TEST(TerrainRenderer2Gl, TheWeatherReplacesTheFogAndColourOfTheTerrain)
{
    std::string why;
    PhysEnvDouble physEnv;
    RecordingWeatherRenderer weather;
    weather.fogActive = true;
    weather.fogRed = 255;
    weather.fogNear = 1e9;
    weather.fogFar = 2e9;
    weather.tint = true;
    weather.tintRed = weather.tintGreen = weather.tintBlue = 255;
    const Frame frame = DrawWithRenderer(25000, 10, &why, &physEnv, false, nullptr, {}, &weather);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(frame.picture.size(), static_cast<size_t>(W * H * 4));
    const u32 bottom = RgbAt(frame.picture, W / 2, H - 1);
    EXPECT_NEAR(int(bottom >> 16), 0, 2);
    EXPECT_NEAR(int((bottom >> 8) & 0xFF), 255, 2);
    EXPECT_NEAR(int(bottom & 0xFF), 0, 2);
    EXPECT_EQ(RgbAt(frame.picture, W / 2, 0), 0xB0C0FFu);
    // Two frames: each asks for the sky's fog, then the terrain's, then the terrain's colour.
    const std::vector<std::string> frameCalls = {"fog sky", "fog terrain", "terrain colour"};
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i)
        expected.insert(expected.end(), frameCalls.begin(), frameCalls.end());
    EXPECT_EQ(weather.calls, expected);
}

// The atmosphere finds the weather at start and lets it change the world's light; without one the
// light is the blended one.
TEST(TerrainRenderer2Test, TheWeatherMayChangeTheWorldsLight)
{
    EnvHolder env;
    RecordingWeatherRenderer weather;
    weather.lightAmbient = 0xFF102030;
    for (PoxWeatherRenderer* w : {static_cast<PoxWeatherRenderer*>(&weather), static_cast<PoxWeatherRenderer*>(nullptr)}) {
        SetWeatherRenderer(env.env(), w);
        AtmosphereRenderer a;
        a.setEnvironment(env.env());
        a.setRunMode(RunModeOperating);
        EXPECT_EQ(a.weatherRenderer(), w);
        const LightDesc* light = a.sunLight();
        ASSERT_NE(light, nullptr);
        // PhysEnvDouble's ambient is packed from its world ambient without the weather.
        if (w != nullptr)
            EXPECT_EQ(light->ambient, 0xFF102030u);
        else
            EXPECT_EQ(light->ambient, a.blend().ambientColor());
        a.setRunMode(RunModeFrozen);
    }
    EXPECT_EQ(weather.calls, std::vector<std::string>{"light"});
}

// While the viewer's veil hides the world, a change of the physical environment is not blended:
// the fog blender's count is -1 at once; with the world shown the change blends over its steps.
TEST(TerrainRenderer2Test, TheViewerSkipsBlendsWhileTheVeilIsUp)
{
    for (bool veil : {true, false}) {
        EnvHolder env;
        env.physEnv.steps = 3;
        VirtualClock clock;
        PixViewerSetup* viewer = NewViewer1(&clock);
        viewer->viewer()->setIgnoringWorld(veil);
        EXPECT_EQ(viewer->viewer()->skipsPhysEnvBlend(), veil);
        SetViewer(env.env(), viewer->viewer());
        AtmosphereRenderer a;
        a.setEnvironment(env.env());
        a.setRunMode(RunModeOperating);
        env.physEnv.fog = {10, 20, 30};
        env.physEnv.notify();
        EXPECT_EQ(a.blend().fogBlender().remaining, veil ? -1 : 3) << veil;
        a.setRunMode(RunModeFrozen);
        SetViewer(env.env(), nullptr);
        viewer->deleteMe();
    }
}

// The pilot's avatar for the viewer's readiness: a shown viewable without a sphere (always
// walked) whose one subviewable, at the presence, has arrived.
class PilotViewable final : public PixViewable
{
public:
    PilotViewable(u64 doid, const Triple& at)
    {
        presence.doid = doid;
        presence.current = at;
        presence.everywhere = true;
        desc.shown = 1;
        sub.centre = at;
        sub.radius = 0.5;
        sub.back = &active;
        active = &sub;
        desc.activeSubviewables = &active;
    }
    void* getInterface(const StringId& name, int index) override
    {
        return name == InterfaceStringId<PiWobPresence>() && index == -1 ? static_cast<PiWobPresence*>(&presence)
                                                                           : nullptr;
    }
    void prerender(const Triple&) override {}
    void render(u8*) override {}
    void onShownNotified() override {}

    SteppedPresence presence;
    ViewableDesc desc;
    ViewerSubviewableDescNode sub;
    ViewerSubviewableDescNode* active = nullptr;
    ViewableDescNode* node = nullptr;
    PixRenSceneContext* context = nullptr;
};

// The viewer behind its veil with the real terrain renderer, on llvmpipe, in a world whose sky
// dome file is missing: its readiness waits on the terrain while the blocks are built, then, with
// the pilot seen, counts its ready frames and lets the veil lift.
TEST(TerrainRenderer2Gl, TheViewersVeilWaitsForTheTerrainThenLiftsWithoutASkyDome)
{
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenderSystem* system = gl.system();
    SomLoadRig models;
    PixEnvironment* env = models.env;
    PhysEnvDouble physEnv;
    physEnv.skyDome = GetStringId(u"Terrain/skydome.model");
    env->setVariable(GetStringId(PhysEnvEnvName), &physEnv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zamta-terrain-veil-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    VirtualQueue knobQueue;
    PoxPerfKnobManager* knobs = NewPerfKnobManager();
    knobs->setEnvironment(env);
    knobs->setEventQueue(knobQueue.queue());
    knobs->setFileFolder(folder.string());
    knobs->setMachine(512ull << 20, 1500);
    knobs->setRunMode(RunModeOperating);
    SetPerfKnobManager(env, knobs->perfKnobManager());
    knobs->perfKnobManagerController()->setVeilSensitivityDistance(100.0f);
    knobs->perfKnobManagerController()->setVeilUuSensitivityDistance(50.0f);
    TerrainRenTestDb db;
    TerrainRenTestDb::flat = true;
    {
        TerrainTestTextures textures(system->textureFactory());
        env->setVariable(GetStringId(TerrainTexAssetManagerEnvName), textures.manager());
        TickingClock terrainClock;
        PixTerrainRenderer* terrain = NewTerrainRenderer2(&terrainClock);
        terrain->setTerrainDb(&db);
        VirtualClock clock;
        PixViewerSetup* setup = NewViewer1(&clock);
        setup->setEnvironment(env);
        setup->setEventQueue(models.vq.queue());
        setup->setRenderSystem(system);
        setup->setTerrainRenderer(terrain);
        setup->setRunMode(RunModeOperating);
        PixViewer* viewer = setup->viewer();
        const Triple eye = ViewAbove(105).position;  // 5 above the flat ground
        viewer->setViewOverride(true);
        viewer->setOverridePosition(eye);
        PilotViewable pilot(77, eye);
        viewer->registrar()->addViewable(&pilot, &pilot.desc, &pilot.node, &pilot.context);
        setup->setPilotDoid(77);
        viewer->setIgnoringWorld(true);
        auto frame = [&] {
            ASSERT_TRUE(system->beginFrame());
            setup->sceneRenderer()->renderScene(system, 0.0);
            system->endFrame();
            models.settle();
        };
        frame();
        EXPECT_EQ(setup->notReadyReason(), ViewerWaitingOnTerrain);
        auto* renderer = static_cast<TerrainRenderer2*>(terrain);
        int frames = 1;
        while (setup->notReadyReason() == ViewerWaitingOnTerrain && frames < 3000) {
            frame();
            ++frames;
        }
        EXPECT_LT(frames, 3000) << "the terrain never settled";
        EXPECT_GT(frames, 1);
        EXPECT_GT(renderer->store()->loadedCount(21), 0);  // built down to the finest level first
        EXPECT_FALSE(renderer->atmosphere()->skyDomeLoaded());
        EXPECT_EQ(setup->notReadyReason(), ViewerReady);
        EXPECT_FALSE(viewer->readyToLift());
        for (int i = 0; i < 10; ++i)
            frame();
        EXPECT_TRUE(viewer->readyToLift());
        viewer->registrar()->removeViewable(pilot.node);
        setup->setTerrainRenderer(nullptr);
        setup->deleteMe();
        terrain->stopOperating();
        delete terrain->drawable();
        env->setVariable(GetStringId(TerrainTexAssetManagerEnvName), nullptr);
    }
    TerrainRenTestDb::flat = false;
    knobs->deleteMe();
    std::filesystem::remove_all(folder);
}

// The terrain knob at High (2) gives 128-texel block textures, painted a quarter (64 x 64) at a
// time; Low (1), none and any other value give 64 texels (quarters of 32). The ground looks the
// same from 25 km: the bottom row's middle is (19.8, 104.0, 27.8) either way and the frame matches
// the 64-texel golden.
TEST(TerrainRenderer2Gl, TheHighTerrainKnobBuilds128TexelTextures)
{
    struct Case
    {
        s32 knob;
        int texels;
    };
    for (const Case c : {Case{2, 128}, Case{1, 64}, Case{3, 64}, Case{0, 64}}) {
        std::string why;
        PhysEnvDouble physEnv;
        DrawSetUp setUp;
        setUp.terrainResolution = c.knob;
        const Frame frame = DrawWithRenderer(25000, 10, &why, &physEnv, false, nullptr, setUp);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        ASSERT_EQ(frame.picture.size(), static_cast<size_t>(W * H * 4));
        EXPECT_EQ(frame.textureSize, c.texels) << c.knob;
        EXPECT_EQ(frame.largestPaint, c.texels / 2) << c.knob;
        const u32 bottom = RgbAt(frame.picture, W / 2, H - 1);
        EXPECT_NEAR(int(bottom >> 16), 19.8, 2.0) << c.knob;
        EXPECT_NEAR(int((bottom >> 8) & 0xFF), 104.0, 2.0) << c.knob;
        EXPECT_NEAR(int(bottom & 0xFF), 27.8, 2.0) << c.knob;
        if (!std::getenv("ZAMTA_UPDATE_GOLDENS")) {
            const std::string golden = CompareWithGolden(frame.picture, W, H, "renderer-25km");
            EXPECT_TRUE(golden.empty()) << c.knob << ": " << golden;
        }
    }
}

TEST(TerrainRenderer2Gl, AWrongSunColourFailsTheGolden)
{
    if (std::getenv("ZAMTA_UPDATE_GOLDENS"))
        GTEST_SKIP() << "goldens are being rewritten";
    std::string why;
    // No physical environment: the ground stays white-lit.
    const Frame frame = DrawWithRenderer(25000, 10, &why, nullptr);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(frame.picture.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(frame.picture, W, H, "renderer-25km").empty());
}

} // namespace
