// The event scheduler. Pending events live in a binary tree of preallocated records whose
// positions 1..count are always filled in breadth-first order, kept as an array indexed by
// position (the children of p are 2p and 2p + 1) with each position's time in an array beside it
// (the walks compare times without reading the records), and ordered by the kernel's heap
// algorithms (ZamtaHeapFunctions over positions): insertion along the path to one position,
// removal of the root sinking a hole and leaving at most one placeholder. Cancelled records stay
// in the tree until an algorithm meets them; every record knows its position, and cancelled ones
// are listed, so that when the free list runs dry one of them is taken out where it stands.
//
// The thread that made the scheduler owns it and reaches its state without a locked
// instruction (OwnerGate); any other thread goes through the lock.
#include "EventApi/PoEventScheduler.h"

#include "Causality/CausalityScopes.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/ProfTracker.h"
#include "Fid/Fid.h"
#include "Fid/FidStackInternal.h"
#include "LogApi/Log.h"
#include "Platform/Platform.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaCore/OwnerGate.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaCore/ZamtaHeapFunctions.h"

#include <bit>
#include <cmath>
#include <new>
#include <type_traits>

static LogFacilityHandle sLog(u"Event");

namespace {

constexpr double DueThreshold = 0.002;
constexpr double PlaceholderTime = 1e300;
constexpr unsigned MaxRecords = 65535;

// --- Fault-isolation bridge ------------------------------------------------------------------
// Every call into a handler goes through GuardedHandler: a fault inside ends only the handler's
// domain, and the call reports false.

template <class F>
bool GuardedHandler(const void* object, F&& callable)
{
    return FidGuardedCall(object, callable);
}

// True when the object lies in a domain that has already ended (a call into it would fault).
bool InDeadDomain(const void* object)
{
    PixFidManager* manager = DefaultFidManager_;
    return manager != nullptr && manager->isFidAddress(object) && manager->fidIdFromAddress(object) == FidIdSystem;
}

// --- Causality bridge --------------------------------------------------------------------------
// An event carries a reference on the causality that was current when it was added; the
// handler runs in it and the reference is released when the call ends. The reference comes from
// the causality factory the scheduler was given, or without one from the thread's global
// causality scheduler.

// Without a factory: the reference a new event carries when the thread's global causality
// reference would name nothing (such a reference holds nothing, so it is not taken), else null.
PixCausalityRef* AnonymousEventCausality(PixCausalityFactory* factory)
{
    return factory == nullptr ? GetGlobalCausalityAnonymousRef() : nullptr;
}

PixCausalityRef* CurrentCausalityRef(PixCausalityFactory* factory, const WChar* name)
{
    return factory != nullptr ? factory->currentRef(name) : GetGlobalCausalityRef(name);
}

PixCausalityRef* TakeEventCausality(PixCausalityFactory* factory, const WChar* handlerName)
{
    if (handlerName == nullptr)
        return CurrentCausalityRef(factory, u".event");  // anonymous: the name is not used
    Name name;
    name.sprintf(u"%s.event", handlerName);
    return CurrentCausalityRef(factory, name.text());
}

void ReleaseEventCausality(PixCausalityRef*& ref)
{
    if (PixCausalityRef* r = ref) {
        ref = nullptr;
        r->release();
    }
}

void ReleaseFinishedCausalities()
{
    if (PixCausalityScheduler* scheduler = GetGlobalCausalityScheduler())
        scheduler->reapCompleted();
}

class EventScheduler;

// Records start on a cache line, and what the tree's walks read and write (time, handler,
// position) shares the record's first line.
constexpr size_t RecordAlignment = 64;

struct alignas(RecordAlignment) CesEvent final : FidTerminationWatch::Context
{
    // The handler's domain died: the event is cancelled.
    void onWatchedFidTerminated() override;

