// Entry areas and teleport points of an activity zone from a fixture model's nodes and from
// explicit points, their headings, the positions query and its answers, and the areas' words.
#include "Activity/ActivobEntryGeometry.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// Heading 0 looks along +Z and +X lies at +90, so the expected headings below equal atan2(dx, dz)
// in degrees.
const Triple kFront{0, 0, 1};
const Triple kUp{0, 1, 0};

// Stands in for the model: a node exists exactly when its name is in the map, so a test takes a
// node away by leaving it out.
struct Skeleton
{
    bool find(const char* name, Triple* out) const
    {
        auto it = nodes.find(name);
        // A miss leaves *out as it was, so the caller has to go by the return value.
        if (it == nodes.end())
            return false;
        *out = it->second;
        return true;
    }
    ActivobGeometry compute() const
    {
        ActivobGeometry g;
        ActivobGeometryFromSkeleton([this](const char* n, Triple* p) { return find(n, p); }, kFront, kUp, &g);
        return g;
    }
    std::map<std::string, Triple> nodes;
};

// Headings as directions: equal up to a whole turn, within a thousandth of a degree (the oriented
// angle goes through acos, which loses precision next to 0 and 180 degrees).
::testing::AssertionResult SameHeading(double actual, double expected)
{
    // Wraps the difference so that a whole turn counts as nothing: -180 against 180 gives -360 +
    // 540 = 180, then 180 - 180 = 0. fmod keeps the sign of its first argument, so the wrap holds
    // only for differences above -540.
    const double d = std::fmod(actual - expected + 540.0, 360.0) - 180.0;
    if (std::fabs(d) < 1e-3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// Points are compared to within a few units in the last place, much tighter than headings, because
// node positions should come through unchanged.
void ExpectAt(const Triple& p, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(p.x(), x);
    EXPECT_DOUBLE_EQ(p.y(), y);
    EXPECT_DOUBLE_EQ(p.z(), z);
}

TEST(ActivobEntryGeometryTest, HeadingsAreMeasuredFromTheFrontAboutUp)
{
    const Triple o{0, 0, 0};
    struct Row
    {
        Triple to;
        double expected;
    };
    // The row (5,7,0) shows that height drops out: it reads 90 like (1,0,0). A target equal to the
    // origin, or straight above it, has no direction in the plane and gives 0.
    const Row rows[] = {
        {{0, 0, 1}, 0.0},    {{1, 0, 0}, 90.0},  {{0, 0, -1}, 180.0}, {{-1, 0, 0}, -90.0},
        {{5, 7, 0}, 90.0},   {{1, 0, 1}, 45.0},  {{0, 0, 0}, 0.0},    {{0, 3, 0}, 0.0},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(SameHeading(ActivobHeading(o, row.to, kFront, kUp), row.expected))
            << row.to.x() << "," << row.to.y() << "," << row.to.z();
}

TEST(ActivobEntryGeometryTest, TheModelsNodesGiveThePointsAreasAndTeams)
{
    Skeleton s;
    // The set has gaps on purpose: lookat, entry1, door2 and team2 are absent, and each gap has
    // its own expected fallback below.
    s.nodes = {{"arrival", {0, 0, 0}},  {"door", {0, 0, 10}},   {"entry", {0, 0, 20}},
               {"eject", {0, 0, -5}},   {"sign", {5, 0, 0}},    {"door1", {10, 0, 0}},
               {"exit1", {10, 0, -10}}, {"door3", {20, 0, 0}},  {"team1", {3, 0, 0}}};
    const ActivobGeometry g = s.compute();
    ASSERT_TRUE(g.evaluated);
    ASSERT_TRUE(g.positionsKnown);
    ExpectAt(g.reject, 0, 0, -5);
    // No "lookat": the arrival faces the sign.
    EXPECT_TRUE(SameHeading(g.arrivalHeading, 90.0));
    // From eject (0,0,-5) the sign (5,0,0) lies +5 in x and +5 in z, hence 45: the reject point
    // faces the sign too.
    EXPECT_TRUE(SameHeading(g.rejectHeading, 45.0));
    // The entry looks on along +Z, the way from arrival and door to entry. Facing the sign from
    // (0,0,20) would give about 166 instead.
    EXPECT_TRUE(SameHeading(g.entryHeading, 0.0));

    const ActivobEntryAreaGeometry& a0 = g.areas[0];
    EXPECT_TRUE(a0.registered);
    EXPECT_TRUE(a0.hasDoor);
    ExpectAt(a0.centre, 0, 0, 10);
    // Area 0 has no exit node of its own: its exit is the zone's reject point, and its exit
    // heading is the reject heading.
    ExpectAt(a0.exit, 0, 0, -5);
    // The door lies 10 from both the arrival and the entry, and the radius expected is one more
    // than that.
    EXPECT_DOUBLE_EQ(a0.radius, 11.0);
    EXPECT_TRUE(SameHeading(a0.exitHeading, 45.0));

    // door1 without entry1 takes the zone's entry point; door3 without door2 is not reached.
    const ActivobEntryAreaGeometry& a1 = g.areas[1];
    EXPECT_TRUE(a1.registered);
    ExpectAt(a1.entry, 0, 0, 20);
    ExpectAt(a1.exit, 10, 0, -10);
    // exit1 lies straight behind door1, from z 0 to z -10, so whoever leaves faces away from the
    // door.
    EXPECT_TRUE(SameHeading(a1.exitHeading, 180.0));
    EXPECT_DOUBLE_EQ(a1.radius, 4.0);
    EXPECT_FALSE(g.areas[2].registered);
    EXPECT_FALSE(g.areas[3].registered);

    // team2 missing: the entry point; the teams face each other.
    ExpectAt(g.team2, 0, 0, 20);
    // From team1 (3,0,0) to team2 (0,0,20) is -3 in x and +20 in z, a lean of about 8.53 degrees.
    // Team 1 therefore looks along -8.53 and team 2 back along 171.47.
    const double lean = std::atan(3.0 / 20.0) * 180.0 / 3.14159265358979323846;
    EXPECT_TRUE(SameHeading(g.team1Heading, -lean));
    EXPECT_TRUE(SameHeading(g.team2Heading, 180.0 - lean));
}

TEST(ActivobEntryGeometryTest, FourDoorsGiveFourAreasAndTheFifthIsIgnoredWithAWarning)
{
    Skeleton s;
    s.nodes = {{"arrival", {0, 0, 0}}, {"entry", {0, 0, 20}}, {"door1", {1, 0, 0}},
               {"door2", {2, 0, 0}},   {"door3", {3, 0, 0}},  {"door4", {4, 0, 0}}};
    // The capture has to exist before compute() runs, or the warning about door4 would go unseen.
    TestLogCapture log(u"Activity");
    const ActivobGeometry g = s.compute();
    for (const ActivobEntryAreaGeometry& a : g.areas)
        EXPECT_TRUE(a.registered);
    // The area's index is the door's number: door3 fills areas[3], the last slot, which leaves
    // none for door4.
    ExpectAt(g.areas[3].centre, 3, 0, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].message.find(u"door4"), std::u16string::npos);
    // Without a door node, area 0 sits at the arrival with the smallest radius and no door.
    EXPECT_FALSE(g.areas[0].hasDoor);
    EXPECT_DOUBLE_EQ(g.areas[0].radius, 4.0);
    // No eject node: rejects go to the arrival, facing as it does; no lookat or sign: the entry.
    ExpectAt(g.reject, 0, 0, 0);
    EXPECT_TRUE(SameHeading(g.arrivalHeading, 0.0));
    EXPECT_EQ(g.rejectHeading, g.arrivalHeading);
}

TEST(ActivobEntryGeometryTest, AModelWithoutArrivalOrEntryRegistersNoArea)
{
    // Each round takes away one of the two required nodes. door1 stays in place, to show that a
    // door alone registers nothing.
    for (const char* missing : {"arrival", "entry"}) {
        Skeleton s;
        s.nodes = {{"arrival", {0, 0, 0}}, {"entry", {0, 0, 20}}, {"door1", {1, 0, 0}}};
        s.nodes.erase(missing);
        const ActivobGeometry g = s.compute();
        // evaluated says that the computation ran, positionsKnown that it found its points. A
        // model lacking a required node sets the first without the second.
        EXPECT_TRUE(g.evaluated);
        EXPECT_FALSE(g.positionsKnown);
        for (const ActivobEntryAreaGeometry& a : g.areas)
            EXPECT_FALSE(a.registered) << missing;
    }
}

TEST(ActivobEntryGeometryTest, ExplicitPointsMakeAreaZeroAndPutTheTeamsAtTheArrival)
{
    ActivobPoints p;
    // The reject, arrival and entry points lie in one line along z, and each heading is a
    // different number, so a mixed-up point or heading shows.
    p.arrival = {1, 2, 3};
    p.arrivalHeading = 30.0;
    p.entry = {1, 2, 13};
    p.entryHeading = 10.0;
    p.reject = {1, 2, -7};
    p.rejectHeading = -150.0;
    ActivobGeometry g;
    ActivobGeometryFromPoints(p, &g);
    EXPECT_TRUE(g.positionsKnown);
    ExpectAt(g.team1, 1, 2, 3);
    ExpectAt(g.team2, 1, 2, 3);
    // The teams take the arrival's position but not its heading, which is 30 here.
    EXPECT_EQ(g.team1Heading, 0.0);
    EXPECT_EQ(g.team2Heading, 0.0);
    const ActivobEntryAreaGeometry& a0 = g.areas[0];
    EXPECT_TRUE(a0.registered);
    // Explicit points name no door, so area 0 is registered without one.
    EXPECT_FALSE(a0.hasDoor);
    ExpectAt(a0.exit, 1, 2, -7);
    EXPECT_EQ(a0.entryHeading, 10.0);
    EXPECT_EQ(a0.exitHeading, -150.0);
    EXPECT_FALSE(g.areas[1].registered);
}

TEST(ActivobEntryGeometryTest, ThePositionsQueryCarriesEveryPointInItsTextForm)
{
    ActivobPoints p;
    // The values exercise the text form: 0.000004 vanishes at five decimals, and -2 is padded to
    // -2.00000. Headings are not padded: 90 stays "90" and -45.5 stays "-45.5". entryHeading is
    // left unset and must read as 0.
    p.arrival = {1.5, -2, 0.000004};
    p.arrivalHeading = 90.0;
    p.entry = {10, 20, 30};
    p.reject = {-1, -1, -1};
    p.rejectHeading = -45.5;
    ActivobGeometry g;
    ActivobGeometryFromPoints(p, &g);
    const auto q = ActivobPositionsQuery(5000001, g);
    // The order counts as well as the content, since the pairs are compared index by index.
    const std::pair<std::u16string, std::u16string> expected[] = {
        {u"ZoneOid", u"5000001"},
        {u"ArrivalPosition", u"(1.50000,-2.00000,0.00000)"},
        {u"ArrivalHeading", u"90"},
        {u"EntryPosition", u"(10.00000,20.00000,30.00000)"},
        {u"EntryHeading", u"0"},
        {u"RejectPosition", u"(-1.00000,-1.00000,-1.00000)"},
        {u"RejectHeading", u"-45.5"},
        {u"Team1Pos", u"(1.50000,-2.00000,0.00000)"},
        {u"Team1Heading", u"0"},
        {u"Team2Pos", u"(1.50000,-2.00000,0.00000)"},
        {u"Team2Heading", u"0"},
    };
    // This must stop the test on a mismatch, because the loop below indexes expected by q's size.
    ASSERT_EQ(q.size(), std::size(expected));
    for (size_t i = 0; i < q.size(); ++i)
        EXPECT_EQ(q[i], expected[i]) << i;
}

TEST(ActivobEntryGeometryTest, PositionAnswersEndRetryOrStop)
{
    using A = ActivobPositionsAnswer;
    struct Row
    {
        bool hasResult;
        s64 result;
        bool hasError;
        s64 error;
        A expected;
    };
    // A result of 1 wins even when an error comes with it. Otherwise the listed codes, or no error
    // at all, mean another try, and a different code ends it. An error that is present with value
    // 0 stops, while an absent error retries, so hasError cannot be inferred from the number.
    const Row rows[] = {
        {true, 1, false, 0, A::Done},       {true, 1, true, 600003, A::Done},  {true, 0, true, 600000, A::Retry},
        {true, 0, true, 600001, A::Retry},  {true, 0, true, 600002, A::Retry}, {true, 0, true, 600006, A::Retry},
        {true, 0, true, 600007, A::Retry},  {true, 0, false, 0, A::Retry},     {false, 0, false, 0, A::Retry},
        {true, 0, true, 600003, A::Stop},   {true, 0, true, 0, A::Stop},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ActivobJudgePositionsAnswer(r.hasResult, r.result, r.hasError, r.error), r.expected) << r.error;
}

TEST(ActivobEntryGeometryTest, AnAreaOffersEnterOutsideAndExitInside)
{
    struct Row
    {
        int number;
        bool hasDoor;
        bool inside;
        ActivobAreaWord word;
        bool applicable;
    };
    // The number picks the word and the side decides whether it applies: 0 enters from outside, 1
    // exits from inside. About is never applicable in these rows. A number out of range or an area
    // without a door gives Unknown, whichever side one stands on.
    const Row rows[] = {
        {0, true, false, ActivobAreaWord::Enter, true}, {0, true, true, ActivobAreaWord::Enter, false},
        {1, true, true, ActivobAreaWord::Exit, true},   {1, true, false, ActivobAreaWord::Exit, false},
        {2, true, false, ActivobAreaWord::About, false}, {3, true, false, ActivobAreaWord::Unknown, false},
        {-1, true, true, ActivobAreaWord::Unknown, false}, {0, false, false, ActivobAreaWord::Unknown, false},
        {1, false, true, ActivobAreaWord::Unknown, false},
    };
    for (const Row& r : rows) {
        // Starts as true so that a call which forgets to write the flag fails the rows that expect
        // false.
        bool applicable = true;
        EXPECT_EQ(ActivobAreaInteractionWord(r.number, r.hasDoor, r.inside, &applicable), r.word) << r.number;
        EXPECT_EQ(applicable, r.applicable) << r.number;
    }
    // The default matches the words above: 0 for Enter when outside, 1 for Exit when inside, and
    // -1 when there is no door and so nothing to offer.
    EXPECT_EQ(ActivobAreaDefaultInteraction(true, false), 0);
    EXPECT_EQ(ActivobAreaDefaultInteraction(true, true), 1);
    EXPECT_EQ(ActivobAreaDefaultInteraction(false, false), -1);
}

}  // namespace
