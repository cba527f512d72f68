// Fault-isolation domains (fids): the per-thread domain stack and the address-to-domain map.
#pragma once

#include "Zamta/ZamtaBase.h"

// Id of the system domain.
constexpr unsigned FidIdSystem = 1;

// Makes the calling thread's fid stack if it has none, and the process-wide manager if none
// exists yet.
ZAMTA_KERNEL_API void FidEnableFidsInThread();

// Pushes the domain of the object at the given address (probing one byte of it first).
ZAMTA_KERNEL_API void* FidPushEntry(const void* object);
// Pushes the domain of the object without the probe; used by objects around their own methods.
ZAMTA_KERNEL_API void* FidPushEntryInner(const void* object);
// Pushes the domain with the given id.
ZAMTA_KERNEL_API void* FidPushEntry(unsigned fidId);
// Pushes the system domain.
ZAMTA_KERNEL_API void* FidPushSystemInner();
// Pops the top entry of the stack that token belongs to.
ZAMTA_KERNEL_API void FidPopEntry(void* token);
// Pops the top entry of the calling thread's stack.
ZAMTA_KERNEL_API void FidPopEntry();

// Active domain of the calling thread.
ZAMTA_KERNEL_API unsigned FidActiveFidId();
// Domain of the entry just below the top: the domain that called the current one.
ZAMTA_KERNEL_API unsigned FidCallingEntryFidId(void* token);
// Domain owning the address; the system domain for addresses outside every live domain.
ZAMTA_KERNEL_API unsigned FidManagerFidIdFromAddress(const void* address);

// Scope that keeps the system domain pushed.
class FidSystemScope
{
public:
    FidSystemScope() : token_(FidPushSystemInner()) {}
    ~FidSystemScope() { FidPopEntry(token_); }
    FidSystemScope(const FidSystemScope&) = delete;
    FidSystemScope& operator=(const FidSystemScope&) = delete;

private:
    void* token_;
};

// Scope that keeps an object's domain pushed.
class FidObjectScope
{
public:
    explicit FidObjectScope(const void* object) : token_(FidPushEntry(object)) {}
    ~FidObjectScope() { FidPopEntry(token_); }
    FidObjectScope(const FidObjectScope&) = delete;
    FidObjectScope& operator=(const FidObjectScope&) = delete;

private:
    void* token_;
};
