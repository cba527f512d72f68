// What the match's heads-up displays and the course's leaderboard piece show, as plain texts from
// a match state: the Leaders header and line count, the Match Info cells, the Course Status lines
// and countdown, and the leaderboard piece's text cells.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <array>
#include <string>
#include <vector>

// "-- Next Match --" and the like; remaining: steps of play left (course modes 4 and 5).
std::u16string GunLeadersHeader(u32 courseMode, bool pilotInMatch, u64 remaining);
// Lines of the Leaders HUD: entries raised to the next even number, kept within 2..10.
u32 GunLeadersLines(u32 entries);

struct GunMatchInfo
{
    std::u16string rank, of, score, time, health;
};
// The Match Info cells in course modes 1, 4 and 5 (others leave them empty). remaining: steps of
// play left; invulnerable: the pilot cannot be hit now.
GunMatchInfo GunMatchInfoCells(u32 courseMode, u32 rank, u32 ranked, s32 score, u32 hitPoints, bool invulnerable,
                               u64 remaining);

struct GunCourseStatus
{
    std::u16string title, line2, line3;
};
// The Course Status lines of course modes 0 and 1 (idle and waiting).
GunCourseStatus GunCourseStatusIdle(u32 courseMode, bool mayManipulate, bool pilotInMatch);
// The countdown of course modes 2 and 3: s seconds to the start (at least 1).
u32 GunCountdownSeconds(u64 startStep, u64 now);
GunCourseStatus GunCourseStatusCountdown(u32 courseMode, bool pilotInMatch, bool leagueReport, u64 startStep, u64 now,
                                         const char16_t* startConditionText);

// The leaderboard piece's headline (cell 1).
std::u16string GunLeaderboardHeadline(u32 courseMode, bool lastMatchRanked, bool courseSetUp);

struct GunBoardRow
{
    std::u16string name;
    s64 score = 0;
    u32 rating = 0;  // 0: none shown
};
struct GunBoardInput
{
    std::u16string zoneName;  // empty: none
    u32 courseMode = 0;
    bool lastMatchRanked = false;
    bool courseSetUp = false;
    std::vector<GunBoardRow> rows;  // high scores, the ranking or the last results, in order
};
// The leaderboard piece's text cells 0 to 25: zone, headline, four column titles, the places
// "1st" to "5th", and five rows of name, score and rating.
std::array<std::u16string, 26> GunLeaderboardCells(const GunBoardInput& in);
