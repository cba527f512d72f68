// The speech animator: amplitudes from the voice level or its own ramp, the mouth average, energy,
// accents and the speech configuration table.
#include "Av3/PixSpeechAnimator.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"
#include "Sound/PixVoiceEnergySource.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The voice level that gives raw amplitude a: a = (e^v - 1) / (e - 1).
double LevelFor(double a)
{
    // The formula solved for v: v = ln(1 + a(e - 1)). Amplitude 0 needs level 0, 1 needs level 1,
    // and 0.5 needs about 0.62. The way there and back rounds, so tests that use it compare with a
    // tolerance.
    return std::log(1.0 + a * (std::exp(1.0) - 1.0));
}

class ScriptedVoice final : public PixVoiceEnergySource
{
public:
    double voiceEnergy() override { return level; }
    double level = 0.0;
};

// A Lua table constructor without "return", which table() puts in front. A tuning that tests
// change must be listed here, or its changed value would carry over into the next test.
const char* const Defaults =
    "{ AccentDetectionBufferNumSteps = 3, EnergyIncreaseScalar = 0.04, EnergyDecay = 0.012, "
    "MinHighAccentLevel = 0.6, MinMediumAccentLevel = 0.3, MinLowAccentLevel = 0.1, MinimumAmplitude = 0.1, "
    "LipsPuckeringLikelihood = 0.2, LipsPuckeringDecay = 0.9, MinimumEyebrowEnergyThreshold = 0.7, "
    "MaximumEyebrowEnergyThreshold = 0.8, MaximumEyebrowUpValue = 0.5, MouthOpenSmoothingNumSteps = 3, "
    "MouthNearClosed = 0.05, MouthOpenBias = 2.4, LipsPuckeringMinimum = 0, LipsPuckeringMaximum = 1.0 }";

// Owns an environment, a script engine that turns Lua text into configuration values, and one
// animator ready to step. Tests configure it, set speaking and the voice level, then call step()
// and read the results of that one step.
class SpeechAnimatorTest : public ::testing::Test
{
protected:
    SpeechAnimatorTest()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"SpeechAnimatorTest"));
        engine->setRunMode(RunModeOperating);
        // The numeric tunings are shared by every animator: each test starts from the defaults.
        configureShared(Defaults);
        a = NewSpeechAnimator();
        a->setRunMode(3);
    }
    // The order matters: configureShared still runs Lua, so it comes before the engine goes, and
    // the store goes last because the engine was given its environment.
    ~SpeechAnimatorTest() override
    {
        a->deleteMe();
        configureShared(Defaults);
        engine->deleteMe();
        store->deleteMe();
    }
    // The code must be a Lua expression. A script error is recorded as a test failure but does not
    // stop the test, since a fatal assertion cannot be used in a function that returns a value.
    ScriptValue table(const std::string& code)
    {
        ScriptValue result;
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&result, ("return " + code).c_str(), 0, "t"), 0);
        return result;
    }
    // Works through a short-lived animator: the shared numeric tunings outlast it and also reach
    // animators that already exist, the fixture's own included.
    void configureShared(const std::string& code)
    {
        PixSpeechAnimator* other = NewSpeechAnimator();
        other->configure(table(code));
        other->deleteMe();
    }

    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
    PixSpeechAnimator* a;
};

// The ring has 70 slots. Step 70 would be 16/18 if the ramp ran on (70 % 18 = 16), but the wrap
// restarts it at 0, so 75 steps are enough to see both the ramp's own restart at 18 and the
// ring's.
TEST_F(SpeechAnimatorTest, SpeakingWithoutSourceRampsInEighteenthsAndRestartsWhenTheRingWraps)
{
    a->configure(table("{ MouthOpenSmoothingNumSteps = 1, MinimumAmplitude = 0, LipsPuckeringLikelihood = 0 }"));
    a->setSpeaking(1);
    for (int k = 0; k < 75; ++k) {
        a->step();
        // With a one-step window the mouth is the stored amplitude.
        EXPECT_DOUBLE_EQ(a->mouthOpen(), static_cast<double>((k % 70) % 18) / 18.0) << "step " << k;
    }
}

