// Fault-isolation domains (fids): the per-thread domain stack, the address-to-domain map, the
// process-wide manager with its termination registry, and guarded calls.
//
// Calling into an object from system code:
//     FidGuardedCall(object, [&] { object->run(); });   // false when the call was abandoned
// A fault, FidExit or escaping C++ exception inside ends the object's domain (unless it is the
// system domain, which is fatal); the domain stack is back at its depth before the call.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <type_traits>
#include <utility>

// Ids inside stack entries and of the system domain.
constexpr unsigned FidIdLazy = 0;
constexpr unsigned FidIdSystem = 1;
constexpr unsigned FidIdTransparent = 0xFFFFFFFF;
constexpr unsigned FidFirstSmallId = 2;
constexpr unsigned FidFirstLargeId = 2048;
constexpr unsigned FidIdCount = 2816;
constexpr size_t FidSmallRangeSize = 0x20000;
constexpr size_t FidLargeRangeSize = 0x100000;
// Layout of the domain arena relative to its base.
constexpr size_t FidArenaSize = 0x40000000;
constexpr size_t FidArenaLargeOffset = 0x10000000;
constexpr size_t FidArenaFirstOffset = FidFirstSmallId * FidSmallRangeSize;

// --- Domain stack ---------------------------------------------------------------------------

// Makes the calling thread's fid stack if it has none, and the process-wide manager if none
// exists yet.
ZAMTA_KERNEL_API void FidEnableFidsInThread();
// Whether the calling thread has enabled fids.
ZAMTA_KERNEL_API bool FidThreadHasFids();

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

// Try entries: boundaries to which the stack is cut after a handled fault.
ZAMTA_KERNEL_API void* FidPushTry();
ZAMTA_KERNEL_API void* FidPushTry(const void* object);
ZAMTA_KERNEL_API void* FidPushTry(unsigned fidId);
ZAMTA_KERNEL_API void FidPopTry(void* token);

// Active domain of the calling thread (the system domain on a thread without fids).
ZAMTA_KERNEL_API unsigned FidActiveFidId();
// Domain of the entry just below the top: the domain that called the current one.
ZAMTA_KERNEL_API unsigned FidCallingEntryFidId(void* token);
// Domain owning the address; the system domain for addresses outside every live domain.
ZAMTA_KERNEL_API unsigned FidManagerFidIdFromAddress(const void* address);

// Resolves every lazy entry of the calling thread's stack.
ZAMTA_KERNEL_API void FidResolveAllLazyFids();
// True when the top entry of the calling thread's stack is transparent (a push is probing).
ZAMTA_KERNEL_API bool FidIsInPushFid();
// Cuts the calling thread's stack at its innermost try entry after a handled fault and ends the
// domains found above it.
ZAMTA_KERNEL_API void FidPopTryForException();
// Number of entries on the calling thread's stack, the bottom one included (0 without fids).
ZAMTA_KERNEL_API unsigned FidStackDepth();

// --- Termination registry -------------------------------------------------------------------

class FidTerminationNotificationList;

// A watcher told when a domain dies.
class ZAMTA_KERNEL_API PixFidTerminationNotify
{
public:
    // fidId has died; handle is the registration that fired, already removed.
    virtual void fidTerminated(unsigned fidId, void* handle);

protected:
    ~PixFidTerminationNotify() = default;
};

class ZAMTA_KERNEL_API PixFidTerminationNotifier
{
public:
    // Watches the domain of watchedObject.
    virtual void* addObjectNotify(const void* watchedObject, PixFidTerminationNotify* watcher);
    // Watches fidId; null for ids 0 and 1.
    virtual void* addFidNotify(unsigned fidId, PixFidTerminationNotify* watcher);
    // Drops a registration; null does nothing.
    virtual void removeNotify(void* handle);

protected:
    ~PixFidTerminationNotifier() = default;
};

// Told while a modal system dialog is up.
class ZAMTA_KERNEL_API PixFidSystemSuspendListener
{
public:
    virtual void onSystemSuspend();
    virtual void onSystemResume();

protected:
    ~PixFidSystemSuspendListener() = default;
};

// --- Manager --------------------------------------------------------------------------------

class ZAMTA_KERNEL_API PixFidManager
{
public:
    virtual unsigned newFid(unsigned sizeHint);
    virtual unsigned numFreeFids(unsigned sizeHint);
    virtual double freeSmallFidFraction();
    virtual double freeLargeFidFraction();
    virtual void setFidName(unsigned id, const WChar* name);
    virtual const WChar* fidName(unsigned id);
    virtual bool isResilientFid(unsigned id);
    virtual void setResilientFid(unsigned id);
    virtual void terminateFidOfAddress(const void* address);
    virtual void terminateFid(unsigned id);
    virtual bool isSystemFidActive();
    virtual bool isFidAddress(const void* address);
    virtual unsigned fidIdFromAddress(const void* address);
    virtual unsigned fidCommittedBytes(unsigned id);
    virtual unsigned fidFreeBytes(unsigned id);
    virtual unsigned fidReservedBytes(unsigned id);
    virtual unsigned totalCommittedBytes(bool print);
    virtual void printFidUsageOfAddress(const void* address);
    virtual void printFidUsage(unsigned id);
    virtual void setDefaultStoreForFid(unsigned id);
    virtual void setSystemSuspendListener(PixFidSystemSuspendListener* listener);
    virtual PixFidSystemSuspendListener* systemSuspendListener();

protected:
    ~PixFidManager() = default;
};

