// What a game logic unit and its kit exchange about a zone's scheduled event: the team groups the
// event assigns and one player's result of a finished match.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Entry 0 is always 0; entries 1 and 2 are the group ids of teams 0 and 1. count 0: no event.
struct GameKitEventAnswer
{
    u32 count = 0;
    u64 groupIds[3] = {};
};

// One player's result as the logic reports it; the kit keeps the best ten of an event.
struct GameKitResultRecord
{
    u64 doid = 0;
    StringId sport;  // for the rating lookup; null: no rating
    u64 clubDoid = 0;
    StringId text1;  // for the logic's own formatting
    StringId text2;
    s32 highScore = 0;
    s32 bestTime = 0;
};
