// The position and orientation context that a controlling object (a seat, an animation's member)
// gives the physics of what it controls, at a step.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivPosOriContextSource
{
public:
    // This face for its own interface name at an index of 0 or less, else null.
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    virtual void positionAt(Triple* out, s64 step) = 0;
    virtual void orientationAt(FastOri* out, s64 step) = 0;
    // The kind of motion at the step (0: none of its own).
    virtual s32 motionKindAt(s64 step) = 0;
    // The context's flag at the step; the sources here answer false.
    virtual bool flagAt(s64 step) = 0;

protected:
    ~PixRovivPosOriContextSource() = default;
};
