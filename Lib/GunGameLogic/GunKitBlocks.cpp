/*
 * Holds the format strings that describe the shared records, and the two conversions that bring a
 * score or rating into the range its field allows. A field added to, removed from or moved within
 * a record needs the same change in its string, or the values after it land in the wrong fields.
 */
#include "GunGameLogic/GunKitBlocks.h"

#include <cmath>

const WChar* const GunKitConfigFormat =
    u"%{mode}0,2u%{maxPlayers}0,31u%{numTeams}0,31u%{matchMinutes}0,31u%{startingHP}0,255u%{pointsPerHit}0,31u"
    u"%{pointsPerKill}0,31u%{penaltyPerHit}0,31u%{penaltyPerFrag}0,31u%{penaltyPerDeath}0,31u%{survivorPoints}0,31u"
    u"%{respawn}0,1u%{soloGoalZone}0,1u%{pickupObjects}0,1u%{leagueReport}0,1u%{winBonus}0,255u"
    u"%{zoneCaptureBonus}0,255u%{zonePointsPerMin}0,255u%{debugFlags}0,255u%{ruleIndex}0,255u%{fragAllowed}0,1u"
    u"%{zoneEnding}0,1u";

const WChar* const GunKitRuntimeFormat =
    u"%{courseMode}0,15u%{pos0}0,255u%{pos1}0,255u%{pos2}0,255u%{pos3}0,255u%{pos4}0,255u%{pos5}0,255u"
    u"%{pos6}0,255u%{pos7}0,255u%{pos8}0,255u%{pos9}0,255u%{gameStartStep}D%{firstFinishStep}D%{gameOverStep}D";

// Ten pairs in the order of GunKitHistoryEntry; scores here are the plain match scores, without
// the 10000 offset of GunKitScoresFormat.
const WChar* const GunKitHistoryFormat =
    u"%{doid0}D%{score0}-10000,55535,1f%{doid1}D%{score1}-10000,55535,1f%{doid2}D%{score2}-10000,55535,1f"
    u"%{doid3}D%{score3}-10000,55535,1f%{doid4}D%{score4}-10000,55535,1f%{doid5}D%{score5}-10000,55535,1f"
    u"%{doid6}D%{score6}-10000,55535,1f%{doid7}D%{score7}-10000,55535,1f%{doid8}D%{score8}-10000,55535,1f"
    u"%{doid9}D%{score9}-10000,55535,1f";

const WChar* const GunKitRecordFormat =
    u"%{doid}D%{weaponDoid}D%{totalGameSteps}D%{joinStep}D%{numShotsFired}0,65535u%{numPlayersHit}0,65535u"
    u"%{numTimesHit}0,65535u%{numFrags}0,65535u%{numKills}0,65535u%{numDeaths}0,65535u%{numSurvivals}0,65535u"
    u"%{rating}0,8191u%{disqualified}0,1u%{teamIndex}0,7u%{numZoneCaptures}0,65535u%{isWinner}0,1u"
    u"%{zoneCapPts}0,65535u";

const WChar* const GunKitScoresFormat = u"%{score}0,65535u%{hitPoints}0,255u%{inGoalZone}0,1u";

const WChar* const GunKitPieceFormat = u"%{reserved}0,255u";

u32 GunStoredScore(s64 score)
{
    if (score < GunKitLowestScore)
        score = GunKitLowestScore;
    if (score > GunKitHighestScore)
        score = GunKitHighestScore;
    // The offset makes the lowest score 0 and the highest 65535, exactly the range of the score
    // field; GunMatchScore takes it off again.
    return static_cast<u32>(score + 10000);
}

u32 GunStoredRating(double rating)
{
    // Written as a negation so that NaN also gives 0; converting NaN to an integer is undefined.
    // Fractions are cut: 1499.9 gives 1499.
    if (!(rating > 0))
        return 0;
    if (rating >= GunKitHighestRating)
        return GunKitHighestRating;
    return static_cast<u32>(rating);
}
