// The level of a speaking avatar's voice, read once a step by whoever animates the speech.
#pragma once

class PixVoiceEnergySource
{
public:
    // From 0 (silent) to 1.
    virtual double voiceEnergy() = 0;

protected:
    ~PixVoiceEnergySource() = default;
};
