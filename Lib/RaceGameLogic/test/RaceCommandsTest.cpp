// The checks of the race commands with the words of their refusals.
#include "RaceGameLogic/RaceCommands.h"
#include "RaceGameLogic/RaceCourse.h"

#include <gtest/gtest.h>

namespace {

// The course is valid and 120 long unless other flags are given, and then its length is 0. The
// remaining fields keep their defaults, among them a race without racers, so a test sets just what
// it is about.
RaceCommandState Operator(u32 state, u32 flags = RaceCourseValid)
{
    RaceCommandState s;
    s.isOperator = true;
    s.raceState = state;
    s.courseFlags = flags;
    s.courseLength = flags == RaceCourseValid ? 120 : 0;
    return s;
}

// Differs from Operator() in the one flag, so a different answer for the same state comes from the
// role.
RaceCommandState Racer(u32 state)
{
    RaceCommandState s = Operator(state);
    s.isOperator = false;
    return s;
}

// The caller passes its own line because a failure in here would otherwise point at this helper
// for every check. The message is compared on success too.
void Expect(const RaceCommandCheck& check, bool passes, const char* message, int line)
{
    EXPECT_EQ(check.passes, passes) << "line " << line;
    EXPECT_EQ(check.message, message) << "line " << line;
}

TEST(RaceCommands, Record)
{
    // This state also holds a valid course, which would be refused by itself, so the check shows
    // that the role is judged first.
    Expect(RaceCheckRecord(Racer(RaceClosed)), false, "Only the operator can record course.", __LINE__);
    Expect(RaceCheckRecord(Operator(RaceClosed, RaceCourseNotRecorded)), true, "", __LINE__);
    // Each layout fault is combined with RaceCourseNotRecorded, as without that flag the answer
    // would be about erasing the current course.
    Expect(RaceCheckRecord(Operator(RaceClosed, RaceCourseNotRecorded | RaceCourseNoRaceGate)), false,
           "You must place at least one race gate.", __LINE__);
    Expect(RaceCheckRecord(Operator(RaceClosed, RaceCourseNotRecorded | RaceCourseSeveralFinishes)), false,
           "You cannot have more than one finish gate.", __LINE__);
    Expect(RaceCheckRecord(Operator(RaceClosed, RaceCourseNotRecorded | RaceCourseSeveralStarts)), false,
           "You cannot have more than one starting gate.", __LINE__);
    Expect(RaceCheckRecord(Operator(RaceClosed, RaceCourseNotRecorded | RaceCourseNoStart)), false,
           "You must place a starting gate.", __LINE__);
    Expect(RaceCheckRecord(Operator(RaceClosed, RaceCourseNotRecorded | RaceCourseNoPieces)), false,
           "You must place some pieces first.", __LINE__);
    // The valid course would call for erasing, but the race state is answered first.
    Expect(RaceCheckRecord(Operator(RaceOpen)), false, "The course is in use.", __LINE__);
    Expect(RaceCheckRecord(Operator(RaceClosed)), false, "You must first erase the current course.", __LINE__);
    Expect(RaceCheckRecord(Operator(RaceClosed, RaceCourseBroken)), false, "You must first erase the current course.",
           __LINE__);
}

TEST(RaceCommands, EraseStartAndStop)
{
    Expect(RaceCheckErase(Racer(RaceClosed)), false, "Only the operator can erase course.", __LINE__);
    // A recording under way may be erased, whereas an open track may not.
    Expect(RaceCheckErase(Operator(RaceRecording)), true, "", __LINE__);
    Expect(RaceCheckErase(Operator(RaceOpen)), false, "Can't erase while course in use.", __LINE__);
    Expect(RaceCheckStart(Racer(RaceClosed)), false, "Only the operator can start race.", __LINE__);
    Expect(RaceCheckStart(Operator(RaceClosed, RaceCourseBroken)), false,
           "The course you recorded is invalid, please record another one.", __LINE__);
    Expect(RaceCheckStart(Operator(RaceClosed, RaceCourseNotRecorded)), false, "You must record the course first.",
           __LINE__);
    Expect(RaceCheckStart(Operator(RaceClosed)), false, "", __LINE__);  // nobody joined: silent
    RaceCommandState joined = Operator(RaceClosed);
    // One racer is the sole difference from the silent refusal above.
    joined.racersInRace = 1;
    Expect(RaceCheckStart(joined), true, "", __LINE__);
    Expect(RaceCheckStart(Operator(RaceOpen)), false, "", __LINE__);
    // Nobody has joined here either, yet the state's message is given instead of the silent
    // refusal.
    Expect(RaceCheckStart(Operator(RaceAnnounced)), false, "Race in progress, please wait for it to finish.", __LINE__);
    Expect(RaceCheckStop(Racer(RaceRacing)), false, "Only the operator can stop race.", __LINE__);
    Expect(RaceCheckStop(Operator(RaceRacing)), true, "", __LINE__);
    Expect(RaceCheckStop(Operator(RaceOpen)), false, "", __LINE__);
}

TEST(RaceCommands, JoinAndLeave)
{
    Expect(RaceCheckJoin(Racer(RaceRecording)), false, "The racecourse is being recorded.", __LINE__);
    Expect(RaceCheckJoin(Racer(RaceLaunched)), false, "It is too close to the race start time to join the race.",
           __LINE__);
    Expect(RaceCheckJoin(Racer(RaceFinishing)), false, "The race is already in progress.", __LINE__);
    // One record is reused below. Each field is put back before the next is changed, so every
    // refusal has a single cause.
    RaceCommandState s = Racer(RaceAnnounced);
    Expect(RaceCheckJoin(s), true, "", __LINE__);
    s.holdsPosition = true;
    Expect(RaceCheckJoin(s), false, "You are already in the race.", __LINE__);
    s.holdsPosition = false;
    s.disqualified = true;
    Expect(RaceCheckJoin(s), false, "The operator has disqualified you from this race.", __LINE__);
    s.disqualified = false;
    // Eight racers fill the race, even for someone who is otherwise welcome.
    s.racersInRace = 8;
    Expect(RaceCheckJoin(s), false, "This race is full, perhaps you can join the next one.", __LINE__);
    s.racersInRace = 0;
    // A vehicle that does not qualify is refused without words by this check.
    s.qualifies = false;
    Expect(RaceCheckJoin(s), false, "", __LINE__);
    RaceCommandState open = Racer(RaceOpen);
    open.holdsPosition = true;  // the open track skips the position checks
    Expect(RaceCheckJoin(open), true, "", __LINE__);
    Expect(RaceCheckJoin(Racer(RaceClosed)), true, "", __LINE__);
    RaceCommandState invalid = Racer(RaceClosed);
    invalid.courseFlags = RaceCourseNotRecorded;
    Expect(RaceCheckJoin(invalid), false, "", __LINE__);

    // The racer holds no position, and still the closeness of the start is what gets reported.
    Expect(RaceCheckLeave(Racer(RaceLaunched)), false, "Too close to start of race to leave it.", __LINE__);
    RaceCommandState racing = Racer(RaceRacing);
    racing.holdsPosition = true;
    // A check can pass and carry a message: here it is a warning, so an empty message must not be
    // taken as the sign of success.
    Expect(RaceCheckLeave(racing), true, "Leaving in mid-race might still affect your ratings.", __LINE__);
    Expect(RaceCheckLeave(Racer(RaceOver)), false, "", __LINE__);
    RaceCommandState lap = Racer(RaceOpen);
    // On the open track a started lap is enough to have something to leave, with no pole position
    // held.
    lap.lapStarted = true;
    Expect(RaceCheckLeave(lap), true, "", __LINE__);
}

TEST(RaceCommands, ArcadeMode)
{
    // Unlike RaceCheckStart(), this passes with nobody in the race.
    Expect(RaceCheckArcadeStart(Operator(RaceClosed)), true, "", __LINE__);
    Expect(RaceCheckArcadeStart(Operator(RaceOpen)), false, "", __LINE__);
    Expect(RaceCheckArcadeStart(Operator(RaceRacing)), false, "Race in progress, please wait for it to finish.",
           __LINE__);
    Expect(RaceCheckArcadeStart(Operator(RaceClosed, RaceCourseNotRecorded)), false, "", __LINE__);
    Expect(RaceCheckArcadeStop(Operator(RaceOpen)), true, "", __LINE__);
    Expect(RaceCheckArcadeStop(Racer(RaceOpen)), false, "", __LINE__);
    RaceCommandState asked = Racer(RaceOpen);
    // Having asked for the race lets a racer who is not the operator stop arcade mode. The
    // operator needs no such request.
    asked.askedForRace = true;
    Expect(RaceCheckArcadeStop(asked), true, "", __LINE__);
    Expect(RaceCheckArcadeStop(Operator(RaceClosed)), false, "", __LINE__);
}

}  // namespace
