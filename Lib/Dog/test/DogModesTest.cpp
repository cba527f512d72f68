/*
 * Drives a simulated dog step by step and checks how its modes follow one another, how mood
 * changes with them, and when the dog steers, jumps or calls the pet action. A test starts the
 * dog, puts it into a mode at a chosen tick, scripts the random draws and then steps, so that a
 * rare or late event is reached at once. Results are read from the dog's state and from the calls
 * its harness records. Settings are changed before the dog is started.
 */
#include "DogTestDog.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(DogModes, SettleLastsOneStepAndDrawsEvenWhenOverridden)
{
    for (double last : {0.7, 0.2}) {
        DogTestDog dog;
        dog.start();
        // With this set, the first two draws of 0.0 make both interrupts fire, and the third draw
        // alone decides the mode that is left: 0.7 gives Sit, 0.2 gives Wander.
        dog.h.doghouse = 0;
        dog.attend(DogModeSettle, 0);
        // Both idle interrupts fire at tick 0; the final choice still draws and switches.
        dog.h.scriptedDraws = {0.0, 0.0, last};
        dog.step();
        EXPECT_EQ(dog.s().mode, last < 0.5 ? DogModeWander : DogModeSit);
        EXPECT_EQ(dog.s().resumeMode, 0u);
        EXPECT_EQ(dog.s().modeTicks, 0u);
        EXPECT_EQ(dog.s().mood, 4u);
        // Three draws are used although the interrupts had already picked a mode. Skipping the
        // last one would shift all later draws.
        EXPECT_EQ(dog.h.draws, 3u);
    }
}

TEST(DogModes, WanderDoesNotSteerOnAllOddCoordinatesInTheSecondHalf)
{
    struct Case
    {
        u32 ticks;
        Triple position;
        bool steers;
    };
    // Only the integer parts count: 1.5, 1.2, 3.7 are 1, 1, 3, all odd. The negative row needs
    // truncation toward zero, giving -1 and -3; rounding down would give the even -2 and -4. One
    // even coordinate, or a tick in the first half, lets the dog steer.
    const Case cases[] = {
        {149, Triple(1.5, 1.2, 3.7), false},  {149, Triple(-1.5, 1.2, -3.7), false},
        {149, Triple(1.5, 2.2, 3.7), true},   {49, Triple(1.5, 1.2, 3.7), true},
        {149, Triple(0.5, 1.2, 3.7), true},
    };
    for (const Case& c : cases) {
        DogTestDog dog;
        dog.start();
        dog.put(DogModeWander, c.ticks, 6, 0);
        dog.h.bodyPos = c.position;
        dog.step();
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(dog.h.controls.forwardCalls, c.steers ? 1 : 0);
        EXPECT_EQ(dog.h.controls.turnCalls, c.steers ? 1 : 0);
        EXPECT_EQ(dog.s().mood, 4u);  // Wander calms the mood either way
    }
}

TEST(DogModes, IdleThirdChoiceWithoutFocusOnlySetsTheMood)
{
    DogTestDog dog;
    dog.start();
    dog.put(DogModeIdle, 150, 4, 0);
    // 0.6 picks the choice that calls the dog to its focus. Without a focus there is nobody to
    // come to, so just the mood changes and the mode's ticks run on.
    dog.h.scriptedDraws = {0.6};
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeIdle);
    EXPECT_EQ(dog.s().mood, 6u);
    EXPECT_EQ(dog.s().modeTicks, 151u);
    // With the focus known the same draw calls the dog.
    dog.h.focus = 3;
    dog.h.scriptedDraws = {0.6};
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeCome);
}

TEST(DogModes, ResumeWithNothingKeptLeavesModeZero)
{
    DogTestDog dog;
    dog.start();
    dog.put(DogModeHold, 70);
    dog.step();
    // Hold ends by going back to the kept mode, and here none was kept. Mode 0 is then stable: a
    // further step neither leaves it nor steers.
    EXPECT_EQ(dog.s().mode, 0u);
    dog.step();
    EXPECT_EQ(dog.s().mode, 0u);
    EXPECT_EQ(dog.h.controls.forwardCalls + dog.h.controls.turnCalls, 0);
}

