// Locomotion advice per step, as the avatar brain reads it from the avatar's controls.
#pragma once

#include "Math/FastOri.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAv3LocomotionAdvice
{
public:
    virtual double forwardAdvice(s64 step) = 0;
    virtual double turnAdvice(s64 step) = 0;
    virtual double strafeAdvice(s64 step) = 0;
    virtual bool jumpAdvice(s64 step) = 0;
    virtual bool secondFlag(s64 step) = 0;
    virtual int adviceValue(s64 step) = 0;
    virtual void goalOrientation(s64 step, FastOri* orientation) = 0;
    virtual void adviceNote(u32 value) = 0;
    // Starts the advice afresh at the step.
    virtual void resetAt(s64 step) = 0;

protected:
    ~PixAv3LocomotionAdvice() = default;
};
