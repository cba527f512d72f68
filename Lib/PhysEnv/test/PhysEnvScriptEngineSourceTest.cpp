// The physical environment reading real zone scripts: fetched from the zone folder through the
// script asset manager, run by a script engine, every key read from the table they yield; missing
// keys, keys of the wrong kind and numbers without a whole part; failures; the faces published in
// the environment.
#include "PhysEnv/PhysEnvScriptEngineSource.h"

#include "Env/PixEnvironment.h"
#include "MemScriptAssets.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "SystemScriptEnv.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Makes names comparable when they are unset: building a std::u16string from a null pointer is
// undefined behaviour.
std::u16string Text(const StringId& id)
{
    return id.chars() ? id.chars() : u"(none)";
}

class CountingListener final : public PixPhysEnvListener
{
public:
    void physEnvChanged(PixPhysEnv*) override { ++calls; }
    int calls = 0;
};

// Records only the climate, because these tests pass no weather name.
class Weather final : public PixPhysEnvWeather
{
public:
    void setWeatherName(const StringId&) override {}
    void setClimateName(const StringId& name) override { climate = Text(name); }
    std::u16string climate;
};

// Every key of a zone script, with values the clamps and the low-byte rule change (the script
// language has no boolean values: 0 is false, nil is missing).
const char* const FullScript = R"(
return {
  fogRed = 300, fogGreen = 11, fogBlue = 12, fogStart = 12.5, fogEnd = 900,
  worldAmbientMaster = 13, worldAmbientRed = 14, worldAmbientGreen = 15, worldAmbientBlue = 16,
  worldDiffuseMaster = 17, worldDiffuseRed = 18, worldDiffuseGreen = 19, worldDiffuseBlue = 20,
  sunIntensityMaster = 21, sunIntensityRed = 22, sunIntensityGreen = 23, sunIntensityBlue = 24,
  sunPosX = -1.5, sunPosY = 2.25, sunPosZ = 3,
  customLighting = 0,
  skyDomeFileName = "Terrain/night.model", sunLightFileName = "Terrain/sun.model",
  waterFileName = "Terrain/water.model", audioControlFile = "Audio/waves.ac", climateName = "tropical",
  numBlendSteps = 601, timeForSkyDomeRotation = 120, avatarStyle = 2,
}
)";

// Connects a real script engine, the source under test and an environment, with script files held
// in a test store and time moved by hand. A test puts files, calls load and reads the settings
// through reader.
struct PhysEnvScriptFixture : ::testing::Test
{
    PhysEnvScriptFixture()
    {
        engine = NewScriptLuaEngine1();
        // The engine gets its queue, environment and name before it is set to operate.
        engine->setEventQueue(vq.queue());
        engine->setEnvironment(env);
        engine->setName(StringId(u"PhysEnv"));
        engine->setRunMode(RunModeOperating);
        // Each part is built after the one it uses: the source needs the engine, and the
        // environment needs the source.
        source = NewPhysEnvScriptEngineSource(engine->myScriptEngine());
        physEnv = NewPhysEnv1();
        physEnv->setScriptSource(source);
        physEnv->setWeather(&weather);
        physEnv->setRunMode(RunModeOperating);
        PhysEnvPublish(env, physEnv);
        reader = physEnv->physEnv();
        // Adding calls the listener at once, so listener.calls is 1 at the start of each test and
        // a first successful load makes it 2.
        reader->addListener(&listener);
    }
    ~PhysEnvScriptFixture() override
    {
        // Takes down users before what they use: the names first, then the environment, then the
        // source, whose deleteMe cancels its requests with the engine, and the engine last.
        PhysEnvWithdraw(env, physEnv);
        physEnv->deleteMe();
        source->deleteMe();
        engine->deleteMe();
    }
    // Asks for a script and waits for the outcome. A null name is allowed and selects the default
    // script.
    void load(const WChar* name)
    {
        physEnv->controller()->setScriptFileName(name, StringId());
        settle();
    }
    // Lets the engine fetch and run what is due.
    void settle()
    {
        // Twelve steps of 0.25 move the virtual clock by 3.0 in all. Without them the request
        // would be made but its result not yet seen.
        for (int i = 0; i < 12; ++i)
            vq.advance(0.25);
    }

