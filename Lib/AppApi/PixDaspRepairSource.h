// The client's reports of repaired replicated state (the host manager's repair source): each
// report carries up to two places to mark.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct DaspRepairRecord
{
    u64 leading = 0;
    double firstPosition[3] = {0, 0, 0};
    u64 firstPresent = 0;
    s32 firstKind = 0;
    u32 firstSpare = 0;
    double secondPosition[3] = {0, 0, 0};
    u64 secondPresent = 0;
    s32 secondKind = 0;
    u32 secondSpare = 0;
};

class PixDaspRepairListener
{
public:
    virtual void onRepair(const DaspRepairRecord& record) = 0;

protected:
    ~PixDaspRepairListener() = default;
};

class PixDaspRepairSource
{
public:
    // The registration's id.
    virtual u32 addRepairListener(PixDaspRepairListener* listener) = 0;
    virtual void removeRepairListener(u32 id) = 0;

protected:
    ~PixDaspRepairSource() = default;
};
