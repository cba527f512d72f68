// Ends of a domain requested by its own code, assertions and process-exit switches.
#pragma once

#include "Zamta/ZamtaBase.h"

// Exception codes of the filter.
constexpr u32 FidCodeRestart = 0xE0000001;
constexpr u32 FidCodeExit = 0xE0000002;
constexpr u32 FidCodeCppException = 0xE06D7363;

// Ends the active domain.
ZAMTA_KERNEL_API void FidExit();
// Ends the active domain so that its owner can restart it.
ZAMTA_KERNEL_API void FidRestart();

using FidAssertHandler = int (*)(const char* expression, const char* file, unsigned line);

// Calls the current assertion handler and returns its result.
ZAMTA_KERNEL_API int _fidassert(const char* expression, const char* file, unsigned line);
// Replaces the assertion handler; returns the previous one.
ZAMTA_KERNEL_API FidAssertHandler SetFidAssertHandler(FidAssertHandler handler);

// Called before the process ends on purpose.
ZAMTA_KERNEL_API void AllowExit();
