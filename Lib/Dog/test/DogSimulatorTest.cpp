/*
 * Steps a dog simulator against a recording helper and checks the state it shares and the controls
 * it sets. A test starts the dog, posts a message or writes the state with put, steps, then reads
 * dog.s() and dog.h. Posted messages take effect in the following step, and control counts cover a
 * single step, so they must be read before stepping again. The last test sends the state through
 * the marshaller that preinitialize declared.
 */
#include "DogTestDog.h"
#include "TestLogCapture.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The setup log is compared as an ordered list, so declaring the same formats in another order
// fails too. Both tick counts begin at 1800, the value where counting stops.
TEST(DogSimulator, PreinitializeDeclaresStateAndMessageFormatsInOrder)
{
    DogTestDog dog;
    dog.start();
    const std::vector<std::string> expected = {
        "locomotion on",   "object kind 1",   "physics mode 0",  "physics sub-mode 0", "state format",
        "event format 0",  "event format 1",  "event format 2",  "event format 3",     "event format 4",
        "event format 5",  "event format 6",  "event format 7",  "event format 8",     "event format 9",
        "event format 10",
    };
    EXPECT_EQ(dog.h.setup, expected);
    ASSERT_NE(dog.h.stateMarshaller, nullptr);
    const DogSimState& s = dog.s();
    EXPECT_EQ(s.mode, 1u);
    EXPECT_EQ(s.resumeMode, 0u);
    EXPECT_EQ(s.modeTicks, 1800u);
    EXPECT_EQ(s.mood, 0u);
    EXPECT_EQ(s.moodTicks, 1800u);
    EXPECT_FALSE(s.moveAwayValid);
    EXPECT_EQ(s.moveAwaySteps, 0u);
    EXPECT_EQ(s.heelOffset, 1.0);
    EXPECT_EQ(dog.sim.animalKind(), 2u);
    const StringId animal = InterfaceStringIdFromTypeInfo(typeid(PixAnimal));
    // The cast yields the address of the PixAnimal base inside the simulator, which may differ
    // from the address of the simulator itself. Index 0 and index -1 both find it; index 1 finds
    // nothing.
    EXPECT_EQ(dog.sim.getInterface(animal, 0), static_cast<PixAnimal*>(&dog.sim));
    EXPECT_EQ(dog.sim.getInterface(animal, -1), static_cast<PixAnimal*>(&dog.sim));
    EXPECT_EQ(dog.sim.getInterface(animal, 1), nullptr);
    EXPECT_EQ(dog.sim.getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAnimobSensible)), 0), nullptr);
}

TEST(DogSimulator, TicksStopAt1800)
{
    DogTestDog dog;
    dog.start();
    // From 1798 one step gives 1799. Three more would give 1802 without the limit, so reading 1800
    // shows that both counters stop.
    dog.put(DogModeNone, 1798, 0, 1798);
    dog.step();
    EXPECT_EQ(dog.s().modeTicks, 1799u);
    EXPECT_EQ(dog.s().moodTicks, 1799u);
    dog.steps(3);
    EXPECT_EQ(dog.s().modeTicks, 1800u);
    EXPECT_EQ(dog.s().moodTicks, 1800u);
    // Mode 0 runs no mode code and sets no control.
    EXPECT_EQ(dog.h.controls.forwardCalls + dog.h.controls.turnCalls, 0);
}

// The second number of the focus pair tells the cases apart: an accepted pet focuses the inviter
// with 2, a chat command focuses the chatter with 1.
TEST(DogSimulator, PetAcceptedThenAChatCommandEndsTheApproachFirst)
{
    DogTestDog dog;
    dog.start();
    dog.petAccepted(8);
    TestLogCapture log(u"DogSimulator");
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeGoToGetPetted);
    EXPECT_EQ(dog.h.focusCalls.back(), (std::pair<u64, u32>(8, 2)));
    // At tick 0 the approach only logs.
    EXPECT_EQ(dog.h.controls.forwardCalls + dog.h.controls.turnCalls, 0);
    EXPECT_TRUE(log.has(u"DogSimulator: GoToGetPetted step 0\n", 3));
    // "stand" changes nothing in the approach; the approach is left for Idle before it applies.
    dog.chat(ChatStand, 9);
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeIdle);
    EXPECT_EQ(dog.h.focusCalls.back(), (std::pair<u64, u32>(9, 1)));
}

// Asking for the approach by an attend message ends in Idle, with the target focused. An attend
// with mode 0 and target 0 clears the focus and leaves Sit running, its ticks going from 40 to 41,
// but it does end an approach begun by an accepted pet.
TEST(DogSimulator, AttendMessages)
{
    DogTestDog dog;
    dog.start();
    dog.h.doghouse = 2;  // keeps behaviour from moving the mode after the message
    dog.attend(DogModeGoToGetPetted, 5);
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeIdle);
    EXPECT_EQ(dog.h.focusCalls.back(), (std::pair<u64, u32>(5, 1)));
    dog.put(DogModeSit, 40);
    dog.attend(0, 0);
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeSit);
    EXPECT_EQ(dog.s().modeTicks, 41u);
    EXPECT_EQ(dog.h.focusCalls.back(), (std::pair<u64, u32>(0, 0)));
    dog.petAccepted(8);
    dog.step();
    dog.attend(0, 0);
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeIdle);
}

