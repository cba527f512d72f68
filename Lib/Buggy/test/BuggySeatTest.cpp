// The buggy's seats: get-on refusals (speed, upside down, carried, missing passenger joint) and
// their messages, the seat choice for a candidate riding another seat, the built-in animation
// names per seat, and the drive duration and passenger facts.
#include "Buggy/BuggySeat.h"
#include "Buggy/test/BuggyTestFacts.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The owner a seat asks about the world, with plain fields for answers. The step passed in is
// ignored, so a test describes the present state and changes it between calls. Messages, log lines
// and facts are collected for comparison, and 0x77 is the local user.
struct Owner final : PixBuggySeatOwner
{
    u64 doid() override { return 0x5005; }
    s64 currentStep() override { return step; }
    bool ready() override { return isReady; }
    bool sourceOfTruth() override { return sot; }
    bool carriedAt(s64) override { return carried; }
    double speedAt(s64) override { return speed; }
    bool checksOrientation() override { return true; }
    bool upsideDownAt(s64) override { return upsideDown; }
    bool jointsLoaded() override { return loaded; }
    // The seat number indexes the array unchecked, so it must lie between 0 and BuggySeatCount -
    // 1.
    bool jointUsable(int seat) override { return joints[seat]; }
    u64 riderAt(int seat, s64) override { return riders[seat]; }
    u64 localAvatar() override { return 0x77; }
    void showLocalMessage(const char* text) override { messages.push_back(text); }
    double clockNow() override { return now; }
    PixDataWarehouseFactSender* factSender() override { return &facts; }
    void seatLog(const char* text) override { log.push_back(text); }

    s64 step = 200;
    bool isReady = true, sot = true, carried = false, upsideDown = false, loaded = true;
    bool joints[BuggySeatCount] = {true, true, true, true};
    u64 riders[BuggySeatCount] = {};
    double speed = 0.0;
    double now = 600.0;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    BuggyTestFacts facts;
};

TEST(BuggySeatTest, GetOnIsRefusedAboveFourInEitherDirectionWithAMessageForTheLocalUser)
{
    struct Case
    {
        double speed;
        u64 candidate;
        bool allowed;
        size_t messages;
    };
    // The limit itself still allows: 4.0 and -4.0 pass, 4.001 does not. The last candidate, 0x88,
    // is not the local avatar 0x77, so it is refused without a message.
    const Case cases[] = {{4.0, 0x77, true, 0},  {-4.0, 0x77, true, 0}, {4.001, 0x77, false, 1},
                          {-6.0, 0x77, false, 1}, {5.0, 0x88, false, 0}};
    for (const Case& c : cases) {
        Owner owner;
        owner.speed = c.speed;
        BuggySeat seat(&owner, 0);
        EXPECT_EQ(seat.mayGetOn(200, c.candidate), c.allowed) << c.speed;
        // This must be an ASSERT: the text check below reads element 0, which exists only if the
        // count is right.
        ASSERT_EQ(owner.messages.size(), c.messages) << c.speed;
        if (c.messages != 0)
            EXPECT_EQ(owner.messages[0], "You cannot get into a moving vehicle.");
    }
}

TEST(BuggySeatTest, UpsideDownCarriedNotReadyAndMissingPassengerJoint)
{
    Owner owner;
    owner.upsideDown = true;
    BuggySeat driver(&owner, 0);
    EXPECT_FALSE(driver.mayGetOn(200, 0x77));
    EXPECT_EQ(owner.messages, (std::vector<std::string>{"You cannot get into an upside-down vehicle."}));

    // Each refusal gets an owner of its own, so that a message or log line can come from one cause
    // only.
    Owner carried;
    carried.carried = true;
    EXPECT_FALSE(BuggySeat(&carried, 0).mayGetOn(200, 0x77));
    Owner unready;
    unready.isReady = false;
    EXPECT_FALSE(BuggySeat(&unready, 1).mayGetOn(200, 0x77));
    EXPECT_TRUE(carried.messages.empty());

    Owner missing;
    // Only the joint of seat 2 is taken away, and seat 3 of the same owner must still accept,
    // which shows that the check is made per seat.
    missing.joints[2] = false;
    EXPECT_FALSE(BuggySeat(&missing, 2).mayGetOn(200, 0x77));
    EXPECT_EQ(missing.log, (std::vector<std::string>{"Someone attempted to get into a non-existent passenger seat"}));
    EXPECT_TRUE(BuggySeat(&missing, 3).mayGetOn(200, 0x77));

    Owner unloaded;
    unloaded.loaded = false;
    // Joints that are not loaded do not refuse the rider: the call returns true and only leaves a
    // log line.
    EXPECT_TRUE(BuggySeat(&unloaded, 0).mayGetOn(200, 0x77));
    EXPECT_EQ(unloaded.log,
              (std::vector<std::string>{"I'm trying to test a Get On but the joint indices are not loaded yet"}));
}

