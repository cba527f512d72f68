// An input tunnel that keeps every action by step and channel, for tests of the objects that
// write and read pilot inputs: the next input step is `now` + 1.
#pragma once

#include "Sui/PoxSuiTunnel.h"

#include <map>
#include <utility>
#include <vector>

class StepMapSuiTunnel final : public PoxSuiTunnel
{
public:
    PixSubthob* subthob() override { return nullptr; }
    PixRovivVsnPeer* vsnPeer() override { return nullptr; }
    u32 addChannel(u32 actionType, u32 channelType) override
    {
        (void)actionType;
        (void)channelType;
        return channels++;
    }
    void setRovivStateMan(PixRovivStateMan*) override {}
    void resetTunnelState(u64 step) override { resets.push_back(step); }
    PixSuiTunnelDupSink* dupSink() override { return nullptr; }
    u32 pilotMode() override { return 2; }
    void setSobPilotMode(bool) override {}
    void addAction(u64 step, u32 channel, const SuiAction& action) override
    {
        SuiAction a = action;
        // The fine analog channels keep values on their grid of 2/8191.
        if (a.type_ == SuiActionTypeFineAnalog) {
            const double n = (a.fineAnalog + 1.0) * 8191.0 / 2.0;
            a.fineAnalog = static_cast<double>(static_cast<long long>(n + 0.5)) * 2.0 / 8191.0 - 1.0;
        }
        actions[{step, channel}] = a;
    }
    SuiAction action(u64 step, u32 channel, bool) override
    {
        auto it = actions.find({step, channel});
        if (it != actions.end())
            return it->second;
        SuiAction none{};
        none.type_ = SuiActionTypeNull;
        return none;
    }
    u64 suggestedUiStepNumber() override { return now + 1; }
    u64 stepNumberLimit() override { return now; }
    u64 oldestUnseenUiStepNumber() override { return 0; }
    void setRovivPilotHostAddrSource(PixRovivPilotHostAddrSource*) override {}
    void setRovivPilotDoidSource(PixRovivPilotDoidSource*) override {}

    // The flags word of channel 0 at the step (0 when absent).
    u32 flagsAt(u64 step)
    {
        const SuiAction a = action(step, 0, false);
        return a.type_ == SuiActionTypeLargeInt ? a.largeInt : 0;
    }

    u64 now = 100;
    u32 channels = 0;
    std::map<std::pair<u64, u32>, SuiAction> actions;
    std::vector<u64> resets;
};
