/*
 * Gives each fault-isolation domain an id, a fixed address range and a heap of its own, and takes
 * them back when the domain ends. FidEnableFidsInThread must run first, since it makes and
 * publishes the one process manager. newFid then takes an id off a free list and reserves its
 * range. Allocations go from FidRecord::alloc through allocateIn to the domain's heap, which grows
 * by extendHeap, and running out ends the domain. terminateFid leads to deleteFid, which releases
 * the range, tells the watchers and only then returns the id to its list. Watch registrations are
 * shared between domains and guarded by registryLock_.
 */
#include "Fid/StdFidImpl.h"

#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "Os/OsMemory.h"
#include "Os/OsSignal.h"
#include "Os/OsThread.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/HeapDomainStore.h"

#include <atomic>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"OS");

// Published with a release store and read with acquire loads, so a thread that sees the pointer
// also sees a fully constructed manager.
std::atomic<StdFidImpl*> gManager{nullptr};

// Copies at most 31 characters and always terminates, which fits the 32-character name of a
// record. A null name gives an empty string.
void CopyName(WChar* out, const WChar* name)
{
    size_t i = 0;
    if (name != nullptr)
        for (; name[i] != 0 && i < 31; ++i)
            out[i] = name[i];
    out[i] = 0;
}

// Head-linked doubly linked lists of registry nodes.
template <class Node>
void LinkAtHead(Node*& head, Node* node)
{
    // A linked node has a neighbour or is the head, so these three tests catch each case,
    // including the sole node whose links are both null. A node must therefore arrive with null
    // links, as Unlink and the take functions leave it.
    if (node == head || node->next != nullptr || node->previous != nullptr)
        RaiseAccessFault();  // linked twice
    node->next = head;
    node->previous = nullptr;
    if (head != nullptr)
        head->previous = node;
    head = node;
}

// Clears the links afterwards, so a node that is already off the list (null links, not the head)
// passes through without changing anything.
template <class Node>
void Unlink(Node*& head, Node* node)
{
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else if (head == node)
        head = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    node->next = node->previous = nullptr;
}

}  // namespace

void FidEnableFidsInThreadStack();
void FidInstallFaultHandling();

PixFidManager* DefaultFidManager_ = nullptr;

StdFidImpl* FidProcessManager()
{
    return gManager.load(std::memory_order_acquire);
}

// Can be called by many threads: each sets up its own stack, and the first to arrive also makes
// the manager.
void FidEnableFidsInThread()
{
    FidEnableFidsInThreadStack();
    if (gManager.load(std::memory_order_acquire) == nullptr) {
        static std::atomic<bool> making{false};
        // Only the thread that gets false back from exchange builds the manager; the others yield
        // until the pointer appears, so none returns from here without a manager.
        if (!making.exchange(true)) {
            StdFidImpl* m = ZAMTA_NEW_TAG("StdFidImpl", SystemNew, true) StdFidImpl(&FidArena::process());
            DefaultFidManager_ = m;
            gManager.store(m, std::memory_order_release);
            // Installed after the store above because the lambda uses gManager without a null
            // test.
            SetHeapDomainStoreFn(
                [] { return gManager.load(std::memory_order_acquire)->storeFor(FidActiveFidId()); });
        } else {
            while (gManager.load(std::memory_order_acquire) == nullptr)
                OsYieldThread();  // another thread is making it
        }
    }
    FidInstallFaultHandling();
}

PixFidTerminationNotifier* DefaultFidTerminationNotifier()
{
    return FidProcessManager();
}

// Before the manager exists both ends stay 0, so known() is false and contains() is false for
// every object.
FidAddressRange FidArenaAddresses()
{
    FidAddressRange range;
    if (StdFidImpl* m = FidProcessManager()) {
        range.first = m->arenaBase() + FidArenaFirstOffset;
        range.end = m->arenaBase() + FidArenaSize;
    }
    return range;
}

// --- Records --------------------------------------------------------------------------------

