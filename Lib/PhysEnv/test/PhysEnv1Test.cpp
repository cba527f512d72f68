// The physical environment: defaults, a zone script setting every key, missing keys, clamps, the
// script name rules and the listeners.
#include "PhysEnv/PhysEnv1.h"

#include "TestLogCapture.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Keeps one map for each kind, so a key put in the wrong map looks missing to the other getters.
// That is how the tests imitate a setting of the wrong kind.
class FakeTable final : public PixPhysEnvScriptTable
{
public:
    bool number(const char* key, double* out) override
    {
        auto it = numbers.find(key);
        if (it == numbers.end())
            return false;
        *out = it->second;
        return true;
    }
    bool boolean(const char* key, bool* out) override
    {
        auto it = booleans.find(key);
        if (it == booleans.end())
            return false;
        *out = it->second;
        return true;
    }
    bool text(const char* key, StringId* out) override
    {
        auto it = texts.find(key);
        if (it == texts.end())
            return false;
        *out = GetStringId(it->second.c_str());
        return true;
    }
    std::map<std::string, double> numbers;
    std::map<std::string, bool> booleans;
    std::map<std::string, std::u16string> texts;
};

// Records what the environment asks for and reports nothing by itself: a test plays the engine by
// calling the stored listener. Only the listener of the latest request is kept.
class FakeSource final : public PixPhysEnvScriptSource
{
public:
    void* requestScript(const WChar* assetName, PixPhysEnvScriptLoadListener* l) override
    {
        requested.push_back(assetName);
        listener = l;
        // The handle is the running count, 1 for the first request, so it is never null, which
        // would mean that the request failed.
        return reinterpret_cast<void*>(requested.size());
    }
    void releaseRequest(void*) override { ++released; }
    PixPhysEnvScriptTable* scriptValue(u32 a, u32 b) override
    {
        // Packs both arguments into one number, so (1, 2) gives 12 and swapped arguments would
        // give 21.
        asked = a * 10 + b;
        // The same table is returned each time, so a test changes its maps between calls to
        // imitate another script.
        return &table;
    }
    std::vector<std::u16string> requested;
    PixPhysEnvScriptLoadListener* listener = nullptr;
    int released = 0;
    u32 asked = 0;
    FakeTable table;
};

class FakeWeather final : public PixPhysEnvWeather
{
public:
    void setWeatherName(const StringId& name) override { weather = name.chars() ? name.chars() : u""; }
    // Unlike the weather name, a climate without characters is recorded as "(none)", which tells a
    // call with no name from no call at all.
    void setClimateName(const StringId& name) override { climate = name.chars() ? name.chars() : u"(none)"; }
    std::u16string weather, climate;
};

class CountingListener final : public PixPhysEnvListener
{
public:
    void physEnvChanged(PixPhysEnv*) override { ++calls; }
    int calls = 0;
};

// Builds an operating environment around the two fakes. The environment holds pointers to them,
// and the destructor body deletes it before the members are destroyed.
struct PhysEnvFixture : ::testing::Test
{
    PhysEnvFixture()
    {
        env = NewPhysEnv1();
        // The source and the weather are set while the environment is still Frozen, so both are in
        // place once it operates.
        env->setScriptSource(&source);
        env->setWeather(&weather);
        env->setRunMode(RunModeOperating);
    }
    ~PhysEnvFixture() override { env->deleteMe(); }

    PoxPhysEnv* env;
    FakeSource source;
    FakeWeather weather;
};

// Reads the values of a new environment to which no script has been applied.
TEST_F(PhysEnvFixture, Defaults)
{
    PixPhysEnv* r = env->physEnv();
    EXPECT_EQ(r->fogColor().red, 165);
    EXPECT_EQ(r->fogColor().blue, 239);
    EXPECT_EQ(r->fogStart(), 50.0);
    EXPECT_EQ(r->fogEnd(), 4500.0);
    EXPECT_EQ(r->worldDiffuse().master, 35);
    // The default is a float widened to double, about 0.400000006, so comparing with the double
    // 0.4 would fail.
    EXPECT_EQ(r->sunPosY(), static_cast<double>(0.4f));
    EXPECT_EQ(r->customLighting(), 1);
    EXPECT_EQ(std::u16string(r->skyDomeFileName().chars()), u"Terrain/skydome.model");
    // No default sun light: the name has null characters, not an empty string.
    EXPECT_EQ(r->sunLightFileName().chars(), nullptr);
    EXPECT_EQ(r->numBlendSteps(), 15u);
    EXPECT_EQ(r->avatarStyle(), 0u);
}

