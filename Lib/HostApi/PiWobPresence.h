// The faces of world objects that the world and its presence directory call: a presence (the
// position and extent of a world object) and the user's own avatar (HostApi/PiWobAvatar.h).
#pragma once

#include "HostApi/PiWobAvatar.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class StringId;
class WobPresenceNode;

// A presence's operations, in slot order: interface query, doid, kind, the owner's current step,
// the owner's presence step, position and radius at a step, orientation at a step. A presence
// that knows nothing of steps answers step 0 and "unknown" (1) for the reads at a step.
class PiWobPresence
{
public:
    // A face of the placed object by interface name and index, or null.
    virtual void* presenceQueryInterface(const StringId& name, s32 index)
    {
        (void)name;
        (void)index;
        return nullptr;
    }
    // The doid of the placed object (0 when none).
    virtual u64 presenceDoid() { return 0; }
    virtual u8 presenceKind() { return 0; }
    // The owner's current step (0 while not operating).
    virtual u64 presenceCurrentStep() { return 0; }
    // The step at which the owner shows its presence.
    virtual u64 presenceStep() { return 0; }
    // The position and radius at a step: 0 when known; otherwise 1, with the origin and radius 0.
    virtual int presencePositionAt(u64 step, Triple* position, double* radius)
    {
        (void)step;
        *position = Triple(0, 0, 0);
        *radius = 0.0;
        return 1;
    }
    // The orientation at a step: 0 when known; otherwise 1, with the identity.
    virtual int presenceOrientationAt(u64 step, FastOri* orientation)
    {
        (void)step;
        *orientation = FastOri::identity();
        return 1;
    }
    // The current position; the origin when unknown.
    virtual Triple presencePosition() = 0;

    // Written by the presence directory: the node that indexes this presence, null while none.
    WobPresenceNode* directoryNode = nullptr;

protected:
    ~PiWobPresence() = default;
};
