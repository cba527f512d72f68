// The hoverpack brain's drive-duration facts over a recording link, a recording fact sender and
// the platform clock set by the test.
#include "Hoverpack/HoverpackBrain.h"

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

constexpr u64 kA = 69101, kB = 69102;
constexpr u32 kSeat = 300;

class HoverpackBrainTest : public ::testing::Test
{
protected:
    HoverpackBrainTest()
    {
        link.env = store->environment();
        SetDataWarehouseFactSender(link.env, &sender);
        link.seatIds[u"driver"] = kSeat;
        at(2000.0);
    }
    ~HoverpackBrainTest() override { store->deleteMe(); }

    void ride(u64 avatar) { link.occupants[kSeat] = avatar; }
    static void at(double seconds) { PlatformDefaultTimeClock()->setTime(seconds); }
    // Narrows each UTF-16 unit to a char, which is enough for the plain digits of a number;
    // std::stod throws on text that is not one.
    static double Minutes(const std::u16string& v) { return std::stod(std::string(v.begin(), v.end())); }

    // Members are built in this order, so the clock is replaced before the constructor body sets
    // the time, and the brain comes after the link it points to.
    StillDefaultClock still;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    RecordingHoverVehicleFacts sender;
    RecordingHoverVehicleBrainLink link;
    HoverpackBrain brain{&link};
};

TEST(HoverpackBrainFact, IsRegisteredWithItsCode)
{
    // An assertion rather than an expectation, as the next line dereferences the handle.
    ASSERT_NE(HoverpackDriveDurationFactHandle, nullptr);
    EXPECT_EQ(HoverpackDriveDurationFactHandle->factCode, 267u);
}

TEST_F(HoverpackBrainTest, NobodyRidingSendsNothing)
{
    brain.initialize();
    for (int i = 0; i < 30; ++i)
        brain.step();
    EXPECT_TRUE(sender.facts.empty());
}

TEST_F(HoverpackBrainTest, NinetySecondsOfDrivingGiveOneFact)
{
    brain.initialize();
    brain.step();
    ride(kA);
    brain.step();
    at(2090.0);
    ride(0);
    brain.step();
    // A second step with the seat still empty must not send the fact again.
    brain.step();
    ASSERT_EQ(sender.facts.size(), 1u);
    const auto& f = sender.facts[0];
    EXPECT_EQ(f.code, 267u);
    EXPECT_EQ(f.subject, kA);
    EXPECT_NEAR(f.time, 2090.0, 0.01);
    EXPECT_EQ(f.keys, (std::vector<std::u16string>{u"hoverpackDoid", u"driverDoid", u"durationInMinutes"}));
    EXPECT_EQ(f.values[0], u"30100003");
    EXPECT_EQ(f.values[1], u"69101");
    // From 2000 to 2090 is 90 seconds, which is 1.5 minutes.
    EXPECT_NEAR(Minutes(f.values[2]), 1.5, 1e-4);
}

TEST_F(HoverpackBrainTest, AReplacementReportsTheFirstAndTimesTheSecond)
{
    ride(kA);
    brain.initialize();
    brain.step();  // already seated: timed from here, no fact
    EXPECT_TRUE(sender.facts.empty());
    at(2030.0);
    // The seat passes from one driver to the other without being empty in between, so this single
    // step has to close the first ride at 30 seconds and open the second.
    ride(kB);
    brain.step();
    at(2090.0);
    ride(0);
    brain.step();
    // Empty for a while: the next driver is timed from its mount.
    at(3000.0);
    ride(kA);
    brain.step();
    at(3006.0);
    ride(0);
    brain.step();
    // The rides last 30, 60 and 6 seconds, giving 0.5, 1.0 and 0.1 minutes. Had the empty time
    // since 2090 been counted, the last would be over 15 minutes.
    ASSERT_EQ(sender.facts.size(), 3u);
    EXPECT_EQ(sender.facts[0].subject, kA);
    EXPECT_NEAR(Minutes(sender.facts[0].values[2]), 0.5, 1e-4);
    EXPECT_EQ(sender.facts[1].subject, kB);
    EXPECT_NEAR(Minutes(sender.facts[1].values[2]), 1.0, 1e-4);
    EXPECT_NEAR(Minutes(sender.facts[2].values[2]), 0.1, 1e-4);
}

// Without a fact sender, or without a driver seat, no fact is sent.
TEST_F(HoverpackBrainTest, NoSenderOrNoSeatSendsNothing)
{
    SetDataWarehouseFactSender(link.env, nullptr);
    brain.initialize();
    ride(kA);
    brain.step();
    ride(0);
    brain.step();
    EXPECT_TRUE(sender.facts.empty());

    // With the sender back in place, only the missing seat can keep facts away in this half.
    SetDataWarehouseFactSender(link.env, &sender);
    link.seatIds.clear();
    link.occupants[HoverVehicleNoId] = kB;  // never asked for
    brain.initialize();
    brain.step();
    brain.step();
    EXPECT_TRUE(sender.facts.empty());
}

}  // namespace
