// The weather drawn on Mesa's llvmpipe: rain streaks of a seeded generator falling in front of the
// camera over a ground plane fogged by the weather's fog, and the ground taking the lightning's
// colour during a flash, against golden pictures.
#include "TerrainRen/WeatherRenderer.h"

#include "Env/EnvAccessors.h"
#include "Material/PixMaterialFactory.h"
#include "PhysEnv/PhysEnv1.h"
#include "Ren/PixRenderer.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/PoxScriptAssetManager.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tex/TexAssetManager.h"

#include "DdsTestImage.h"
#include "GoldenImage.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "SystemScriptEnv.h"
#include "TerrainRenTestDb.h"
#include "TestWobClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;

// Rain in a box 2 to 30 units ahead of the camera, falling 12 units a second with streaks of a
// twentieth of a second; the fog closes in from 2 to 40 units in blue-grey. "flash" strikes every
// second with a pale violet light. The streaks' material is unlit and two-sided, written 0 and 1: the
// script language has no true or false.
const char* const GlWeatherScript = R"(
local rain = { material = { colormap = "weather/rain", opacitymap = "weather/rain_a", lit = 0, twosided = 1 },
               spawnPerStep = 40, maxParticles = 4000,
               spawnPosMin = { 8, -1, -2 }, spawnPosMax = { -8, 9, -30 },
               state1 = { widthMin = 0.03, widthMax = 0.03, lengthMin = 0.05, lengthMax = 0.05,
                          velMin = { 0, -12, 0 }, velMax = { 0, -12, 0 }, alphaStart = 230, timeout = 3000 } }
WEATHERS_TABLE = {
  rain = { fogRed = 150, fogGreen = 155, fogBlue = 170, fogNear = 2, fogFar = 40, particles = { rain = rain } },
  flash = { fogRed = 150, fogGreen = 155, fogBlue = 170, fogNear = 2, fogFar = 40, lightningSeconds = 1,
            lightningRed = 230, lightningGreen = 200, lightningBlue = 255 },
}
)";

class FlatUp final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 1, 0);
        return out;
    }
};

// The camera 3 units above the planet's surface, looking along -z.
const Triple Eye(0, 6000003, 0);

