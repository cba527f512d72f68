// A small owner of a colliding model for tests: its doid, steps and known-through step are set
// by the test; it vetoes the objects it is told to and records what it was asked.
#pragma once

#include "SwobModel/SwobCollidingModel.h"

#include <vector>

class SwobTestModelOwner : public PixSwobCollidingModelOwner
{
public:
    void* queryInterface(const StringId& name, s32) override
    {
        queried.push_back(name);
        return nullptr;
    }
    u64 doid() override { return ownerDoid; }
    u64 currentStep() override { return step; }
    u64 presenceStep() override { return shownStep ? shownStep : step; }
    s64 knownThroughStep() override { return knownThrough; }
    bool vetoes(u64 s, const void*) override
    {
        vetoed.push_back(s);
        return vetoAll;
    }

    u64 ownerDoid = 0x5000;
    u64 step = 5;
    // The presence step when not 0 (else the current step).
    u64 shownStep = 0;
    s64 knownThrough = 9;
    bool vetoAll = false;
    std::vector<StringId> queried;
    std::vector<u64> vetoed;
};
