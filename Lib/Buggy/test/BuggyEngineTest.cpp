// The engine and gearbox: start and stop sequence by the driver seat's state, gear changes at the
// shift points, the revolution ratio while a change is under way, the drive value, torque curve and
// engine speed fraction, and the engine state kept in the physics state log, recomputed when a past
// step is corrected.
#include "Buggy/BuggyEngine.h"
#include "Buggy/BuggyGearbox.h"
#include "Buggy/BuggyTuning.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Roviv/RovivStateManImpl.h"
#include "ZamtaCore/RunMode.h"

#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// The engine member with the edprop defaults.
BuggyDaspEngine DefaultEngine()
{
    // The expected numbers in the tests below hang on these defaults: three gears, upShift 0.85,
    // downShift 0.25, a shift of six steps, minRpm 13 with maxRpm 187 above it, and torque from 20
    // to 800. Changing a default means working them out again.
    return BuggyDefaultTuning().engine;
}

// With time and shift left at zero this is an engine that has just entered the given state, with
// no gear change under way.
RovivBuggyState State(u32 gear, u32 engineState, u32 time = 0, u32 shift = 0)
{
    RovivBuggyState s{};
    s.gear = gear;
    s.engineState = engineState;
    s.engineTime = time;
    s.engineShiftTimeDelta = shift;
    return s;
}

TEST(BuggyEngineSequence, SeatedDriverStartsTheEngineWhichRunsThirtyFourStepsLater)
{
    const BuggyDaspEngine e = DefaultEngine();
    RovivBuggyState s = State(1, BuggyEngineStop);
    // Seat state 3 is a seated driver. The ratio 0.5 lies between downShift and upShift, so no
    // gear change mixes into the sequence.
    s = BuggyEngineNextState(s, 3, 0.5, e);
    EXPECT_EQ(s.engineState, BuggyEngineIgnition);
    int steps = 1;
    // The first call above already entered ignition, so steps starts at 1. Calls 1 to 17 give
    // ignition, 18 to 34 the transition, and call 35 running. The limit of 100 ends the loop if
    // the engine never gets there.
    while (s.engineState != BuggyEngineRunning && steps < 100) {
        s = BuggyEngineNextState(s, 3, 0.5, e);
        ++steps;
        if (steps == 17)
            EXPECT_EQ(s.engineState, BuggyEngineIgnition);
        if (steps == 18)
            EXPECT_EQ(s.engineState, BuggyEngineTransitionRunning);
    }
    EXPECT_EQ(steps, 1 + 34);
    // A driver leaving (4) or gone (0) stops it: twelve steps of run-down.
    s = BuggyEngineNextState(s, 4, 0.5, e);
    EXPECT_EQ(s.engineState, BuggyEngineTransitionStop);
    // The call with seat state 4 entered the run-down; eleven more leave it there and the twelfth
    // reaches stop. Going from 4 to 0 on the way does not restart the count.
    for (int i = 0; i < 11; ++i)
        s = BuggyEngineNextState(s, 0, 0.5, e);
    EXPECT_EQ(s.engineState, BuggyEngineTransitionStop);
    s = BuggyEngineNextState(s, 0, 0.5, e);
    EXPECT_EQ(s.engineState, BuggyEngineStop);
}

TEST(BuggyEngineSequence, DriverLeavingDuringTheStartLetsItComplete)
{
    const BuggyDaspEngine e = DefaultEngine();
    for (u32 leaving : {0u, 4u}) {
        SCOPED_TRACE(leaving);
        RovivBuggyState s = BuggyEngineNextState(State(1, BuggyEngineStop), 3, 0.5, e);
        // One seated call and these twenty make 21, past the change at call 18; the fourteen
        // further down make 35, where running begins. The empty seat only counts on the call after
        // that, which starts the run-down.
        for (int i = 0; i < 20; ++i)
            s = BuggyEngineNextState(s, leaving, 0.5, e);
        EXPECT_EQ(s.engineState, BuggyEngineTransitionRunning);
        for (int i = 0; i < 14; ++i)
            s = BuggyEngineNextState(s, leaving, 0.5, e);
        EXPECT_EQ(s.engineState, BuggyEngineRunning);
        s = BuggyEngineNextState(s, leaving, 0.5, e);
        EXPECT_EQ(s.engineState, BuggyEngineTransitionStop);
    }
    // A stopped engine with nobody on stays stopped.
    EXPECT_EQ(BuggyEngineNextState(State(1, BuggyEngineStop), 0, 0.5, e).engineState, BuggyEngineStop);
}

// One call of the step function: from is the state before it, r the revolution ratio passed in,
// gear and shift what must come out.
struct ShiftCase
{
    const char* what;
    RovivBuggyState from;
    double r;
    u32 gear;
    u32 shift;
};

