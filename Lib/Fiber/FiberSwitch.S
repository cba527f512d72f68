// x86-64 (System V) first frames of fibers. A suspended context is its stack pointer; the stack
// holds, from that pointer up: MXCSR and the x87 control word (8 bytes), r15, r14, r13, r12, rbx,
// rbp and the address to resume at (the switch itself is inline, StackFiberSwitch).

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
    subq $80, %rax
    stmxcsr (%rax)
    fnstcw 4(%rax)
    movw $0, 6(%rax)
    movq $0, 8(%rax)           // r15
    movq $0, 16(%rax)          // r14
    movq %rdx, 24(%rax)        // r13: argument
    movq %rsi, 32(%rax)        // r12: entry
    movq $0, 40(%rax)          // rbx
    movq $0, 48(%rax)          // rbp
    leaq zamta_fiber_start(%rip), %rcx
    movq %rcx, 56(%rax)
    ret
    .cfi_endproc
    .size zamta_fiber_make, .-zamta_fiber_make

    .type zamta_fiber_start, @function
    .p2align 4
zamta_fiber_start:
    .cfi_startproc
    .cfi_undefined rip
    xorl %ebp, %ebp
    movq %r13, %rdi
    callq *%r12
    ud2
    .cfi_endproc
    .size zamta_fiber_start, .-zamta_fiber_start

    .section .note.GNU-stack,"",@progbits