TEST(DogModes, TimersEndAtTick1799)
{
    for (u32 mode : {DogModeHeel, DogModeLieDown, DogModeSleep}) {
        DogTestDog dog;
        dog.start();
        // Two ticks short of the end: the first step reaches 1798 and changes nothing, the second
        // ends the timer and sets the ticks back to 0.
        dog.put(mode, 1797, 4, 0);
        dog.h.fixedDraw = 0.9;
        dog.step();
        SCOPED_TRACE(mode);
        EXPECT_EQ(dog.s().modeTicks, 1798u);
        dog.step();
        EXPECT_EQ(dog.s().modeTicks, 0u);
        // Heel and LieDown begin again in the same mode, while Sleep wakes into LieDown.
        EXPECT_EQ(dog.s().mode, mode == DogModeHeel ? DogModeHeel : mode == DogModeLieDown ? DogModeLieDown
                                                                                             : DogModeLieDown);
    }
}

TEST(DogModes, MoodRestartingModesNeverDecayNorJump)
{
    for (u32 mode : {DogModeComeEagerly, DogModeExcited}) {
        DogTestDog dog;
        dog.start();
        dog.put(mode, 5, 8, 0);
        // The lowest possible draw would let any jump that depends on chance happen, so the
        // absence of jumps comes from the mood being restarted on each step.
        dog.h.fixedDraw = 0.0;
        size_t jumps = 0;
        for (int i = 0; i < 450; ++i) {  // ComeEagerly leaves after 500
            dog.step();
            jumps += dog.h.controls.jumps.size();
        }
        EXPECT_EQ(dog.s().mood, 8u);
        EXPECT_EQ(jumps, 0u);
    }
}

TEST(DogModes, MoodEightJumpsByBreedUnlessResting)
{
    struct Case
    {
        const char16_t* breed;
        u32 mode;
        double jump;  // 0: none
    };
    // The jump strength depends on the breed, 0.3 for one and 0.2 for the other. Sitting and lying
    // dogs do not jump, even with the same mood and draw.
    const Case cases[] = {
        {u"lab", DogModeSleep, 0.3},
        {u"wiener", DogModeSleep, 0.2},
        {u"lab", DogModeSit, 0.0},
        {u"lab", DogModeLieDown, 0.0},
    };
    for (const Case& c : cases) {
        DogTestDog dog(u"friendly", c.breed);
        dog.start();
        dog.put(c.mode, 10, 8, 4);
        dog.h.fixedDraw = 0.1;
        dog.step();
        SCOPED_TRACE(c.mode);
        if (c.jump == 0.0) {
            EXPECT_TRUE(dog.h.controls.jumps.empty());
        } else {
            // Must stop the test when nothing was recorded, since the next line reads the first
            // entry.
            ASSERT_EQ(dog.h.controls.jumps.size(), 1u);
            EXPECT_EQ(dog.h.controls.jumps[0], c.jump);
        }
    }
}

