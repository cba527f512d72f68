// What the dog's viewable reads from its animated object each step beyond the common viewable
// facade: the simulator's state record, the locomotion's turn and jump channels and the focus.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixDogPoseHost
{
public:
    // The simulator's current state record as 32-bit words: mode first, steps in the mode third,
    // attitude fourth, the mode's two arguments fifth and sixth.
    virtual void rootStateValue(u32 words[6]) = 0;
    // The locomotion's turn channel at the current step.
    virtual double turnChannelValue() = 0;
    // The jump channel times the maximum supporting force; its elapsed count into elapsed.
    virtual double jumpForce(int* elapsed) = 0;
    // The doid of the object the dog attends to, 0 for none.
    virtual u64 focusTarget() = 0;
    // 0 when the focus target's joint was found and written into position.
    virtual int focusJointPosition(const StringId& joint, Triple* position) = 0;
    virtual bool hasFocus() = 0;
    virtual void focusPosition(Triple* position) = 0;

protected:
    ~PixDogPoseHost() = default;
};
