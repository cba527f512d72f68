// Typed reads of script values with a default for values of another type.
#pragma once

#include "Math/Triple.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"

// The number when the value is a number, else `fallback`.
ZAMTA_KERNEL_API double ScriptGetDoubleOrDefault(const ScriptValue& value, double fallback);
// For a table, the Triple of its elements 1, 2 and 3 (elements that are not numbers give 0);
// else `fallback`.
ZAMTA_KERNEL_API Triple ScriptGetTripleOrDefault(const ScriptValue& value, const Triple& fallback);
// For a string, the StringId of its text; else `fallback`.
ZAMTA_KERNEL_API StringId ScriptGetStringIdOrDefault(const ScriptValue& value, const StringId& fallback);
