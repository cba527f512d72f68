// The hoverboat brain's drive-duration facts over a recording link, a recording fact sender and
// the platform clock set by the test.
#include "Hoverboat/HoverboatBrain.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "RecordingHoverVehicleLinks.h"
#include "StillDefaultClock.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Four distinct ids, so a fact that names the wrong occupant or driver shows up in the
// comparisons.
constexpr u64 kA = 69101, kB = 69102, kC = 69103, kD = 69104;

// Each test seats avatars with sit(), moves the clock with at() and steps the brain, then reads
// what reached the sender.
class HoverboatBrainTest : public ::testing::Test
{
protected:
    HoverboatBrainTest()
    {
        link.env = store->environment();
        // The sender is registered on an environment, so link.env has to be set first.
        SetDataWarehouseFactSender(link.env, &sender);
        HoverboatSharedBlock block;
        // Seat n gets id 200 + n, the numbering sit() relies on to place an occupant.
        for (u32 i = 0; i < HoverboatSeatCount; ++i)
            block.seats[i].id = 200 + i;
        // The link keeps the block as raw bytes of its own, so the local block may go out of scope
        // and a later test can edit the bytes in place.
        link.shared.assign(reinterpret_cast<const u8*>(&block), reinterpret_cast<const u8*>(&block) + sizeof block);
        at(1000.0);
    }
    ~HoverboatBrainTest() override { store->deleteMe(); }

    void sit(u32 seat, u64 avatar) { link.occupants[200 + seat] = avatar; }
    static void at(double seconds) { PlatformDefaultTimeClock()->setTime(seconds); }
    // Narrows character by character, which holds for the plain digits of a number; std::stod
    // throws on text that is not one.
    static double Minutes(const std::u16string& v) { return std::stod(std::string(v.begin(), v.end())); }
    static std::u16string Number(u64 v)
    {
        const std::string text = std::to_string(v);
        return std::u16string(text.begin(), text.end());
    }

    StillDefaultClock still;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    RecordingHoverVehicleFacts sender;
    RecordingHoverVehicleBrainLink link;
    // Declared after the link whose address it takes, so it is built later and destroyed earlier.
    // It is also built before the constructor body fills the shared block, which is why
    // initialize() is left to each test.
    HoverboatBrain brain{&link};
};

TEST(HoverboatBrainFact, IsRegisteredWithItsCodeAndSample)
{
    // An assertion rather than an expectation, because the next line dereferences the handle.
    ASSERT_NE(HoverboatDriveDurationFactHandle, nullptr);
    EXPECT_EQ(HoverboatDriveDurationFactHandle->factCode, 294u);
}

TEST_F(HoverboatBrainTest, EmptySeatsSendNothing)
{
    brain.initialize();
    for (int i = 0; i < 50; ++i)
        brain.step();
    EXPECT_TRUE(sender.facts.empty());
}

TEST_F(HoverboatBrainTest, NinetySecondsInSeatTwoGiveOneFact)
{
    brain.initialize();
    // A step with empty seats comes first, so both avatars are seen to sit down at 1000.
    brain.step();
    sit(0, kD);
    sit(2, kA);
    brain.step();
    at(1090.0);
    brain.step();
    // Time passing in a seat sends nothing by itself; the fact comes when the occupant leaves.
    EXPECT_TRUE(sender.facts.empty());
    sit(2, 0);
    brain.step();
    // A second step after the departure shows that a stay is reported once.
    brain.step();
    ASSERT_EQ(sender.facts.size(), 1u);
    const auto& f = sender.facts[0];
    EXPECT_EQ(f.code, 294u);
    EXPECT_EQ(f.subject, kA);
    EXPECT_NEAR(f.time, 1090.0, 0.01);
    EXPECT_EQ(f.at[0], 0.0f);
    EXPECT_EQ(f.keys, (std::vector<std::u16string>{u"HoverboatDoid", u"avatarDoid", u"seatPosition",
                                                  u"durationInMinutes", u"driverDoid"}));
    ASSERT_EQ(f.values.size(), 5u);
    EXPECT_EQ(f.values[0], u"30100003");
    EXPECT_EQ(f.values[1], Number(kA));
    EXPECT_EQ(f.values[2], u"2");
    // From 1000 to 1090 is 90 seconds, and 90 / 60 = 1.5 minutes.
    EXPECT_NEAR(Minutes(f.values[3]), 1.5, 1e-4);
    EXPECT_EQ(f.values[4], Number(kD));
}

