// What the object host uses of the world: the step number, new world objects by clide, each in a
// fault-isolation domain of its own, and their stepping.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiDira;
class StringId;

class PixHostWorld
{
public:
    virtual u64 currentStepNumber() = 0;
    // A new object of the clide in a domain of its own named fidName; null (logged by the world)
    // when it cannot be made.
    virtual PiDira* newDira(const StringId& clide, const WChar* fidName) = 0;
    virtual void addDira(PiDira* dira) = 0;
    virtual void removeDira(PiDira* dira) = 0;

protected:
    ~PixHostWorld() = default;
};
