// The weather renderer on a settable world clock with a weather script of the test's own: the
// weather's choice on 256-tick boundaries, the lightning schedule against the reference model in
// data/weather_hash.py, thunder at a recording sound manager, fog and light easing, the user's
// switches, the camera jump, and the particle lists' spawning, states, cells and fading.
#include "TerrainRen/WeatherParticleList.h"
#include "TerrainRen/WeatherRenderer.h"

#include "AppApi/PixGuiVolumeControl.h"
#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "PhysEnv/PhysEnv1.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenVbufFactory.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/PoxScriptAssetManager.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"
#include "Sound/SoundManager3.h"
#include "Viewer/PixViewerNeighbours.h"
#include "Viewer/ViewableHelper1.h"

#include "MemFs/MemFileSystem.h"
#include "NullSoundManager3.h"
#include "ObjectInOwnDomain.h"
#include "ZamtaCore/Fatal.h"
#include "RecordingMaterialFactory.h"
#include "RecordingSoundDriver.h"
#include "RovivTestTesters.h"
#include "SystemScriptEnv.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "VirtualQueue.h"
#include "VorbisFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const WeatherScript = R"(
WEATHERS_TABLE = {
  clear = { },
  storm = {
    fogRed = 100, fogGreen = 110, fogBlue = 120, fogNear = 20, fogFar = 400, fogSky = 2,
    ambientLight = 0.5, diffuseLight = 0.25,
    lightningRed = 250, lightningGreen = 240, lightningBlue = 230, lightningAlpha = 200,
    lightningSeconds = 1, lightningVariance = 0,
    thunderSound = "weather/thunder.ogg", thunderDelaySteps = 30, thunderDelayStepsMax = 90, thunderVolume = 0.8,
    soundScape = "rainy", soundScapeNestLevel = 150, hideDecorations = 1,
    particles = {
      rain = { material = { colormap = "weather/rain" }, spawnPerStep = 10, maxParticles = 500,
               spawnPosMin = { -10, 0, -10 }, spawnPosMax = { 10, 20, 10 },
               state1 = { velMin = { 0, -30, 0 }, velMax = { 0, -30, 0 }, lengthMin = 0.1, lengthMax = 0.1 } },
    },
  },
  gusty = { lightningSeconds = 1, lightningVariance = 100 },
  mist = { fogNear = 50, fogFar = 0, fogRed = 0 },
  odd = { thunderDelaySteps = 50, thunderDelayStepsMax = 10, thunderVolume = 3, soundScape = "",
          soundScapeNestLevel = 250, lightningVariance = 40 },
  early = { lightningSeconds = 1, thunderSound = "weather/near.ogg", thunderDelaySteps = -60,
            thunderDelayStepsMax = -60, thunderVolume = 0.5 },
  crowded = { particles = { a = {}, b = {}, c = {}, d = {}, e = {}, f = {}, g = {}, h = {}, i = {}, j = 5 } },
}

function GetWeatherNameFromClimate(climate)
  LastCall = { climate = climate, month = month, day = day, year = year, hour = hour, min = min, sec = sec,
               ssm = secondsSinceMidnight, ssf = secondsSinceFirst, ssny = secondsSinceNewYear,
               height = cameraHeight, named = climateName }
  if climate == "tropical" then return "storm" end
  if climate == "broken" then error("no such climate") end
  if climate == "long" then
    local s = ""
    for i = 1, 129 do s = s .. "x" end
    return s
  end
  return nil
end
)";

// The world's up is +y everywhere; the planet's surface is the sphere of radius 6,000,000.
class UpCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 1, 0);
        return out;
    }
};

class ThunderRecorder final : public NullSoundManager3
{
public:
    struct Play
    {
        std::u16string name;
        double volume;
        s32 delay;
    };
    void playOneShotDirect(const StringId& name, double volume, double, double, s32 delay) override
    {
        plays.push_back({name.chars(), volume, delay});
    }
    std::vector<Play> plays;
};