    double time;
    PiEventHandler* handler;  // null: cancelled, free or the placeholder
    unsigned position;  // tree position; 0 while free
    u16 generation;
    bool listed;  // on the scheduler's list of cancelled records in the tree
    bool causalityHeld;  // the reference was taken (an anonymous one holds nothing)
    CesEvent* nextFree;  // free list link while free
    FidTerminationWatch watch;  // registered for the handler's domain
    CesEvent* cancelPrev;
    CesEvent* cancelNext;
    PixCausalityRef* causality;
    EventScheduler* owner;
};
static_assert(sizeof(CesEvent) % RecordAlignment == 0);

void DropEventCausality(CesEvent* r)
{
    PixCausalityRef* ref = r->causality;
    r->causality = nullptr;
    if (ref != nullptr && r->causalityHeld)
        ref->release();
}

// The queue face first: its adds and removals are the calls made most often.
class EventScheduler final : public PiEventQueue, public PoEventScheduler, public PixIdleEstimator
{
public:
    EventScheduler() = default;

    // PoEventScheduler
    void setCapacity(unsigned n) override;
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }
    void setCausalityFactory(PixCausalityFactory* factory) override { causalityFactory_ = factory; }
    void setProfEventListener(PixProfEventListener* listener) override { profListener_ = listener; }
    PiEventQueue* eventQueue() override
    {
        if (records_ == nullptr)
            setCapacity(10);
        return this;
    }
    double runDueEvents() override;
    bool runNextEvent(double* wait) override;
    void run() override;
    void runUntil(double time) override;
    void setStopCondition(PixEventStopCondition* condition) override { stop_ = condition; }
    void setInetStack(PiInetStack* stack) override { inetStack_ = stack; }
    PixIdleEstimator* idleEstimator() override { return this; }
    void deleteMe() override;
    void dump() override;

    void onHandlerDied(CesEvent* r);

    // The tree as the kernel's heap algorithms see it.
    CesEvent* at(unsigned position) const { return position <= count_ ? tree_[position] : nullptr; }
    void put(unsigned position, CesEvent* r)
    {
        tree_[position] = r;
        times_[position] = r->time;
        r->position = position;
    }
    void rise(unsigned hole, unsigned from)
    {
        CesEvent* r = tree_[from];
        tree_[hole] = r;
        times_[hole] = times_[from];
        r->position = hole;
    }
    void vacate(unsigned from);
    static bool before(const CesEvent* a, const CesEvent* b) { return a->time < b->time; }
    bool beforeAt(const CesEvent* a, unsigned p) const { return a->time < times_[p]; }
    bool beforeAt(unsigned a, unsigned b) const { return times_[a] < times_[b]; }
    bool live(const CesEvent* r) const { return r->handler != nullptr; }
    void drop(CesEvent* r) { recycle(r); }
    void makeZombie(unsigned position, CesEvent* removed);
    unsigned count() const { return count_; }
    unsigned zombie() const { return placeholder_; }
    void clearZombie() { placeholder_ = 0; }
    CesEvent* takeLast();
    bool insert(CesEvent* r, unsigned position) { return ZamtaHeapFunctions::insertAt(*this, r, position); }
    // The tree broke its shape or order: ends the calling domain.
    [[noreturn]] void corrupt(const char* what);

    // PiEventQueue
    PiTimeClock* timeClock() override { return clock_; }
    void setIdleTimeDepreciation(double depreciation) override;
    unsigned addEvent(PiEventHandler* handler, double time) override;
    Result addEventThreadSafe(PiEventHandler* handler, double time, const StringId& name, unsigned* id) override;
    unsigned addEventWithDelay(PiEventHandler* handler, double delay) override;
    unsigned addRescheduledCurrentEventAtInterval(double interval) override;
    bool isEmpty() override;
    void removeEvent(unsigned id) override;
    void removeAllEvents() override;

    // PixIdleEstimator
    double idlePercentage() override;

private:
    ~EventScheduler() = default;

    // Holds the scheduler's state for the calling thread until its end; nests.
    class Access
    {
    public:
        explicit Access(EventScheduler* s) : s_(s) { s_->enter(); }
        ~Access() { s_->leave(); }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

