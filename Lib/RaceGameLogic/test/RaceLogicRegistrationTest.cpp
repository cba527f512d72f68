// The program's logic registry: a kit of type "race" gets the race logic with nothing registered
// by the test, because the unit registers its factory when the program loads.
#include "GameKitLogicOfType.h"

#include <gtest/gtest.h>

namespace {

const WChar* const kRaceConfigFormat =
    u"%{mode}0,2u%{attModeNumLaps}0,63u%{attModeMaxRacers}0,31u%{opModeNumLaps}0,63u%{opModeMaxRacers}0,31u"
    u"%{racerSortMethod}0,7u%{racerSortReverse}0,1u%{pickupObjects}0,1u%{leagueReport}0,1u%{courseLength}0,32767u"
    u"%{vehiclesAllowed0}0,7u%{vehiclesAllowed1}0,7u%{vehiclesAllowed2}0,7u%{vehiclesAllowed3}0,7u"
    u"%{vehiclesAllowed4}0,7u%{vehiclesAllowed5}0,7u";
const WChar* const kRaceRuntimeFormat =
    u"%{courseMode}0,15u%{lastGate}0,255u%{pos0}0,255u%{pos1}0,255u%{pos2}0,255u%{pos3}0,255u%{pos4}0,255u"
    u"%{pos5}0,255u%{pos6}0,255u%{pos7}0,255u%{raceStartStep}D%{firstFinishStep}D%{raceOverStep}D";

TEST(RaceLogicRegistration, KitsOfTypeRaceRunTheRaceLogicFromTheProgramsRegistry)
{
    for (const WChar* type : {u"race", u"RACE", u"Race"}) {
        SCOPED_TRACE(std::string(type, type + std::char_traits<WChar>::length(type)));
        const GameKitLogicOfType logic = LogicOfKitType(type);
        ASSERT_TRUE(logic.made);
        // The race logic's own blocks: its configuration and runtime formats, three histories.
        EXPECT_EQ(logic.configFormat, kRaceConfigFormat);
        EXPECT_EQ(logic.runtimeFormat, kRaceRuntimeFormat);
        EXPECT_EQ(logic.histories, (std::vector<bool>{true, true, true, false}));
        EXPECT_EQ(logic.sportTitle, u"Races");
    }
}

// The operating kit steps the race logic it got and hands it an avatar entering its zone on the
// source of truth: the avatar takes racer slot 0 and keeps it.
TEST(RaceLogicRegistration, AnOperatingRaceKitHandsItsParticipantsToTheRaceLogic)
{
    EXPECT_EQ(FirstParticipantOfKitType(u"race", 501), (std::vector<u64>{0, 501, 501}));
}

}  // namespace
