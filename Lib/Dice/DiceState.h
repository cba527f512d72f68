// The dice's replicated state, the messages between their parts and the simulator's application
// of a step's message to the state.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

struct DiceState
{
    u32 clearHist = 0;
    u64 lastRoller = 0;
    u32 roll[4] = {};  // roll[0] the latest
    bool active = false;
    u32 numResults = 0;
    double x = 0, y = 0, z = 6000000;
    bool showHistory = false;
};

extern const WChar* const DiceStateFormat;

enum DiceMessageCode : u32
{
    DiceInteract = 0,
    DiceSetActive = 1,
    DiceNewResult = 2,
    DiceShowHistory = 3,
    DiceClearHistory = 4,
    DiceMessageCodeCount = 5,
};

extern const WChar* const DiceMessageFormats[DiceMessageCodeCount];

enum DiceInteraction : u32
{
    DiceStop = 100,
    DiceStart = 101,
    DiceToggleHistory = 102,
    DiceClear = 103,
    DiceRoll = 104,
};

// One message of a step: its code and fields (the ones its code uses).
struct DiceMessage
{
    u32 code = 0;
    u32 interaction = 0;
    u64 doid = 0;  // Interact: the user; NewResult: the roller
    bool flag = false;
    u32 packed = 0;
};

// Five 6-bit face values, die 0 in the lowest bits.
u32 DicePack(const u32 values[5]);
void DiceUnpack(u32 packed, u32 values[5]);

// Applies the step's message; true when it switched the dice on (the caller records the body's
// position).
bool DiceApply(DiceState& state, const DiceMessage& message);
