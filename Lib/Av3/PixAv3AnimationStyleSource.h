// Gives the style of an avatar's locomotion animation (for example "normal") by animation name.
#pragma once

#include "ZamtaCore/StringId.h"

class PixAv3AnimationStyleSource
{
public:
    // The style for the animation name; a null id for none.
    virtual StringId animationStyle(const StringId& animationName) = 0;

protected:
    ~PixAv3AnimationStyleSource() = default;
};