void* FidRecord::alloc(size_t size, const char* typeName, const char* file, int line, bool leaky)
{
    // A thread may still hold this store in its domain store slot after another thread ended the
    // domain: its blocks come from the process store, as for any ended domain (plain blocks
    // while there is none yet).
    if (id >= FidIdCount || !owner->reserved_[id]) {
        if (PixStore* process = PlatformDefaultStore())
            return process->alloc(size, typeName, file, line, leaky);
        return HeapAllocatePlainBlock(size);
    }
    // The clamp also keeps size + HeapHeaderSize from wrapping round to a small number for a huge
    // request.
    if (size > FidLargeRangeSize)
        size = FidLargeRangeSize;  // cannot fit: the domain runs out of space
    // Needs no null test: allocateIn either returns memory or leaves through FidExit.
    auto* header = static_cast<HeapBlockHeader*>(owner->allocateIn(id, size + HeapHeaderSize));
    header->record = nullptr;
    header->owner = this;
    header->magic = HeapMagicStore;
    header->gap = 0;
    header->size = size;
    return header + 1;
}

// The header, not the store called, decides where a block goes. A null owner means a plain block,
// another owner is passed the call, and only this store's own blocks reach releaseIn.
void FidRecord::free(void* data)
{
    if (data == nullptr)
        return;
    HeapBlockHeader* header = HeapHeaderOf(data);
    if (header->owner == nullptr) {
        if (header->magic != HeapMagicPlain)
            RaiseAccessFault();  // corrupt, or given back twice
        HeapReleasePlainBlock(data);
        return;
    }
    if (header->owner != this) {
        header->owner->free(data);
        return;
    }
    if (header->magic != HeapMagicStore)
        RaiseAccessFault();
    // Marks the block before it goes back, so a second free that still finds this header fails the
    // magic test above.
    header->magic = HeapMagicReleased;
    owner->releaseIn(id, HeapBlockStart(data));
}

void FidRecord::retag(void*, const char*, const char*, int)
{
}

// Moves the break up by bytes and returns the old break, which is the start of the new memory; 0
// bytes just reports the break. Shrinking, an ended domain (base 0) and growth past the range are
// refused, and a refusal changes no field.
uintptr_t FidRecord::extendHeap(s64 bytes)
{
    const uintptr_t end = range.base + range.size;
    if (bytes < 0 || range.base == 0 || brk + static_cast<u64>(bytes) > end)
        return FidHeapRefused;
    const size_t n = static_cast<size_t>(bytes);
    if (brk + n > range.base + range.committed) {
        const size_t page = OsPageSize();
        // With 4096-byte pages, a first request of 100 commits 4096. A following one of 5000 would
        // end at 5100, past the committed part, so it is rounded to 8192 and committed becomes
        // 12288.
        const size_t rounded = (n + page - 1) & ~(page - 1);
        if (range.committed + rounded > range.size)
            return FidHeapRefused;
        // The provider is given the range's base and the new total, not just the added part. The
        // counts change only once it succeeds, and deleteFid later subtracts the same bytes from
        // totalCommitted_.
        if (!owner->provider_->commitRange(reinterpret_cast<void*>(range.base), range.committed + rounded))
            return FidHeapRefused;
        range.committed += rounded;
        owner->totalCommitted_ += rounded;
    }
    const uintptr_t old = brk;
    brk += n;
    return old;
}

// --- Manager --------------------------------------------------------------------------------

StdFidImpl::StdFidImpl(PixFidRangeProvider* provider) : provider_(provider), base_(provider->arenaBase())
{
    smallFree_ = FreeList{kNoLink, kNoLink, 0};
    largeFree_ = FreeList{kNoLink, kNoLink, 0};
    for (unsigned id = 0; id < FidIdCount; ++id) {
        records_[id].owner = this;
        records_[id].id = id;
        // List ends are marked by kNoLink, not by the 0 that the fields start with, so every
        // record is set here.
        records_[id].freeNext = records_[id].freePrevious = kNoLink;
    }
    // Ids go in ascending order, so the lowest are handed out first. Ids below FidFirstSmallId
    // join no list and are never handed out.
    for (unsigned id = FidFirstSmallId; id < FidIdCount; ++id)
        append(listFor(id), id);
}

// Adds at the tail while newFid takes from the head, so the id of a domain that just ended is the
// last in its list to be used again.
void StdFidImpl::append(FreeList& list, unsigned id)
{
    FidRecord& r = records_[id];
    r.freeNext = kNoLink;
    r.freePrevious = list.last;
    if (list.last != kNoLink)
        records_[list.last].freeNext = id;
    else
        list.first = id;
    list.last = id;
    ++list.count;
}

