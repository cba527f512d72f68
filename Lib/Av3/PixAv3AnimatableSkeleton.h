// The avatar's skeleton face as its gaze and expressions see it: its owner, its humanoid points
// and its placement at a step. Avatars answer interface look-ups for it, so a gaze can follow the
// head of another avatar.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// Humanoid points the gaze uses.
constexpr int Av3HumanoidPointHead = 4;
constexpr int Av3HumanoidPointTopOfSpine = 8;

class PixAv3AnimatableSkeleton
{
public:
    virtual u64 ownerDoid() = 0;
    // The index of a humanoid point by name ("Head", "TopOfSpine", ...), -1 when none matches.
    virtual int humanoidPointIndex(const WChar* name) = 0;
    // The world position and orientation of a humanoid point now; false when it cannot be placed.
    virtual bool humanoidPointWorld(int point, Triple* position, FastOri* orientation) = 0;
    // The avatar's position and orientation at a step; false when the history lacks it.
    virtual bool stateAtStep(s64 step, Triple* position, FastOri* orientation) = 0;

protected:
    ~PixAv3AnimatableSkeleton() = default;
};
