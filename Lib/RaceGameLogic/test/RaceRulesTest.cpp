// The race's rules: pole positions, lap passages and times, the standing, the top-ten lists and the
// personal best times.
#include "RaceGameLogic/RaceRules.h"

#include <gtest/gtest.h>

namespace {

TEST(RaceRules, OrdinalSuffixes)
{
    const struct
    {
        u32 n;
        const char* suffix;
    } cases[] = {{0, "th"},  {1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},   {10, "th"},
                 {11, "th"}, {12, "th"},  {13, "th"},  {19, "th"},  {21, "st"},  {22, "nd"},
                 {23, "rd"}, {101, "st"}, {111, "th"}, {112, "th"}, {113, "th"}, {122, "nd"}};
    for (const auto& c : cases)
        EXPECT_STREQ(RaceOrdinalSuffix(c.n), c.suffix) << c.n;
}

TEST(RaceRules, JoiningAndLeavingThePolePositions)
{
    u32 pos[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(RaceAddToPositions(pos, 150, 3).index, 0);
    EXPECT_EQ(RaceAddToPositions(pos, 144, 3).index, 1);
    const auto again = RaceAddToPositions(pos, 150, 3);
    EXPECT_TRUE(again.already);
    EXPECT_EQ(again.index, 0);
    EXPECT_EQ(RaceAddToPositions(pos, 146, 3).index, 2);
    EXPECT_EQ(RaceAddToPositions(pos, 148, 3).index, -1);  // three racers in force
    EXPECT_EQ(RaceRacersInRace(pos), 3u);
    EXPECT_EQ(RaceRemoveFromPositions(pos, 144), 1);
    const u32 after[8] = {150, 146, 255, 255, 255, 255, 255, 255};
    EXPECT_TRUE(std::equal(pos, pos + 8, after));
    EXPECT_EQ(RaceRemoveFromPositions(pos, 144), -1);
    // Never more than eight, whatever is in force.
    u32 full[8] = {144, 146, 148, 150, 152, 154, 156, 158};
    EXPECT_EQ(RaceAddToPositions(full, 160, 31).index, -1);
}

std::vector<u32> Sorted(u32 method, bool reverse, bool league)
{
    // Racers: 150 joined at 300, rating 1200, 2nd fastest race; 144 joined at 100, rating 0, not
    // listed; 146 joined at 0 (unknown), rating 1500, 1st fastest lap; 148 joined at 200, rating 1200.
    std::vector<RacePoleRacer> positions = {
        {150, 300, 1200, 1, -1}, {RaceKitNone, 0, 0, -1, -1}, {144, 100, 0, -1, -1},
        {146, 0, 1500, -1, 0},   {148, 200, 1200, 0, 3},
    };
    RaceSortPositions(&positions, method, reverse, league);
    std::vector<u32> ids;
    for (const auto& p : positions)
        ids.push_back(p.playerId);
    return ids;
}

TEST(RaceRules, PolePositionSortMethods)
{
    const struct
    {
        u32 method;
        bool reverse, league;
        std::vector<u32> order;
    } cases[] = {
        // Ratings highest first (0 counts as 1); the tie of 148 and 150 goes to the lower id.
        {0, false, true, {146, 148, 150, 144, 255}},
        {0, true, true, {144, 148, 150, 146, 255}},
        // Without a league: join steps highest first, an unknown join step as the highest.
        {0, false, false, {146, 150, 148, 144, 255}},
        // Place in the fastest races, else 10 + join step, lowest first.
        {1, false, false, {148, 150, 146, 144, 255}},
        // Place in today's fastest laps.
        {2, false, false, {146, 148, 144, 150, 255}},
        // Join steps lowest first, unknown last.
        {3, false, false, {144, 148, 150, 146, 255}},
        {3, true, false, {146, 150, 148, 144, 255}},
        // Other methods leave the order.
        {4, false, false, {150, 255, 144, 146, 148}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sorted(c.method, c.reverse, c.league), c.order) << c.method << " " << c.reverse;
}

TEST(RaceRules, ThreeLapLoopRace)
{
    // Start signal at step 1000; the first timed lap counts from it; the fourth start-line passage
    // finishes the racer.
    RaceLapRules rules{3, false, false, 1000, 1000};
    RaceLapRacer racer;
    racer.lapStartStep = 1000;
    const struct
    {
        u64 now;
        u32 lapNum;
        bool timed, lastLapStarts, finishes;
        u32 lastLap, bestLap, total;
    } passages[] = {
        {1100, 1, false, false, false, 100, 0, 0},
        {1400, 2, true, false, false, 400, 400, 0},
        {1650, 3, true, true, false, 250, 250, 0},
        {1950, 4, true, false, true, 300, 250, 950},
    };
    for (const auto& p : passages) {
        SCOPED_TRACE(p.now);
        const auto out = RaceLapPassage(&racer, rules, p.now, false, true);
        EXPECT_EQ(racer.lapNum, p.lapNum);
        EXPECT_EQ(out.timed, p.timed);
        EXPECT_EQ(out.enterFastestLaps, p.timed);
        EXPECT_EQ(out.lastLapStarts, p.lastLapStarts);
        EXPECT_EQ(out.finishes, p.finishes);
        EXPECT_EQ(out.finished, p.finishes);
        if (p.timed)
            EXPECT_EQ(racer.lastLap, p.lastLap);
        EXPECT_EQ(racer.bestLap, p.bestLap);
        EXPECT_EQ(racer.totalRaceSteps, p.total);
        EXPECT_EQ(racer.lapStartStep, p.now);
    }
}

TEST(RaceRules, DragRace)
{
    RaceLapRules rules{3, false, true, 1000, 1000};
    RaceLapRacer racer;
    racer.lapStartStep = 1000;
    EXPECT_FALSE(RaceLapPassage(&racer, rules, 1050, false, true).timed);
    EXPECT_EQ(racer.lapNum, 1u);
    // Every start passage sets the lap number to 1.
    EXPECT_FALSE(RaceLapPassage(&racer, rules, 1080, false, true).timed);
    EXPECT_EQ(racer.lapNum, 1u);
    const auto out = RaceLapPassage(&racer, rules, 1300, true, true);
    EXPECT_TRUE(out.timed);
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(racer.lastLap, 300u);  // from the start signal
    EXPECT_EQ(racer.totalRaceSteps, 300u);
}

TEST(RaceRules, OpenTrackLapsAreTimedButNeverFinish)
{
    RaceLapRules rules{3, true, false, 0, 0};
    RaceLapRacer racer;
    racer.lapStartStep = 0;
    EXPECT_FALSE(RaceLapPassage(&racer, rules, 500, false, true).timed);
    for (u64 now : {800, 1100, 1400, 1700, 2000}) {
        const auto out = RaceLapPassage(&racer, rules, now, false, true);
        EXPECT_TRUE(out.timed);
        EXPECT_FALSE(out.lastLapStarts);
        EXPECT_FALSE(out.finishes);
        EXPECT_EQ(racer.lastLap, 300u);
    }
    EXPECT_EQ(racer.totalRaceSteps, 0u);
}

TEST(RaceRules, FaultsAndQualificationKeepLapsOutOfTheList)
{
    RaceLapRules rules{1, true, false, 0, 0};
    RaceLapRacer racer;
    racer.lapNum = 1;
    racer.vehicleFault = true;
    auto out = RaceLapPassage(&racer, rules, 300, false, true);
    EXPECT_TRUE(out.timed);
    EXPECT_FALSE(out.enterFastestLaps);
    EXPECT_FALSE(racer.vehicleFault);
    out = RaceLapPassage(&racer, rules, 600, false, false);
    EXPECT_FALSE(out.enterFastestLaps);
    out = RaceLapPassage(&racer, rules, 900, false, true);
    EXPECT_TRUE(out.enterFastestLaps);
}

TEST(RaceRules, LongRaceTimesAreCapped)
{
    RaceLapRules rules{1, false, false, 1000, 1000};
    RaceLapRacer racer;
    racer.lapNum = 1;
    racer.lapStartStep = 1000;
    const auto out = RaceLapPassage(&racer, rules, 1000 + 70000, false, true);
    EXPECT_TRUE(out.finished);
    EXPECT_EQ(racer.totalRaceSteps, 65535u);
    EXPECT_EQ(racer.bestLap, 65535u);
}

TEST(RaceRules, DistanceToFinishAndStanding)
{
    EXPECT_DOUBLE_EQ(RaceDistanceToFinish(70, 1, 3, 120), 310.0);
    EXPECT_DOUBLE_EQ(RaceDistanceToFinish(70, 0, 3, 120), 430.0);
    EXPECT_DOUBLE_EQ(RaceDistanceToFinish(70, 3, 3, 120), 70.0);
    EXPECT_DOUBLE_EQ(RaceDistanceToFinish(70, 4, 3, 120), 0.0);
    const auto standing = RaceStanding(
        {{0, 144, 0, 310}, {1, 146, 950, 0}, {2, 148, 0, 90}, {3, 150, 900, 0}, {4, 152, 0, 90}, {5, 154, 950, 0}});
    std::vector<u32> slots;
    for (const auto& e : standing)
        slots.push_back(e.slot);
    EXPECT_EQ(slots, (std::vector<u32>{3, 1, 5, 2, 4, 0}));
}

TEST(RaceRules, TopTenList)
{
    RaceKitTopTenList list;
    EXPECT_EQ(RaceInsertTopTen(&list, 1, 300), 0);
    EXPECT_EQ(RaceInsertTopTen(&list, 2, 200), 0);
    EXPECT_EQ(RaceInsertTopTen(&list, 3, 300), 2);   // an equal time stays behind the older one
    EXPECT_EQ(RaceInsertTopTen(&list, 1, 350), -1);  // 1 already holds a better entry
    EXPECT_EQ(RaceInsertTopTen(&list, 1, 300), -1);  // or an equal one
    EXPECT_EQ(RaceInsertTopTen(&list, 3, 100), 0);   // 3 improves; its old entry goes
    const RaceKitTimeEntry expected[] = {{3, 100}, {2, 200}, {1, 300}, {0, 0}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(list.entries[i].doid, expected[i].doid) << i;
        EXPECT_EQ(list.entries[i].steps, expected[i].steps) << i;
    }
    // A full list: a slower time does not enter, a faster one pushes out the last.
    for (u64 d = 10; d < 17; ++d)
        EXPECT_EQ(RaceInsertTopTen(&list, d, 400 + d), static_cast<int>(d - 7));
    EXPECT_EQ(RaceInsertTopTen(&list, 20, 500), -1);
    EXPECT_EQ(RaceInsertTopTen(&list, 21, 150), 1);
    EXPECT_EQ(list.entries[9].doid, 15u);
    EXPECT_EQ(RaceInsertTopTen(&list, 22, 90000), -1);
    // Times are capped when stored.
    RaceKitTopTenList empty;
    EXPECT_EQ(RaceInsertTopTen(&empty, 5, 90000), 0);
    EXPECT_EQ(empty.entries[0].steps, 65535u);
}

TEST(RaceRules, PersonalBestTimes)
{
    u32 best[5] = {};
    EXPECT_EQ(RaceInsertPersonalBest(best, 300), 0);
    EXPECT_EQ(RaceInsertPersonalBest(best, 250), 0);
    EXPECT_EQ(RaceInsertPersonalBest(best, 300), 2);
    EXPECT_EQ(RaceInsertPersonalBest(best, 280), 1);
    EXPECT_EQ(RaceInsertPersonalBest(best, 400), 4);
    EXPECT_EQ(RaceInsertPersonalBest(best, 500), -1);
    EXPECT_EQ(RaceInsertPersonalBest(best, 100), 0);
    const u32 expected[5] = {100, 250, 280, 300, 300};
    EXPECT_TRUE(std::equal(best, best + 5, expected));
}

}  // namespace
