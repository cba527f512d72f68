// A presence whose owner has a current step and whose position is known only at the steps
// given; its current position stays apart from them, so a caller that reads the wrong one shows.
#pragma once

#include "HostApi/PiWobPresence.h"
#include "Math/Triple.h"

#include <utility>
#include <vector>

class SteppedPresence : public PiWobPresence
{
public:
    Triple presencePosition() override { return current; }
    u64 presenceDoid() override { return doid; }
    u64 presenceCurrentStep() override { return step; }
    u64 presenceStep() override { return step; }
    int presencePositionAt(u64 at, Triple* position, double* radius) override
    {
        ++positionReads;
        if (everywhere) {
            *position = current;
            *radius = 0.5;
            return 0;
        }
        for (const auto& [known, where] : positions)
            if (known == at) {
                *position = where;
                *radius = 0.5;
                return 0;
            }
        *position = Triple(0, 0, 0);
        *radius = 0.0;
        return 1;
    }
    // Known positions by step; until given, the current position holds at every step.
    void place(u64 currentStep, std::vector<std::pair<u64, Triple>> known)
    {
        step = currentStep;
        positions = std::move(known);
        everywhere = false;
    }

    Triple current{0, 0, 0};
    u64 doid = 0;
    u64 step = 0;
    bool everywhere = true;
    std::vector<std::pair<u64, Triple>> positions;
    int positionReads = 0;
};