TEST(DogModes, TreatModesJumpAndReactOnTheirTicks)
{
    struct Case
    {
        const char16_t* personality;
        u32 treat;
        int reactAt;
        u32 mode, resume, mood;
    };
    const Case cases[] = {
        {u"friendly", 0, 4, DogModeIdle, 0, 0},        {u"friendly", 1, 4, DogModeCome, 0, 8},
        {u"friendly", 2, 4, DogModeBackAway, 1, 1},    {u"shy", 2, 4, DogModeFlee, 0, 3},
        {u"friendly", 3, 4, DogModeIdle, 0, 8},        {u"friendly", 5, 4, DogModeIdle, 0, 6},
        {u"friendly", 6, 4, DogModeIdle, 0, 7},        {u"aggressive", 7, 49, DogModeBackAway, 1, 1},
    };
    for (const Case& c : cases) {
        DogTestDog dog(c.personality);
        dog.start();
        dog.put(DogModeIdle, 5, 0, 5);
        dog.catchTreat(DogModeTreatCatch0 + c.treat, 8);
        SCOPED_TRACE(c.treat);
        // The controls hold the jumps of the latest step only, so in the case that runs to step 49
        // this stays at 4.
        int jumpedAt = 0;
        for (int stepNo = 1; stepNo < c.reactAt; ++stepNo) {
            dog.step();
            if (!dog.h.controls.jumps.empty())
                jumpedAt = stepNo;
            ASSERT_EQ(dog.s().mode, DogModeTreatCatch0 + c.treat) << stepNo;
        }
        dog.step();
        // The loop stops one step before the reaction. With a reaction on step 4 it sees steps 1
        // to 3 and records no jump; with 49 it sees the one on step 4.
        EXPECT_EQ(jumpedAt, 4 <= c.reactAt - 1 ? 4 : 0);
        EXPECT_EQ(dog.s().mode, c.mode);
        EXPECT_EQ(dog.s().resumeMode, c.resume);
        EXPECT_EQ(dog.s().mood, c.mood);
        EXPECT_EQ(dog.h.focusCalls.back(), (std::pair<u64, u32>(8, 1)));
    }
}

TEST(DogModes, TreatModeWithAnEndBeyondTheTicksNeverEnds)
{
    DogTestDog dog;
    // 1801 lies just past 1800, the highest value the mode ticks take, so the end is never met,
    // however long the dog steps.
    dog.h.ints[u"trickSetModeAndMoodDelay"] = 1801;
    dog.start();
    dog.catchTreat(DogModeTreatCatch0 + 4, 8);
    dog.steps(1900);
    EXPECT_EQ(dog.s().mode, DogModeTreatCatch0 + 4);
}

class DogPetting : public ::testing::Test
{
protected:
    DogTestDog dog;
    TestLogCapture log{u"DogSimulator"};

    // Puts the petter 5 m away along -z, looking along -z, and accepts the petting. The step at
    // the end uses up tick 0, so the next step a test makes is tick 1.
    void approach()
    {
        dog.start();
        dog.h.focusPos = Triple(0, 0, -5);
        dog.h.focusDir = Triple(0, 0, -1);
        dog.petAccepted(8);
        dog.step();
    }
};

TEST_F(DogPetting, SteersFromThePauseOn)
{
    approach();
    // Ticks 1 to 9 belong to the pause, during which the dog must not touch its controls.
    for (int t = 1; t < 10; ++t) {
        dog.step();
        ASSERT_EQ(dog.h.controls.forwardCalls + dog.h.controls.turnCalls, 0) << t;
    }
    dog.step();  // tick 10
    EXPECT_EQ(dog.h.controls.forwardCalls, 1);
    EXPECT_EQ(dog.s().mode, DogModeGoToGetPetted);
}

TEST_F(DogPetting, WithoutAPauseSteersFromTickOne)
{
    dog.h.ints[u"pauseBeforeGoToGetPettedTicks"] = 0;
    approach();
    dog.step();
    EXPECT_EQ(dog.h.controls.forwardCalls, 1);
}

TEST_F(DogPetting, APetterMovingFasterThanAHundredthGivesUp)
{
    approach();
    // Exactly 0.01 is still tolerated; only a faster petter ends the approach. The draw then
    // chooses how the dog gives up: 0.2 makes it sit, and 0.7 in the next test leaves it idle.
    dog.h.focusMoving = 0.01;
    dog.steps(3);
    EXPECT_EQ(dog.s().mode, DogModeGoToGetPetted);
    dog.h.focusMoving = 0.0101;
    dog.h.scriptedDraws = {0.2};
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeSit);
    EXPECT_EQ(dog.s().mood, 3u);
    EXPECT_TRUE(log.has(u"DogSimulator: avatar moved (speed 0.010100). giving up on being pet.\n", 3));
}