// The id must be on this list. Nothing checks it: for an id with no links this would empty both
// ends and still lower the count.
void StdFidImpl::unlink(FreeList& list, unsigned id)
{
    FidRecord& r = records_[id];
    if (r.freePrevious != kNoLink)
        records_[r.freePrevious].freeNext = r.freeNext;
    else
        list.first = r.freeNext;
    if (r.freeNext != kNoLink)
        records_[r.freeNext].freePrevious = r.freePrevious;
    else
        list.last = r.freePrevious;
    r.freeNext = r.freePrevious = kNoLink;
    --list.count;
}

unsigned StdFidImpl::freeListIds(bool large, unsigned* ids, unsigned capacity) const
{
    const FreeList& list = large ? largeFree_ : smallFree_;
    unsigned n = 0;
    for (u32 id = list.first; id != kNoLink && n < capacity; id = records_[id].freeNext)
        ids[n++] = id;
    return n;
}

// Small ranges are placed by the id itself, large ones by their distance from FidFirstLargeId.
// rawIdFromAddress has to stay the inverse of this.
uintptr_t StdFidImpl::rangeBase(unsigned id) const
{
    if (id < FidFirstLargeId)
        return base_ + static_cast<uintptr_t>(id) * FidSmallRangeSize;
    return base_ + FidArenaLargeOffset + static_cast<uintptr_t>(id - FidFirstLargeId) * FidLargeRangeSize;
}

// The shifts divide by the range size, 128 KiB for small and 1 MiB for large ranges. Inside the
// small part, offset 0xA1234 gives id 5; 0x250000 past FidArenaLargeOffset gives FidFirstLargeId +
// 2.
unsigned StdFidImpl::rawIdFromAddress(uintptr_t a) const
{
    if (a < base_ + FidArenaFirstOffset || a >= base_ + FidArenaSize)
        return FidIdSystem;
    const uintptr_t offset = a - base_;
    if (offset < FidArenaLargeOffset)
        return static_cast<unsigned>(offset >> 17);
    return static_cast<unsigned>((offset - FidArenaLargeOffset) >> 20) + FidFirstLargeId;
}

// The hint only chooses between a small and a large range; a hint above the large size still gets
// a large one. Returns 0 when the list is empty or no range on it can be reserved.
unsigned StdFidImpl::newFid(unsigned sizeHint)
{
    const bool small = sizeHint <= FidSmallRangeSize;
    FreeList& list = small ? smallFree_ : largeFree_;
    const size_t size = small ? FidSmallRangeSize : FidLargeRangeSize;
    if (list.count == 0)
        return 0;
    unsigned firstTried = 0;
    unsigned id;
    uintptr_t base;
    for (;;) {
        // Tries each free id at most once. With 7 and 8 free and both refused, 7 moves to the
        // tail, then 8, and when 7 is at the head again the search ends with both still on the
        // list.
        id = list.first;
        if (id == firstTried)
            return 0;
        if (firstTried == 0)
            firstTried = id;
        base = rangeBase(id);
        void* got = provider_->reserveRange(reinterpret_cast<void*>(base), size);
        unlink(list, id);
        // A domain's address must match its id, so a range reserved anywhere else is useless and
        // is given back.
        if (reinterpret_cast<uintptr_t>(got) == base)
            break;
        if (got != nullptr)
            provider_->releaseRange(got, size);
        append(list, id);
    }
    id = rawIdFromAddress(base);
    FidRecord& r = records_[id];
    reserved_[id] = true;
    r.terminating = false;
    r.resilient = false;
    r.registrations = nullptr;
    r.watchers = nullptr;
    r.range = FidRange{base, size, 0, false};
    // The break starts at the base with nothing committed. Range and break are set before the heap
    // is bound, because extendHeap works from them.
    r.brk = base;
    r.heap.bind(&r);
    CopyName(r.name, u"unknown");
    ZLOG(sLog, 5, u"StdFidImplBegin::newFid(): created fidId %d\n", id);
    return id;
}

unsigned StdFidImpl::numFreeFids(unsigned sizeHint)
{
    return sizeHint <= FidSmallRangeSize ? smallFree_.count : largeFree_.count;
}

// A share of a fixed 2048 ids: 512 free ids give 0.25.
double StdFidImpl::freeSmallFidFraction()
{
    return smallFree_.count / 2048.0;
}

double StdFidImpl::freeLargeFidFraction()
{
    return largeFree_.count / 768.0;
}

void StdFidImpl::setFidName(unsigned id, const WChar* name)
{
    if (id < FidIdCount)
        CopyName(records_[id].name, name);
}

