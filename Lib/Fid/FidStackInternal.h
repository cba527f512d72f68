// Internals of the domain stack shared by the stack functions and the guarded calls.
#pragma once

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/HeapDomainStore.h"

struct FidStackEntry
{
    u32 id;
    u32 tryWord;
    const void* object;
};

struct FidStackBlock
{
    FidRange region;
    FidStackEntry* top;  // just above the top entry
    FidStackEntry entries[1];
};

// Non-zero word of try entries.
constexpr u32 FidTryWord = 0x54727921;

// The calling thread's stack (null until it enables fids). Initial-exec: the kernel library is
// linked, never opened later, and every push reads this slot.
extern constinit thread_local FidStackBlock* tFidStack __attribute__((tls_model("initial-exec")));

// Makes the calling thread's stack (cold path of the first push).
FidStackBlock* FidEnableOnFirstPush();

inline void* FidPushRaw(u32 id, const void* object, u32 tryWord)
{
    FidStackBlock* b = tFidStack;
    if (__builtin_expect(b == nullptr, 0))
        b = FidEnableOnFirstPush();
    FidStackEntry* e = b->top;
    e->id = id;
    e->tryWord = tryWord;
    e->object = object;
    b->top = e + 1;
    return b;
}

// FidSystemScope without calls, for the kernel's own hot paths.
class FidSystemEntry
{
public:
    FidSystemEntry() : block_(static_cast<FidStackBlock*>(FidPushRaw(FidIdSystem, nullptr, 0)))
    {
        HeapForgetDomainStore();
    }
    ~FidSystemEntry()
    {
        --block_->top;
        HeapForgetDomainStore();
    }
    FidSystemEntry(const FidSystemEntry&) = delete;
    FidSystemEntry& operator=(const FidSystemEntry&) = delete;

private:
    FidStackBlock* block_;
};

inline unsigned FidStackDepthOf(const FidStackBlock* b)
{
    return b != nullptr ? static_cast<unsigned>(b->top - b->entries) : 0;
}
