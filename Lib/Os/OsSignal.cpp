/*
 * Turns the four synchronous fault signals into an OsFaultInfo and passes it to one process-wide
 * handler on the faulting thread. A thread first gets an alternate stack and records its stack
 * bounds in thread-local variables, which the signal handler later reads to tell a stack overflow
 * from another bad access. If the handler returns, the default disposition is put back so that the
 * fault ends the process. If it jumps out instead, the jump code at the end lands in a frame that
 * saved its context earlier.
 */
#include "Os/OsSignal.h"

#include "Os/OsMemory.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ucontext.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Installing, restoring and unblocking all walk this list, so they stay in step when it changes. A
// signal added here also needs a case in OnSignal, whose default treats it as a memory access.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Large enough for the filter, its logging and a crash report, sanitizers included.
constexpr size_t kAltStackSize = 512 * 1024;
// How far below the recorded stack low a fault still counts as running off the stack.
constexpr uintptr_t kStackGuardSlack = 256 * 1024;

// Atomic because a faulting thread may read it while another replaces it. Null sends a fault
// straight to the default disposition.
std::atomic<OsFaultHandler> gHandler{nullptr};

constinit thread_local bool tAltStack = false;
// A low bound of 0 means unknown. With constinit, no initialiser has to run when the signal
// handler touches these on a thread.
constinit thread_local uintptr_t tStackLow = 0;
constinit thread_local uintptr_t tStackHigh = 0;

void FillRegisters(const ucontext_t* uc, OsRegisters* r)
{
    const greg_t* g = uc->uc_mcontext.gregs;
    r->rip = static_cast<u64>(g[REG_RIP]);
    r->rsp = static_cast<u64>(g[REG_RSP]);
    r->rbp = static_cast<u64>(g[REG_RBP]);
    r->rax = static_cast<u64>(g[REG_RAX]);
    r->rbx = static_cast<u64>(g[REG_RBX]);
    r->rcx = static_cast<u64>(g[REG_RCX]);
    r->rdx = static_cast<u64>(g[REG_RDX]);
    r->rsi = static_cast<u64>(g[REG_RSI]);
    r->rdi = static_cast<u64>(g[REG_RDI]);
    r->r8 = static_cast<u64>(g[REG_R8]);
    r->r9 = static_cast<u64>(g[REG_R9]);
    r->r10 = static_cast<u64>(g[REG_R10]);
    r->r11 = static_cast<u64>(g[REG_R11]);
    r->r12 = static_cast<u64>(g[REG_R12]);
    r->r13 = static_cast<u64>(g[REG_R13]);
    r->r14 = static_cast<u64>(g[REG_R14]);
    r->r15 = static_cast<u64>(g[REG_R15]);
    r->eflags = static_cast<u64>(g[REG_EFL]);
    const u64 csgsfs = static_cast<u64>(g[REG_CSGSFS]);
    r->cs = static_cast<u16>(csgsfs);
    r->gs = static_cast<u16>(csgsfs >> 16);
    r->fs = static_cast<u16>(csgsfs >> 32);
    r->ss = 0x2b;
    // Without saved floating-point state the two mode fields keep the zeros that both callers put
    // there first.
    r->hasFpu = uc->uc_mcontext.fpregs != nullptr;
    if (r->hasFpu) {
        r->x87Control = uc->uc_mcontext.fpregs->cwd;
        r->mxcsr = uc->uc_mcontext.fpregs->mxcsr;
    }
}

bool IsStackOverflow(uintptr_t address, uintptr_t sp)
{
    // With 4 KiB pages and a low bound of 0x100000, addresses from 0xC0000 up to, but not
    // including, 0x101000 count as an overflow. The slack is added to the address, since
    // subtracting it from a small bound could wrap.
    if (tStackLow != 0 && address < tStackLow + OsPageSize() && address + kStackGuardSlack >= tStackLow)
        return true;
    // A fault just below the stack pointer of a stack we know nothing about.
    return tStackLow == 0 && address < sp + OsPageSize() && address + 64 * 1024 >= sp;
}

void OnSignal(int signal, siginfo_t* info, void* context)
{
    OsFaultInfo fault{};
    fault.signal = signal;
    fault.signalCode = info->si_code;
    fault.address = info->si_addr;
    if (context != nullptr) {
        FillRegisters(static_cast<const ucontext_t*>(context), &fault.registers);
        fault.hasRegisters = true;
    }
    switch (signal) {
    case SIGILL: fault.kind = OsFaultKind::IllegalInstruction; break;
    case SIGFPE:
        fault.kind = info->si_code == FPE_INTDIV ? OsFaultKind::IntegerDivide : OsFaultKind::FloatingPoint;
        break;
    default:
        // Only SIGSEGV can become a stack overflow; SIGBUS also arrives here and stays an access
        // violation.
        fault.kind = signal == SIGSEGV && IsStackOverflow(reinterpret_cast<uintptr_t>(info->si_addr),
                                                          fault.registers.rsp)
                         ? OsFaultKind::StackOverflow
                         : OsFaultKind::AccessViolation;
        break;
    }
    if (OsFaultHandler handler = gHandler.load())
        handler(fault);
    // Not handled: fault again with the default disposition.
    OsRestoreDefaultFaultHandling();
    // A sent signal has no faulting instruction to repeat, so returning would simply carry on.
    // SA_NODEFER keeps the signal unblocked here, so raise acts at once.
    if (info->si_code <= 0)  // sent by kill or raise: resend it
        raise(signal);
}

}  // namespace