TEST_F(SpeechAnimatorTest, VoiceLevelsZeroAndOneGiveAmplitudesZeroAndOneAndSilenceClosesAOneStepMouth)
{
    ScriptedVoice voice;
    a->setEnergySource(&voice);
    a->configure(table("{ MouthOpenSmoothingNumSteps = 1, LipsPuckeringLikelihood = 0 }"));
    a->setSpeaking(1);
    voice.level = 0.0;
    a->step();
    EXPECT_DOUBLE_EQ(a->mouthOpen(), 0.0);
    // Gain 0 less the decay of 0.012 would be negative; energy is held at 0.
    EXPECT_DOUBLE_EQ(a->energy(), 0.0);
    voice.level = 1.0;
    a->step();
    EXPECT_DOUBLE_EQ(a->mouthOpen(), 1.0);
    // Amplitude 1 adds the full 0.04, and the decay is taken in the same step: 0.028.
    EXPECT_NEAR(a->energy(), 0.04 - 0.012, 1e-12);
    a->setSpeaking(0);
    a->step();
    EXPECT_DOUBLE_EQ(a->mouthOpen(), 0.0);
}

TEST_F(SpeechAnimatorTest, EnergyStaysWithinZeroAndOneAndASilentAvatarAtOneReachesZeroAfter84Decays)
{
    ScriptedVoice voice;
    voice.level = 1.0;
    a->setEnergySource(&voice);
    a->setSpeaking(1);
    // Each step nets 0.028, so energy stands at 0.98 after 35 steps and the 36th meets the cap
    // (0.98 + 0.04 = 1.02). Sixty steps leave it well settled there.
    for (int k = 0; k < 60; ++k) {
        a->step();
        ASSERT_LE(a->energy(), 1.0);
    }
    // Capped at 1 before this step's decay; the brows are at their top.
    EXPECT_NEAR(a->energy(), 1.0 - 0.012, 1e-12);
    EXPECT_DOUBLE_EQ(a->eyebrowUp(), 0.5);
    a->setSpeaking(0);
    int silent = 0;
    // The limit of 200 ends the loop if energy should never reach zero; the count check below then
    // fails. From 0.988, 82 decays leave 0.004 and the 83rd reaches 0.
    while (a->energy() > 0.0 && silent < 200) {
        a->step();
        ++silent;
        ASSERT_GE(a->energy(), 0.0);
    }
    // One decay in the last speaking step, 83 silent ones.
    EXPECT_EQ(silent, 83);
    EXPECT_DOUBLE_EQ(a->eyebrowUp(), 0.0);
}

// Thresholds are compared strictly. Lua computes 1/18 as the same double as the ramp's rise, so
// the equal cases are exact, while 0.05 lies just under the rise of about 0.056.
TEST_F(SpeechAnimatorTest, ARiseEqualToAThresholdDoesNotReachItsLevel)
{
    struct Case
    {
        const char* tunings;
        int accent;
    };
    // One step of the ramp: amplitude 0 then 1/18, a rise of exactly 1/18 over one step.
    const Case cases[] = {
        {"{ MinLowAccentLevel = 1/18 }", SpeechAccentNone},
        {"{ MinLowAccentLevel = 0.05 }", SpeechAccentLight},
        {"{ MinLowAccentLevel = 0.01, MinMediumAccentLevel = 1/18 }", SpeechAccentLight},
        {"{ MinLowAccentLevel = 0.01, MinMediumAccentLevel = 0.05 }", SpeechAccentMedium},
        {"{ MinLowAccentLevel = 0.01, MinMediumAccentLevel = 0.02, MinHighAccentLevel = 1/18 }", SpeechAccentMedium},
        {"{ MinLowAccentLevel = 0.01, MinMediumAccentLevel = 0.02, MinHighAccentLevel = 0.05 }", SpeechAccentStrong},
    };
    for (const Case& c : cases) {
        PixSpeechAnimator* s = NewSpeechAnimator();
        s->setRunMode(3);
        // Thresholds set by the previous case are shared and would still hold here, so each case
        // goes back to the defaults before its own two tables are laid on top.
        configureShared(Defaults);
        s->configure(table("{ AccentDetectionBufferNumSteps = 1, MinimumAmplitude = 0, LipsPuckeringLikelihood = 0 }"));
        s->configure(table(c.tunings));
        s->setSpeaking(1);
        // The ramp starts at amplitude 0, so the first step has no rise and can give no accent.
        s->step();
        EXPECT_EQ(s->accent(), SpeechAccentNone) << c.tunings;
        s->step();
        EXPECT_EQ(s->accent(), c.accent) << c.tunings;
        EXPECT_EQ(s->accentPending(), c.accent != SpeechAccentNone) << c.tunings;
        s->deleteMe();
    }
}

