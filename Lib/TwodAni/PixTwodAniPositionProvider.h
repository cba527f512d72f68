// Producers of in-between placements of a two-dimensional element. A placement is eight floats
// (for instance the x and y of four corners), animated as eight independent channels.
#pragma once

constexpr int TwodAniPlacementSize = 8;

class PixTwodAniPositionProvider
{
public:
    // Starts from the start placement.
    virtual void begin() = 0;
    // Advances one step and writes the placement into out (eight floats); false when the
    // animation has just ended (out then holds the end placement exactly).
    virtual bool next(float* out) = 0;
    virtual bool isActive() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixTwodAniPositionProvider() = default;
};
