// The input block: the channel values of one or two steps as the pilot input tunnel sends them.
// Fields are packed from bit 0 of byte 0 upward: the step's low 12 bits, the entry count less one
// (1 bit), then for each entry and channel an absent flag and, when present, the value in the
// width of its type. Blocks carry no types: the reader takes them from its own channel table.
#pragma once

#include "Sui/SuiDasp.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr u32 SuiInputBlockMaxBytes = 32;
constexpr u32 SuiInputBlockMaxChannels = 10;
constexpr u32 SuiInputBlockMaxEntries = 2;

struct SuiInputBlockEntry
{
    u32 channelCount;
    SuiChannelValue values[SuiInputBlockMaxChannels];
};

struct SuiInputBlock
{
    u32 step;        // only the low 12 bits travel
    u32 entryCount;  // 1 or 2
    SuiInputBlockEntry entries[SuiInputBlockMaxEntries];
};

// Packs the block into out (SuiInputBlockMaxBytes bytes): the bytes touched. A value of type Null
// (or a type the block does not know) travels as absent; integers and reals saturate at their
// fields. *complete (when given) is false when the block did not fit and was cut.
u32 SuiInputBlockEncode(const SuiInputBlock& block, u8* out, bool* complete = nullptr);

// Reads a block from at most SuiInputBlockMaxBytes of data, each present value with the type of
// its channel in actionTypes (channelCount entries). Never fails: bits beyond the data read as 0.
// Only the block's entries and their channels are written; the slots past them are left as they were.
void SuiInputBlockDecode(const u8* data, u32 length, const u32* actionTypes, u32 channelCount, SuiInputBlock* out);
