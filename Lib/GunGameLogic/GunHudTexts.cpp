/*
 * Turns match state, passed in as plain numbers and flags, into display strings; nothing is kept
 * between calls. The course mode picks the wording, and a mode without a case of its own gets the
 * fallback texts or empty cells. Times arrive in steps and go through Clock or
 * GunCountdownSeconds. GunLeaderboardCells takes its second cell from GunLeaderboardHeadline, so
 * both must agree on which modes show final results.
 */
#include "GunGameLogic/GunHudTexts.h"

#include "GunGameLogic/GunGameRules.h"
#include "GunGameLogic/GunKitBlocks.h"

#include <string>

namespace {

std::u16string Number(s64 n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Gives minutes:seconds and drops the part second: 3725 steps / 30 = 124 seconds, shown as 2:04.
// There is no hours part, so 75 minutes reads 75:00.
std::u16string Clock(u64 steps)
{
    const u64 seconds = steps / GunKitStepsPerSecond;
    const u64 s = seconds % 60;
    return Number(static_cast<s64>(seconds / 60)) + u":" + (s < 10 ? u"0" : u"") + Number(static_cast<s64>(s));
}

}  // namespace

std::u16string GunLeadersHeader(u32 courseMode, bool pilotInMatch, u64 remaining)
{
    switch (courseMode) {
    case GunCourseIdle:
    case GunCourseAnnounced: return u"-- Next Match --";
    case GunCourseWaiting: return u"-- Recent High Scores --";
    case GunCourseLaunched: return u"-- Match Starting --";
    case GunCoursePlaying:
    case GunCourseFinished:
        return pilotInMatch ? u"-- Match In Progress --" : u"-- Match Ends In " + Clock(remaining) + u" --";
    case GunCourseResults: return u"-- Final Match Results --";
    default: return u"-- Welcome! --";
    }
}

u32 GunLeadersLines(u32 entries)
{
    // Adding the low bit raises odd counts: 3 becomes 4, 4 stays. Both bounds are even, so 0 gives
    // 2 and 11 gives 12, then 10.
    u32 lines = entries + (entries & 1);
    if (lines < 2)
        lines = 2;
    return lines > 10 ? 10 : lines;
}

GunMatchInfo GunMatchInfoCells(u32 courseMode, u32 rank, u32 ranked, s32 score, u32 hitPoints, bool invulnerable,
                               u64 remaining)
{
    GunMatchInfo m;
    if (courseMode == GunCourseWaiting) {
        m.rank = m.score = m.health = u"--";
        return m;
    }
    // With no time left the cells stay empty even in the playing and finished modes.
    if ((courseMode != GunCoursePlaying && courseMode != GunCourseFinished) || remaining == 0)
        return m;
    m.score = Number(score);
    // The bit worth 16 flips every 16 steps, about half a second, so INV and the hit points
    // alternate: 48 steps left shows INV, 47 down to 32 show the number.
    m.health = invulnerable && (remaining & 16) != 0 ? u"INV" : Number(hitPoints);
    m.time = Clock(remaining);
    m.rank = Number(rank) + GunOrdinalSuffix(rank);
    m.of = u"of " + Number(ranked);
    return m;
}

GunCourseStatus GunCourseStatusIdle(u32 courseMode, bool mayManipulate, bool pilotInMatch)
{
    const char16_t* joinOrLeave =
        pilotInMatch ? u"You have joined the match. Select LEAVE to exit match." : u"Select JOIN to join the next match.";
    if (courseMode == GunCourseWaiting)
        return {u"Arcade Mode", u"Waiting for players", joinOrLeave};
    if (mayManipulate)
        return {u"Open Match", u"Players are waiting",
                u"Select MATCH->START to begin match. Select MATCH->SETUP to change match."};
    return {u"Open Match", u"Operator will start match", joinOrLeave};
}

u32 GunCountdownSeconds(u64 startStep, u64 now)
{
    // Both steps are made signed first, since now may be past startStep and an unsigned difference
    // would wrap to a huge count. The added 1 counts the running second: 300 steps ahead gives 11,
    // 29 give 1, and 30 steps late gives 0, raised to 1.
    const s64 s = (static_cast<s64>(startStep) - static_cast<s64>(now)) / GunKitStepsPerSecond + 1;
    return s < 1 ? 1 : static_cast<u32>(s);
}

GunCourseStatus GunCourseStatusCountdown(u32 courseMode, bool pilotInMatch, bool leagueReport, u64 startStep, u64 now,
                                         const char16_t* startConditionText)
{
    GunCourseStatus c;
    c.title = leagueReport ? u"Open Match" : u"Open Match (unrated)";
    const u32 s = GunCountdownSeconds(startStep, now);
    if (courseMode == GunCourseAnnounced) {
        const std::u16string condition = startConditionText ? startConditionText : u"";
        c.line3 = (pilotInMatch ? u"Select LEAVE to leave this match. " : u"Select JOIN to join this match. ") + condition;
    }
    // For a joined pilot the last seconds replace the title, unrated note included: s of 1 gives
    // SET!, 2 to 9 READY!; from 10 up the title stays.
    if (pilotInMatch && courseMode == GunCourseLaunched) {
        if (s < 2)
            c.title = u"SET!";
        else if (s < 10)
            c.title = u"READY!";
        else
            c.line3 = u"Prepare to be teleported to start.";
    }
    c.line2 = u"starting in " + Number(s) + u" secs.";
    return c;
}

std::u16string GunLeaderboardHeadline(u32 courseMode, bool lastMatchRanked, bool courseSetUp)
{
    switch (courseMode) {
    case GunCourseWaiting: return u"RECENT TOP SCORES";
    case GunCourseAnnounced: return u"MATCH STARTING SOON!";
    case GunCourseLaunched: return u"MATCH STARTING!";
    case GunCoursePlaying:
    case GunCourseFinished: return u"MATCH IN PROGRESS!";
    default:
        if (lastMatchRanked)
            return u"FINAL RESULTS!";
        return courseSetUp ? u"NO MATCH RESULTS" : u"COURSE NOT SET UP";
    }
}

std::array<std::u16string, 26> GunLeaderboardCells(const GunBoardInput& in)
{
    std::array<std::u16string, 26> cells;
    cells[0] = in.zoneName.empty() ? u"GunCourse" : in.zoneName;
    cells[1] = GunLeaderboardHeadline(in.courseMode, in.lastMatchRanked, in.courseSetUp);
    const bool highScores = in.courseMode == GunCourseWaiting;
    // Picks the modes that reach the default branch of GunLeaderboardHeadline; a mode given its
    // own headline there must be excluded here too.
    const bool final = in.courseMode != GunCourseWaiting && in.courseMode != GunCourseAnnounced &&
                       in.courseMode != GunCourseLaunched && in.courseMode != GunCoursePlaying &&
                       in.courseMode != GunCourseFinished && in.lastMatchRanked;
    const char16_t* const scoreHeaders[4] = {u"", u"Name", u"Score", u""};
    const char16_t* const finalHeaders[4] = {u"", u"Name", u"Score", u"Rating"};
    const char16_t* const matchHeaders[4] = {u"Place", u"Name", u"Score", u"Rating"};
    const char16_t* const* headers = highScores ? scoreHeaders : final ? finalHeaders : matchHeaders;
    for (u32 i = 0; i < 4; ++i)
        cells[2 + i] = headers[i];
    // The five places are written even where no row exists, and rows past the fifth are dropped.
    // Each column is a run of five cells, so i = 2 fills 8, 13, 18 and 23.
    for (u32 i = 0; i < 5; ++i) {
        cells[6 + i] = Number(i + 1) + GunOrdinalSuffix(i + 1);
        if (i >= in.rows.size())
            continue;
        const GunBoardRow& row = in.rows[i];
        cells[11 + i] = row.name;
        cells[16 + i] = Number(row.score);
        if (!highScores && row.rating != 0)
            cells[21 + i] = Number(row.rating);
    }
    return cells;
}
