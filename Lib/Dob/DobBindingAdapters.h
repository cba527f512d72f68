// The records and operations of the distributed-object binding package that the layer itself
// does not have: states that may be missing, and code offsets of script numbers.
#pragma once

#include "Dob/DobConstants.h"
#include "HostApi/PixDobDupSink.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Tbuf/PoTbuf.h"

// A position, normal or orientation of a state, and whether the state holds one.
struct DobStatePositionOrNotValid
{
    bool valid;
    Triple pos;
};
struct DobStateNormalOrNotValid
{
    bool valid;
    Triple normal;
};
struct DobStateOriOrNotValid
{
    bool valid;
    FastOri ori;
};

// The script's code as a 32-bit integer, moved up by one byte within 32 bits.
inline u32 DobScriptCodeOffset(int code)
{
    return DupCodeToDupCodeOffset(static_cast<u32>(code));
}

// The script's buffer handed to the source as one block of its own (the script keeps its buffer);
// a buffer too long for one block is not passed on.
inline void DobScriptReplaceDasp(PixDobDupSource* source, u64 doid, int code, PoTbuf* tbuf)
{
    if (PiTbufBlock* block = tbuf->contentsAsSingleBlock(__FILE__, __LINE__))
        source->replaceDasp(doid, static_cast<u32>(code), block);
}