// Both limits are strict: exactly 0.85 or 0.25 changes nothing. A change sets the countdown to 6,
// and while it runs no further change is made, even at 0.99. A gear above the gear count, as after
// numGears was lowered, can only go down, so 4 stays at 0.9 and falls to 3 at 0.1.
TEST(BuggyEngineGears, ShiftsAtTheShiftPointsOnly)
{
    const BuggyDaspEngine e = DefaultEngine();
    const ShiftCase cases[] = {
        {"above upShift in 1 of 3", State(1, BuggyEngineRunning), 0.9, 2, 6},
        {"above upShift in the top gear", State(3, BuggyEngineRunning), 0.9, 3, 0},
        {"at upShift", State(1, BuggyEngineRunning), 0.85, 1, 0},
        {"at downShift", State(2, BuggyEngineRunning), 0.25, 2, 0},
        {"below downShift", State(2, BuggyEngineRunning), 0.2, 1, 6},
        {"below downShift in first", State(1, BuggyEngineRunning), 0.1, 1, 0},
        {"counting down after a change", State(2, BuggyEngineRunning, 0, 6), 0.99, 2, 5},
        {"above the gear count (lowered)", State(4, BuggyEngineRunning), 0.9, 4, 0},
        {"above the gear count, falling", State(4, BuggyEngineRunning), 0.1, 3, 6},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The driver stays seated, so the engine keeps running and only the ratio, the gear and
        // the countdown decide the result.
        const RovivBuggyState s = BuggyEngineNextState(c.from, 3, c.r, e);
        EXPECT_EQ(s.gear, c.gear);
        EXPECT_EQ(s.engineShiftTimeDelta, c.shift);
    }
}

TEST(BuggyEngineGears, RatioFollowsTheShiftCountdownThenTheSpeed)
{
    const BuggyDaspEngine e = DefaultEngine();
    BuggyGearRatios ratios;
    // Loads the engine's own gear ratios over the table's initial ones; the 2.75 of gear 2 used
    // below comes from here.
    ratios.setEngine(e);
    BuggyRatioInputs in;
    in.previous = State(2, BuggyEngineRunning, 0, 6);
    // During a change the ratio is the countdown over the shift time of six steps: 6 gives 1, 3
    // gives 0.5 and 1 gives 1/6.
    EXPECT_DOUBLE_EQ(BuggyRevolutionRatio(ratios, e, 0.6, in), 1.0);
    in.previous.engineShiftTimeDelta = 3;
    EXPECT_DOUBLE_EQ(BuggyRevolutionRatio(ratios, e, 0.6, in), 0.5);
    in.previous.engineShiftTimeDelta = 1;
    EXPECT_DOUBLE_EQ(BuggyRevolutionRatio(ratios, e, 0.6, in), 1.0 / 6.0);
    // Braking: the pedal's magnitude.
    in.previous.engineShiftTimeDelta = 0;
    in.brake = 0.4;
    in.gasPedal = -0.7;
    // The brake only selects this case: its 0.4 does not enter the result, which is the pedal's
    // -0.7 without its sign.
    EXPECT_DOUBLE_EQ(BuggyRevolutionRatio(ratios, e, 0.6, in), 0.7);
    // Else the engine speed: |v| x ratio[gear] / radius over minRpm..maxRpm.
    in.brake = 0;
    in.forwardSpeed = -20.0;  // 20 x 2.75 / 0.6 = 91.666...
    // Driving backwards counts like driving forwards, as the speed's magnitude is used: (91.67 -
    // 13) / 187 is about 0.42.
    EXPECT_NEAR(BuggyRevolutionRatio(ratios, e, 0.6, in), (20.0 * 2.75 / 0.6 - 13.0) / 187.0, 1e-12);
    in.forwardSpeed = 1.0;  // 4.58 below minRpm
    EXPECT_DOUBLE_EQ(BuggyRevolutionRatio(ratios, e, 0.6, in), 0.0);
    in.forwardSpeed = 100.0;
    // 100 x 2.75 / 0.6 is about 458, far above maxRpm, so the ratio is held at 1 as it is held at
    // 0 below minRpm.
    EXPECT_DOUBLE_EQ(BuggyRevolutionRatio(ratios, e, 0.6, in), 1.0);
}

