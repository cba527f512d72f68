// The atmosphere's domes: the sky dome named by the physical environment, shown at once on the first
// change and cross-faded from the previous one over the blend steps on later ones, turning about
// the local vertical; the space dome above 145,000 with its "starmap" material, kept between 140,000
// and 145,000; the weather's sky fog on the dome's materials.
#include "TerrainRen/AtmosphereRenderer.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixMaterial.h"
#include "Som/SomAssetManager.h"
#include "Som/SomAssetWriter1.h"
#include "Som/SomRenderable.h"

#include "PeerSkip.h"
#include "PhysEnvDouble.h"
#include "RecordingMaterialFactory.h"
#include "RecordingSom.h"
#include "RecordingWeatherRenderer.h"
#include "GoldenImage.h"
#include "MemFileSystem.h"
#include "RenReferenceRig.h"
#include "SomLoadRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A model's drawing face: its materials and the draws asked of it, each with the material
// properties the dome had then.
class DomeRenderable final : public PixSomRenderable
{
public:
    explicit DomeRenderable(std::vector<std::u16string> names)
    {
        for (const std::u16string& n : names)
            materials.push_back(std::make_unique<RecordingMaterial>(n));
    }
    struct Draw
    {
        float alpha;
        int drawMode;
        bool ztest;
        bool fog;
        int filterMode;
    };
    bool materialsLoaded() override { return true; }
    const RenLodEntry* lodSet(u32* count) override
    {
        *count = 0;
        return nullptr;
    }
    void describe(SomModelDescription*) override {}
    bool isLarge() override { return false; }
    void renderPosed(PixRenderer*, const SomDrawParams&, const Triple*, const FastOri*) override {}
    void render(PixRenderer*, const SomDrawParams&) override
    {
        RecordingMaterial& m = *materials[0];
        draws.push_back({m.floatProp(0), m.intProp(0), m.boolProp(2), m.boolProp(4), m.intProp(5)});
    }
    void renderWithMaterial(PixRenderer*, const SomDrawParams&, PixMaterial*) override {}
    u32 vertexCountForComponents(const SomComponentEntry*, u32) override { return 0; }
    void renderComponents(PixRenderer*, PixMaterial* const*, const Mat4Float*, const SomComponentEntry*, u32) override {}
    int describeComponent(PixMaterial* const*, const SomComponentEntry&, u32* n, SomDrawItem*, u32) override
    {
        *n = 0;
        return 0;
    }
    void renderInstances(PixRenderer*, const SomDrawParams*, const Mat4Float*, u32) override {}
    u32 materialCount() override { return u32(materials.size()); }
    PixMaterial* material(u32 i) override { return i < materials.size() ? materials[i].get() : nullptr; }
    void setMaterial(u32, PixMaterial*) override {}
    PixMaterial* materialByName(const WChar*) override { return nullptr; }
    PixMaterial* editableMaterial(u32 i) override { return material(i); }
    PixMaterial* mainMaterial() override { return material(0); }
    u32 listDrawItems(const GlobDrawRecord&, PixMaterial* const*, u32, SomDrawItem*, u32) override { return 0; }
    void drawBlock(PixRenderer*, PixMaterial* const*, u32, const Mat4Float&, const Mat4Float&, const GlobDrawRecord&,
                   int) override
    {
    }

    std::vector<std::unique_ptr<RecordingMaterial>> materials;
    std::vector<Draw> draws;
};

// Models made on request; each gets a renderable with the materials named for its model.
struct DomeFactory final : PixSomFactory
{
    PixSom* makeSom(const StringId& name) override
    {
        somFactory.makeSom(name);
        RecordingSom* som = somFactory.made.back().get();
        const std::u16string n = name.chars();
        renderables.push_back(std::make_unique<DomeRenderable>(
            n == u"terrain/spacedome.model" ? std::vector<std::u16string>{u"stars", u"StarMap"}
                                            : std::vector<std::u16string>{n + u"-sky"}));
        som->renderableAnswer = renderables.back().get();
        return som;
    }
    const WChar* name() override { return u"DomeFactory"; }
    RecordingSom* som(size_t i) { return somFactory.made.at(i).get(); }
    DomeRenderable* drawn(size_t i) { return renderables.at(i).get(); }
    RecordingSomFactory somFactory;
    std::vector<std::unique_ptr<DomeRenderable>> renderables;
};

