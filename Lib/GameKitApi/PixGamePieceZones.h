// A game piece's zones as game logics ask about them: zone numbers 0 to 8, points in world space.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// The operations keep their slot order.
class PixGamePieceZones
{
public:
    // Zone 0 always; 1..8 when the piece's model and class table define it; never 9 or above.
    virtual bool isZoneDefined(u32 zone) = 0;
    virtual bool isPointInZone(u32 zone, const Triple& world) = 0;

protected:
    ~PixGamePieceZones() = default;
};
