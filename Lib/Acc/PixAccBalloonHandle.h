// One avatar's chat balloon as the voice visualizer uses it: the extra room kept while the avatar
// speaks and the point at its mouth the balloon hangs from.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

struct AccBalloonMouthRecord
{
    Triple position{0, 0, 0};
    double scale = 1.0;
    u8 colour[4] = {255, 255, 255, 255};  // red, green, blue, alpha
};

class PixAccBalloonHandle
{
public:
    // The room kept above (3-D) and beside (2-D) the balloon; (0, 0) when speech stops.
    virtual void setExtraSpace(double extra3d, double extra2d) = 0;
    virtual void mouthPoint(AccBalloonMouthRecord* out) = 0;

protected:
    ~PixAccBalloonHandle() = default;
};