// The same message gives a different mode and mood by personality: shy flees with mood 2, friendly
// backs away with mood 4.
TEST(DogSimulator, PetDeclinedByPersonality)
{
    DogTestDog shy(u"shy");
    shy.start();
    shy.h.doghouse = 2;
    shy.petDeclined(4);
    shy.step();
    EXPECT_EQ(shy.s().mode, DogModeFlee);
    EXPECT_EQ(shy.s().mood, 2u);
    EXPECT_EQ(shy.h.focusCalls.back(), (std::pair<u64, u32>(4, 1)));
    DogTestDog friendly;
    friendly.start();
    friendly.h.doghouse = 2;
    friendly.petDeclined(4);
    friendly.step();
    EXPECT_EQ(friendly.s().mode, DogModeBackAway);
    EXPECT_EQ(friendly.s().mood, 4u);
}

// A move-away message is worth five driven steps. Three steps after the first message two are
// left, and the second message sets the count back to five instead of adding to it: adding would
// give seven moving steps, which the loop of eight would show.
TEST(DogSimulator, MoveAwayDrivesFiveStepsAndRestarts)
{
    DogTestDog dog;
    dog.start();
    dog.put(DogModeExcited, 10, 8, 0);  // Excited sets no control of its own
    dog.moveAway(Triple(1, 0, 0));      // the dog's right at heading 0
    std::vector<int> sideways;
    for (int i = 0; i < 3; ++i) {
        dog.step();
        sideways.push_back(dog.h.controls.sidewaysCalls);
        EXPECT_EQ(dog.h.controls.sideways, 1.0);  // 1.2 clamped
        EXPECT_EQ(dog.h.controls.forward, 0.0);
    }
    EXPECT_EQ(dog.s().moveAwaySteps, 2u);
    dog.moveAway(Triple(0, 0, -1));  // ahead
    int moving = 0;
    // Eight steps are more than the five that move, so the last three show that the controls go
    // quiet and that the direction and its valid flag are cleared.
    for (int i = 0; i < 8; ++i) {
        dog.step();
        if (dog.h.controls.forwardCalls) {
            ++moving;
            EXPECT_EQ(dog.h.controls.forward, 1.0);
        }
    }
    EXPECT_EQ(moving, 5);
    EXPECT_FALSE(dog.s().moveAwayValid);
    EXPECT_TRUE(Triple::equal(dog.s().moveAwayDirection, Triple(0, 0, 0)));
}

TEST(DogSimulator, InADoghouseMessagesApplyButNothingSteers)
{
    DogTestDog dog;
    dog.start();
    dog.h.doghouse = 77;
    dog.put(DogModeWander, 60);
    dog.chat(ChatJump);
    dog.moveAway(Triple(1, 0, 0));
    dog.step();
    EXPECT_EQ(dog.s().mode, DogModeIdle);
    // The count is still the full 5 because no move-away step is spent while the dog is in a
    // doghouse. The chat command has nevertheless changed Wander to Idle.
    EXPECT_EQ(dog.s().moveAwaySteps, 5u);
    const auto& c = dog.h.controls;
    EXPECT_EQ(c.forwardCalls + c.turnCalls + c.sidewaysCalls + static_cast<int>(c.jumps.size()), 0);
}

TEST(DogSimulator, BlockingContactTurnWinsOverTheMode)
{
    DogTestDog dog;
    dog.start();
    dog.put(DogModeTrot, 5);  // Trot turns by 0.3 in its first 30 ticks
    dog.h.blocked = true;
    dog.h.blockDirection = Triple(1, 0, 0);
    dog.step();
    // One call means the contact's turn replaces Trot's 0.3; it is not followed or preceded by a
    // second turn in the same step.
    EXPECT_EQ(dog.h.controls.turnCalls, 1);
    EXPECT_EQ(dog.h.controls.turn, -1.0);
    // A contact straight ahead (within 60 degrees of the heading) is not turned from.
    dog.h.headingDegrees = 0;
    dog.h.blockDirection = Triple(0, 0, -1);
    dog.step();
    EXPECT_EQ(dog.h.controls.turn, 0.3);
}

