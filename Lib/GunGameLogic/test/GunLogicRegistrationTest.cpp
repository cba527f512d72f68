// The program's logic registry: a kit of type "gun" gets the gun logic with nothing registered by
// the test, because the unit registers its factory when the program loads.
#include "GameKitLogicOfType.h"

#include <gtest/gtest.h>

namespace {

const WChar* const kGunConfigFormat =
    u"%{mode}0,2u%{maxPlayers}0,31u%{numTeams}0,31u%{matchMinutes}0,31u%{startingHP}0,255u%{pointsPerHit}0,31u"
    u"%{pointsPerKill}0,31u%{penaltyPerHit}0,31u%{penaltyPerFrag}0,31u%{penaltyPerDeath}0,31u%{survivorPoints}0,31u"
    u"%{respawn}0,1u%{soloGoalZone}0,1u%{pickupObjects}0,1u%{leagueReport}0,1u%{winBonus}0,255u"
    u"%{zoneCaptureBonus}0,255u%{zonePointsPerMin}0,255u%{debugFlags}0,255u%{ruleIndex}0,255u%{fragAllowed}0,1u"
    u"%{zoneEnding}0,1u";
const WChar* const kGunRuntimeFormat =
    u"%{courseMode}0,15u%{pos0}0,255u%{pos1}0,255u%{pos2}0,255u%{pos3}0,255u%{pos4}0,255u%{pos5}0,255u%{pos6}0,255u"
    u"%{pos7}0,255u%{pos8}0,255u%{pos9}0,255u%{gameStartStep}D%{firstFinishStep}D%{gameOverStep}D";

TEST(GunLogicRegistration, KitsOfTypeGunRunTheGunLogicFromTheProgramsRegistry)
{
    for (const WChar* type : {u"gun", u"GUN", u"Gun"}) {
        SCOPED_TRACE(std::string(type, type + std::char_traits<WChar>::length(type)));
        const GameKitLogicOfType logic = LogicOfKitType(type);
        ASSERT_TRUE(logic.made);
        // The gun logic's own blocks: its configuration and runtime formats, two histories.
        EXPECT_EQ(logic.configFormat, kGunConfigFormat);
        EXPECT_EQ(logic.runtimeFormat, kGunRuntimeFormat);
        EXPECT_EQ(logic.histories, (std::vector<bool>{true, true, false, false}));
        EXPECT_EQ(logic.sportTitle, u"Matches");
    }
}

// The operating kit steps the gun logic it got and hands it an avatar entering its zone on the
// source of truth: the avatar becomes participant 0 and stays.
TEST(GunLogicRegistration, AnOperatingGunKitHandsItsParticipantsToTheGunLogic)
{
    EXPECT_EQ(FirstParticipantOfKitType(u"gun", 501), (std::vector<u64>{0, 501, 501}));
}

}  // namespace
