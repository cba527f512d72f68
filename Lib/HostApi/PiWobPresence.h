// The faces of world objects that the world and its presence directory call: a presence (the
// position and extent of a world object) and the user's own avatar (HostApi/PiWobAvatar.h).
#pragma once

#include "HostApi/PiWobAvatar.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class StringId;
class WobPresenceNode;

class PiWobPresence
{
public:
    virtual Triple presencePosition() = 0;
    // The doid of the placed object (0 when none).
    virtual u64 presenceDoid() { return 0; }
    // A face of the placed object by interface name and index, or null.
    virtual void* presenceQueryInterface(const StringId& name, s32 index)
    {
        (void)name;
        (void)index;
        return nullptr;
    }

    // Written by the presence directory: the node that indexes this presence, null while none.
    WobPresenceNode* directoryNode = nullptr;

protected:
    ~PiWobPresence() = default;
};