TEST(BuggyGearboxTest, TorqueCurveDriveValueAndSpeedFraction)
{
    const BuggyDaspEngine e = DefaultEngine();
    // The curve rises in a straight line from 20 at 0 to 800 at upShift, so halfway, at 0.425, it
    // gives 410. From there it falls to zero at 1, which makes 400 at 0.925, and stays zero
    // beyond.
    EXPECT_DOUBLE_EQ(BuggyTorqueCurve(20, 800, 0.85, 0.0), 20.0);
    EXPECT_DOUBLE_EQ(BuggyTorqueCurve(20, 800, 0.85, 0.425), 410.0);
    EXPECT_DOUBLE_EQ(BuggyTorqueCurve(20, 800, 0.85, 0.85), 800.0);
    EXPECT_NEAR(BuggyTorqueCurve(20, 800, 0.85, 0.925), 400.0, 1e-9);
    EXPECT_DOUBLE_EQ(BuggyTorqueCurve(20, 800, 0.85, 1.5), 0.0);

    BuggyGearRatios ratios;
    // These are the ratios the table holds before any engine is set; the drive values below rely
    // on them, 2.8 for gear 1 and 2.2 for reverse, gear 0.
    EXPECT_DOUBLE_EQ(ratios.ratio(0), 2.2);
    EXPECT_DOUBLE_EQ(ratios.ratio(4), 0.99);
    EXPECT_DOUBLE_EQ(ratios.ratio(6), 0.7);
    EXPECT_EQ(ratios.numGears(), 3u);
    // A pedal below 0.01 drives nothing in any gear.
    for (u32 g = 0; g < 5; ++g)
        EXPECT_EQ(BuggyDriveValue(ratios, e, 0.5, 0.6, g, 0.0099), 0.0);
    // Full pedal: t = upShift, the torque maxTorque; k = max(t, e).
    EXPECT_NEAR(BuggyDriveValue(ratios, e, 0.2, 0.6, 1, 1.0), (800.0 + 0.85 * 0.85 * 0.5) * 2.8 / 0.6, 1e-9);
    // Here the engine speed fraction 0.95 exceeds t, so k is 0.95 instead of 0.85; the torque
    // still comes from t and stays 800.
    EXPECT_NEAR(BuggyDriveValue(ratios, e, 0.95, 0.6, 1, 1.0), (800.0 + 0.95 * 0.95 * 0.5) * 2.8 / 0.6, 1e-9);
    // Reverse uses 2.2 until the table changes.
    const double half = 0.5 * 0.5 * 0.5 * 0.85;  // t of pedal 0.5
    // The pedal acts by its cube: 0.5 gives 0.125 of upShift, so t is 0.10625 and the torque 20 +
    // 780 x 0.125 = 117.5.
    const double torque = 20.0 + (800.0 - 20.0) * half / 0.85;
    EXPECT_NEAR(BuggyDriveValue(ratios, e, 0.0, 0.5, 0, 0.5), (torque + half * half * 0.5) * 2.2 / 0.5, 1e-9);
    ratios.setRatio(0, 3.0);
    EXPECT_NEAR(BuggyDriveValue(ratios, e, 0.0, 0.5, 0, 0.5), (torque + half * half * 0.5) * 3.0 / 0.5, 1e-9);
    // Setting the engine replaces the forward ratios but leaves reverse alone, so gear 0 keeps the
    // 3.0 given to it just above.
    ratios.setEngine(e);
    EXPECT_DOUBLE_EQ(ratios.ratio(1), 4.0);
    EXPECT_DOUBLE_EQ(ratios.ratio(4), 0.45);
    EXPECT_DOUBLE_EQ(ratios.ratio(0), 3.0);

    EXPECT_DOUBLE_EQ(BuggyEngineSpeedFraction(ratios, e, 1.0, 0.6, 1), 0.0);  // 6.67 below 13
    // Gear 2 is 2.75 by now: 10 x 2.75 / 0.5 = 55.
    EXPECT_NEAR(BuggyEngineSpeedFraction(ratios, e, 10.0, 0.5, 2), (55.0 - 13.0) / 187.0, 1e-12);
    EXPECT_DOUBLE_EQ(BuggyEngineSpeedFraction(ratios, e, 100.0, 0.5, 1), 1.0);
}

// The buggy as the engine sees it: the driver seat's state and pedals per step.
struct Owner final : PixBuggyEngineOwner
{
    // A step counts as carried when it has an entry in the map; the stored bool is not looked at.
    bool carriedAt(s64 step) override { return carried.count(step) != 0; }
    u32 driverSeatStateAt(s64 step) override { return step >= seatedFrom ? 3u : 0u; }
    double forwardSpeedAt(s64) override { return speed; }
    void pedalsAt(s64, double* brake, double* gas) override
    {
        *brake = 0;
        *gas = 0;
    }
    void afterEngineStep(s64) override { ++bodySteps; }
    void engineInvalidated(s64 step) override { invalidated = step; }

