/*
 * Tests the hover ball's records, simulator, brain and interactable one at a time, with scripted
 * helpers and recording links in place of the real root. A test sets the fields of the helper or
 * link, runs single steps, and then reads back the forces, commands and messages that were
 * recorded. Steps run only when a test asks for them, so the step counts in the loops are exact.
 * The record tests need no such doubles: they compare sizes, wire bytes and computed forces
 * directly.
 */
#include "Hoverball/HoverballBrain.h"
#include "Hoverball/HoverballInteractable.h"
#include "Hoverball/HoverballSimulator.h"

#include "Marshal/PixMarshaller.h"
#include "ExpectTriple.h"
#include "RecordingHoverballLinks.h"
#include "ScriptConfigTable.h"
#include "ScriptedSimulatorHelper.h"
#include "ShippedAconfKeys.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Holds one simulator wired to a scripted helper with a single ball, "root", at index 0. The state
// record belongs to the fixture and is lent to the helper by start(), so a test can both read it
// and write it between steps.
class HoverballSimulatorTest : public ::testing::Test
{
protected:
    HoverballSimulatorTest()
    {
        helper.ballIndex = {{u"root", 0}};
        sim.setHelper(&helper);
    }
    // This body runs before the members are destroyed, so the helper lets go of its configuration
    // value while the script that made it still exists.
    ~HoverballSimulatorTest() override { helper.config = ScriptValue(); }

    // Runs the set-up in the order the simulator needs, with the configuration in place before
    // initialize() reads it. The state then starts from the very bytes preinitialize() declared,
    // not from the struct's own defaults.
    void start(const std::string& config = "{}")
    {
        helper.config = script.make(config);
        sim.preinitialize();
        sim.initialize();
        std::memcpy(static_cast<void*>(&state), helper.initialState.data(), sizeof state);
        helper.state = &state;
    }
    // Queues a launch as the only way in these tests to get a kick. The message stays queued, so a
    // test that steps again without a launch clears messages.messages first.
    void launch(u32 windup, double pitch = 0.0, double heading = 0.0, u64 thrower = 5)
    {
        HoverballLaunch l;
        std::memset(static_cast<void*>(&l), 0, sizeof l);
        l.windup = windup;
        l.pitch = pitch;
        l.heading = heading;
        l.thrower = thrower;
        messages.add(HoverballLaunchMessage, 1, l);
    }
    // The simulator only adds to this force, so a test clears it between steps to see what one
    // step contributed.
    Triple& force() { return helper.balls[0].force; }

    ScriptConfigTable script;
    ScriptedSimulatorHelper helper;
    RecordingHoverballMessages messages;
    HoverballSimulator sim{&messages};
    HoverballSimState state;
};

}  // namespace

TEST(HoverballRecords, FormatsWalkThePayloads)
{
    PixMarshaller* state = NewHoverballStateMarshaller();
    // The marshaller works on the struct in memory, so its size has to include padding: 8 bytes of
    // doid, 4 of launch state and 4 of padding make 16.
    EXPECT_EQ(MarshallerStructSize(state), sizeof(HoverballSimState));
    state->deleteMe();
    // In code order: 24, 32 and 8 bytes.
    const u32 sizes[] = {sizeof(HoverballThrow), sizeof(HoverballLaunch), sizeof(HoverballCatcher)};
    for (u32 code = 0; code < 3; ++code) {
        PixMarshaller* m = NewHoverballMessageMarshaller(code);
        EXPECT_EQ(MarshallerStructSize(m), sizes[code]);
        m->deleteMe();
    }
}

namespace {

// Marshals the record with the descriptor and gives the wire bytes as hex.
std::string Wire(PixMarshaller* m, const void* record)
{
    // Large enough for the longest record here, a launch of 13 bytes: one for the windup, two for
    // each angle and eight for the doid.
    u8 buffer[32] = {};
    u32 written = 0;
    EXPECT_EQ(MarshallerMarshal(m, buffer, sizeof buffer, const_cast<void*>(record), Triple(0, 0, 0), &written), 0);
    std::string hex;
    char b[3];
    for (u32 i = 0; i < written; ++i) {
        std::snprintf(b, sizeof b, "%02x", buffer[i]);
        hex += b;
    }
    // The marshaller is used up by this call, which is why each check passes a newly made one.
    m->deleteMe();
    return hex;
}

}  // namespace

