// The gun match's rules as plain functions over plain values, so that every copy of a kit computes
// them alike: the score formula, the player and team rankings, the winning team left standing,
// the start conditions, the spawn list and its shuffle, the high-score table, the zone-capture
// share and the rank suffixes.
#pragma once

#include "GunGameLogic/GunKitBlocks.h"

#include <string>
#include <vector>

// What the score of one avatar is made of.
struct GunScoreInputs
{
    u64 zoneTimePoints = 0;  // steps in zone x zone weight, finished stays
    u64 openStayPoints = 0;  // the same for the stays still open
    u32 isWinner = 0;
    u32 numSurvivals = 0;
    u32 numDeaths = 0;
    u32 numFrags = 0;
    u32 numTimesHit = 0;
    u32 numKills = 0;
    u32 numPlayersHit = 0;
    u32 zoneCapPts = 0;
};

// The match score, clamped to -10000..55535. The zone term is divided unsigned by 100 first and
// then signed by 1800 (steps per minute).
s32 GunScore(const GunKitConfig& config, const GunScoreInputs& in);

// Whether the avatar counts as having scored (any hit, knock-out or capture bonus).
bool GunHasScored(const GunKitRecord& record);

constexpr s64 GunSurvivorBonus = 1000000;
constexpr s64 GunWinningTeamBonus = 250000;

struct GunRankEntry
{
    u8 participant = 0;  // participant index
    s32 score = 0;
    bool survivor = false;  // respawn off and hit points left
};

// The participant indexes sorted by key (score, plus 1000000 for a survivor), highest first; equal
// keys keep the order of their participant indexes.
std::vector<u8> GunRankPlayers(const std::vector<GunRankEntry>& entries);

struct GunTeamEntry
{
    u8 team = 0;
    s64 score = 0;
};

// The teams sorted by key (score sum, plus 250000 for the winning team), highest first; equal keys
// keep the order of their team numbers.
std::vector<u8> GunRankTeams(const std::vector<GunTeamEntry>& teams, u8 winningTeam);

// The winning team after a ranking: the current one when set; else, when fewer teams than numTeams
// still have an avatar in play, the lowest-numbered team that has one (0 when none).
// teamsInPlay[t] says whether team t (1..7) still has an avatar with the in-match flag.
u8 GunWinningTeamLeft(u8 winningTeam, u32 numTeams, const bool (&teamsInPlay)[GunKitTeams]);

// Start conditions: 0 ready, 1 not enough players, 2 a team without players, 3 too few blue
// players, 4 too few green players. teams lists the team of every avatar in the match.
enum GunStartCondition : u32
{
    GunStartReady = 0,
    GunStartNeedPlayers = 1,
    GunStartNeedTeams = 2,
    GunStartNeedBlue = 3,
    GunStartNeedGreen = 4,
};
GunStartCondition GunCheckStart(u32 numTeams, const std::vector<u32>& teams);

struct GunSpawnPoint
{
    u8 pad = 255;  // piece id of the spawn pad
    u8 slot = 0;   // 0..9: anchor "RaceStart<slot + 1>"
    u8 team = 0;
    bool operator==(const GunSpawnPoint&) const = default;
};

// Shuffles the spawn list (count main entries followed by extras tail entries) with the linear
// congruential generator x := x * 1664525 + 1013904223 seeded with the start step.
void GunShuffleSpawns(std::vector<GunSpawnPoint>* list, u32 extras, u64 seed);

// The next spawn point for a team from its cursor (advanced past it): the next entry, cyclically,
// of that team, or any entry for team 0. -1 when none fits.
int GunNextSpawn(const std::vector<GunSpawnPoint>& list, u8 team, u32* cursor);

// Inserts a score into the high-score table (sorted highest first); false when nothing changed.
bool GunInsertHighScore(GunKitHistory* table, u64 doid, s64 score);

// Each inside avatar's share of a zone-capture bonus.
u32 GunCaptureShare(u32 bonus, u32 inside);

// The zone permission opinion on an action asked by an avatar: 0 refuses, -1 is no opinion.
// inMatch: the avatar holds a place in the match; outOfHits: it has no hit points left and there
// is no respawn; carriesOther: it carries an object that is not a kit vehicle.
struct GunPermissionAsker
{
    bool inMatch = false;
    bool outOfHits = false;
    bool carriesOther = false;
};
int GunZonePermission(u32 courseMode, const char16_t* action, const GunPermissionAsker& asker);

// "st", "nd", "rd" or "th".
const char16_t* GunOrdinalSuffix(u32 n);

// The team table.
const char16_t* GunTeamName(u32 team);
u32 GunTeamColour(u32 team);  // 0xRRGGBB

// The texts that describe a match.
struct GunRulesText
{
    std::u16string title;
    std::u16string body;
};
// ruleName: the rule set's name (null for "Custom Rules"); hasGoalZones: the course has some.
GunRulesText GunMatchRulesText(const GunKitConfig& config, const char16_t* ruleName, bool hasGoalZones);
// The stats of one player; teamScores[t] are the team sums.
std::u16string GunMatchStatsText(const GunKitConfig& config, const GunKitRecord& record, s32 ownScore,
                                 const s64 (&teamScores)[GunKitTeams]);
// The short text of a start condition for the Course Status HUD.
const char16_t* GunStartConditionText(GunStartCondition condition);
