// The input log of the pilot input tunnel: a ring of every channel's actions for the most recent
// steps (the lifetime). Lifetime and channel count are set before each start; stopping frees the
// entries and forgets both.
#pragma once

#include "Sui/SuiAction.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxSuiLog
{
public:
    // Stops the log and frees it.
    virtual void deleteMe() = 0;
    // From stopped, any mode allocates and clears the entries and operates (3); from operating,
    // any other mode frees them and stops (1).
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    virtual void setLifetime(u32 steps) = 0;
    virtual void setNumChannels(u32 count) = 0;
    // True when stored; a step outside the window a write may reach is refused.
    virtual bool putAction(u64 step, u32 channel, const SuiAction& action) = 0;
    // True with the stored action; else false and a Null action.
    virtual bool getAction(u64 step, u32 channel, SuiAction* out) = 0;
    // Clears every entry and the window.
    virtual void clear() = 0;

protected:
    ~PoxSuiLog() = default;
};

PoxSuiLog* NewSuiLog();