// The weather `name` stepped `steps` ticks from a 256-tick boundary, drawn over a ground plane
// whose colour the weather adjusts.
std::vector<u8> DrawWeather(const char16_t* name, int steps, std::string* why)
{
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return {};
    LxRandom::resetRandom12();
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    SystemScriptEnv sys;
    VirtualQueue vq;
    MemFileSystem fs;
    // Pale blue-white colour blocks (565: 0xC67F) and full opacity, with every level down to 1 x 1:
    // the streaks are a few pixels wide and sample the smallest levels.
    const std::string pale = {'\x7F', '\xC6', '\x7F', '\xC6', 0, 0, 0, 0};
    const std::string opaque = {'\xFF', '\x00', 0, 0, 0, 0, 0, 0};
    fs.putFile(u"/Resources/weather/rain.dds", DdsTestImage(4, 4, "DXT1", 3, pale));
    fs.putFile(u"/Resources/weather/rain_a.dds", DdsTestImage(4, 4, "DXA5", 3, opaque));
    fs.putFile(u"/Resources/weather/gl.zs", GlWeatherScript);
    PixRenTextureFactory* textures = gl.control()->renderCore()->textureFactory();
    TerrainTestTextures tex(textures);
    PoxMaterialFactory* materials = NewImpMaterialFactory1();
    materials->setRootPath(u"Resources/");
    materials->setEventQueue(vq.queue());
    materials->setTexAssetManager(tex.manager());
    materials->setRenTextureFactory(textures);
    materials->setFileSystem(&fs);
    materials->start();
    PoxScriptAssetManager* assets = NewScriptAssetManager();
    assets->setEventQueue(vq.queue());
    assets->setFileSystem(&fs);
    assets->setNoPreload(true);
    assets->setRunMode(RunModeOperating);
    PoxPhysEnv* phys = NewPhysEnv1();
    PhysEnvPublish(sys.env, phys);
    phys->controller()->setFogStart(100);
    phys->controller()->setFogEnd(180);
    phys->controller()->setFogColor({32, 48, 64});

    TestWobClock clock;
    FlatUp compass;
    WeatherRenderer1* w = NewWeatherRenderer();
    w->setEnvironment(sys.env);
    w->setScriptAssetManager(assets->myScriptAssetManager());
    w->setScriptName(StringId(u"weather/gl.zs"));
    w->setClock(&clock);
    w->setCompass(&compass);
    w->setMaterialFactory(materials->factory());
    w->setRenderObjectFactory(system->vbufFactory());
    w->setRunMode(RunModeOperating);
    for (int i = 0; i < 20 && !w->scriptLoaded(); ++i)
        vq.advance(0.1);
    w->followCamera(Eye, FastOri::identity());
    clock.currentStepNumber = 25599;
    w->step();
    w->setWeatherSource(1);
    w->setDefaultWeatherName(StringId(name));
    for (int i = 0; i <= steps; ++i) {
        clock.currentStepNumber = 25600 + i;
        w->step();
    }
    for (int i = 0; i < 5; ++i) {
        vq.advance(0.1);
        materials->step();
    }

    std::vector<u8> picture;
    if (w->scriptLoaded()) {
        if (system->beginFrame()) {
            // The reference frame's set-up with the camera where the weather has it.
            PixRenView* view = system->view();
            view->setCamera(&Eye, &FastOri::identity());
            view->setNearFar(0.5, 200);
            view->setFieldOfView(60);
            view->clearColorAndDepth(0x203040);
            w->applyWeatherFog(view, false);
            scene->beginScene();
            scene->setTint(0xFFFFFF);
            PixRenderer* r = scene->renderer();
            u8 red = 90, green = 110, blue = 60;
            w->adjustTerrainColor(&red, &green, &blue);
            r->setLightingMode(0);
            r->setDrawMode(RenDrawModeOpaque);
            r->setTransform(Eye, FastOri::identity(), 1.0);
            r->setColor((static_cast<u32>(red) << 16) | (static_cast<u32>(green) << 8) | blue);
            r->drawQuad(Triple(-60, -3, 0), Triple(60, -3, 0), Triple(60, -3, -190), Triple(-60, -3, -190));
            w->drawParticleLists(r);
            scene->endScene();
            system->endFrame();
            picture = gl.readWindow();
        }
    }
    w->setRunMode(RunModeFrozen);
    w->deleteMe();
    PhysEnvWithdraw(sys.env, phys);
    phys->deleteMe();
    assets->deleteMe();
    materials->factory()->destroy();
    scene->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

// Pixels of a near streak over the sky: the pale texel (565 0xC67F widened by S3TC to 198, 207,
// 255) times the streak's white vertices, fogged by at most a tenth (the near streaks are about 3
// units away, the fog runs from 2 to 40), blended at alpha 230 over the clear colour 0x203040;
// within 3 of that range per channel.
int NearStreakPixels(const std::vector<u8>& rgba)
{
    const double texel[3] = {198, 207, 255}, fog[3] = {150, 155, 170}, sky[3] = {32, 48, 64};
    const double alpha = 230.0 / 255.0;
    int count = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        bool inside = true;
        for (int c = 0; c < 3 && inside; ++c) {
            const double clear = alpha * texel[c] + (1 - alpha) * sky[c];
            const double fogged = alpha * (0.9 * texel[c] + 0.1 * fog[c]) + (1 - alpha) * sky[c];
            inside = rgba[i + c] >= fogged - 3 && rgba[i + c] <= clear + 3;
        }
        count += inside ? 1 : 0;
    }
    return count;
}

bool Rewriting()
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    return update != nullptr && std::string(update) == "1";
}

TEST(WeatherGl, RainStreaksInTheWeathersFog)
{
    std::string why;
    const std::vector<u8> rain = DrawWeather(u"rain", 400, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(rain.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(rain, W, H, "/tmp/weather-rain.png");
    // The streaks sample their texture: hundreds of pixels of the near ones are its colour.
    EXPECT_GE(NearStreakPixels(rain), 100);
    const std::string golden = CompareWithGolden(rain, W, H, "weather-rain");
    EXPECT_TRUE(golden.empty()) << golden;
    if (!Rewriting()) {
        // The same fog without the rain is another picture.
        const std::vector<u8> dry = DrawWeather(u"flash", 400, &why);
        ASSERT_EQ(dry.size(), rain.size());
        EXPECT_FALSE(CompareWithGolden(dry, W, H, "weather-rain").empty());
    }
}

TEST(WeatherGl, LightningFlashColoursTheGround)
{
    // Strikes fall 30 ticks apart from the boundary: at 30 the flash is on for 4 steps.
    std::string why;
    const std::vector<u8> flash = DrawWeather(u"flash", 31, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(flash.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(flash, W, H, "/tmp/weather-flash.png");
    const std::string golden = CompareWithGolden(flash, W, H, "weather-flash");
    EXPECT_TRUE(golden.empty()) << golden;
    if (!Rewriting()) {
        // Four steps later the flash is over.
        const std::vector<u8> after = DrawWeather(u"flash", 35, &why);
        ASSERT_EQ(after.size(), flash.size());
        EXPECT_FALSE(CompareWithGolden(after, W, H, "weather-flash").empty());
    }
}

} // namespace