class WaterTerrain final : public PixTerrainRenderer
{
public:
    void setClientData(void*) override {}
    void* getClientData() override { return nullptr; }
    void setView(PixRenView*) override {}
    void setRenderer(PixRenSceneContext*) override {}
    void setClientData2(void*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setRenderContext(const RenderSettingsBlock&) override {}
    void setWaterOn(u8 on) override { water.push_back(on); }
    PixTerrainDrawable* drawable() override { return nullptr; }
    void startOperating() override {}
    void stopOperating() override {}
    void setTerrainDb(PixTerrainDb*) override {}
    PixTerrainRenderer* terrainRenderer() override { return this; }
    std::vector<int> water;
};

// What applyWeatherFog sets on a view.
class FogView final : public PixRenView
{
public:
    void setCamera(const Triple*, const FastOri*) override {}
    void setNearFar(double, double) override {}
    void getNearFar(double*, double*) override {}
    void setFieldOfView(double) override {}
    void setOrthographicWidth(double) override {}
    void setOrthographic(double, double) override {}
    void getFieldOfView(double*) override {}
    void getViewVolume(RenViewVolume*) override {}
    bool fogEnabled() override { return enabled; }
    double fogStart() override { return start; }
    double fogEnd() override { return end; }
    int maxLights() override { return 0; }
    void getLight(int, LightDesc*) override {}
    void setLight(int, const LightDesc*) override {}
    void clearColorAndDepth(u32) override {}
    void clearDepth() override {}
    void clearColor(u32) override {}
    PixRenFrameListener* addFrameListener(PixRenFrameListener* listener, u32) override { return listener; }
    void removeFrameListener(PixRenFrameListener*) override {}
    void setFogEnabled(bool on) override { enabled = on; }
    void setFogColor(u8 r, u8 g, u8 b) override { colour = (r << 16) | (g << 8) | b; }
    void setFogColorRgb(u32 rgb) override { colour = rgb; }
    void setFogStart(double d) override { start = d; }
    void setFogEnd(double d) override { end = d; }
    bool enabled = false;
    u32 colour = 0;
    double start = -1, end = -1;
};

constexpr s64 Day = 51602894848; // 2024-07-04 12:34:54 UTC, a multiple of 256 ticks
const Triple Camera(0, 6000050, 0);

class WeatherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LxRandom::resetRandom12();
        fs.putFile(u"/Resources/weather/test.zs", WeatherScript);
        assets = NewScriptAssetManager();
        assets->setEventQueue(vq.queue());
        assets->setFileSystem(&fs);
        assets->setNoPreload(true);
        assets->setRunMode(RunModeOperating);
        phys = NewPhysEnv1();
        PhysEnvPublish(sys.env, phys);
        phys->controller()->setFogStart(30);
        phys->controller()->setFogEnd(900);
        phys->controller()->setFogColor({10, 20, 30});
        phys->controller()->setWorldAmbient({200, 100, 50, 250});
        phys->controller()->setWorldDiffuse({255, 40, 80, 120});
        buffers = NewRenVbufFactory();
        settings = std::make_unique<SettingsManager>();
        settings->setEnvironment(sys.env);
        w = NewWeatherRenderer();
        w->setEnvironment(sys.env);
        w->setScriptAssetManager(assets->myScriptAssetManager());
        w->setScriptName(StringId(u"weather/test.zs"));
        w->setClock(&clock);
        w->setCompass(&compass);
        w->setSoundManager(&sounds);
        w->setMaterialFactory(&materials);
        w->setRenderObjectFactory(buffers->asFactory());
        w->setTerrainRenderer(&terrain);
        w->setRunMode(RunModeOperating);
        for (int i = 0; i < 20 && !w->scriptLoaded(); ++i)
            vq.advance(0.1);
        ASSERT_TRUE(w->scriptLoaded());
        // The first camera update after the start is a jump from the origin: its reset is spent
        // on a step before the day starts.
        w->followCamera(Camera, FastOri::identity());
        clock.currentStepNumber = Day - 1;
        w->step();
        clock.currentStepNumber = Day;
    }
    void TearDown() override
    {
        w->setRunMode(RunModeFrozen);
        w->deleteMe();
        settings.reset();
        RenFlushReleasedBuffers();
        delete buffers;
        PhysEnvWithdraw(sys.env, phys);
        phys->deleteMe();
        assets->deleteMe();
    }
    void stepTo(s64 t)
    {
        while (clock.currentStepNumber < t) {
            ++clock.currentStepNumber;
            w->step();
        }
    }
    void stepFor(s64 n) { stepTo(clock.currentStepNumber + n); }
    // Selects a weather through the environment and steps once on the boundary.
    void choose(const char16_t* name)
    {
        w->setWeatherSource(7);
        sys.env->setStringVariable(GetStringId(u"weatherName"), StringId(name), true);
        w->step();
    }
    ScriptValue lastCall(const char* key)
    {
        return w->scriptEngine()->myScriptEngine()->getGlobal("LastCall")[key];
    }

    SystemScriptEnv sys;
    VirtualQueue vq;
    MemFileSystem fs;
    PoxScriptAssetManager* assets = nullptr;
    PoxPhysEnv* phys = nullptr;
    PixRenVbufFactoryOwner* buffers = nullptr;
    std::unique_ptr<SettingsManager> settings;
    TestWobClock clock;
    UpCompass compass;
    ThunderRecorder sounds;
    RecordingMaterialFactory materials;
    WaterTerrain terrain;
    WeatherRenderer1* w = nullptr;
};

TEST(WeatherHash, MatchesTheReferenceModel)
{
    // Values printed by data/weather_hash.py.
    EXPECT_DOUBLE_EQ(WeatherHash(256000, 1234), 0.5793924331665039);
    EXPECT_DOUBLE_EQ(WeatherHash(256000, 4321), 0.1674346923828125);
    EXPECT_DOUBLE_EQ(WeatherHash(1106176, 1234), 0.9727029800415039);
    EXPECT_DOUBLE_EQ(WeatherHash(1106176, 4321), 0.7443389892578125);
    EXPECT_DOUBLE_EQ(WeatherHash(1024, 1234), 0.0647439956665039);
}

TEST_F(WeatherTest, EnvironmentNameReadsTheWeathersSettings)
{
    choose(u"storm");
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm");
    ASSERT_TRUE(w->weatherActive());
    const WeatherSettings& s = w->settings();
    EXPECT_EQ(s.fogRed, 100);
    EXPECT_EQ(s.fogBlue, 120);
    EXPECT_EQ(s.fogFar, 400);
    EXPECT_EQ(s.ambientLight, 0.5);
    EXPECT_EQ(s.lightningAlpha, 200);
    EXPECT_EQ(s.thunderDelayStepsMax, 90);
    EXPECT_DOUBLE_EQ(s.thunderVolume, 0.8);
    EXPECT_EQ(std::u16string(w->soundScape().chars()), u"rainy");
    EXPECT_EQ(w->soundScapeNestLevel(), 100); // at most 100
    // The same through the face the viewer's soundscapes ask.
    PoxWeatherRenderer* face = w;
    EXPECT_EQ(std::u16string(face->soundscapeName().chars()), u"rainy");
    EXPECT_EQ(face->soundscapeNestLevel(), 100u);
    ASSERT_EQ(w->listCount(), 1);
    EXPECT_EQ(std::u16string(w->list(0)->name().chars()), u"rain");
    EXPECT_EQ(w->list(0)->startTime(), Day);
    // The particle material is the weather's own kind, configured from the script's table.
    ASSERT_EQ(materials.models.size(), 1u);
    EXPECT_EQ(std::u16string(materials.models[0].chars()), u"WeatherRenderer");
    EXPECT_EQ(materials.made[0]->materialName, u"WeatherRenderer1");

    // Defaults, limits and clamps of another entry; a name the table lacks leaves no weather.
    sys.env->setStringVariable(GetStringId(u"weatherName"), StringId(u"odd"), true);
    stepTo(Day + 256);
    EXPECT_EQ(w->settings().thunderDelayStepsMax, 50);
    EXPECT_EQ(w->settings().thunderVolume, 1.0);
    EXPECT_TRUE(w->soundScape().isNull());
    EXPECT_EQ(w->soundScapeNestLevel(), 100);
    EXPECT_TRUE(face->soundscapeName().isNull());
    EXPECT_DOUBLE_EQ(w->settings().lightningVariance, 0.4);
    EXPECT_EQ(w->settings().fogRed, 255);
    EXPECT_EQ(w->list(0)->endTime(), Day + 256); // the rain fades out
    sys.env->setStringVariable(GetStringId(u"weatherName"), StringId(u"nowhere"), true);
    stepTo(Day + 512);
    EXPECT_FALSE(w->weatherActive());
    EXPECT_EQ(w->settings().ambientLight, 1.0);
}

