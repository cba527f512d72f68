// Guarded calls: the per-thread guard chain, the fault handler that runs the filter of each guard
// from the innermost out, and the landing pad that cuts the domain stack after a handled fault.
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/FidStackInternal.h"
#include "Fid/StdFidImpl.h"
#include "Os/OsProcess.h"
#include "Os/OsSignal.h"
#include "ZamtaCore/HeapDomainStore.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaCore/LockInternal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

void FidStackCutTo(unsigned depth);

namespace {

struct FidGuard
{
    FidGuard* outer;
    unsigned depth;  // stack depth before the guard's try entry
    unsigned locks;  // kernel lock holds of the thread before the call
    OsJumpBuffer jump;
};

constinit thread_local FidGuard* tGuards __attribute__((tls_model("initial-exec"))) = nullptr;
// Set while the filters of a fault run: a fault inside them is not filtered again.
constinit thread_local bool tFiltering = false;

u32 CodeOf(const OsFaultInfo& fault)
{
    switch (fault.kind) {
    case OsFaultKind::AccessViolation: return FidCodeAccessViolation;
    case OsFaultKind::StackOverflow: return FidCodeStackOverflow;
    case OsFaultKind::IntegerDivide: return FidCodeIntegerDivide;
    case OsFaultKind::FloatingPoint: return FidCodeFloatingPoint;
    case OsFaultKind::IllegalInstruction: return FidCodeIllegalInstruction;
    }
    return FidCodeAccessViolation;
}

constinit std::atomic<FidExceptFilterFn> gFilter{nullptr};

// Runs the filters of the guards from start outwards; the guard whose filter answers 1, or null.
FidGuard* Dispatch(FidExceptionInfo& info, FidGuard* start)
{
    const FidExceptFilterFn filter = gFilter.load(std::memory_order_acquire);
    if (filter == nullptr)
        return start;
    for (FidGuard* g = start; g != nullptr; g = g->outer)
        if (filter(&info) == FidFilterExecuteHandler)
            return g;
    return nullptr;
}

void OnFault(const OsFaultInfo& fault)
{
    if (!FidThreadHasFids() || FidProcessManager() == nullptr)
        return;
    FidExceptionInfo info{};
    info.code = CodeOf(fault);
    info.dataAddress = fault.address;
    info.exceptionAddress = reinterpret_cast<const void*>(fault.registers.rip);
    info.registers = fault.registers;
    info.hasRegisters = fault.hasRegisters;
    if (tFiltering)
        return;
    // Without a guard nobody handles it: the process ends by the signal.
    tFiltering = true;
    FidGuard* handler = Dispatch(info, tGuards);
    tFiltering = false;
    if (handler != nullptr)
        OsLongJump(handler->jump, 1);
}

// After the jump: the call is abandoned; release the kernel locks it took, then cut back to the
// guard's depth, ending the domains above.
void Land(FidGuard* guard)
{
    OsUnblockFaultSignals();
    tGuards = guard->outer;
    LockReleaseHoldsAbove(guard->locks);
    while (FidStackDepth() > guard->depth) {
        const unsigned before = FidStackDepth();
        FidPopTryForException();
        if (FidStackDepth() >= before)
            break;
    }
    if (FidStackDepth() > guard->depth)
        FidStackCutTo(guard->depth);
    HeapForgetDomainStore();
}

}  // namespace

void** FidGuardChainSlot()
{
    return reinterpret_cast<void**>(&tGuards);
}

void* FidExchangeGuardChain(void* chain)
{
    FidGuard* old = tGuards;
    tGuards = static_cast<FidGuard*>(chain);
    return old;
}

void FidInstallFaultHandling()
{
    OsInstallFaultHandler(OnFault);
    OsEnableFaultHandlingInThread();
}

bool FidGuardedInvoke(const void* object, void (*fn)(void*), void* context)
{
    if (__builtin_expect(tFidStack == nullptr, 0))
        FidEnableOnFirstPush();
    FidGuard guard;
    guard.outer = tGuards;
    guard.depth = FidStackDepthOf(tFidStack);
    guard.locks = LockHoldsOfThreadHere();
    if (OS_SET_JUMP(guard.jump) != 0) {
        Land(&guard);
        return false;
    }
    tGuards = &guard;
    FidStackBlock* const stack = tFidStack;
    // The try entry, then the object's entry, which stays transparent while the object is probed
    // so that a bad pointer is charged to the caller.
    FidStackEntry* e = stack->top;
    e[0].id = FidIdLazy;
    e[0].tryWord = FidTryWord;
    e[0].object = nullptr;
    if (object != nullptr) {
        e[1].id = FidIdTransparent;
        e[1].tryWord = 0;
        e[1].object = object;
        stack->top = e + 2;
        (void)*static_cast<const volatile char*>(object);
        e[1].id = FidIdLazy;
    } else {
        stack->top = e + 1;
    }
    HeapForgetDomainStore();
    bool landHere = false;
    try {
        fn(context);
    } catch (...) {
        // Charged to the object's domain: its entry is still on the stack.
        std::exception_ptr escaped = std::current_exception();
        FidExceptionInfo info{};
        info.code = FidCodeCppException;
        info.exceptionAddress = __builtin_return_address(0);
        FidGuard* handler = Dispatch(info, &guard);
        if (handler == &guard) {
            // Landed only once the exception is gone: what it holds may live in the domain's heap,
            // which ending the domain frees.
            landHere = true;
        } else {
            if (handler != nullptr)
                OsLongJump(handler->jump, 1);
            stack->top = stack->entries + guard.depth;
            HeapForgetDomainStore();
            tGuards = guard.outer;
            std::rethrow_exception(escaped);
        }
    }
    if (landHere) {
        Land(&guard);
        return false;
    }
    stack->top = stack->entries + guard.depth;
    HeapForgetDomainStore();
    tGuards = guard.outer;
    return true;
}

FidExceptFilterFn SetFidExceptFilter(FidExceptFilterFn filter)
{
    return gFilter.exchange(filter, std::memory_order_acq_rel);
}

void FidRaiseException(u32 code)
{
    FidExceptionInfo info{};
    info.code = code;
    info.exceptionAddress = __builtin_return_address(0);
    OsCaptureRegisters(&info.registers);
    info.hasRegisters = true;
    if (FidThreadHasFids() && FidProcessManager() != nullptr)
        if (FidGuard* handler = Dispatch(info, tGuards))
            OsLongJump(handler->jump, 1);
    // Nobody handles it: say so where it cannot be missed, then end like an unhandled exception.
    const char* kind = code == FidCodeExit ? "FidExit" : code == FidCodeRestart ? "FidAbort" : "exception";
    char text[160];
    std::snprintf(text, sizeof text, "Unhandled %s (0x%08x) in fid id %u; ending the process\n", kind, code,
                  FidActiveFidId());
    OsWriteStderr(text);
    std::abort();
}
