// What a controller of an avatar's body says about the avatar's pose at a step.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixHumanoidPoseAdvisor
{
public:
    // False: the controller refuses the avatar (no stand-in object, type index 63).
    virtual bool acceptsAvatar(s64 step) = 0;
    // The object state a stand-in carries.
    virtual u32 objectState(s64 step) = 0;
    // Whether the feet may be fitted to the ground.
    virtual bool allowsFeetFitting(s64 step) = 0;
    // Whether the controller's animation moves the avatar's root.
    virtual bool movesRoot(s64 step) = 0;

protected:
    ~PixHumanoidPoseAdvisor() = default;
};
