// The performance knobs as the client's services read them (published as "PerfKnobManager").
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixPerfKnobManager
{
public:
    // The most bytes per second that all vis clients together may receive.
    virtual u32 visBandwidth() = 0;

protected:
    ~PixPerfKnobManager() = default;
};
