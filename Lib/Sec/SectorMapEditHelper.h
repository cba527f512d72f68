// Plans moving part of one sector's area to another sector: on a private working copy of the map
// it cuts out a rectangle (level-17 cells of face 0, upper bounds exclusive), gives the zones that
// straddle its border back to the source, weighs the load that would move, checks the shape of
// the piece and writes the XML edit request that the map applies.
#pragma once

#include "Math/Triple.h"
#include "Zamta/ZamtaBase.h"

#include <vector>

class PixEnvironment;
class PoPrintableTbufChain;
class PoTbufChain;
class PoXmlElement;
class PoxSimpleSectorMap;

// A world object that carries load, as the load sources report it.
struct SectorMapEditObject
{
    const void* object = nullptr;
    Triple position;
};

// A zone: its polygon's bounding box in map units of face 0 and its polygon's point 1.
struct SectorMapEditZone
{
    const void* zone = nullptr;
    u32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Triple firstPoint;
};

// Where the helper finds the world's objects and zones and what each object weighs.
class PixSectorMapEditLoadSource
{
public:
    // The objects that have a world position and the zones whose own test says yes.
    virtual void collect(std::vector<SectorMapEditObject>* objects, std::vector<SectorMapEditZone>* zones) = 0;
    virtual double objectLoad(const void* object, int measure) = 0;

protected:
    ~PixSectorMapEditLoadSource() = default;
};

class PixSectorMapEditHelper
{
public:
    // Drops one reference; the helper is freed with the last.
    virtual void release() = 0;
    // A helper that plans the next move on this one's result, giving this one's piece to target.
    virtual PixSectorMapEditHelper* followOnHelper(u16 target) = 0;
    // The edit request with the piece given to sector; the caller frees it with deleteMe.
    virtual PoXmlElement* extractXmlWithPartitionAssignedTo(u16 sector) = 0;
    virtual PoXmlElement* extractXml() = 0;
    // 0 when the move is acceptable, 1 when not.
    virtual int validatePartition(u32 x0, u32 y0, u32 x1, u32 y1, u16 target, double capacityFactor, bool targetExists,
                                  int measure, double* shedLoad, double* area, int* width, int* height) = 0;
    virtual void loads(int measure, double* staying, double* moving) = 0;
    virtual void sourceXExtent(u32* x0, u32* x1) = 0;
    virtual void sourceYExtent(u32* y0, u32* y1) = 0;
    virtual void sectorBox(u16 sector, int* centreX, int* centreY, int* width, int* height) = 0;
    virtual int sectorExists(u16 sector) = 0;
    virtual int setPartitionRectangle(u32 x0, u32 y0, u32 x1, u32 y1) = 0;
    virtual void setLoadSources(PixSectorMapEditLoadSource* source, PixEnvironment* environment) = 0;
    virtual int groupCount() = 0;
    // The ids copied (at most maximum) and the group's extent.
    virtual int extractWindingOrder(int group, u16* ids, int maximum, u32* x0, u32* y0, u32* x1, u32* y1) = 0;
    virtual int groupBorder(int group) = 0;
    virtual double groupArea(int group) = 0;
    // The working copy in its file form (a new chain), after the split.
    virtual PoTbufChain* extractMapAsBinaryTbufChain() = 0;
    virtual void sectorPicture(u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* sink) = 0;

protected:
    ~PixSectorMapEditHelper() = default;
};

// A first helper for the source sector of the map, with one reference.
ZAMTA_NETCLIENT_API PixSectorMapEditHelper* NewSectorMapEditHelper(PoxSimpleSectorMap* map, u16 source);

ZAMTA_NETCLIENT_API double SectorMapEditHelperMaxNominalLoad(PixEnvironment* environment);
ZAMTA_NETCLIENT_API double SectorMapEditHelperMaxTargetShedFraction(PixEnvironment* environment);