// Expected bytes from the independent bit-packing model test/hoverball_records.py.
TEST(HoverballRecords, WireBytesMatchTheModel)
{
    HoverballSimState initial;
    std::memset(static_cast<void*>(&initial), 0, sizeof initial);
    initial.launchState = 1;
    // Eight bytes of doid, then one byte that holds the launch state.
    EXPECT_EQ(Wire(NewHoverballStateMarshaller(), &initial), "000000000000000001");
    HoverballSimState launched = initial;
    launched.throwerDoid = 0x0123456789ABCDEFull;
    launched.launchState = 4;
    // The doid goes out with its lowest byte first.
    EXPECT_EQ(Wire(NewHoverballStateMarshaller(), &launched), "efcdab896745230104");

    HoverballThrow t;
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.windup = 30;
    t.pitch = -180.0;  // step 0
    t.heading = 180.0; // step 36000
    // 1e is windup 30, 0000 is pitch step 0, and a08c read low byte first is 0x8ca0, or 36000.
    EXPECT_EQ(Wire(NewHoverballMessageMarshaller(0), &t), "1e0000a08c");

    HoverballLaunch l;
    std::memset(static_cast<void*>(&l), 0, sizeof l);
    l.windup = 300;  // beyond 8 bits: 255
    l.pitch = 12.345;
    l.heading = -0.004;
    l.thrower = 77;
    // Angles are rounded to the nearest step of 0.01 above -180: 12.345 becomes step 19235
    // (0x4b23) and -0.004 becomes 18000 (0x4650). The last eight bytes are thrower 77, or 0x4d.
    EXPECT_EQ(Wire(NewHoverballMessageMarshaller(1), &l), "ff234b50464d00000000000000");
    EXPECT_EQ(NewHoverballMessageMarshaller(3), nullptr);
}