TEST_F(WeatherTest, NameIsChosenOnlyOn256TickBoundaries)
{
    w->setWeatherSource(7);
    sys.env->setStringVariable(GetStringId(u"weatherName"), StringId(u"storm"), true);
    clock.currentStepNumber = Day + 1;
    w->step();
    stepTo(Day + 255);
    EXPECT_TRUE(w->weatherName().isNull());
    stepTo(Day + 256);
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm");

    // Without an environment name the default name serves.
    sys.env->setStringVariable(GetStringId(u"weatherName"), StringId(), true);
    w->setDefaultWeatherName(StringId(u"gusty"));
    stepTo(Day + 511);
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm");
    stepTo(Day + 512);
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"gusty");
}

TEST_F(WeatherTest, ClimateFunctionSeesTheDateGlobals)
{
    w->setWeatherSource(7);
    w->setClimateName(StringId(u"tropical"));
    w->step();
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm");
    // Python's datetime for second 1720096494: 2024-07-04 12:34:54 UTC, day 186 of the year.
    EXPECT_EQ(std::string(static_cast<const char*>(lastCall("climate"))), "tropical");
    EXPECT_EQ(std::string(static_cast<const char*>(lastCall("named"))), "tropical");
    EXPECT_EQ(static_cast<int>(lastCall("year")), 2024);
    EXPECT_EQ(static_cast<int>(lastCall("month")), 7);
    EXPECT_EQ(static_cast<int>(lastCall("day")), 4);
    EXPECT_EQ(static_cast<int>(lastCall("hour")), 12);
    EXPECT_EQ(static_cast<int>(lastCall("min")), 34);
    EXPECT_EQ(static_cast<int>(lastCall("sec")), 54);
    EXPECT_EQ(static_cast<double>(lastCall("ssm")), 45294);
    EXPECT_EQ(static_cast<double>(lastCall("ssf")), 304494);
    EXPECT_EQ(static_cast<double>(lastCall("ssny")), 16029294);
    EXPECT_NEAR(static_cast<double>(lastCall("height")), 50, 1e-6);

    // A failing call and an over-long name leave the weather as it was (logged).
    for (const char16_t* climate : {u"broken", u"long"}) {
        w->setClimateName(StringId(climate));
        stepFor(256);
        EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm") << std::string(climate, climate + 4);
        EXPECT_TRUE(w->weatherActive());
    }
    // An over-long name from the environment is refused too.
    sys.env->setStringVariable(GetStringId(u"weatherName"), StringId(std::u16string(129, u'y').c_str()), true);
    stepFor(256);
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm");
    w->setWeatherName(StringId(std::u16string(129, u'y').c_str()));
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm");
}

// A volume control held at half the master volume.
class HalfVolume final : public PixGuiVolumeControl
{
public:
    PixGuiVolumeLevelControl* newLevelControl() override { return nullptr; }
    double volume() override { return 0.5; }
    void step() override {}
};