TEST_F(SpeechAnimatorTest, AWeakerAccentWaitsForThePendingOneToBeTakenAndThenReplacesIt)
{
    ScriptedVoice voice;
    a->setEnergySource(&voice);
    a->configure(table("{ AccentDetectionBufferNumSteps = 1, MinimumAmplitude = 0, LipsPuckeringLikelihood = 0, "
                       "StrongGestures = 'wave', MediumGestures = 'nod', LightGestures = 'shrug' }"));
    a->setSpeaking(1);
    // With a one-step accent window the rises are 0.7 (over 0.6, strong), a fall, and 0.35 (over
    // 0.3, medium). The strong accent is still pending at the last one, so the medium rise is not
    // taken up.
    const double amplitudes[] = {0.0, 0.7, 0.0, 0.35};
    const int accents[] = {SpeechAccentNone, SpeechAccentStrong, SpeechAccentStrong, SpeechAccentStrong};
    for (int k = 0; k < 4; ++k) {
        voice.level = LevelFor(amplitudes[k]);
        a->step();
        EXPECT_EQ(a->accent(), accents[k]) << "step " << k;
    }
    EXPECT_TRUE(a->accentPending());
    EXPECT_EQ(a->gestureName(), StringId(u"wave"));
    // Taking the accent only ends its protection; the value itself stays until the next step works
    // out a new one.
    a->clearAccentPending();
    EXPECT_EQ(a->accent(), SpeechAccentStrong);
    // No rise: level -1 now replaces the taken accent.
    a->step();
    EXPECT_EQ(a->accent(), SpeechAccentNone);
    EXPECT_EQ(a->gestureName(), StringId());
    // A medium rise names its own gesture.
    a->clearAccentPending();
    // The voice still stands at 0.35, so it must drop to 0 for a step before 0.35 can count as a
    // rise again.
    voice.level = LevelFor(0.0);
    a->step();
    voice.level = LevelFor(0.35);
    a->step();
    EXPECT_EQ(a->accent(), SpeechAccentMedium);
    EXPECT_EQ(a->gestureName(), StringId(u"nod"));
}

TEST_F(SpeechAnimatorTest, ASilentStepLowersTheMouthByTheLeavingAmplitudeAndTheCarry)
{
    ScriptedVoice voice;
    a->setEnergySource(&voice);
    // Window 2 (w = 0.5), linear mouth, no accents.
    a->configure(table("{ MouthOpenSmoothingNumSteps = 2, MouthOpenBias = 1, MinimumAmplitude = 0, "
                       "MinLowAccentLevel = 5, MinMediumAccentLevel = 5, MinHighAccentLevel = 5, "
                       "LipsPuckeringLikelihood = 0 }"));
    a->setSpeaking(1);
    voice.level = LevelFor(0.5);
    a->step();
    EXPECT_NEAR(a->mouthOpen(), 0.25, 1e-12);
    voice.level = LevelFor(0.3);
    a->step();
    EXPECT_NEAR(a->mouthOpen(), 0.25 + 0.15, 1e-12);
    a->setSpeaking(0);
    // The amplitude two steps back (0.5) leaves the window; the silent step adds nothing.
    a->step();
    EXPECT_NEAR(a->mouthOpen(), 0.40 - 0.25, 1e-12);
    // Now the 0.3 leaves: 0.15 - 0.5 x 0.3 = 0. The step after it drops a silent slot, so the
    // mouth stays closed.
    a->step();
    EXPECT_NEAR(a->mouthOpen(), 0.0, 1e-12);
    a->step();
    EXPECT_NEAR(a->mouthOpen(), 0.0, 1e-12);
}