    std::map<s64, bool> carried;
    // Far beyond the steps the tests reach, so the seat stays empty until a test sets an earlier
    // step.
    s64 seatedFrom = 1000000;
    double speed = 0;
    int bodySteps = 0;
    s64 invalidated = -1;
};

struct Root final : PixRovivStateManRoot
{
    u64 rovivDoid() override { return 0x73; }
    bool acceptsOutOfWindowPosition() override { return false; }
    // The array parameter is really a pointer, so the size is written out: four u32 of four bytes.
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
};

struct EngineLog : ::testing::Test
{
    // The clock is published and set to step 100 before the log is made, and the engine has its
    // owner, state manager and tuning before the log is put into operation.
    EngineLog()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
        log = NewRovivStateManImpl();
        log->setName("buggy");
        log->setEnvironment(env->environment());
        log->setRoot(&root);
        log->setDiraType(1);
        engine.setOwner(&owner);
        engine.setStateManager(log->stateMan());
        engine.setEngine(DefaultEngine());
        log->setRunMode(RunModeOperating);
    }
    ~EngineLog() override
    {
        // The log was given the environment, so it goes first. The engine is a member and is
        // destroyed after this body, when the log is already gone.
        log->deleteMe();
        env->deleteMe();
    }

    TwoCopyHost host;
    PoxHashingEnvironment* env;
    Root root;
    Owner owner;
    BuggyEngine engine;
    PixRovivStateManImpl* log;
};

TEST_F(EngineLog, EngineStateLivesInTheLogAndIsRecomputedAfterACorrection)
{
    ASSERT_NE(engine.slot(), RovivStateManNoUser);
    ASSERT_TRUE(engine.resetAt(100));
    owner.seatedFrom = 101;
    // A step's engine state follows from the seat of the step before it: the driver seated at 101
    // shows as ignition at 102 with time 0, which has counted to 8 by 110.
    host.clock().advance(10);  // 110
    // Seated at 101: ignition computed at 102, counting up since.
    EXPECT_EQ(engine.stateAt(101).engineState, BuggyEngineStop);
    EXPECT_EQ(engine.stateAt(102).engineState, BuggyEngineIgnition);
    EXPECT_EQ(engine.stateAt(110).engineTime, 8u);
    EXPECT_GT(owner.bodySteps, 0);

    // The source of truth's state of 105 says the engine was already running there.
    u8 bytes[5];
    RovivBuggyState running = State(2, BuggyEngineRunning);
    ASSERT_EQ(RovivBuggyStateMarshal(running, bytes, sizeof bytes), 5u);
    u8 entry[64];
    u32 length = 0;
    // The step is computed first so that there is a full record to marshal. Only the engine's
    // bytes in it are then replaced, and the rest goes back as the log wrote it.
    ASSERT_TRUE(log->ensureComputedTo(105));
    ASSERT_EQ(log->marshalAt(105, entry, sizeof entry, &length), 0);
    // The engine's share is the last five bytes of the step's record here.
    ASSERT_GE(length, 5u);
    std::memcpy(entry + length - 5, bytes, 5);
    const u32 values[4] = {};
    u32 used = 0;
    ASSERT_EQ(log->demarshalAt(105, entry, length, values, &used), 0);
    EXPECT_EQ(engine.stateAt(105).engineState, BuggyEngineRunning);
    EXPECT_EQ(owner.invalidated, 105);  // what the buggy derived from 105 on is stale
    EXPECT_EQ(engine.stateAt(105).gear, 2u);
    // Slow and in gear 2: the gear falls at 106, and the engine keeps running.
    EXPECT_EQ(engine.stateAt(106).gear, 1u);
    // Without the correction 110 would still be in ignition, so running here shows that the later
    // steps were computed again from 105. The owner's speed is 0, hence the ratio 0 that lowered
    // the gear at 106; first gear is the lowest it falls to.
    EXPECT_EQ(engine.stateAt(110).engineState, BuggyEngineRunning);
    EXPECT_EQ(engine.stateAt(110).gear, 1u);
}

TEST_F(EngineLog, CarriedBuggyKeepsItsEngineState)
{
    ASSERT_TRUE(engine.resetAt(100));
    owner.seatedFrom = 100;
    // The driver sits from 100 on, so ignition would come at 101 if the buggy were not carried.
    // Steps 101 to 105 keep the stopped state instead, and 106, the first step not carried, starts
    // the engine.
    for (s64 s = 101; s <= 105; ++s)
        owner.carried[s] = true;
    host.clock().advance(8);
    EXPECT_EQ(engine.stateAt(105).engineState, BuggyEngineStop);
    EXPECT_EQ(engine.stateAt(106).engineState, BuggyEngineIgnition);
}

}  // namespace
