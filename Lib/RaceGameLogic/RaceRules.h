// The race's rules as plain functions over plain records, the same on every copy: pole positions
// (joining, leaving, sorting), lap passages with their times, the standing, the top-ten lists and
// the pilot's personal best times. Ties are broken by the racer's component id, lowest first.
#pragma once

#include "RaceGameLogic/RaceKitBlocks.h"

#include <string>
#include <vector>

// The ordinal suffix of n: "st", "nd", "rd" or "th".
const char* RaceOrdinalSuffix(u32 n);

// The number of pole positions that hold a racer.
u32 RaceRacersInRace(const u32 (&pos)[RaceKitPositions]);

struct RacePositionAdd
{
    int index = -1;        // the position taken or already held; -1 when none was free
    bool already = false;  // the racer held it before
};
// A racer joining takes the first empty position while fewer than racersInForce hold one.
RacePositionAdd RaceAddToPositions(u32 (&pos)[RaceKitPositions], u32 playerId, u32 racersInForce);
// Takes a racer out: the later positions move up, the last becomes empty. Answers its old index.
int RaceRemoveFromPositions(u32 (&pos)[RaceKitPositions], u32 playerId);

// What sorting the pole positions knows about the racer in one.
struct RacePoleRacer
{
    u32 playerId = RaceKitNone;
    u64 joinStep = 0;
    u32 rating = 0;             // from the league, 0 unknown
    int fastestRacePlace = -1;  // place in the fastest race times, -1 when not listed
    int fastestLapPlace = -1;   // place in today's fastest laps, -1 when not listed
};
// Sorts the positions by method 0..3 (other methods leave them); empty positions go last.
// Answers whether the method is one that sorts.
bool RaceSortPositions(std::vector<RacePoleRacer>* positions, u32 method, bool reverse, bool withLeague);

// A racer's lap state.
struct RaceLapRacer
{
    u64 lapStartStep = 0;
    u32 lapNum = 0;
    u32 totalRaceSteps = 0;
    u32 lastLap = 0;
    u32 bestLap = 0;
    bool vehicleFault = false;
};

struct RaceLapRules
{
    u32 laps = 1;             // laps in force
    bool openTrack = false;   // arcade mode's open track rather than a race
    bool finishGate = false;  // a drag course
    u64 raceStartStep = 0;    // the runtime's start ("go") step
    u64 scheduledStart = 0;   // the announced start step
};

struct RaceLapOutcome
{
    bool timed = false;
    bool lastLapStarts = false;
    bool enterFastestLaps = false;  // a timed lap of a qualifying vehicle without a fault in it
    bool finishes = false;          // the race is done for the racer
    bool finished = false;          // its race time was set
};

// A passage of the racer through its target gate when that gate is the start or finish gate.
RaceLapOutcome RaceLapPassage(RaceLapRacer* racer, const RaceLapRules& rules, u64 now, bool finish, bool qualifies);

// Metres left in the race: 0 after the last lap, else the rest of this lap and the laps to come.
double RaceDistanceToFinish(double toEndOfLap, u32 lapNum, u32 laps, double courseLength);

struct RaceStandingEntry
{
    u32 slot = 0;
    u32 playerId = RaceKitNone;
    u32 totalRaceSteps = 0;  // non-zero once finished
    double distanceToFinish = 0;
};
// Finished racers first by race time, then the others by distance to finish; ties by player id.
std::vector<RaceStandingEntry> RaceStanding(std::vector<RaceStandingEntry> ranked);

// Inserts a time into a top-ten list; answers its place, or -1 when it did not enter.
int RaceInsertTopTen(RaceKitTopTenList* list, u64 doid, u64 steps);
// Inserts a time into the five personal best times (0 empty); answers its place or -1.
int RaceInsertPersonalBest(u32 (&best)[5], u32 steps);
