// The hoverboat simulator on a recording link: the settings and records it declares, the table it
// builds, and one step's analysis, lift demand and ball forces against a plain model of the boat's
// rules (hoverboat_model.py, whose printout the case table holds).
#include "Hoverboat/HoverboatSimulator.h"

#include "Marshal/PixMarshaller.h"
#include "RecordingHoverVehicleLinks.h"
#include "ScriptConfigTable.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Each test sets up a recording link with a script configuration, named balls and seats, then runs
// the simulator against it and reads back what it left there. The simulator is prepared in two
// stages, preinitialize then initialize. After that a test places balls, seats a driver, sets the
// ground and control word, writes the current state and calls step. Results come back through the
// link: the next state, the pose, the ball forces and the shared block with its analysis and force
// flags. The configuration values here feed the expected numbers in the case table, so changing
// one invalidates those results.
const char* const kConfig =
    "{ launchHeight = 1, backSinkSpeed = 2, hillHuggingHeight = 4, pitchOffset = 0.1, thrustPitchAmount = 0.2,"
    " brakePitchAmount = 0.3, turnRollAmount = 0.5, riseVel = 3, sinkVel = 1.5, autoLandHeightThreshold = 0.5,"
    " autoLandSpeedThreshold = 0.2, deadReckoningHeightBias = 0.01, altitudeAboveSeaLevelMax = 0.1,"
    " pillowRampThickness = 2, pillowForceMax = 50, pillowRampUpVelocityMax = 3, flyingGroundPlaneFriction = 0.02,"
    " brakingGroundPlaneFriction = 0.1, speedLimit = 10, speedLimitFriction = 0.05, forwardForce = 40,"
    " corneringAbility = 0.05, turnForce = 20, turnForceFalloff = 2, stabilizerForce = 30, centroidFriction = 0.1 }";

// The front pair lies at z = -1 and the rear ball at z = 2, so the mean is (0, 0.5, 0), forward is
// -z and the body's frame is the identity.
const Triple kPositions[3] = {Triple(-1, 0.5, -1), Triple(1, 0.5, -1), Triple(0, 0.5, 2)};
// The mean is (0.5, 0, 0.1). The vertical parts cancel, so they add nothing to the lift demand,
// while the level speed is sqrt(0.26), about 0.51.
const Triple kVelocities[3] = {Triple(0.5, 0, 0), Triple(0.5, 0.3, 0), Triple(0.5, -0.3, 0.3)};

// Members are destroyed in reverse order, sim first, so the link outlives the simulator that
// points to it and the script outlives both.
class HoverboatSimulatorTest : public ::testing::Test
{
protected:
    explicit HoverboatSimulatorTest(const char* config = kConfig)
    {
        // A test may replace this table later, but the simulator takes up the new values only when
        // initialize runs after the change.
        link.config = script.make(config);
        // The order given here fixes the ball ids 0, 1 and 2, which the tests also use as indices
        // into link.balls and the force flags.
        link.nameBalls({u"frontLeft", u"frontRight", u"root"});
        link.nameSeats({u"driver", u"frontLeft", u"frontRight", u"backLeft", u"backRight"});
        sim.setLink(&link);
    }
    // Drops the link's hold on the table in the destructor body, while the script that made it is
    // still alive.
    ~HoverboatSimulatorTest() override { link.config = ScriptValue(); }

    void start()
    {
        sim.preinitialize();
        sim.initialize();
    }
    // Before and after values are made equal, so a step sees the same ball state whichever of the
    // two it reads. The arrays must follow the order front left, front right, rear.
    void place(const Triple (&positions)[3], const Triple (&velocities)[3])
    {
        const char16_t* names[3] = {u"frontLeft", u"frontRight", u"root"};
        for (int i = 0; i < 3; ++i) {
            RovivBallContactState& b = link.ball(names[i]);
            // Clears whatever an earlier case left in the state before the fields are set.
            b = RovivBallContactState();
            b.positionBefore = b.positionAfter = positions[i];
            b.velocityBefore = b.velocityAfter = velocities[i];
            b.mass = 2.0;
        }
    }
    // The driver stays seated until a test empties the seat, so a loop over cases has to reset the
    // occupant itself. The three axes are the driver's own frame, not the boat's, and a turn comes
    // from the difference between them.
    void drive(const Triple& right, const Triple& up, const Triple& back)
    {
        link.seat(u"driver")->occupant = 5;
        link.seat(u"driver")->orientation.setRightUpBackward(right, up, back);
    }
    const HoverboatAnalysis& analysis() { return link.sharedAs<HoverboatSharedBlock>()->analysis; }

