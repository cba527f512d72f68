// The sector map as other parts see it: which sector owns a position, which hosts serve it.
// Sector ids are 8-bit: 0 is none, 1 to 252 are sectors, 254 the partition sector.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class Poly;
class PiSector;

constexpr u16 SectorIdNull = 0;
constexpr u16 SectorIdHighest = 252;
constexpr u16 SectorIdPartition = 254;
constexpr int SectorMaxAdjacent = 20;

struct SectorSummary
{
    double area = 0;
    u32 hash = 0;
    u32 numAdjacent = 0;
    u16 sectorId = 0;
    u16 numNodes = 0;
};

// The sectors that touch one sector.
struct SectorAdjacencyOut
{
    int count = 0;
    PiSector* sectors[SectorMaxAdjacent] = {};
};

// One entry of a map's host table: the sector an ihost serves (0 for none).
class PiSecZivozRep
{
public:
    virtual u16 sectorId() = 0;
    virtual u32 hostId() = 0;

protected:
    ~PiSecZivozRep() = default;
};

class PiSectorMap
{
public:
    virtual PiSector* firstSector() = 0;
    virtual PiSector* sector(u16 id) = 0;
    virtual PiSector* sectorForHost(u32 hostId) = 0;
    virtual u16 lowestSectorId() = 0;
    virtual u16 highestSectorId() = 0;
    virtual u32 hostTableSize() = 0;
    virtual PiSecZivozRep* hostAt(u32 index) = 0;
    virtual void sectorSummary(u16 id, SectorSummary* out) = 0;

protected:
    ~PiSectorMap() = default;
};

// Messages of host reassignment are appended to *messages (when given), each ending "<br/>\n".
class PiSector
{
public:
    virtual u16 sectorId() = 0;
    virtual PiSector* sectorForPos(const Triple& position) = 0;
    // Square metres beyond the radius; 0 within it.
    virtual double squaredDistance(const Triple& position, double radius) = 0;
    virtual bool isNear(const Triple& position, double radius) = 0;
    // The polygon in map units, searched from the start node (the face's root).
    virtual bool containsPolygon(u16 startNode, const Poly& polygon) = 0;
    virtual void adjacentSectors(SectorAdjacencyOut* out) = 0;
    // 0 with a position inside the sector, 1 when it has no area.
    virtual int arbitraryPointWithinSector(Triple* out) = 0;
    virtual double area() = 0;
    virtual bool isLocked() = 0;
    // Layer operations: layer 0 is the first host.
    virtual u32 hostAt(int layer) = 0;
    virtual u32 hostForKey(u32 key, u32 unused, int layer) = 0;
    virtual int layerOfHost(u32 hostId) = 0;
    virtual int getHosts(u32* out, int capacity) = 0;
    virtual int setHosts(const u32* hosts, int count, StringId* messages) = 0;
    virtual int removeHost(u32 hostId, StringId* messages) = 0;
    virtual int addHost(u32 hostId) = 0;

protected:
    ~PiSector() = default;
};
