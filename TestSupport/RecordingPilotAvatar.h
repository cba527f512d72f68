// The pilot's avatar as the camera-side code asks it: its presence (a step, a position that may be
// unknown) and its goal orientation (the identity), found by interface name; getInterface throws
// while `faults` is set, as a faulting avatar would.
#pragma once

#include "Av3/PixSuiGoalOrientationSource.h"
#include "HostApi/PiWobPresence.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/StringId.h"

#include <stdexcept>

class RecordingPilotAvatar final : public PiWobAvatar
{
public:
    struct Presence final : PiWobPresence
    {
        u64 presenceDoid() override { return doid; }
        u64 presenceCurrentStep() override { return step; }
        int presencePositionAt(u64, Triple* position, double* radius) override
        {
            *position = at;
            *radius = 1.0;
            return known ? 0 : 1;
        }
        Triple presencePosition() override { return at; }
        u64 doid = 0;
        u64 step = 1;
        Triple at{10.0, 6000000.0, 20.0};
        bool known = true;
    };
    struct Goal final : PixSuiGoalOrientationSource
    {
        s64 stepNumber() override { return 0; }
        bool goalOrientationAt(s64, FastOri* o) override
        {
            *o = FastOri::identity();
            return true;
        }
    };

    explicit RecordingPilotAvatar(u64 doid = 0) : doid_(doid) { presence.doid = doid; }
    u64 doid() override { return doid_; }
    void* getInterface(const StringId& name, int) override
    {
        if (faults)
            throw std::runtime_error("fault");
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiWobPresence)))
            return static_cast<PiWobPresence*>(&presence);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixSuiGoalOrientationSource)))
            return static_cast<PixSuiGoalOrientationSource*>(&goal);
        return nullptr;
    }

    Presence presence;
    Goal goal;
    bool faults = false;

private:
    u64 doid_;
};
