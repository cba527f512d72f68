// What the sector map edit helper asks of a zone object.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixZone
{
public:
    // Whether the zone is to be taken into account when the map is edited.
    virtual bool isMapZone() = 0;
    // The polygon's points in map units of face 0.
    virtual int pointCount() = 0;
    virtual void point(int index, u32* x, u32* y) = 0;

protected:
    ~PixZone() = default;
};
