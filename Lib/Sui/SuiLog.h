// The input log's ring: rows of channel-count entries, one row per step of the window
// base .. base + lifetime - 1; the row of step s is (head + s - base) mod lifetime.
#pragma once

#include "Sui/PoxSuiLog.h"

class SuiLog final : public PoxSuiLog
{
public:
    SuiLog() = default;
    ~SuiLog();

    void deleteMe() override;
    void setRunMode(RunMode mode) override;
    RunMode runMode() override { return runMode_; }
    void setLifetime(u32 steps) override { lifetime_ = steps; }
    void setNumChannels(u32 count) override { numChannels_ = count; }
    bool putAction(u64 step, u32 channel, const SuiAction& action) override;
    bool getAction(u64 step, u32 channel, SuiAction* out) override;
    void clear() override;

private:
    struct ActionEntry
    {
        SuiAction action;
        bool set;
    };

    // The entry of the step and channel, or null; a write may slide or restart the window.
    ActionEntry* entryFor(u64 step, u32 channel, bool write);
    void clearRow(u32 row);

    RunMode runMode_ = RunModeReboot;
    u32 lifetime_ = 0;
    u32 numChannels_ = 0;
    ActionEntry* entries_ = nullptr;
    u32 head_ = 0;
    u64 baseStep_ = 0;
};
