// The match rules as plain functions: expected values worked out by hand from the rules.
#include "GunGameLogic/GunGameRules.h"

#include "NarrowText.h"

#include <gtest/gtest.h>

namespace {

// Each row lists the inputs in field order: finished and open zone time, wins, survivals, deaths,
// frags, hits taken, knock-outs, hits and capture points. Zone time is steps times weight, so one
// minute at weight 100 is 1800 x 100 = 180000.
TEST(GunScore, EveryTermAndTheClamps)
{
    GunKitConfig defaults;
    GunKitConfig all;
    all.winBonus = 50;
    all.survivorPoints = 3;
    all.penaltyPerDeath = 10;
    all.penaltyPerFrag = 5;
    all.penaltyPerHit = 1;
    all.pointsPerKill = 10;
    all.pointsPerHit = 2;
    GunKitConfig slowZones;
    // At 33 points per minute, 180000 gives 33, which shows that the rate is applied separately
    // from the zone's weight.
    slowZones.zonePointsPerMin = 33;
    // Zone points are time x rate / 180000: 179999 x 100 / 180000 is just under 100 and is cut to
    // 99. In the overflow row 30000000 x 100 is 3000000000, more than a signed 32-bit value holds,
    // and must still give 16666. The limits of -10000 and 55535 become 0 and 65535 once 10000 is
    // added, exactly the range of 16 bits.
    const struct
    {
        const char* name;
        const GunKitConfig& config;
        GunScoreInputs in;
        s32 score;
    } cases[] = {
        {"nothing", defaults, {}, 0},
        {"one minute alone in a zone of weight 100", defaults, {180000, 0}, 100},
        {"finished and open stays add up", defaults, {90000, 90000}, 100},
        {"zone minutes truncate", defaults, {179999, 0}, 99},
        {"zone rate 33", slowZones, {180000, 0}, 33},
        {"a product past 31 bits stays positive", defaults, {30000000, 0}, 16666},
        {"every term: 50 + 6 - 10 - 5 - 4 + 30 + 12 + 20", all, {0, 0, 1, 2, 1, 1, 4, 3, 6, 20}, 99},
        {"default weights: 2 hits, 1 kill, 3 hits taken, 1 KO", defaults, {0, 0, 0, 0, 1, 0, 3, 1, 2, 0}, 1},
        {"clamped low", defaults, {0, 0, 0, 0, 2000, 0, 0, 0, 0, 0}, -10000},
        {"clamped high", defaults, {0, 0, 0, 0, 0, 0, 0, 0, 0, 65535}, 55535},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GunScore(c.config, c.in), c.score) << c.name;
}

// Scoring takes contact with the match: shots that hit nobody and survivals alone do not count,
// while being hit does.
TEST(GunScore, ScoringMeansAnyHitKnockOutOrCapture)
{
    GunKitRecord r;
    EXPECT_FALSE(GunHasScored(r));
    r.numShotsFired = 5;
    r.numSurvivals = 2;
    EXPECT_FALSE(GunHasScored(r));
    // Member pointers let one loop try the fields one at a time.
    u32 GunKitRecord::*counted[] = {&GunKitRecord::numPlayersHit, &GunKitRecord::numKills, &GunKitRecord::numTimesHit,
                                    &GunKitRecord::numFrags,      &GunKitRecord::numDeaths, &GunKitRecord::zoneCapPts};
    for (auto field : counted) {
        // A fresh record for each round, so that one field alone has to give the answer.
        GunKitRecord one;
        one.*field = 1;
        EXPECT_TRUE(GunHasScored(one));
    }
}

// Each entry is an index, a score and whether the player survived. Survival outranks any score,
// then the higher score wins, then the lower index.
TEST(GunRanking, SurvivorsAboveTheKnockedOutAndTiesByIndex)
{
    // In the first row, player 3 leads with -10000 because he survived, and players 0 and 2, both
    // at 50, follow in index order. The second row is given as 5, 2 and must come out as 2, 5, so
    // ties do not keep the input order.
    const struct
    {
        std::vector<GunRankEntry> entries;
        std::vector<u8> order;
    } cases[] = {
        {{{0, 50, false}, {1, 70, false}, {2, 50, false}, {3, -10000, true}}, {3, 1, 0, 2}},
        {{{5, 10, false}, {2, 10, false}}, {2, 5}},
        {{{9, 999999, false}, {4, 0, true}}, {4, 9}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GunRankPlayers(c.entries), c.order);
}

// The second argument of GunRankTeams names the winning team, with 0 for none; that team is ranked
// first whatever the scores.
TEST(GunRanking, TeamsByScoreWithTheWinnersBonus)
{
    EXPECT_EQ(GunRankTeams({{1, 100}, {2, 150}}, 0), (std::vector<u8>{2, 1}));
    EXPECT_EQ(GunRankTeams({{1, 100}, {2, 150}}, 1), (std::vector<u8>{1, 2}));
    // Even a gap of 250000 points does not put another team above the winner.
    EXPECT_EQ(GunRankTeams({{1, -100000}, {2, 150000}}, 1), (std::vector<u8>{1, 2}));
    // Equal scores fall back to the lower team number, not to the order given.
    EXPECT_EQ(GunRankTeams({{2, 100}, {1, 100}}, 0), (std::vector<u8>{1, 2}));

    // These arrays are indexed by team number, so element 0 stands for players without a team and
    // stays false.
    const bool onlyBlue[GunKitTeams] = {false, true};
    const bool both[GunKitTeams] = {false, true, true};
    const bool onlyGreen[GunKitTeams] = {false, false, true};
    const bool none[GunKitTeams] = {};
    EXPECT_EQ(GunWinningTeamLeft(0, 2, onlyBlue), 1);
    EXPECT_EQ(GunWinningTeamLeft(0, 2, onlyGreen), 2);
    // Two teams still standing means there is no winner yet.
    EXPECT_EQ(GunWinningTeamLeft(0, 2, both), 0);
    // A winner already known is kept, although only the other team is left here.
    EXPECT_EQ(GunWinningTeamLeft(2, 2, onlyBlue), 2);
    // Nobody left gives no winner either.
    EXPECT_EQ(GunWinningTeamLeft(0, 2, none), 0);
}

// Covers play without teams, which needs two players, and with teams, where each side needs
// players and the sides must be nearly even.
TEST(GunStart, ConditionsAndTheirTexts)
{
    // Each row gives the number of teams and the team of each player. A lead of one is accepted,
    // as in {2, 2, 1}, but 3 against 1 asks for more players on the smaller side. An empty side,
    // as in {1, 1} or a third team without players, gives the general need for teams instead. One
    // team with three players of team 0 starts like a match without teams.
    const struct
    {
        u32 numTeams;
        std::vector<u32> teams;
        GunStartCondition result;
    } cases[] = {
        {0, {0}, GunStartNeedPlayers},       {0, {}, GunStartNeedPlayers},      {0, {0, 0}, GunStartReady},
        {1, {0, 0, 0}, GunStartReady},       {2, {1, 1, 1, 2}, GunStartNeedGreen}, {2, {1, 2, 2, 2}, GunStartNeedBlue},
        {2, {1}, GunStartNeedTeams},         {2, {1, 1}, GunStartNeedTeams},    {2, {2, 2, 1}, GunStartReady},
        {2, {1, 2}, GunStartReady},          {3, {1, 2}, GunStartNeedTeams},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GunCheckStart(c.numTeams, c.teams), c.result) << c.numTeams << " teams, " << c.teams.size();
    EXPECT_EQ(std::u16string(GunStartConditionText(GunStartNeedGreen)), u"Need more Green Team players");
    EXPECT_EQ(std::u16string(GunStartConditionText(GunStartReady)), u"Ready to start match");
}

// A spawn point is pad, slot and team, with team 0 for points that belong to none.
TEST(GunSpawns, ShuffleFollowsTheGeneratorAndCursorsPickByTeam)
{
    // Expected orders from a Python transcription of the generator and the swap passes.
    std::vector<GunSpawnPoint> list = {{16, 0, 1}, {16, 1, 1}, {17, 0, 2}, {18, 0, 0}, {19, 0, 0}, {18, 0, 0}, {19, 0, 0}};
    // The last argument seeds the generator, so the same list, team count and seed must give this
    // exact order. A change to the generator or to the number of draws shows up here.
    GunShuffleSpawns(&list, 2, 1000);
    const std::vector<GunSpawnPoint> shuffled = {{16, 1, 1}, {18, 0, 0}, {16, 0, 1}, {19, 0, 0},
                                                 {17, 0, 2}, {18, 0, 0}, {19, 0, 0}};
    EXPECT_EQ(list, shuffled);
    std::vector<GunSpawnPoint> small = {{16, 0, 1}, {16, 1, 1}, {17, 0, 2}};
    // The same shuffle with no teams and another seed, on a list that still has team points in it.
    GunShuffleSpawns(&small, 0, 77);
    EXPECT_EQ(small, (std::vector<GunSpawnPoint>{{17, 0, 2}, {16, 0, 1}, {16, 1, 1}}));

    // The caller owns the cursors and keeps one per team, so picks for one team do not move
    // another's place in the list.
    u32 blue = 0, green = 0, any = 0;
    EXPECT_EQ(GunNextSpawn(shuffled, 1, &blue), 0);
    // Blue points sit at positions 0 and 2; the entry between them has team 0 and is passed over.
    EXPECT_EQ(GunNextSpawn(shuffled, 1, &blue), 2);
    EXPECT_EQ(GunNextSpawn(shuffled, 1, &blue), 0);  // cyclic
    EXPECT_EQ(GunNextSpawn(shuffled, 2, &green), 4);
    // With a single green point the cursor goes all the way round and returns to it.
    EXPECT_EQ(GunNextSpawn(shuffled, 2, &green), 4);
    EXPECT_EQ(GunNextSpawn(shuffled, 0, &any), 0);
    // Asked for team 0, the entries come in list order whatever their team, so position 1 follows
    // 0.
    EXPECT_EQ(GunNextSpawn(shuffled, 0, &any), 1);
    u32 none = 0;
    // A team without any point ends the search with -1 instead of looping, and so does an empty
    // list.
    EXPECT_EQ(GunNextSpawn(shuffled, 5, &none), -1);
    EXPECT_EQ(GunNextSpawn({}, 0, &none), -1);
}

// Fills from the front and leaves the remaining entries at their defaults. There is no bounds
// test, so a list must not exceed GunKitHistoryEntries.
GunKitHistory Table(std::initializer_list<GunKitHistoryEntry> entries)
{
    GunKitHistory h;
    int i = 0;
    for (const GunKitHistoryEntry& e : entries)
        h.entries[i++] = e;
    return h;
}

// Compares the whole table including the unused tail, so an old entry left behind after a move is
// caught too.
void ExpectTable(const GunKitHistory& h, std::initializer_list<GunKitHistoryEntry> entries)
{
    const GunKitHistory want = Table(entries);
    for (u32 i = 0; i < GunKitHistoryEntries; ++i) {
        EXPECT_EQ(h.entries[i].doid, want.entries[i].doid) << i;
        EXPECT_EQ(h.entries[i].score, want.entries[i].score) << i;
    }
}

// A player has at most one entry, his best. The return value tells whether the table changed.
TEST(GunHighScores, InsertionCases)
{
    const u64 A = 1, B = 2, C = 3, D = 4;
    GunKitHistory h;
    EXPECT_TRUE(GunInsertHighScore(&h, A, 100));
    ExpectTable(h, {{A, 100}});

    h = Table({{A, 300}, {B, 200}, {C, 100}});
    // 150 belongs between 200 and 100, so D takes third place and C moves down.
    EXPECT_TRUE(GunInsertHighScore(&h, D, 150));
    ExpectTable(h, {{A, 300}, {B, 200}, {D, 150}, {C, 100}});

    h = Table({{A, 300}, {B, 200}, {C, 100}});
    EXPECT_TRUE(GunInsertHighScore(&h, C, 250));  // moves up, old entry gone
    ExpectTable(h, {{A, 300}, {C, 250}, {B, 200}});

    h = Table({{A, 300}, {B, 200}, {C, 100}});
    // A refused score must leave the table exactly as it was.
    EXPECT_FALSE(GunInsertHighScore(&h, B, 150));  // worse than his own entry
    ExpectTable(h, {{A, 300}, {B, 200}, {C, 100}});

    h = Table({{A, 100}});
    EXPECT_TRUE(GunInsertHighScore(&h, B, 100));  // an equal score goes below
    ExpectTable(h, {{A, 100}, {B, 100}});

    // Ten players, 100 to 109, with scores falling from 1000 to 100 in steps of 100.
    GunKitHistory full;
    for (u32 i = 0; i < 10; ++i)
        full.entries[i] = {100 + i, 1000.0 - 100 * i};
    GunKitHistory low = full;
    // 50 is below the lowest score of 100, so a full table refuses it.
    EXPECT_FALSE(GunInsertHighScore(&low, 999, 50));
    GunKitHistory mid = full;
    // 550 lies between 600 at index 4 and 500 at index 5, so the new entry lands at 5 and pushes
    // the rest down by one.
    EXPECT_TRUE(GunInsertHighScore(&mid, 999, 550));
    EXPECT_EQ(mid.entries[5].doid, 999u);
    EXPECT_EQ(mid.entries[6].doid, 105u);
    EXPECT_EQ(mid.entries[9].doid, 108u);  // 109 (100 points) fell off

    GunKitHistory top;
    EXPECT_TRUE(GunInsertHighScore(&top, A, 70000));
    // The table applies the same upper limit as GunScore, so 70000 is stored as 55535.
    EXPECT_EQ(top.entries[0].score, 55535.0);
}

TEST(GunRulesSmall, CaptureShareOrdinalsAndTeams)
{
    EXPECT_EQ(GunCaptureShare(60, 4), 15u);
    // The division drops the remainder: three players get 33 each and the last point is lost.
    EXPECT_EQ(GunCaptureShare(100, 3), 33u);
    // With nobody inside the share is 0, not a division by zero.
    EXPECT_EQ(GunCaptureShare(60, 0), 0u);
    // 11, 12 and 13 take "th" in spite of their last digit, and so does 111, while 21 and 101
    // follow it. This needs a test of the last two digits before the last one.
    const struct
    {
        u32 n;
        const char16_t* suffix;
    } ordinals[] = {{1, u"st"},  {2, u"nd"},  {3, u"rd"},  {4, u"th"},   {11, u"th"},  {12, u"th"},
                    {13, u"th"}, {21, u"st"}, {22, u"nd"}, {101, u"st"}, {111, u"th"}, {0, u"th"}};
    for (const auto& o : ordinals)
        EXPECT_EQ(std::u16string(GunOrdinalSuffix(o.n)), o.suffix) << o.n;
    EXPECT_EQ(std::u16string(GunTeamName(1)), u"Blue Team");
    EXPECT_EQ(std::u16string(GunTeamName(2)), u"Green Team");
    // An index without a team gives an empty text, not null, so the string can be built from it
    // directly.
    EXPECT_EQ(std::u16string(GunTeamName(5)), u"");
    EXPECT_EQ(GunTeamColour(1), 0x8080FFu);
    EXPECT_EQ(GunTeamColour(2), 0x80FF80u);
    EXPECT_EQ(GunTeamColour(0), 0xFFFFFFu);
}

// Parts of the text appear only when their setting is in force, so three configurations are tried:
// the defaults, everything at zero and a full team match.
TEST(GunTexts, MatchRules)
{
    // The defaults supply each number in the first text: 10 players, 10 hit points, 15 minutes and
    // the weights.
    GunKitConfig c;
    GunRulesText t = GunMatchRulesText(c, u"Capture the Rings", true);
    EXPECT_EQ(t.title, u"Capture the Rings\n15 Minute Match");
    EXPECT_EQ(t.body,
              u"Up to 10 players start with 10 HP, respawn when KO'd. Capture all rings ends game.\n"
              u"\nEARN PTS: Per Hit (2)\n                KO by You (10)\n"
              u"LOSE PTS: When Hit (-1)\n                When KO'd (-10)\n"
              u"RING PTS: Per Minute (100)\n");
    // A null name becomes "Custom Rules", whereas an empty name, tried further down, is kept as an
    // empty first line.
    EXPECT_EQ(GunMatchRulesText(c, nullptr, false).title, u"Custom Rules\n15 Minute Match");

    // With every weight at zero the headed sections vanish completely, headings included, and only
    // the opening line is left.
    GunKitConfig zero;
    zero.pointsPerHit = zero.pointsPerKill = zero.penaltyPerHit = zero.penaltyPerDeath = 0;
    zero.zonePointsPerMin = 0;
    zero.respawn = 0;
    // Removes the sentence about capturing all rings from the opening line.
    zero.zoneEnding = 0;
    EXPECT_EQ(GunMatchRulesText(zero, u"", true).body, u"Up to 10 players start with 10 HP, no respawn on KO.\n");
    EXPECT_EQ(GunMatchRulesText(zero, u"", true).title, u"\n15 Minute Match");

    GunKitConfig teams;
    teams.numTeams = 2;
    teams.matchMinutes = 5;
    teams.fragAllowed = 1;
    teams.penaltyPerFrag = 3;
    teams.winBonus = 25;
    // Changes the wording to "Per Minute when alone" and leaves the points the same.
    teams.soloGoalZone = 1;
    teams.zoneCaptureBonus = 40;
    teams.survivorPoints = 1;
    t = GunMatchRulesText(teams, u"Teams", true);
    EXPECT_EQ(t.title, u"Teams\n5 Minute Team Match");
    EXPECT_EQ(t.body,
              u"Up to 10 players start with 10 HP, respawn when KO'd. Capture all rings ends game.\n"
              u"\nEARN PTS: Per Hit (2)\n                KO by You (10)\n                Any KO (1)\n"
              u"LOSE PTS: When Hit (-1)\n                When KO'd (-10)\n"
              u"RING PTS: Per Minute when alone (100)\n                When Captured (40)\n"
              u"TEAM PTS: Can Hit Teammates (-3)\n                Team Win Bonus (25)\n");
    // Without frags the teammates line goes although penaltyPerFrag is still 3, and the heading
    // moves to the next line of the section, the win bonus.
    teams.fragAllowed = 0;
    EXPECT_NE(GunMatchRulesText(teams, u"Teams", false).body.find(u"TEAM PTS: Team Win Bonus (25)\n"),
              std::u16string::npos);
    // The last argument switches the ring section off even though its points are set.
    EXPECT_EQ(GunMatchRulesText(teams, u"Teams", false).body.find(u"RING PTS"), std::u16string::npos);
}

// A full team record first, then an empty one without teams, to show which lines depend on the
// data.
TEST(GunTexts, MatchStats)
{
    GunKitConfig teams;
    teams.numTeams = 2;
    GunKitRecord r;
    // 12 hits in 40 shots make the 30% of the first line.
    r.numShotsFired = 40;
    r.numPlayersHit = 12;
    r.numKills = 3;
    r.numDeaths = 2;
    r.numTimesHit = 7;
    r.numFrags = 1;
    r.numZoneCaptures = 4;
    r.teamIndex = 2;
    // Indexed by team number, with element 0 unused. teamIndex 2 picks the 80 for the line about
    // the player's share.
    const s64 sums[GunKitTeams] = {0, 120, 80};
    EXPECT_EQ(GunMatchStatsText(teams, r, 45, sums),
              u" Accuracy: 30% (12 hits in 40 shots)\n"
              u" Blue Team Score: 120\n Green Team Score: 80\n"
              u" You earned 45 of your team's 80 points\n"
              u" KnockOuts: 3 (Knocked Out: 2)\n"
              u" Times hit: 7\n"
              u" Times you shot teammates: 1\n"
              u" Times your team captured zones: 4\n");
    // Without shots there is no accuracy line, and so no division by zero; the other empty counts
    // are left out too, while no hits taken gets a sentence of its own.
    EXPECT_EQ(GunMatchStatsText(GunKitConfig{}, GunKitRecord{}, 0, sums), u" You were NEVER hit!\n");
}

// An answer of 0 refuses the action and -1 leaves the decision to others; no row expects the rules
// to grant anything.
TEST(GunGameRules, TheZonePermissionOpinionDuringAMatch)
{
    // The flags are in the match, out of hit points and carrying another player. The default asker
    // is someone outside the match.
    const GunPermissionAsker player{true, false, false}, outOfHits{true, true, false}, carrying{true, false, true},
        other{};
    // From launched to finished, riding and dropping are refused to outsiders, while teleports and
    // forcefields are refused to the participants. Carrying needs a participant with hit points
    // who carries nobody yet. Names must match exactly: "objectride" in lower case, an action not
    // covered by the rules and a null name all give -1.
    const struct
    {
        u32 mode;
        const char16_t* action;
        GunPermissionAsker asker;
        int answer;
    } cases[] = {
        // Outside a match (modes 0 to 2 and 6) nothing has an opinion.
        {GunCourseIdle, u"ObjectRide", other, -1},
        {GunCourseAnnounced, u"ObjectDrop", other, -1},
        {GunCourseResults, u"canTeleport", player, -1},
        {GunCourseLaunched, u"ObjectRide", player, -1},
        {GunCourseLaunched, u"ObjectRide", other, 0},
        {GunCoursePlaying, u"ObjectDrop", player, -1},
        {GunCourseFinished, u"ObjectDrop", other, 0},
        {GunCoursePlaying, u"ObjectCarry", player, -1},
        {GunCoursePlaying, u"ObjectCarry", outOfHits, 0},
        {GunCoursePlaying, u"ObjectCarry", carrying, 0},
        {GunCoursePlaying, u"ObjectCarry", other, 0},
        {GunCoursePlaying, u"canTeleport", player, 0},
        {GunCoursePlaying, u"canTeleport", other, -1},
        {GunCourseLaunched, u"ForcefieldAllowed", player, 0},
        {GunCourseLaunched, u"ForcefieldAllowed", other, -1},
        {GunCoursePlaying, u"ObjectPlace", other, -1},
        {GunCoursePlaying, u"objectride", other, -1},
        {GunCoursePlaying, nullptr, other, -1},
    };
    // The failure text prints the mode, the action and the three flags, which identify the row. A
    // null action is replaced by a word, so it is never passed to NarrowText.
    for (const auto& c : cases)
        EXPECT_EQ(GunZonePermission(c.mode, c.action, c.asker), c.answer)
            << c.mode << " " << (c.action != nullptr ? NarrowText(c.action) : "null") << " " << c.asker.inMatch
            << c.asker.outOfHits << c.asker.carriesOther;
}

}  // namespace
