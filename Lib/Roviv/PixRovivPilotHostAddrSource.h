// Where an object's pilot sits: the host address of the pilot's client at a step.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// A pilot host address of 0 means not known; this value means the object has no pilot.
constexpr u64 RovivPilotHostAddrNoPilot = 0xffff;

class PixRovivPilotHostAddrSource
{
public:
    virtual u64 pilotHostAddr(s64 step) = 0;

protected:
    ~PixRovivPilotHostAddrSource() = default;
};
