// The per-thread domain stack: pushes, pops, lazy resolution and the cut after a handled fault.
#include "Fid/Fid.h"
#include "Fid/FidFiberState.h"
#include "Fid/FidStackInternal.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "VirtMem/PixVirtMemMan.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/HeapDomainStore.h"

namespace {

LogFacilityHandle sLog(u"OS");

// The block is reserved whole; all but its last page is committed, so that running past the
// end faults at once.
constexpr size_t kStackReserve = 0x10000;
constexpr size_t kStackCommit = 0xF000;
constexpr u32 kTryWord = FidTryWord;

inline FidStackBlock* Block(void* token)
{
    return static_cast<FidStackBlock*>(token);
}

// Every change of the active domain empties the heap's domain store slot (filled again by the
// next allocation), so that a push or pop costs one store and never a domain lookup.
inline void* Push(u32 id, const void* object, u32 tryWord)
{
    void* token = FidPushRaw(id, object, tryWord);
    HeapForgetDomainStore();
    return token;
}

inline void Pop(void* token)
{
    --Block(token)->top;
    HeapForgetDomainStore();
}

inline void Probe(const void* object)
{
    (void)*static_cast<const volatile char*>(object);
}

unsigned Resolve(FidStackEntry* e)
{
    while (e->id == FidIdTransparent)
        --e;
    if (e->id == FidIdLazy)
        e->id = e->object != nullptr ? FidManagerFidIdFromAddress(e->object) : Resolve(e - 1);
    return e->id;
}

}  // namespace

constinit thread_local FidStackBlock* tFidStack __attribute__((tls_model("initial-exec"))) = nullptr;

__attribute__((noinline, cold)) FidStackBlock* FidEnableOnFirstPush()
{
    FidEnableFidsInThread();
    return tFidStack;
}

void FidEnableFidsInThreadStack();

// Makes the calling thread's stack (called by FidEnableFidsInThread).
void FidEnableFidsInThreadStack()
{
    if (tFidStack != nullptr)
        return;
    tFidStack = static_cast<FidStackBlock*>(FidNewFiberStack());
    HeapForgetDomainStore();
}

void* FidNewFiberStack()
{
    PixVirtMemMan* vm = PlatformDefaultVirtMemMan();
    VirtMemRegion region = vm->reserve(nullptr, kStackReserve, false);
    if (region.base != nullptr)
        region = vm->setCommitted(region, kStackCommit);
    if (region.base == nullptr || region.committedSize != kStackCommit)
        ZAMTA_FATAL("cannot make the fid stack of a thread");
    void* block = region.base;
    FidStackBlock* b = static_cast<FidStackBlock*>(block);
    b->region = FidRange{reinterpret_cast<uintptr_t>(block), kStackReserve, kStackCommit, false};
    b->entries[0] = FidStackEntry{FidIdSystem, 0, nullptr};
    b->top = &b->entries[1];
    return b;
}

void FidDeleteFiberStack(void* stack)
{
    if (stack == nullptr)
        return;
    FidStackBlock* b = static_cast<FidStackBlock*>(stack);
    VirtMemRegion region{};
    region.base = reinterpret_cast<void*>(b->region.base);
    region.reservedSize = kStackReserve;
    region.committedSize = kStackCommit;
    PlatformDefaultVirtMemMan()->release(region);
}

void* FidExchangeGuardChain(void* chain);

void FidSaveThreadState(FidThreadState* state)
{
    state->stack = tFidStack;
    state->guards = FidExchangeGuardChain(nullptr);
    FidExchangeGuardChain(state->guards);
}

void FidLoadThreadState(const FidThreadState& state)
{
    tFidStack = static_cast<FidStackBlock*>(state.stack);
    FidExchangeGuardChain(state.guards);
    HeapForgetDomainStore();
}

void** FidGuardChainSlot();

FidThreadStateSlots FidThreadStateSlotsOfThread()
{
    return FidThreadStateSlots{reinterpret_cast<void**>(&tFidStack), FidGuardChainSlot(), &tHeapDomainStore};
}

bool FidThreadHasFids()
{
    return tFidStack != nullptr;
}

void* FidPushEntry(const void* object)
{
    void* token = Push(FidIdTransparent, object, 0);
    Probe(object);
    Block(token)->top[-1].id = FidIdLazy;
    HeapForgetDomainStore();
    return token;
}

void* FidPushEntryInner(const void* object)
{
    return Push(FidIdLazy, object, 0);
}

void* FidPushEntry(unsigned fidId)
{
    return Push(fidId, nullptr, 0);
}

