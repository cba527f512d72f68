// Faces of the camera's visibility correction: the ensurer that pulls the camera in front of
// obstacles, and the advisors that tell it which objects to leave out.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCameraVisibilityAdvisor
{
public:
    // True when the object so described is left out of the camera's collision tests.
    virtual bool ignoreForCameraVisibility(u64 id, bool flag) = 0;

protected:
    ~PixCameraVisibilityAdvisor() = default;
};

class PixCameraVisibilityEnsurer
{
public:
    // Corrects the ideal camera position (and its focus) so that subject stays in view; margin is
    // the camera's minimum near distance (0 when that is disabled).
    virtual void ensureVisible(const Triple& subject, const Triple& ideal, double margin, Triple* pos,
                               Triple* focus) = 0;
    virtual void setMode(int mode) = 0;
    virtual void setTightenToPos(const Triple& pos) = 0;
    virtual void setVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor) = 0;
    // The next call gathers the colliders afresh.
    virtual void resetEnsurer() = 0;

protected:
    ~PixCameraVisibilityEnsurer() = default;
};