// Applies a full table and then an almost empty one to the same environment, to show which
// settings are replaced and which carry over.
TEST_F(PhysEnvFixture, ScriptSettingEveryKey)
{
    FakeTable& t = source.table;
    const char* bytes[] = {"fogRed",          "fogGreen",          "fogBlue",          "worldAmbientMaster",
                           "worldAmbientRed", "worldAmbientGreen", "worldAmbientBlue", "worldDiffuseMaster",
                           "worldDiffuseRed", "worldDiffuseGreen", "worldDiffuseBlue", "sunIntensityMaster",
                           "sunIntensityRed", "sunIntensityGreen", "sunIntensityBlue"};
    // Gives the keys 10 to 24 in order, so fogGreen is 11 and sunIntensityBlue is 24. No two are
    // equal, so a value read into the wrong channel shows up.
    for (int i = 0; i < 15; ++i)
        t.numbers[bytes[i]] = 10 + i;
    // Replaces the 10 from the loop with a value beyond a byte: 300 - 256 = 44.
    t.numbers["fogRed"] = 300;  // low 8 bits: 44
    t.numbers["fogStart"] = 12.5;
    t.numbers["fogEnd"] = 900.0;
    t.numbers["sunPosX"] = -1.0;
    t.numbers["sunPosY"] = 2.0;
    t.numbers["sunPosZ"] = 3.0;
    t.booleans["customLighting"] = false;
    t.numbers["numBlendSteps"] = 30;
    t.numbers["timeForSkyDomeRotation"] = 120.0;
    t.numbers["avatarStyle"] = 2;
    t.texts["skyDomeFileName"] = u"Terrain/night.model";
    t.texts["sunLightFileName"] = u"sun.model";
    t.texts["waterFileName"] = u"water.model";
    t.texts["audioControlFile"] = u"waves.ac";
    t.texts["climateName"] = u"tropical";
    CountingListener listener;
    env->physEnv()->addListener(&listener);
    // The call made on adding is counted, so later counts start from 1.
    EXPECT_EQ(listener.calls, 1);
    TestLogCapture log(u"PhysEnv");
    env->controller()->applyScriptValue(1, 2);
    EXPECT_EQ(source.asked, 12u);
    // One call for the whole table, not one for each setting.
    EXPECT_EQ(listener.calls, 2);
    PixPhysEnv* r = env->physEnv();
    EXPECT_EQ(r->fogColor().red, 44);
    EXPECT_EQ(r->fogColor().green, 11);
    EXPECT_EQ(r->sunIntensity().blue, 24);
    EXPECT_EQ(r->fogStart(), 12.5);
    EXPECT_EQ(r->fogEnd(), 900.0);
    EXPECT_EQ(r->sunPosX(), -1.0);
    EXPECT_EQ(r->customLighting(), 0);
    EXPECT_EQ(r->numBlendSteps(), 30u);
    EXPECT_EQ(r->timeForSkyDomeRotation(), 120.0);
    EXPECT_EQ(r->avatarStyle(), 2u);
    EXPECT_EQ(std::u16string(r->skyDomeFileName().chars()), u"Terrain/night.model");
    EXPECT_EQ(std::u16string(r->audioControlFile().chars()), u"waves.ac");
    EXPECT_EQ(weather.climate, u"tropical");
    // The log shows the stored 44, not the 300 the script gave. The lines below also pin the
    // number formats, which differ from key to key.
    EXPECT_TRUE(log.has(u"PhysEnv1::extractScriptSettings - fogRed: 44\n"));
    EXPECT_TRUE(log.has(u"PhysEnv1::extractScriptSettings - fogStart: 12.5\n"));
    EXPECT_TRUE(log.has(u"PhysEnv1::extractScriptSettings - sun pos x: -1.000\n"));
    EXPECT_TRUE(log.has(u"PhysEnv1::extractScriptSettings - timeForSkydomeRotation: 120.000000\n"));

    // A later script without most keys keeps them; the avatar style goes back to 0; a name of the
    // wrong kind is ignored.
    FakeTable& next = source.table;
    // next is the same object as t, so the maps must be emptied or the first script's values would
    // be applied again.
    next.numbers.clear();
    next.booleans.clear();
    next.texts.clear();
    // Stored as a number, so the text lookup for climateName fails and "tropical" stays.
    next.numbers["climateName"] = 5;
    env->controller()->applyScriptValue(0, 0);
    EXPECT_EQ(r->fogEnd(), 900.0);
    EXPECT_EQ(r->fogColor().red, 44);
    EXPECT_EQ(r->avatarStyle(), 0u);
    EXPECT_EQ(std::u16string(r->climateName().chars()), u"tropical");
}

