/*
 * Rules and texts of a paint-gun match, written as free functions that keep no state between
 * calls. Each works from the config, records or lists passed in; the only things changed in place
 * are the spawn list, the spawn cursor and the high-score table, through the caller's pointers.
 * The same config values drive both the scoring and the rules text, so a change to one of them has
 * to be followed in the other. Spawn lists are shuffled from a seed and then walked with a cursor,
 * while rankings break ties by index, so equal input gives equal results everywhere.
 */
#include "GunGameLogic/GunGameRules.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

namespace {

std::u16string Number(s64 n)
{
    // The decimal text is only digits and a minus sign, so widening each char to char16_t gives
    // valid UTF-16.
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// A section of the rules text: its heading and the items that have a value, the later ones on lines
// of their own under the first.
class RulesSection
{
public:
    explicit RulesSection(const char16_t* heading) : heading_(heading) {}
    void add(const std::u16string& item)
    {
        // The separator goes in front of every item but the first, so the section never ends in a
        // dangling indent.
        if (!items_.empty())
            items_ += u"\n                ";
        items_ += item;
    }
    std::u16string text() const
    {
        // A section without items yields nothing at all, not even its heading. That lets callers
        // build every section and join them without checks.
        if (items_.empty())
            return {};
        return Fit(heading_ + items_ + u"\n");
    }
    static std::u16string Fit(std::u16string s)
    {
        // The limit counts UTF-16 units and includes the heading and the closing line break.
        if (s.size() > 199)
            s.resize(199);
        return s;
    }

private:
    std::u16string heading_;
    std::u16string items_;
};

}  // namespace

// Sums in signed 64 bits, so penalties can take the score below zero and large products don't wrap
// before the final clamp brings it into the allowed range.
s32 GunScore(const GunKitConfig& config, const GunScoreInputs& in)
{
    // Zone time is multiplied before it is divided, to keep small amounts from vanishing early:
    // 250 at 30 points per minute gives 7500 / 100 = 75, which is then divided by the steps in a
    // minute. A full minute at 100 per step therefore earns exactly zonePointsPerMin. Both
    // divisions drop the remainder.
    const u64 zoneSteps = in.zoneTimePoints + in.openStayPoints;
    const u64 perHundred = zoneSteps * config.zonePointsPerMin / 100u;
    s64 score = static_cast<s64>(perHundred) / static_cast<s64>(GunKitStepsPerMinute);
    score += s64{config.winBonus} * in.isWinner;
    score += s64{config.survivorPoints} * in.numSurvivals;
    score -= s64{config.penaltyPerDeath} * in.numDeaths;
    score -= s64{config.penaltyPerFrag} * in.numFrags;
    score -= s64{config.penaltyPerHit} * in.numTimesHit;
    score += s64{config.pointsPerKill} * in.numKills;
    score += s64{config.pointsPerHit} * in.numPlayersHit;
    score += in.zoneCapPts;
    return static_cast<s32>(std::clamp<s64>(score, GunKitLowestScore, GunKitHighestScore));
}

// Being hit or knocked out counts as much as hitting someone. Shots that hit nobody do not count.
bool GunHasScored(const GunKitRecord& r)
{
    return r.numPlayersHit != 0 || r.numKills != 0 || r.numTimesHit != 0 || r.numFrags != 0 || r.numDeaths != 0 ||
           r.zoneCapPts != 0;
}

std::vector<u8> GunRankPlayers(const std::vector<GunRankEntry>& entries)
{
    // One integer per entry: the ranking score above, the inverted participant index below, so a
    // plain descending sort puts ties by index (the same order on every copy).
    std::vector<s64> keys;
    keys.reserve(entries.size());
    for (const GunRankEntry& e : entries)
        keys.push_back((s64{e.score} + (e.survivor ? GunSurvivorBonus : 0)) * 256 + (255 - e.participant));
    std::sort(keys.begin(), keys.end(), std::greater<s64>());
    std::vector<u8> order(keys.size());
    // The low byte gives the index back even when the score is negative. Score -2 with participant
    // 3 makes -512 + 252 = -260, whose low byte is 252, and 255 - 252 is 3.
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = static_cast<u8>(255 - (keys[i] & 0xFF));
    return order;
}

std::vector<u8> GunRankTeams(const std::vector<GunTeamEntry>& teams, u8 winningTeam)
{
    std::vector<GunTeamEntry> sorted = teams;
    auto key = [&](const GunTeamEntry& t) { return t.score + (t.team == winningTeam ? GunWinningTeamBonus : 0); };
    // Equal scores fall back to the lower team number, because std::sort alone promises no order
    // for equal elements.
    std::sort(sorted.begin(), sorted.end(), [&](const GunTeamEntry& a, const GunTeamEntry& b) {
        const s64 ka = key(a), kb = key(b);
        return ka != kb ? ka > kb : a.team < b.team;
    });
    std::vector<u8> order;
    for (const GunTeamEntry& t : sorted)
        order.push_back(t.team);
    return order;
}

// A winner already decided stands. Otherwise, with two teams, one still in play gives 1 < 2 and
// wins, while both in play or none gives 0, meaning no winner.
u8 GunWinningTeamLeft(u8 winningTeam, u32 numTeams, const bool (&teamsInPlay)[GunKitTeams])
{
    if (winningTeam != 0)
        return winningTeam;
    u32 left = 0;
    u8 lowest = 0;
    for (u8 t = 1; t < GunKitTeams; ++t) {
        if (!teamsInPlay[t])
            continue;
        ++left;
        if (lowest == 0)
            lowest = t;
    }
    return left < numTeams ? lowest : 0;
}

// The checks run from missing teams to uneven teams to too few players, and the first that fails
// is reported. Each element of the list is one player's team number.
GunStartCondition GunCheckStart(u32 numTeams, const std::vector<u32>& teams)
{
    if (numTeams >= 2) {
        u32 perTeam[GunKitTeams] = {};
        // Numbers outside the table are skipped to keep the index in bounds, though those players
        // still count in the total below.
        for (u32 t : teams)
            if (t < GunKitTeams)
                ++perTeam[t];
        u32 withPlayers = 0;
        for (u32 t = 1; t < GunKitTeams; ++t)
            withPlayers += perTeam[t] != 0;
        if (withPlayers < numTeams)
            return GunStartNeedTeams;
        const u32 blue = perTeam[1], green = perTeam[2];
        // A difference of one is accepted: 2 against 1 may start, while 3 blue against 1 green
        // asks for more green players.
        if (blue > green + 1 || green > blue + 1)
            return blue < green ? GunStartNeedBlue : GunStartNeedGreen;
    }
    if (teams.size() < 2)
        return GunStartNeedPlayers;
    return GunStartReady;
}

void GunShuffleSpawns(std::vector<GunSpawnPoint>* list, u32 extras, u64 seed)
{
    // Besides having nothing to shuffle, this keeps the subtraction below from wrapping and the
    // modulo from dividing by zero.
    if (list->size() <= extras)
        return;
    const u64 count = list->size() - extras;
    u64 x = seed;
    // A linear congruential generator with its state in x. The draws must keep their order, since
    // the same seed has to give the same list.
    auto next = [&x]() {
        x = x * 1664525u + 1013904223u;
        return x;
    };
    for (u64 pass = 0; pass < 4 * count; ++pass) {
        const u64 a = next() % count;
        const u64 b = next() % count;
        std::swap((*list)[a], (*list)[b]);
        // The last extras entries are swapped only among themselves, so they stay behind the
        // regular spawns.
        if (extras != 0) {
            const u64 c = count + next() % extras;
            const u64 d = count + next() % extras;
            std::swap((*list)[c], (*list)[d]);
        }
    }
}

// Takes turns through the list, starting at the cursor and wrapping round; team 0 accepts any
// spawn. With teams 1, 2, 1 and the cursor at 1, team 1 gets index 2 and the cursor moves to 0.
// When nothing fits, or the list is empty, it returns -1 and leaves the cursor alone.
int GunNextSpawn(const std::vector<GunSpawnPoint>& list, u8 team, u32* cursor)
{
    const u32 n = static_cast<u32>(list.size());
    for (u32 i = 0; i < n; ++i) {
        const u32 at = (*cursor + i) % n;
        if (team == 0 || list[at].team == team) {
            *cursor = (at + 1) % n;
            return static_cast<int>(at);
        }
    }
    return -1;
}

// Keeps the table sorted from high to low with one entry per doid, where doid 0 marks a free slot.
// Returns false, with the table untouched, when the score earns no place.
bool GunInsertHighScore(GunKitHistory* table, u64 doid, s64 score)
{
    const double value = static_cast<double>(std::clamp<s64>(score, GunKitLowestScore, GunKitHighestScore));
    int place = -1, own = -1;
    for (int i = 0; i < static_cast<int>(GunKitHistoryEntries); ++i) {
        const GunKitHistoryEntry& e = table->entries[i];
        // The comparison is strict, so on a tie the earlier entry stays ahead.
        if (place < 0 && (e.doid == 0 || e.score < value))
            place = i;
        if (own < 0 && e.doid == doid)
            own = i;
    }
    // An own entry above the new place is at least as good as this score, so it is kept.
    if (place < 0 || (own >= 0 && own < place))
        return false;
    // Shifting stops at the player's old entry, which is overwritten; a newcomer pushes out the
    // last one. If A 50, B 40, C 30 and B now scores 60, only A moves down and C stays put.
    const int last = own >= 0 ? own : static_cast<int>(GunKitHistoryEntries) - 1;
    for (int j = last; j > place; --j)
        table->entries[j] = table->entries[j - 1];
    table->entries[place] = {doid, value};
    return true;
}

u32 GunCaptureShare(u32 bonus, u32 inside)
{
    // Whole points only: 100 shared by 3 gives 33 each and the remainder is dropped.
    return inside == 0 ? 0 : bonus / inside;
}

// Returns 0 to refuse an action and -1 for whatever it does not refuse, including unknown actions
// and course modes outside a launched match.
int GunZonePermission(u32 courseMode, const char16_t* action, const GunPermissionAsker& asker)
{
    if (action == nullptr || courseMode < GunCourseLaunched || courseMode > GunCourseFinished)
        return -1;
    const std::u16string_view a(action);
    if (a == u"ObjectRide" || a == u"ObjectDrop")
        return asker.inMatch ? -1 : 0;
    if (a == u"ObjectCarry")
        return !asker.inMatch || asker.outOfHits || asker.carriesOther ? 0 : -1;
    if (a == u"canTeleport" || a == u"ForcefieldAllowed")
        return asker.inMatch ? 0 : -1;
    return -1;
}

const char16_t* GunOrdinalSuffix(u32 n)
{
    // The teens are caught before the last digit is looked at, so 11 and 111 get "th" while 21
    // gets "st".
    if (n % 100 >= 10 && n % 100 <= 19)
        return u"th";
    switch (n % 10) {
    case 1: return u"st";
    case 2: return u"nd";
    case 3: return u"rd";
    default: return u"th";
    }
}

const char16_t* GunTeamName(u32 team)
{
    switch (team) {
    case 0: return u"Null Team";
    case 1: return u"Blue Team";
    case 2: return u"Green Team";
    default: return u"";
    }
}

u32 GunTeamColour(u32 team)
{
    switch (team) {
    case 1: return 0x8080FF;
    case 2: return 0x80FF80;
    default: return 0xFFFFFF;
    }
}

// Items whose value is zero are left out, so the text lists only what this match really scores.
GunRulesText GunMatchRulesText(const GunKitConfig& c, const char16_t* ruleName, bool hasGoalZones)
{
    GunRulesText t;
    t.title = std::u16string(ruleName ? ruleName : u"Custom Rules") + u"\n" + Number(c.matchMinutes) + u" Minute " +
              (c.numTeams >= 2 ? u"Team " : u"") + u"Match";

    const std::u16string players = RulesSection::Fit(
        u"Up to " + Number(c.maxPlayers) + u" players start with " + Number(c.startingHP) + u" HP" +
        (c.respawn ? u", respawn when KO'd" : u", no respawn on KO") +
        (c.zoneEnding ? u". Capture all rings ends game" : u"") + u".\n");

    RulesSection earn(u"\nEARN PTS: ");
    if (c.pointsPerHit)
        earn.add(u"Per Hit (" + Number(c.pointsPerHit) + u")");
    if (c.pointsPerKill)
        earn.add(u"KO by You (" + Number(c.pointsPerKill) + u")");
    if (c.survivorPoints)
        earn.add(u"Any KO (" + Number(c.survivorPoints) + u")");

    RulesSection lose(u"LOSE PTS: ");
    if (c.penaltyPerHit)
        lose.add(u"When Hit (-" + Number(c.penaltyPerHit) + u")");
    if (c.penaltyPerDeath)
        lose.add(u"When KO'd (-" + Number(c.penaltyPerDeath) + u")");

    RulesSection ring(u"RING PTS: ");
    if (hasGoalZones) {
        if (c.zonePointsPerMin)
            ring.add(u"Per Minute" + std::u16string(c.soloGoalZone ? u" when alone" : u"") + u" (" +
                     Number(c.zonePointsPerMin) + u")");
        if (c.zoneCaptureBonus)
            ring.add(u"When Captured (" + Number(c.zoneCaptureBonus) + u")");
    }

    RulesSection team(u"TEAM PTS: ");
    if (c.numTeams >= 2) {
        if (c.fragAllowed)
            team.add(u"Can Hit Teammates" +
                     (c.penaltyPerFrag ? u" (-" + Number(c.penaltyPerFrag) + u")" : std::u16string()));
        if (c.winBonus)
            team.add(u"Team Win Bonus (" + Number(c.winBonus) + u")");
    }
    // Each of the five parts was cut to 199 units on its own, so the body holds at most 995 and a
    // long section cannot crowd out the next.
    t.body = players + earn.text() + lose.text() + ring.text() + team.text();
    return t;
}

std::u16string GunMatchStatsText(const GunKitConfig& c, const GunKitRecord& r, s32 ownScore,
                                 const s64 (&teamScores)[GunKitTeams])
{
    std::u16string s;
    // Without shots there is no accuracy line, which also avoids dividing by zero. The percentage
    // is cut, not rounded: 2 hits in 3 shots show 66%.
    if (r.numShotsFired > 0)
        s += u" Accuracy: " + Number(r.numPlayersHit * 100u / r.numShotsFired) + u"% (" + Number(r.numPlayersHit) +
             u" hits in " + Number(r.numShotsFired) + u" shots)\n";
    if (c.numTeams >= 2) {
        s += u" Blue Team Score: " + Number(teamScores[1]) + u"\n Green Team Score: " + Number(teamScores[2]) + u"\n";
        // A player without a valid team has no team total, so the own score stands in for it.
        const s64 teamSum = r.teamIndex != 0 && r.teamIndex < GunKitTeams ? teamScores[r.teamIndex] : ownScore;
        s += u" You earned " + Number(ownScore) + u" of your team's " + Number(teamSum) + u" points\n";
    }
    if (r.numKills > 0 || r.numDeaths > 0)
        s += u" KnockOuts: " + Number(r.numKills) + u" (Knocked Out: " + Number(r.numDeaths) + u")\n";
    if (r.numTimesHit == 0)
        s += u" You were NEVER hit!\n";
    else
        s += u" Times hit: " + Number(r.numTimesHit) + u"\n";
    if (r.numFrags > 0)
        s += u" Times you shot teammates: " + Number(r.numFrags) + u"\n";
    if (r.numZoneCaptures > 0)
        s += u" Times your team captured zones: " + Number(r.numZoneCaptures) + u"\n";
    return s;
}

const char16_t* GunStartConditionText(GunStartCondition condition)
{
    switch (condition) {
    case GunStartNeedTeams: return u"Need more teams to join.";
    case GunStartNeedBlue: return u"Need more Blue Team players";
    case GunStartNeedGreen: return u"Need more Green Team players";
    case GunStartNeedPlayers: return u"Need more players";
    default: return u"Ready to start match";
    }
}
