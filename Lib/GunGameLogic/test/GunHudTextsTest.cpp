// The heads-up displays' and the leaderboard's texts from fixed match states.
#include "GunGameLogic/GunHudTexts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The header follows the course mode, the first argument. In mode 4 the flag chooses between a
// plain in-progress text and the time left, and the steps count at 30 a second, so 30 * 125 steps
// are 125 seconds and show as 2:05.
TEST(GunHudTexts, LeadersHeaderAndLines)
{
    EXPECT_EQ(GunLeadersHeader(0, false, 0), u"-- Next Match --");
    EXPECT_EQ(GunLeadersHeader(1, false, 0), u"-- Recent High Scores --");
    EXPECT_EQ(GunLeadersHeader(3, true, 0), u"-- Match Starting --");
    // The flag wins over the steps: 9000 are passed here and no time appears.
    EXPECT_EQ(GunLeadersHeader(4, true, 9000), u"-- Match In Progress --");
    EXPECT_EQ(GunLeadersHeader(4, false, 30 * 125), u"-- Match Ends In 2:05 --");
    EXPECT_EQ(GunLeadersHeader(6, true, 0), u"-- Final Match Results --");
    EXPECT_EQ(GunLeadersHeader(9, true, 0), u"-- Welcome! --");
    // The line count is rounded up to an even number and kept between 2 and 10: 3 gives 4, 9 gives
    // 10, 0 is raised to 2 and 12 is cut to 10.
    const u32 lines[][2] = {{0, 2}, {1, 2}, {3, 4}, {4, 4}, {9, 10}, {10, 10}, {12, 10}};
    for (const auto& l : lines)
        EXPECT_EQ(GunLeadersLines(l[0]), l[1]) << l[0];
}

TEST(GunHudTexts, MatchInfoBlinksInvulnerableHealth)
{
    // The last argument is the time left in steps, so 30 * 61 reads 1:01. A negative score keeps
    // its sign.
    GunMatchInfo m = GunMatchInfoCells(4, 2, 7, -15, 8, false, 30 * 61);
    EXPECT_EQ(m.rank, u"2nd");
    EXPECT_EQ(m.of, u"of 7");
    EXPECT_EQ(m.score, u"-15");
    EXPECT_EQ(m.health, u"8");
    EXPECT_EQ(m.time, u"1:01");
    // Invulnerable health alternates with the step count: at 16 steps the cell reads INV, at 32
    // the same player shows the real value 10. A change to the blink period has to keep these two
    // steps in opposite phases.
    EXPECT_EQ(GunMatchInfoCells(4, 1, 2, 0, 10, true, 16).health, u"INV");
    EXPECT_EQ(GunMatchInfoCells(4, 1, 2, 0, 10, true, 32).health, u"10");
    // 11 and 12 end in 1 and 2 but take "th", so a suffix chosen from the last digit alone would
    // give "11st" here.
    EXPECT_EQ(GunMatchInfoCells(5, 11, 12, 0, 10, false, 45).rank, u"11th");
    // Outside a match there is no rank or health to show. These cells become dashes instead of
    // zeros, while the time is left blank.
    m = GunMatchInfoCells(1, 0, 0, 0, 0, false, 0);
    EXPECT_EQ(m.rank, u"--");
    EXPECT_EQ(m.health, u"--");
    EXPECT_EQ(m.time, u"");
}

TEST(GunHudTexts, CourseStatusAndCountdown)
{
    // The first flag selects the operator's instructions, the second tells a player who has joined
    // from one who may still join. Mode 1 changes the title to Arcade Mode.
    GunCourseStatus c = GunCourseStatusIdle(0, true, false);
    EXPECT_EQ(c.line2, u"Players are waiting");
    EXPECT_EQ(c.line3, u"Select MATCH->START to begin match. Select MATCH->SETUP to change match.");
    c = GunCourseStatusIdle(0, false, true);
    EXPECT_EQ(c.line2, u"Operator will start match");
    EXPECT_EQ(c.line3, u"You have joined the match. Select LEAVE to exit match.");
    c = GunCourseStatusIdle(1, false, false);
    EXPECT_EQ(c.title, u"Arcade Mode");
    EXPECT_EQ(c.line3, u"Select JOIN to join the next match.");

    // The result is the whole seconds left plus one, so it does not reach 0: 29 steps left give 29
    // / 30 + 1 = 1, and 30 steps give 2. A start that has already passed counts as nothing left
    // and also gives 1, where a plain unsigned subtraction would wrap to a huge number.
    EXPECT_EQ(GunCountdownSeconds(1000, 1000), 1u);
    EXPECT_EQ(GunCountdownSeconds(1000, 2000), 1u);
    EXPECT_EQ(GunCountdownSeconds(1000, 971), 1u);
    EXPECT_EQ(GunCountdownSeconds(1000, 970), 2u);
    // Both sides of the two title changes, written as start minus steps left. Under 30 steps it is
    // SET!, from 30 to 269 READY!, and from 270, which is nine full seconds, the match title with
    // the teleport notice returns.
    const struct
    {
        u64 now;
        const char16_t* title;
        const char16_t* line3;
    } steps[] = {
        {1000 - 29, u"SET!", u""},
        {1000 - 30, u"READY!", u""},
        {1000 - 269, u"READY!", u""},
        {1000 - 270, u"Open Match", u"Prepare to be teleported to start."},
    };
    for (const auto& s : steps) {
        c = GunCourseStatusCountdown(3, true, true, 1000, s.now, nullptr);
        EXPECT_EQ(c.title, s.title) << s.now;
        EXPECT_EQ(c.line3, s.line3) << s.now;
    }
    // 300 steps before the start give 300 / 30 + 1 = 11 seconds. The optional note is appended to
    // the third line after the join text; the calls above pass null and get no addition.
    c = GunCourseStatusCountdown(2, false, false, 1000, 700, u"Need more players");
    EXPECT_EQ(c.title, u"Open Match (unrated)");
    EXPECT_EQ(c.line2, u"starting in 11 secs.");
    EXPECT_EQ(c.line3, u"Select JOIN to join this match. Need more players");
}