TEST(BuggySeatTest, SeatChoiceRefusesARiderOfAnotherSeatSilently)
{
    Owner owner;
    owner.riders[2] = 0x77;
    BuggySeat driver(&owner, 0);
    EXPECT_FALSE(driver.seatChoice(200, 0x77));
    // The refusal above concerned the candidate, not the seat: 0x99 rides nowhere and seat 0 is
    // free, so the same seat accepts it.
    EXPECT_TRUE(driver.seatChoice(200, 0x99));
    // An occupied seat, a moving buggy (no message during a choice), a missing joint.
    owner.riders[0] = 0x99;
    EXPECT_FALSE(driver.seatChoice(200, 0x55));
    owner.riders[0] = 0;
    owner.speed = 9.0;
    // 0x78 rides no seat and seat 1 is empty, so the speed of 9 is the one reason left to refuse.
    EXPECT_FALSE(BuggySeat(&owner, 1).seatChoice(200, 0x77 + 1));
    EXPECT_FALSE(BuggySeat(&owner, 1).seatChoice(200, 0x77));  // rides seat 2
    owner.riders[2] = 0;
    // With seat 2 vacated, the local user too is refused for the speed alone. mayGetOn would have
    // left a message for that, and the check below shows that seatChoice does not.
    EXPECT_FALSE(BuggySeat(&owner, 1).seatChoice(200, 0x77));
    EXPECT_TRUE(owner.messages.empty());
    // The buggy stands again, so the refusal that follows can only come from the missing joint.
    owner.speed = 0.0;
    owner.joints[3] = false;
    EXPECT_FALSE(BuggySeat(&owner, 3).seatChoice(200, 0x12));
}

TEST(BuggySeatTest, BuiltInAnimationNamesPerSeat)
{
    std::string dir, base;
    // The directory is what precedes the slash, or "." without one. The base loses its extension
    // and its leading m becomes an a: m001bg.model gives a001bg.
    BuggyAnimationDirectoryAndBase("bg/m001bg.model", &dir, &base);
    EXPECT_EQ(dir, "bg");
    EXPECT_EQ(base, "a001bg");
    BuggyAnimationDirectoryAndBase("m001bg.model", &dir, &base);
    EXPECT_EQ(dir, ".");
    EXPECT_EQ(base, "a001bg");

    struct Case
    {
        int seat;
        const char* getIn;
        const char* getOut;
        const char* pose;
    };
    // The numbers follow no single formula. Seats 0 and 1 alternate (01 and 02 get in, 03 and 04
    // get out, 05 and 06 pose), while seats 2 and 3 take three in a row each. The %s stays in the
    // names unfilled.
    const Case cases[] = {
        {0, "a001bg01%s_getindriv", "a001bg03%s_getoutdriv", "a001bg05%s_posedriv"},
        {1, "a001bg02%s_getinpass", "a001bg04%s_getoutpass", "a001bg06%s_posepass"},
        {2, "a001bg07%s_getinpass", "a001bg08%s_getoutpass", "a001bg09%s_posepass"},
        {3, "a001bg10%s_getinpass", "a001bg11%s_getoutpass", "a001bg12%s_posepass"},
    };
    for (const Case& c : cases) {
        const BuggySeatAnimations a = BuggyBuiltInSeatAnimations(c.seat, "bg", "a001bg");
        EXPECT_EQ(a.riderGetIn, c.getIn);
        EXPECT_EQ(a.riderGetOut, c.getOut);
        EXPECT_EQ(a.riderPose, c.pose);
        // Only the driver's seat moves the buggy itself, and these names come complete with
        // directory and extension, unlike the rider names above.
        EXPECT_EQ(a.buggyGetIn, c.seat == 0 ? "bg/a001bg01_getin.animation" : "");
        EXPECT_EQ(a.buggyGetOut, c.seat == 0 ? "bg/a001bg02_getout.animation" : "");
    }
    // The display name depends on the seat number alone, so a null owner will do here.
    EXPECT_STREQ(BuggySeat(nullptr, 2).displayName(), "Buggy back left seat");
    EXPECT_STREQ(BuggySeat(nullptr, 3).displayName(), "Buggy back right seat");
}

// Four seats on one owner, stepped together. Each seat receives the whole array, so it can take
// the other seats into account.
struct Drive
{
    Drive()
    {
        for (int i = 0; i < BuggySeatCount; ++i)
            seats[i] = new BuggySeat(&owner, i);
    }
    ~Drive()
    {
        // The seats hold a pointer to owner. They are deleted in the destructor's body, before the
        // members are destroyed, so that pointer stays valid to the end.
        for (BuggySeat* s : seats)
            delete s;
    }
    void step(double now)
    {
        // The clock and the step number advance separately: now is whatever the test gives, in
        // seconds, while the step grows by one.
        owner.now = now;
        ++owner.step;
        for (BuggySeat* s : seats)
            s->step(seats);
    }
    Owner owner;
    BuggySeat* seats[BuggySeatCount] = {};
};