TEST_F(WeatherTest, LightningStrikesAtTheReferenceStepsWithThunder)
{
    choose(u"storm");
    // data/weather_hash.py: t + 30, ..., t + 270 (9 strikes), thunder delay 30 + trunc(r2 * 60).
    ASSERT_EQ(w->scheduleCount(), 9);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(w->scheduleEntry(k).time, Day + 30 * (k + 1));
    const s32 delay = 30 + static_cast<s32>(WeatherHash(static_cast<u32>(Day), 4321) * 60);
    EXPECT_EQ(w->scheduleEntry(0).thunderDelay, delay);

    stepTo(Day + 29);
    EXPECT_EQ(w->flashSteps(), 0);
    EXPECT_TRUE(sounds.plays.empty());
    stepTo(Day + 30);
    EXPECT_EQ(w->flashSteps(), 4);
    ASSERT_EQ(sounds.plays.size(), 1u);
    EXPECT_EQ(sounds.plays[0].name, u"weather/thunder.ogg");
    EXPECT_EQ(sounds.plays[0].delay, delay);
    EXPECT_DOUBLE_EQ(sounds.plays[0].volume, 0.8 / (delay / 60.0 + 1));

    // During the flash the light and the terrain take the lightning's colour; afterwards the
    // eased factors scale the environment's light.
    LightDesc light;
    w->adjustLight(&light);
    EXPECT_EQ(light.ambient, 0xC8E6F0FAu);
    u8 r = 10, g = 20, b = 30;
    w->adjustTerrainColor(&r, &g, &b);
    EXPECT_EQ(r, 250);
    EXPECT_EQ(b, 230);
    stepTo(Day + 34);
    EXPECT_EQ(w->flashSteps(), 0);
    light = LightDesc();
    w->adjustLight(&light);
    const double a = w->ambientFactor(), d = w->diffuseFactor();
    ASSERT_LT(a, 1.0);
    const double ca = 200 * a / 255, cd = 255 * d / 255;
    // The environment's ambient is master 200, red 100, green 50, blue 250; packed 0xFFBBGGRR.
    const u32 ambient = 0xFF000000u | (static_cast<u32>(250 * ca) << 16) | (static_cast<u32>(50 * ca) << 8) |
                        static_cast<u32>(100 * ca);
    const u32 diffuse = 0xFF000000u | (static_cast<u32>(120 * cd) << 16) | (static_cast<u32>(80 * cd) << 8) |
                        static_cast<u32>(40 * cd);
    EXPECT_EQ(light.ambient, ambient);
    EXPECT_EQ(light.diffuse, diffuse);
    r = 200, g = 100, b = 7;
    w->adjustTerrainColor(&r, &g, &b);
    EXPECT_EQ(r, static_cast<u8>(200 * a));
    EXPECT_EQ(g, static_cast<u8>(100 * a));
    EXPECT_EQ(b, static_cast<u8>(7 * a));

    // The volume control's level scales the next thunder, and none is 1 again.
    HalfVolume half;
    SetGuiVolumeControl(sys.env, &half);
    stepTo(Day + 60);
    SetGuiVolumeControl(sys.env, nullptr);
    ASSERT_EQ(sounds.plays.size(), 2u);
    EXPECT_DOUBLE_EQ(sounds.plays[1].volume, 0.5 * 0.8 / (delay / 60.0 + 1));
    stepTo(Day + 270);
    EXPECT_EQ(sounds.plays.size(), 9u);
    // The new schedule at t + 256 comes from H at that time.
    EXPECT_EQ(w->scheduleEntry(0).time, Day + 256 + 30);
}

TEST_F(WeatherTest, ThunderPlaysItsVorbisFileThroughTheSoundManagerAfterItsDelay)
{
    // The program's sound manager over a recording driver; the thunder an oggenc-made file
    // (resource names are asked for in lower case).
    const VorbisTone thunder = MakeVorbisTone(6615);
    ASSERT_FALSE(thunder.image.empty()) << "oggenc (vorbis-tools) runs";
    fs.putFile(u"/Resources/weather/thunder.ogg", thunder.image);
    RecordingSoundDriver driver;
    PoxSoundManager3* manager = NewSoundManager3(&driver, vq.queue(), &fs, sys.env);
    manager->soundManager3()->setMasterVolume(0.8, SoundMasterVolumeGroupZaruv);
    w->setSoundManager(manager->soundManager3());

    choose(u"storm");
    const s32 delay = 30 + static_cast<s32>(WeatherHash(static_cast<u32>(Day), 4321) * 60);
    stepTo(Day + 30);
    ASSERT_EQ(w->flashSteps(), 4);
    // The request waits its delay in the manager's steps, then the decoded file starts.
    for (s32 i = 0; i < delay; ++i) {
        manager->step();
        ASSERT_EQ(driver.playing(), 0) << i;
    }
    for (int i = 0; i < 40 && driver.playing() == 0; ++i) {
        vq.advance(0.05);
        manager->step();
    }
    ASSERT_EQ(driver.playing(), 1);
    RecordingSoundPlayer* voice = nullptr;
    for (auto& p : driver.players)
        if (p->starts > 0)
            voice = p.get();
    ASSERT_NE(voice, nullptr);
    const SoundSampleDataInfo& data = voice->attrs().soundSampleDataInfo;
    EXPECT_EQ(data.dataFormat, SoundSampleDataFormatPcmData);
    EXPECT_EQ(data.pcmFormat, SoundPcmSampleFormat16BitMono);
    EXPECT_EQ(data.sampleRate, 22050u);
    EXPECT_EQ(data.length, 6615u * 2);
    EXPECT_EQ(voice->attrs().soundMode, SoundModeDirect);
    // The thunder's level is the weather's volume over the delay in seconds + 1, under the
    // manager's master volume.
    EXPECT_DOUBLE_EQ(voice->volume(), 0.8 * (0.8 / (delay / 60.0 + 1)));

    w->setSoundManager(&sounds);
    manager->deleteMe();
}

TEST_F(WeatherTest, NegativeThunderDelaysCountAsNone)
{
    choose(u"early");
    EXPECT_EQ(w->settings().thunderDelaySteps, 0);
    EXPECT_EQ(w->settings().thunderDelayStepsMax, 0);
    stepTo(Day + 30);
    ASSERT_EQ(sounds.plays.size(), 1u);
    EXPECT_EQ(sounds.plays[0].delay, 0);
    EXPECT_EQ(sounds.plays[0].volume, 0.5);
}

TEST_F(WeatherTest, VarianceAndTheFloorOfTheInterval)
{
    // data/weather_hash.py: at t = 256,000 r1 = 0.5794, interval 1.1588 s = 34 ticks, 8 strikes;
    // at t = 1,024 r1 = 0.0647, interval 0.2 s = 6 ticks, 20 strikes (the most).
    struct Case
    {
        s64 t;
        int count;
        s64 step;
    } cases[] = {{256000, 8, 34}, {1024, 20, 6}};
    for (const Case& c : cases) {
        clock.currentStepNumber = c.t;
        choose(u"gusty");
        ASSERT_EQ(w->scheduleCount(), c.count) << c.t;
        EXPECT_EQ(w->scheduleEntry(0).time, c.t + c.step);
        EXPECT_EQ(w->scheduleEntry(c.count - 1).time, c.t + c.count * c.step);
        EXPECT_EQ(w->scheduleEntry(0).thunderDelay, 0);
    }
}

