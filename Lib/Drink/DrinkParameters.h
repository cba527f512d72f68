// The drink's parameter block, its message kinds and the chooser that decides from a randomizer
// (the doid) which clause of a ratio table applies. The block is plain bytes: the root keeps its
// own copy and every part reads that copy.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

enum DrinkMessageKind : u32
{
    DrinkSipMessage = 0,
    DrinkEmptySipMessage = 1,
    DrinkReactionMessage = 2,
};

// The persistent sip count: 255 until the simulator fills it.
constexpr u32 DrinkUnfilledSips = 255;
constexpr s32 DrinkDefaultFullSips = 254;

struct DrinkChunk
{
    StringIdLeaky name;
    u32 size = 0;
};

struct DrinkSipHow
{
    StringIdLeaky name;
    StringIdLeaky reactionSid;
};

struct DrinkSmileyEntry
{
    StringIdLeaky reactionSid;
    StringIdLeaky smileySid;
};

struct DrinkParameters
{
    s32 maxNumSips = DrinkDefaultFullSips;
    StringIdLeaky emptySoundFileName;
    double emptySoundVolume = 0.1;
    double sipEmotionDuration = 3.0;
    StringIdLeaky backgroundSoundName;
    double backgroundSoundRadius = 1.3;
    double backgroundSoundVolume = 0.7;
    StringIdLeaky reaction;
    StringIdLeaky specialName;
    DrinkSipHow sipSpecialHow[3];
    DrinkChunk sipSpecialBreakdown[3];
    u32 sipSampleSize = 0;
    StringIdLeaky sipSmiley;
    StringIdLeaky emptySmiley;
    DrinkSmileyEntry reactionToSmileyMap[3];
    StringIdLeaky actionLowercaseText;
    StringIdLeaky singularLowercaseText;
    StringIdLeaky pluralLowercaseText;
    StringIdLeaky tagCapitalizedText;
    StringIdLeaky tagUppercaseText;
};

// The persistent state: the sip count alone (the marshaller pads records to 8 bytes).
struct DrinkSipState
{
    u32 numSips = DrinkUnfilledSips;
    u32 padding = 0;
};

// The name of the clause whose chunk holds DoidHash(randomizer) modulo sampleSize, walking the
// table in order; null past the chunks, at an empty entry or with a sample size of 0.
StringIdLeaky DrinkSpecialHow(const DrinkChunk* table, u32 count, u32 sampleSize, u64 randomizer);

// An interned name that is never released (null for null text).
StringIdLeaky DrinkName(const char16_t* text);
