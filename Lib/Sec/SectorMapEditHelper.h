// Plans moving part of one sector's area to another sector: on a private working copy of the map
// it cuts out a rectangle (level-17 cells of face 0, upper bounds exclusive), gives the zones that
// straddle its border back to the source, weighs the load that would move, checks the shape of
// the piece and writes the XML edit request that the map applies.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixEnvironment;
class PoPrintableTbufChain;
class PoTbufChain;
class PoXmlElement;
class PoxSimpleSectorMap;
class PixZone;
class RunModeMixIn;

// A world object that carries load and its world position.
struct SectorMapEditObject
{
    const void* object = nullptr;
    Triple position;
};

// Where the helper finds the world's objects and zones and what each object weighs: the host's
// dira admins, walked one after another. The helper asks about each admin inside a fault-isolation
// entry for it, so a faulting object is left out and the walk goes on.
class PixSectorMapEditLoadSource
{
public:
    // The first and the next admin that holds an object; null at the end.
    virtual const void* firstObject() = 0;
    virtual const void* nextObject() = 0;
    // False when the admin gives no world position.
    virtual bool objectPosition(const void* object, Triple* position) = 0;
    // The object's zone face, or null.
    virtual PixZone* objectZone(const void* object) = 0;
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
    // The working copy's statistics and the groups of the piece as HTML.
    virtual void printReport(PoPrintableTbufChain* out) = 0;
    // The helper's life cycle: made Operating with its working copy; Frozen frees the copy.
    virtual RunModeMixIn* runModes() = 0;

    // The bounding box of the zone's polygon in level-17 cells (upper bounds exclusive); Error,
    // with the outputs untouched, when the box is empty.
    static ZAMTA_NETCLIENT_API Result getZoneExtents(PixZone* zone, u32* x0, u32* y0, u32* x1, u32* y1);

protected:
    ~PixSectorMapEditHelper() = default;
};

// A first helper for the source sector of the map, with one reference.
ZAMTA_NETCLIENT_API PixSectorMapEditHelper* NewSectorMapEditHelper(PoxSimpleSectorMap* map, u16 source);

ZAMTA_NETCLIENT_API double SectorMapEditHelperMaxNominalLoad(PixEnvironment* environment);
ZAMTA_NETCLIENT_API double SectorMapEditHelperMaxTargetShedFraction(PixEnvironment* environment);