TEST_F(WeatherTest, FogAndLightEaseTowardTheWeatherAndTheEnvironment)
{
    // The set-up's step eased from 0 fog, white and factor 1 toward the environment (fog 30 to
    // 900, colour 10, 20, 30); each step since moves 1 % of the way to the storm's targets.
    const double near0 = 0.3, far0 = 9, red0 = 255 + (10 - 255) * 0.01;
    choose(u"storm");
    EXPECT_DOUBLE_EQ(w->fogNear(), near0 + (20 - near0) * 0.01); // min(20, environment's 30)
    EXPECT_DOUBLE_EQ(w->fogFar(), far0 + (400 - far0) * 0.01);   // the environment's 900 is not below 400
    EXPECT_DOUBLE_EQ(w->fogSky(), 0.02);
    EXPECT_NEAR(w->fogColour()[0], red0 + (100 - red0) * 0.01, 1e-4);
    EXPECT_DOUBLE_EQ(w->ambientFactor(), 0.995);
    EXPECT_DOUBLE_EQ(w->diffuseFactor(), 0.9925);
    EXPECT_FALSE(w->weatherFogActive());
    FogView view;
    w->applyWeatherFog(&view, false);
    EXPECT_FALSE(view.enabled);

    // After n steps: target - (target - start) * 0.99^n.
    stepFor(199);
    const double k = std::pow(0.99, 200);
    EXPECT_NEAR(w->fogNear(), 20 - (20 - near0) * k, 1e-9);
    EXPECT_NEAR(w->fogFar(), 400 - (400 - far0) * k, 1e-9);
    ASSERT_TRUE(w->weatherFogActive());
    EXPECT_TRUE(w->skyFogActive());
    EXPECT_TRUE(w->hideDecorations());
    w->applyWeatherFog(&view, false);
    EXPECT_TRUE(view.enabled);
    EXPECT_NEAR(view.start, 20 - (20 - near0) * k, 1e-9);
    EXPECT_NEAR(view.end, 400 - (400 - far0) * k, 1e-9);
    EXPECT_EQ(view.colour >> 16, static_cast<u32>(100 + (red0 - 100) * k));
    FogView sky;
    w->applyWeatherFog(&sky, true);
    EXPECT_EQ(sky.start, 10);
    EXPECT_NEAR(sky.end, 120000 / (2 - 2 * k), 1e-6);

    // A weather with fogFar 0 eases toward the environment's fog.
    stepTo(Day + 256);
    sys.env->setStringVariable(GetStringId(u"weatherName"), StringId(u"mist"), true);
    stepTo(Day + 512);
    const double nearBefore = w->fogNear();
    stepFor(1);
    EXPECT_NEAR(w->fogNear(), nearBefore + (30 - nearBefore) * 0.01, 1e-9);
    stepFor(2000);
    EXPECT_NEAR(w->fogNear(), 30, 1e-6);
    EXPECT_NEAR(w->fogFar(), 900, 1e-5);
    EXPECT_NEAR(w->fogColour()[2], 30, 1e-3);
    EXPECT_NEAR(w->ambientFactor(), 1, 1e-6);
}

TEST_F(WeatherTest, WeatherSourceAndTheUsersSwitches)
{
    choose(u"storm");
    ASSERT_TRUE(w->weatherActive());
    // The same source again changes nothing, even with the preference off meanwhile.
    w->setWeatherSource(7);
    EXPECT_TRUE(w->weatherEnabled());
    EXPECT_EQ(w->listCount(), 1);
    // 0 resets at the next step.
    w->setWeatherSource(0);
    EXPECT_TRUE(w->weatherActive());
    stepFor(1);
    EXPECT_FALSE(w->weatherActive());
    EXPECT_TRUE(w->weatherName().isNull());
    EXPECT_EQ(w->listCount(), 0);

    // The preference's change reaches the weather at once.
    settings->setWeatherOn(false, false);
    EXPECT_FALSE(w->weatherEnabled());
    settings->setWeatherOn(true, false);
    EXPECT_TRUE(w->weatherEnabled());

    // A new source reads the user's switches (here changed while the weather did not listen).
    settings->removeUser(w);
    settings->setWeatherOn(false, false);
    settings->setWaterOn(false, false);
    settings->addUser(w);
    terrain.water.clear();
    w->setWeatherSource(9);
    EXPECT_FALSE(w->weatherEnabled());
    EXPECT_FALSE(w->waterOn());
    EXPECT_EQ(terrain.water, std::vector<int>{0});
    stepTo(Day + 256);
    EXPECT_TRUE(w->weatherName().isNull());

    // Turning the preferences on reaches the weather and the terrain renderer.
    settings->setWeatherOn(true, false);
    settings->setWaterOn(true, false);
    EXPECT_TRUE(w->weatherEnabled());
    EXPECT_EQ(terrain.water, (std::vector<int>{0, 1}));
    stepTo(Day + 512);
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm");
}

TEST_F(WeatherTest, CameraJumpOver300ResetsTheWeather)
{
    choose(u"storm");
    w->followCamera(Triple(0, 6000050, 299), FastOri::identity());
    stepFor(1);
    EXPECT_TRUE(w->weatherActive());
    w->followCamera(Triple(0, 6000050, 600), FastOri::identity());
    stepFor(1);
    EXPECT_FALSE(w->weatherActive());
    EXPECT_TRUE(w->weatherName().isNull());
    EXPECT_EQ(w->listCount(), 0);
    stepTo(Day + 256);
    EXPECT_EQ(std::u16string(w->weatherName().chars()), u"storm");
}

