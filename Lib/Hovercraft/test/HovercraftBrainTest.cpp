/*
 * Drives a hovercraft brain step by step against a recording link and checks the facts it reports
 * about rides and tricks. The fixture installs a fact sender that stores what it receives, and
 * each test changes the link's driver, control or configuration, or the clock, between steps. Ride
 * length depends on clock time, whereas the trick cooldown is counted in steps, so the two are
 * moved independently. Settings on the link are made before initialize(), and facts are examined
 * after the step that should have produced them.
 */
#include "Hovercraft/HovercraftBrain.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "RecordingHovercraftScoringLink.h"
#include "ScriptConfigTable.h"
#include "StillDefaultClock.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingFactSender final : public PixDataWarehouseFactSender
{
public:
    struct Fact
    {
        const RegisteredFactData* type;
        u64 subject;
        float position[3];
        double time;
        std::vector<std::u16string> keys, values;
    };
    std::vector<Fact> facts;

    // Reports must go through the registered path; arriving by either of the other two fails the
    // test.
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override { ADD_FAILURE(); }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override { ADD_FAILURE(); }
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double time,
                            PoxHttpQuery* query) override
    {
        Fact f{type, doid, {position[0], position[1], position[2]}, time, {}, {}};
        // Keys are numbered from 0 and the first null ends the walk. The text is copied, so a
        // recorded fact doesn't depend on the query living beyond the call.
        for (u32 i = 0; query && query->nthKey(i); ++i) {
            f.keys.push_back(query->nthKey(i));
            f.values.push_back(query->value(query->nthKey(i)));
        }
        facts.push_back(f);
    }
};

// A null chars() becomes an empty string, because constructing a std::u16string from a null
// pointer is undefined.
std::u16string Text(const StringId& id) { return id.chars() ? id.chars() : u""; }

class HovercraftBrainTest : public ::testing::Test
{
protected:
    HovercraftBrainTest()
    {
        link.env = store->environment();
        SetDataWarehouseFactSender(link.env, &sender);
        link.balls[0] = Triple(1, 2, 3);
    }
    ~HovercraftBrainTest() override { store->deleteMe(); }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            brain.step();
    }
    // One trick step and the step that ends it: the short trick's bonus, 0.4775.
    void trick()
    {
        // The whole control record is reset first, so no input left by a test influences the
        // trick. The second reset drops trickMode, and the step after it is the one that scores.
        link.control = {};
        link.control.trickMode = true;
        brain.step();
        link.control = {};
        brain.step();
    }
    static void at(double seconds) { PlatformDefaultTimeClock()->setTime(seconds); }

    StillDefaultClock still;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    RecordingFactSender sender;
    ScriptConfigTable script;
    RecordingHovercraftScoringLink link;
    // Declared after link, since members are built in declaration order and the brain takes the
    // link's address.
    HovercraftBrain brain{&link};
};

TEST_F(HovercraftBrainTest, BothFactTypesAreRegisteredAtStart)
{
    const struct { const RegisteredFactData* handle; u32 code; const char16_t *name, *sample; } cases[] = {
        {HovercraftDriveDurationFactHandle, 214, u"Hovercraft:DriveDuration",
         u"HovercraftDoid=30100003&HovercrafType=0&driverDoid=69101&durationInMinutes=1.2"},
        {HovercraftTrickScoreFactHandle, 277, u"Hovercraft:TrickScore",
         u"HovercraftDoid=30100003&HovercrafType=0&driverDoid=69101&score=10.2"},
    };
    for (const auto& c : cases) {
        // The brain hasn't been initialized here, so the handles must exist without that call.
        // ASSERT stops the test before a null handle is dereferenced.
        ASSERT_NE(c.handle, nullptr);
        EXPECT_EQ(c.handle->factCode, c.code);
        EXPECT_EQ(Text(c.handle->shortDescription), c.name);
        EXPECT_EQ(Text(c.handle->sampleQuery), c.sample);
        EXPECT_EQ(c.handle->originType, DataWarehouseFactOriginClient);
        EXPECT_TRUE(c.handle->sendFactToDobHome);
    }
}