TEST(GunHudTexts, LeaderboardHeadline)
{
    EXPECT_EQ(GunLeaderboardHeadline(1, false, true), u"RECENT TOP SCORES");
    EXPECT_EQ(GunLeaderboardHeadline(2, false, true), u"MATCH STARTING SOON!");
    EXPECT_EQ(GunLeaderboardHeadline(5, false, true), u"MATCH IN PROGRESS!");
    EXPECT_EQ(GunLeaderboardHeadline(6, true, true), u"FINAL RESULTS!");
    // In mode 0 the set-up flag separates a course without results from one that is not set up.
    // With the middle flag true the same mode would announce final results, as the cell cases
    // below show.
    EXPECT_EQ(GunLeaderboardHeadline(0, false, true), u"NO MATCH RESULTS");
    EXPECT_EQ(GunLeaderboardHeadline(0, false, false), u"COURSE NOT SET UP");
}

TEST(GunHudTexts, LeaderboardCells)
{
    using Cells = std::vector<std::u16string>;
    // Copies one block out of the flat cell array, so that a failed comparison prints the whole
    // block.
    auto range = [](const std::array<std::u16string, 26>& cells, size_t first, size_t count) {
        return Cells(cells.begin() + first, cells.begin() + first + count);
    };
    const Cells places = {u"1st", u"2nd", u"3rd", u"4th", u"5th"};
    // Six rows for a board of five places: the last one must be dropped. A single row has a
    // rating, because a rating of 0 has to leave its cell blank, and one score is negative.
    const std::vector<GunBoardRow> six = {{u"ann", 40, 1500}, {u"bob", -12, 0}, {u"cy", 7, 0},
                                          {u"di", 5, 0},      {u"ed", 3, 0},    {u"fay", 1, 0}};
    // The expected blocks in the order of the cell array: 0 zone name, 1 headline, 2 to 5 headers,
    // 6 to 10 places, 11 to 15 names, 16 to 20 scores, 21 to 25 ratings. Cells(5) stands for five
    // blank cells. The place header is blank in the ranked cases, though the places themselves
    // stay filled.
    const struct
    {
        u32 mode;
        bool ranked;
        std::vector<GunBoardRow> rows;
        const char16_t* headline;
        Cells headers;
        Cells names, scores, ratings;
    } cases[] = {
        {0, false, {}, u"NO MATCH RESULTS", {u"Place", u"Name", u"Score", u"Rating"}, Cells(5), Cells(5), Cells(5)},
        {0, true, {six[0], six[1]}, u"FINAL RESULTS!", {u"", u"Name", u"Score", u"Rating"},
         {u"ann", u"bob", u"", u"", u""}, {u"40", u"-12", u"", u"", u""}, {u"1500", u"", u"", u"", u""}},
        {1, true, {six[0]}, u"RECENT TOP SCORES", {u"", u"Name", u"Score", u""}, {u"ann", u"", u"", u"", u""},
         {u"40", u"", u"", u"", u""}, Cells(5)},  // high scores show no rating
        {3, false, {}, u"MATCH STARTING!", {u"Place", u"Name", u"Score", u"Rating"}, Cells(5), Cells(5), Cells(5)},
        {4, false, six, u"MATCH IN PROGRESS!", {u"Place", u"Name", u"Score", u"Rating"},
         {u"ann", u"bob", u"cy", u"di", u"ed"}, {u"40", u"-12", u"7", u"5", u"3"}, {u"1500", u"", u"", u"", u""}},
        {6, true, {six[1]}, u"FINAL RESULTS!", {u"", u"Name", u"Score", u"Rating"}, {u"bob", u"", u"", u"", u""},
         {u"-12", u"", u"", u"", u""}, Cells(5)},
    };
    for (const auto& c : cases) {
        GunBoardInput in;
        in.zoneName = u"Paint Yard";
        in.courseMode = c.mode;
        in.lastMatchRanked = c.ranked;
        in.courseSetUp = true;
        in.rows = c.rows;
        const auto cells = GunLeaderboardCells(in);
        EXPECT_EQ(cells[0], u"Paint Yard") << c.mode;
        EXPECT_EQ(cells[1], c.headline) << c.mode;
        EXPECT_EQ(range(cells, 2, 4), c.headers) << c.mode;
        EXPECT_EQ(range(cells, 6, 5), places) << c.mode;
        EXPECT_EQ(range(cells, 11, 5), c.names) << c.mode;
        EXPECT_EQ(range(cells, 16, 5), c.scores) << c.mode;
        EXPECT_EQ(range(cells, 21, 5), c.ratings) << c.mode;
    }
    // An input left at its defaults has no zone name to show, so the first cell falls back to a
    // fixed course name.
    GunBoardInput none;
    EXPECT_EQ(GunLeaderboardCells(none)[0], u"GunCourse");
    EXPECT_EQ(GunLeaderboardCells(none)[1], u"COURSE NOT SET UP");
}

}  // namespace
