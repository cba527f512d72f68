// World points and offsets relative to an object's placement (position and orientation), and the
// constructors of offset and heading records on their grids.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Swob/SwobDasp.h"

struct SwobPlacement
{
    Triple position;
    FastOri ori;
};

// An object that reports its current position and orientation.
class PixSwobPlacementSource
{
public:
    virtual void placement(Triple* position, FastOri* ori) = 0;

protected:
    ~PixSwobPlacementSource() = default;
};

// Each coordinate on the position grid (1/64).
Triple RoundSwobPosition(const Triple& position);
Triple SwobPositionFromTriple(const Triple& value);
Triple SwobOffsetFromTriple(const Triple& value);
// Each coordinate on the offset grid (0.001).
Triple RoundSwobOffset(const Triple& offset);
void CopySwobTriple(double* destination, const double* source);
SwobXzOffsetAndHeading MakeSwobXzOffsetAndHeading(double x, double z, double heading);
SwobOffsetAndHeading MakeSwobOffsetAndHeading(double x, double y, double z, double heading);

// The point minus the position, turned by the inverse orientation, each coordinate on the offset
// grid; the horizontal form keeps the first and third coordinates.
Triple SwobOffsetFromWorldPoint(const Triple& point, const SwobPlacement& placement);
void SwobXzOffsetFromWorldPoint(const Triple& point, const SwobPlacement& placement, double* x, double* z);
// The offset turned by the orientation plus the position, not rounded.
Triple SwobOffsetToWorldPoint(const Triple& offset, const SwobPlacement& placement);
Triple SwobXzOffsetToWorldPoint(double x, double z, const SwobPlacement& placement);
Triple SwobOffsetFromPlacementSource(const Triple& point, PixSwobPlacementSource* source);
void SwobXzOffsetFromPlacementSource(const Triple& point, PixSwobPlacementSource* source, double* x, double* z);
Triple SwobOffsetToWorldPointOfPlacementSource(const Triple& offset, PixSwobPlacementSource* source);
Triple SwobXzOffsetToWorldPointOfPlacementSource(double x, double z, PixSwobPlacementSource* source);
// (distance sin a, distance cos a) as a horizontal offset; a in degrees.
Triple SwobPolarToWorldPoint(const Triple& position, const FastOri& ori, double distance, double degrees);