TEST(HoverballRecords, KickForceOfTheWindUp)
{
    const HoverballTuning t;
    // Windup 1 gives (50 + 15) * 30 = 1950. Windup 60 gives (50 + 900) * 30 = 28500, which shows
    // that the formula itself has no upper limit.
    const struct { u32 windup; double force; } cases[] = {{30, 15000.0}, {1, 1950.0}, {60, 28500.0}, {0, 1500.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(HoverballKickForce(t, c.windup), c.force, 1e-9) << c.windup;
}

TEST_F(HoverballSimulatorTest, SetUpRegistersTheStateTheMessagesAndTheTuning)
{
    // Only two keys are given, so the check on antiGravityForce below shows that an absent key
    // keeps its default.
    start("{ throwForceMax = 800, groundSpringLength = 2 }");
    EXPECT_EQ(helper.setUpCalls, (std::vector<std::string>{"stepping 2", "option 1", "physics 3", "secondary 4", "state",
                                                           "message 0", "message 1", "message 2"}));
    EXPECT_EQ(helper.steppingModes, (std::vector<u32>{2}));
    EXPECT_EQ(helper.physicsModes, (std::vector<u32>{3}));
    EXPECT_EQ(helper.secondaryModes, (std::vector<u32>{4}));
    EXPECT_EQ(helper.rootOptions, 1);
    EXPECT_EQ(state.throwerDoid, 0u);
    // The declared record starts as not launched, although the memset in preinitialize() had set
    // the field to 0.
    EXPECT_EQ(state.launchState, 1u);
    ASSERT_EQ(helper.messageFormats.size(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(helper.messageFormats[i].first, i);
    ASSERT_NE(sim.tuning(), nullptr);
    EXPECT_EQ(sim.tuning()->throwForceMax, 800.0);
    EXPECT_EQ(sim.tuning()->groundSpringLength, 2.0);
    EXPECT_EQ(sim.tuning()->antiGravityForce, 9.8);
}

// The shipped file states every key at the Part's default.
TEST(HoverballFile, TheShippedFileGivesEveryDefault)
{
    ShippedAconfKeys file;  // outlives the helper's values from its engine
    ScriptedSimulatorHelper helper;
    helper.ballIndex = {{u"root", 0}};
    RecordingHoverballMessages messages;
    HoverballSimulator sim{&messages};
    sim.setHelper(&helper);
    helper.config = file.appKeys(ZAMTA_TEST_DATA_DIR, "hball/hoverball.aconf");
    // Without this check a file that failed to load could still pass, because the simulator falls
    // back on the same defaults.
    ASSERT_TRUE(helper.config.isTable());
    sim.preinitialize();
    sim.initialize();
    ASSERT_NE(sim.tuning(), nullptr);
    const HoverballTuning& t = *sim.tuning();
    EXPECT_EQ(t.rootBall, 0);
    const struct { double value, expected; } numbers[] = {
        {t.antiGravityForce, 9.8}, {t.throwForceMin, 50.0}, {t.throwForceMax, 500.0},
        {t.trackingSpringConstant, 30.0}, {t.trackingSpringLength, 1.0}, {t.groundSpringConstant, 100.0},
        {t.groundSpringLength, 3.0},
    };
    for (size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(numbers[i].value, numbers[i].expected) << "number " << i;
}

TEST_F(HoverballSimulatorTest, ALaunchKicksTheFreeBallOnceAlongTheAim)
{
    start();
    launch(30, 0.0, 0.0, 5);
    sim.step();
    EXPECT_EQ(state.launchState, 4u);
    EXPECT_EQ(state.throwerDoid, 5u);
    // The kick forward, the anti-gravity 7.5 * 9.8 up; no ground force at 20 from the surface.
    ExpectTriple(force(), 0, 73.5, -15000.0, 1e-6);
    EXPECT_EQ(helper.finishedPhysics, 1);
    // With the message gone the state stays launched, so the second step still adds the hover
    // force but has no kick to apply.
    messages.messages.clear();
    force().clear();
    sim.step();
    ExpectTriple(force(), 0, 73.5, 0, 1e-9);
}

TEST_F(HoverballSimulatorTest, ALaunchWhileCarriedChangesTheStateButKicksNothing)
{
    start();
    // Role 3 with a possessor stops the step after the messages, before any force, physics or
    // pose.
    helper.role = 3;
    helper.possessor = 8;
    launch(10);
    sim.step();
    EXPECT_EQ(state.launchState, 4u);
    ExpectTriple(force(), 0, 0, 0);
    EXPECT_EQ(helper.finishedPhysics, 0);
    EXPECT_EQ(helper.poses, 0);
}

TEST_F(HoverballSimulatorTest, HoverForces)
{
    // With anti-gravity off, the ground spring and the pull of the catcher can be read on their
    // own.
    start("{ antiGravityForce = 0 }");
    // Written straight into the state, so the ball counts as launched without a kick in the sums.
    state.launchState = 4;
    state.throwerDoid = 5;
    // No anti-gravity; the ground spring below its length pushes up.
    helper.ground = 2.0;
    sim.step();
    // The ball is 1 below the spring length of 3, and 1 * 100 pushes it up.
    ExpectTriple(force(), 0, 100.0, 0);
    // The catcher far away pulls with (10 - 1) * 30; inside the spring length it pushes.
    helper.ground = 20.0;
    // The focus is not thrower 5, so its age plays no part here.
    helper.focus = 9;
    helper.focusLocated = true;
    helper.focusAt = Triple(12, 0, 0);
    force().clear();
    sim.step();
    ExpectTriple(force(), 270.0, 0, 0);
    helper.focusAt = Triple(0, 0, 0.5);
    force().clear();
    sim.step();
    // At 0.5 the stretch is 0.5 - 1 = -0.5, and -0.5 * 30 = -15 along the direction to the
    // catcher.
    ExpectTriple(force(), 0, 0, -15.0);
    // Not located: no pull.
    helper.focusLocated = false;
    force().clear();
    sim.step();
    ExpectTriple(force(), 0, 0, 0);
}

TEST_F(HoverballSimulatorTest, TheThrowerIsTrackedOnlyAfterThreeHundredSteps)
{
    start("{ antiGravityForce = 0 }");
    state.launchState = 4;
    state.throwerDoid = 5;
    helper.focus = 5;
    helper.focusLocated = true;
    helper.focusAt = Triple(3, 0, 0);
    // The age has to be greater than 300, so 300 itself still gives no pull and 301 does.
    helper.focusAge = 300;
    sim.step();
    ExpectTriple(force(), 0, 0, 0);
    helper.focusAge = 301;
    sim.step();
    // (3 - 1) * 30 = 60. The force needs no clearing before this step, since the step before left
    // it at zero.
    ExpectTriple(force(), 60.0, 0, 0);
}

TEST_F(HoverballSimulatorTest, MessagesDropSetTheCatcherAndLogTheRest)
{
    start();
    TestLogCapture log(u"Hoverball");
    messages.add(HoverballThrowMessage, 5, HoverballThrow());
    sim.step();
    ASSERT_EQ(helper.grabCommands.size(), 1u);
    EXPECT_EQ(helper.grabCommands[0].first, 0u);

    // The first doid has a bit above the low 32, so a lost upper half would show. The null doid
    // must arrive with kind 0.
    const struct { u64 catcher; u32 kind; } catchers[] = {{0x100000009ull, 1}, {0, 0}};
    for (const auto& c : catchers) {
        messages.messages.clear();
        messages.add(HoverballCatcherMessage, 77, HoverballCatcher{c.catcher});
        sim.step();
        ASSERT_FALSE(helper.focusCommands.empty());
        EXPECT_EQ(helper.focusCommands.back().doid, c.catcher);
        EXPECT_EQ(helper.focusCommands.back().kind, c.kind);
        EXPECT_EQ(helper.focusCommands.back().duration, 1800.0);
    }
    // 3 is the first code after the three known ones.
    for (u32 code : {3u, 17u, 255u}) {
        log.lines.clear();
        messages.messages.clear();
        messages.add(code, 77, HoverballCatcher{});
        sim.step();
        ASSERT_EQ(log.lines.size(), 1u) << code;
        EXPECT_EQ(log.lines[0].priority, 3);
        // The leading 77 is the simulator's own content id, which the log line puts first; the
        // message carries no sender in this text.
        EXPECT_EQ(log.lines[0].message, u"77 HoverSimulator got unexpected message " + std::u16string(code == 3 ? u"3" : code == 17 ? u"17" : u"255") + u"\n");
    }
}

TEST_F(HoverballSimulatorTest, TheBallSpinsTenDegreesAStep)
{
    start();
    state.launchState = 4;
    // Ten times 40 is 400, which is 40 after the remainder by 360.
    helper.step = 40;
    sim.step();
    ASSERT_EQ(helper.poses, 1);
    FastOri expected = FastOri::identity();
    expected.yaw(40);
    EXPECT_NEAR(helper.poseOrientation.y, expected.y, 1e-6);
    EXPECT_NEAR(helper.poseOrientation.w, expected.w, 1e-6);
    // Steps whose tenfold passes the 32-bit range wrap as signed numbers.
    helper.step = 0x80000000ll;  // -2^31: ten times it wraps to 0
    sim.step();
    EXPECT_NEAR(helper.poseOrientation.w, 1.0, 1e-6);
}

// The brain.

class HoverballBrainTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the brain already has its link when
    // initialize() uses it.
    HoverballBrainTest() { brain.initialize(); }
    RecordingHoverballBrainLink link;
    HoverballBrain brain{&link};
};

TEST_F(HoverballBrainTest, AThrowFromTheCarrierReleasesTheBallAndLaunchesItOnceFree)
{
    // No step has run yet, so the radius was set during construction or initialize().
    EXPECT_EQ(link.nearbyRadius, 300.0);
    link.currentRole = 3;
    link.possessor = 5;
    HoverballThrow t;
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.windup = 12;
    t.pitch = 3.5;
    t.heading = -40.0;
    link.add(HoverballThrowMessage, 5, t);
    brain.step();
    ASSERT_EQ(link.possessions.size(), 1u);
    // The null doid without grab is the release. The launch has to wait, because the ball is still
    // carried in this step.
    EXPECT_EQ(link.possessions[0], std::make_pair(u64{0}, false));
    ASSERT_EQ(link.sent.size(), 1u);  // the catcher cleared
    EXPECT_EQ(link.sent[0].code, 2u);
    EXPECT_EQ(link.sent[0].as<HoverballCatcher>().catcher, 0u);
    EXPECT_TRUE(brain.throwPending());

    link.messages.clear();
    // The ball is now reported free, and the pending throw goes out as a launch on the next step.
    link.currentRole = 1;
    link.possessor = 0;
    brain.step();
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1].code, 1u);
    const auto launch = link.sent[1].as<HoverballLaunch>();
    EXPECT_EQ(launch.windup, 12u);
    EXPECT_EQ(launch.pitch, 3.5);
    EXPECT_EQ(launch.heading, -40.0);
    // The launch names the avatar that threw, although nobody possesses the ball any more.
    EXPECT_EQ(launch.thrower, 5u);
    // The throw has been used up, so a further free step sends nothing.
    brain.step();
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(HoverballBrainTest, ValidationRefusesTheUnauthorisedAndAllowsTheCarriersThrow)
{
    AnimobObjectMessage m;
    m.type = HoverballThrowMessage;
    m.sender = 5;
    link.possessor = 5;
    // The carrier's throw is allowed even where the framework had refused it. Sender 6 does not
    // carry the ball, so for it the framework's answer stands either way.
    EXPECT_EQ(brain.validateMessage(m, AnimobMessageVerdict::Refused), AnimobMessageVerdict::Allowed);
    m.sender = 6;
    EXPECT_EQ(brain.validateMessage(m, AnimobMessageVerdict::Refused), AnimobMessageVerdict::Refused);
    EXPECT_EQ(brain.validateMessage(m, AnimobMessageVerdict::Allowed), AnimobMessageVerdict::Allowed);
    // An unauthorised sender is refused even when it is the carrier and the framework had said
    // yes.
    link.authorized = false;
    m.sender = 5;
    EXPECT_EQ(brain.validateMessage(m, AnimobMessageVerdict::Allowed), AnimobMessageVerdict::Refused);
}

TEST_F(HoverballBrainTest, TheBallLeapsWithinFiveButNotToTheThrowerBefore120Steps)
{
    HoverballThrow t{};
    link.possessor = 5;
    // This throw makes 5 the thrower, which the 120-step wait below depends on.
    link.add(HoverballThrowMessage, 5, t);
    brain.step();
    link.messages.clear();
    link.possessor = 0;
    ASSERT_EQ(brain.thrower(), 5u);

    link.focus = 5;
    link.focusAt = Triple(0, 0, 4.9);
    // At 4.9 the target is near enough, so only the count holds the leap back: 120 is too early
    // and 121 is enough.
    link.focusCount = 120;
    brain.step();
    EXPECT_TRUE(link.possessions.size() == 1u);  // only the release of the throw
    link.focusCount = 121;
    brain.step();
    ASSERT_EQ(link.possessions.size(), 2u);
    EXPECT_EQ(link.possessions[1], std::make_pair(u64{5}, true));
    EXPECT_TRUE(brain.leaping());
    brain.step();
    EXPECT_EQ(link.possessions.size(), 2u);  // no second leap
    // Losing the target's position ends the leap, which allows another one later in this test.
    link.located = false;
    brain.step();
    EXPECT_FALSE(brain.leaping());

    // Another catcher at 5.0 or beyond: no leap.
    link.located = true;
    link.focus = 9;
    // The wait applies to the thrower alone, so a count of 0 does not hold back a leap to 9.
    link.focusCount = 0;
    link.focusAt = Triple(0, 0, 5.0);
    brain.step();
    EXPECT_EQ(link.possessions.size(), 2u);
    // This point is about 4.92 away, the root of 9 + 15.21, and so just inside 5.
    link.focusAt = Triple(0, 3, 3.9);
    brain.step();
    EXPECT_EQ(link.possessions.size(), 3u);
}

TEST_F(HoverballBrainTest, EverySixteenStepsTheNearestHumanoidBecomesTheCatcher)
{
    link.humanoids = {11, 12, 13};
    link.nearestPoints = {{11, Triple(3, 0, 0)}, {12, Triple(0, 2, 0)}, {13, Triple(0, 0, -2)}};
    // Fifteen steps must stay silent; the search happens on the sixteenth.
    for (int i = 0; i < 15; ++i)
        brain.step();
    EXPECT_TRUE(link.sent.empty());
    brain.step();
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].as<HoverballCatcher>().catcher, 12u);  // the first of the two nearest

    // The current catcher again: nothing sent.
    link.focus = 12;
    for (int i = 0; i < 16; ++i)
        brain.step();
    EXPECT_EQ(link.sent.size(), 1u);

    // Nobody near: the catcher becomes null once.
    link.humanoids.clear();
    for (int i = 0; i < 16; ++i)
        brain.step();
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1].as<HoverballCatcher>().catcher, 0u);
    link.focus = 0;
    // Two full rounds with no focus and nobody near must not send the null catcher again.
    for (int i = 0; i < 32; ++i)
        brain.step();
    EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(HoverballBrainTest, UnexpectedCodesAreLogged)
{
    TestLogCapture log(u"Hoverball");
    // Of the two codes only 200 is logged. Code 1, the launch, passes without a line.
    link.add(200, 5, HoverballCatcher{});
    link.add(1, 5, HoverballCatcher{});
    brain.step();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"77 Brain got unexpected message code 200\n");
}

