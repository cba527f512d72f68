/*
 * Applies the race rules to data the caller owns: pole positions, gate passages, the standing and
 * the record lists. Nothing is kept between calls, so the caller stores the changed racers,
 * positions and lists. Empty entries are marked by value: 255 in the positions, 0 for a time or a
 * list entry's doid. Times are capped before they are compared or stored, so very long ones tie at
 * 65535.
 */
#include "RaceGameLogic/RaceRules.h"

#include <algorithm>

const char* RaceOrdinalSuffix(u32 n)
{
    // The last two digits decide first: 11 and 112 take "th", while 21 takes "st".
    if (n % 100 >= 10 && n % 100 <= 19)
        return "th";
    switch (n % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
    }
}

u32 RaceRacersInRace(const u32 (&pos)[RaceKitPositions])
{
    return static_cast<u32>(std::count_if(pos, pos + RaceKitPositions, [](u32 p) { return p != RaceKitNone; }));
}

RacePositionAdd RaceAddToPositions(u32 (&pos)[RaceKitPositions], u32 playerId, u32 racersInForce)
{
    RacePositionAdd add;
    // Looking for the player before checking for room lets a racer already placed get the index
    // back even when the race is full.
    for (u32 i = 0; i < RaceKitPositions; ++i) {
        if (pos[i] == playerId) {
            add.index = static_cast<int>(i);
            add.already = true;
            return add;
        }
    }
    if (RaceRacersInRace(pos) >= std::min(racersInForce, RaceKitPositions))
        return add;
    for (u32 i = 0; i < RaceKitPositions; ++i) {
        if (pos[i] == RaceKitNone) {
            pos[i] = playerId;
            add.index = static_cast<int>(i);
            break;
        }
    }
    return add;
}

int RaceRemoveFromPositions(u32 (&pos)[RaceKitPositions], u32 playerId)
{
    for (u32 i = 0; i < RaceKitPositions; ++i) {
        if (pos[i] != playerId)
            continue;
        // Later racers move up one place, keeping their order: 144, 146, 148 without 146 becomes
        // 144, 148. For the last index the copied range is empty.
        std::copy(pos + i + 1, pos + RaceKitPositions, pos + i);
        pos[RaceKitPositions - 1] = RaceKitNone;
        return static_cast<int>(i);
    }
    return -1;
}

bool RaceSortPositions(std::vector<RacePoleRacer>* positions, u32 method, bool reverse, bool withLeague)
{
    if (method > 3)
        return false;
    constexpr u64 AllOnes = ~0ull;
    auto joined = [](const RacePoleRacer& r) { return r.joinStep == 0 ? AllOnes : r.joinStep; };
    // Listed racers get keys 0 to 9 and the others 10 plus their join step, so the two groups
    // never mix: place 3 gives 3, a join at step 500 gives 510.
    auto listed = [](int place, u64 joinStep) { return place >= 0 ? static_cast<u64>(place) : 10 + joinStep; };
    const bool highestFirst = (method == 0) != reverse;
    auto key = [&](const RacePoleRacer& r) -> u64 {
        switch (method) {
        case 0: return withLeague ? (r.rating == 0 ? 1 : r.rating) : joined(r);
        case 1: return listed(r.fastestRacePlace, r.joinStep);
        case 2: return listed(r.fastestLapPlace, r.joinStep);
        default: return joined(r);
        }
    };
    std::sort(positions->begin(), positions->end(), [&](const RacePoleRacer& a, const RacePoleRacer& b) {
        const bool aEmpty = a.playerId == RaceKitNone, bEmpty = b.playerId == RaceKitNone;
        // Empty entries go last whatever the direction, and two empty ones compare equal, as
        // std::sort requires.
        if (aEmpty || bEmpty)
            return !aEmpty && bEmpty;
        const u64 ka = key(a), kb = key(b);
        if (ka != kb)
            return highestFirst ? ka > kb : ka < kb;
        return a.playerId < b.playerId;
    });
    return true;
}

