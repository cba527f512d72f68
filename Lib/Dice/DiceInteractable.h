// The dice's interaction menu for one user and the posting of a picked entry.
#pragma once

#include "Dice/DiceConfig.h"
#include "Dice/DiceState.h"

#include <string>
#include <vector>

struct DiceMenuEntry
{
    u32 code = 0;
    std::u16string label;
    u32 group = 0;
    bool flagged = false;
};

struct DiceMenu
{
    std::u16string objectName;
    std::vector<DiceMenuEntry> entries;
};

// ownerOrAdmin: the user owns the dice or administers; bodyActive: the body ball is active now.
DiceMenu DiceBuildMenu(const DiceConfig& config, const DiceState& state, bool ownerOrAdmin, bool bodyActive);

// The Interact message for a picked code of 100 to 104 (picker 0 without one); false for any
// other code, which goes back to the interaction component.
bool DiceInteraction(u32 code, u64 picker, DiceMessage* out);