    private:
        EventScheduler* s_;
    };
    void enter() { gate_.enter(); }
    void leave() { gate_.leave(); }

    double now() { return clock_ != nullptr ? clock_->time() : 0.0; }
    unsigned indexOf(const CesEvent* r) const { return static_cast<unsigned>(r - records_); }
    unsigned idOf(const CesEvent* r) const { return indexOf(r) + (static_cast<unsigned>(r->generation) << 16); }

    unsigned add(PiEventHandler* handler, double time, const WChar* name);
    void fetchName(PiEventHandler* handler, Name* out);
    void watch(CesEvent* r, PiEventHandler* handler);
    void unwatch(CesEvent* r);
    [[gnu::always_inline]] inline void recycle(CesEvent* r);
    [[gnu::always_inline]] inline void cancel(CesEvent* r);
    [[gnu::always_inline]] inline void unlist(CesEvent* r);
    CesEvent* root() const { return at(1); }
    void removePlaceholder() { ZamtaHeapFunctions::fillZombie(*this); }
    void evictCancelled();
    void removeRoot();
    void runOne();
    // Under the lock: -1 when the root is due, else the positive wait; false when empty.
    bool dueCheck(double now, double* wait);
    bool shouldStop() { return stop_ != nullptr && stop_->shouldStop(); }
    void sleep(double seconds);
    void dumpNode(CesEvent* node, unsigned position, int depth);

    double idleEstimate_ = 0.0;
    double lastEstimateTime_ = 0.0;
    double accumulatedIdle_ = 0.0;
    double depreciation_ = LoadDepreciationDefault;
    unsigned capacity_ = 0;
    PiTimeClock* clock_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PiInetStack* inetStack_ = nullptr;
    PixProfEventListener* profListener_ = nullptr;
    unsigned count_ = 0;
    PixEventStopCondition* stop_ = nullptr;
    unsigned char* recordMemory_ = nullptr;  // holds the records, aligned
    CesEvent* records_ = nullptr;
    // The record at each position 1..count_ (index 0 unused), and its time.
    CesEvent** tree_ = nullptr;
    double* times_ = nullptr;
    CesEvent* free_ = nullptr;
    CesEvent* cancelled_ = nullptr;
    // Access: the owning thread (the one that made the scheduler) passes without a locked
    // instruction, the others hold the lock.
    OwnerLockGate gate_{u"EventScheduler::lock"};
    unsigned placeholder_ = 0;
    // The domains' addresses, read once they are known.
    FidAddressRange arena_;
    PiEventHandler* currentHandler_ = nullptr;
    double currentTime_ = 0.0;
    Name currentName_;
};

// The owner found another thread inside: it takes the lock like any other.
void EventScheduler::corrupt(const char*)
{
    // The fault leaves every access of this thread; a guard releases the lock's holds.
    gate_.abandon();
    RaiseAccessFault();
}

void EventScheduler::setCapacity(unsigned n)
{
    Access hold(this);
    if (records_ != nullptr) {
        ZLOG(sLog, 2, u"EventScheduler::setCapacity: capacity already set to %u, ignoring %u\n", capacity_, n);
        return;
    }
    unsigned m = n > MaxRecords - 2 ? MaxRecords : n + 2;
    const size_t bytes = m * sizeof(CesEvent) + RecordAlignment;
    recordMemory_ = ZAMTA_NEW_TAG("CesEvent[ m ]", SystemNew, false) unsigned char[bytes];
    const uintptr_t first = (reinterpret_cast<uintptr_t>(recordMemory_) + RecordAlignment - 1) & ~(RecordAlignment - 1);
    records_ = reinterpret_cast<CesEvent*>(first);
    tree_ = ZAMTA_NEW_TAG("CesEvent*[ m + 1 ]", SystemNew, false) CesEvent* [m + 1] {};
    times_ = ZAMTA_NEW_TAG("double[ m + 1 ]", SystemNew, false) double[m + 1]{};
    capacity_ = m;
    for (unsigned i = 0; i < m; ++i) {
        CesEvent& r = *new (&records_[i]) CesEvent;
        r.time = 0.0;
        r.handler = nullptr;
        r.nextFree = i + 1 < m ? &records_[i + 1] : nullptr;
        r.generation = 1;
        r.listed = false;
        r.position = 0;
        r.cancelPrev = r.cancelNext = nullptr;
        r.causality = nullptr;
        r.causalityHeld = false;
        r.owner = this;
        r.watch.setContext(&r);
    }
    free_ = &records_[0];
}