struct DomeRig
{
    DomeRig() : store(NewHashingEnvironment())
    {
        why = gl.open(16, 16);
        env()->setVariable(GetStringId(PhysEnvEnvName), &physEnv);
        SetSomAssetManager(&models, env());
        if (!why.empty())
            return;
        scene = gl.system()->newImmediateRenderer();
        atmosphere.setEnvironment(env());
        atmosphere.setView(gl.system()->view());
        atmosphere.setRenderer(scene);
    }
    ~DomeRig()
    {
        atmosphere.setRunMode(RunModeFrozen);
        if (scene != nullptr)
            scene->deleteMe();
        store->deleteMe();
    }
    PixEnvironment* env() { return store->environment(); }
    // One frame's sky at height a above the sphere over face 0's centre.
    void frame(double a)
    {
        atmosphere.setViewState(Triple(0, 0, 6000000 + a));
        ASSERT_TRUE(gl.system()->beginFrame());
        scene->beginScene();
        atmosphere.drawSky();
        scene->endScene();
        gl.system()->endFrame();
    }

    RenReferenceRig gl;
    std::string why;
    PoxHashingEnvironment* store;
    PhysEnvDouble physEnv;
    DomeFactory models;
    PixRenSceneContext* scene = nullptr;
    AtmosphereRenderer atmosphere;
};