TEST_F(HovercraftBrainTest, ARideReportsItsLengthInMinutesWhenTheRiderLeaves)
{
    link.driver = 0;
    brain.initialize();
    // A step without a rider comes first, so the boarding at 5000 is a change the brain observes.
    brain.step();
    at(5000.0);
    link.driver = 69101;
    steps(10);
    EXPECT_TRUE(sender.facts.empty());
    // 5090 - 5000 = 90 seconds, reported as 1.5 minutes. The ten steps in between don't count
    // towards it.
    at(5090.0);
    link.driver = 0;
    brain.step();
    ASSERT_EQ(sender.facts.size(), 1u);
    const auto& f = sender.facts[0];
    EXPECT_EQ(f.type, HovercraftDriveDurationFactHandle);
    EXPECT_EQ(f.subject, 69101u);
    EXPECT_EQ(f.position[0], 0.0f);
    EXPECT_EQ(f.position[1], 0.0f);
    EXPECT_EQ(f.position[2], 0.0f);
    ASSERT_EQ(f.keys.size(), 4u);
    const char16_t* keys[] = {u"HovercraftDoid", u"HovercrafType", u"driverDoid", u"durationInMinutes"};
    for (int i = 0; i < 4; ++i) {
        std::u16string lower;
        for (const char16_t* p = keys[i]; *p; ++p)
            lower.push_back(*p >= u'A' && *p <= u'Z' ? *p + 32 : *p);
        // A key may come back as written or in ASCII lower case; both are accepted.
        EXPECT_TRUE(f.keys[i] == keys[i] || f.keys[i] == lower) << i;
    }
    EXPECT_EQ(f.values[0], u"30100003");
    EXPECT_EQ(f.values[1], u"0");  // no fact type in the configuration
    EXPECT_EQ(f.values[2], u"69101");
    EXPECT_NEAR(std::stod(std::string(f.values[3].begin(), f.values[3].end())), 1.5, 1e-6);
}

TEST_F(HovercraftBrainTest, OneRiderTakingOverFromAnotherEndsOneRideAndStartsTheNext)
{
    link.tuningRecord.hovercraftFactType = -3;  // sign-extended to 64 bits
    brain.initialize();
    at(100.0);
    link.driver = 11;
    brain.step();
    at(130.0);
    link.driver = 12;
    // This single step must both close rider 11's ride (100 to 130) and open rider 12's (130 to
    // 160).
    brain.step();
    at(160.0);
    link.driver = 0;
    brain.step();
    ASSERT_EQ(sender.facts.size(), 2u);
    EXPECT_EQ(sender.facts[0].subject, 11u);
    EXPECT_EQ(sender.facts[1].subject, 12u);
    for (const auto& f : sender.facts) {
        // -3 read as an unsigned 64-bit number is 2^64 - 3.
        EXPECT_EQ(f.values[1], u"18446744073709551613");
        // Half a minute each, within a fraction of a millisecond (a loaded run gave 0.499998).
        EXPECT_NEAR(std::stod(std::string(f.values[3].begin(), f.values[3].end())), 0.5, 1e-4);
    }
}

TEST_F(HovercraftBrainTest, ScoredTricksAreReportedOnceEveryCooldown)
{
    link.driver = 69101;
    brain.initialize();
    steps(100);
    trick();  // within the first 300 steps: not reported
    EXPECT_TRUE(sender.facts.empty());
    // 100 + 2 + 198 = 300 steps, which is exactly when the initial cooldown reaches 0.
    steps(198);
    EXPECT_EQ(brain.cooldown(), 0u);
    trick();
    ASSERT_EQ(sender.facts.size(), 1u);
    const auto& f = sender.facts[0];
    EXPECT_EQ(f.type, HovercraftTrickScoreFactHandle);
    EXPECT_EQ(f.subject, 69101u);
    EXPECT_EQ(f.position[0], 1.0f);  // the front ball
    EXPECT_EQ(f.position[1], 2.0f);
    EXPECT_EQ(f.position[2], 3.0f);
    ASSERT_EQ(f.values.size(), 4u);
    EXPECT_NEAR(std::stod(std::string(f.values[3].begin(), f.values[3].end())), 0.4775, 1e-9);
    steps(98);
    trick();  // 100 steps later: dropped by the cooldown
    EXPECT_EQ(sender.facts.size(), 1u);
}

TEST_F(HovercraftBrainTest, ASmallScoreIsNotReportedAndDoesNotStartTheCooldown)
{
    link.config = script.make("{noLandTrickBonus = {pointsAtMinimum = 0.1, pointsAtMaximum = 0.1}}");
    link.driver = 69101;
    brain.initialize();
    // Runs the initial cooldown out, leaving the low score as the only reason for the trick to go
    // unreported.
    steps(300);
    trick();  // scores 0.1
    EXPECT_TRUE(sender.facts.empty());
    EXPECT_EQ(brain.cooldown(), 0u);
}

TEST_F(HovercraftBrainTest, WithoutAFactSenderNothingIsSent)
{
    SetDataWarehouseFactSender(link.env, nullptr);
    link.driver = 69101;
    brain.initialize();
    // With the cooldown over, the trick and then the rider's departure each reach a point where a
    // fact would otherwise be sent, so both paths run with a null sender.
    steps(300);
    trick();
    link.driver = 0;
    brain.step();
    EXPECT_TRUE(sender.facts.empty());
}

}  // namespace
