// Reading numbers of a class table the way the piece stores them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cmath>

// The low 8 bits of a script number's integer part; 0 for numbers with no 64-bit integer part
// (not finite, or beyond +-2^63).
inline u8 GamePieceLowByte(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
        return 0;
    return u8(static_cast<s64>(v) & 0xFF);
}

// The same for 32 bits.
inline u32 GamePieceLowWord(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
        return 0;
    return u32(static_cast<s64>(v) & 0xFFFFFFFF);
}

#include "Script/ScriptValue.h"

// A field of a table; nil when the value is no table.
inline ScriptValue GamePieceField(const ScriptValue& table, const char* key)
{
    return table.isTable() ? table.get(ScriptValue(key)) : ScriptValue();
}
