// The tuning read from the buggy's script: the edprop defaults, each table read only when it is a
// table, values of the wrong type passed over, integer keys truncated, the chassis settings, and the
// interpolation towards the tuned tables by level (a tuned table lacking a key keeps the base).
#include "Buggy/BuggyTuning.h"

#include "Env/PoxHashingEnvironment.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Fixture()
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/bg/buggy.zs");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Tuning : ::testing::Test
{
    Tuning()
    {
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"BuggyTuningTest"));
        engine->setStatementBudget(100000);
        engine->setRunMode(RunModeOperating);
    }
    ~Tuning() override
    {
        engine->deleteMe();
        store->deleteMe();
    }
    void run(const std::string& text)
    {
        ASSERT_EQ(engine->myScriptEngine()->runBuffer(text.c_str(), static_cast<int>(text.size()), "buggy.zs"), 0);
    }

    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
};

TEST_F(Tuning, ScriptTablesOverrideTheDefaultsKeyByKey)
{
    const std::string text = Fixture();
    ASSERT_FALSE(text.empty());
    run(text);
    BuggyTuning t = BuggyDefaultTuning();
    const u32 found = BuggyReadScriptTuning(engine->myScriptEngine(), &t);
    EXPECT_EQ(found, BuggyTuningAnimations | BuggyTuningPhysProps | BuggyTuningEngine | BuggyTuningRearWheels |
                         BuggyTuningUi | BuggyTuningChassisSettings);
    EXPECT_EQ(t.animBuggyPose, "buggyPose");
    EXPECT_DOUBLE_EQ(t.physProps.length, 2.6);
    EXPECT_DOUBLE_EQ(t.physProps.mass, 140);
    EXPECT_DOUBLE_EQ(t.physProps.height, 0.8);  // "tall" passed over
    EXPECT_DOUBLE_EQ(t.physProps.width, 1.6);   // absent
    EXPECT_DOUBLE_EQ(t.physProps.springForce, 60000);
    EXPECT_DOUBLE_EQ(t.engine.maxTorque, 900);
    EXPECT_EQ(t.engine.numGears, 4u);
    EXPECT_DOUBLE_EQ(t.engine.inertia, 500);  // a table passed over
    EXPECT_DOUBLE_EQ(t.engine.gearRatio4, 0.8);
    // The front wheels' global is no table: all defaults.
    EXPECT_DOUBLE_EQ(t.frontWheels.mass, 200);
    EXPECT_DOUBLE_EQ(t.frontWheels.lateralStaticFriction, 10);
    EXPECT_DOUBLE_EQ(t.rearWheels.lateralStaticFriction, 12);
    EXPECT_DOUBLE_EQ(t.rearWheels.radius, 0.65);
    EXPECT_DOUBLE_EQ(t.rearWheels.mass, 220);
    EXPECT_EQ(t.ui.doesUnlock, 1u);
    EXPECT_EQ(t.ui.keyReleaseTimeout, 7u);
    EXPECT_EQ(t.ui.numberOfSpeeds, 3u);
    EXPECT_DOUBLE_EQ(t.ui.pedalAtLevel3, 1.0);
    EXPECT_DOUBLE_EQ(t.ui.pedalAtReverse, -0.3);
    EXPECT_EQ(t.vehicleClass, "Dune Buggy");
    EXPECT_TRUE(t.hideAntenna);
}

TEST_F(Tuning, NoTablesKeepEveryDefault)
{
    run("BUGGY_ENGINE = 5\nchassisSettings = { hideAntenna = 'yes' }\n");
    BuggyTuning t = BuggyDefaultTuning();
    EXPECT_EQ(BuggyReadScriptTuning(engine->myScriptEngine(), &t), static_cast<u32>(BuggyTuningChassisSettings));
    const BuggyTuning d = BuggyDefaultTuning();
    EXPECT_EQ(t.engine.numGears, d.engine.numGears);
    EXPECT_DOUBLE_EQ(t.engine.maxTorque, 800);
    EXPECT_EQ(t.vehicleClass, "Buggy");
    EXPECT_FALSE(t.hideAntenna);
    EXPECT_DOUBLE_EQ(d.rearWheels.lateralStaticFriction, 10.5);
    EXPECT_DOUBLE_EQ(d.physProps.radius, 0.5);
}

struct LevelCase
{
    double level;
    double maxTorque;
    double gearRatio4;
};

TEST_F(Tuning, LevelsMoveTowardsTheTunedTable)
{
    run(Fixture());
    const LevelCase cases[] = {
        {0.0, 900, 0.8}, {-3.0, 900, 0.8}, {1.0, 900, 0.8}, {2.0, 1100, 0.9}, {3.0, 1300, 1.0}, {5.0, 1300, 1.0},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        BuggyTuning t = BuggyDefaultTuning();
        BuggyReadScriptTuning(engine->myScriptEngine(), &t);
        t.engine.minTorque = 77;  // the current value, also the base when the tables lack it
        BuggyApplyTuningLevel(engine->myScriptEngine(), BuggyLevelEngine, c.level, &t);
        EXPECT_NEAR(t.engine.maxTorque, c.maxTorque, 1e-9);
        EXPECT_NEAR(t.engine.gearRatio4, c.gearRatio4, 1e-12);
        // The tuned table lacks minTorque: the base table's value at every level.
        EXPECT_DOUBLE_EQ(t.engine.minTorque, 30);
        // Nitro moves only with its own level.
        EXPECT_DOUBLE_EQ(t.engine.nitro, 2.5);
        BuggyApplyTuningLevel(engine->myScriptEngine(), BuggyLevelNitro, c.level, &t);
        EXPECT_NEAR(t.engine.nitro, c.level >= 3 ? 4.5 : c.level <= 1 ? 2.5 : 3.5, 1e-12);
    }
    // Without a tuned table the values stay as they are.
    BuggyTuning t = BuggyDefaultTuning();
    t.physProps.mass = 123;
    BuggyApplyTuningLevel(engine->myScriptEngine(), BuggyLevelChassis, 3.0, &t);
    EXPECT_DOUBLE_EQ(t.physProps.mass, 123);
    BuggyApplyTuningLevel(engine->myScriptEngine(), BuggyLevelWheels, 3.0, &t);
    EXPECT_DOUBLE_EQ(t.rearWheels.lateralStaticFriction, 10.5);
}

}  // namespace
