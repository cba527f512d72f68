// The dice's configuration: display and timing numbers, up to five dice with their colours and
// texture slots, the history length and the menu and message texts, each checked against its range.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

constexpr u32 DiceMaxDice = 5;
constexpr u32 DiceTextUnits = 32;

struct DiceDie
{
    u32 color = 0xFFFFFFFFu;  // 0xAABBGGRR
    u8 firstSlot = 1;
    u8 numSlots = 1;
    u8 rollSlot = 0;
    int die = 0;  // index of the die's entry, for its face names
};

struct DiceConfig
{
    double upOffsetBecauseOfDogHack = 0.05;
    double resultFloatingHeight = 1.2;
    double displayWidth = 1.0;
    double aspect = 1.0;
    double uscale = 1.0;
    double vscale = 1.0;
    double uoffset = 0.0;
    double voffset = 1.0;
    double msgRadius = 6.0;
    double displayTime = 2.0;
    double rerollTime = 5.0;
    double airDrag = 0.05;
    u32 frames = 4;
    u32 strips = 2;
    u32 numDice = 1;
    DiceDie dice[DiceMaxDice];
    s32 history = 3;
    bool unique = false;
    WChar enabledText[DiceTextUnits] = u"Dice (Enabled)";
    WChar disabledText[DiceTextUnits] = u"Dice (Disabled)";
    WChar actionName[DiceTextUnits] = u"rolled";
    WChar actionTagAction[DiceTextUnits] = u"roll";
};

// The configuration as the dice read it: numbers and texts of the top table and of the entries
// 1.. of its "dice" table.
class PixDiceConfigSource
{
public:
    // False when the key is absent.
    virtual bool number(const WChar* key, double* out) = 0;
    virtual bool text(const WChar* key, const WChar** out) = 0;
    // Whether "dice" is present and whether it is a table.
    virtual bool hasDiceValue() = 0;
    virtual bool diceIsTable() = 0;
    virtual bool dieNumber(u32 die, const WChar* key, double* out) = 0;
    // The name of the face (from 1) of the die's "dieNames" table when that entry is a string.
    virtual const WChar* dieFaceName(u32 die, u32 face) = 0;

protected:
    ~PixDiceConfigSource() = default;
};

// Reads and checks every field; values out of range are logged and replaced.
DiceConfig DiceConfigRead(PixDiceConfigSource& source, u64 doid);