// For a valid id the result points into the record, so its text changes when the domain is renamed
// or the id is used again.
const WChar* StdFidImpl::fidName(unsigned id)
{
    if (id == FidIdSystem)
        return u"System";
    if (!isValidFid(id))
        return u"<bad fid id>";
    return records_[id].name;
}

bool StdFidImpl::isResilientFid(unsigned id)
{
    if (id == FidIdSystem)
        return true;
    return isValidFid(id) && records_[id].resilient;
}

// newFid clears the flag, so it has to be set again for each new domain. terminateFid does not
// look at it.
void StdFidImpl::setResilientFid(unsigned id)
{
    if (id < FidIdCount)
        records_[id].resilient = true;
}

void StdFidImpl::terminateFidOfAddress(const void* address)
{
    terminateFid(fidIdFromAddress(address));
}

void StdFidImpl::terminateFid(unsigned id)
{
    if (!isValidFid(id))
        return;
    FidRecord& r = records_[id];
    // Reached when a domain is ended again while its watchers are being told, for example from one
    // of those watchers. The first call carries on and finishes the work.
    if (r.terminating) {
        ZLOG(sLog, 4, u"  (subsequent entry into terminateFid( %d ))\n", id);
        return;
    }
    ZLOG(sLog, 4, u"Terminating fid %s (id %d, base %08llx)\n", static_cast<const WChar*>(r.name), id,
         static_cast<unsigned long long>(r.range.base));
    deleteFid(id);
}

// The order of steps matters here. The id stays off the free list until the last watcher has been
// told, so newFid cannot reuse it while watchers are still hearing of its death.
void StdFidImpl::deleteFid(unsigned id)
{
    FidRecord& r = records_[id];
    FidInnerScope inner(this);
    ++terminationDepth_;
    FidResolveAllLazyFids();
    ZLOG(sLog, 5, u"StdFidImpl::deleteFid( %d )\n", id);
    // Done first so that watchers living in the dying domain are gone before its memory is, and
    // while isValidFid still accepts the id.
    releaseRegistrations(id);

    totalCommitted_ -= r.range.committed;
    provider_->releaseRange(reinterpret_cast<void*>(r.range.base), r.range.size);
    r.heap.unbind();
    r.range.base = 0;
    r.range.committed = 0;
    r.brk = 0;
    // From here allocations and releases for this id no longer touch the heap, while terminating
    // keeps isValidFid true, so its addresses still map to it during the notifications.
    reserved_[id] = false;
    r.terminating = true;

    ZLOG(sLog, 5, u"StdFidImpl::onFidTermination: beginning to notify handlers of %d's death\n", id);
    // Takes the head afresh each turn instead of walking the list, because the lock is dropped
    // during the call and a watcher may change the list. A watcher added to this domain meanwhile
    // is told as well.
    for (;;) {
        FidTerminationNotificationList* node;
        {
            LockHolder hold(&registryLock_);
            node = r.watchers;
            if (node == nullptr)
                break;
            Unlink(r.watchers, node);
            // Removes the counterpart on the watcher's own domain too; otherwise the end of that
            // domain would later reach this node through it.
            if (FidTerminationNotifierList* back = node->back) {
                Unlink(records_[back->fid].registrations, back);
                back->notification = nullptr;
                spare(back);
                node->back = nullptr;
            }
        }
        PixFidTerminationNotify* watcher = node->watcher;
        if (watcher != nullptr) {
            // Called without registryLock_ held, since a watcher may itself register or remove
            // watches. A call that does not complete is logged and the remaining watchers are
            // still told.
            const bool completed = FidGuardedCall(watcher, [&] { watcher->fidTerminated(id, node); });
            if (!completed)
                ZLOG(sLog, 5, u"catch while telling 0x%llx about fidId %d's death\n",
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(watcher)), id);
        }
        LockHolder hold(&registryLock_);
        node->watcher = nullptr;
        spare(node);
    }
    ZLOG(sLog, 5, u"StdFidImpl::onFidTermination: finished notifying fid handlers of %d's death\n", id);
    r.terminating = false;
    append(listFor(id), id);
    --terminationDepth_;
}

bool StdFidImpl::isSystemFidActive()
{
    return FidActiveFidId() == FidIdSystem;
}

