// The volume a data-warehouse pylon watches, in the pylon's local coordinates: a sphere (radius a),
// an axis-aligned box (width a, height b, length c, centred on the origin) or an upright cone
// (radius a, height b, base disc at y = 0, apex at y = b). Any other shape holds nothing.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

enum PylonShape : u32
{
    PylonShapeSphere = 0,
    PylonShapeBox = 1,
    PylonShapeCone = 2,
};

struct PylonVolume
{
    u32 shape = PylonShapeSphere;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;

    bool contains(const Triple& p) const;
    double boundingRadius() const;
    // Zero for an unknown shape.
    void extent(Triple* low, Triple* high) const;
};
