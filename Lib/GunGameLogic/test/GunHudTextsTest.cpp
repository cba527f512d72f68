// The heads-up displays' and the leaderboard's texts from fixed match states.
#include "GunGameLogic/GunHudTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(GunHudTexts, LeadersHeaderAndLines)
{
    EXPECT_EQ(GunLeadersHeader(0, false, 0), u"-- Next Match --");
    EXPECT_EQ(GunLeadersHeader(1, false, 0), u"-- Recent High Scores --");
    EXPECT_EQ(GunLeadersHeader(3, true, 0), u"-- Match Starting --");
    EXPECT_EQ(GunLeadersHeader(4, true, 9000), u"-- Match In Progress --");
    EXPECT_EQ(GunLeadersHeader(4, false, 30 * 125), u"-- Match Ends In 2:05 --");
    EXPECT_EQ(GunLeadersHeader(6, true, 0), u"-- Final Match Results --");
    EXPECT_EQ(GunLeadersHeader(9, true, 0), u"-- Welcome! --");
    const u32 lines[][2] = {{0, 2}, {1, 2}, {3, 4}, {4, 4}, {9, 10}, {10, 10}, {12, 10}};
    for (const auto& l : lines)
        EXPECT_EQ(GunLeadersLines(l[0]), l[1]) << l[0];
}

TEST(GunHudTexts, MatchInfoBlinksInvulnerableHealth)
{
    GunMatchInfo m = GunMatchInfoCells(4, 2, 7, -15, 8, false, 30 * 61);
    EXPECT_EQ(m.rank, u"2nd");
    EXPECT_EQ(m.of, u"of 7");
    EXPECT_EQ(m.score, u"-15");
    EXPECT_EQ(m.health, u"8");
    EXPECT_EQ(m.time, u"1:01");
    EXPECT_EQ(GunMatchInfoCells(4, 1, 2, 0, 10, true, 16).health, u"INV");
    EXPECT_EQ(GunMatchInfoCells(4, 1, 2, 0, 10, true, 32).health, u"10");
    EXPECT_EQ(GunMatchInfoCells(5, 11, 12, 0, 10, false, 45).rank, u"11th");
    m = GunMatchInfoCells(1, 0, 0, 0, 0, false, 0);
    EXPECT_EQ(m.rank, u"--");
    EXPECT_EQ(m.health, u"--");
    EXPECT_EQ(m.time, u"");
}

TEST(GunHudTexts, CourseStatusAndCountdown)
{
    GunCourseStatus c = GunCourseStatusIdle(0, true, false);
    EXPECT_EQ(c.line2, u"Players are waiting");
    EXPECT_EQ(c.line3, u"Select MATCH->START to begin match. Select MATCH->SETUP to change match.");
    c = GunCourseStatusIdle(0, false, true);
    EXPECT_EQ(c.line2, u"Operator will start match");
    EXPECT_EQ(c.line3, u"You have joined the match. Select LEAVE to exit match.");
    c = GunCourseStatusIdle(1, false, false);
    EXPECT_EQ(c.title, u"Arcade Mode");
    EXPECT_EQ(c.line3, u"Select JOIN to join the next match.");

    EXPECT_EQ(GunCountdownSeconds(1000, 1000), 1u);
    EXPECT_EQ(GunCountdownSeconds(1000, 2000), 1u);
    EXPECT_EQ(GunCountdownSeconds(1000, 971), 1u);
    EXPECT_EQ(GunCountdownSeconds(1000, 970), 2u);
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
    EXPECT_EQ(GunLeaderboardHeadline(0, false, true), u"NO MATCH RESULTS");
    EXPECT_EQ(GunLeaderboardHeadline(0, false, false), u"COURSE NOT SET UP");
}

}  // namespace
