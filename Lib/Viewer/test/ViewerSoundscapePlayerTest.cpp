// The ambient sound players over a zone directory double and a recording mixer: which zones take
// part, how their percentages become levels, groups, walls and the driver's limit, the log, and
// the wiring of both players into the viewer's frames.
#include "Viewer/ViewerSoundscapePlayer.h"
#include "Viewer/Viewer1.h"

#include "Env/EnvAccessors.h"
#include "Sound/SoundMidiMixer.h"
#include "SoundDriver/SoundDrivers.h"
#include "Viewer/PoxWeatherRenderer.h"
#include "ZoneApi/PixZoneMan.h"

#include "RecordingEventQueue.h"
#include "RecordingRenderSystem.h"
#include "RecordingSoundDriver.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* text)
{
    std::string out;
    for (const WChar* p = text; p != nullptr && *p != 0; ++p)
        out.push_back(static_cast<char>(*p));
    return out;
}

// Every call as one line: "step", "begin", "add <name> <volume> <ramp> <mode> <looping>", "end".
class RecordingMixer final : public PoxSoundMidiMixer
{
public:
    void setPlayListMax(u32) override {}
    void setDirectory(const StringId&) override {}
    void setMidiDriver(PixSoundMidiDriver*) override {}
    void silenceAll() override {}
    void setMasterVolume(double) override {}
    double masterVolume() override { return 1.0; }
    void step() override { calls.push_back("step"); }
    void beginRequests() override { calls.push_back("begin"); }
    void endRequests() override { calls.push_back("end"); }
    void addRequest(const SoundMixedMidiDesc& r, const Sound3dGeometryDesc&) override
    {
        char line[200];
        std::snprintf(line, sizeof line, "add %s %.6g %.6g %d %d", Narrow(r.assetName.chars()).c_str(), r.volume,
                      r.rampInTime, static_cast<int>(r.soundMode), r.looping ? 1 : 0);
        calls.push_back(line);
    }
    SoundMixedMidiId mixedMidiIdNull() override { return SoundMixedMidiIdNull(); }
    const SoundMixedMidiId& mixedMidiIdNullRef() override { return SoundMixedMidiIdNull(); }

    std::vector<std::string> calls;
};

class SoundscapePlayer : public ::testing::Test
{
protected:
    // A zone over the whole world with the soundscape name and the integer properties given
    // (-1 leaves one out), found in the order zones are added.
    ZoneDouble& zone(const char16_t* name, int nest = -1, int volume = -1, int walls = -1, int minVolume = -1,
                     int ramp = -1)
    {
        ZoneDouble& z = zones.emplace_back();
        z.containsFn = [](const Triple&) { return true; };
        z.priorityValue = 1000 - static_cast<int>(zones.size());
        z.attributes[u"SoundScapeName"] = {2, name};
        const std::pair<const char16_t*, int> ints[] = {{u"SoundScapeNestLevel", nest},
                                                       {u"SoundScapeVolume", volume},
                                                       {u"SoundScapeVolumeThroughWalls", walls},
                                                       {u"SoundScapeMinVolume", minVolume},
                                                       {u"SoundScapeRampInTime", ramp}};
        for (const auto& [key, value] : ints)
            if (value != -1)
                z.attributes[key] = {1, std::u16string(u"") + Wide(std::to_string(value))};
        manager.zones.push_back(&z);
        return z;
    }
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    std::vector<std::string> update(bool log = false, PixEnvironment* environment = nullptr)
    {
        mixer.calls.clear();
        player.update(Triple(1, 2, 3), log, environment);
        return mixer.calls;
    }

    std::deque<ZoneDouble> zones;
    ZoneManDouble manager;
    RecordingMixer mixer;
    RecordingMidiDriver driver{SoundMidiDriverTypeDls, 16};
    ViewerSoundscapePlayer player{ViewerSoundscapePropertyNames()};

    void SetUp() override
    {
        player.setZoneMan(&manager);
        player.setMixer(&mixer);
        player.setMidiDriver(&driver);
    }
};

TEST_F(SoundscapePlayer, TheThirteenthZoneIsIgnoredAndADuplicatePlaysOnceWithTheFirstSettings)
{
    zone(u"sound/dup.xmi", -1, 50);
    zone(u"sound/dup.xmi", -1, 90);
    for (int i = 1; i <= 11; ++i)
        zone(Wide("sound/z" + std::to_string(i) + ".xmi").c_str());
    zone(u"sound/thirteenth.xmi");
    // Twelve names (the duplicate counts once, with its first volume): the thirteenth never plays.
    // Defaults: volume 0.8 at the unlisted files' scale 0.75; ramp-in 5 s; direct, looping.
    std::vector<std::string> expected = {"step", "begin", "add sound/dup.xmi 0.375 5 2 1"};
    for (int i = 1; i <= 11; ++i)
        expected.push_back("add sound/z" + std::to_string(i) + ".xmi 0.6 5 2 1");
    expected.push_back("end");
    EXPECT_EQ(update(), expected);
}

