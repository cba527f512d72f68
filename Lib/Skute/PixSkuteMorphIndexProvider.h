// Finds a morph of an aggregate skin's component by name.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixSkuteMorphIndexProvider
{
public:
    // 0 and the morph's index in *index when the component's skin has the morph; otherwise not 0.
    virtual int morphIndex(u32 skin, const WChar* name, int* index) = 0;

protected:
    ~PixSkuteMorphIndexProvider() = default;
};
