/*
 * Keeps recent actions in a ring of steps by channels. putAction and getAction both find their
 * slot through entryFor, but only a write may move the window, so reading leaves the log as it is.
 */
#include "Sui/SuiLog.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

static LogFacilityHandle sLog(u"Sui/Pui");

PoxSuiLog* NewSuiLog()
{
    return ZAMTA_NEW(SuiLog)();
}

SuiLog::~SuiLog()
{
    delete[] entries_;
}

void SuiLog::deleteMe()
{
    // Stopping frees the entries and nulls the pointer, so the destructor's delete[] then does
    // nothing.
    setRunMode(RunModeReboot);
    delete this;
}

void SuiLog::setRunMode(RunMode mode)
{
    if (mode == runMode_)
        return;
    if (runMode_ != RunModeOperating) {
        entries_ = ZAMTA_NEW_ARRAY(ActionEntry, lifetime_ * numChannels_);
        clear();
        runMode_ = RunModeOperating;
        return;
    }
    delete[] entries_;
    entries_ = nullptr;
    lifetime_ = 0;
    numChannels_ = 0;
    runMode_ = RunModeReboot;
}

void SuiLog::clear()
{
    if (entries_)
        std::memset(static_cast<void*>(entries_), 0, sizeof(ActionEntry) * lifetime_ * numChannels_);
    head_ = 0;
    baseStep_ = 0;
}

void SuiLog::clearRow(u32 row)
{
    std::memset(static_cast<void*>(entries_ + static_cast<size_t>(row) * numChannels_), 0,
                sizeof(ActionEntry) * numChannels_);
}

SuiLog::ActionEntry* SuiLog::entryFor(u64 step, u32 channel, bool write)
{
    if (!entries_ || lifetime_ == 0 || channel >= numChannels_)
        return nullptr;
    const u64 lifetime = lifetime_;
    // Signed distance from the window's first step: with lifetime 40 and base 100, steps 100 to
    // 139 give 0 to 39.
    s64 d = static_cast<s64>(step - baseStep_);
    bool restart = false;
    if (d < 0) {
        // A write slightly behind the window is refused; one at least ten lifetimes behind (400
        // steps for 40) is taken as a jump back and restarts the window.
        if (!write || baseStep_ - step < 10 * lifetime)
            return nullptr;
        restart = true;
    } else if (d >= static_cast<s64>(lifetime)) {
        if (!write)
            return nullptr;
        // From two lifetimes ahead nothing in the window would survive sliding, so it is cleared
        // at once.
        restart = static_cast<u64>(d) >= 2 * lifetime;
    }
    if (restart) {
        clear();
        // Leaves the step one past the window; the loop below slides once and the step becomes the
        // newest row.
        baseStep_ = step - lifetime;
        d = static_cast<s64>(lifetime);
    }
    while (d >= static_cast<s64>(lifetime)) {
        // The oldest row is emptied before it serves as the newest, or its old actions would
        // appear under the new step.
        clearRow(head_);
        head_ = (head_ + 1) % lifetime_;
        ++baseStep_;
        --d;
    }
    const u32 row = static_cast<u32>((head_ + static_cast<u64>(d)) % lifetime);
    return entries_ + static_cast<size_t>(row) * numChannels_ + channel;
}

bool SuiLog::putAction(u64 step, u32 channel, const SuiAction& action)
{
    ActionEntry* e = entryFor(step, channel, true);
    if (!e)
        return false;
    e->action = action;
    e->set = true;
    return true;
}

bool SuiLog::getAction(u64 step, u32 channel, SuiAction* out)
{
    ActionEntry* e = entryFor(step, channel, false);
    if (!e || !e->set) {
        out->type_ = SuiActionTypeNull;
        return false;
    }
    *out = e->action;
    return true;
}
