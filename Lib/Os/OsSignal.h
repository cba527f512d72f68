// Synchronous fault signals: one process-wide handler on a per-thread alternate stack, the
// jump buffers that guarded calls land on, and the debugger break.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <setjmp.h>

// What the kernel reports about one synchronous fault.
enum class OsFaultKind : u8
{
    AccessViolation,   // SIGSEGV or SIGBUS outside the thread's stack guard
    StackOverflow,     // SIGSEGV in or just below the thread's stack guard
    IntegerDivide,     // SIGFPE from an integer division by zero
    FloatingPoint,     // any other SIGFPE
    IllegalInstruction,// SIGILL
};

// Integer registers of the interrupted context (x86-64).
struct OsRegisters
{
    u64 rip, rsp, rbp, rax, rbx, rcx, rdx, rsi, rdi;
    u64 r8, r9, r10, r11, r12, r13, r14, r15;
    u64 eflags;
    u16 cs, gs, fs, ss;
    // The floating-point modes of the interrupted code (the handler itself starts with the
    // system's defaults): the x87 control word and MXCSR.
    u16 x87Control;
    u32 mxcsr;
    bool hasFpu;
};

struct OsFaultInfo
{
    int signal;
    int signalCode;
    OsFaultKind kind;
    const void* address;  // the data address of the fault (si_addr)
    OsRegisters registers;
    bool hasRegisters;
};

// Called on the faulting thread, on its alternate stack. It returns only when the fault is not
// handled: the default disposition is then restored and the faulting instruction runs again,
// which ends the process by the signal.
using OsFaultHandler = void (*)(const OsFaultInfo& fault);

// Installs handler for SIGSEGV, SIGBUS, SIGILL and SIGFPE (process-wide, once; later calls only
// replace the function). Signals stay unblocked while the handler runs, so that a handler that
// jumps out leaves the thread able to take the next fault.
ZAMTA_KERNEL_API void OsInstallFaultHandler(OsFaultHandler handler);

// Gives the calling thread its alternate signal stack (once per thread) and records its stack
// bounds for the stack-overflow test.
ZAMTA_KERNEL_API void OsEnableFaultHandlingInThread();

// Stack bounds [low, high) that the stack-overflow test of the calling thread uses; a fiber
// switch replaces them with the incoming stack's. (0, 0) means unknown.
ZAMTA_KERNEL_API void OsSetFaultStackBounds(uintptr_t low, uintptr_t high);
ZAMTA_KERNEL_API void OsFaultStackBounds(uintptr_t* low, uintptr_t* high);
// Where the calling thread keeps those bounds (valid as long as the thread lives), for a fiber
// switch that saves and loads them without a call.
ZAMTA_KERNEL_API void OsFaultStackBoundSlots(uintptr_t** low, uintptr_t** high);

// Restores the default disposition of the four fault signals.
ZAMTA_KERNEL_API void OsRestoreDefaultFaultHandling();

// Unblocks the four fault signals on the calling thread (after leaving a handler by a jump).
ZAMTA_KERNEL_API void OsUnblockFaultSignals();

// Registers of the caller's own context, for faults raised without a signal.
ZAMTA_KERNEL_API void OsCaptureRegisters(OsRegisters* registers);

// Stack bounds of the calling thread, [low, high); false when unknown.
ZAMTA_KERNEL_API bool OsThreadStackBounds(uintptr_t* low, uintptr_t* high);

// True when a debugger traces the process.
ZAMTA_KERNEL_API bool OsDebuggerAttached();
// Stops in the attached debugger; does nothing without one.
ZAMTA_KERNEL_API void OsBreakIntoDebugger();

// Jump buffer of a guarded call. OS_SET_JUMP must be used in the frame that stays live while the
// guarded call runs; it does not save the signal mask (OsUnblockFaultSignals restores it).
// On x86-64 it keeps only what a jump back needs: the registers a call preserves, the stack
// pointer and the resume address. The thread sanitizer follows jumps only through the C
// library's, so its builds use those. The short jump does not unwind a shadow stack, so a
// process running with user shadow stacks would need the C library's jump too.
#if defined(ZAMTA_THREAD_SANITIZER) || !defined(__x86_64__)
#define OS_JUMP_WITH_LIBC 1
#endif

#if defined(OS_JUMP_WITH_LIBC)
struct OsJumpBuffer
{
    sigjmp_buf env;
};
#define OS_SET_JUMP(buffer) sigsetjmp((buffer).env, 0)
#else
struct OsJumpBuffer
{
    void* words[8];  // rbx, rbp, r12 to r15, the stack pointer after the return, the return address
};
// 0 when it saves the context; the value given to OsLongJump (never 0) when the jump lands.
extern "C" __attribute__((returns_twice, visibility("hidden"))) int OsSaveJumpContext(OsJumpBuffer* buffer);
#define OS_SET_JUMP(buffer) OsSaveJumpContext(&(buffer))
#endif
[[noreturn]] ZAMTA_KERNEL_API void OsLongJump(OsJumpBuffer& buffer, int value);
