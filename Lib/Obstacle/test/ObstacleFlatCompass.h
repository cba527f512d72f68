// A flat world's compass: up is +y everywhere; the local frame is turned by frameHeading.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivSingleBall.h"

class ObstacleFlatCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 1, 0);
        return out;
    }
    void orientationAt(const Triple&, FastOri* out) override { out->setHpr(frameHeading, 0, 0); }
    double frameHeading = 0.0;
};
