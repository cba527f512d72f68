/*
 * Runs a HovercraftViewable against a recording link and checks which sounds it plays, at what
 * volume, pitch and range, and what it draws for the physics view. A test puts its inputs on the
 * link, calls setUp to load a script table and initialize, then calls frame to set the clock and
 * run one step. Results are read back from the link's sounds and draw calls or from the viewable's
 * getters. State carries over between frames, so their order matters: the frame that first sees a
 * new driver handles the mounting, and the engine mix starts on the next one.
 */
#include "Hovercraft/HovercraftViewable.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "ExpectTriple.h"
#include "RecordingHovercraftScoringLink.h"
#include "ScriptConfigTable.h"
#include "StillDefaultClock.h"
#include "TestLogCapture.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Sound = RecordingHovercraftViewableLink::Sound;

// The board starts without a driver and with its sounds configured. A test that needs initialize
// to see something else, such as an erased sound or prepared random draws, has to change the link
// before it calls setUp.
class HovercraftViewableTest : public ::testing::Test
{
protected:
    HovercraftViewableTest()
    {
        link.env = store->environment();
        link.configureAllSounds();
        link.driver = 0;
    }
    ~HovercraftViewableTest() override { store->deleteMe(); }

    // The lower-case name keeps GoogleTest from running this by itself, as it would SetUp. It can
    // be called again on the same viewable, which the tests that loop over cases use to start
    // over.
    void setUp(const std::string& config = "{}")
    {
        link.config = script.make(config);
        viewable.initialize();
    }
    // One drawn frame at the time.
    void frame(double seconds)
    {
        // The time has to be set before the step, which reads the clock for the idle fade. The
        // clock runs on in between, so end times are compared to within a millisecond and not
        // exactly.
        PlatformDefaultTimeClock()->setTime(seconds);
        viewable.step();
    }
    Sound& s(const char16_t* name) { return link[name]; }

    StillDefaultClock still;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    ScriptConfigTable script;
    // Declared before the viewable, which is constructed with its address; members are destroyed
    // in reverse, so the link also outlives it.
    RecordingHovercraftViewableLink link;
    HovercraftViewable viewable{&link};
};

TEST_F(HovercraftViewableTest, AnEmptyConfigurationGivesTheDefaultsAndTheUnconditionalSounds)
{
    setUp();
    const HovercraftViewableTuning& t = viewable.tuning();
    EXPECT_EQ(t.maxVelocity, 16.0);
    EXPECT_EQ(t.trickModeTimeBufferAfterKeyRelease, 15);
    EXPECT_TRUE(t.engineSoundHeightOn);
    EXPECT_FALSE(t.engineSoundPhaserOn || t.engineSoundLoadOn || t.groundSoundOn);
    EXPECT_DOUBLE_EQ(t.engineSoundLoadAmpMax, 0.45);  // the engine's top plus 0.1
    EXPECT_EQ(t.startSoundAmp, 0.5);
    EXPECT_EQ(t.stopSoundAmp, 0.5);
    EXPECT_EQ(std::u16string(viewable.readyEmotionAttributeName().chars()), u"HcReady");
    // The order of the lookups is checked as well as the names. enginePhaser, engineLoad, ground
    // and nitroDisabled are absent because an empty configuration leaves those layers off.
    const std::vector<std::u16string> expected = {u"engine", u"engineShutDown", u"engineStartUp", u"pitch",
                                                  u"yaw", u"whooshPos", u"whooshNeg", u"brake", u"nitro",
                                                  u"trickStartSuccess", u"trickStartFail", u"lock", u"unlock"};
    EXPECT_EQ(link.lookedUp, expected);
    EXPECT_EQ(link.randomDraws, 0);
    const struct { const char16_t* name; double volume, pitch, range; } preset[] = {
        {u"engine", 0.075, -0.5, 35}, {u"engineShutDown", 0.5, 0, 20}, {u"pitch", 0.0, -1.0, 20},
        {u"whooshPos", 0.1, 0, 20}, {u"brake", 0.1, 0, 55}, {u"nitro", 0.45, 0, 100}, {u"lock", 0.5, 0, 100},
    };
    for (const auto& p : preset) {
        SCOPED_TRACE(std::string(p.name, p.name + std::char_traits<char16_t>::length(p.name)));
        EXPECT_DOUBLE_EQ(s(p.name).volume, p.volume);
        EXPECT_EQ(s(p.name).pitch, p.pitch);
        EXPECT_EQ(s(p.name).range, p.range);
        EXPECT_FALSE(s(p.name).playing);
    }
}