// Tests both ends of the range 1 to 600 and the first value beyond each: 0 becomes 1, 601 becomes
// 600, while 1 and 600 pass unchanged and unlogged.
TEST_F(PhysEnvFixture, BlendSteps)
{
    struct Case
    {
        u32 in, out;
        const char16_t* line;
    };
    const Case cases[] = {
        {0, 1, u"PhysEnv1::setNumBlendSteps - provided blend steps is 0, setting to 1.\n"},
        {601, 600, u"PhysEnv1::setNumBlendSteps - provided blend steps larger than 600, setting to 600.\n"},
        {600, 600, nullptr},
        {1, 1, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a line logged for an earlier case cannot satisfy or
        // spoil this one.
        TestLogCapture log(u"PhysEnv");
        env->controller()->setNumBlendSteps(c.in);
        EXPECT_EQ(env->physEnv()->numBlendSteps(), c.out) << c.in;
        if (c.line)
            EXPECT_TRUE(log.has(c.line, 4));
        else
            EXPECT_TRUE(log.lines.empty());
    }
}

// Follows one environment through a series of names. The order matters, because each step depends
// on the current name and the request count left by the one before.
TEST_F(PhysEnvFixture, ScriptNames)
{
    TestLogCapture log(u"PhysEnv");
    env->controller()->setScriptFileName(u"", GetStringId(u"rain"));
    // Stops the test here on a mismatch, since the next line indexes the vector.
    ASSERT_EQ(source.requested.size(), 1u);
    EXPECT_EQ(source.requested[0], u"Zone/DefaultPhysEnv.zs");
    EXPECT_EQ(weather.weather, u"rain");
    EXPECT_TRUE(log.has(u"PhysEnv1::setScriptFileName - no scriptFileName provided so using: DefaultPhysEnv.zs.\n"));
    // The same name in other letter case only logs.
    env->controller()->setScriptFileName(u"defaultphysenv.ZS", StringId());
    EXPECT_EQ(source.requested.size(), 1u);
    EXPECT_TRUE(log.has(u"PhysEnv1::setScriptFileName - scriptFileName 'defaultphysenv.ZS' is same as current "
                        u"'DefaultPhysEnv.zs', ignoring"));
    // Another name releases the previous request.
    env->controller()->setScriptFileName(u"Beach.zs", StringId());
    ASSERT_EQ(source.requested.size(), 2u);
    EXPECT_EQ(source.requested[1], u"Zone/Beach.zs");
    EXPECT_EQ(source.released, 1);
    // Names that leave the zone folder, or make too long an asset name, are refused.
    const std::u16string tooLong(188, u'a');
    // An absolute path, a parent step with a backslash, one in mid-path, a drive prefix and a long
    // name. "Zone/" takes 5 characters, so 188 more make 193, one over the limit. The request
    // count stays at 2 for each.
    for (const std::u16string& bad : {std::u16string(u"/etc/passwd"), std::u16string(u"..\\Secret.zs"),
                                      std::u16string(u"a/../../b.zs"), std::u16string(u"C:x.zs"), tooLong}) {
        env->controller()->setScriptFileName(bad.c_str(), StringId());
        EXPECT_EQ(source.requested.size(), 2u) << std::string(bad.begin(), bad.end());
    }
    // A refused name does not replace the current one either.
    EXPECT_EQ(std::u16string(env->scriptFileName().chars()), u"Beach.zs");
    // 187 characters fit the 192 of "Zone/" and the name.
    env->controller()->setScriptFileName(std::u16string(187, u'b').c_str(), StringId());
    EXPECT_EQ(source.requested.size(), 3u);
    // A failed load leaves the settings and logs.
    source.listener->scriptFailed(u"Zone/Beach.zs", u"syntax");
    // The message quotes the name handed to scriptFailed: it says Beach.zs although the latest
    // request was for the name of 187 letters.
    EXPECT_TRUE(
        log.has(u"tag=1a2eed6c Could not load in the Physical Environment script 'Zone/Beach.zs'.  Error: syntax.\n"));
    // A load extracts the settings.
    source.table.numbers["fogEnd"] = 100.0;
    // Passes the table straight to the listener, without going through scriptValue.
    source.listener->scriptLoaded(&source.table);
    EXPECT_EQ(env->physEnv()->fogEnd(), 100.0);
}

// Fills all the slots and goes one over, then checks who is told after a removal.
TEST_F(PhysEnvFixture, TenListenersAtMost)
{
    // Sized once and never grown, because the environment keeps the addresses of the elements.
    std::vector<CountingListener> listeners(11);
    for (CountingListener& l : listeners)
        env->physEnv()->addListener(&l);
    // Index 9 is the tenth listener and took the last slot. Index 10 found none, so it missed even
    // the call made on adding.
    EXPECT_EQ(listeners[9].calls, 1);
    EXPECT_EQ(listeners[10].calls, 0);
    env->physEnv()->removeListener(&listeners[0]);
    env->controller()->notifyListeners();
    // The removed listener stays at its first call while the next one goes from 1 to 2. The freed
    // slot does not let in the listener that was turned away.
    EXPECT_EQ(listeners[0].calls, 1);
    EXPECT_EQ(listeners[1].calls, 2);
    EXPECT_EQ(listeners[10].calls, 0);
    // Setters do not notify.
    env->controller()->setFogEnd(1.0);
    EXPECT_EQ(listeners[1].calls, 2);
}

}  // namespace