TEST_F(WeatherTest, StoppingDeletesTheListsAndEndsTheWeather)
{
    ASSERT_NE(w->viewableHelper(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(w->scriptEngine()->myScriptEngine()->getGlobal("WEATHERS_TABLE")
                                                       ["storm"]["soundScape"])),
              "rainy");
    choose(u"storm");
    ASSERT_EQ(w->listCount(), 1);
    w->setRunMode(RunModeFrozen);
    EXPECT_EQ(w->listCount(), 0);
    EXPECT_FALSE(w->weatherActive());
    EXPECT_EQ(w->viewableHelper(), nullptr);
    EXPECT_EQ(w->scriptEngine(), nullptr);
}

TEST_F(WeatherTest, TheViewableFollowsTheCamera)
{
    struct Eye final : PixCameraViewSource
    {
        void cameraView(CameraView& view) override
        {
            view = CameraView{};
            view.position = Triple(3, 6000080, -4);
            // A quarter turn about y: right becomes -z, backward +x.
            view.orientation = FastOri(0, static_cast<float>(std::sqrt(0.5)), 0, static_cast<float>(std::sqrt(0.5)));
        }
        void cameraViewAgain(CameraView& view) override { cameraView(view); }
    } eye;
    choose(u"storm");
    w->setCameraSource(&eye);
    w->prerender(Triple(0, 0, 0));
    const WeatherCameraState& c = w->weatherCamera();
    EXPECT_TRUE(c.known);
    EXPECT_EQ(c.position.y(), 6000080);
    EXPECT_NEAR(c.right.z(), -1, 1e-6);
    EXPECT_NEAR(c.backward.x(), 1, 1e-6);
    EXPECT_NEAR(c.up.y(), 1, 1e-6);
    EXPECT_EQ(c.lift.y(), 15); // 15 x the compass's up
    EXPECT_EQ(w->viewableHelper()->subviewable(0)->centre.z(), -4);
    // About 30 units from the set-up's camera: no reset.
    stepFor(1);
    EXPECT_TRUE(w->weatherActive());
    w->setCameraSource(nullptr);
}

TEST_F(WeatherTest, AFaultingCameraSourceEndsOnlyItsOwnDomain)
{
    struct Eye final : PixCameraViewSource
    {
        void cameraView(CameraView& view) override
        {
            if (faults)
                RaiseAccessFault();
            view = CameraView{};
            view.position = Triple(0, 6000000 + height, 0);
        }
        void cameraViewAgain(CameraView& view) override { cameraView(view); }
        bool faults = false;
        double height = 0;
    };
    TestLogCapture log(u"Terrain");
    ObjectInOwnDomain<Eye> doomed;
    doomed.object->faults = true;
    doomed.object->height = 50;
    const unsigned domain = FidManagerFidIdFromAddress(doomed.object);
    ASSERT_NE(domain, FidIdSystem);
    choose(u"storm");
    const unsigned active = FidActiveFidId();
    w->setCameraSource(doomed.object);
    w->prerender(Triple(0, 0, 0));
    EXPECT_EQ(FidActiveFidId(), active);
    EXPECT_TRUE(log.has(u"WeatherRenderer: camera source faulted, dropped\n", 2));
    // The camera's domain has ended; the weather's has not: it keeps its camera and runs on.
    EXPECT_EQ(FidManagerFidIdFromAddress(doomed.object), FidIdSystem);
    EXPECT_EQ(w->weatherCamera().position.y(), Camera.y());
    stepFor(1);
    EXPECT_TRUE(w->weatherActive());
    // Another source is followed at the next frame.
    Eye kept;
    kept.height = 80;
    w->setCameraSource(&kept);
    w->prerender(Triple(0, 0, 0));
    EXPECT_EQ(w->weatherCamera().position.y(), 6000080);
    w->setCameraSource(nullptr);
}

TEST_F(WeatherTest, ParticleListsAreLimitedToEightSlots)
{
    choose(u"crowded");
    EXPECT_EQ(w->listCount(), 8);
}

TEST_F(WeatherTest, RainSpawnRampsAndFadesAndIsDeleted)
{
    choose(u"storm");
    WeatherParticleList* rain = w->list(0);
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->liveCount(), 0); // spawned 0 at t
    stepTo(Day + 150);
    const s32 before = rain->liveCount();
    stepFor(1);
    // At t + 151: 10 * 151 / 300 = 5 new.
    EXPECT_EQ(rain->liveCount() - before, 5);
    // From t + 300 on the full 10 a step, less those that hit the ground.
    stepTo(Day + 299);
    const s32 at299 = rain->liveCount();
    stepFor(1);
    EXPECT_LE(rain->liveCount() - at299, 10);
    EXPECT_EQ(rain->startTime(), 0);

    // A weather without particles fades the rain from the change and deletes it 600 ticks later.
    sys.env->setStringVariable(GetStringId(u"weatherName"), StringId(u"clear"), true);
    stepTo(Day + 512);
    ASSERT_EQ(w->list(0), rain);
    EXPECT_EQ(rain->endTime(), Day + 512);
    stepTo(Day + 512 + 299);
    const s32 fading = rain->liveCount();
    stepTo(Day + 512 + 300);
    EXPECT_LE(rain->liveCount(), fading); // no spawns from end + 300
    stepTo(Day + 512 + 600);
    EXPECT_EQ(w->list(0), rain);
    stepFor(1);
    EXPECT_EQ(w->list(0), nullptr);
}

// A particle owner with the camera at a fixed place above the planet's surface.
class TestOwner final : public PixWeatherParticleOwner
{
public:
    TestOwner()
    {
        camera.position = Camera;
        camera.known = true;
    }
    const WeatherCameraState& weatherCamera() override { return camera; }
    PixWobPresenceDirectory* probeContext() override { return directory; }
    PixMaterialFactory* particleMaterialFactory() override { return &materials; }
    PixRenVbufFactory* renderObjectFactory() override { return buffers != nullptr ? buffers->asFactory() : nullptr; }
    WeatherCameraState camera;
    RecordingMaterialFactory materials;
    PixRenVbufFactoryOwner* buffers = nullptr;
    PixWobPresenceDirectory* directory = nullptr;
};

