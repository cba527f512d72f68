/*
 * Holds the format strings of the kit's blocks and the small conversions between stored values and
 * those the race works with. Each string lists its fields in the order of the matching record, so
 * string and struct have to change together. Lap and racer counts are chosen by the
 * configuration's mode, slots and component ids convert in both directions, and steps and ratings
 * are capped to the ranges the strings give them.
 */
#include "RaceGameLogic/RaceKitBlocks.h"

#include <algorithm>

const WChar* const RaceKitConfigFormat =
    u"%{mode}0,2u%{attModeNumLaps}0,63u%{attModeMaxRacers}0,31u%{opModeNumLaps}0,63u%{opModeMaxRacers}0,31u"
    u"%{racerSortMethod}0,7u%{racerSortReverse}0,1u%{pickupObjects}0,1u%{leagueReport}0,1u"
    u"%{courseLength}0,32767u%{vehiclesAllowed0}0,7u%{vehiclesAllowed1}0,7u%{vehiclesAllowed2}0,7u"
    u"%{vehiclesAllowed3}0,7u%{vehiclesAllowed4}0,7u%{vehiclesAllowed5}0,7u";

const WChar* const RaceKitRuntimeFormat =
    u"%{courseMode}0,15u%{lastGate}0,255u%{pos0}0,255u%{pos1}0,255u%{pos2}0,255u%{pos3}0,255u%{pos4}0,255u"
    u"%{pos5}0,255u%{pos6}0,255u%{pos7}0,255u%{raceStartStep}D%{firstFinishStep}D%{raceOverStep}D";

const WChar* const RaceKitPieceFormat = u"%{nextGate}0,255u";

const WChar* const RaceKitPlayerFormat =
    u"%{doid}D%{vehicleDoid}D%{lapStartStep}D%{totalRaceSteps}0,65535u%{lapNum}0,255u%{rating}0,8191u"
    u"%{disqualified}0,1u%{joinStep}D";

const WChar* const RaceKitTargetGateFormat = u"%{targetGate}0,255u";

const WChar* const RaceKitResultsFormat =
    u"%{doid0}D%{steps0}0,65535u%{doid1}D%{steps1}0,65535u%{doid2}D%{steps2}0,65535u%{doid3}D%{steps3}0,65535u"
    u"%{doid4}D%{steps4}0,65535u%{doid5}D%{steps5}0,65535u%{doid6}D%{steps6}0,65535u%{doid7}D%{steps7}0,65535u"
    u"%{raceid}D";

const WChar* const RaceKitTopTenFormat =
    u"%{doid0}D%{steps0}0,65535u%{doid1}D%{steps1}0,65535u%{doid2}D%{steps2}0,65535u%{doid3}D%{steps3}0,65535u"
    u"%{doid4}D%{steps4}0,65535u%{doid5}D%{steps5}0,65535u%{doid6}D%{steps6}0,65535u%{doid7}D%{steps7}0,65535u"
    u"%{doid8}D%{steps8}0,65535u%{doid9}D%{steps9}0,65535u";

const WChar* RaceKitHistoryFormat(u32 index)
{
    switch (index) {
    case 0: return RaceKitResultsFormat;
    case 1:
    case 2: return RaceKitTopTenFormat;
    default: return u"";
    }
}

u32 RaceLapsInForce(const RaceKitConfig& config)
{
    switch (config.mode) {
    case 1: return config.opModeNumLaps;
    case 2: return config.attModeNumLaps;
    default: return 1;
    }
}

u32 RaceRacersInForce(const RaceKitConfig& config)
{
    u32 racers = RaceKitPositions;
    if (config.mode == 1)
        racers = config.opModeMaxRacers;
    else if (config.mode == 2)
        racers = config.attModeMaxRacers;
    // The settings range up to 31 but there are only eight pole positions: 12 becomes 8, while 0
    // stays 0.
    return std::min(racers, RaceKitPositions);
}

u8 RacePlayerId(u32 slot)
{
    return slot < RaceKitBlockSlots ? static_cast<u8>(RaceKitFirstPlayer + 2 * slot) : RaceKitNone;
}

u8 RaceTargetGateId(u32 slot)
{
    return slot < RaceKitBlockSlots ? static_cast<u8>(RaceKitFirstPlayer + 1 + 2 * slot) : RaceKitNone;
}

int RaceSlotOfId(u32 id)
{
    if (id < RaceKitFirstPlayer || id >= RaceKitNone)
        return -1;
    // Integer division brings both ids of a slot to the same result: 146 and 147 both give 1.
    return static_cast<int>((id - RaceKitFirstPlayer) / 2);
}

u32 RaceStoredSteps(u64 steps)
{
    // The cap comes before the narrowing, so 2^32 + 5 steps become 65535 and not 5.
    return static_cast<u32>(std::min<u64>(steps, RaceKitHighestSteps));
}

u32 RaceStoredRating(double rating)
{
    // Written as a negation so that NaN also ends here; converting it to an integer would be
    // undefined.
    if (!(rating > 0))
        return 0;
    if (rating >= RaceKitHighestRating)
        return RaceKitHighestRating;
    return static_cast<u32>(rating);
}
