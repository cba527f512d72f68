// x86-64 (System V) first frames of fibers. A suspended context is its stack pointer; the stack
// holds, from that pointer up: MXCSR and the x87 control word (8 bytes), rbp and the address to
// resume at (the switch itself is inline, StackFiberSwitch; the other callee-saved registers are
// kept by the code around it). A first frame adds the entry and its argument above these.

    .text

// void* zamta_fiber_make(void* top, void (*entry)(void*), void* argument)
// Builds the first frame of a fiber below top and returns its stack pointer. The fiber starts
// in zamta_fiber_start with the caller's MXCSR and x87 control word; entry is called with a
// 16-byte aligned frame below two zero words and must not return.
    .globl zamta_fiber_make
    .hidden zamta_fiber_make
    .type zamta_fiber_make, @function
    .p2align 4
zamta_fiber_make:
    .cfi_startproc
    movq %rdi, %rax
    andq $-16, %rax
    movq $0, -8(%rax)
    movq $0, -16(%rax)
    subq $64, %rax
    stmxcsr (%rax)
    fnstcw 4(%rax)
    movw $0, 6(%rax)
    movq $0, 8(%rax)           // rbp
    leaq zamta_fiber_start(%rip), %rcx
    movq %rcx, 16(%rax)
    movq %rsi, 24(%rax)        // entry
    movq %rdx, 32(%rax)        // argument
    ret
    .cfi_endproc
    .size zamta_fiber_make, .-zamta_fiber_make

    .type zamta_fiber_start, @function
    .p2align 4
zamta_fiber_start:
    .cfi_startproc
    .cfi_undefined rip
    xorl %ebp, %ebp
    movq (%rsp), %rax
    movq 8(%rsp), %rdi
    addq $24, %rsp
    callq *%rax
    ud2
    .cfi_endproc
    .size zamta_fiber_start, .-zamta_fiber_start

    .section .note.GNU-stack,"",@progbits