// Tests the arena only: an address in a range that no domain uses gives true here, while
// fidIdFromAddress maps it to the system domain.
bool StdFidImpl::isFidAddress(const void* address)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a >= base_ + FidArenaFirstOffset && a < base_ + FidArenaSize;
}

unsigned StdFidImpl::fidIdFromAddress(const void* address)
{
    const unsigned id = rawIdFromAddress(reinterpret_cast<uintptr_t>(address));
    return isValidFid(id) ? id : FidIdSystem;
}

unsigned StdFidImpl::fidCommittedBytes(unsigned id)
{
    return isValidFid(id) ? static_cast<unsigned>(records_[id].range.committed) : 0;
}

// Adds the heap's free bytes to the part of the range not yet committed. With a size of 131072,
// 12288 committed and 3000 free in the heap, the result is 121784.
unsigned StdFidImpl::fidFreeBytes(unsigned id)
{
    if (!isValidFid(id))
        return 0;
    FidRecord& r = records_[id];
    FidHeapStats stats;
    {
        LockHolder hold(&r.heap.lock());
        r.heap.stats(&stats);
    }
    return static_cast<unsigned>(stats.words[FidHeapStatsFree] + r.range.size - r.range.committed);
}

unsigned StdFidImpl::fidReservedBytes(unsigned id)
{
    return isValidFid(id) ? static_cast<unsigned>(records_[id].range.size) : 0;
}

// Recounts from the records, whereas totalCommittedBytes returns the running total kept by
// extendHeap and deleteFid.
unsigned StdFidImpl::sumCommittedBytes(bool print)
{
    u64 total = 0;
    for (unsigned id = FidFirstSmallId; id < FidIdCount; ++id) {
        if (!isValidFid(id))
            continue;
        if (print)
            printFidUsage(id);
        total += records_[id].range.committed;
    }
    return static_cast<unsigned>(total);
}

unsigned StdFidImpl::totalCommittedBytes(bool print)
{
    if (print)
        for (unsigned id = FidFirstSmallId; id < FidIdCount; ++id)
            if (isValidFid(id))
                printFidUsage(id);
    return static_cast<unsigned>(totalCommitted_);
}

void StdFidImpl::printFidUsageOfAddress(const void* address)
{
    printFidUsage(fidIdFromAddress(address));
}

void StdFidImpl::printFidUsage(unsigned id)
{
    if (!isValidFid(id)) {
        ZLOG(sLog, 5, u"FID usage: not returning fid usage since this is the system fid\n");
        return;
    }
    FidRecord& r = records_[id];
    FidHeapStats stats;
    {
        // Held for the statistics only: the log line below calls fidFreeBytes, which takes the
        // same lock again.
        LockHolder hold(&r.heap.lock());
        r.heap.stats(&stats);
    }
    ZLOG(sLog, 4, u"FID usage: %s, fid %d, phys %d/%d, used %d, free (may be fragmented) %d\n",
         static_cast<const WChar*>(r.name), id, static_cast<int>(r.range.committed), static_cast<int>(r.range.size),
         static_cast<int>(stats.words[FidHeapStatsInUse]), static_cast<int>(fidFreeBytes(id)));
}

// Never returns null. A bad id, an ended domain and a full heap all end in FidExit, so callers
// need no failure path.
void* StdFidImpl::allocateIn(unsigned id, size_t size)
{
    if (id < FidIdCount && reserved_[id]) {
        FidRecord& r = records_[id];
        void* memory;
        {
            LockHolder hold(&r.heap.lock());
            memory = r.heap.allocate(size);
        }
        if (memory != nullptr)
            return memory;
    }
    {
        // The report runs as the system domain, not in the one that has just run out of memory.
        // The scope closes before FidExit, so the caller's domain is active again when it exits.
        FidSystemScope system;
        ZLOG(sLog, 3, u"Fid %d is out of space\n", id);
        printFidUsage(id);
    }
    FidExit();
}

void StdFidImpl::releaseIn(unsigned id, void* memory)
{
    if (id >= FidIdCount || !reserved_[id])
        return;  // the domain's memory went with its range
    FidRecord& r = records_[id];
    LockHolder hold(&r.heap.lock());
    r.heap.release(memory);
}

PixStore* StdFidImpl::storeFor(unsigned id)
{
    if (id < FidIdCount && reserved_[id])
        return &records_[id];
    return PlatformDefaultStore();
}

