// The exception filter of guarded calls, the deliberate ends of a domain (FidExit, FidRestart),
// assertions and the process-wide switches of the crash path.
#pragma once

#include "Os/OsSignal.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdio>

// Exception codes of the filter.
constexpr u32 FidCodeAccessViolation = 0xC0000005;
constexpr u32 FidCodeStackOverflow = 0xC00000FD;
constexpr u32 FidCodeIntegerDivide = 0xC0000094;
constexpr u32 FidCodeIllegalInstruction = 0xC000001D;
constexpr u32 FidCodeFloatingPoint = 0xC0000090;
constexpr u32 FidCodeRestart = 0xE0000001;
constexpr u32 FidCodeExit = 0xE0000002;
constexpr u32 FidCodeCppException = 0xE06D7363;

// Filter answers.
constexpr long FidFilterExecuteHandler = 1;
constexpr long FidFilterContinueSearch = 0;

// One exception as the filter sees it.
struct FidExceptionInfo
{
    u32 code;
    const void* dataAddress;       // the faulting data address of an access violation
    const void* exceptionAddress;  // where the exception happened (the instruction pointer)
    OsRegisters registers;
    bool hasRegisters;
};

// The filter of every guard: 1 runs the guard's handler (the call is abandoned and the domains
// above the innermost try entry end), 0 passes the exception on.
ZAMTA_KERNEL_API long Win32FidExceptFilter(FidExceptionInfo* info);
// The filter the guards run: Win32FidExceptFilter, which its module installs when the library
// loads. Returns the previous one. While none is installed the innermost guard handles a fault.
using FidExceptFilterFn = long (*)(FidExceptionInfo* info);
ZAMTA_KERNEL_API FidExceptFilterFn SetFidExceptFilter(FidExceptFilterFn filter);
// Stores the exception for ExceptionQueryUser.
ZAMTA_KERNEL_API void SetExceptionPtrs(FidExceptionInfo* info);
// The fatal path: crash files once per run, the registers to the log and the dialog. Returns 0
// when the user chooses the debugger; ends the process on OK.
ZAMTA_KERNEL_API long ExceptionQueryUser(bool restart, const WChar* resilientName);

// Ends the active domain.
[[noreturn]] ZAMTA_KERNEL_API void FidExit();
// Ends the active domain so that its owner can restart it.
[[noreturn]] ZAMTA_KERNEL_API void FidRestart();
// Raises an exception with the given code through the guards of the calling thread; never
// returns (an unhandled one ends the process).
[[noreturn]] ZAMTA_KERNEL_API void FidRaiseException(u32 code);

// The assertion dialog: 1 asks the caller to disable the assertion, 0 not. Abort ends the active
// domain.
ZAMTA_KERNEL_API int HandleAssertFailure(const char* expression, const char* fileText, const char* lineText);

using FidAssertHandler = int (*)(const char* expression, const char* file, unsigned line);

// Takes the thread out of its current activity while the assertion dialog is up and puts it back
// afterwards; the causality layer installs it. `suspend` returns what `resume` gets.
struct FidActivitySuspender
{
    void* (*suspend)();
    void (*resume)(void* previous);
};
ZAMTA_KERNEL_API void SetFidActivitySuspender(FidActivitySuspender suspender);

// Calls the current assertion handler and returns its result.
ZAMTA_KERNEL_API int _fidassert(const char* expression, const char* file, unsigned line);
// Replaces the assertion handler (null restores the default); returns the previous one.
ZAMTA_KERNEL_API FidAssertHandler SetFidAssertHandler(FidAssertHandler handler);

// Adds a function the fatal path runs before it writes the crash files and asks the user: what
// must be put back even when the process dies (the display's gamma ramp). At most 8; adding one
// already there does nothing. False when full.
ZAMTA_KERNEL_API bool FidAddCrashRestorer(void (*restore)());
// Makes the crash-dump writer ready (once per run).
ZAMTA_KERNEL_API void LoadMiniDumpWriter();
// Chooses the rich dump kind (0x40) over the normal one; returns the new value.
ZAMTA_KERNEL_API bool Win32FidSetRichDump(bool rich);
// Sets the log stream whose tail goes into crash reports; returns it.
ZAMTA_KERNEL_API FILE* Win32FidSetLogFILE(FILE* file);
// While set, no exception is ever passed on; returns the old value.
ZAMTA_KERNEL_API bool SetNeverRethrowSignals(bool never);
// The next filter run handles its exception without asking.
ZAMTA_KERNEL_API void ForcingException();
// True while the filter, an assertion, FidExit or FidRestart runs.
ZAMTA_KERNEL_API bool IsInSignalHandler();
ZAMTA_KERNEL_API void SetSignalHandler();
ZAMTA_KERNEL_API bool IsSignalHandlerSet();
// Called before the process ends on purpose.
ZAMTA_KERNEL_API void AllowExit();

// Test support: forgets that a crash dump was written and that the user was asked.
ZAMTA_KERNEL_API void FidResetCrashState();