    // The declaration order matters here: env is initialised from scripts, and files from env and
    // vq, so each must come after what it reads.
    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    VirtualQueue vq;
    MemScriptAssets files{env, vq.queue()};
    PoxScriptLuaEngine1* engine = nullptr;
    PoxPhysEnvScriptSource* source = nullptr;
    PoxPhysEnv* physEnv = nullptr;
    PixPhysEnv* reader = nullptr;
    Weather weather;
    CountingListener listener;
};

// Runs the full script through the engine and then a sparse one, so the second half shows what a
// later script leaves alone.
TEST_F(PhysEnvScriptFixture, AZoneScriptSetsEveryKey)
{
    files.put(u"Zone/Full.zs", FullScript);
    TestLogCapture log(u"PhysEnv");
    load(u"Full.zs");
    EXPECT_EQ(listener.calls, 2);  // once when added, once for the load
    const struct
    {
        const char* key;
        // Held as unsigned so that one table covers both byte and u32 settings and a mismatch
        // prints as a number, not a character. Three rows show a rule at work: 300 is stored as
        // 44, 601 is cut to 600, and 0 turns custom lighting off.
        unsigned got, expected;
    } bytes[] = {
        {"fogRed", reader->fogColor().red, 44},
        {"fogGreen", reader->fogColor().green, 11},
        {"fogBlue", reader->fogColor().blue, 12},
        {"worldAmbientMaster", reader->worldAmbient().master, 13},
        {"worldAmbientRed", reader->worldAmbient().red, 14},
        {"worldAmbientGreen", reader->worldAmbient().green, 15},
        {"worldAmbientBlue", reader->worldAmbient().blue, 16},
        {"worldDiffuseMaster", reader->worldDiffuse().master, 17},
        {"worldDiffuseRed", reader->worldDiffuse().red, 18},
        {"worldDiffuseGreen", reader->worldDiffuse().green, 19},
        {"worldDiffuseBlue", reader->worldDiffuse().blue, 20},
        {"sunIntensityMaster", reader->sunIntensity().master, 21},
        {"sunIntensityRed", reader->sunIntensity().red, 22},
        {"sunIntensityGreen", reader->sunIntensity().green, 23},
        {"sunIntensityBlue", reader->sunIntensity().blue, 24},
        {"customLighting", reader->customLighting(), 0},
        {"numBlendSteps", reader->numBlendSteps(), 600},
        {"avatarStyle", reader->avatarStyle(), 2},
    };
    // The key is added to the message because all rows share this one check.
    for (const auto& b : bytes)
        EXPECT_EQ(b.got, b.expected) << b.key;
    EXPECT_EQ(reader->fogStart(), 12.5);
    EXPECT_EQ(reader->fogEnd(), 900.0);
    EXPECT_EQ(reader->sunPosX(), -1.5);
    EXPECT_EQ(reader->sunPosY(), 2.25);
    EXPECT_EQ(reader->sunPosZ(), 3.0);
    EXPECT_EQ(reader->timeForSkyDomeRotation(), 120.0);
    EXPECT_EQ(Text(reader->skyDomeFileName()), u"Terrain/night.model");
    EXPECT_EQ(Text(reader->sunLightFileName()), u"Terrain/sun.model");
    EXPECT_EQ(Text(reader->waterFileName()), u"Terrain/water.model");
    EXPECT_EQ(Text(reader->audioControlFile()), u"Audio/waves.ac");
    EXPECT_EQ(Text(reader->climateName()), u"tropical");
    EXPECT_EQ(weather.climate, u"tropical");
    EXPECT_TRUE(log.has(u"PhysEnv1::extractScriptSettings - fogRed: 44\n"));
    EXPECT_TRUE(log.has(u"PhysEnv1::setNumBlendSteps - provided blend steps larger than 600, setting to 600.\n"));

    // A later script without most keys keeps them; the avatar style goes back to 0, a name given as
    // a number is ignored, 0 blend steps become 1.
    files.put(u"Zone/Sparse.zs", "return { fogStart = 75, climateName = 5, numBlendSteps = 0 }");
    load(u"Sparse.zs");
    // The sparse load notifies once more, although it sets few values.
    EXPECT_EQ(listener.calls, 3);
    EXPECT_EQ(reader->fogStart(), 75.0);
    EXPECT_EQ(reader->fogEnd(), 900.0);
    EXPECT_EQ(reader->fogColor().red, 44);
    // The default is 1, so a 0 here shows that a missing key keeps the last script's value and
    // does not restore the default.
    EXPECT_EQ(reader->customLighting(), 0);
    EXPECT_EQ(reader->avatarStyle(), 0u);
    EXPECT_EQ(reader->numBlendSteps(), 1u);
    EXPECT_EQ(Text(reader->climateName()), u"tropical");
    EXPECT_EQ(Text(reader->skyDomeFileName()), u"Terrain/night.model");
}