void EventScheduler::deleteMe()
{
    {
        Access hold(this);
        for (unsigned i = 0; i < capacity_; ++i) {
            unwatch(&records_[i]);
            DropEventCausality(&records_[i]);
            records_[i].~CesEvent();
        }
        delete[] recordMemory_;
        recordMemory_ = nullptr;
        records_ = nullptr;
        delete[] tree_;
        tree_ = nullptr;
        delete[] times_;
        times_ = nullptr;
    }
    delete this;
}

void EventScheduler::watch(CesEvent* r, PiEventHandler* handler)
{
    r->handler = handler;
    if (!arena_.known())
        arena_ = FidArenaAddresses();
    // A handler outside every domain's addresses is in the system domain for good: nothing to
    // watch, and its domain is not dead.
    if (arena_.known() && !arena_.contains(handler))
        return;
    r->watch.watch(handler);
    // A handler whose domain is already gone (its name fetch may have ended it) is dropped now.
    if (InDeadDomain(handler))
        unwatch(r);
}

void EventScheduler::unwatch(CesEvent* r)
{
    r->handler = nullptr;
    if (r->watch.watched() != nullptr)
        r->watch.watch(nullptr);
}

void EventScheduler::onHandlerDied(CesEvent* r)
{
    Access hold(this);
    cancel(r);
}

// Clears the record's handler and causality; a record in the tree (not the placeholder) is
// listed as cancelled.
void EventScheduler::cancel(CesEvent* r)
{
    unwatch(r);
    DropEventCausality(r);
    if (r->listed || r->position == 0 || r->position == placeholder_)
        return;
    r->listed = true;
    r->cancelPrev = nullptr;
    r->cancelNext = cancelled_;
    if (cancelled_ != nullptr)
        cancelled_->cancelPrev = r;
    cancelled_ = r;
}

void EventScheduler::unlist(CesEvent* r)
{
    if (!r->listed)
        return;
    r->listed = false;
    if (r->cancelPrev != nullptr)
        r->cancelPrev->cancelNext = r->cancelNext;
    else
        cancelled_ = r->cancelNext;
    if (r->cancelNext != nullptr)
        r->cancelNext->cancelPrev = r->cancelPrev;
    r->cancelPrev = r->cancelNext = nullptr;
}

void CesEvent::onWatchedFidTerminated() { owner->onHandlerDied(this); }

void EventScheduler::recycle(CesEvent* r)
{
    unlist(r);
    r->position = 0;
    unwatch(r);
    DropEventCausality(r);
    r->time = 0.0;
    ++r->generation;
    r->nextFree = free_;
    free_ = r;
}

// The handler's name, asked inside a guard for its domain (a fault ends that domain and gives the
// error text). The name is taken over as it comes, cut at the buffer's end.
void EventScheduler::fetchName(PiEventHandler* handler, Name* out)
{
    // Made in place: the handler's text is not copied a second time.
    if (GuardedHandler(handler, [&] { ::new (out) Name(handler->name()); })) {
        out->buffer()[Name::Capacity - 1] = 0;
        return;
    }
    out->sprintf(u"error fetching name from PiEventHandler %p", static_cast<const void*>(handler));
}

// A rise from the last position: the tree shrinks by it.
void EventScheduler::vacate(unsigned from)
{
    if (from != count_ || (from & 1u) != 0)
        corrupt("a right child without a left one");
    tree_[from] = nullptr;
    --count_;
}

