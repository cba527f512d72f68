// Something that pushes on a ball: the force at a step, in newtons. Balls add such sources to
// their forces; the push-to-pull converter hands out one that answers the forces pushed to it.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivForceSource
{
public:
    // The force at the step; (0, 0, 0) when the source has none.
    virtual void forceAtStep(Triple* force, s64 step) = 0;

protected:
    ~PixRovivForceSource() = default;
};