void OsInstallFaultHandler(OsFaultHandler handler)
{
    static std::atomic<bool> installed{false};
    // Stored before the flag is tested, so that later calls still replace the function, and before
    // sigaction, so that the first signal finds it.
    gHandler.store(handler);
    if (installed.exchange(true))
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnSignal;
    // SA_ONSTACK is what lets a stack overflow be handled at all: the exhausted stack has no room
    // for the handler's frame.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int s : kFaultSignals)
        sigaction(s, &action, nullptr);
}

void OsEnableFaultHandlingInThread()
{
    if (tAltStack)
        return;
    tAltStack = true;
    // On failure this leaves both bounds 0, which makes IsStackOverflow compare with the stack
    // pointer instead.
    OsThreadStackBounds(&tStackLow, &tStackHigh);
    void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack;
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);
}

void OsSetFaultStackBounds(uintptr_t low, uintptr_t high)
{
    tStackLow = low;
    tStackHigh = high;
}

void OsFaultStackBounds(uintptr_t* low, uintptr_t* high)
{
    *low = tStackLow;
    *high = tStackHigh;
}

void OsFaultStackBoundSlots(uintptr_t** low, uintptr_t** high)
{
    *low = &tStackLow;
    *high = &tStackHigh;
}

void OsRestoreDefaultFaultHandling()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kFaultSignals)
        sigaction(s, &action, nullptr);
}

void OsUnblockFaultSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kFaultSignals)
        sigaddset(&set, s);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void OsCaptureRegisters(OsRegisters* registers)
{
    ucontext_t uc;
    std::memset(registers, 0, sizeof *registers);
    if (getcontext(&uc) == 0)
        FillRegisters(&uc, registers);
}

bool OsThreadStackBounds(uintptr_t* low, uintptr_t* high)
{
    *low = *high = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* address = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &address, &size) == 0;
    // Destroyed before the result is tested, so that both outcomes release what pthread_getattr_np
    // allocated.
    pthread_attr_destroy(&attr);
    if (!ok)
        return false;
    *low = reinterpret_cast<uintptr_t>(address);
    *high = *low + size;
    return true;
}

bool OsDebuggerAttached()
{
    char buffer[4096];
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return false;
    bool traced = false;
    while (std::fgets(buffer, sizeof buffer, f)) {
        if (std::strncmp(buffer, "TracerPid:", 10) == 0) {
            // The label is followed by the tracer's process id, 0 when there is none; atoi skips
            // the tab between them.
            traced = std::atoi(buffer + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return traced;
}

void OsBreakIntoDebugger()
{
    // Without a debugger, SIGTRAP's default action would end the process.
    if (OsDebuggerAttached())
        raise(SIGTRAP);
}

#if defined(OS_JUMP_WITH_LIBC)

void OsLongJump(OsJumpBuffer& buffer, int value)
{
    siglongjmp(buffer.env, value);
}

#else

// OsSaveJumpContext(buffer) and OsJumpToContext(buffer, value): setjmp and longjmp without the
// signal mask, for the System V x86-64 calling convention.
asm(R"(
    .text
    .globl OsSaveJumpContext
    .hidden OsSaveJumpContext
    .type OsSaveJumpContext, @function
    .p2align 4
OsSaveJumpContext:
    .cfi_startproc
    endbr64
    movq %rbx, 0(%rdi)
    movq %rbp, 8(%rdi)
    movq %r12, 16(%rdi)
    movq %r13, 24(%rdi)
    movq %r14, 32(%rdi)
    movq %r15, 40(%rdi)
    leaq 8(%rsp), %rdx
    movq %rdx, 48(%rdi)
    movq (%rsp), %rdx
    movq %rdx, 56(%rdi)
    xorl %eax, %eax
    ret
    .cfi_endproc
    .size OsSaveJumpContext, .-OsSaveJumpContext

    .globl OsJumpToContext
    .hidden OsJumpToContext
    .type OsJumpToContext, @function
    .p2align 4
OsJumpToContext:
    .cfi_startproc
    endbr64
    movl %esi, %eax
    movq 0(%rdi), %rbx
    movq 8(%rdi), %rbp
    movq 16(%rdi), %r12
    movq 24(%rdi), %r13
    movq 32(%rdi), %r14
    movq 40(%rdi), %r15
    movq 48(%rdi), %rsp
    jmpq *56(%rdi)
    .cfi_endproc
    .size OsJumpToContext, .-OsJumpToContext
)");

// The assembly uses fixed offsets into the buffer, from rbx at 0 to the resume address at 56, so
// OsJumpBuffer and both routines must change together. The saved stack pointer is the one after
// the return, so a jump looks like OsSaveJumpContext returning a second time.
extern "C" [[noreturn]] void OsJumpToContext(OsJumpBuffer* buffer, int value);

#if defined(ZAMTA_ADDRESS_SANITIZER)
extern "C" void __asan_handle_no_return();
#endif

void OsLongJump(OsJumpBuffer& buffer, int value)
{
#if defined(ZAMTA_ADDRESS_SANITIZER)
    // The frames jumped over are gone: their poisoned stack is cleared, as the C library's jumps
    // have it cleared.
    __asan_handle_no_return();
#endif
    // A landing with 0 would look like the first return, the one that saved the context, so 0
    // arrives as 1 while 5 stays 5.
    OsJumpToContext(&buffer, value != 0 ? value : 1);
}

#endif
