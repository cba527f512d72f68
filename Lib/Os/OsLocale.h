// Character classes of Unicode code points and number parsing through one fixed locale made once
// for the process, and case (classes and mappings) from tables of our own: results never depend
// on the user's locale settings, and case not on the locales installed.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

ZAMTA_KERNEL_API bool OsCharIsAlnum(u32 c);
ZAMTA_KERNEL_API bool OsCharIsAlpha(u32 c);
ZAMTA_KERNEL_API bool OsCharIsPunct(u32 c);
ZAMTA_KERNEL_API bool OsCharIsSpace(u32 c);
// Upper case: the Uppercase property or a lower-case mapping; lower case likewise (OsCaseTables.h).
ZAMTA_KERNEL_API bool OsCharIsUpper(u32 c);
ZAMTA_KERNEL_API bool OsCharIsLower(u32 c);
// Simple case mappings (OsCaseTables.h), the same on every machine.
ZAMTA_KERNEL_API u32 OsCharToLower(u32 c);
ZAMTA_KERNEL_API u32 OsCharToUpper(u32 c);

// Parses a floating-point number with the C locale's rules (strtod); *end receives the first
// character not used.
ZAMTA_KERNEL_API double OsStrtodC(const char* text, char** end);