// Loads with a null name, then asks for the same script in capitals after its file has changed.
TEST_F(PhysEnvScriptFixture, NoNameLoadsTheDefaultScriptOfTheZoneFolder)
{
    files.put(u"Zone/DefaultPhysEnv.zs", "return { fogEnd = 1234 }");
    TestLogCapture log(u"PhysEnv");
    load(nullptr);
    EXPECT_EQ(reader->fogEnd(), 1234.0);
    EXPECT_EQ(Text(physEnv->scriptFileName()), u"DefaultPhysEnv.zs");
    // The same name in other letter case only logs.
    files.put(u"Zone/DefaultPhysEnv.zs", "return { fogEnd = 99 }");
    // The file now says 99, so a second fetch would show in fogEnd. It stays 1234, and the
    // listener count stays at 2: one call on adding and one for the first load.
    load(u"DEFAULTPHYSENV.ZS");
    EXPECT_TRUE(log.has(u"PhysEnv1::setScriptFileName - scriptFileName 'DEFAULTPHYSENV.ZS' is same as current "
                        u"'DefaultPhysEnv.zs', ignoring"));
    EXPECT_EQ(reader->fogEnd(), 1234.0);
    EXPECT_EQ(listener.calls, 2);
}

// Changes files behind loaded scripts and reloads, first with Beach.zs as the current script and
// then with Hills.zs.
TEST_F(PhysEnvScriptFixture, AReloadedScriptIsReadAgainAndAReleasedOneIsNot)
{
    files.put(u"Zone/Beach.zs", "return { fogEnd = 700, avatarStyle = 3 }");
    load(u"Beach.zs");
    EXPECT_EQ(reader->fogEnd(), 700.0);
    EXPECT_EQ(listener.calls, 2);
    files.put(u"Zone/Beach.zs", "return { fogEnd = 800 }");
    // No new name is set: the request kept from the load is what brings the new table in.
    engine->myScriptEngine()->reloadAssets();
    settle();
    EXPECT_EQ(reader->fogEnd(), 800.0);
    // The new file has no avatarStyle, and that setting falls back to 0 from 3 where others would
    // be kept.
    EXPECT_EQ(reader->avatarStyle(), 0u);
    EXPECT_EQ(listener.calls, 3);

    // Another script releases the request of the first: a reload no longer reads it.
    files.put(u"Zone/Hills.zs", "return { fogStart = 5 }");
    load(u"Hills.zs");
    EXPECT_EQ(listener.calls, 4);
    files.put(u"Zone/Beach.zs", "return { fogEnd = 900 }");
    engine->myScriptEngine()->reloadAssets();
    settle();
    // Hills.zs sets no fogEnd, so the 800 from the earlier reload remains. A 900 would mean that
    // Beach.zs had still been read.
    EXPECT_EQ(reader->fogEnd(), 800.0);
    EXPECT_EQ(reader->fogStart(), 5.0);
    EXPECT_EQ(listener.calls, 5);  // Hills.zs ran again
}

// Covers two ways to fail: a file that does not exist and one whose table breaks off in the
// middle. Both end in the same log line.
TEST_F(PhysEnvScriptFixture, AScriptThatCannotBeHadLeavesTheSettings)
{
    files.put(u"Zone/Broken.zs", "return { fogEnd = ");
    const WChar* const names[] = {u"Missing.zs", u"Broken.zs"};
    for (int i = 0; i < 2; ++i) {
        const WChar* name = names[i];
        TestLogCapture log(u"PhysEnv");
        load(name);
        // The capture is new in each round, so the count of 1 means one message for each failed
        // load.
        EXPECT_EQ(log.count(u"tag=1a2eed6c Could not load in the Physical Environment script '"), 1) << i;
        // Still the default, and the listener has had only the call made on adding, so a failure
        // changes nothing and tells no one.
        EXPECT_EQ(reader->fogEnd(), 4500.0);
        EXPECT_EQ(listener.calls, 1);
    }
}

