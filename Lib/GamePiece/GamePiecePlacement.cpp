// Where a piece may stand: its obstaclette's sink test and its footprint in the kit's activity zone.
#include "GamePiece/GamePiece1.h"

#include "GameKitApi/PixGameKitFramework.h"
#include "Math/Extent.h"
#include "ObstacleApi/PixObstaclette.h"
#include "ZoneApi/PixActivityZone.h"

#include <algorithm>
#include <cmath>

namespace {

// Answers whether a piece fits at a pose. checkPlacement asks the obstaclette's sink test first
// and, if that passes, checkFootprint, which hands the obstaclette's box to the activity zone's
// query.
constexpr double kFootprintTolerance = 0.1;

}  // namespace

PixZoneQuery* GamePiece1::zoneQuery()
{
    PixActivityZone* zone = kit_ ? kit_->activityZone() : nullptr;
    return zone ? zone->zoneQuery() : nullptr;
}

// Needs obstaclette_, which the callers check. An invalid box yields two zero corners and false.
bool GamePiece1::obstacletteBox(Triple* minimum, Triple* maximum)
{
    Extent box;
    obstaclette_->extent(&box);
    if (!box.valid()) {
        *minimum = *maximum = Triple(0, 0, 0);
        return false;
    }
    *minimum = box.minExtent();
    *maximum = box.maxExtent();
    return true;
}

bool GamePiece1::obstacletteExtents(s64, double* smaller, double* larger)
{
    if (!obstaclette_)
        return false;
    Triple lo, hi;
    if (!obstacletteBox(&lo, &hi))
        return false;
    // The footprint lies in X and Z; height plays no part. A box from (-1, 0, -2) to (1, 3, 2)
    // gives 2 and 4. On false the outputs stay unwritten.
    const double x = hi.x() - lo.x(), z = hi.z() - lo.z();
    if (!std::isfinite(x) || !std::isfinite(z))
        return false;
    *smaller = std::min(x, z);
    *larger = std::max(x, z);
    return true;
}

bool GamePiece1::checkFootprint(const Triple& position, const FastOri& orientation, s64)
{
    if (!obstaclette_ || !configured_)
        return false;
    // Without a zone or its query nothing limits the footprint, so the piece fits.
    if (!kit_ || !kit_->activityZone())
        return true;
    PixZoneQuery* query = zoneQuery();
    if (!query)
        return true;
    Triple lo, hi;
    obstacletteBox(&lo, &hi);
    bool widened = false;
    if (query->widensBoxesByExtents()) {
        // Widened on both sides: X from -1 to 1 with extentX_ 0.5 becomes -1.5 to 1.5. Y is
        // unchanged.
        lo = Triple(lo.x() - extentX_, lo.y(), lo.z() - extentZ_);
        hi = Triple(hi.x() + extentX_, hi.y(), hi.z() + extentZ_);
        widened = true;
    }
    return query->fitsBox(widened, lo, hi, position, orientation, kFootprintTolerance);
}

bool GamePiece1::checkPlacement(const Triple& position, const FastOri& orientation, s64 step)
{
    if (!obstaclette_ || !configured_)
        return false;
    Triple rest = position;
    if (!obstaclette_->sinkToFloor(sinkToGround_, &rest))
        return false;
    return checkFootprint(position, orientation, step);
}
