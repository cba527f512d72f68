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

RovivDanimLog::RovivDanimLog(u32 danimSize) : danimSize_(danimSize)
{
    for (Entry& e : entries_) {
        e.step = 0;
        e.tag = 0;
        e.data = new u8[danimSize ? danimSize : 1];
        std::memset(e.data, 0, danimSize ? danimSize : 1);
    }
}

RovivDanimLog::~RovivDanimLog()
{
    for (Entry& e : entries_)
        delete[] e.data;
}

void RovivDanimLog::setEnvironment(PixEnvironment* environment)
{
    clock_ = environment ? static_cast<WobClock*>(environment->variable(WobClockEnvName)) : nullptr;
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
    const s64 horizon = now() + RovivDanimLogHorizon;
    if (step <= oldest() || step >= horizon)
        return false;
    Entry* chosen = nullptr;
    for (Entry& e : entries_) {
        if (e.step == 0)
            break;
        if (e.step == step) {
            if (e.tag >= tag)
                return false;
            chosen = &e;
            break;
        }
    }
    if (!chosen) {
        s64 candidateStep = step;
        u32 candidateTag = tag;
        Entry* candidate = nullptr;
        for (Entry& e : entries_) {
            if (e.step == 0 || e.step >= horizon) {
                chosen = &e;
                break;
            }
            if (e.step < candidateStep || e.tag < candidateTag) {
                candidateStep = e.step;
                candidateTag = e.tag;
                candidate = &e;
            }
        }
        if (!chosen)
            chosen = candidate;
        if (!chosen)
            return false;
    }
    if (chosen->step != 0 && chosen->step != step && chosen->step > oldest())
        ZLOG(sLog, 4, u"Kicking recent danim out!!!\n");
    chosen->step = step;
    chosen->tag = tag;
    std::memset(chosen->data, 0, danimSize_);
    if (length)
        std::memcpy(chosen->data, data, length);
    if (sink_)
        sink_->invalidate(step);
    return true;
}

const void* RovivDanimLog::danimAtStep(s64 step) const
{
    if (step == 0)
        return nullptr;
    for (const Entry& e : entries_)
        if (e.step == step)
            return e.data;
    return nullptr;
}

s64 RovivDanimLog::earliestStepAfter(s64 step) const
{
    s64 best = 0;
    for (const Entry& e : entries_)
        if (e.step != 0 && e.step > step && (best == 0 || e.step < best))
            best = e.step;
    return best;
}

s64 RovivDanimLog::latestStepAtOrBefore(s64 step) const
{
    s64 best = 0;
    for (const Entry& e : entries_)
        if (e.step != 0 && e.step <= step && e.step > best)
            best = e.step;
    return best;
}

void RovivDanimLog::clearFrom(s64 step, u32 tag)
{
    for (Entry& e : entries_)
        if (e.step > step && e.tag <= tag)
            e.step = 0;
}
