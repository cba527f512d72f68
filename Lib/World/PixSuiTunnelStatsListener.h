// Hears how punctually a pilot's input travels between the pilot's client and the world object's
// source of truth: the input tunnel of each world object reports once per statistics interval.
// The client's health reporting publishes one under "suiTunnelStatsListener".
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "ZamtaBase/ZamtaBase.h"

// A clone's report: how many steps of input it sent in the interval.
struct SuiTunnelClobStats
{
    u64 doid;
    u64 intervalEndStep;
    u32 stepsSent;
};

// The source of truth's report: how the input of the interval arrived.
struct SuiTunnelSobReport
{
    u64 doid;
    u64 intervalEndStep;
    u32 onTime;
    u32 late;
    u32 early;
};

class PixSuiTunnelStatsListener
{
public:
    virtual void onBlocksSent(const SuiTunnelClobStats& stats) = 0;
    virtual void onSobReport(const SuiTunnelSobReport& report) = 0;

protected:
    ~PixSuiTunnelStatsListener() = default;
};

// The listener published in env, or null.
inline PixSuiTunnelStatsListener* GetSuiTunnelStatsListener(PixEnvironment* env)
{
    return env != nullptr ? static_cast<PixSuiTunnelStatsListener*>(env->variable(SuiTunnelStatsListenerEnvName))
                          : nullptr;
}

// Publishes (or, with null, withdraws) the listener.
inline void SetSuiTunnelStatsListener(PixEnvironment* env, PixSuiTunnelStatsListener* listener)
{
    env->setVariable(SuiTunnelStatsListenerEnvName, listener, true);
}