    ScriptConfigTable script;
    RecordingHoverVehicleSimLink link;
    HoverboatSimulator sim;
};

void ExpectNear(const Triple& actual, const double (&expected)[3], double tolerance, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual.element(i), expected[i], tolerance) << what << " component " << i;
}

TEST_F(HoverboatSimulatorTest, PreinitializeMakesTheSettingsAndDefinesTheState)
{
    sim.preinitialize();
    EXPECT_EQ(link.settings, (std::vector<std::string>{"grab 1", "simulated 1", "physics 0", "contact 1", "simulated 1"}));
    ASSERT_EQ(link.declared.size(), 1u);
    // Ties the declared marshaller to the struct: a field that changes the size of one but not the
    // other fails here.
    EXPECT_EQ(MarshallerStructSize(link.declared[0]), sizeof(HoverboatSimState));
    // Must hold before the bytes are read as a HoverboatSimState below, or that read could run
    // past the end of the buffer.
    ASSERT_EQ(link.initialState.size(), sizeof(HoverboatSimState));
    const auto* initial = reinterpret_cast<const HoverboatSimState*>(link.initialState.data());
    EXPECT_EQ(initial->height, 0.0);
    EXPECT_EQ(initial->heightBias, -4.0);
}

TEST_F(HoverboatSimulatorTest, InitializeRegistersTheInputAndSharesTheTable)
{
    start();
    ASSERT_EQ(link.initialPilotInput.size(), sizeof(HoverboatPilotInput));
    EXPECT_EQ(link.initialPilotInput, std::vector<u8>(sizeof(HoverboatPilotInput), 0));
    EXPECT_EQ(link.paramBytes.size(), sizeof(HoverboatParams));
    const HoverboatSharedBlock* shared = link.sharedAs<HoverboatSharedBlock>();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->balls[HoverboatFrontLeftBall], 0u);
    EXPECT_EQ(shared->balls[HoverboatFrontRightBall], 1u);
    EXPECT_EQ(shared->balls[HoverboatRearBall], 2u);
    const char16_t* order[5] = {u"driver", u"frontLeft", u"frontRight", u"backLeft", u"backRight"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shared->seats[i].id, link.seat(order[i])->id) << i;
        EXPECT_EQ(std::u16string(shared->seats[i].name.chars()), order[i]);
        // Five seats run over three flags, so i % 3 visits 0, 1, 2, 0, 1 and covers every ball. No
        // forces are flagged before the first step.
        EXPECT_EQ(shared->forceFlags[i % 3], 0);
    }
}

// One step for each case of the model: the flags, sink fraction, goal up, new lift demand and the
// three balls' forces.
struct StepCase
{
    const char* name;
    // The raw control word. 1 and 64 both act as forward here, while the pairs 3 (1 + 2) and 80
    // (64 + 16) make the boat rise even at height 3, above the launch height of 1.
    u32 word;
    double height;
    const char* flags;  // rising, thrusting, braking, sinking
    // For NoDriver this is 1 - 0.5099 / 2 = 0.745, the level speed measured against backSinkSpeed;
    // the cases that do not sink have 0.
    double sinkFraction;
    // Every case but NothingBelow starts from -1, and dead reckoning adds 0.01, giving -0.99.
    // Rising takes off 3 / 30 = 0.1, giving -1.09; NoDriver adds 0.745 * 1.5 / 30 = 0.037, giving
    // -0.953.
    double bias;
    // Before normalising, ForwardAboveLaunchHeight leans by (0.1 + 0.2) * 3 / 4 = 0.225, the pitch
    // amounts scaled by height over hillHuggingHeight. Turning has the same lean plus a full roll
    // of -0.5.
    double goalUp[3];
    double forces[3][3];
};

