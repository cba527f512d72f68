// What the kit registers when the program loads: its fact types and its data-driven messages.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct RegisteredFactData;
struct _dataDrivenSprintfHandle;

constexpr u32 GameKitDropFactCode = 326;
constexpr u32 GameKitPutAwayFactCode = 327;
constexpr u32 GameKitFirstCompetitionFactCode = 163;
constexpr u32 GameKitMessageCount = 12;

RegisteredFactData* GameKitDropFact();
RegisteredFactData* GameKitPutAwayFact();
RegisteredFactData* GameKitFirstCompetitionFact();
// The kit's data-driven messages in their table order (0 to 11).
_dataDrivenSprintfHandle* GameKitMessage(u32 index);
