// Who pilots an object: the pilot's doid at a step (0 none).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixRovivPilotDoidSource
{
public:
    virtual u64 pilotDoid(s64 step) = 0;

protected:
    ~PixRovivPilotDoidSource() = default;
};
