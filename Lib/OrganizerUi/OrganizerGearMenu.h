// The "My Things" menu of an owned item: its fixed commands (by their menu value), when each is
// shown, greyed or hidden, and how a command is put at its place in the item's submenu.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixGuiMenu;

enum OrganizerGearCommand : int
{
    OrganizerGearCommandBuy = 101,
    OrganizerGearCommandRepossess = 102,
    OrganizerGearCommandAuction = 103,
    OrganizerGearCommandGive = 104,
    OrganizerGearCommandLend = 105,
    OrganizerGearCommandTrade = 106,
    OrganizerGearCommandReturn = 107,
    OrganizerGearCommandGiveCopy = 108,
    OrganizerGearCommandAbout = 109,
    OrganizerGearCommandTeleportTo = 110,
    OrganizerGearCommandConfigure = 111,
    OrganizerGearCommandUseOnVehicle = 112,
    OrganizerGearCommandRemoveFromVehicle = 113,
};

constexpr int OrganizerGearCommandFirst = OrganizerGearCommandBuy;
constexpr int OrganizerGearCommandLast = OrganizerGearCommandRemoveFromVehicle;

// A command's state.
constexpr int OrganizerGearShown = 0;
constexpr int OrganizerGearGreyed = 1;
constexpr int OrganizerGearHidden = 2;

// Hidden when the flags meet the hide mask, greyed when they meet the grey mask, else shown.
int OrganizerGearFlagsCheck(u64 flags, u64 hideMask, u64 greyMask);

// What the fixed commands of an owned item (a pob) depend on.
struct OrganizerGearPobFacts
{
    u64 flags = 0;
    u64 pobType = 0;
    bool ownedByPilot = false;
    bool inGear = false;
    bool hasReturnPriceGrid = false;
    bool repossessionManager = false;
    // What the item's script says of showing Repossess.
    bool repossessVisible = true;
    bool partsManager = false;
    bool partUsable = false;
    bool partInstalled = false;
};

// The states of the commands 101 to 113, in the order they are put into the submenu.
struct OrganizerGearCommandStates
{
    struct Entry
    {
        int command = 0;
        int state = OrganizerGearHidden;
    };
    Entry entries[OrganizerGearCommandLast - OrganizerGearCommandFirst + 1];
    int count = 0;
    // The state of one command; hidden when it is not listed.
    int state(int command) const;
    // Return (true) or Discard (false) for command 107.
    bool returnLabel = true;
};

OrganizerGearCommandStates OrganizerGearPobCommands(const OrganizerGearPobFacts& facts);

// Puts the fixed command with that value into the submenu at *position: made when missing, its
// label and greyed flag set, moved to the position, which then advances; removed when hidden.
// Returns its entry id (0 when hidden).
u32 OrganizerGearSetCommand(PixGuiMenu* menu, int value, int state, const WChar* label, int* position);

// The entry carrying the fixed command value, 0 for none.
u32 OrganizerGearFindCommand(PixGuiMenu* menu, int value);
// The fixed command value an entry carries, 0 for none.
int OrganizerGearCommandOf(PixGuiMenu* menu, u32 entryId);
