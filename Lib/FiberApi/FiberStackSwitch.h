// The stack switch of the stack-switching fiber driver, inline in the code that suspends a
// context, and the switch a fiber prepares for its caller to make.
#pragma once

// Suspends the running context, saving its stack pointer in *saveSp, and resumes the context
// whose saved stack pointer is loadSp. The switch is inline, so the resumed side continues in its
// own code rather than returning out of a shared switch function: the jump to it is an indirect
// jump, which the branch predictor learns per call site, where a return after a stack switch
// always mispredicts. A saved context holds, from its stack pointer up: MXCSR and the x87 control
// word (8 bytes), rbp and the address to resume at (a fiber's first frame is built to the same
// layout, see FiberSwitch.S). The red zone below the stack pointer is stepped over before
// anything is pushed. rbx and r12 to r15 are declared clobbered instead of pushed: the compiler
// keeps only the values live across the switch (most already sit in the frame its prologue
// saved), so they are not stored twice. rbp is pushed, as it may be the frame pointer.
__attribute__((always_inline)) inline void FiberSwitchStacks(void** saveSp, void* loadSp)
{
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
}

// A switch away from a waiting task that the fiber's implementation has prepared (the outgoing
// state saved, the context to resume chosen) and its caller makes in its own frame.
struct FiberSwitch
{
    void** saveSp = nullptr;
    void* loadSp = nullptr;
};