TEST_F(SpeechAnimatorTest, AnAccentOnANearlyClosedMouthSnapsItOpenAndTheCarryGivesTheExcessBack)
{
    ScriptedVoice voice;
    a->setEnergySource(&voice);
    a->configure(table("{ MouthOpenSmoothingNumSteps = 2, MouthOpenBias = 2, MinimumAmplitude = 0, "
                       "AccentDetectionBufferNumSteps = 1, LipsPuckeringLikelihood = 0 }"));
    a->setSpeaking(1);
    voice.level = LevelFor(0.2);
    a->step();
    // The average gives 0.5 x 0.2^2 = 0.02 (at most 0.05) under a light accent of amplitude 0.2: the
    // mouth snaps to 0.2 and 0.18 is carried.
    EXPECT_NEAR(a->mouthOpen(), 0.2, 1e-12);
    EXPECT_EQ(a->accent(), SpeechAccentLight);
    a->step();
    // 0.2 + 0.5 x 0.04 - 0.5 x 0 - 0.5 x 0.18
    EXPECT_NEAR(a->mouthOpen(), 0.13, 1e-12);
    // The carry halves with each step (0.18, 0.09, 0.045), and the mouth is the plain average plus
    // what is left of it: 0.04 + 0.045 here, closing in on 0.2^2 = 0.04.
    a->step();
    // 0.13 + 0.02 - 0.5 x 0.04 (the first amplitude leaves) - 0.5 x 0.09
    EXPECT_NEAR(a->mouthOpen(), 0.085, 1e-12);
}

TEST_F(SpeechAnimatorTest, RunModesAndResets)
{
    PixSpeechAnimator* fresh = NewSpeechAnimator();
    EXPECT_EQ(fresh->runMode(), 1);
    // Asking for mode 2 switches over: from 1 it leads to 3, and from 3 back to 1. Asking for 3
    // while in 3 changes nothing.
    fresh->setRunMode(2);
    EXPECT_EQ(fresh->runMode(), 3);
    fresh->setRunMode(3);
    EXPECT_EQ(fresh->runMode(), 3);
    ScriptedVoice voice;
    voice.level = 1.0;
    fresh->setEnergySource(&voice);
    fresh->setSpeaking(1);
    fresh->step();
    EXPECT_GT(fresh->energy(), 0.0);
    // Going back to 1 drops the voice source and clears all speech state, so a later run has to
    // set its source and speaking flag again.
    fresh->setRunMode(2);
    EXPECT_EQ(fresh->runMode(), 1);
    EXPECT_EQ(fresh->energySource(), nullptr);
    EXPECT_EQ(fresh->isSpeaking(), 0);
    EXPECT_DOUBLE_EQ(fresh->energy(), 0.0);
    EXPECT_DOUBLE_EQ(fresh->mouthOpen(), 0.0);
    EXPECT_EQ(fresh->accent(), SpeechAccentNone);
    fresh->deleteMe();
}

TEST_F(SpeechAnimatorTest, ConfigureReadsTablesOnlyAndRaisesNegativesToZeroExceptTheBias)
{
    ScriptedVoice voice;
    a->setEnergySource(&voice);
    // A value that is not a table is ignored, and the defaults stay in force.
    a->configure(ScriptValue(3));
    a->configure(table("{ EnergyDecay = -1, EnergyIncreaseScalar = 'much', MouthOpenBias = 1, "
                       "MouthOpenSmoothingNumSteps = 2, MinimumAmplitude = 0, MinLowAccentLevel = 5, "
                       "MinMediumAccentLevel = 5, MinHighAccentLevel = 5, LipsPuckeringLikelihood = 0 }"));
    a->setSpeaking(1);
    voice.level = LevelFor(0.5);
    a->step();
    // The increase kept 0.04 (a text is of the wrong kind); the decay became 0.
    EXPECT_NEAR(a->energy(), 0.02, 1e-12);
    // The bias is taken as it is: 1 gives a linear mouth (0.5 x 0.5), the default 2.4 about 0.095.
    EXPECT_NEAR(a->mouthOpen(), 0.25, 1e-12);
    // With the decay at 0, silence leaves the energy alone. Had 0.012 stayed in place, it would
    // have been 0.008 after the speaking step and 0 after the first silent one.
    a->setSpeaking(0);
    a->step();
    a->step();
    EXPECT_NEAR(a->energy(), 0.02, 1e-12);
}

