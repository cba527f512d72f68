// The checks of the race commands a user picks: whether the command may go to the source of truth,
// and the words that explain a refusal (empty for a silent one).
#pragma once

#include "RaceGameLogic/RaceKitBlocks.h"

#include <string>

struct RaceCommandCheck
{
    bool passes = false;
    std::string message;  // the refusal shown to the user; empty when silent
};

// What the checks know about the course, the race and the user.
struct RaceCommandState
{
    u32 courseFlags = 0;  // validation flags of the course
    double courseLength = 0;
    u32 raceState = RaceClosed;
    u32 mode = 0;
    bool isOperator = false;
    bool holdsPosition = false;  // the user holds a pole position
    bool disqualified = false;
    bool lapStarted = false;  // the user's lapStartStep is set
    bool qualifies = true;    // the user drives a qualifying vehicle
    u32 racersInRace = 0;
    u32 racersInForce = 8;
    bool askedForRace = false;  // the user asked for the current race
};

RaceCommandCheck RaceCheckRecord(const RaceCommandState& s);
RaceCommandCheck RaceCheckErase(const RaceCommandState& s);
RaceCommandCheck RaceCheckStart(const RaceCommandState& s);
RaceCommandCheck RaceCheckStop(const RaceCommandState& s);
RaceCommandCheck RaceCheckJoin(const RaceCommandState& s);
RaceCommandCheck RaceCheckLeave(const RaceCommandState& s);
RaceCommandCheck RaceCheckArcadeStart(const RaceCommandState& s);
RaceCommandCheck RaceCheckArcadeStop(const RaceCommandState& s);