TEST_F(SoundscapePlayer, WithoutAZoneManagerNothingReachesTheMixer)
{
    zone(u"sound/a.xmi");
    player.setZoneMan(nullptr);
    EXPECT_TRUE(update().empty());
}

TEST_F(SoundscapePlayer, GroupsWallsAndTheDriversLimitDecideWhatPlays)
{
    // A outside (nest 1), B and C one level in (C follows B, the group's walls 0.2), D innermost.
    zone(u"sound/so_tk_base.xmi", 1, 100);
    zone(u"sound/b.xmi", 2, 80, 50);
    zone(u"sound/c.xmi", 2, 60, 20, -1, 250);
    zone(u"sound/d.xmi", 3, 40, 100);
    // Hand-worked: A 1.0 x 0.4875 x 0.2 (B's walls) x 1.0 (D's) = 0.0975, below 0.19: silent.
    // B 0.6, C 0.45, D 0.3 play; with room for two the lowest level (B) is silenced.
    RecordingMidiDriver two(SoundMidiDriverTypeDls, 2);
    player.setMidiDriver(&two);
    EXPECT_EQ(update(), (std::vector<std::string>{"step", "begin", "add sound/c.xmi 0.45 2.5 2 1",
                                                  "add sound/d.xmi 0.3 5 2 1", "end"}));
    player.setMidiDriver(&driver);
    EXPECT_EQ(update(), (std::vector<std::string>{"step", "begin", "add sound/b.xmi 0.6 5 2 1",
                                                  "add sound/c.xmi 0.45 2.5 2 1", "add sound/d.xmi 0.3 5 2 1",
                                                  "end"}));
}

TEST_F(SoundscapePlayer, PercentagesAreClampedExceptTheRampAndTheFileScalesApply)
{
    const struct
    {
        const char16_t* name;
        int volume, minVolume, ramp;
        const char* request;  // null: silent
    } cases[] = {
        {u"sound/loud.xmi", 150, -1, 1000, "add sound/loud.xmi 0.75 10 2 1"},
        {u"sound/so_rainforest.xmi", 100, -1, -1, "add sound/so_rainforest.xmi 0.3375 5 2 1"},
        {u"sound/so_lite_vig_base.xmi", 100, -1, -1, "add sound/so_lite_vig_base.xmi 0.4125 5 2 1"},
        {u"sound/quiet.xmi", 20, -1, -1, nullptr},  // 0.15 is not above the minimum 0.19
        {u"sound/floor.xmi", 20, -40, -1, "add sound/floor.xmi 0.15 5 2 1"},  // minimum clamped to 0
        {u"sound/zero.xmi", 0, -40, -1, nullptr},   // never active at 0
    };
    for (const auto& c : cases) {
        zones.clear();
        manager.zones.clear();
        zone(c.name, -1, c.volume, -1, c.minVolume, c.ramp);
        std::vector<std::string> expected = {"step", "begin"};
        if (c.request != nullptr)
            expected.push_back(c.request);
        expected.push_back("end");
        EXPECT_EQ(update(), expected) << Narrow(c.name);
    }
}

// A weather that names a soundscape; it adjusts nothing else.
class SoundscapeWeather final : public PoxWeatherRenderer
{
public:
    void applyWeatherFog(PixRenView*, bool) override {}
    bool skyFogActive() override { return false; }
    void adjustLight(LightDesc*) override {}
    void adjustTerrainColor(u8*, u8*, u8*) override {}
    bool hideDecorations() override { return false; }
    StringId soundscapeName() override { return name; }
    u32 soundscapeNestLevel() override { return nestLevel; }

    StringId name;
    u32 nestLevel = 100;
};

