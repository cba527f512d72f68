// What the animation script of a placed object may ask of its animator.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixStaticobAnimator
{
public:
    // Starts the named emotion `stepOffset` steps from now; only while a script callback runs.
    virtual void doEmotion(const WChar* name, s32 stepOffset) = 0;

protected:
    ~PixStaticobAnimator() = default;
};