// Differences between rows show single rules. Thrust above the launch height adds -40 in z to each
// ball compared with PairedControls. Turning adds -10 in x to each front ball and 20 to the rear
// one, so the turning forces sum to zero. Braking instead of flying friction takes NoDriver from
// -2.1 to -4.5 in x: (0.1 - 0.02) * 0.5 * 2 * 30 = 2.4.
const StepCase kCases[] = {
    {"NoDriver", 0, 2.0, "0011", 0.7450490498154583, -0.9527475475092271, {0.0, 0.9961292091091838, 0.08790107371080357}, {{-4.500000149999999, 26.864663358834633, -1.2297057311072501}, {-4.500000149999999, 25.064663358834633, -1.2297057311072501}, {-4.500000149999999, 24.162967788675893, -4.829705731107248}}},
    {"ForwardBelowLaunchHeight", 1, 0.5, "1000", 0.0, -1.09, {0.0, 0.9992976157091807, 0.037473660589094286}, {{-2.1000001500000005, 25.794936385552948, -1.2297057311072501}, {-2.1000001500000005, 23.994936385552947, -1.2297057311072501}, {-2.1000001500000005, 25.675790182327173, -3.3897057311072505}}},
    {"ForwardAboveLaunchHeight", 64, 3.0, "0100", 0.0, -0.99, {0.0, 0.9756097560975611, 0.21951219512195128}, {{-2.1000001500000005, 29.65655685171629, -41.229705731107245}, {-2.1000001500000005, 27.856556851716288, -41.229705731107245}, {-2.1000001500000005, 20.214634146341464, -43.38970573110725}}},
    {"PairedControls", 3, 3.0, "1000", 0.0, -1.09, {0.0, 0.9971993098884564, 0.07478994824163424}, {{-2.1000001500000005, 26.586534386987513, -1.2297057311072501}, {-2.1000001500000005, 24.786534386987512, -1.2297057311072501}, {-2.1000001500000005, 24.556301552750973, -3.3897057311072505}}},
    {"SecondPairedControls", 80, 3.0, "1000", 0.0, -1.09, {0.0, 0.9971993098884564, 0.07478994824163424}, {{-2.1000001500000005, 26.586534386987513, -1.2297057311072501}, {-2.1000001500000005, 24.786534386987512, -1.2297057311072501}, {-2.1000001500000005, 24.556301552750973, -3.3897057311072505}}},
    {"NothingBelow", 0, 10.0, "0000", 0.0, 4.51, {0.0, 0.9950371902099893, 0.09950371902099893}, {{-2.1000001500000005, 2.110792634190876, -1.2297057311072501}, {-2.1000001500000005, 0.310792634190876, -1.2297057311072501}, {-2.1000001500000005, -1.1851115706299682, -3.3897057311072505}}},
    {"UpsideDown", 0, 2.0, "0000", 0.0, -0.99, {0.0, 0.9987523388778446, 0.04993761694389223}, {{-0.6000003000000007, -5.0, 0.59999994}, {-0.6000003000000007, -6.8, 0.59999994}, {-0.6000003000000007, 56.8, -1.5600000600000004}}},
    {"Turning", 64, 3.0, "0100", 0.0, -0.99, {-0.43842363202141443, 0.8768472640428289, 0.1972906344096365}, {{-12.10000015, 19.88479666662617, -1.2297057311072501}, {-12.10000015, 36.685536060712835, -1.2297057311072501}, {17.89999985, 20.881280967710904, -3.3897057311072505}}},
};