// Each file sets a different fogEnd, so a wrongly loaded one would show as 1 or 2 in place of the
// default 4500.
TEST_F(PhysEnvScriptFixture, ANameFromDataNeverLeavesTheZoneFolder)
{
    // Scripts that exist outside the zone folder, and one inside it.
    files.put(u"Secret.zs", "return { fogEnd = 1 }");
    files.put(u"Script/Secret.zs", "return { fogEnd = 2 }");
    files.put(u"Zone/Inside/Ok.zs", "return { fogEnd = 3 }");
    // Covers parent steps at the start and in mid-path, absolute paths and a drive prefix, with
    // both kinds of slash.
    const WChar* const refused[] = {u"../Secret.zs",       u"/Resources/Secret.zs", u"..\\Secret.zs",
                                    u"Inside/../../Secret.zs", u"../Script/Secret.zs",  u"C:/Resources/Secret.zs",
                                    u"\\Resources\\Secret.zs"};
    for (int i = 0; i < 7; ++i) {
        TestLogCapture log(u"PhysEnv");
        load(refused[i]);
        // Exactly one refusal is logged for each name, which tells a refused name from a file that
        // was merely not found.
        EXPECT_EQ(log.count(u"PhysEnv1::setScriptFileName - refusing scriptFileName '"), 1) << i;
        EXPECT_EQ(reader->fogEnd(), 4500.0) << i;
        // No name has been accepted yet, so the current one is still unset.
        EXPECT_EQ(physEnv->scriptFileName().chars(), nullptr) << i;
    }
    // A subfolder of the zone folder is allowed, so a slash alone does not get a name refused.
    load(u"Inside/Ok.zs");
    EXPECT_EQ(reader->fogEnd(), 3.0);
}

// Checks how odd numbers become bytes and counts. NaN and infinity have no whole part and are
// skipped, while finite numbers, however large, are reduced to their low 8 bits.
TEST_F(PhysEnvScriptFixture, NumbersWithoutAWholePartKeepTheirSettings)
{
    files.put(u"Zone/Odd.zs",
              "return { fogRed = 0/0, fogGreen = 1e300, fogBlue = -1, worldAmbientRed = 1/0, numBlendSteps = 0/0,"
              " fogEnd = 20 }");
    load(u"Odd.zs");
    // Shows that the script ran and that its odd values did not stop the other keys from being
    // read.
    EXPECT_EQ(reader->fogEnd(), 20.0);
    EXPECT_EQ(reader->fogColor().red, 165);       // NaN: kept
    // A double near 1e300 is a whole number times a very high power of two, so its low 8 bits are
    // all zero.
    EXPECT_EQ(reader->fogColor().green, 0);       // a multiple of 256
    EXPECT_EQ(reader->fogColor().blue, 255);      // low 8 bits of -1
    EXPECT_EQ(reader->worldAmbient().red, 220);   // infinite: kept
    EXPECT_EQ(reader->numBlendSteps(), 15u);      // NaN: kept
}

// Takes the route without a request: a table made by the engine is passed on as a reference
// number, and the source looks it up again.
TEST_F(PhysEnvScriptFixture, AppliedValueIsTheEnginesKeptTable)
{
    ScriptValue table;
    // Has to succeed before ref is used, hence the asserts.
    ASSERT_EQ(engine->myScriptEngine()->runBufferWithResult(&table, "return { fogEnd = 321, fogRed = 7 }", 0, "t"), 0);
    ASSERT_TRUE(table.isTable());
    // The table variable is still in scope during this call, so the script value is held while the
    // environment reads it.
    physEnv->controller()->applyScriptValue(static_cast<u32>(table.ref()), 0);
    EXPECT_EQ(reader->fogEnd(), 321.0);
    EXPECT_EQ(reader->fogColor().red, 7);
    EXPECT_EQ(listener.calls, 2);
}

// Looks the two faces up by name, withdraws them and looks again.
TEST_F(PhysEnvScriptFixture, FacesAreFoundInTheEnvironmentUntilWithdrawn)
{
    // Compared with the face pointer, not with physEnv: the variable is an untyped pointer, and
    // one object's faces can have different addresses.
    EXPECT_EQ(env->variable(StringId(u"physEnv")), static_cast<void*>(reader));
    EXPECT_EQ(env->variable(StringId(u"PhysEnvController")), static_cast<void*>(physEnv->controller()));
    // The fixture withdraws again at the end, which has no effect because the names no longer hold
    // these faces.
    PhysEnvWithdraw(env, physEnv);
    EXPECT_EQ(env->variable(StringId(u"physEnv")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"PhysEnvController")), nullptr);
}

} // namespace
