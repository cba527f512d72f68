// The race kit's shared state: the blocks the source of truth sends to every copy, as plain records
// laid out field by field in the order of their format strings (32-bit integers and 64-bit integers,
// each 64-bit field aligned to 8 bytes), with their defaults; and the numbering of the kit's
// components as the race uses it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

extern const WChar* const RaceKitConfigFormat;
extern const WChar* const RaceKitRuntimeFormat;
extern const WChar* const RaceKitPieceFormat;
extern const WChar* const RaceKitPlayerFormat;
extern const WChar* const RaceKitTargetGateFormat;
extern const WChar* const RaceKitResultsFormat;  // history 0
extern const WChar* const RaceKitTopTenFormat;   // histories 1 and 2

// The format string of history i: 0 results, 1 fastest laps, 2 fastest races, otherwise empty.
const WChar* RaceKitHistoryFormat(u32 index);

constexpr u32 RaceKitSlots = 111;  // racer slots and piece entries
// Racer slots 0..54 carry blocks: slot 55's target gate id would be 255, the id of no component.
constexpr u32 RaceKitBlockSlots = 55;
constexpr u32 RaceKitPositions = 8;  // pole positions
constexpr u32 RaceKitTopTen = 10;
constexpr u32 RaceKitMaxCourseGates = 126;
constexpr u8 RaceKitNone = 255;  // no component
constexpr u8 RaceKitFirstPiece = 16;
constexpr u8 RaceKitLastPiece = 126;
constexpr u8 RaceKitFirstPlayer = 144;
constexpr u32 RaceKitStepsPerSecond = 30;
constexpr u32 RaceKitHighestSteps = 65535;
constexpr u32 RaceKitHighestRating = 8191;

struct alignas(8) RaceKitConfig
{
    u32 mode = 0;  // 0 none, 1 operator mode, 2 arcade mode
    u32 attModeNumLaps = 3;
    u32 attModeMaxRacers = 8;
    u32 opModeNumLaps = 3;
    u32 opModeMaxRacers = 8;
    u32 racerSortMethod = 0;
    u32 racerSortReverse = 0;
    u32 pickupObjects = 1;
    u32 leagueReport = 1;
    u32 courseLength = 0;
    u32 vehiclesAllowed[6] = {0, 7, 7, 7, 7, 7};
};

struct alignas(8) RaceKitRuntime
{
    u32 courseMode = 0;
    u32 lastGate = 255;
    u32 pos[RaceKitPositions] = {255, 255, 255, 255, 255, 255, 255, 255};
    u64 raceStartStep = 0;
    u64 firstFinishStep = 0;
    u64 raceOverStep = 0;
};

struct alignas(8) RaceKitPieceBlock
{
    u32 nextGate = 255;
};

struct alignas(8) RaceKitPlayer
{
    u64 doid = 0;
    u64 vehicleDoid = 0;
    u64 lapStartStep = 0;
    u32 totalRaceSteps = 0;
    u32 lapNum = 0;
    u32 rating = 0;
    u32 disqualified = 0;
    u64 joinStep = 0;
};

struct alignas(8) RaceKitTargetGate
{
    u32 targetGate = 255;
};

struct RaceKitTimeEntry
{
    u64 doid = 0;  // 0: empty
    u32 steps = 0;
};

struct alignas(8) RaceKitResults
{
    RaceKitTimeEntry entries[RaceKitPositions];
    u64 raceid = 0;
};

struct alignas(8) RaceKitTopTenList
{
    RaceKitTimeEntry entries[RaceKitTopTen];
};

// Race states (the runtime's courseMode).
enum RaceState : u32
{
    RaceClosed = 0,
    RaceRecording = 1,
    RaceOpen = 2,
    RaceAnnounced = 3,
    RaceLaunched = 4,
    RaceRacing = 5,
    RaceFinishing = 6,
    RaceOver = 7,
};

// Laps and racers in force for a configuration: the mode's own settings, one lap and eight racers
// without a mode; never more racers than pole positions.
u32 RaceLapsInForce(const RaceKitConfig& config);
u32 RaceRacersInForce(const RaceKitConfig& config);

// The player id of racer slot s (144 + 2s) and its target gate id (145 + 2s); 255 for a slot that
// cannot carry blocks.
u8 RacePlayerId(u32 slot);
u8 RaceTargetGateId(u32 slot);
// The slot of a player or target gate id; -1 for an id that is no player.
int RaceSlotOfId(u32 id);

// Steps and ratings as the blocks carry them: capped at 65535 and 8191.
u32 RaceStoredSteps(u64 steps);
u32 RaceStoredRating(double rating);