// The manager's face; null until the first FidEnableFidsInThread.
extern ZAMTA_KERNEL_API PixFidManager* DefaultFidManager_;

// The manager's termination registry.
ZAMTA_KERNEL_API PixFidTerminationNotifier* DefaultFidTerminationNotifier();

// --- Scopes ---------------------------------------------------------------------------------

// Keeps the system domain pushed.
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

// Keeps an object's domain pushed (probing the object).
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
using FidEntryScope = FidObjectScope;

// Keeps an object's domain pushed without the probe (around the object's own methods).
class FidInnerScope
{
public:
    explicit FidInnerScope(const void* object) : token_(FidPushEntryInner(object)) {}
    ~FidInnerScope() { FidPopEntry(token_); }
    FidInnerScope(const FidInnerScope&) = delete;
    FidInnerScope& operator=(const FidInnerScope&) = delete;

private:
    void* token_;
};

// Keeps a try entry pushed.
class FidTryScope
{
public:
    FidTryScope() : token_(FidPushTry()) {}
    ~FidTryScope() { FidPopTry(token_); }
    FidTryScope(const FidTryScope&) = delete;
    FidTryScope& operator=(const FidTryScope&) = delete;

private:
    void* token_;
};

// --- Guarded calls --------------------------------------------------------------------------

// Calls fn(context) inside a try entry and an entry for object (null: only the try entry). Returns
// true when the call completed; false when a fault, FidExit, FidRestart or a C++ exception
// escaping fn was handled: the call was abandoned (no destructor of its frames ran), the domain
// stack is back at its depth before the call and the domains above the try entry have ended.
// An unhandled fault ends the process.
ZAMTA_KERNEL_API bool FidGuardedInvoke(const void* object, void (*fn)(void* context), void* context);

template <class F>
inline bool FidGuardedCall(const void* object, F&& callable)
{
    using Callable = std::remove_reference_t<F>;
    return FidGuardedInvoke(
        object, [](void* c) { (*static_cast<Callable*>(c))(); },
        const_cast<void*>(static_cast<const void*>(&callable)));
}

// --- Termination watch and suspend notifier -------------------------------------------------

// Watches the domain of one object and calls a function when it dies. Holders end the watch with
// watch(nullptr) before they are destroyed.
class FidTerminationWatch : public PixFidTerminationNotify
{
public:
    using Callback = void (*)(FidTerminationWatch* watch, const void* watched);

    // Context whose second virtual operation the default callback calls.
    class Context
    {
    public:
        virtual void onWatchedFirst() {}
        virtual void onWatchedFidTerminated() = 0;

    protected:
        ~Context() = default;
    };

    FidTerminationWatch() = default;
    FidTerminationWatch(const FidTerminationWatch&) = delete;
    FidTerminationWatch& operator=(const FidTerminationWatch&) = delete;

    void setCallback(Callback callback) { callback_ = callback ? callback : DefaultCallback; }
    void setContext(Context* context) { context_ = context; }
    Context* context() const { return context_; }
    const void* watched() const { return watched_; }
    void* handle() const { return handle_; }

    void watch(const void* object)
    {
        if (handle_ != nullptr) {
            DefaultFidTerminationNotifier()->removeNotify(handle_);
            handle_ = nullptr;
        }
        watched_ = object;
        if (object != nullptr)
            handle_ = DefaultFidTerminationNotifier()->addObjectNotify(object, this);
    }

    void fidTerminated(unsigned, void*) override
    {
        void* token = FidPushEntry(static_cast<const void*>(this));
        handle_ = nullptr;
        callback_(this, watched_);
        FidPopEntry(token);
    }

private:
    static void DefaultCallback(FidTerminationWatch* watch, const void*)
    {
        if (watch->context_ != nullptr)
            watch->context_->onWatchedFidTerminated();
    }

    Callback callback_ = DefaultCallback;
    const void* watched_ = nullptr;
    Context* context_ = nullptr;
    void* handle_ = nullptr;
    [[maybe_unused]] uintptr_t spare_ = 0;
};

// Tells the manager's suspend listener that a modal system dialog is up while it lives.
class ZAMTA_KERNEL_API FidSystemSuspendNotifier
{
public:
    FidSystemSuspendNotifier();
    ~FidSystemSuspendNotifier();
    FidSystemSuspendNotifier(const FidSystemSuspendNotifier& other) : word_(other.word_) {}
    FidSystemSuspendNotifier& operator=(const FidSystemSuspendNotifier& other)
    {
        word_ = other.word_;
        return *this;
    }

private:
    u32 word_ = 0;
};
