// A game piece's zones as a logic asks them: whether a zone exists and whether a world point lies in
// it. Reached through the piece's queryInterface with component id -1.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class Triple;

constexpr const char16_t* GamePieceZonesInterfaceName = u"PixGamePieceZones";

class PixGamePieceZones
{
public:
    // Zone 0 always exists; 1..8 when the piece's model has that zone.
    virtual bool isZoneDefined(u32 zone) = 0;
    virtual bool isPointInZone(u32 zone, const Triple& point) = 0;

protected:
    ~PixGamePieceZones() = default;
};
