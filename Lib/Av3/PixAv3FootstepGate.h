// Says whether a footstep may sound now (the avatar's choice, handed to the brain with each pose).
#pragma once

class PixAv3FootstepGate
{
public:
    virtual bool footstepAllowed() = 0;

protected:
    ~PixAv3FootstepGate() = default;
};
