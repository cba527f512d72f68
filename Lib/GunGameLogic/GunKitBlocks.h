// The gun kit's shared state: the five blocks the source of truth sends to every copy, as plain
// records laid out field by field in the order of their format strings (32-bit integers, 64-bit
// integers and doubles, each 64-bit field aligned to 8 bytes), with their defaults. The marshaller
// rounds a record's size up to 8 bytes, so each record is 8-aligned to span that much.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

extern const WChar* const GunKitConfigFormat;
extern const WChar* const GunKitRuntimeFormat;
extern const WChar* const GunKitHistoryFormat;
extern const WChar* const GunKitRecordFormat;
extern const WChar* const GunKitScoresFormat;
extern const WChar* const GunKitPieceFormat;

constexpr u32 GunKitParticipants = 55;
constexpr u32 GunKitPositions = 10;
constexpr u32 GunKitTeams = 8;       // team numbers 0..7, 0 is no team
constexpr u32 GunKitGoalZones = 32;  // goal zones and spawn pads the course scan keeps
constexpr u32 GunKitHistoryEntries = 10;
constexpr u8 GunKitEmptyPosition = 255;
constexpr u32 GunKitStepsPerSecond = 30;
constexpr u32 GunKitStepsPerMinute = 1800;
constexpr s32 GunKitLowestScore = -10000;
constexpr s32 GunKitHighestScore = 55535;
constexpr u32 GunKitHighestRating = 8191;

struct alignas(8) GunKitConfig
{
    u32 mode = 0;  // 0 not chosen, 1 operator matches, 2 arcade matches
    u32 maxPlayers = 10;
    u32 numTeams = 0;
    u32 matchMinutes = 15;
    u32 startingHP = 10;
    u32 pointsPerHit = 2;
    u32 pointsPerKill = 10;
    u32 penaltyPerHit = 1;
    u32 penaltyPerFrag = 0;
    u32 penaltyPerDeath = 10;
    u32 survivorPoints = 0;
    u32 respawn = 1;
    u32 soloGoalZone = 0;
    u32 pickupObjects = 1;
    u32 leagueReport = 1;
    u32 winBonus = 0;
    u32 zoneCaptureBonus = 0;
    u32 zonePointsPerMin = 100;
    u32 debugFlags = 0;
    u32 ruleIndex = 0;
    u32 fragAllowed = 0;
    u32 zoneEnding = 1;
};

struct alignas(8) GunKitRuntime
{
    u32 courseMode = 0;
    // Record ids (144 + 2i) of the avatars in the match, packed to the front; 255 empty.
    u32 pos[GunKitPositions] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    u64 gameStartStep = 0;
    u64 firstFinishStep = 0;
    u64 gameOverStep = 0;
};

struct GunKitHistoryEntry
{
    u64 doid = 0;  // 0: empty
    double score = 0;
};

struct alignas(8) GunKitHistory
{
    GunKitHistoryEntry entries[GunKitHistoryEntries];
};

struct alignas(8) GunKitRecord
{
    u64 doid = 0;
    u64 weaponDoid = 0;
    u64 totalGameSteps = 0;
    u64 joinStep = 0;
    u32 numShotsFired = 0;
    u32 numPlayersHit = 0;
    u32 numTimesHit = 0;
    u32 numFrags = 0;
    u32 numKills = 0;
    u32 numDeaths = 0;
    u32 numSurvivals = 0;
    u32 rating = 0;
    u32 disqualified = 0;
    u32 teamIndex = 0;
    u32 numZoneCaptures = 0;
    u32 isWinner = 0;
    u32 zoneCapPts = 0;
};

struct alignas(8) GunKitScores
{
    u32 score = 10000;  // the match score plus 10000
    u32 hitPoints = 0;
    u32 inGoalZone = 0;
};

struct alignas(8) GunKitPieceBlock
{
    u32 reserved = 0;
};

// Course modes (the runtime's match state).
enum GunCourseMode : u32
{
    GunCourseIdle = 0,
    GunCourseWaiting = 1,
    GunCourseAnnounced = 2,
    GunCourseLaunched = 3,
    GunCoursePlaying = 4,
    GunCourseFinished = 5,
    GunCourseResults = 6,
};

// The stored form of a match score: clamped to -10000..55535, plus 10000.
u32 GunStoredScore(s64 score);
// The match score of a stored score.
inline s32 GunMatchScore(u32 stored)
{
    return static_cast<s32>(stored) - 10000;
}
// A rating as a record carries it: whole, 0..8191.
u32 GunStoredRating(double rating);
