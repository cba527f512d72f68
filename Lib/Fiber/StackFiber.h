// The stack-switching driver's contexts and its switch, for the scheduler to switch inline when
// it runs on that driver.
#pragma once

#include "Fiber/PixFiberDriver.h"
#include "Os/OsFiberStack.h"

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ZAMTA_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAMTA_FIBER_ASAN 1
#endif
#endif

#ifdef ZAMTA_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

struct StackFiber
{
    void* sp = nullptr;
    OsFiberStack stack;
    PixFiberDriver::Entry entry = nullptr;
    void* argument = nullptr;
    // Bounds the fault handler's stack-overflow test uses while this context runs, and where the
    // owning thread keeps them (a fiber only ever runs on the thread that made it).
    uintptr_t faultLow = 0;
    uintptr_t faultHigh = 0;
    uintptr_t* faultLowSlot = nullptr;
    uintptr_t* faultHighSlot = nullptr;
    bool isMain = false;  // a thread's own context
#ifdef ZAMTA_FIBER_ASAN
    void* fakeStack = nullptr;
    const void* asanBottom = nullptr;
    size_t asanSize = 0;
#endif
};

// True for the stack-switching driver (whose handles are StackFibers).
bool IsStackFiberDriver(const PixFiberDriver* driver);

#ifdef ZAMTA_FIBER_ASAN
extern constinit thread_local StackFiber* tStackFiberSwitchedFrom __attribute__((tls_model("initial-exec")));
#endif

inline void StackFiberBeforeSwitch(StackFiber* target, StackFiber* current)
{
    current->faultLow = *current->faultLowSlot;
    current->faultHigh = *current->faultHighSlot;
    *current->faultLowSlot = target->faultLow;
    *current->faultHighSlot = target->faultHigh;
#ifdef ZAMTA_FIBER_ASAN
    tStackFiberSwitchedFrom = current;
    __sanitizer_start_switch_fiber(&current->fakeStack, target->asanBottom, target->asanSize);
#endif
}

inline void StackFiberAfterSwitch(StackFiber* self)
{
#ifdef ZAMTA_FIBER_ASAN
    StackFiber* from = tStackFiberSwitchedFrom;
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(self != nullptr ? self->fakeStack : nullptr, &bottom, &size);
    if (from != nullptr && from->isMain) {
        from->asanBottom = bottom;
        from->asanSize = size;
    }
#else
    (void)self;
#endif
}

// Suspends current and resumes target. The switch is inline, so the resumed side continues in its
// own code rather than returning out of a shared switch function: the jump to it is an indirect
// jump, which the branch predictor learns per call site, where a return after a stack switch
// always mispredicts. The saved context has the layout zamta_fiber_make builds (see
// FiberSwitch.S). The red zone below the stack pointer is stepped over before anything is pushed.
// rbx and r12 to r15 are declared clobbered instead of pushed: the compiler keeps only the values
// live across the switch (most already sit in the frame its prologue saved), so they are not
// stored twice. rbp is pushed, as it may be the frame pointer.
__attribute__((always_inline)) inline void StackFiberSwitch(StackFiber* target, StackFiber* current)
{
    StackFiberBeforeSwitch(target, current);
    void** saveSp = &current->sp;
    void* loadSp = target->sp;
    asm volatile(
        "leaq -128(%%rsp), %%rsp\n\t"
        "leaq 1f(%%rip), %%rax\n\t"
        "pushq %%rax\n\t"
        "pushq %%rbp\n\t"
        "subq $8, %%rsp\n\t"
        "stmxcsr (%%rsp)\n\t"
        "fnstcw 4(%%rsp)\n\t"
        "movq %%rsp, (%%rdi)\n\t"
        "movq %%rsi, %%rsp\n\t"
        "ldmxcsr (%%rsp)\n\t"
        "fldcw 4(%%rsp)\n\t"
        "addq $8, %%rsp\n\t"
        "popq %%rbp\n\t"
        "popq %%rcx\n\t"
        "jmpq *%%rcx\n"
        "1:\n\t"
        "leaq 128(%%rsp), %%rsp"
        : "+D"(saveSp), "+S"(loadSp)
        :
        : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "memory", "cc",
          "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
          "xmm12", "xmm13", "xmm14", "xmm15", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)",
          "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7");
    StackFiberAfterSwitch(current);
}
