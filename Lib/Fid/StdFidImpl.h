// The process-wide manager of fault-isolation domains: the domain records, their ranges and
// heaps, the free lists and the registry of termination watchers.
#pragma once

#include "Fid/Fid.h"
#include "Fid/FidArena.h"
#include "Fid/FidHeap.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"

class StdFidImpl;

// A registration: one per watcher and watched domain, on the watched domain's watcher list.
class FidTerminationNotificationList
{
public:
    FidTerminationNotificationList* next;
    FidTerminationNotificationList* previous;
    PixFidTerminationNotify* watcher;
    class FidTerminationNotifierList* back;  // the node on the watcher's own domain, or null
    unsigned fid;                            // the watched domain
};

// Stands, on the list of the domain the watcher lives in, for one registration of that watcher.
class FidTerminationNotifierList
{
public:
    FidTerminationNotifierList* next;
    FidTerminationNotifierList* previous;
    FidTerminationNotificationList* notification;
    unsigned fid;  // the domain the watcher lives in
};

struct FidRange
{
    uintptr_t base;
    size_t size;
    size_t committed;
    bool growsDown;
};

// One domain record: its store face allocates from the domain's heap, its growth face gives the
// heap memory from the domain's range.
class ZAMTA_KERNEL_API FidRecord final : public PixStore, public PixFidHeapGrowth
{
public:
    // PixStore: blocks with the header {this store, 0xbeefdead, size}; blocks of other stores go
    // to their owners, plain blocks back to the C library.
    void* alloc(size_t size, const char* typeName, const char* file, int line, bool leaky) override;
    void free(void* data) override;
    void retag(void* data, const char* typeName, const char* file, int line) override;

    uintptr_t extendHeap(s64 bytes) override;

    StdFidImpl* owner = nullptr;
    FidRange range = {};
    uintptr_t brk = 0;
    FidHeap heap;
    WChar name[32] = {};
    unsigned id = 0;
    FidTerminationNotifierList* registrations = nullptr;
    FidTerminationNotificationList* watchers = nullptr;
    bool terminating = false;
    bool resilient = false;
    u32 freeNext = 0;
    u32 freePrevious = 0;
};

class ZAMTA_KERNEL_API StdFidImpl final : public PixFidManager, public PixFidTerminationNotifier
{
public:
    // Ranges come from provider (the process arena for the process's manager).
    explicit StdFidImpl(PixFidRangeProvider* provider);
    StdFidImpl(const StdFidImpl&) = delete;
    StdFidImpl& operator=(const StdFidImpl&) = delete;

    // PixFidManager
    unsigned newFid(unsigned sizeHint) override;
    unsigned numFreeFids(unsigned sizeHint) override;
    double freeSmallFidFraction() override;
    double freeLargeFidFraction() override;
    void setFidName(unsigned id, const WChar* name) override;
    const WChar* fidName(unsigned id) override;
    bool isResilientFid(unsigned id) override;
    void setResilientFid(unsigned id) override;
    void terminateFidOfAddress(const void* address) override;
    void terminateFid(unsigned id) override;
    bool isSystemFidActive() override;
    bool isFidAddress(const void* address) override;
    unsigned fidIdFromAddress(const void* address) override;
    unsigned fidCommittedBytes(unsigned id) override;
    unsigned fidFreeBytes(unsigned id) override;
    unsigned fidReservedBytes(unsigned id) override;
    unsigned totalCommittedBytes(bool print) override;
    void printFidUsageOfAddress(const void* address) override;
    void printFidUsage(unsigned id) override;
    void setDefaultStoreForFid(unsigned id) override;
    void setSystemSuspendListener(PixFidSystemSuspendListener* listener) override;
    PixFidSystemSuspendListener* systemSuspendListener() override;

    // PixFidTerminationNotifier
    void* addObjectNotify(const void* watchedObject, PixFidTerminationNotify* watcher) override;
    void* addFidNotify(unsigned fidId, PixFidTerminationNotify* watcher) override;
    void removeNotify(void* handle) override;

    unsigned sumCommittedBytes(bool print);
    bool isValidFid(unsigned id) const
    {
        return id >= FidFirstSmallId && id < FidIdCount && (reserved_[id] || records_[id].terminating);
    }

    // The id an address maps to before the validity test (1 outside the domain ranges).
    unsigned rawIdFromAddress(uintptr_t address) const;
    // Fixed base of a domain's range.
    uintptr_t rangeBase(unsigned id) const;
    uintptr_t arenaBase() const { return base_; }

    // Drops the registrations of watchers living in a domain (so they are never called).
    void releaseRegistrations(unsigned id);
    // The record of an id (no validity test).
    FidRecord& record(unsigned id) { return records_[id]; }
    // The store of a live domain; the process store for any other id (null while the process
    // store cannot be made yet).
    PixStore* storeFor(unsigned id);
    // Domain heap of a live domain, or null.
    FidHeap* heapOf(unsigned id) { return isValidFid(id) && reserved_[id] ? &records_[id].heap : nullptr; }
    // Memory from a live domain's heap; when the heap has no more, the domain ends (FidExit).
    void* allocateIn(unsigned id, size_t size);
    // Gives memory from allocateIn back to the heap of the domain owning it.
    void releaseIn(unsigned id, void* memory);
    // Registry lock (watchers are added and removed from several threads).
    Lock& registryLock() { return registryLock_; }
    int terminationDepth() const { return terminationDepth_; }
    // Free-list ids in order from the head (for diagnostics and tests); returns how many.
    unsigned freeListIds(bool large, unsigned* ids, unsigned capacity) const;

private:
    struct FreeList
    {
        u32 first;
        u32 last;
        u32 count;
    };
    static constexpr u32 kNoLink = 0x1122;

    FreeList& listFor(unsigned id) { return id < FidFirstLargeId ? smallFree_ : largeFree_; }
    void append(FreeList& list, unsigned id);
    void unlink(FreeList& list, unsigned id);
    void deleteFid(unsigned id);
    FidTerminationNotificationList* takeNotification();
    FidTerminationNotifierList* takeNotifier();
    void spare(FidTerminationNotificationList* node);
    void spare(FidTerminationNotifierList* node);

    friend class FidRecord;

    FidTerminationNotificationList* spareNotifications_ = nullptr;
    FidTerminationNotifierList* spareNotifiers_ = nullptr;
    PixFidSystemSuspendListener* suspendListener_ = nullptr;
    FidRecord records_[FidIdCount];
    bool reserved_[FidIdCount] = {};
    u64 totalCommitted_ = 0;
    FreeList smallFree_;
    FreeList largeFree_;
    int terminationDepth_ = 0;
    PixFidRangeProvider* provider_;
    uintptr_t base_;
    Lock registryLock_{u"FidRegistry"};
};

// The process's manager (null before the first FidEnableFidsInThread).
ZAMTA_KERNEL_API StdFidImpl* FidProcessManager();

// The addresses of the domains' arena, fixed once the manager exists (empty before). An object
// outside them belongs to the system domain for good: its domain never ends, and watching it
// registers nothing.
struct FidAddressRange
{
    uintptr_t first = 0;
    uintptr_t end = 0;

    bool known() const { return end != 0; }
    bool contains(const void* object) const
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(object);
        return a >= first && a < end;
    }
};
ZAMTA_KERNEL_API FidAddressRange FidArenaAddresses();
