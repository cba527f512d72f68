// Told by the pilot's input tunnel of the input steps it sent and of the echoes the source of
// truth reported; found in the environment under SuiTunnelStatsListenerEnvName.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Input steps a clone sent in the interval that ends at intervalEndStep.
struct SuiTunnelClobStats
{
    u64 doid = 0;
    u64 intervalEndStep = 0;
    u32 stepsSent = 0;
};

// How the source of truth received the input steps of the interval that ends at intervalEndStep.
struct SuiTunnelSobReport
{
    u64 doid = 0;
    u64 intervalEndStep = 0;
    u32 onTime = 0;
    u32 late = 0;
    u32 early = 0;
};

class PixSuiTunnelStatsListener
{
public:
    virtual void onBlocksSent(const SuiTunnelClobStats& stats) = 0;
    virtual void onSobReport(const SuiTunnelSobReport& report) = 0;

protected:
    ~PixSuiTunnelStatsListener() = default;
};