TEST_F(DogPetting, GivesUpWhenItTakesTooLong)
{
    dog.h.focusHasPosition = false;  // never known: waits
    approach();
    // Tick 200 equals the maximum and is still allowed. The dog gives up on tick 201.
    dog.steps(200);
    EXPECT_EQ(dog.s().mode, DogModeGoToGetPetted);
    dog.h.scriptedDraws = {0.7};
    dog.step();  // tick 201
    EXPECT_EQ(dog.s().mode, DogModeIdle);
    EXPECT_EQ(dog.s().mood, 3u);
    EXPECT_TRUE(log.has(u"DogSimulator: took too long. Give up.\n", 3));
}

TEST_F(DogPetting, WithoutThePetActionThePoseIsNeverAskedAndTheApproachTimesOut)
{
    dog.h.hasPetAction = false;
    approach();
    dog.steps(200);
    EXPECT_TRUE(dog.h.actionCalls.empty());
    EXPECT_EQ(dog.h.controls.forwardCalls, 0);
    dog.step();
    // No draw is scripted here, so the test asks only that the approach has ended and not which
    // mode follows.
    EXPECT_NE(dog.s().mode, DogModeGoToGetPetted);
}

TEST_F(DogPetting, FallbackApproachPointIsBesideAndInFrontOfThePetter)
{
    // The walk takes longer than the default of 200 ticks allows. The loop below stays under 1000,
    // so the time limit cannot end the approach.
    dog.h.ints[u"maxDurationGoToGetPettedModeTicks"] = 1000;
    approach();
    for (int i = 0; i < 900 && dog.s().mode == DogModeGoToGetPetted; ++i)
        dog.step();
    ASSERT_EQ(dog.s().mode, DogModeBeingPetted);
    // 0.75 m to the petter's right (+X) and 0.75 m along its front (-Z), within 0.3 m.
    EXPECT_LT(Triple::distanceSquaredXZ(dog.h.bodyPos, Triple(0.75, 0, -5.75)), 0.09);
    // The order of the calls matters: the action is prepared, then asked for a pose, and started
    // only once the dog has arrived.
    ASSERT_EQ(dog.h.actionCalls.back(), "start 8");
    EXPECT_EQ(dog.h.actionCalls[0], "prepare 8");
    EXPECT_EQ(dog.h.actionCalls[1], "pose");
}

TEST_F(DogPetting, InPlaceTurnsUntilFacingThenStarts)
{
    // A pose given by the action replaces the fallback point. The dog already stands close enough
    // to it, so all that is left is to turn from 30 degrees to the pose's heading.
    dog.h.poseGiven = true;
    dog.h.posePosition = Triple(0.5, 0, 0.6);  // 0.1 m from the dog
    dog.h.poseOrientation = FastOri::identity();
    approach();
    dog.h.headingDegrees = 30;
    dog.steps(9);
    dog.step();  // tick 10: in place, facing cos 30 degrees
    EXPECT_EQ(dog.s().mode, DogModeGoToGetPetted);
    // The sign depends on which way the dog has to turn, so only the strength is checked.
    EXPECT_EQ(MathFabs(dog.h.controls.turn), 0.5);
    EXPECT_EQ(dog.h.controls.forwardCalls, 0);
    int turns = 0;
    // The limit of 100 keeps the test from hanging if the dog never comes to face the right way.
    while (dog.s().mode == DogModeGoToGetPetted && turns < 100) {
        dog.step();
        ++turns;
    }
    EXPECT_EQ(dog.s().mode, DogModeBeingPetted);
    EXPECT_LT(turns, 20);
    EXPECT_EQ(dog.h.actionCalls.back(), "start 8");
}

