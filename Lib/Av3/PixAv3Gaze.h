// An avatar's gaze: chooses what the head and eyes look at and turns them toward it after the
// animation.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAv3AnimatableSkeleton;
class PixAv3GazeUser;
class PixEnvironment;
class PixMasterRootRelAnimPoseModifier;
class StringId;

// Look priorities; a request succeeds with a priority at least as high as the current one.
enum Av3GazePriority : int
{
    Av3GazeNone = 0,
    Av3GazeRandomPoint = 1,
    Av3GazeNearbyAvatar = 2,
    Av3GazeInterest = 3,
    Av3GazeTemporaryJoin = 4,
    Av3GazeNameSpoken = 5,
    Av3GazeMouseOrScript = 6,
    Av3GazeAllPriorities = 7,  // enable mask only
};

class PixAv3Gaze
{
public:
    // The pose modifier for its interface name (versions 0 or less); null otherwise.
    virtual void* getInterface(const StringId& name, int version) = 0;
    virtual void setGazeSource(PixAv3AnimatableSkeleton* source) = 0;
    virtual void setGazeUser(PixAv3GazeUser* user) = 0;
    // Also finds the presence directory and the doid map.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixMasterRootRelAnimPoseModifier* poseModifier() = 0;
    // The target choice of a step while the avatar stands still and is shown.
    virtual void chooseTarget(s64 step) = 0;
    virtual bool requestLookAt(u64 doid, int priority) = 0;
    virtual u64 currentTarget(int* priority) = 0;
    virtual bool isLooking() = 0;
    virtual void postpone() = 0;
    virtual void setRandomLookRates(double intervalFactor, double rate) = 0;
    virtual void setPriorityEnabled(bool enable, int priority) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void endTemporaryJoin() = 0;
    virtual void reset() = 0;
    virtual void deleteGaze() = 0;

protected:
    ~PixAv3Gaze() = default;
};

PixAv3Gaze* NewAv3Gaze();
