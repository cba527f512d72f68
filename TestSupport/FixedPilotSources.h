// Pilot sources for tests: the pilot's host address and doid are plain fields, and every step
// asked for is recorded.
#pragma once

#include "Roviv/PixRovivPilotDoidSource.h"
#include "Roviv/PixRovivPilotHostAddrSource.h"

#include <vector>

class FixedPilotHostAddrSource final : public PixRovivPilotHostAddrSource
{
public:
    u64 pilotHostAddr(s64 step) override
    {
        asked.push_back(step);
        return addr;
    }

    u64 addr = 0;
    std::vector<s64> asked;
};

class FixedPilotDoidSource final : public PixRovivPilotDoidSource
{
public:
    u64 pilotDoid(s64 step) override
    {
        asked.push_back(step);
        return doid;
    }

    u64 doid = 0;
    std::vector<s64> asked;
};
