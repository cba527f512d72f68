/*
 * Keeps up to ten control records in parallel arrays of steps, tags and data, where step 0 marks a
 * free entry. Adding a danim checks its step against the clock, picks an entry, copies the data
 * and then invalidates that step in the sink. The lookups are linear scans, since the entries are
 * in no particular order. The clock and sink are optional and are not owned.
 */
#include "Roviv/RovivDanimLog.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Roviv/RovivStateManImpl.h"
#include "World/PixWorld.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Roviv");

}  // namespace

// For example, a danim size of 20 gives a stride of (20 + 15) / 16 * 16 = 32 and a heap block of
// 320 bytes; a size of 16 or less uses inline_.
RovivDanimLog::RovivDanimLog(u32 danimSize) : danimSize_(danimSize)
{
    // Each entry's data starts 16-aligned, as a block of its own would.
    stride_ = danimSize <= InlineBytes ? InlineBytes : (danimSize + 15) / 16 * 16;
    data_ = danimSize <= InlineBytes ? inline_ : new u8[static_cast<size_t>(stride_) * RovivDanimLogEntries];
    std::memset(data_, 0, static_cast<size_t>(stride_) * RovivDanimLogEntries);
    for (int i = 0; i < RovivDanimLogEntries; ++i) {
        steps_[i] = 0;
        tags_[i] = 0;
    }
}

RovivDanimLog::~RovivDanimLog()
{
    if (data_ != inline_)
        delete[] data_;
}

void RovivDanimLog::setEnvironment(PixEnvironment* environment)
{
    clock_ = environment ? GetWobClock(environment) : nullptr;
}

s64 RovivDanimLog::now() const
{
    return clock_ ? clock_->currentStepNumber : 0;
}

s64 RovivDanimLog::oldest() const
{
    return now() + (clock_ ? clock_->stateWindowLow : 0);
}

bool RovivDanimLog::addDanim(s64 step, u32 tag, const void* data, u32 length)
{
    if (length > danimSize_)
        return false;
    // Both ends are exclusive. With the current step at 1000 and stateWindowLow at -30, steps 971
    // to 2799 pass. Without a clock, now and oldest are both 0, so steps 1 to 1799 pass.
    const s64 horizon = now() + RovivDanimLogHorizon;
    if (step <= oldest() || step >= horizon)
        return false;
    int chosen = -1;
    for (int i = 0; i < RovivDanimLogEntries; ++i) {
        if (steps_[i] == 0)
            break;
        if (steps_[i] == step) {
            // A danim for a step already held replaces it only with a higher tag; an equal tag
            // counts as a repeat and is refused.
            if (tags_[i] >= tag)
                return false;
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        // The search starts with the new danim itself as the candidate. If the log is full and no
        // entry has a lower step or a lower tag, the new one is refused: step 100 finds no place
        // among steps 101 to 110 with equal tags.
        s64 candidateStep = step;
        u32 candidateTag = tag;
        int candidate = -1;
        for (int i = 0; i < RovivDanimLogEntries; ++i) {
            if (steps_[i] == 0 || steps_[i] >= horizon) {
                chosen = i;
                break;
            }
            if (steps_[i] < candidateStep || tags_[i] < candidateTag) {
                candidateStep = steps_[i];
                candidateTag = tags_[i];
                candidate = i;
            }
        }
        if (chosen < 0)
            chosen = candidate;
        if (chosen < 0)
            return false;
    }
    if (steps_[chosen] != 0 && steps_[chosen] != step && steps_[chosen] > oldest())
        ZLOG(sLog, 4, u"Kicking recent danim out!!!\n");
    steps_[chosen] = step;
    tags_[chosen] = tag;
    u8* to = dataOf(chosen);
    if (length)
        std::memcpy(to, data, length);
    // Clearing the tail keeps bytes of the entry's previous danim from showing behind a shorter
    // one.
    if (length < danimSize_)
        std::memset(to + length, 0, danimSize_ - length);
    // The sink is told last, so a recomputation started by this call already finds the new data.
    if (sink_)
        sink_->invalidate(step);
    return true;
}

const void* RovivDanimLog::danimAtStep(s64 step) const
{
    // Free entries hold step 0, so without this test a query for 0 would return the data of a free
    // entry.
    if (step == 0)
        return nullptr;
    for (int i = 0; i < RovivDanimLogEntries; ++i)
        if (steps_[i] == step)
            return dataOf(i);
    return nullptr;
}

s64 RovivDanimLog::earliestStepAfter(s64 step) const
{
    s64 best = 0;
    for (const s64 at : steps_)
        if (at != 0 && at > step && (best == 0 || at < best))
            best = at;
    return best;
}

// Returns 0 for none. With steps 40, 45 and 60 held, asking for 50 gives 45 here and 60 from
// earliestStepAfter.
s64 RovivDanimLog::latestStepAtOrBefore(s64 step) const
{
    s64 best = 0;
    for (const s64 at : steps_)
        if (at != 0 && at <= step && at > best)
            best = at;
    return best;
}

// The step itself is kept, as are later entries with a higher tag: clearing from 50 with tag 3
// frees step 51 with tag 3 but not step 51 with tag 4. The sink is not told.
void RovivDanimLog::clearFrom(s64 step, u32 tag)
{
    for (int i = 0; i < RovivDanimLogEntries; ++i)
        if (steps_[i] > step && tags_[i] <= tag)
            steps_[i] = 0;
}
