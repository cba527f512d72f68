// The records and operations of the distributed-object binding package that the layer itself
// does not have: states that may be missing, and code offsets of script numbers.
#pragma once

#include "Dob/DobConstants.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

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