TEST(AtmosphereDome, TheFirstDomeShowsAtOnceAndLaterOnesCrossFadeOverTheSteps)
{
    DomeRig rig;
    if (!rig.why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(rig.why);
    rig.physEnv.skyDome = GetStringId(u"sky/day.model");
    rig.physEnv.steps = 4;
    rig.physEnv.rotationTime = 600;  // 12 / 600 = 0.02 degrees a frame
    rig.atmosphere.setRunMode(RunModeOperating);
    ASSERT_EQ(rig.models.somFactory.made.size(), 1u);
    RecordingSom* day = rig.models.som(0);
    EXPECT_EQ(day->name(), GetStringId(u"sky/day.model"));
    EXPECT_EQ(rig.atmosphere.fadingDome(), nullptr);  // the start skips the blend
    EXPECT_FALSE(rig.atmosphere.skyDomeLoaded());
    rig.frame(1000);
    EXPECT_TRUE(rig.models.drawn(0)->draws.empty());  // not loaded: the clear colour shows
    day->becomeReady();
    EXPECT_TRUE(rig.atmosphere.skyDomeLoaded());
    rig.frame(1000);
    ASSERT_EQ(rig.models.drawn(0)->draws.size(), 1u);
    const DomeRenderable::Draw d = rig.models.drawn(0)->draws[0];
    EXPECT_FALSE(d.ztest);
    EXPECT_FALSE(d.fog);
    EXPECT_EQ(d.filterMode, 1);
    EXPECT_DOUBLE_EQ(rig.atmosphere.domeSpeed(), 0.02);
    EXPECT_DOUBLE_EQ(rig.atmosphere.domeAngle(), -0.02);

    // A second dome: the day dome fades out over four frames (255 * (1 - x), x = 0, 1/4, 2/4, 3/4)
    // drawn blended over the new one once that has loaded, and is released at the end. It keeps
    // its angle and speed; a rotation time of 0.001 stops the new dome.
    rig.physEnv.skyDome = GetStringId(u"sky/dusk.model");
    rig.physEnv.rotationTime = 0.001;
    rig.physEnv.notify();
    ASSERT_EQ(rig.models.somFactory.made.size(), 2u);
    RecordingSom* dusk = rig.models.som(1);
    EXPECT_EQ(rig.atmosphere.fadingDome(), day);
    EXPECT_EQ(rig.atmosphere.skyDome(), dusk);
    EXPECT_EQ(rig.atmosphere.domeSpeed(), 0.0);
    EXPECT_DOUBLE_EQ(rig.atmosphere.fadingDomeAngle(), -0.02);
    dusk->becomeReady();
    const int expected[] = {255, 191, 127, 63};
    for (int i = 0; i < 4; ++i) {
        rig.frame(1000);
        EXPECT_EQ(int(rig.atmosphere.fadingDomeAlpha()), expected[i]) << i;
        if (i < 3) {
            ASSERT_EQ(rig.models.drawn(0)->draws.size(), size_t(2 + i));
            const DomeRenderable::Draw f = rig.models.drawn(0)->draws.back();
            EXPECT_FLOAT_EQ(f.alpha, expected[i] / 255.0f) << i;
            EXPECT_EQ(f.drawMode, 2) << i;  // blended over the new dome
        }
    }
    EXPECT_EQ(rig.atmosphere.fadingDome(), nullptr);
    EXPECT_EQ(day->references, 0);  // released
    EXPECT_EQ(rig.models.drawn(1)->draws.size(), 4u);
    EXPECT_DOUBLE_EQ(rig.atmosphere.domeAngle(), -0.02);  // the new dome keeps the angle, standing still
}

TEST(AtmosphereDome, TheWeathersSkyFogReachesTheDomesMaterials)
{
    DomeRig rig;
    if (!rig.why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(rig.why);
    RecordingWeatherRenderer weather;
    SetWeatherRenderer(rig.env(), &weather);
    rig.physEnv.skyDome = GetStringId(u"sky/day.model");
    rig.atmosphere.setRunMode(RunModeOperating);
    rig.models.som(0)->becomeReady();
    rig.frame(1000);
    weather.fogActive = weather.skyFog = true;
    rig.frame(1000);
    const std::vector<DomeRenderable::Draw>& draws = rig.models.drawn(0)->draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FALSE(draws[0].fog);
    EXPECT_TRUE(draws[1].fog);
}

TEST(AtmosphereDome, TheSpaceDomeComesAbove145000WithItsStarmapAndStaysDownTo140000)
{
    DomeRig rig;
    if (!rig.why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(rig.why);
    rig.atmosphere.setRunMode(RunModeOperating);
    rig.frame(144000);
    EXPECT_EQ(rig.atmosphere.spaceDome(), nullptr);
    rig.frame(146000);
    ASSERT_NE(rig.atmosphere.spaceDome(), nullptr);
    RecordingSom* dome = rig.models.som(0);
    EXPECT_EQ(dome->name(), GetStringId(u"terrain/spacedome.model"));
    ASSERT_EQ(dome->details.size(), 1u);
    dome->becomeReady();
    rig.frame(146000);
    // "StarMap" matches "starmap" whatever the case: drawn cut-out (4); "stars" is left alone.
    DomeRenderable* drawn = rig.models.drawn(0);
    EXPECT_EQ(drawn->materials[1]->ints[0], 4);
    EXPECT_EQ(drawn->materials[1]->updates, 1);
    EXPECT_EQ(drawn->materials[0]->ints.count(0), 0u);
    EXPECT_TRUE(drawn->draws.empty());  // below 150,000 the sky is drawn
    rig.frame(151000);
    EXPECT_EQ(drawn->draws.size(), 1u);
    // Kept between 140,000 and 145,000, released below.
    rig.frame(141000);
    EXPECT_EQ(rig.atmosphere.spaceDome(), dome);
    rig.frame(139000);
    EXPECT_EQ(rig.atmosphere.spaceDome(), nullptr);
    EXPECT_EQ(dome->references, 0);
    EXPECT_EQ(drawn->materials[1]->updates, 1);  // searched once
}

// A dome of the model writer: the inside of the cube [-1, 1]^3, each face one vertex colour (0x
// components as the writer takes them): up (+z) blue, down (-z) green, north (+y) red, east (+x)
// yellow, south (-y) magenta, west (-x) cyan.
std::string CubeDome()
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zamta-dome-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "dome.model").string();
    PixSomWriter* w = GetSomAssetWriter();
    w->setPathName(GetStringId(std::u16string(path.begin(), path.end()).c_str()));
    w->beginFile();
    PixSomComponentWriter* c = w->beginComponent();
    struct Face
    {
        Triple corner, u, v;  // corners corner, +u, +u+v, +v seen from inside
        u32 colour;
    };
    const Face faces[6] = {
        {{-1, -1, 1}, {0, 2, 0}, {2, 0, 0}, 0xFF0000FF},    // up
        {{-1, -1, -1}, {2, 0, 0}, {0, 2, 0}, 0xFF00FF00},   // down
        {{-1, 1, -1}, {2, 0, 0}, {0, 0, 2}, 0xFFFF0000},    // north
        {{1, -1, -1}, {0, 2, 0}, {0, 0, 2}, 0xFFFFFF00},    // east
        {{-1, -1, -1}, {0, 0, 2}, {2, 0, 0}, 0xFFFF00FF},   // south
        {{-1, -1, -1}, {0, 2, 0}, {0, 0, 2}, 0xFF00FFFF},   // west
    };
    c->beginTriangleList();
    c->setFileVertexFormat(57);
    c->setRenVertexFormat(57);
    u32 n = 0;
    for (const Face& f : faces) {
        const Triple& a = f.corner;
        // The inward normal: u x v.
        const Triple in(f.u.y() * f.v.z() - f.u.z() * f.v.y(), f.u.z() * f.v.x() - f.u.x() * f.v.z(),
                        f.u.x() * f.v.y() - f.u.y() * f.v.x());
        const Triple nrm(in.x() / 4, in.y() / 4, in.z() / 4);
        c->addVertexPnct(a, nrm, f.colour, 0, 0);
        c->addVertexPnct(Triple(a.x() + f.u.x(), a.y() + f.u.y(), a.z() + f.u.z()), nrm, f.colour, 1, 0);
        c->addVertexPnct(Triple(a.x() + f.u.x() + f.v.x(), a.y() + f.u.y() + f.v.y(), a.z() + f.u.z() + f.v.z()), nrm,
                         f.colour, 1, 1);
        c->addVertexPnct(Triple(a.x() + f.v.x(), a.y() + f.v.y(), a.z() + f.v.z()), nrm, f.colour, 0, 1);
        c->addTriangle(n, n + 1, n + 2);
        c->addTriangle(n, n + 2, n + 3);
        n += 4;
    }
    c->endTriangleList();
    w->endComponent();
    w->beginLod(1e9);
    w->addGeometry(0);
    w->endLod();
    std::string bytes;
    if (w->endFile() == Ok) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(dir);
    return bytes;
}

u32 RgbAt(const std::vector<u8>& p, int w, int x, int y)
{
    const u8* q = &p[(static_cast<size_t>(y) * w + x) * 4];
    return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
}

// The sky dome loaded through the model asset manager from a written model file and drawn around
// the camera 1,000 above the sphere, looking north along the horizon with a field of view of 120
// degrees (the faces' edges are 45 degrees up and down): the north face (red) in the middle, the up
// face (blue) above and the down face (green) below. A rotation time of 120 seconds turns it
// 12 / 120 = 0.1 degrees a frame, the angle falling; after 900 more frames (-90 degrees) the west
// face (cyan) is ahead and the up face still above.
TEST(AtmosphereDomeGl, TheSkyDomeModelDrawnAroundTheCameraTurnsAboutTheVertical)
{
    constexpr int W = 48, H = 32;
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    {
        SomLoadRig models;
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        const std::string dome = CubeDome();
        ASSERT_FALSE(dome.empty());
        models.files.putFile(u"/Resources/sky/cube.model", dome);
        PhysEnvDouble physEnv;
        physEnv.skyDome = GetStringId(u"sky/cube.model");
        physEnv.rotationTime = 120;
        models.env->setVariable(GetStringId(PhysEnvEnvName), &physEnv);
        AtmosphereRenderer atmosphere;
        atmosphere.setEnvironment(models.env);
        atmosphere.setView(system->view());
        atmosphere.setRenderer(scene);
        atmosphere.setRunMode(RunModeOperating);
        ASSERT_NE(atmosphere.skyDome(), nullptr);
        atmosphere.skyDome()->requestDetail(1, 1);
        models.settle();
        ASSERT_TRUE(atmosphere.skyDomeLoaded());

        const Triple eye(0, 0, 6001000);
        const FastOri north(static_cast<float>(std::sin(std::numbers::pi / 4)), 0, 0,
                            static_cast<float>(std::cos(std::numbers::pi / 4)));
        auto frame = [&] {
            std::vector<u8> picture;
            if (!system->beginFrame())
                return picture;
            system->view()->setCamera(&eye, &north);
            system->view()->setFieldOfView(120);
            atmosphere.setViewState(eye);
            scene->beginScene();
            atmosphere.drawSky();
            scene->endScene();
            system->endFrame();
            picture = gl.readWindow();
            system->present();
            return picture;
        };
        const std::vector<u8> first = frame();
        ASSERT_EQ(first.size(), size_t(W * H * 4));
        const u32 ahead = RgbAt(first, W, W / 2, H / 2);
        const u32 above = RgbAt(first, W, W / 2, 0);
        const u32 below = RgbAt(first, W, W / 2, H - 1);
        EXPECT_EQ(ahead, 0xFF0000u);
        EXPECT_EQ(above, 0x0000FFu);
        EXPECT_EQ(below, 0x00FF00u);
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(first, W, H, "/tmp/sky-dome-north.png");
        const std::string golden = CompareWithGolden(first, W, H, "sky-dome-north");
        EXPECT_TRUE(golden.empty()) << golden;

        std::vector<u8> turned;
        for (int i = 0; i < 900; ++i)
            turned = frame();
        ASSERT_EQ(turned.size(), first.size());
        EXPECT_NEAR(atmosphere.domeAngle(), -90.1, 1e-6);
        EXPECT_EQ(RgbAt(turned, W, W / 2, H / 2), 0x00FFFFu);
        EXPECT_EQ(RgbAt(turned, W, W / 2, 0), 0x0000FFu);
        const std::string turnedGolden = CompareWithGolden(turned, W, H, "sky-dome-turned");
        EXPECT_TRUE(turnedGolden.empty()) << turnedGolden;
        if (!std::getenv("ZAMTA_UPDATE_GOLDENS"))
            EXPECT_FALSE(CompareWithGolden(turned, W, H, "sky-dome-north").empty());
        atmosphere.setRunMode(RunModeFrozen);
    }
    scene->deleteMe();
    RenFlushReleasedBuffers();
}

// 200 km up the space dome (the same cube written as "terrain/spacedome.model") is drawn at the
// camera with scale 10 inside the planes (1, 1,000), not turning: its north face ahead, up above and
// down below; its "starmap" is searched once loaded. Without the model the space is black.
TEST(AtmosphereDomeGl, TheSpaceDomeIsDrawnAroundTheCameraFrom200Km)
{
    constexpr int W = 48, H = 32;
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    {
        SomLoadRig models;
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/terrain/spacedome.model", CubeDome());
        PhysEnvDouble physEnv;
        models.env->setVariable(GetStringId(PhysEnvEnvName), &physEnv);
        AtmosphereRenderer atmosphere;
        atmosphere.setEnvironment(models.env);
        atmosphere.setView(system->view());
        atmosphere.setRenderer(scene);
        atmosphere.setRunMode(RunModeOperating);

        const Triple eye(0, 0, 6200000);
        const FastOri north(static_cast<float>(std::sin(std::numbers::pi / 4)), 0, 0,
                            static_cast<float>(std::cos(std::numbers::pi / 4)));
        auto frame = [&] {
            std::vector<u8> picture;
            if (!system->beginFrame())
                return picture;
            system->view()->setCamera(&eye, &north);
            system->view()->setFieldOfView(120);
            atmosphere.setViewState(eye);
            scene->beginScene();
            atmosphere.drawSky();
            scene->endScene();
            system->endFrame();
            picture = gl.readWindow();
            system->present();
            return picture;
        };
        const std::vector<u8> empty = frame();  // requests the dome
        ASSERT_EQ(empty.size(), size_t(W * H * 4));
        EXPECT_EQ(RgbAt(empty, W, W / 2, H / 2), 0x000000u);
        ASSERT_NE(atmosphere.spaceDome(), nullptr);
        models.settle();
        frame();  // searches the starmap
        const std::vector<u8> space = frame();
        ASSERT_EQ(space.size(), size_t(W * H * 4));
        EXPECT_EQ(RgbAt(space, W, W / 2, H / 2), 0xFF0000u);
        EXPECT_EQ(RgbAt(space, W, W / 2, 0), 0x0000FFu);
        EXPECT_EQ(RgbAt(space, W, W / 2, H - 1), 0x00FF00u);
        const std::string golden = CompareWithGolden(space, W, H, "space-dome-200km");
        EXPECT_TRUE(golden.empty()) << golden;
        if (!std::getenv("ZAMTA_UPDATE_GOLDENS"))
            EXPECT_FALSE(CompareWithGolden(empty, W, H, "space-dome-200km").empty());
        atmosphere.setRunMode(RunModeFrozen);
    }
    scene->deleteMe();
    RenFlushReleasedBuffers();
}

TEST(AtmosphereDome, TheSunlightRendererFollowsTheEnvironmentsSunlightFile)
{
    DomeRig rig;
    if (!rig.why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(rig.why);
    // No resources file system: nothing is made.
    rig.physEnv.sunlight = GetStringId(u"/sun-a.xml");
    rig.physEnv.sunPos = Triple(0.1, 0.05, -1);  // the light travels along +z, z negated
    rig.atmosphere.setRunMode(RunModeOperating);
    EXPECT_EQ(rig.atmosphere.sunlightFileName(), GetStringId(u"/sun-a.xml"));
    EXPECT_EQ(rig.atmosphere.sunlight(), nullptr);
    EXPECT_FALSE(rig.atmosphere.setSunVisible(true));

    MemFileSystem fs;
    fs.putFile(u"/sun-b.xml", "<sunlight></sunlight>");
    fs.putFile(u"/sun-c.xml", "<sunlight></sunlight>");
    rig.env()->setVariable(FileSystemResourcesEnvName, &fs);
    rig.physEnv.sunlight = GetStringId(u"/sun-b.xml");
    rig.physEnv.notify();
    SunlightRenderer1* sun = rig.atmosphere.sunlight();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->runMode(), RunModeOperating);
    EXPECT_TRUE(rig.atmosphere.setSunVisible(true));
    EXPECT_FALSE(rig.atmosphere.setSunVisible(false));

    // Each sky frame updates it with the view and the last light's direction.
    const Triple d = rig.atmosphere.sunLight()->direction;
    SunlightViewInput view;
    view.fovDegrees = 60;
    rig.atmosphere.setSunlightView(view);
    rig.frame(1000);
    const double t = std::tan(std::numbers::pi / 6);
    float x = 0, y = 0;
    ASSERT_GT(d.z(), 0);
    // Towards the sun -d, ahead of the camera looking down -z: (-dx / dz, -dy / dz) / tan 30.
    EXPECT_TRUE(sun->screenPosition(&x, &y));
    EXPECT_NEAR(x, -d.x() / d.z() / t, 1e-5);
    EXPECT_NEAR(y, -d.y() / d.z() / t, 1e-5);
    EXPECT_NEAR(x, -0.1 / t, 1e-4);

    // The same name again changes nothing; a new one restarts the same renderer on it.
    rig.physEnv.notify();
    EXPECT_EQ(rig.atmosphere.sunlight(), sun);
    rig.physEnv.sunlight = GetStringId(u"/sun-c.xml");
    rig.physEnv.notify();
    EXPECT_EQ(rig.atmosphere.sunlight(), sun);
    EXPECT_EQ(sun->runMode(), RunModeOperating);
    EXPECT_EQ(rig.atmosphere.sunlightFileName(), GetStringId(u"/sun-c.xml"));

    // No name: the renderer leaves operating.
    rig.physEnv.sunlight = StringId();
    rig.physEnv.notify();
    EXPECT_EQ(sun->runMode(), RunModeReboot);

    rig.atmosphere.setRunMode(RunModeFrozen);
    EXPECT_EQ(rig.atmosphere.sunlight(), nullptr);
    EXPECT_FALSE(rig.atmosphere.setSunVisible(true));
    rig.env()->setVariable(FileSystemResourcesEnvName, nullptr);
}

} // namespace