// The record removed stays at the leaf as the placeholder, holding nothing.
void EventScheduler::makeZombie(unsigned position, CesEvent* removed)
{
    tree_[position] = removed;
    times_[position] = PlaceholderTime;
    unlist(removed);
    unwatch(removed);
    DropEventCausality(removed);
    removed->time = PlaceholderTime;
    removed->position = position;
    placeholder_ = position;
}

CesEvent* EventScheduler::takeLast()
{
    CesEvent* r = tree_[count_];
    tree_[count_] = nullptr;
    r->position = 0;
    --count_;
    return r;
}

// With the free list empty: takes one cancelled record out of the tree, so that at least one
// record is free again when any was cancelled.
void EventScheduler::evictCancelled()
{
    if (placeholder_ != 0)
        removePlaceholder();
    if (free_ != nullptr)
        return;
    CesEvent* c = cancelled_;
    if (c == nullptr)
        return;
    if (c->position == count_) {
        // The last position is a leaf: taking it off is what sinking it to the placeholder and
        // removing that would do.
        tree_[count_] = nullptr;
        --count_;
        recycle(c);
        return;
    }
    ZamtaHeapFunctions::sinkHole(*this, c->position, c);
    if (placeholder_ != 0)
        removePlaceholder();
}

void EventScheduler::removeRoot()
{
    if (placeholder_ != 0) {
        const bool rootIsPlaceholder = placeholder_ == 1;
        removePlaceholder();
        if (rootIsPlaceholder)
            return;
    }
    if (CesEvent* r = root())
        ZamtaHeapFunctions::sinkHole(*this, 1, r);
}

// name: the handler's name, or null to ask the handler for it first (on every add, so that a
// handler whose name faults loses its domain here and its event is dropped).
unsigned EventScheduler::add(PiEventHandler* handler, double time, const WChar* name)
{
    Name fetched;
    if (name == nullptr) {
        fetchName(handler, &fetched);
        name = fetched.text();
    }
    FidSystemEntry entry;
    Access hold(this);
    if (records_ == nullptr)
        setCapacity(10);
    const double t = now();
    const bool late = t > time + 1.0;
    PixCausalityRef* anonymous = AnonymousEventCausality(causalityFactory_);
    const bool named =
        anonymous == nullptr && (causalityFactory_ == nullptr || !causalityFactory_->isAnonymous());
    // Invalid times are refused without a word, before the lateness check.
    if (!(time >= 0.0 && time < 1e20))
        return EventIdNull;
    if (late)
        ZLOG(sLog, 3, u"EventScheduler::addEvent: %s asked for an event to be scheduled %.1lf seconds in the past\n",
             name, t - time);
    if (free_ == nullptr)
        evictCancelled();
    if (free_ == nullptr) {
        ZLOG(sLog, 2, u"tag=cc444e69 EventScheduler::addEvent: CANNOT ADD EVENT BECAUSE THE FREE LIST IS EMPTY!\n");
        dump();
        return EventIdNull;
    }
    CesEvent* r = free_;
    free_ = r->nextFree;
    ++r->generation;
    watch(r, handler);
    r->time = time;
    r->causality = anonymous != nullptr ? anonymous : TakeEventCausality(causalityFactory_, named ? name : nullptr);
    r->causalityHeld = anonymous == nullptr;
    if (placeholder_ != 0) {
        if (insert(r, placeholder_))
            placeholder_ = 0;
    } else {
        ++count_;
        if (!insert(r, count_))
            --count_;
    }
    // Dropped at once: listed like any cancelled record that the tree holds.
    if (!live(r) && r->position != 0 && r->position != placeholder_)
        cancel(r);
    return idOf(r);
}

unsigned EventScheduler::addEvent(PiEventHandler* handler, double time) { return add(handler, time, nullptr); }

Result EventScheduler::addEventThreadSafe(PiEventHandler* handler, double time, const StringId& name, unsigned* id)
{
    const WChar* text = name.chars() != nullptr ? name.chars() : u"";
    const unsigned result = add(handler, time, text);
    if (id != nullptr)
        *id = result;
    if (result == EventIdNull)
        return Error;
    // The driving thread may be asleep until a later event.
    PlatformWakeMainThread();
    return Ok;
}

