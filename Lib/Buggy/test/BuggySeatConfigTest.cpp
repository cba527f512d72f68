// A seat's configuration from the buggy's script: defaults without tables, numbers read over
// them, values of another type passed over, drawCam from 1 on, and the animation names by seat
// number (a missing key gives an empty name).
#include "Buggy/BuggySeat.h"

#include "Env/PoxHashingEnvironment.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SeatConfig : ::testing::Test
{
    // The member initialisers of store and engine run before this body, so both exist here. The
    // engine is given its environment, name and statement budget before it is set operating.
    SeatConfig()
    {
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"BuggySeatConfigTest"));
        engine->setStatementBudget(100000);
        engine->setRunMode(RunModeOperating);
    }
    ~SeatConfig() override
    {
        // The engine goes first, since it was given the environment that the store owns.
        engine->deleteMe();
        store->deleteMe();
    }
    void run(const std::string& text)
    {
        // A failed ASSERT returns from this helper only: the test is marked failed but its later
        // lines still run.
        ASSERT_EQ(engine->myScriptEngine()->runBuffer(text.c_str(), static_cast<int>(text.size()), "seat.zs"), 0);
    }
    BuggySeatConfig read(int seat)
    {
        // A fresh struct for each read, so a value seen in a test is a default or comes from the
        // tables, not from an earlier read.
        BuggySeatConfig c;
        BuggyReadSeatConfig(engine->myScriptEngine(), seat, &c);
        return c;
    }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
};

TEST_F(SeatConfig, DefaultsWithoutTables)
{
    const BuggySeatConfig c = read(0);
    EXPECT_EQ(c.keySensitivity, 2.1);
    EXPECT_FALSE(c.drawCam);
    EXPECT_EQ(c.fov, 55.0);
    EXPECT_EQ(c.distanceBack, 12.5);
    EXPECT_EQ(c.transitionToAirDelay, 7u);
    EXPECT_EQ(c.subjectPosUpSlope, 1.1);
    EXPECT_TRUE(c.animGetIn.empty());
}

TEST_F(SeatConfig, TablesOverTheDefaults)
{
    run("BUGGY_KEY_CFG = { KeySensitivity = 3.5 }\n"
        "BUGGY_CAMERA_CFG = { drawCam = 1, fov = 70, distanceUp = 'high', transitionToAirDelay = 9.7,\n"
        "  unstableDuration = -2, subjectPitchSpeedMax = 25 }\n"
        "BUGGY_ANIMATIONS = { animGetIn2 = 'in2', animGetOut2 = 'out2', animBuggyGetIn = 'bin', animPose0 = 'p0' }\n");
    BuggySeatConfig c = read(2);
    EXPECT_EQ(c.keySensitivity, 3.5);
    EXPECT_TRUE(c.drawCam);
    EXPECT_EQ(c.fov, 70.0);
    EXPECT_EQ(c.distanceUp, 3.9);  // a string is passed over
    EXPECT_EQ(c.transitionToAirDelay, 9u);
    EXPECT_EQ(c.unstableDuration, 0u);
    // A maximum given as a plain number replaces its default like the other settings.
    EXPECT_EQ(c.subjectPitchSpeedMax, 25.0);
    EXPECT_EQ(c.animGetIn, "in2");
    EXPECT_EQ(c.animGetOut, "out2");
    // The table has a pose for seat 0 only, so seat 2 gets an empty name, not another seat's.
    EXPECT_EQ(c.animPose, "");
    EXPECT_EQ(c.animBuggyGetIn, "bin");
    EXPECT_EQ(c.animBuggyGetOut, "");
    c = read(0);
    EXPECT_EQ(c.animPose, "p0");
    EXPECT_EQ(c.animGetIn, "");
    // No seat number: no names.
    c = read(-1);
    EXPECT_EQ(c.animBuggyGetIn, "");
    // The assignment replaces the whole global table. 0.99 is just under the limit of 1, so a
    // fraction is not rounded up to true.
    run("BUGGY_CAMERA_CFG = { drawCam = 0.99 }\n");
    EXPECT_FALSE(read(0).drawCam);
}

}  // namespace
