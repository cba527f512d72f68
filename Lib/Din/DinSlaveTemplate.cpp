/*
 * Arbitrates between masters that want control of one slave for a span of steps. Adding, ending or
 * deleting a request leads to a rescan, which retires requests that are over, picks a winner and
 * tells the overlapping losers, one notification per pass. Masters are called through a fault
 * guard and may call back in, so a busy count holds a request during such a call. Queries for a
 * step ask the chosen master and choose again if the requests changed meanwhile.
 */
#include "Din/DinSlaveTemplate.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "World/PixWorld.h"

#include <cstdint>

namespace {

LogFacilityHandle sLog(u"Roviv");

unsigned long long Ull(u64 v)
{
    return v;
}

u32 Low32(const void* p)
{
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

// The span includes start and excludes end, and end 0 means open: start 10 with end 20 covers 10
// to 19.
bool Covers(const DinRequestDesc& d, u64 step)
{
    return d.start <= step && (d.end == 0 || step < d.end);
}

// A request dropped because its master is gone (null) or faulted while asked in the operation.
void LogDroppedMaster(const WChar* operation, u64 doid, PixDinMaster* master)
{
    if (!master)
        ZLOG(sLog, 4, u"DinSlaveTemplateHelper::%s %llu - master NULL, deleting request master %08x\n", operation,
             Ull(doid), 0u);
    else
        ZLOG(sLog, 4, u"DinSlaveTemplateHelper::%s %llu - caught fault, deleting request master %08x\n", operation,
             Ull(doid), Low32(master));
}

}  // namespace

// The low bit is forced on because a stamp of 0 marks a released request. The stamp ties requests
// to this helper, and setRequestEnd and deleteRequest ignore a request with another one.
DinSlaveTemplateHelper::DinSlaveTemplateHelper(size_t payloadSize) : payloadSize_(payloadSize), stamp_(Low32(this) | 1u)
{
}

DinSlaveTemplateHelper::~DinSlaveTemplateHelper()
{
    while (head_) {
        DinSlaveRequest* r = head_;
        unlink(r);
        release(r);
    }
}

void DinSlaveTemplateHelper::setEnvironment(PixEnvironment* environment)
{
    clock_ = environment ? GetWobClock(environment) : nullptr;
}

s64 DinSlaveTemplateHelper::oldestChangeable() const
{
    return clock_ ? clock_->currentStepNumber + clock_->stateWindowLow : 0;
}

// A bounded request ending exactly at the oldest changeable step still counts: with that step at
// 92, end 92 is live and 91 is over. An empty span, such as start 50 with end 50, is over at once.
bool DinSlaveTemplateHelper::live(const DinSlaveRequest* r) const
{
    const DinRequestDesc& d = r->desc_;
    if (d.end == 0)
        return true;
    return static_cast<s64>(d.end) >= oldestChangeable() && d.start < d.end;
}

bool DinSlaveTemplateHelper::identifier(PixDinMaster* master, u64* out)
{
    if (!master)
        return false;
    u64 id = 0;
    if (!FidGuardedCall(master, [&] { id = master->dinIdentifier(); }))
        return false;
    *out = id;
    return true;
}

// Order of preference: a master present, higher priority, later start, a readable identifier,
// lower identifier, lower address. Priority 5 from step 10 beats priority 3 from step 90, but at
// equal priority step 90 wins.
bool DinSlaveTemplateHelper::better(const DinRequestDesc& a, const DinRequestDesc& b)
{
    if (!a.master)
        return false;
    if (!b.master)
        return true;
    if (a.priority != b.priority)
        return a.priority > b.priority;
    if (a.start != b.start)
        return a.start > b.start;
    u64 ia = UINT64_MAX, ib = UINT64_MAX;
    const bool haveA = identifier(a.master, &ia);
    const bool haveB = identifier(b.master, &ib);
    if (haveA != haveB)
        return haveA;
    if (ia != ib)
        return ia < ib;
    return reinterpret_cast<uintptr_t>(a.master) < reinterpret_cast<uintptr_t>(b.master);
}

void DinSlaveTemplateHelper::finish(DinSlaveRequest* r)
{
    r->finished_ = true;
    if (winner_ == r)
        winner_ = nullptr;
}

void DinSlaveTemplateHelper::unlink(DinSlaveRequest* r)
{
    if (r->prev_)
        r->prev_->next_ = r->next_;
    else if (head_ == r)
        head_ = r->next_;
    if (r->next_)
        r->next_->prev_ = r->prev_;
    r->prev_ = r->next_ = nullptr;
}

// The request was built by placement new in a block that also holds the payload, so destructor and
// operator delete are called separately.
void DinSlaveTemplateHelper::release(DinSlaveRequest* r)
{
    r->watch_.watch(nullptr);
    r->stamp_ = 0;
    r->~DinSlaveRequest();
    ::operator delete(static_cast<void*>(r));
}

// busy_ counts the calls in progress on the request, so one finished from inside such a call is
// freed by the code that made the call.
void DinSlaveTemplateHelper::releaseIfIdle(DinSlaveRequest* r)
{
    if (r->finished_ && r->busy_ == 0 && r->stamp_ == stamp_)
        release(r);
}

// Returns true when the new request was already over, in which case it may be freed by now and
// *out is null.
bool DinSlaveTemplateHelper::addRequest(const DinRequestDesc& desc, DinSlaveRequest** out)
{
    ++changes_;
    void* memory = ::operator new(DinSlaveRequestPayloadOffset + payloadSize_);
    auto* r = new (memory) DinSlaveRequest();
    r->stamp_ = stamp_;
    r->desc_ = desc;
    r->watch_.setContext(r);
    r->watch_.watch(desc.master);
    r->next_ = head_;
    if (head_)
        head_->prev_ = r;
    head_ = r;
    // Lets the rescan recognize this request. If it is already over, its master is told but user_
    // is not, as the caller never received it.
    adding_ = r;
    addingOver_ = false;
    rescan();
    const bool over = addingOver_;
    adding_ = nullptr;
    addingOver_ = false;
    if (out)
        *out = over ? nullptr : r;
    return over;
}

void DinSlaveTemplateHelper::setRequestEnd(DinSlaveRequest* request, u64 end)
{
    if (!request || request->stamp_ != stamp_)
        return;
    DinRequestDesc& d = request->desc_;
    // An equal or later end is refused: with end 50, both 50 and 60 are logged and dropped, while
    // 40 is taken.
    if (d.end != 0 && end >= d.end) {
        ZLOG(sLog, 4, u"DinRequest %d trying to extend pas t %llu.  Extending to %llu\n", static_cast<int>(d.cookie),
             Ull(d.end), Ull(end));
        return;
    }
    ++changes_;
    d.end = end;
    rescan();
}

void DinSlaveTemplateHelper::deleteRequest(DinSlaveRequest* request)
{
    ++changes_;
    if (!request) {
        ZLOG(sLog, 3, u"DinSlaveTemplateHelper::deleteRequest got null Request ptr for DinSlaveRequestId %d ", 0);
        return;
    }
    if (request->stamp_ != stamp_ || request->finished_)
        return;
    finish(request);
    unlink(request);
    rescan();
    // Freed after the rescan, so a callback that deletes the same request again finds it finished
    // and returns.
    releaseIfIdle(request);
}

void DinSlaveTemplateHelper::rescan()
{
    // Each pass that notifies someone starts over; every loss is told once per winner, and every
    // ended request leaves the list, so the passes end.
    while (rescanPass()) {
    }
    if (user_)
        user_->requestsChanged();
}

// Returns true once it has retired a request or told a loser, because the callbacks may have
// changed the list and the walk must start afresh.
bool DinSlaveTemplateHelper::rescanPass()
{
    const u64 doid = slaveDoid();
    DinSlaveRequest* best = nullptr;
    for (DinSlaveRequest* r = head_; r; r = r->next_) {
        if (r->finished_)
            continue;
        if (!live(r)) {
            if (r == adding_)
                addingOver_ = true;
            // Taken out before the callbacks, so code they reenter no longer finds it in the list;
            // busy_ keeps the memory until both have returned.
            finish(r);
            unlink(r);
            PixDinMaster* master = r->desc_.master;
            ++r->busy_;
            if (!master) {
                ZLOG(
                    sLog, 4,
                    u"DinSlaveTemplateHelper::rescanRequestList %llu - master NULL, NOT deleting request master %08x\n",
                    Ull(doid), 0u);
            } else if (!FidGuardedCall(master, [&] { master->requestEnded(r->desc_.cookie); })) {
                ZLOG(sLog, 4,
                     u"DinSlaveTemplateHelper::rescanRequestList %llu - caught fault, NOT deleting request master "
                     u"%08x\n",
                     Ull(doid), Low32(master));
            }
            if (r != adding_ && user_)
                user_->requestEnded(r);
            --r->busy_;
            releaseIfIdle(r);
            return true;
        }
        if (best && !better(r->desc_, best->desc_))
            continue;
        PixDinMaster* master = r->desc_.master;
        u64 id = 0;
        if (!master) {
            ZLOG(sLog, 4,
                 u"DinSlaveTemplateHelper::rescanRequestList %llu - master NULL assigning the WINNER, not doing it "
                 u"0x%08x\n",
                 Ull(doid), Low32(r));
            continue;
        }
        if (!identifier(master, &id)) {
            ZLOG(sLog, 4,
                 u"DinSlaveTemplateHelper::rescanRequestList %llu - caught assigning the WINNER, not doing it 0x%08x\n",
                 Ull(doid), Low32(r));
            continue;
        }
        best = r;
    }
    winner_ = best;
    winnerStart_ = best ? best->desc_.start : 0;
    if (!best)
        return false;
    for (DinSlaveRequest* r = head_; r; r = r->next_) {
        if (r == best || r->finished_ || !r->desc_.master)
            continue;
        const DinRequestDesc& d = r->desc_;
        // Without overlap there is no loss: with the winner starting at 40, a request ending at 40
        // is skipped and one ending at 41 is told.
        if (d.end != 0 && d.end <= winnerStart_)
            continue;
        if (r->lostTo_ == best && r->lostAt_ == winnerStart_)
            continue;
        // Noted before the call, so the next pass does not tell the same loss again. A new winner
        // or a changed start does bring another notice.
        r->lostTo_ = best;
        r->lostAt_ = winnerStart_;
        PixDinMaster* master = d.master;
        u64 loserId = 0, winnerId = 0;
        identifier(master, &loserId);
        identifier(best->desc_.master, &winnerId);
        const u64 winnerStart = winnerStart_;
        ++r->busy_;
        ZLOG(
            sLog, 4,
            u"DinSlaveTemplateHelper::rescanRequestList %llu - notifying master 0x%08x(Doid %llu) lost slave to winner "
            u"0x%08x(Doid %llu).  LoserStart: %llu, WinnerStart: %llu\n",
            Ull(doid), Low32(master), Ull(loserId), Low32(best->desc_.master), Ull(winnerId), Ull(d.start),
            Ull(winnerStart));
        const u32 cookie = d.cookie;
        const bool completed = FidGuardedCall(master, [&] { master->lostSlave(cookie, winnerStart); });
        --r->busy_;
        if (!completed && !r->finished_) {
            // The faulting master's request is dropped.
            finish(r);
            unlink(r);
        }
        releaseIfIdle(r);
        return true;
    }
    return false;
}

// Bounded requests push the result to their end, open ones add the delay their master suggests,
// and an open one that desc does not beat gives 0. From start 100, a request ending at 120 and
// then an open one with delay 10 give 130.
u64 DinSlaveTemplateHelper::suggestedStartTime(const DinRequestDesc& desc)
{
    u64 result = desc.start;
    const u64 doid = slaveDoid();
    bool again = true;
    while (again) {
        again = false;
        result = desc.start;
        for (DinSlaveRequest* r = head_; r; r = r->next_) {
            if (r->finished_)
                continue;
            const DinRequestDesc& d = r->desc_;
            if (d.end != 0) {
                if (d.end > result)
                    result = d.end;
                continue;
            }
            if (!better(desc, d))
                return 0;
            PixDinMaster* master = d.master;
            u64 delay = 0;
            const bool completed =
                master && FidGuardedCall(master, [&] { delay = master->suggestedDelay(d.cookie, result); });
            if (!completed) {
                LogDroppedMaster(u"suggestedStartTime", doid, master);
                deleteRequest(r);
                // Deleting may change the list through callbacks, so the walk restarts from
                // desc.start, or delays would count twice.
                again = true;
                break;
            }
            result += delay;
        }
    }
    return result;
}

// The current winner has first claim if it covers the step; otherwise the best covering request is
// taken. A request whose master is null or faults in activeAt is dropped, and the choice is made
// again.
DinSlaveRequest* DinSlaveTemplateHelper::activeRequestAtStep(u64 step)
{
    const u64 doid = slaveDoid();
    for (;;) {
        DinSlaveRequest* chosen = nullptr;
        if (winner_ && !winner_->finished_ && Covers(winner_->desc_, step)) {
            chosen = winner_;
        } else {
            for (DinSlaveRequest* r = head_; r; r = r->next_)
                if (!r->finished_ && Covers(r->desc_, step) && (!chosen || better(r->desc_, chosen->desc_)))
                    chosen = r;
        }
        if (!chosen)
            return nullptr;
        const u32 seen = changes_;
        PixDinMaster* master = chosen->desc_.master;
        const u32 cookie = chosen->desc_.cookie;
        ++chosen->busy_;
        const bool completed = master && FidGuardedCall(master, [&] { master->activeAt(step, cookie); });
        --chosen->busy_;
        if (!completed) {
            LogDroppedMaster(u"activeRequestAtStep", doid, master);
            // deleteRequest returns early for a finished request and would not free it.
            if (chosen->finished_)
                releaseIfIdle(chosen);
            else
                deleteRequest(chosen);
            continue;
        }
        if (chosen->finished_) {
            releaseIfIdle(chosen);
            continue;
        }
        // Changes made during the call raise changes_, so the choice is repeated on the new list.
        if (changes_ == seen)
            return chosen;
    }
}

// Uses the newest logged step if it lies in the changeable window, else the oldest changeable one.
// With a window of 92 to 104, 98 is kept, while 90 or 105 gives 92.
DinSlaveRequest* DinSlaveTemplateHelper::activeRequestNow()
{
    const s64 oldest = oldestChangeable();
    s64 step = oldest;
    if (stepSource_ && clock_) {
        const s64 newest = stepSource_->newestLoggedStep();
        if (newest >= oldest && newest <= clock_->currentStepNumber + clock_->stateWindowHigh)
            step = newest;
    }
    return activeRequestAtStep(static_cast<u64>(step < 0 ? 0 : step));
}

u32 DinSlaveTemplateHelper::liveRequestCount() const
{
    u32 n = 0;
    for (const DinSlaveRequest* r = head_; r; r = r->next_)
        if (!r->finished_)
            ++n;
    return n;
}

// Counts from the head, where new requests are put in, so n 0 asks for the latest unfinished one.
DinSlaveRequest* DinSlaveTemplateHelper::nthRequest(u32 n)
{
    const s64 oldest = oldestChangeable();
    for (DinSlaveRequest* r = head_; r; r = r->next_) {
        if (r->desc_.end != 0 && static_cast<s64>(r->desc_.end) < oldest)
            return nullptr;
        if (r->finished_)
            continue;
        if (n == 0)
            return r;
        --n;
    }
    return nullptr;
}

// Ending at step 50 leaves a request that starts at 60 with an empty span, which the rescan
// retires. The ends are all cut before that single rescan, so no request wins only to be cut next.
void DinSlaveTemplateHelper::endAllAt(u64 step)
{
    for (DinSlaveRequest* r = head_; r; r = r->next_)
        if (!r->finished_ && (r->desc_.end == 0 || r->desc_.end > step))
            r->desc_.end = step;
    ++changes_;
    rescan();
}