RaceLapOutcome RaceLapPassage(RaceLapRacer* racer, const RaceLapRules& rules, u64 now, bool finish, bool qualifies)
{
    RaceLapOutcome out;
    racer->lapNum += 1;
    out.lastLapStarts = !rules.openTrack && racer->lapNum == rules.laps;
    // On a course with a finish gate, any other passage starts the run afresh at 1, so the finish
    // that follows counts as 2.
    if (rules.finishGate && !finish)
        racer->lapNum = 1;
    out.timed = finish || racer->lapNum > 1;
    u64 lapStart = racer->lapStartStep;
    // The first lap is timed from the start of the race, not from the racer's first passage of the
    // gate.
    if (!rules.openTrack && racer->lapNum == 2 && rules.raceStartStep != 0)
        lapStart = rules.raceStartStep;
    racer->lastLap = static_cast<u32>(now - lapStart);
    racer->lapStartStep = now;
    if (!out.timed)
        return out;
    // A fault keeps just this one timed lap out of the list; it is read before being cleared for
    // the next.
    out.enterFastestLaps = qualifies && !racer->vehicleFault;
    racer->vehicleFault = false;
    const u32 lap = RaceStoredSteps(racer->lastLap);
    if (racer->bestLap == 0 || racer->bestLap > lap)
        racer->bestLap = lap;
    if (!rules.openTrack && (finish || racer->lapNum > rules.laps)) {
        out.finishes = true;
        // Without a finish gate the first passage only opens lap 1, so three laps end at the
        // fourth. Later passages still report finishes, but the exact match keeps them from
        // overwriting the total.
        const u32 finishingLap = rules.finishGate ? 2 : rules.laps + 1;
        if (racer->lapNum == finishingLap) {
            racer->totalRaceSteps = RaceStoredSteps(now - rules.scheduledStart);
            out.finished = true;
        }
    }
    return out;
}

double RaceDistanceToFinish(double toEndOfLap, u32 lapNum, u32 laps, double courseLength)
{
    // This also keeps the unsigned difference below from wrapping. In lap 1 of 3, with 200 left
    // and a course of 1000, the result is 2200.
    if (lapNum > laps)
        return 0;
    return toEndOfLap + static_cast<double>(laps - lapNum) * courseLength;
}

std::vector<RaceStandingEntry> RaceStanding(std::vector<RaceStandingEntry> ranked)
{
    std::sort(ranked.begin(), ranked.end(), [](const RaceStandingEntry& a, const RaceStandingEntry& b) {
        const bool aDone = a.totalRaceSteps != 0, bDone = b.totalRaceSteps != 0;
        if (aDone != bDone)
            return aDone;
        if (aDone && a.totalRaceSteps != b.totalRaceSteps)
            return a.totalRaceSteps < b.totalRaceSteps;
        if (!aDone && a.distanceToFinish != b.distanceToFinish)
            return a.distanceToFinish < b.distanceToFinish;
        return a.playerId < b.playerId;
    });
    return ranked;
}

int RaceInsertTopTen(RaceKitTopTenList* list, u64 doid, u64 steps)
{
    const u32 stored = RaceStoredSteps(steps);
    RaceKitTimeEntry* entries = list->entries;
    int place = -1;
    for (u32 i = 0; i < RaceKitTopTen; ++i) {
        // The strict comparison places a new time behind an equal one already listed.
        if (entries[i].doid == 0 || entries[i].steps > stored) {
            place = static_cast<int>(i);
            break;
        }
    }
    if (place < 0)
        return -1;
    for (int i = 0; i < place; ++i) {
        if (entries[i].doid == doid)
            return -1;
    }
    // A doid appears once: its slower entry is overwritten by the shift, otherwise the last entry
    // drops out. Moving from index 5 to 2 shifts 2 to 4 down by one.
    int old = RaceKitTopTen - 1;
    for (int i = place; i < static_cast<int>(RaceKitTopTen); ++i) {
        if (entries[i].doid == doid) {
            old = i;
            break;
        }
    }
    for (int i = old; i > place; --i)
        entries[i] = entries[i - 1];
    entries[place] = {doid, stored};
    return place;
}

int RaceInsertPersonalBest(u32 (&best)[5], u32 steps)
{
    for (int i = 0; i < 5; ++i) {
        // Adding 920 to 900, 950, 0, 0, 0 gives 900, 920, 950, 0, 0 and returns 1.
        if (best[i] == 0 || best[i] > steps) {
            for (int k = 4; k > i; --k)
                best[k] = best[k - 1];
            best[i] = steps;
            return i;
        }
    }
    return -1;
}