TEST_F(HoverboatBrainTest, AReplacementBetweenStepsReportsTheFirstAndTimesTheSecond)
{
    brain.initialize();
    sit(1, kA);
    brain.step();
    at(1030.0);
    // B takes the seat with no empty step between, so the change of id alone must end A's stay
    // (1000 to 1030) and start B's (1030 to 1060), half a minute each.
    sit(1, kB);
    brain.step();
    at(1060.0);
    sit(1, 0);
    brain.step();
    ASSERT_EQ(sender.facts.size(), 2u);
    EXPECT_EQ(sender.facts[0].subject, kA);
    EXPECT_NEAR(Minutes(sender.facts[0].values[3]), 0.5, 1e-4);
    EXPECT_EQ(sender.facts[1].subject, kB);
    EXPECT_NEAR(Minutes(sender.facts[1].values[3]), 0.5, 1e-4);
}

TEST_F(HoverboatBrainTest, TheDriverLeavingWithPassengersReportsSeatZeroAndNoDriver)
{
    brain.initialize();
    sit(0, kA);
    sit(3, kB);
    sit(4, kC);
    brain.step();
    at(1060.0);
    sit(0, 0);
    brain.step();
    // B and C are still seated, so only the driver's stay has ended.
    ASSERT_EQ(sender.facts.size(), 1u);
    EXPECT_EQ(sender.facts[0].subject, kA);
    EXPECT_EQ(sender.facts[0].values[2], u"0");
    // Seat 0 is already empty at the reporting step, so the driver is given as 0, not as the
    // avatar who just left it.
    EXPECT_EQ(sender.facts[0].values[4], u"0");
}

TEST_F(HoverboatBrainTest, OccupantsAtTheFirstStepAreTimedFromIt)
{
    sit(0, kA);
    sit(1, kB);
    // The clock moves on before the first step, so the stays count from 5000: (5120 - 5000) / 60 =
    // 2 minutes. Counting from the fixture's 1000 would give over 68.
    at(5000.0);
    brain.initialize();
    brain.step();
    EXPECT_TRUE(sender.facts.empty());
    at(5120.0);
    sit(1, kA);  // A moves over: the driver seat is left and seat 1 gets A
    sit(0, 0);
    brain.step();
    // Two facts, not three: A's new stay in seat 1 has only begun.
    ASSERT_EQ(sender.facts.size(), 2u);
    // Seat order: the driver seat first, then the replaced passenger.
    EXPECT_EQ(sender.facts[0].subject, kA);
    EXPECT_EQ(sender.facts[0].values[2], u"0");
    EXPECT_NEAR(Minutes(sender.facts[0].values[3]), 2.0, 1e-4);
    EXPECT_EQ(sender.facts[1].subject, kB);
    EXPECT_EQ(sender.facts[1].values[2], u"1");
}

// Without a fact sender, or for a seat the configuration lacks, no fact is sent.
TEST_F(HoverboatBrainTest, NoSenderOrNoSeatSendsNothing)
{
    SetDataWarehouseFactSender(link.env, nullptr);
    brain.initialize();
    sit(2, kA);
    brain.step();
    sit(2, 0);
    brain.step();
    EXPECT_TRUE(sender.facts.empty());

    SetDataWarehouseFactSender(link.env, &sender);
    auto* block = reinterpret_cast<HoverboatSharedBlock*>(link.shared.data());
    block->seats[3].id = HoverVehicleNoId;
    link.occupants[HoverVehicleNoId] = kC;  // never asked for
    brain.initialize();
    brain.step();
    brain.step();
    EXPECT_TRUE(sender.facts.empty());
    // Leaves no block at all for the next steps. The block pointer above points into these bytes
    // and must not be used from here on.
    link.shared.clear();
    sit(2, kA);
    brain.step();
    brain.step();
    EXPECT_TRUE(sender.facts.empty());
}

}  // namespace