// The interactable.

TEST(HoverballInteractableTest, HoldingWindsUpToThirtyAndReleaseThrows)
{
    RecordingHoverballInteractableLink link;
    link.goal.setHpr(30, 10, 0);
    HoverballInteractable part(&link);
    part.initialize();
    link.buttonDown = true;
    // This step only records the press. Of the 40 that follow, 30 are counted and the rest leave
    // the count at its limit.
    part.step();  // the press
    for (int i = 0; i < 40; ++i)
        part.step();
    EXPECT_EQ(part.windCount(), 30u);
    link.buttonDown = false;
    part.step();
    ASSERT_EQ(link.sent.size(), 1u);
    const auto t = link.sent[0].as<HoverballThrow>();
    EXPECT_EQ(t.windup, 30u);
    EXPECT_NEAR(t.pitch, 10.0, 1e-3);
    // Only the size of the heading is checked, so the test does not fix its sign.
    EXPECT_NEAR(std::abs(t.heading), 30.0, 1e-3);
}

TEST(HoverballInteractableTest, APressAndImmediateReleaseThrowsNothing)
{
    RecordingHoverballInteractableLink link;
    HoverballInteractable part(&link);
    part.initialize();
    link.buttonDown = true;
    part.step();
    link.buttonDown = false;
    part.step();
    EXPECT_TRUE(link.sent.empty());
    // Not carried: the count is cleared.
    link.buttonDown = true;
    part.step();
    part.step();
    EXPECT_EQ(part.windCount(), 1u);
    // Leaving role 3 also forgets that the button was down.
    link.currentRole = 1;
    part.step();
    EXPECT_EQ(part.windCount(), 0u);
    // Without a goal orientation the aim is level and straight.
    link.currentRole = 3;
    link.hasGoal = false;
    // The button is still held, so the first of these steps counts as a new press and the second
    // brings the count to 1, enough for the release to throw.
    part.step();
    part.step();
    link.buttonDown = false;
    part.step();
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].as<HoverballThrow>().pitch, 0.0);
    EXPECT_EQ(link.sent[0].as<HoverballThrow>().heading, 0.0);
}