class ParticleListTest : public ::testing::Test
{
protected:
    ParticleListTest()
    {
        LxRandom::resetRandom12();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(sys.env);
        engine->setRunMode(RunModeOperating);
    }
    ~ParticleListTest() override { engine->deleteMe(); }
    std::unique_ptr<WeatherParticleList> make(const std::string& table)
    {
        const std::string text = "P = " + table;
        EXPECT_EQ(engine->myScriptEngine()->runBuffer(text.c_str(), static_cast<int>(text.size()), "particles"), 0);
        auto list = std::unique_ptr<WeatherParticleList>(NewWeatherParticleList(&owner));
        list->configure(StringId(u"rain"), engine->myScriptEngine()->getGlobal("P"));
        return list;
    }

    SystemScriptEnv sys;
    PoxScriptLuaEngine1* engine = nullptr;
    TestOwner owner;
};

TEST_F(ParticleListTest, ConfigurationDefaultsAndLimits)
{
    auto list = make("{}");
    EXPECT_EQ(list->maxParticles(), 1000);
    EXPECT_EQ(list->spawnPerStep(), 10);
    EXPECT_EQ(list->cellCount(), 1);
    EXPECT_EQ(list->state(1).timeout, 300);
    EXPECT_EQ(list->state(1).widthMin, 0.02);
    EXPECT_EQ(list->state(1).alphaStart, 255);

    struct Case
    {
        const char* table;
        s32 maxParticles, spawnPerStep;
        int cells;
        s64 timeout, cellSteps;
    } cases[] = {
        {"{ numCols = 20, numRows = 20 }", 1000, 10, 256, 300, 300},
        {"{ numCols = 3, numRows = 2 }", 1000, 10, 6, 300, 300},
        {"{ numCols = -4, numRows = 0 }", 1000, 10, 1, 300, 300},
        {"{ maxParticles = 100000, spawnPerStep = 9000 }", 8000, 8000, 1, 300, 300},
        {"{ spawnPerStep = -5, state1 = { timeout = -20 } }", 1000, 0, 1, 1, 1},
        {"{ state1 = { timeout = 60, cellSteps = 0 } }", 1000, 10, 1, 60, 0},
    };
    for (const Case& c : cases) {
        auto l = make(c.table);
        EXPECT_EQ(l->maxParticles(), c.maxParticles) << c.table;
        EXPECT_EQ(l->spawnPerStep(), c.spawnPerStep) << c.table;
        EXPECT_EQ(l->cellCount(), c.cells) << c.table;
        EXPECT_EQ(l->state(1).timeout, c.timeout) << c.table;
        EXPECT_EQ(l->state(1).cellSteps, c.cellSteps) << c.table;
    }

    // Cell corners of a 3 x 2 grid: cell 4 is column 1 of row 1.
    auto grid = make("{ numCols = 3, numRows = 2 }");
    float u0, u1, v0, v1;
    grid->cellCorners(4, &u0, &u1, &v0, &v1);
    EXPECT_FLOAT_EQ(u0, 1.0f / 3);
    EXPECT_FLOAT_EQ(u1, 2.0f / 3);
    EXPECT_FLOAT_EQ(v0, 0.5f);
    EXPECT_FLOAT_EQ(v1, 1.0f);

    // Cell bounds of a state.
    auto cells = make("{ state1 = { cellStart = -3, cellEnd = -1, cellStartMax = 0 }, state2 = { cellStart = 5, cellStartMax = 2, cellEnd = 1 } }");
    EXPECT_EQ(cells->state(1).cellStart, 0);
    EXPECT_EQ(cells->state(1).cellEnd, 0);
    EXPECT_EQ(cells->state(2).cellStartMax, 5);
    EXPECT_EQ(cells->state(2).cellEnd, 5);

    // Not a table: logged, nothing configured.
    auto list2 = std::unique_ptr<WeatherParticleList>(NewWeatherParticleList(&owner));
    list2->configure(StringId(u"x"), ScriptValue(3));
    EXPECT_EQ(list2->maxParticles(), 1000);
}

TEST_F(ParticleListTest, SpawnRampsOverTenSeconds)
{
    auto list = make("{ spawnPosMin = { -5, 10, -5 }, spawnPosMax = { 5, 20, 5 }, state1 = { timeout = 100000 } }");
    const s64 t = 3000;
    list->setStartTime(t);
    list->step(t);
    EXPECT_EQ(list->liveCount(), 0);
    list->step(t + 150);
    EXPECT_EQ(list->liveCount(), 5);
    list->step(t + 300);
    EXPECT_EQ(list->liveCount(), 15);
    EXPECT_EQ(list->startTime(), 0);
    list->step(t + 301);
    EXPECT_EQ(list->liveCount(), 25);
    // Spawned inside the box around the camera.
    for (int i = 0; i < 25; ++i) {
        const Triple p = list->particle(i).position;
        EXPECT_GE(p.x(), -5);
        EXPECT_LE(p.x(), 5);
        EXPECT_GE(p.y(), Camera.y() + 10);
        EXPECT_LE(p.y(), Camera.y() + 20);
    }

    // Fading out: spawnPerStep * (end + 300 - t) / 300, none from end + 300.
    auto fade = make("{ state1 = { timeout = 100000 } }");
    fade->setEndTime(t);
    fade->step(t + 150);
    EXPECT_EQ(fade->liveCount(), 5);
    fade->step(t + 300);
    EXPECT_EQ(fade->liveCount(), 5);
}

