/*
 * Keeps pushed data by step in a doubly linked list that owns its entries and a byte copy of each
 * one's data. A push invalidates its step in the state manager, which reads the data back while
 * computing and then reports through onRovivStep. That report marks entries as computed, which
 * opens them to replacement. Pushes, reads and reports all prune the list by the clock.
 */
#include "Roviv/RovivPushToPullTemplateHelper.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "World/PixWorld.h"

namespace {

LogFacilityHandle sLog(u"Roviv");

}  // namespace

RovivPushToPullTemplateHelper::~RovivPushToPullTemplateHelper()
{
    while (head_)
        drop(head_);
}

void RovivPushToPullTemplateHelper::setSink(PixRovivStateMan* sink)
{
    sink_ = sink;
    // Being a listener is what brings the onRovivStep calls, without which entries would stay
    // closed to replacement.
    if (sink)
        sink->addListener(this);
}

void RovivPushToPullTemplateHelper::setEnvironment(PixEnvironment* environment)
{
    clock_ = environment ? GetWobClock(environment) : nullptr;
}

s64 RovivPushToPullTemplateHelper::now() const
{
    return clock_ ? clock_->currentStepNumber : 0;
}

bool RovivPushToPullTemplateHelper::inWindow(s64 step) const
{
    // Both ends are inclusive here, while addData excludes the low end. With the current step at
    // 100 and a window of -30 to 60, step 70 can still be read, but new data is taken from 71 to
    // 160.
    const s64 n = now();
    return clock_ && step >= n + clock_->stateWindowLow && step <= n + clock_->stateWindowHigh;
}

void RovivPushToPullTemplateHelper::drop(Entry* e)
{
    if (e->previous)
        e->previous->next = e->next;
    else
        head_ = e->next;
    if (e->next)
        e->next->previous = e->previous;
    delete[] e->data;
    delete e;
}

void RovivPushToPullTemplateHelper::prune()
{
    for (Entry* e = head_; e;) {
        // Read before drop, which frees the entry.
        Entry* next = e->next;
        // When out-of-window data is kept, far future steps survive and only those before the
        // current step go.
        const bool old = keepOutOfWindow_ ? e->step < now() : !inWindow(e->step);
        if (old)
            drop(e);
        e = next;
    }
}

RovivPushToPullTemplateHelper::Entry* RovivPushToPullTemplateHelper::find(s64 step)
{
    for (Entry* e = head_; e; e = e->next)
        if (e->step == step)
            return e;
    return nullptr;
}

bool RovivPushToPullTemplateHelper::addData(s64 step, const void* data)
{
    const s64 n = now();
    const bool addable = clock_ && step > n + clock_->stateWindowLow && step <= n + clock_->stateWindowHigh;
    if (!addable && !keepOutOfWindow_)
        return false;
    prune();
    Entry* e = find(step);
    // The first push for a step wins until that step has been computed.
    if (e && !e->computed) {
        ZLOG(sLog, 4, u"Safe overwrite of data at step %llu, ignoring\n", static_cast<unsigned long long>(step));
        return false;
    }
    // Data of a computed step stays for recomputations until a new push replaces it.
    if (e)
        drop(e);
    e = new Entry{head_, nullptr, step, new u8[dataSize_ ? dataSize_ : 1], false};
    std::memcpy(e->data, data, dataSize_);
    if (head_)
        head_->previous = e;
    head_ = e;
    // The entry is linked before the sink hears of it, so a recomputation can already read it.
    if (sink_)
        sink_->invalidate(step);
    return true;
}

// The returned pointer is into the entry, so it lasts only until the entry is pruned or replaced;
// copy the data before pushing or reading again.
const void* RovivPushToPullTemplateHelper::dataAtStep(s64 step)
{
    if (!keepOutOfWindow_ && !inWindow(step))
        return nullptr;
    prune();
    const Entry* e = find(step);
    return e ? e->data : nullptr;
}

bool RovivPushToPullTemplateHelper::addDataVoid(s64 step, const void* data)
{
    // Two differing pushes for a step not yet computed end in FidExit, whereas an identical repeat
    // goes on to addData, which logs and refuses it. The comparison is skipped when out-of-window
    // data is kept.
    if (!keepOutOfWindow_ && inWindow(step)) {
        prune();
        const Entry* old = find(step);
        if (old && !old->computed && std::memcmp(old->data, data, dataSize_) != 0) {
            ZLOG(sLog, 4,
                 u"RovivPushToPullTemplateHelper::addDataVoid() discarding new data, but does not match oldData. "
                 u"FidExit\n");
            FidExit();
        }
    }
    return addData(step, data);
}

u32 RovivPushToPullTemplateHelper::entryCount() const
{
    u32 n = 0;
    for (Entry* e = head_; e; e = e->next)
        ++n;
    return n;
}

void RovivPushToPullTemplateHelper::onRovivStep(s64 step, bool)
{
    // The data is kept: a late input before the step makes the log compute it again.
    for (Entry* e = head_; e; e = e->next)
        if (e->step <= step)
            e->computed = true;
    prune();
}