TEST(BuggySeatTest, DriveDurationFactWithThePassengerFlag)
{
    Drive d;
    d.owner.riders[0] = 0x69101;
    d.step(600.0);
    d.owner.riders[1] = 0x21;
    d.owner.riders[3] = 0x23;  // two passengers: still a flag of 1
    d.step(630.0);
    d.owner.riders[0] = 0;
    // The fact is sent on the step that finds the driver gone. He sat from 600 to 690, and those
    // 90 seconds make the 1.5 minutes expected below.
    d.step(690.0);
    ASSERT_EQ(d.owner.facts.facts.size(), 1u);
    const BuggyTestFacts::Fact& f = d.owner.facts.facts[0];
    EXPECT_EQ(f.code, 213u);
    EXPECT_EQ(f.doid, 0x69101u);
    PoxHttpQuery* q = NewHttpQuery();
    q->setQueryString(f.query.c_str());
    u64 value = 0;
    // Starts at a value no drive can give, so a number that was not written cannot pass for a
    // result.
    double minutes = -1.0;
    EXPECT_TRUE(q->numericValue(u"buggyDoid", &value));
    EXPECT_EQ(value, 0x5005u);
    EXPECT_TRUE(q->numericValue(u"driverDoid", &value));
    EXPECT_EQ(value, 0x69101u);
    EXPECT_TRUE(q->numericValue(u"numNonDriverPassengers", &value));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(q->doubleNumericValue(u"durationInMinutes", &minutes));
    EXPECT_NEAR(minutes, 1.5, 1e-9);
    q->deleteMe();
    EXPECT_TRUE(d.owner.log.empty());

    // A drive without passengers.
    d.owner.riders[1] = d.owner.riders[3] = 0;
    // One step with nobody aboard lets the seats see the empty buggy before the next driver sits
    // down.
    d.step(700.0);
    d.owner.riders[0] = 0x42;
    d.step(760.0);
    d.owner.riders[0] = 0;
    d.step(820.0);
    ASSERT_EQ(d.owner.facts.facts.size(), 2u);
    // The flag belongs to a single drive: the 1 of the first does not carry over to the second.
    EXPECT_EQ(BuggyFactNumber(d.owner.facts.facts[1].query, u"numNonDriverPassengers"), 0u);
}

TEST(BuggySeatTest, UnknownDriveStartSendsDurationZeroWithTheLogLine)
{
    Drive d;
    d.owner.riders[0] = 0x31;
    d.step(0.0);  // the platform clock reads 0: the start is unknown
    d.owner.riders[0] = 0;
    d.step(300.0);
    ASSERT_EQ(d.owner.facts.facts.size(), 1u);
    PoxHttpQuery* q = NewHttpQuery();
    q->setQueryString(d.owner.facts.facts[0].query.c_str());
    // Starting from -1 tells a duration sent as 0 from one left out.
    double minutes = -1.0;
    EXPECT_TRUE(q->doubleNumericValue(u"durationInMinutes", &minutes));
    EXPECT_EQ(minutes, 0.0);
    q->deleteMe();
    // The ids are printed in decimal: 0x5005 is 20485 and the rider 0x31 is 49.
    EXPECT_EQ(d.owner.log, (std::vector<std::string>{"Buggy Seat::step() - driveStartTime_ is 0, cannot set "
                                                     "durationInMinutes flag on fact, for buggy 20485 and "
                                                     "lastRider_ 49\n"}));
    // A clone sends nothing.
    Drive clone;
    // The start at 10 is known here, so being no source of truth is what keeps the fact from being
    // sent.
    clone.owner.sot = false;
    clone.owner.riders[0] = 0x31;
    clone.step(10.0);
    clone.owner.riders[0] = 0;
    clone.step(20.0);
    EXPECT_TRUE(clone.owner.facts.facts.empty());
}

TEST(BuggySeatTest, PassengerFactWhenSeatedWhileADriverDrives)
{
    Owner owner;
    BuggySeat passenger(&owner, 2);
    // Seat 0 is empty, so a passenger who sits down in a buggy without a driver gives no fact.
    passenger.riderSeated(200, 0x21);
    EXPECT_TRUE(owner.facts.facts.empty());
    owner.riders[0] = 0x10;
    passenger.riderSeated(200, 0x21);
    ASSERT_EQ(owner.facts.facts.size(), 1u);
    EXPECT_EQ(owner.facts.facts[0].code, 132u);
    // The fact is filed under the driver's id, and the passenger appears only in the query.
    EXPECT_EQ(owner.facts.facts[0].doid, 0x10u);
    EXPECT_EQ(BuggyFactNumber(owner.facts.facts[0].query, u"passengerId"), 0x21u);
    EXPECT_EQ(BuggyFactNumber(owner.facts.facts[0].query, u"vehicleObjectId"), 0x5005u);
    // Both fact types are registered when the program starts.
    const RegisteredFactData* type = RegisteredFactTableInstance().findKey(213);
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->shortDescription == StringId(u"Buggy:DriveDuration"));
    EXPECT_NE(RegisteredFactTableInstance().findKey(132), nullptr);
}

}  // namespace