TEST_F(ParticleListTest, FallingParticleSplashesOnTheGround)
{
    // One particle a step falling 1 unit a tick from 60 above the camera (110 above the ground);
    // on the ground it turns into state 2 (still, 20 ticks) and then dies.
    auto list = make("{ spawnPerStep = 1, spawnPosMin = { 0, 60, 0 }, spawnPosMax = { 0, 60, 0 },"
                     " state1 = { velMin = { 0, -30, 0 }, velMax = { 0, -30, 0 }, stateOnHit = 2, timeout = 1000 },"
                     " state2 = { timeout = 20, widthMin = 0.5, widthMax = 0.5 } }");
    list->step(100);
    const WeatherParticle& p = list->particle(0);
    EXPECT_EQ(p.state, 1);
    EXPECT_NEAR(p.position.y(), 6000110, 1e-6);
    EXPECT_NEAR(p.velocity.y(), -1, 1e-12);
    EXPECT_DOUBLE_EQ(p.width, 0.02);
    // At t + 110 it lies on the sphere (the 0.0004 of the ground radius is below the precision
    // of a squared planet radius), at t + 111 below it.
    for (s64 t = 101; t <= 210; ++t)
        list->step(t);
    EXPECT_EQ(p.state, 1);
    list->step(211);
    EXPECT_EQ(p.state, 2);
    EXPECT_EQ(p.birth, 211);
    EXPECT_EQ(p.stateEnd, 231);
    EXPECT_NEAR(p.position.y(), 6000000, 1e-3);
    EXPECT_EQ(p.width, 0.5);
    EXPECT_EQ(p.velocity.y(), 0);
    for (s64 t = 212; t <= 231; ++t)
        list->step(t);
    EXPECT_EQ(p.state, 1); // died at t + 20 and its slot took the next spawn
    EXPECT_EQ(p.birth, 231);
}

TEST_F(ParticleListTest, GroundProbeFindsARoofBelowTheCamera)
{
    // A flat roof 10 units below the camera; the probe looks 30 units down from 15 above the spawn.
    RovivTestPlane roof;
    roof.offset = 6000040;
    RovivTestDirectory world;
    world.shapes = {&roof};
    owner.directory = &world;

    // Spawned 30 to the side at the camera's height, falling 1 unit a tick: it lands on the roof.
    auto falling = make("{ spawnPerStep = 1, spawnPosMin = { 30, 0, 0 }, spawnPosMax = { 30, 0, 0 },"
                        " state1 = { velMin = { 0, -30, 0 }, velMax = { 0, -30, 0 }, stateOnHit = 2, timeout = 1000 },"
                        " state2 = { timeout = 20 } }");
    falling->step(100);
    const WeatherParticle& p = falling->particle(0);
    EXPECT_NEAR(p.groundRadiusSquared, 30.0 * 30.0 + 6000040.0 * 6000040.0, 1.0);
    for (s64 t = 101; t <= 110; ++t)
        falling->step(t);
    EXPECT_EQ(p.state, 1);
    falling->step(111);
    EXPECT_EQ(p.state, 2);
    EXPECT_NEAR(p.position.y(), 6000040, 1e-3);

    // Spawned under the roof: lifted 15 units above it.
    auto under = make("{ spawnPerStep = 1, spawnPosMin = { 30, -12, 0 }, spawnPosMax = { 30, -12, 0 } }");
    under->step(100);
    EXPECT_NEAR(under->particle(0).position.y(), 6000038 + 15, 1e-6);
    owner.directory = nullptr;
}

TEST_F(ParticleListTest, AlphaAndCellsAge)
{
    struct Case
    {
        const char* state;
        s64 after;
        s32 alpha;
        s32 cell;
    } cases[] = {
        {"alphaStart = 255, alphaStop = 55, alphaSteps = 100", 50, 155, 0},
        {"alphaStart = 255, alphaStop = 55, alphaSteps = 0", 1, 55, 0},
        {"alphaStart = 255, alphaStop = 55, alphaSteps = 100", 150, 55, 0},
        // Four cells in 40 ticks: 10 ticks a cell, wrapping.
        {"cellStart = 2, cellEnd = 5, cellSteps = 40", 25, 255, 4},
        {"cellStart = 2, cellEnd = 5, cellSteps = 40", 55, 255, 3},
        // No positive pass length: the cell stays where it started.
        {"cellStart = 2, cellEnd = 5, cellSteps = 0", 25, 255, 2},
        // A single cell past the grid falls back to cell 0.
        {"cellStart = 9", 5, 255, 0},
    };
    for (const Case& c : cases) {
        auto list = make(std::string("{ spawnPerStep = 1, numCols = 4, numRows = 2, state1 = { timeout = 1000, ") +
                         c.state + " } }");
        list->step(1000);
        if (c.after > 0)
            list->step(1000 + c.after);
        EXPECT_EQ(list->particle(0).alpha, c.alpha) << c.state << " after " << c.after;
        EXPECT_EQ(list->particle(0).cell, c.cell) << c.state << " after " << c.after;
    }
}

TEST_F(ParticleListTest, DrawWritesCameraFacingQuads)
{
    owner.buffers = NewRenVbufFactory();
    {
        auto list = make("{ material = { colormap = 'weather/rain' }, spawnPerStep = 3, maxParticles = 2,"
                         " spawnPosMin = { 1, 2, 3 }, spawnPosMax = { 1, 2, 3 },"
                         " state1 = { widthMin = 0.5, widthMax = 0.5, timeout = 1000, alphaStart = 128 } }");
        list->step(10);
        ASSERT_EQ(list->liveCount(), 3);
        list->draw(nullptr);
        EXPECT_EQ(list->drawnQuads(), 2); // maxParticles
    }
    RenFlushReleasedBuffers();
    delete owner.buffers;
    owner.buffers = nullptr;
}

} // namespace