// Both dogs stand at the same distance from the focus, so only the mode decides the sign: Come
// reverses at 0.25 and ComeEagerly still advances at 0.25. The dog's starting place has x and z of
// 0.5, hence a focus at z 0 is half a metre ahead.
TEST(DogSimulator, GoToBacksOffOnlyWithALargeStopDistance)
{
    DogTestDog come;
    come.start();
    come.put(DogModeCome, 5);
    come.h.focus = 3;
    come.h.focusPos = Triple(0.5, 0, 0);  // half a metre ahead
    come.step();
    EXPECT_EQ(come.h.controls.forward, -0.25);
    DogTestDog eager;
    eager.start();
    eager.put(DogModeComeEagerly, 5);
    eager.h.focus = 3;
    eager.h.focusPos = Triple(0.5, 0, 0);
    eager.step();
    EXPECT_EQ(eager.h.controls.forward, 0.25);
}

// With the target at z -5 facing -Z, the heel point lies at z -7 and x -offset. A dog at z 10 with
// the same x looks 17 m straight down -Z and needs no turn. Moved 3 m to the side, it sees the
// point about 10 degrees off and must turn. Offset 0 covers a heel point directly in front of the
// target.
TEST(DogSimulator, FollowHeelAimsAheadAndBesideAStandingTarget)
{
    for (double offset : {1.0, 0.0}) {
        DogTestDog dog;
        dog.start();
        dog.put(DogModeHeel, 5);
        dog.s().heelOffset = offset;
        dog.h.focus = 3;
        dog.h.focusPos = Triple(0, 0, -5);
        dog.h.focusDir = Triple(0, 0, -1);
        // The heel point is 2 m ahead of the target and offset metres to its side (-X here);
        // a dog straight behind it on that line needs no turn.
        dog.h.bodyPos = Triple(-offset, 0, 10);
        dog.step();
        EXPECT_NEAR(dog.h.controls.turn, 0.0, 1e-9);
        EXPECT_EQ(dog.h.controls.forward, 1.0);
        dog.h.bodyPos = Triple(-offset + 3, 0, 10);
        dog.step();
        EXPECT_GT(MathFabs(dog.h.controls.turn), 0.01);
    }
}

TEST(DogSimulator, TurnTowardAPointStraightAboveUsesTheForwardDirection)
{
    DogTestDog dog;
    dog.start();
    dog.put(DogModeBackAway, 5);
    dog.h.focus = 3;
    // The focus shares the dog's x and z, so the horizontal difference has no length and gives no
    // direction to turn to. The turn control must still be set once, with a value of about zero.
    dog.h.focusPos = Triple(0.5, 7, 0.5);  // straight above the dog
    dog.step();
    EXPECT_EQ(dog.h.controls.turnCalls, 1);
    EXPECT_NEAR(dog.h.controls.turn, 0.0, 1e-12);
    // Beyond 100000 along the up axis the dog gives up without turning.
    dog.h.focusPos = Triple(3, 200000, 0);
    dog.step();
    EXPECT_EQ(dog.h.controls.turnCalls, 0);
}

} // namespace

namespace {

// Writes a state to bytes and reads it into a second one. Each field is compared by itself, so a
// field left out of the format shows up by name.
TEST(DogSimulator, StateFormatCarriesEveryField)
{
    DogTestDog dog;
    dog.start();
    DogSimState s;
    s.mode = 34;
    s.resumeMode = 17;
    s.modeTicks = 1800;
    s.mood = 8;
    s.shyLevel = 255;
    s.moodTicks = 77;
    s.moveAwayValid = true;
    s.moveAwayDirection = Triple(0, 0, -1);
    s.moveAwaySteps = 4;
    s.heelOffset = 2.5;
    u8 wire[256];
    u32 written = 0;
    ASSERT_EQ(MarshallerMarshal(dog.h.stateMarshaller, wire, sizeof wire, &s, Triple(0, 0, 0), &written), 0);
    DogSimState back;
    u32 read = 0;
    ASSERT_EQ(MarshallerDemarshal(dog.h.stateMarshaller, wire, written, &back, Triple(0, 0, 0), &read), 0);
    // Reading must use up exactly the bytes that were written; a mismatch would mean the two
    // directions disagree about the layout.
    EXPECT_EQ(read, written);
    EXPECT_EQ(back.mode, 34u);
    EXPECT_EQ(back.resumeMode, 17u);
    EXPECT_EQ(back.modeTicks, 1800u);
    EXPECT_EQ(back.mood, 8u);
    EXPECT_EQ(back.shyLevel, 255u);
    EXPECT_EQ(back.moodTicks, 77u);
    EXPECT_TRUE(back.moveAwayValid);
    // The direction is allowed an error of 1e-3, so it need not survive exactly, while the heel
    // offset must agree to 1e-9.
    EXPECT_NEAR(back.moveAwayDirection.z(), -1.0, 1e-3);
    EXPECT_EQ(back.moveAwaySteps, 4u);
    EXPECT_NEAR(back.heelOffset, 2.5, 1e-9);
    // Ties the format to the struct: a change in the size of DogSimState must be matched in the
    // declared format.
    EXPECT_EQ(MarshallerStructSize(dog.h.stateMarshaller), sizeof(DogSimState));
}

} // namespace