TEST_F(DogPetting, BeingPettedEndsWithTheActionOrTheTime)
{
    dog.start();
    dog.h.focus = 8;
    dog.put(DogModeBeingPetted, 199, 4, 0);
    dog.step();  // tick 200: not beyond the maximum
    EXPECT_EQ(dog.s().mode, DogModeBeingPetted);
    dog.step();  // 201
    EXPECT_EQ(dog.s().mode, DogModeIdle);
    EXPECT_EQ(dog.s().mood, 8u);
    EXPECT_EQ(dog.h.actionCalls.back(), "stop");
    // With a maximum of 1800 only the action's end ends it; an unknown focus logs 99999.
    DogTestDog longer;
    longer.h.ints[u"maxDurationBeingPettedModeTicks"] = 1800;
    longer.start();
    // 1790 and 21 steps would make 1811, yet the log below says 1800: the ticks stop there. They
    // can never exceed a maximum of 1800, so the time limit is switched off in effect.
    longer.put(DogModeBeingPetted, 1790, 4, 0);
    longer.steps(20);
    EXPECT_EQ(longer.s().mode, DogModeBeingPetted);
    longer.h.active = 0;
    longer.step();
    EXPECT_EQ(longer.s().mode, DogModeIdle);
    EXPECT_TRUE(log.has(u"DogSimulator: petting done step 1800 distance^2 99999.000000\n", 3));
}

TEST_F(DogPetting, OnlyItsOwnEndStopsTheAction)
{
    dog.start();
    dog.put(DogModeBeingPetted, 10, 4, 0);
    dog.chat(ChatSit);
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeSit);
    // The chat command changed the mode from outside, and in that case no stop is sent to the
    // action.
    EXPECT_TRUE(dog.h.actionCalls.empty());
}

TEST(DogModes, GreetByPersonalityAfter200Steps)
{
    struct Case
    {
        const char16_t* personality;
        double draw;
        u32 mode, resume, mood;
    };
    // For the shy and the friendly dog the draw picks between two reactions, with 0.2 on one side
    // and 0.8 on the other.
    const Case cases[] = {
        {u"shy", 0.2, DogModeBackAway, DogModeIdle, 7},
        {u"shy", 0.8, DogModeFlee, 0, 3},
        {u"aggressive", 0.2, DogModeCome, 0, 1},
        {u"friendly", 0.2, DogModeCome, 0, 8},
        {u"friendly", 0.8, DogModeIdle, 0, 8},
    };
    for (const Case& c : cases) {
        DogTestDog dog(c.personality);
        dog.start();
        dog.put(DogModeGreet, 200, 4, 0);
        dog.h.fixedDraw = c.draw;
        dog.step();  // no focus: only the timeout applies
        SCOPED_TRACE(c.draw);
        EXPECT_EQ(dog.s().mode, c.mode);
        EXPECT_EQ(dog.s().resumeMode, c.resume);
        EXPECT_EQ(dog.s().modeTicks, 0u);
        // An 8 in the table means that the mood is not compared; those rows check the mode, the
        // resume mode and the ticks.
        if (c.mood != 8) {
            EXPECT_EQ(dog.s().mood, c.mood);
        }
    }
}

TEST(DogModes, GreetOfTheOwnerIsFriendlyWhateverThePersonality)
{
    DogTestDog dog(u"shy");
    dog.start();
    dog.h.owner = 12;
    dog.h.focus = 12;
    dog.put(DogModeGreet, 10, 4, 0);
    dog.step();
    EXPECT_EQ(dog.s().mood, 8u);
    EXPECT_EQ(dog.s().shyLevel, 0u);
    // Shyness is worked out anew on each step of the greeting: it is 0 toward the owner and 255 as
    // soon as the focus is somebody else.
    dog.h.focus = 13;
    dog.step();
    EXPECT_EQ(dog.s().shyLevel, 255u);
}

} // namespace