TEST_F(SpeechAnimatorTest, WindowsThatDoNotFitTheRingAreRefusedAndLogged)
{
    a->configure(table("{ MouthOpenSmoothingNumSteps = 1, MinimumAmplitude = 0, LipsPuckeringLikelihood = 0 }"));
    TestLogCapture log(u"Speech Animator");
    // Both windows reach or pass the ring's 70 slots. Each is refused and logged on its own, and
    // the earlier value stays.
    a->configure(table("{ MouthOpenSmoothingNumSteps = 70, AccentDetectionBufferNumSteps = 200 }"));
    EXPECT_EQ(log.count(u"refused"), 2);
    a->setSpeaking(1);
    // Still a one-step window: the mouth is each stored amplitude.
    for (int k = 0; k < 20; ++k) {
        a->step();
        EXPECT_DOUBLE_EQ(a->mouthOpen(), static_cast<double>(k % 18) / 18.0) << "step " << k;
    }
    // 69 fits.
    a->configure(table("{ MouthOpenSmoothingNumSteps = 69 }"));
    EXPECT_EQ(log.count(u"refused"), 2);
}

TEST_F(SpeechAnimatorTest, GestureNamesOf1024CharactersOrMoreAreRefusedAndLogged)
{
    // The high threshold of 0.01 makes the ramp's first rise of 1/18 a strong accent, so that
    // gestureName gives the strong gesture. That rise passes neither the low nor the medium
    // default.
    a->configure(table("{ AccentDetectionBufferNumSteps = 1, MinimumAmplitude = 0, MinHighAccentLevel = 0.01, "
                       "LipsPuckeringLikelihood = 0, StrongGestures = 'wave' }"));
    TestLogCapture log(u"Speech Animator");
    a->configure(table("{ StrongGestures = '" + std::string(1024, 'x') + "' }"));
    EXPECT_EQ(log.count(u"refused"), 1);
    a->setSpeaking(1);
    a->step();
    a->step();
    ASSERT_EQ(a->accent(), SpeechAccentStrong);
    EXPECT_EQ(a->gestureName(), StringId(u"wave"));
    a->configure(table("{ StrongGestures = '" + std::string(1023, 'y') + "' }"));
    EXPECT_EQ(log.count(u"refused"), 1);
    // No step lies between the new table and this check: the name is looked up from the present
    // configuration for the accent that still stands.
    EXPECT_EQ(a->gestureName(), StringId(std::u16string(1023, u'y').c_str()));
}

}  // namespace

namespace {

// Zero to the power -1 is infinite, and taking one infinity from another as slots leave the window
// would give NaN, which no later step could remove. The amplitudes include zeros, and speaking
// stops at step 20 to cover silent steps too.
TEST_F(SpeechAnimatorTest, ANegativeMouthBiasKeepsTheMouthANumberWithinZeroAndOne)
{
    ScriptedVoice voice;
    a->setEnergySource(&voice);
    // Kept as it is; silent ring slots (amplitude 0) must not turn the average into infinities.
    a->configure(table("{ MouthOpenBias = -1, MinimumAmplitude = 0, LipsPuckeringLikelihood = 0 }"));
    a->setSpeaking(1);
    const double amplitudes[] = {0.0, 0.5, 0.8, 0.2, 0.0, 0.6};
    for (int k = 0; k < 30; ++k) {
        if (k == 20)
            a->setSpeaking(0);
        voice.level = LevelFor(amplitudes[k % 6]);
        a->step();
        ASSERT_TRUE(std::isfinite(a->mouthOpen())) << "step " << k;
        EXPECT_GE(a->mouthOpen(), 0.0);
        EXPECT_LE(a->mouthOpen(), 1.0);
    }
}

}  // namespace

namespace {

TEST_F(SpeechAnimatorTest, ATuningThatIsNoNumberLeavesItUnchanged)
{
    ScriptedVoice voice;
    a->setEnergySource(&voice);
    // In Lua 0/0 is NaN, and every ordering comparison with NaN is false, so a check for negative
    // values alone would let it through. One stored NaN would then spoil each energy or mouth
    // value computed from it.
    a->configure(table("{ EnergyDecay = 0/0, EnergyIncreaseScalar = 0/0, MouthOpenBias = 0/0 }"));
    a->setSpeaking(1);
    voice.level = LevelFor(0.5);
    a->step();
    // Both defaults still apply: 0.02 gained less 0.012 gives 0.008.
    EXPECT_NEAR(a->energy(), 0.5 * 0.04 - 0.012, 1e-12);
    EXPECT_TRUE(std::isfinite(a->mouthOpen()));
}

}  // namespace
