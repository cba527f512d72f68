// The one projection of the world's sphere of radius 6,000,000 m onto the six cube faces.
#pragma once

#include "TerrainCoord/PixTerrainCoordSystem.h"
#include "ZamtaCore/RunMode.h"

class PoxEarthCoordSystem : public RunModeMixIn
{
public:
    virtual PixTerrainCoordSystem* coordinateSystem() = 0;
};

// Made Frozen; release with deleteMe.
ZAMTA_NETCLIENT_API PoxEarthCoordSystem* NewEarthCoordSystem();

// The projection itself, for users that hold no object.
ZAMTA_NETCLIENT_API void EarthCubeFaceToWorld(const CubeFacePoint& point, double altitude, Triple* out);
ZAMTA_NETCLIENT_API void EarthWorldToCubeFace(const Triple& position, CubeFacePoint* out);
ZAMTA_NETCLIENT_API u64 EarthSquaredFaceDistance(const CubeFacePoint& p, const CubeFacePoint& q);
