// The per-thread domain state that belongs to one fiber: its domain stack and its guard chain.
// A fiber switch saves the outgoing fiber's state and loads the incoming one's.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixStore;

struct FidThreadState
{
    void* stack = nullptr;   // domain stack (system entry at the bottom)
    void* guards = nullptr;  // innermost guarded call running on that stack
};

// A new domain stack holding only the system entry.
ZAMTA_KERNEL_API void* FidNewFiberStack();
// Frees a stack made by FidNewFiberStack; null does nothing.
ZAMTA_KERNEL_API void FidDeleteFiberStack(void* stack);
ZAMTA_KERNEL_API void FidSaveThreadState(FidThreadState* state);
ZAMTA_KERNEL_API void FidLoadThreadState(const FidThreadState& state);

// Where the calling thread keeps its domain stack and guard chain (valid as long as the thread
// lives): a fiber switch reads and writes them directly instead of calling the two above.
struct FidThreadStateSlots
{
    void** stack = nullptr;
    void** guards = nullptr;
    // The heap's domain store slot: a switch empties it, the next allocation looks the incoming
    // stack's domain up.
    PixStore** heapDomainStore = nullptr;
};
ZAMTA_KERNEL_API FidThreadStateSlots FidThreadStateSlotsOfThread();