// The weather's soundscape comes first, at volume 0.8 (no file scale), no walls, minimum 0.19 and
// a ramp-in of 5 s, at the weather's nest level; only the player given the environment asks.
TEST_F(SoundscapePlayer, TheWeathersSoundscapeComesFirstAtItsNestLevel)
{
    RecordingRenderSystem rs;
    PixEnvironment* env = rs.henv->environment();
    SoundscapeWeather weather;
    SetWeatherRenderer(env, &weather);
    zone(u"sound/so_tk_base.xmi", 100, 100, 50);
    const std::string zoneAlone = "add sound/so_tk_base.xmi 0.4875 5 2 1";

    // No name, or an empty one: the zones alone.
    EXPECT_EQ(update(false, env), (std::vector<std::string>{"step", "begin", zoneAlone, "end"}));
    weather.name = StringId(u"");
    EXPECT_EQ(update(false, env), (std::vector<std::string>{"step", "begin", zoneAlone, "end"}));

    weather.name = StringId(u"sound/so_rainforest.xmi");
    EXPECT_EQ(update(false, env), (std::vector<std::string>{"step", "begin", "add sound/so_rainforest.xmi 0.8 5 2 1",
                                                            zoneAlone, "end"}));
    // Outside the zone's level (50 below 100) the zone's walls (0.5) muffle it.
    weather.nestLevel = 50;
    EXPECT_EQ(update(false, env), (std::vector<std::string>{"step", "begin", "add sound/so_rainforest.xmi 0.4 5 2 1",
                                                            zoneAlone, "end"}));
    // A zone naming the weather's soundscape plays it once, with the weather's settings.
    weather.nestLevel = 100;
    zone(u"sound/so_rainforest.xmi", 100, 20);
    EXPECT_EQ(update(false, env), (std::vector<std::string>{"step", "begin", "add sound/so_rainforest.xmi 0.8 5 2 1",
                                                            zoneAlone, "end"}));
    // Without the environment (the musicscapes), or without a zone manager, no weather.
    EXPECT_EQ(update(false, nullptr), (std::vector<std::string>{"step", "begin", zoneAlone, "end"}));
    player.setZoneMan(nullptr);
    EXPECT_TRUE(update(false, env).empty());
    SetWeatherRenderer(env, nullptr);
}

TEST_F(SoundscapePlayer, TheLogListsWhatPlays)
{
    zone(u"sound/a.xmi");
    zone(u"sound/b.xmi");
    TestLogCapture log(u"Graphics");
    update(false);
    EXPECT_EQ(log.count(u"Playing soundscapes:"), 0);
    update(true);
    EXPECT_TRUE(log.has(u"Playing soundscapes:\n"));
    EXPECT_TRUE(log.has(u"-    sound/a.xmi\n"));
    EXPECT_TRUE(log.has(u"-    sound/b.xmi\n"));
    EXPECT_TRUE(log.has(u"\n"));
}

// Each drawn frame asks the zones at the view position once per player; a viewer without a zone
// manager plays nothing and draws as before.
TEST(ViewerSoundscapes, EachFrameUpdatesBothPlayersAtTheViewPosition)
{
    RecordingRenderSystem rs;
    PixEnvironment* env = rs.henv->environment();
    VirtualClock clock{1000.0};
    SetEventTimeClock(env, &clock);
    RecordingEventQueue queue;
    ZoneManDouble manager;
    SetZoneMan(&manager, env);
    RecordingMidiDriver dls(SoundMidiDriverTypeDls, 2), gm(SoundMidiDriverTypeGm, 2);
    PutDlsSoundMidiDriver(&dls, env);
    PutGmSoundMidiDriver(&gm, env);
    PixViewerSetup* setup = NewViewer1(&clock);
    setup->setEnvironment(env);
    setup->setEventQueue(&queue);
    setup->setRenderSystem(rs.system);
    setup->setRunMode(3);
    setup->viewer()->setViewOverride(true);
    setup->viewer()->setOverridePosition(Triple(4, 5, 6));
    rs.system->beginFrame();
    EXPECT_TRUE(setup->sceneRenderer()->renderScene(rs.system, 0.0));
    rs.system->endFrame();
    ASSERT_EQ(manager.asked.size(), 2u);
    for (const Triple& p : manager.asked) {
        EXPECT_EQ(p.x(), 4.0);
        EXPECT_EQ(p.z(), 6.0);
    }
    // The weather's soundscape reaches the soundscapes only, not the musicscapes.
    SoundscapeWeather weather;
    weather.name = StringId(u"sound/rain.xmi");
    SetWeatherRenderer(env, &weather);
    env->setIntegerVariable(StringId(u"LogSoundScapes"), 1, true);
    env->setIntegerVariable(StringId(u"LogMusicScapes"), 1, true);
    {
        TestLogCapture log(u"Graphics");
        rs.system->beginFrame();
        EXPECT_TRUE(setup->sceneRenderer()->renderScene(rs.system, 0.0));
        rs.system->endFrame();
        EXPECT_EQ(log.count(u"Playing soundscapes:"), 2);
        EXPECT_EQ(log.count(u"-    sound/rain.xmi"), 1);
    }
    SetWeatherRenderer(env, nullptr);
    setup->deleteMe();
    SetZoneMan(nullptr, env);
    PutDlsSoundMidiDriver(nullptr, env);
    PutGmSoundMidiDriver(nullptr, env);
}

} // namespace