// Unlike storeFor, this does not test whether the domain is live; FidRecord::alloc does so on each
// call and falls back to the process store.
void StdFidImpl::setDefaultStoreForFid(unsigned id)
{
    SetDefaultStore(id == FidIdSystem || id >= FidIdCount ? PlatformDefaultStore() : &records_[id]);
}

void StdFidImpl::setSystemSuspendListener(PixFidSystemSuspendListener* listener)
{
    suspendListener_ = listener;
}

PixFidSystemSuspendListener* StdFidImpl::systemSuspendListener()
{
    return suspendListener_;
}

// --- Termination registry -------------------------------------------------------------------

FidTerminationNotificationList* StdFidImpl::takeNotification()
{
    if (FidTerminationNotificationList* n = spareNotifications_) {
        spareNotifications_ = n->next;
        n->next = n->previous = nullptr;
        return n;
    }
    return ZAMTA_NEW_LEAKY(FidTerminationNotificationList){};
}

FidTerminationNotifierList* StdFidImpl::takeNotifier()
{
    if (FidTerminationNotifierList* n = spareNotifiers_) {
        spareNotifiers_ = n->next;
        n->next = n->previous = nullptr;
        return n;
    }
    return ZAMTA_NEW_LEAKY(FidTerminationNotifierList){};
}

// Spare nodes form a singly linked stack through next and are not returned to the heap. A node
// must be unlinked first, since this overwrites its links.
void StdFidImpl::spare(FidTerminationNotificationList* node)
{
    node->previous = nullptr;
    node->next = spareNotifications_;
    spareNotifications_ = node;
}

void StdFidImpl::spare(FidTerminationNotifierList* node)
{
    node->previous = nullptr;
    node->next = spareNotifiers_;
    spareNotifiers_ = node;
}

void* StdFidImpl::addObjectNotify(const void* watchedObject, PixFidTerminationNotify* watcher)
{
    return addFidNotify(fidIdFromAddress(watchedObject), watcher);
}

// A watcher that lives in a domain gets two nodes. If one in domain 9 watches domain 4, n goes on
// 4's watchers and other on 9's registrations, so whichever domain ends first can remove both.
// Returns null, which removeNotify accepts, when there is nothing to watch.
void* StdFidImpl::addFidNotify(unsigned fidId, PixFidTerminationNotify* watcher)
{
    if (fidId == FidIdLazy || fidId == FidIdSystem || fidId >= FidIdCount)
        return nullptr;
    // Makes the system domain active, so that new nodes do not come from the heap of a domain that
    // may end before them.
    FidSystemScope system;
    LockHolder hold(&registryLock_);
    const unsigned watcherFid = fidIdFromAddress(watcher);
    FidTerminationNotificationList* n = takeNotification();
    FidTerminationNotifierList* other = watcherFid != FidIdSystem ? takeNotifier() : nullptr;
    n->watcher = watcher;
    n->back = other;
    n->fid = fidId;
    LinkAtHead(records_[fidId].watchers, n);
    if (other != nullptr) {
        other->notification = n;
        other->fid = watcherFid;
        LinkAtHead(records_[watcherFid].registrations, other);
    }
    return n;
}

// A handle is good for one removal, and only until its watch has fired or the watcher's domain has
// ended. After that its node is spare and may already serve another registration.
void StdFidImpl::removeNotify(void* handle)
{
    if (handle == nullptr)
        return;
    auto* n = static_cast<FidTerminationNotificationList*>(handle);
    LockHolder hold(&registryLock_);
    if (FidTerminationNotifierList* back = n->back) {
        back->notification = nullptr;
        Unlink(records_[back->fid].registrations, back);
        spare(back);
        n->back = nullptr;
    }
    n->watcher = nullptr;
    Unlink(records_[n->fid].watchers, n);
    spare(n);
}

void StdFidImpl::releaseRegistrations(unsigned id)
{
    if (!isValidFid(id))
        return;
    LockHolder hold(&registryLock_);
    FidRecord& r = records_[id];
    // Each turn removes the head, so the loop ends with an empty list. Taking n off the watched
    // domain's list is what keeps the watcher from being called later.
    while (FidTerminationNotifierList* other = r.registrations) {
        Unlink(r.registrations, other);
        if (FidTerminationNotificationList* n = other->notification) {
            Unlink(records_[n->fid].watchers, n);
            n->watcher = nullptr;
            n->back = nullptr;
            spare(n);
        }
        other->notification = nullptr;
        spare(other);
    }
}