void* FidPushSystemInner()
{
    return Push(FidIdSystem, nullptr, 0);
}

void FidPopEntry(void* token)
{
    Pop(token);
}

void FidPopEntry()
{
    Pop(tFidStack);
}

void* FidPushTry()
{
    return Push(FidIdLazy, nullptr, kTryWord);
}

void* FidPushTry(const void* object)
{
    void* token = Push(FidIdTransparent, object, kTryWord);
    Probe(object);
    Block(token)->top[-1].id = FidIdLazy;
    HeapForgetDomainStore();
    return token;
}

void* FidPushTry(unsigned fidId)
{
    return Push(fidId, nullptr, kTryWord);
}

void FidPopTry(void* token)
{
    Pop(token);
}

unsigned FidActiveFidId()
{
    FidStackBlock* b = tFidStack;
    return b != nullptr ? Resolve(b->top - 1) : FidIdSystem;
}

unsigned FidCallingEntryFidId(void* token)
{
    return Resolve(Block(token)->top - 2);
}

unsigned FidManagerFidIdFromAddress(const void* address)
{
    StdFidImpl* m = FidProcessManager();
    return m != nullptr ? m->fidIdFromAddress(address) : FidIdSystem;
}

void FidResolveAllLazyFids()
{
    FidStackBlock* b = tFidStack;
    if (b == nullptr)
        return;
    ZLOG(sLog, 4, u"FidResolveAllLazyFids() on %d Fid stack entries\n", static_cast<int>(b->top - b->entries));
    for (FidStackEntry* e = b->top - 1; e >= b->entries; --e)
        if (e->id == FidIdLazy)
            Resolve(e);
}

bool FidIsInPushFid()
{
    FidStackBlock* b = tFidStack;
    return b != nullptr && b->top[-1].id == FidIdTransparent;
}

unsigned FidStackDepth()
{
    FidStackBlock* b = tFidStack;
    return b != nullptr ? static_cast<unsigned>(b->top - b->entries) : 0;
}

// Ids found by the resilient-domain walk of the filter: from the top down to the innermost try
// entry (not included); stops at the system domain.
unsigned FidFindResilientAboveTry(StdFidImpl* manager)
{
    FidStackBlock* b = tFidStack;
    if (b == nullptr || manager == nullptr)
        return 0;
    for (FidStackEntry* e = b->top - 1; e > b->entries && e->tryWord == 0; --e) {
        if (e->id == FidIdTransparent)
            continue;
        const unsigned id = Resolve(e);
        if (id == FidIdSystem)
            return 0;
        if (manager->isResilientFid(id))
            return id;
    }
    return 0;
}

void FidPopTryForException()
{
    FidStackBlock* b = tFidStack;
    StdFidImpl* manager = FidProcessManager();
    if (b == nullptr || manager == nullptr)
        return;
    FidStackEntry* tryEntry = b->top - 1;
    while (tryEntry > b->entries && tryEntry->tryWord == 0)
        --tryEntry;
    if (tryEntry == b->entries)
        return;  // no try entry: nothing to cut

    // The ids of the cut, top first; the try entry counts when it names an object or a domain.
    unsigned ids[64];
    unsigned count = 0;
    {
        FidInnerScope inner(manager);
        for (FidStackEntry* e = b->top - 2; e > tryEntry; --e) {  // b->top - 1 is the inner entry
            if (e->id == FidIdTransparent)
                continue;
            const unsigned id = Resolve(e);
            manager->releaseRegistrations(id);
            if (count < ZAMTA_ARRAY_COUNT(ids))
                ids[count++] = id;
        }
        if ((tryEntry->id != FidIdLazy || tryEntry->object != nullptr) && tryEntry->id != FidIdTransparent &&
            count < ZAMTA_ARRAY_COUNT(ids))
            ids[count++] = Resolve(tryEntry);
    }
    b->top = tryEntry;
    HeapForgetDomainStore();
    for (unsigned i = 0; i < count; ++i) {
        const unsigned id = ids[i];
        if (id == FidIdSystem || id == FidIdTransparent)
            continue;
        ZLOG(sLog, 4,
             u"FidPopTryForException: terminating fid %d, addr 0x%llx, since\nit is still on the try stack at try "
             u"pop time\n",
             id, static_cast<unsigned long long>(manager->rangeBase(id)));
        manager->terminateFid(id);
    }
}

// Sets the depth of the calling thread's stack (never below the bottom entry).
void FidStackCutTo(unsigned depth)
{
    FidStackBlock* b = tFidStack;
    if (b != nullptr && depth >= 1) {
        b->top = b->entries + depth;
        HeapForgetDomainStore();
    }
}
