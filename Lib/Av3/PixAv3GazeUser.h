// What the gaze needs of its avatar.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// Kinds of temporary-join notice.
constexpr int Av3GazeTemporaryJoinStarts = 1;
constexpr int Av3GazeTemporaryJoinReplaced = 4;

class PixAv3GazeUser
{
public:
    // Whether the avatar has a pose for the step.
    virtual bool isPosedAtStep(s64 step) = 0;
    // The head orientation the avatar currently wants (world).
    virtual FastOri headOrientation() = 0;
    // Where the eyes look: the head orientation and the eye direction in the avatar's frame.
    virtual void setEyeLook(const FastOri& head, const Triple& direction, bool looking) = 0;
    // Kind Av3GazeTemporaryJoinStarts or Av3GazeTemporaryJoinReplaced; doid is the avatar looked at
    // from now on.
    virtual void onGazeTemporaryJoin(int kind, u64 doid) = 0;
    virtual void onGazeTargetChanged(u64 oldDoid, u64 newDoid, int priority, bool dropped) = 0;
    virtual void blink() = 0;

protected:
    ~PixAv3GazeUser() = default;
};
