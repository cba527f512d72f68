/*
 * Decides from a snapshot of course, race and user whether a command may proceed, without changing
 * anything. Each check runs its tests in order and answers with the first one that fails, so the
 * order also picks the words shown. Several tests compare race states with >=, so they rely on the
 * numeric order of those constants.
 */
#include "RaceGameLogic/RaceCommands.h"

#include "RaceGameLogic/RaceCourse.h"

namespace {

RaceCommandCheck Pass()
{
    return {true, ""};
}

RaceCommandCheck Refuse(const char* message = "")
{
    return {false, message};
}

// Compares the whole word: RaceValidateCourse sets RaceCourseValid only when no problem flag is
// present.
bool Valid(const RaceCommandState& s)
{
    return s.courseFlags == RaceCourseValid;
}

}  // namespace

RaceCommandCheck RaceCheckRecord(const RaceCommandState& s)
{
    if (!s.isOperator)
        return Refuse("Only the operator can record course.");
    const u32 f = s.courseFlags;
    if (f & RaceCourseNoRaceGate)
        return Refuse("You must place at least one race gate.");
    if (f & RaceCourseSeveralFinishes)
        return Refuse("You cannot have more than one finish gate.");
    if (f & RaceCourseSeveralStarts)
        return Refuse("You cannot have more than one starting gate.");
    if (f & RaceCourseNoStart)
        return Refuse("You must place a starting gate.");
    if (f & RaceCourseNoPieces)
        return Refuse("You must place some pieces first.");
    // A state other than closed blocks recording only if the course already has a length.
    if (s.raceState != RaceClosed && s.courseLength > 0)
        return Refuse("The course is in use.");
    // Recording needs the not-recorded flag. A complete, valid course in a closed race therefore
    // falls through to the request to erase it first.
    if (f & RaceCourseNotRecorded)
        return Pass();
    return Refuse("You must first erase the current course.");
}

RaceCommandCheck RaceCheckErase(const RaceCommandState& s)
{
    if (!s.isOperator)
        return Refuse("Only the operator can erase course.");
    if (s.raceState != RaceClosed && s.raceState != RaceRecording)
        return Refuse("Can't erase while course in use.");
    return Pass();
}

RaceCommandCheck RaceCheckStart(const RaceCommandState& s)
{
    if (!s.isOperator)
        return Refuse("Only the operator can start race.");
    if (!Valid(s)) {
        if (s.courseFlags & RaceCourseBroken)
            return Refuse("The course you recorded is invalid, please record another one.");
        return Refuse("You must record the course first.");
    }
    // Without racers the refusal is silent.
    if (s.raceState == RaceClosed || s.raceState == RaceRecording)
        return s.racersInRace > 0 ? Pass() : Refuse();
    if (s.raceState == RaceOpen)
        return Refuse();
    return Refuse("Race in progress, please wait for it to finish.");
}

RaceCommandCheck RaceCheckStop(const RaceCommandState& s)
{
    if (!s.isOperator)
        return Refuse("Only the operator can stop race.");
    return s.raceState >= RaceAnnounced ? Pass() : Refuse();
}

RaceCommandCheck RaceCheckJoin(const RaceCommandState& s)
{
    if (!Valid(s))
        return Refuse();
    // Only the closed and announced states look at the user's position and disqualification;
    // RaceOpen goes straight on to the vehicle and capacity tests.
    switch (s.raceState) {
    case RaceRecording: return Refuse("The racecourse is being recorded.");
    case RaceLaunched: return Refuse("It is too close to the race start time to join the race.");
    case RaceRacing:
    case RaceFinishing:
    case RaceOver: return Refuse("The race is already in progress.");
    case RaceClosed:
    case RaceAnnounced:
        if (s.holdsPosition)
            return Refuse("You are already in the race.");
        if (s.disqualified)
            return Refuse("The operator has disqualified you from this race.");
        break;
    default: break;
    }
    if (!s.qualifies)
        return Refuse();  // the qualification check shows its own words
    // With racersInForce at 8, a user is let in while 7 are in the race and refused at 8.
    if (s.racersInRace >= s.racersInForce)
        return Refuse("This race is full, perhaps you can join the next one.");
    return Pass();
}

RaceCommandCheck RaceCheckLeave(const RaceCommandState& s)
{
    switch (s.raceState) {
    case RaceLaunched: return Refuse("Too close to start of race to leave it.");
    case RaceRacing:
    // The words come with a pass too, as a warning, so a message here does not by itself mean
    // refusal.
    case RaceFinishing: return {s.holdsPosition, "Leaving in mid-race might still affect your ratings."};
    // In an open race a started lap counts, not a pole position.
    case RaceOpen: return s.lapStarted ? Pass() : Refuse();
    default: return s.holdsPosition ? Pass() : Refuse();
    }
}

RaceCommandCheck RaceCheckArcadeStart(const RaceCommandState& s)
{
    // RaceOpen is refused silently before the comparison below can give it words.
    if (!Valid(s) || s.raceState == RaceOpen)
        return Refuse();
    if (s.raceState >= RaceRacing)
        return Refuse("Race in progress, please wait for it to finish.");
    return Pass();
}

RaceCommandCheck RaceCheckArcadeStop(const RaceCommandState& s)
{
    // The user who asked for the race may stop it as well as the operator.
    return s.raceState == RaceOpen && (s.isOperator || s.askedForRace) ? Pass() : Refuse();
}