unsigned EventScheduler::addEventWithDelay(PiEventHandler* handler, double delay)
{
    return addEvent(handler, now() + delay);
}

unsigned EventScheduler::addRescheduledCurrentEventAtInterval(double interval)
{
    if (currentHandler_ == nullptr || !(interval > 0.0))
        return EventIdNull;
    double k = std::ceil((now() - currentTime_) / interval);
    if (!(k >= 1.0))
        k = 1.0;
    return addEvent(currentHandler_, currentTime_ + k * interval);
}

bool EventScheduler::isEmpty()
{
    Access hold(this);
    while (count_ > 0) {
        if (live(root()))
            return false;
        removeRoot();
    }
    return true;
}

void EventScheduler::removeEvent(unsigned id)
{
    FidSystemEntry entry;
    Access hold(this);
    const unsigned index = id & 0xFFFFu;
    if (index >= capacity_)
        return;
    CesEvent* r = &records_[index];
    // An id whose event already ran or was removed names a record that may hold another event now.
    if (r->generation != static_cast<u16>(id >> 16))
        return;
    cancel(r);
}

void EventScheduler::removeAllEvents()
{
    Access hold(this);
    while (count_ > 0)
        removeRoot();
}

bool EventScheduler::dueCheck(double t, double* wait)
{
    if (isEmpty())
        return false;
    const double w = root()->time - t;
    *wait = w <= DueThreshold ? -1.0 : w;
    return true;
}

void EventScheduler::runOne()
{
    CesEvent* root = this->root();
    if (!live(root)) {
        removeRoot();
    } else {
        PixCausalityRef* causality = root->causality;
        root->causality = nullptr;
        PiEventHandler* handler = root->handler;
        fetchName(handler, &currentName_);
        if (!live(root)) {
            // Fetching the name ended the handler's domain: the event is dropped.
            ReleaseEventCausality(causality);
            removeRoot();
            if (stop_ == nullptr)
                ReleaseFinishedCausalities();
            return;
        }
        currentHandler_ = handler;
        currentTime_ = root->time;
        const unsigned id = idOf(root);
        removeRoot();

        leave();
        const double t0 = now();
        {
            CompleteCausality scope(causality);
            GuardedHandler(handler, [&] { handler->onEvent(id); });
        }
        const double dt = now() - t0;
        if (dt > 0.25 && profListener_ != nullptr)
            profListener_->onLongEvent();
        if (dt > 3.0)
            ZLOG(sLog, 3, u"Process paused for %4.5f seconds in event %s\n", dt, currentName_.text());
        currentHandler_ = nullptr;
        enter();
    }
    if (stop_ == nullptr)
        ReleaseFinishedCausalities();
}

bool EventScheduler::runNextEvent(double* wait)
{
    FidSystemEntry entry;
    const double t = now();
    Access hold(this);
    double w = 0.0;
    if (!dueCheck(t, &w))
        return false;
    if (w < 0.0)
        runOne();
    *wait = w;
    return true;
}

double EventScheduler::runDueEvents()
{
    Access hold(this);
    for (;;) {
        double w = 0.0;
        if (!dueCheck(now(), &w))
            return -1.0;
        if (w >= 0.0)
            return w;
        runOne();
        if (shouldStop())
            return -1.0;
    }
}

void EventScheduler::sleep(double seconds)
{
    if (inetStack_ != nullptr)
        inetStack_->poll(seconds);
    else if (clock_ != nullptr)
        clock_->sleep(seconds);
}

void EventScheduler::run()
{
    for (;;) {
        const double w = runDueEvents();
        if (w < 0.0)
            return;
        const double before = now();
        sleep(w < 1.0 ? w : 1.0);
        accumulatedIdle_ += now() - before;
        if (shouldStop())
            return;
    }
}