TEST_F(HoverboatSimulatorTest, OneStepMatchesTheModel)
{
    start();
    for (const StepCase& c : kCases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        // A fresh copy for each case, because swapping the front balls to turn the body's up
        // downwards must not carry over to the next one.
        Triple positions[3] = {kPositions[0], kPositions[1], kPositions[2]};
        if (name == "UpsideDown")
            std::swap(positions[0], positions[1]);
        place(positions, kVelocities);
        // The previous case may have left a driver aboard, and NoDriver relies on the seat being
        // empty.
        link.seat(u"driver")->occupant = 0;
        if (name == "Turning")
            drive(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
        else if (name != "NoDriver")
            drive(Triple(1, 0, 0), Triple(0, 1, 0), Triple(0, 0, 1));
        // A ground of 20 is out of reach, and the simulator then reports a height of 10.
        link.ground = name == "NothingBelow" ? 20.0 : c.height;
        HoverboatSimState& s = link.currentAs<HoverboatSimState>();
        // The previous height equals the one about to be measured, so the change of height is 0
        // and the new lift demand depends only on the old one and the controls.
        s.height = name == "NothingBelow" ? 10.0 : c.height;
        s.heightBias = name == "NothingBelow" ? 4.5 : -1.0;
        // No case expects these values, so a step that failed to write the next state could not
        // pass.
        link.nextAs<HoverboatSimState>() = HoverboatSimState{-1, -1};
        const u32 word = c.word;
        // The link keeps only the address, so the word has to live until step returns.
        link.control = &word;
        sim.step();

        const HoverboatAnalysis& a = analysis();
        const std::string flags = {char('0' + a.rising), char('0' + a.thrusting), char('0' + a.braking),
                                   char('0' + a.sinking)};
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(a.height, c.height);
        EXPECT_NEAR(a.sinkFraction, c.sinkFraction, 1e-9);
        // Turning is the one case whose driver's frame is not aligned with the axes, and its goal
        // up is held to a looser bound.
        const double tolerance = name == "Turning" ? 1e-5 : 1e-9;
        ExpectNear(a.goalUp, c.goalUp, tolerance, "goal up");
        const HoverboatSimState& next = link.nextAs<HoverboatSimState>();
        EXPECT_EQ(next.height, c.height);
        EXPECT_NEAR(next.heightBias, c.bias, 1e-12);
        for (int k = 0; k < 3; ++k)
            ExpectNear(link.balls[k].force, c.forces[k], 1e-4, "force of ball " + std::to_string(k));
        for (u8 flag : link.sharedAs<HoverboatSharedBlock>()->forceFlags)
            EXPECT_EQ(flag, 1);
    }
}

// Nothing within 10 below: the height is 10 and the hill hugging is full (Q = 1) even where the
// hugging height lies above 10, so the goal up leans by the whole pitch offset: (0, 1, 0.5)
// normalised, not (0, 1, 0.25) as a height of 10 out of 20 would give.
TEST_F(HoverboatSimulatorTest, NothingBelowKeepsTheFullHillHugging)
{
    // Replaces the fixture's table before start, so initialize reads this one. Keys left out take
    // their defaults.
    link.config = script.make("{ hillHuggingHeight = 20, pitchOffset = 0.5, thrustPitchAmount = 0, turnRollAmount = 0 }");
    start();
    place({Triple(-1, 0.5, -1), Triple(1, 0.5, -1), Triple(0, 0.5, 2)}, {Triple(0, 0, 0), Triple(0, 0, 0), Triple(0, 0, 0)});
    drive(Triple(1, 0, 0), Triple(0, 1, 0), Triple(0, 0, 1));
    link.ground = 20.0;
    const u32 none = 0;
    link.control = &none;
    sim.step();
    EXPECT_EQ(analysis().height, 10.0);
    // brakePitchAmount is not set in this table, so a braking boat could lean by an additional
    // amount and spoil the expected vector.
    EXPECT_FALSE(analysis().braking);
    // The length of (0, 1, 0.5) is sqrt(1.25) = 1.118, which gives about (0, 0.894, 0.447).
    const double expected[3] = {0.0, 1.0 / std::sqrt(1.25), 0.5 / std::sqrt(1.25)};
    ExpectNear(analysis().goalUp, expected, 1e-9, "goal up");
}

TEST_F(HoverboatSimulatorTest, UpsideDownLevelsEveryBallWithTheFullStabilizerForce)
{
    start();
    // Front balls swapped: the body's up points down.
    place({kPositions[1], kPositions[0], kPositions[2]}, {Triple(0, 0, 0), Triple(0, 0, 0), Triple(0, 0, 0)});
    // turnForce and corneringAbility stay large on purpose: with the driver facing sideways, they
    // would show in the result if they were applied while upside down. The other forces are set to
    // zero so that only the stabilizer remains.
    link.config = script.make("{ stabilizerForce = 30, pitchOffset = 0, brakePitchAmount = 0, turnForce = 50,"
                              " corneringAbility = 1, flyingGroundPlaneFriction = 0, brakingGroundPlaneFriction = 0,"
                              " pillowForceMax = 0, centroidFriction = 0, turnRollAmount = 0 }");
    // The table was changed after start, so initialize has to run again for the step to use it.
    sim.initialize();
    drive(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
    sim.step();
    EXPECT_TRUE(analysis().upsideDown);
    EXPECT_NEAR(analysis().up.y(), -1.0, 1e-6);
    // Goal up is the local up and every ball lies level with the body's centre, so the side is 0,
    // which counts as the positive side: each ball gets the full force against the body's up (which
    // points down), and no turning or cornering force.
    const double expected[3][3] = {{0, 30, 0}, {0, 30, 0}, {0, 30, 0}};
    for (int k = 0; k < 3; ++k)
        ExpectNear(link.balls[k].force, expected[k], 1e-6, "ball " + std::to_string(k));
}

// Balls in a line span no plane, so the body has no up of its own and the orientation has to come
// from the link.
TEST_F(HoverboatSimulatorTest, ThreeBallsInALineTakeTheLocalFrameAtTheRearBall)
{
    start();
    Triple rearAt;
    // Returns a frame turned half way round the vertical, so that it cannot be mistaken for the
    // identity, and records where it was asked for.
    link.frameAt = [&](const Triple& at, Triple* r, Triple* u, Triple* b) {
        rearAt = at;
        *r = Triple(-1, 0, 0);
        *u = Triple(0, 1, 0);
        *b = Triple(0, 0, -1);
    };
    // The first line has three distinct points; in the second the two front balls coincide, which
    // leaves no direction between them either.
    for (const auto& line : {std::array<Triple, 3>{Triple(0, 0, -1), Triple(0, 0, 0), Triple(0, 0, 2)},
                             std::array<Triple, 3>{Triple(1, 0, 0), Triple(1, 0, 0), Triple(1, 0, 3)}}) {
        // No step is run: pose works straight from the ball states placed here.
        place({line[0], line[1], line[2]}, {Triple(0, 0, 0), Triple(0, 0, 0), Triple(0, 0, 0)});
        Triple position;
        FastOri orientation;
        sim.pose(&position, &orientation);
        // The rear ball's z is 2 and then 3, unlike that of any other ball in its line, so a query
        // at a front ball would fail.
        EXPECT_EQ(rearAt.z(), line[2].z());
        Triple r, u, b;
        orientation.rightUpBackward(&r, &u, &b);
        EXPECT_NEAR(r.x(), -1.0, 1e-6);
        EXPECT_NEAR(b.z(), -1.0, 1e-6);
        // Only the orientation falls back to the link. The position remains the mean of the balls,
        // 1/3 and then 1 in z.
        EXPECT_NEAR(position.z(), (line[0].z() + line[1].z() + line[2].z()) / 3.0, 1e-12);
    }
}

TEST_F(HoverboatSimulatorTest, ThePoseIsTheMeanOfTheBallsAndTheirFrame)
{
    start();
    // The front pair is level with the rear ball and square to it, so the frame is the identity
    // and the mean is (0, 3, 0).
    place({Triple(-1, 3, -1), Triple(1, 3, -1), Triple(0, 3, 2)}, {Triple(0, 0, 0), Triple(0, 0, 0), Triple(0, 0, 0)});
    sim.step();
    EXPECT_EQ(link.poses, 1);
    EXPECT_NEAR(link.posePosition.y(), 3.0, 1e-12);
    EXPECT_NEAR(link.posePosition.z(), 0.0, 1e-12);
    EXPECT_TRUE(FastOri::equal(link.poseOrientation, FastOri::identity()));
}

// The lift demand: dead reckoning, the measured change of height, rise, sink and auto-landing, and
// its bounds. Values from the rules: b = vertical mean velocity / 30, c = previous height - height
// - b, X = b + 0.01 + previous bias - c + g, capped by the height, clamped to [-5, 5].
TEST_F(HoverboatSimulatorTest, TheLiftDemandStaysWithinItsBoundsAndBelowTheHeight)
{
    start();
    // Two cases worked through: falling from 8 to 3 makes c = 5, so X = 0.01 - 5 - 5 = -9.99,
    // clamped to -5. Auto-landing gives -1 + 0.01 + 0.05 + 0.05 = -0.89.
    struct Case
    {
        double previousHeight, previousBias, height, verticalSpeed;
        u32 word;
        bool driver;
        double expected;
    };
    const Case cases[] = {
        // Steady flight at 3 with thrust: X = 0.01 - 2.
        {3.0, -2.0, 3.0, 0.0, 64, true, -1.99},
        // Rose by 0.5 at 0.3/s: b = 0.01, c = 3 - 3.5 - 0.01 = -0.51, X = 0.01 + 0.01 - 2 + 0.51.
        {3.0, -2.0, 3.5, 0.3, 64, true, -1.47},
        // Rising (forward below launch height 1): g = -0.1.
        {0.5, -1.0, 0.5, 0.0, 1, true, -1.09},
        // A large demand is capped by the height.
        {0.8, 4.9, 0.8, 0.0, 64, true, 0.8},
        // Far below the range: clamped to -5.
        {8.0, -5.0, 3.0, 0.0, 64, true, -5.0},
        // Nothing below: no cap by the height, clamped to 5.
        {10.0, 5.0, 10.0, 0.0, 64, true, 5.0},
        // Auto-landing, low and slow with no controls: g = 1.5 / 30 = 0.05, and braking makes it
        // sink as well (no driver, standing still: sink fraction 1, another 0.05).
        {0.3, -1.0, 0.3, 0.0, 0, false, -0.89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // All three balls share one velocity, so their mean is exactly verticalSpeed. The balls
        // stay at y = 0.5 throughout, since the measured height comes from link.ground.
        place(kPositions, {Triple(0, c.verticalSpeed, 0), Triple(0, c.verticalSpeed, 0), Triple(0, c.verticalSpeed, 0)});
        link.seat(u"driver")->occupant = c.driver ? 5 : 0;
        link.ground = c.height;
        link.currentAs<HoverboatSimState>() = HoverboatSimState{c.previousHeight, c.previousBias};
        // Overwrites the preceding case's result, so it cannot be taken for this one's.
        link.nextAs<HoverboatSimState>() = HoverboatSimState{};
        // Points into the cases array, which outlives the step.
        link.control = &c.word;
        sim.step();
        EXPECT_NEAR(link.nextAs<HoverboatSimState>().heightBias, c.expected, 1e-7);
        EXPECT_GE(link.nextAs<HoverboatSimState>().heightBias, -5.0);
        EXPECT_LE(link.nextAs<HoverboatSimState>().heightBias, 5.0);
    }
}

TEST_F(HoverboatSimulatorTest, AStepThatDoesNotSimulateHereChangesNothing)
{
    start();
    place(kPositions, kVelocities);
    link.simulating = false;
    // Recognisable values: if the step wrote a next state after all, 2.5 would not survive.
    link.nextAs<HoverboatSimState>() = HoverboatSimState{1.5, 2.5};
    sim.step();
    EXPECT_EQ(link.poses, 0);
    EXPECT_EQ(link.nextAs<HoverboatSimState>().heightBias, 2.5);
    EXPECT_EQ(link.balls[0].force.length(), 0.0);
    EXPECT_EQ(link.sharedAs<HoverboatSharedBlock>()->forceFlags[0], 0);
}

// A configuration without the front-right ball and the back-left seat: the ball gets no forces,
// the seat counts as empty, each is logged once, and the boat still steps.
TEST_F(HoverboatSimulatorTest, AMissingBallOrSeatIsLeftOutAndLoggedOnce)
{
    // Naming must come before start, because ball and seat ids are looked up during
    // initialization.
    link.nameBalls({u"frontLeft", u"root"});
    link.nameSeats({u"driver", u"frontLeft", u"frontRight", u"backRight"});
    // Has to exist before start, which is when the missing names are logged.
    TestLogCapture log(u"Hoverboat");
    start();
    const HoverboatSharedBlock* shared = link.sharedAs<HoverboatSharedBlock>();
    EXPECT_EQ(shared->balls[HoverboatFrontRightBall], HoverVehicleNoId);
    // Index 3 is the back-left seat's own place. The gap is kept, not filled by backRight moving
    // up.
    EXPECT_EQ(shared->seats[3].id, HoverVehicleNoId);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].message.find(u"backLeft"), std::u16string::npos);
    // A frontRight seat is present, so this line can only be about the ball. Seats are reported
    // before balls.
    EXPECT_NE(log.lines[1].message.find(u"frontRight"), std::u16string::npos);

    // place is not used here because it also addresses frontRight, which this link does not name.
    link.ball(u"frontLeft").positionBefore = Triple(-1, 0.5, -1);
    link.ball(u"root").positionBefore = Triple(0, 0.5, 2);
    sim.step();
    // The second step shows that the missing parts are not logged again as the boat runs.
    sim.step();
    EXPECT_EQ(log.lines.size(), 2u);
    shared = link.sharedAs<HoverboatSharedBlock>();
    EXPECT_EQ(shared->forceFlags[HoverboatFrontLeftBall], 1);
    EXPECT_EQ(shared->forceFlags[HoverboatFrontRightBall], 0);
    EXPECT_EQ(shared->forceFlags[HoverboatRearBall], 1);
    // A pose is still set on each step, even with only two balls to take it from.
    EXPECT_EQ(link.poses, 2);
}

}  // namespace
