// Scheme names of GUI colours and numbers: three fixed tables looked up by interned name. Each
// lookup writes the value and answers true for a known name; otherwise it leaves the value alone.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// 0xRRGGBB.
bool LookupGuiColour(const StringId& name, u32* colour);
// 0xAARRGGBB.
bool LookupGuiAlphaColour(const StringId& name, u32* colour);
bool LookupGuiNumber(const StringId& name, u64* number);