void EventScheduler::runUntil(double time)
{
    double w = 0.0;
    for (;;) {
        const double t = now();
        if (!(t < time))
            return;
        if (t + w > time) {
            sleep(time - t);
            return;
        }
        sleep(w);
        w = runDueEvents();
        if (w < 0.0)
            return;
    }
}

void EventScheduler::setIdleTimeDepreciation(double depreciation)
{
    if (depreciation < 0.0) {
        ZLOG(sLog, 2, u"EventScheduler::setIdleTimeDepreciation not allowed %lf < 0, using 0\n", depreciation);
        depreciation = 0.0;
    } else if (depreciation > 1.0) {
        ZLOG(sLog, 2, u"EventScheduler::setIdleTimeDepreciation now allowed %lf > 1, using 1\n", depreciation);
        depreciation = 1.0;
    }
    depreciation_ = depreciation;
}

double EventScheduler::idlePercentage()
{
    const double t = now();
    const double elapsed = t - lastEstimateTime_;
    if (elapsed <= 1.0 / 30.0)
        return idleEstimate_;
    const double idleThisPeriod = accumulatedIdle_ / elapsed;
    const double oldWeight = std::pow(1.0 - depreciation_, idleThisPeriod);
    const double newWeight = 1.0 - oldWeight;
    const double oldIdle = idleEstimate_;
    double estimate = oldWeight * oldIdle + newWeight * idleThisPeriod;
    if (!(estimate >= 0.0))
        estimate = 0.0;
    if (estimate > 1.0)
        estimate = 1.0;
    idleEstimate_ = estimate;
    accumulatedIdle_ = 0.0;
    lastEstimateTime_ = t;
    ZLOG(sLog, 5,
         u"EventScheduler::idlePercentage oldIdle=%lf oldWeight=%lf idleThisPeriod=%lf newWeight=%lf newIdle=%lf\n",
         oldIdle, oldWeight, idleThisPeriod, newWeight, estimate);
    return estimate;
}

void EventScheduler::dump()
{
    Access hold(this);
    ZLOG(sLog, 4, u"EventScheduler %p dump: %d nodes\n", static_cast<const void*>(this), static_cast<int>(count_));
    if (count_ > 0)
        dumpNode(root(), 1, 1);
}

void EventScheduler::dumpNode(CesEvent* node, unsigned position, int depth)
{
    WChar line[256];
    int n = 0;
    auto append = [&](auto... args) {
        if (n >= 255)
            return;
        const int k = SnprintfU(line + n, static_cast<size_t>(256 - n), args...);
        n = (k < 0 || n + k > 255) ? 255 : n + k;
        line[n] = 0;
    };
    for (int i = 0; i < depth && n < 250; ++i) {
        line[n++] = u' ';
        line[n++] = u' ';
    }
    line[n] = 0;
    append(u"path=%x", position);
    if (position > count_)
        append(u" **out of range**");
    if (position == placeholder_)
        append(u" **zombie_**");
    if (node == nullptr)
        append(u" NULL");
    else if (!live(node))
        append(u" Zombie");
    else {
        Name name;
        fetchName(node->handler, &name);
        append(u" id=%x time=%.3f: %s", idOf(node), node->time, name.text());
    }
    ZLOG(sLog, 4, u"%s\n", line);
    if (node != nullptr && (at(position * 2) != nullptr || at(position * 2 + 1) != nullptr)) {
        dumpNode(at(position * 2), position * 2, depth + 1);
        dumpNode(at(position * 2 + 1), position * 2 + 1, depth + 1);
    }
}

}  // namespace

PoEventScheduler* NewEventScheduler()
{
    return ZAMTA_NEW_TAG("EventScheduler", SystemNew, false) EventScheduler;
}

double SecondsToLoadDepreciation(double seconds)
{
    if (seconds < 1e-12)
        return 1.0;
    return 1.0 - std::pow(0.5, 1.0 / (30.0 * seconds));
}

double LoadDepreciationToSeconds(double depreciation)
{
    if (depreciation < 1e-12)
        return 0.0;
    return std::log(0.5) / (30.0 * std::log(1.0 - depreciation));
}