TEST_F(HovercraftViewableTest, SwitchesAndAmplitudeRulesAtSetUp)
{
    // One script table and what initialize must make of it. phaserPitch is compared just for the
    // rows with phaser set.
    struct Case
    {
        const char* config;
        bool phaser, load;
        double phaserPitch;
        double startUp, shutDown, nitro;
        bool nitroDisabled;
        int draws;
    };
    // The load layer is on at 1 and off at 2, while the phaser rows turn on with a configured
    // pitch range, even at 2, and stay off without one. A negative start amplitude falls back to
    // 0.5, but 0 is kept as silence. startStopSoundAmp = 0.3 reaches the start-up sound, while the
    // more specific stopSoundAmp = 0.7 wins for the shutdown. The master scalar 0.5 turns 0.5 into
    // 0.25 and 0.45 into 0.225.
    const Case cases[] = {
        {"{engineSoundLoadOn = 2}", false, false, 0, 0.5, 0.5, 0.45, false, 0},
        {"{engineSoundLoadOn = 1}", false, true, 0, 0.5, 0.5, 0.45, false, 0},
        {"{engineSoundPhaserOn = 2, engineSoundPhaserRandomPitchMax = 0.4}", true, false, 0.1, 0.5, 0.5, 0.45,
         false, 2},
        {"{engineSoundPhaserOn = 1}", false, false, 0, 0.5, 0.5, 0.45, false, 0},
        {"{engineSoundPhaserOn = 1, engineSoundPhaserRandomPitchMin = 0.2, engineSoundPhaserRandomPitchMax = 0.2}",
         true, false, 0.2, 0.5, 0.5, 0.45, false, 2},
        {"{startSoundAmp = -1}", false, false, 0, 0.5, 0.5, 0.45, false, 0},
        {"{startSoundAmp = 0}", false, false, 0, 0.0, 0.5, 0.45, false, 0},
        {"{startStopSoundAmp = 0.3, stopSoundAmp = 0.7}", false, false, 0, 0.3, 0.7, 0.45, false, 0},
        {"{nitroSoundDisabledAmp = -0.3}", false, false, 0, 0.5, 0.5, 0.45, false, 0},
        {"{nitroSoundDisabledAmp = 0.2}", false, false, 0, 0.5, 0.5, 0.45, true, 0},
        {"{masterSoundAmpScalar = 0.5}", false, false, 0, 0.25, 0.25, 0.225, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        link.lookedUp.clear();
        link.randomDraws = 0;
        // With a range of 0 to 0.4 the offset is 0.25 * 0.4 = 0.1; using the first draw would give
        // 0.36 and fail.
        link.randoms = {0.9, 0.25};  // the second draw is the offset in use
        link.nextRandom = 0;
        setUp(c.config);
        EXPECT_EQ(viewable.tuning().engineSoundPhaserOn, c.phaser);
        EXPECT_EQ(viewable.tuning().engineSoundLoadOn, c.load);
        // The same viewable is initialized for each row, so a layer that an earlier row turned on
        // must be null again once its switch is off.
        EXPECT_EQ(viewable.sound(HcEnginePhaser) != nullptr, c.phaser);
        EXPECT_EQ(viewable.sound(HcEngineLoad) != nullptr, c.load);
        EXPECT_EQ(viewable.sound(HcNitroDisabled) != nullptr, c.nitroDisabled);
        EXPECT_EQ(link.randomDraws, c.draws);
        if (c.phaser) {
            EXPECT_NEAR(viewable.enginePhaserPitch(), c.phaserPitch, 1e-12);
            // The offset is added to the idle engine pitch of -0.5, so an offset of 0.1 gives
            // -0.4.
            EXPECT_NEAR(s(u"enginePhaser").pitch, c.phaserPitch - 0.5, 1e-12);
        }
        EXPECT_DOUBLE_EQ(s(u"engineStartUp").volume, c.startUp);
        EXPECT_DOUBLE_EQ(s(u"engineShutDown").volume, c.shutDown);
        EXPECT_DOUBLE_EQ(s(u"nitro").volume, c.nitro);
    }
}

TEST_F(HovercraftViewableTest, ANewUnriddenBoardFadesItsIdleEngineOverThreeSecondsThenCoolsItDown)
{
    setUp();
    const double t0 = 1000.0;
    frame(t0);
    EXPECT_TRUE(s(u"engine").playing);
    EXPECT_EQ(s(u"engine").pitch, -0.5);
    EXPECT_NEAR(s(u"engine").volume, 0.075, 1e-6);
    double expected = s(u"engine").volume;
    // The factors compound, since each is applied to the volume left by the frame before: 0.075 *
    // 5/6 = 0.0625, then * 2/3 = 0.0417, then * 1/2 = 0.0208.
    for (int k = 1; k <= 3; ++k) {  // every half second: times the falling factor
        frame(t0 + 0.5 * k);
        expected *= 1.0 - 0.5 * k / 3.0;
        // The default clock runs on between setting it and the step's reading (a millisecond of
        // it moves the factor by well under this).
        EXPECT_NEAR(s(u"engine").volume, expected, 2e-3 * expected) << k;
    }
    frame(t0 + 3.5);  // from the end on: times 0.9 per frame
    int frames = 0;
    // From about 0.02, a factor of 0.9 needs some 225 frames to get below 1e-12, where the sound
    // is stopped. The limit of 1000 ends the loop if the engine never stops.
    while (s(u"engine").playing && frames < 1000) {
        const double before = s(u"engine").volume;
        frame(t0 + 3.5 + ++frames / 30.0);
        if (s(u"engine").playing)
            ASSERT_DOUBLE_EQ(s(u"engine").volume, 0.9 * before) << frames;
        else
            EXPECT_LT(before, 1e-12);
    }
    EXPECT_GT(frames, 100);
    EXPECT_FALSE(s(u"engine").playing);
    EXPECT_LT(s(u"engine").volume, 1e-12);
    EXPECT_LT(frames, 1000);
    // An empty seat alone must not start the engine again, however much time has passed.
    frame(t0 + 100.0);  // stays silent
    EXPECT_FALSE(s(u"engine").playing);
}

TEST_F(HovercraftViewableTest, MountingAndDismountingSwitchTheEngineStates)
{
    setUp("{engineSoundLoadOn = 1}");
    frame(10.0);
    link.driver = 5;
    link.state.mode = HovercraftThrusting;
    // The mount frame plays the start-up cue and widens the engine's range from 35 to 100, but
    // leaves the load at zero although the board is already thrusting.
    frame(10.1);
    EXPECT_EQ(s(u"engineStartUp").starts, 1);
    EXPECT_EQ(s(u"engine").range, 100.0);
    EXPECT_EQ(viewable.engineLoadLevel(), 0.0);
    frame(10.13);  // the mix starts: one frame of load
    EXPECT_NEAR(viewable.engineLoadLevel(), 1.0 / 30.0, 1e-12);
    EXPECT_TRUE(s(u"engineLoad").playing);
    link.driver = 0;
    frame(20.0);
    EXPECT_EQ(s(u"engineShutDown").starts, 1);
    EXPECT_DOUBLE_EQ(s(u"engine").volume, 0.075);
    EXPECT_EQ(s(u"engine").pitch, -0.5);
    EXPECT_EQ(s(u"engine").range, 35.0);
    // Dismounting at 20 sets a fade of twenty seconds, where a board that was never ridden gets
    // three.
    EXPECT_NEAR(viewable.idleEndTime(), 40.0, 1e-3);
}

TEST_F(HovercraftViewableTest, TheLoadRampsUpWhileThrustingAndDecaysWhileCoasting)
{
    setUp("{engineSoundLoadOn = 1, engineSoundAccelSecs = 0.5}");
    link.driver = 5;
    link.state.mode = HovercraftThrusting;
    frame(1.0);  // mounting
    // The ramp advances by a fixed step per frame, not by elapsed time: 0.5 seconds at 30 frames a
    // second is 15 frames, so each adds 1/15.
    for (int k = 1; k <= 14; ++k) {
        frame(1.0 + k / 30.0);
        EXPECT_NEAR(viewable.engineLoadLevel(), k / 15.0, 1e-12);
    }
    frame(2.0);
    EXPECT_NEAR(viewable.engineLoadLevel(), 1.0, 1e-12);
    // At standstill the main layer sits at its minimum and the load layer at its top.
    EXPECT_NEAR(s(u"engine").volume, 0.1, 1e-12);
    EXPECT_NEAR(s(u"engineLoad").volume, 0.45, 1e-12);
    link.state.mode = HovercraftCoasting;
    // The decay is also per frame: two frames a tenth of a second apart multiply the load by 0.97
    // each, giving 0.9409.
    frame(2.1);
    frame(2.2);
    EXPECT_NEAR(viewable.engineLoadLevel(), 0.97 * 0.97, 1e-12);  // clamped at 1 on the 16th frame
    // Standstill with load 0.9409: the load layer at lin(0.1, 0.45) of the load.
    EXPECT_NEAR(s(u"engineLoad").volume, 0.1 + 0.35 * 0.9409, 1e-12);
    // At standstill the engine's pitch equals the load level.
    EXPECT_NEAR(s(u"engine").pitch, 0.9409, 1e-12);
}

TEST_F(HovercraftViewableTest, ThePhaserLayerFollowsTheEngineAtItsDrawnOffset)
{
    // setUp uses the first two values and the mounting takes the third. The second gives 0.2 +
    // 0.25 * 0.4 = 0.3, the third 0.2 + 0.75 * 0.4 = 0.5.
    link.randoms = {0.0, 0.25, 0.75};
    setUp("{engineSoundPhaserOn = 1, engineSoundPhaserRandomPitchMin = 0.2, engineSoundPhaserRandomPitchMax = 0.6}");
    EXPECT_NEAR(viewable.enginePhaserPitch(), 0.3, 1e-12);
    link.driver = 5;
    link.state.mode = HovercraftCoasting;
    frame(1.0);  // mounting draws again: 0.75 of the way
    EXPECT_NEAR(viewable.enginePhaserPitch(), 0.5, 1e-12);
    EXPECT_EQ(s(u"enginePhaser").range, 100.0);
    link.frontVelocity = Triple(8, 0, 0);  // half the top speed
    frame(1.1);
    // Half the top speed lies midway between the engine's volumes of 0.1 and 0.35, which is 0.225.
    // The phaser copies that volume and adds its offset to the pitch, 0.5 + 0.5 = 1.0.
    EXPECT_NEAR(s(u"engine").volume, 0.225, 1e-12);
    EXPECT_NEAR(s(u"enginePhaser").volume, 0.225, 1e-12);
    EXPECT_NEAR(s(u"enginePhaser").pitch, s(u"engine").pitch + 0.5, 1e-12);
    EXPECT_NEAR(s(u"engine").pitch, 0.5, 1e-12);
}

// A board ridden at half the top speed (8 of 16 m/s) on the ground; the mount frame has run.
class HovercraftRideSoundTest : public HovercraftViewableTest
{
protected:
    // Uses up the mount frame, so the caller's next frame is the first one with riding sounds. The
    // inputs are set after setUp and before that frame.
    void ride(const std::string& config)
    {
        setUp(config);
        link.driver = 5;
        link.state.mode = HovercraftCoasting;
        link.frontVelocity = Triple(8, 0, 0);
        frame(1.0);
    }
};

TEST_F(HovercraftRideSoundTest, GroundRumbleFollowsTheSpeedAndStopsAtStandstill)
{
    ride("{groundSoundOn = 1}");
    frame(1.1);
    EXPECT_NEAR(s(u"ground").volume, 0.5547847360339225, 1e-12);
    EXPECT_NEAR(s(u"ground").pitch, 0.10956947206784506, 1e-12);
    EXPECT_TRUE(s(u"ground").playing);
    // At zero speed the rumble must be stopped, not just turned down to zero volume.
    link.frontVelocity = Triple(0, 0, 0);
    frame(1.2);
    EXPECT_EQ(s(u"ground").volume, 0.0);
    EXPECT_FALSE(s(u"ground").playing);
}

TEST_F(HovercraftRideSoundTest, TheSwishLayersFollowTheBoardsAttitude)
{
    ride("{}");
    // The second factor in the expected volume is the speed fraction, 8 / 16 = 0.5.
    frame(1.1);  // level: the back axis lies along z
    EXPECT_NEAR(s(u"pitch").volume, 0.65 * 0.5, 1e-12);
    EXPECT_NEAR(s(u"pitch").pitch, 1.0, 1e-12);
    EXPECT_TRUE(s(u"pitch").playing);
    EXPECT_FALSE(s(u"yaw").playing);
    // A third of a turn about (-1, -1, -1), exact in single precision: the right axis along z,
    // the back axis level.
    link.boardOrientation = FastOri{-0.5f, -0.5f, -0.5f, 0.5f};
    // The tolerance can be zero because the components are halves, which floating point holds
    // exactly. This confirms the attitude before the sounds that depend on it are checked.
    ExpectTriple(link.boardOrientation.right(), 0, 0, 1, 0.0);
    ExpectTriple(link.boardOrientation.back(), 0, 1, 0, 0.0);
    frame(1.2);
    EXPECT_NEAR(s(u"yaw").volume, 0.5 * 0.5, 1e-12);
    EXPECT_NEAR(s(u"yaw").pitch, 0.25, 1e-12);
    EXPECT_TRUE(s(u"yaw").playing);
    EXPECT_FALSE(s(u"pitch").playing);
}

TEST_F(HovercraftRideSoundTest, AWhooshStartsOnAHeadingSwingAndOnlyRises)
{
    ride("{}");
    // The swing is the change in heading since the frame before: 0 to 20 is positive and starts
    // whooshPos at its lowest volume, and the larger swing from 20 to 60 then raises it.
    link.state.riderHeading = 20.0;
    frame(1.1);
    EXPECT_TRUE(s(u"whooshPos").playing);
    EXPECT_FALSE(s(u"whooshNeg").playing);
    EXPECT_NEAR(s(u"whooshPos").volume, 0.1, 1e-12);
    link.state.riderHeading = 60.0;
    frame(1.2);
    EXPECT_NEAR(s(u"whooshPos").volume, 0.4024390243902439, 1e-12);
    frame(1.3);  // no swing: not lowered
    EXPECT_NEAR(s(u"whooshPos").volume, 0.4024390243902439, 1e-12);
    link.state.riderHeading = 30.0;
    frame(1.4);
    EXPECT_TRUE(s(u"whooshNeg").playing);
    // Below the least speed a whoosh starts silent.
    link.sounds[u"whooshNeg"].playing = false;
    // The heading falls from 30 to 0, so the swing still starts the sound; the low speed takes
    // away its volume, not the start.
    link.frontVelocity = Triple(2, 0, 0);
    link.state.riderHeading = 0.0;
    frame(1.5);
    EXPECT_TRUE(s(u"whooshNeg").playing);
    EXPECT_EQ(s(u"whooshNeg").volume, 0.0);
}

TEST_F(HovercraftRideSoundTest, BrakingPlaysOnTheGroundAndCoolsDownInTheAir)
{
    ride("{}");
    link.control.backward = true;
    frame(1.1);
    EXPECT_NEAR(s(u"brake").volume, 0.3, 1e-12);
    EXPECT_NEAR(s(u"brake").pitch, 0.0, 1e-12);
    EXPECT_TRUE(s(u"brake").playing);
    // Kind 1 on both contacts puts the board in the air. The brake key is still held, so the
    // contacts alone cause the cooling, one frame of which gives 0.3 * 0.9 = 0.27.
    link.records[0].contact.kind = link.records[1].contact.kind = 1;
    frame(1.2);
    EXPECT_NEAR(s(u"brake").volume, 0.27, 1e-12);
}

TEST_F(HovercraftRideSoundTest, TheTrickPitchClampsTheEnginePitch)
{
    // Trick mode holds the pitch between 0.6 and 1.0: 0.5 is raised to 0.6, and 0.5 + 2 = 2.5 is
    // cut to 1.0. Setting engineSoundHeightOn to 2 drops the height offset, which leaves 0.5.
    const struct { const char* config; bool trick; double pitch; } cases[] = {
        {"{}", false, 0.5},
        {"{}", true, 0.6},
        {"{engineSoundHPitchMin = 2}", false, 2.5},  // the same offset at every height, unclamped
        {"{engineSoundHPitchMin = 2}", true, 1.0},
        {"{engineSoundHPitchMin = 2, engineSoundHeightOn = 2}", false, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + (c.trick ? " trick" : ""));
        // Clears the trick mode left by the case before, which would otherwise be on during this
        // one's mount frame.
        link.control = {};
        ride(c.config);
        link.control.trickMode = c.trick;
        frame(1.1);
        EXPECT_NEAR(s(u"engine").pitch, c.pitch, 1e-12);
        EXPECT_NEAR(s(u"engine").volume, 0.225, 1e-12);
        // Dismounts, so that the next case's ride mounts a board with an empty seat.
        link.driver = 0;
        frame(1.2);
    }
}

TEST_F(HovercraftViewableTest, TheNitroKeyPlaysOneCuePerPress)
{
    setUp("{nitroSoundDisabledAmp = 0.2}");
    link.driver = 5;
    // The key is held over three frames, yet the cue must start once: it goes by the press, not by
    // the held state.
    link.control.action1 = true;
    frame(1.0);
    frame(1.1);
    frame(1.2);
    EXPECT_EQ(s(u"nitroDisabled").starts, 1);  // the nitro does not fire
    EXPECT_EQ(s(u"nitro").starts, 0);
    link.control.action1 = false;
    frame(1.3);
    link.tuningRecord.useNitro = true;  // the nitro fires from now on
    link.state.nitroLevel = 0.5;
    link.state.mode = HovercraftThrusting;
    link.control.action1 = true;
    frame(1.4);
    EXPECT_EQ(s(u"nitro").starts, 1);
    link.control.action1 = false;
    frame(1.5);
    link.control.action1 = true;
    frame(1.6);  // still playing: stopped and started again
    EXPECT_EQ(s(u"nitro").starts, 2);
    // The key stays down while the control record is gone. If the latch were cleared then, the
    // record's return would look like a new press and start a third cue.
    link.hasControl = false;  // no record keeps the latch
    frame(1.7);
    link.hasControl = true;
    frame(1.8);
    EXPECT_EQ(s(u"nitro").starts, 2);
}

TEST_F(HovercraftViewableTest, OnlyTheLocalRiderHearsTheTrickCues)
{
    setUp();
    // The rider is local when the driver equals pilotDoid. Driver 5 does not match 99, so the same
    // trick input that later plays a cue for driver 99 stays silent.
    store->environment()->setIntegerVariable(StringId(u"pilotDoid"), 99);
    link.driver = 5;  // a remote rider
    link.control.trickMode = true;
    for (int k = 0; k < 5; ++k)
        frame(1.0 + k);
    EXPECT_EQ(s(u"trickStartSuccess").starts, 0);
    EXPECT_EQ(s(u"trickStartFail").starts, 0);
    link.driver = 99;
    for (int k = 0; k < 5; ++k)
        frame(10.0 + k);
    EXPECT_EQ(s(u"trickStartSuccess").starts, 1);
    // In the air without trick mode, letting go of the action key fails once the buffer ran out.
    link.control.trickMode = false;
    link.records[0].contact.kind = link.records[1].contact.kind = 1;
    link.control.action0 = true;
    // Fifteen held frames match the default trickModeTimeBufferAfterKeyRelease of 15, so the
    // release that follows comes with the buffer used up.
    for (int k = 0; k < 15; ++k)
        frame(20.0 + k);
    link.control.action0 = false;
    frame(40.0);
    EXPECT_EQ(s(u"trickStartFail").starts, 1);
}

TEST_F(HovercraftViewableTest, AnUnconfiguredSoundStaysNoneAndIsLoggedOnce)
{
    TestLogCapture log(u"Hovercraft");
    // The sounds have to be gone before setUp, because initialize is what looks them up.
    link.sounds.erase(u"brake");
    link.sounds.erase(u"yaw");
    setUp();
    EXPECT_EQ(viewable.sound(HcBrake), nullptr);
    link.driver = 5;
    link.control.backward = true;
    // Riding with the brake held and then dismounting must cope with the null sounds and add no
    // log line per frame.
    for (int k = 0; k < 5; ++k)
        frame(1.0 + k * 0.1);
    link.driver = 0;
    frame(2.0);
    // The missing yaw sound accounts for the single line; a missing brake sound is left out of the
    // log.
    EXPECT_EQ(log.count(u"yaw"), 1);
    EXPECT_EQ(log.count(u"brake"), 0);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(HovercraftViewableTest, WhileGrabbedTheStepOnlyResetsTheIdleFade)
{
    setUp();
    frame(1.0);
    EXPECT_NEAR(viewable.idleEndTime(), 4.0, 1e-3);
    // From here the step clears the end time that the first frame set to 1 + 3 = 4; -1 stands for
    // no fade running.
    link.carrying = 2;
    frame(2.0);
    EXPECT_EQ(viewable.idleEndTime(), -1.0);
}

}  // namespace

namespace {

// Turns the physics view on and makes the driver the local rider, both before setUp. The two
// distances differ so that the drawn spheres can be told apart.
class HovercraftPhysicsViewTest : public HovercraftViewableTest
{
protected:
    HovercraftPhysicsViewTest()
    {
        store->environment()->setIntegerVariable(StringId(u"showhcphysics"), 1);
        store->environment()->setIntegerVariable(StringId(u"pilotDoid"), 5);
        link.driver = 5;
        link.frontVelocity = Triple(3, 0, 0);
        for (int i = 0; i < 3; ++i) {
            link.records[i].radius = 0.25;
            link.records[i].contactSearchDistance = 0.5;
        }
        link.records[0].sliding = true;
        link.records[2].sliding = true;  // the root is always white
        setUp();
    }
};

TEST_F(HovercraftPhysicsViewTest, TheBallsAndAxesAreDrawnAndTheLocalRidersSpeedIsSmoothed)
{
    frame(1.0);
    // The calls shared by the three balls: a faint sphere of the ball's radius, a small black
    // centre, and a fainter sphere of the contact search distance. The colour goes back to white
    // after the centre.
    const std::vector<std::string> ball = {"alpha 48", "sphere 0.250000 8 8", "alpha 255", "colour 0 0 0",
                                           "sphere 0.050000 3 3", "colour 255 255 255", "alpha 24",
                                           "sphere 0.500000 8 8"};
    // The first ball is red because its record is sliding. The third is the root, which stays
    // white although its record is sliding too.
    std::vector<std::string> expected = {"prepare", "transform 0.000000 0.000000 -0.500000 identity 1.000000",
                                         "colour 255 0 0"};
    expected.insert(expected.end(), ball.begin(), ball.end());
    expected.insert(expected.end(), {"transform 0.000000 0.000000 0.500000 identity 1.000000", "colour 255 255 255"});
    expected.insert(expected.end(), ball.begin(), ball.end());
    expected.insert(expected.end(), {"transform 0.000000 -0.500000 0.000000 identity 1.000000", "colour 255 255 255"});
    expected.insert(expected.end(), ball.begin(), ball.end());
    expected.insert(expected.end(), {"axes 1.000000", "transform 0.000000 0.000000 0.000000 identity 1.000000",
                                     "colour 255 255 255", "alpha 255", "axes 1.000000"});
    EXPECT_EQ(link.drawer.calls, expected);
    // Half-way to a third of the three velocities' sum each frame.
    EXPECT_NEAR(viewable.smoothedBallVelocity().x(), 0.5 * 0.99999, 1e-12);
    // With one ball moving at 3, the target is 3 * 0.33333 = 0.99999. The speed covers half the
    // remaining gap per frame, so it goes from 0.5 to 0.75 of that.
    frame(1.1);
    EXPECT_NEAR(viewable.smoothedBallVelocity().x(), 0.75 * 0.99999, 1e-12);
    EXPECT_NEAR(viewable.peakBallSpeed(), 0.75 * 0.99999, 1e-12);
    link.frontVelocity = Triple(0, 0, 0);
    frame(1.2);
    EXPECT_NEAR(viewable.peakBallSpeed(), 0.75 * 0.99999, 1e-12);  // the peak stays
    // A remote rider: the numbers go back to zero; without the records every radius is 1.
    link.driver = 6;
    link.seat.setAxisAngle(Triple(0, 1, 0), 30.0);  // the rider's seat frame for the second axes
    link.hasRecords = false;
    // Cleared so that the fixed indices below refer to this frame: 0 is the prepare call, 1 the
    // transform and 2 the first ball's colour.
    link.drawer.calls.clear();
    frame(1.3);
    EXPECT_EQ(viewable.peakBallSpeed(), 0.0);
    EXPECT_EQ(viewable.smoothedBallVelocity().x(), 0.0);
    EXPECT_EQ(link.drawer.calls[3], "alpha 48");
    EXPECT_EQ(link.drawer.calls[4], "sphere 1.000000 8 8");
    EXPECT_EQ(link.drawer.calls[2], "colour 255 255 255");
    EXPECT_EQ(link.drawer.calls.back(), "axes 1.000000");
    // The fourth call from the end is the transform of the second axes, which must now carry the
    // seat's rotation and not the identity.
    EXPECT_NE(link.drawer.calls[link.drawer.calls.size() - 4].find(" turned "), std::string::npos);
}

TEST_F(HovercraftPhysicsViewTest, NothingIsDrawnWithTheViewOffOrOutsideTheRenderPass)
{
    store->environment()->setIntegerVariable(StringId(u"showhcphysics"), 0, true);
    frame(1.0);
    EXPECT_TRUE(link.drawer.calls.empty());
    store->environment()->setIntegerVariable(StringId(u"showhcphysics"), 1, true);
    // The view is on again, so the render pass alone decides here. The peak stays at zero although
    // the local rider moves, because the smoothing runs as part of the drawing.
    link.draws = false;
    frame(1.1);
    EXPECT_TRUE(link.drawer.calls.empty());
    EXPECT_EQ(viewable.peakBallSpeed(), 0.0);
}

}  // namespace
