/*
 * Converts points between world space and the frame of a placed object, and builds offset and
 * heading records from raw coordinates. The way to an offset subtracts the position, applies the
 * inverse orientation and rounds last; the way back turns first, then adds the position and leaves
 * the result unrounded. The horizontal and polar forms go through these two conversions, and the
 * forms that take a source first read its placement through one helper. No state is kept between
 * calls.
 */
#include "Swob/SwobPlacement.h"

#include "Math/MathFunc.h"
#include "Swob/SwobQuantize.h"

namespace {

constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;

// A null source counts as an object at the origin with no rotation, so a point then changes only
// by the offset rounding.
SwobPlacement PlacementOf(PixSwobPlacementSource* source)
{
    SwobPlacement p{Triple(0, 0, 0), FastOri::identity()};
    if (source)
        source->placement(&p.position, &p.ori);
    return p;
}

}  // namespace

Triple RoundSwobPosition(const Triple& position)
{
    return Triple(RoundSwobPositionCoordinate(position.x()), RoundSwobPositionCoordinate(position.y()),
                  RoundSwobPositionCoordinate(position.z()));
}

Triple SwobPositionFromTriple(const Triple& value)
{
    return value;
}

Triple SwobOffsetFromTriple(const Triple& value)
{
    return value;
}

Triple RoundSwobOffset(const Triple& offset)
{
    return Triple(RoundSwobOffsetCoordinate(offset.x()), RoundSwobOffsetCoordinate(offset.y()),
                  RoundSwobOffsetCoordinate(offset.z()));
}

// Both pointers must address at least three doubles.
void CopySwobTriple(double* destination, const double* source)
{
    destination[0] = source[0];
    destination[1] = source[1];
    destination[2] = source[2];
}

SwobXzOffsetAndHeading MakeSwobXzOffsetAndHeading(double x, double z, double heading)
{
    return {{RoundSwobOffsetCoordinate(x), RoundSwobOffsetCoordinate(z)}, NormalizeAndRoundSwobHeading(heading)};
}

SwobOffsetAndHeading MakeSwobOffsetAndHeading(double x, double y, double z, double heading)
{
    return {{RoundSwobOffsetCoordinate(x), RoundSwobOffsetCoordinate(y), RoundSwobOffsetCoordinate(z)},
            NormalizeAndRoundSwobHeading(heading)};
}

Triple SwobOffsetFromWorldPoint(const Triple& point, const SwobPlacement& placement)
{
    const Triple d(point.x() - placement.position.x(), point.y() - placement.position.y(),
                   point.z() - placement.position.z());
    Triple local;
    FastOri::applyInverse(d, placement.ori, &local);
    return RoundSwobOffset(local);
}

void SwobXzOffsetFromWorldPoint(const Triple& point, const SwobPlacement& placement, double* x, double* z)
{
    // The height is dropped after the turn, so on a tilted object it is the object's own vertical
    // that is lost, not the world's.
    const Triple o = SwobOffsetFromWorldPoint(point, placement);
    *x = o.x();
    *z = o.z();
}

Triple SwobOffsetToWorldPoint(const Triple& offset, const SwobPlacement& placement)
{
    Triple turned;
    FastOri::apply(offset, placement.ori, &turned);
    return Triple(turned.x() + placement.position.x(), turned.y() + placement.position.y(),
                  turned.z() + placement.position.z());
}

Triple SwobXzOffsetToWorldPoint(double x, double z, const SwobPlacement& placement)
{
    return SwobOffsetToWorldPoint(Triple(x, 0, z), placement);
}

Triple SwobOffsetFromPlacementSource(const Triple& point, PixSwobPlacementSource* source)
{
    return SwobOffsetFromWorldPoint(point, PlacementOf(source));
}

void SwobXzOffsetFromPlacementSource(const Triple& point, PixSwobPlacementSource* source, double* x, double* z)
{
    SwobXzOffsetFromWorldPoint(point, PlacementOf(source), x, z);
}

Triple SwobOffsetToWorldPointOfPlacementSource(const Triple& offset, PixSwobPlacementSource* source)
{
    return SwobOffsetToWorldPoint(offset, PlacementOf(source));
}

Triple SwobXzOffsetToWorldPointOfPlacementSource(double x, double z, PixSwobPlacementSource* source)
{
    return SwobXzOffsetToWorldPoint(x, z, PlacementOf(source));
}

Triple SwobPolarToWorldPoint(const Triple& position, const FastOri& ori, double distance, double degrees)
{
    // At 0 degrees a distance of 2 gives the offset (0, 0, 2), along the object's own third axis;
    // at 90 degrees it gives about (2, 0, 0). The orientation is applied after that.
    const double a = degrees * DegreesToRadians;
    return SwobXzOffsetToWorldPoint(distance * MathSin(a), distance * MathCos(a), SwobPlacement{position, ori});
}
