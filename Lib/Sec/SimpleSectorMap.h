// The quad-tree sector map: the partition of cube face 0 into sectors, their hosts, the locked
// sectors, the cache file, edits and pictures.
#pragma once

#include "Sec/PiSectorMap.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdint>

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;
class PixTerrainCoordSystem;
class PoPrintableTbufChain;
class PoTbufChain;

// Node ids 0 to 16382; 16383 is the slot count and the limit value; 0xFFFF marks a free slot.
constexpr u16 SectorMapNodeIdMax = 16382;
constexpr u16 SectorMapNodeIdLimit = 0x3FFF;
constexpr u16 SectorMapNodeFree = 0xFFFF;
constexpr int SectorMapMaxLevel = 20;
constexpr int SectorMapMaxLocked = 253;
// One map unit in metres: 2^30 units measure 9,424,777 m.
constexpr double SectorMapUnit = 9424777.0 / 1073741824.0;
constexpr const char16_t* SectorMapCacheFileName = u"/system/sectormapcache/simplesectormap";

// One node of the quad tree: quadrant q (bit 0: larger X, bit 1: larger Y) holds either a sector
// id or a child node.
struct SectorMapNode
{
    int32_t x = 0;
    int32_t y = 0;
    u16 parentNode = 0;
    u8 level = 0;
    u8 numSectorQuads = 4;
    u8 numChildren = 4;
    u8 sectorId[4] = {};
    u16 childNode[4] = {};
};

class PixSectorMapEditHelper;

class PixSectorMapObserver
{
public:
    // After every whole change of the map.
    virtual void onSectorMapUpdate() = 0;

protected:
    ~PixSectorMapObserver() = default;
};

class PixSectorMapUpdateFace
{
public:
    virtual void reserved() {}
    virtual void processWholeMapUpdate(PoTbufChain* chain) = 0;
    // The map in its file form (a new chain for the caller), or null.
    virtual PoTbufChain* extractMapAsBinaryTbufChain() = 0;
    virtual u32 version() = 0;
    // The observer when added, null when it was registered already.
    virtual PixSectorMapObserver* addObserver(PixSectorMapObserver* observer) = 0;
    virtual void removeObserver(PixSectorMapObserver* observer) = 0;

protected:
    ~PixSectorMapUpdateFace() = default;
};

// Rectangles of pictures are given at a level as x0, y0, x1, y1 and handed back widened.
class PixSectorMapEdit
{
public:
    virtual PiSectorMap* asPiSectorMap() = 0;
    virtual void sectorPicture(int level, u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* sink) = 0;
    virtual void terrainPicture(int level, u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* sink) = 0;
    virtual bool hasTerrainDatabase() = 0;
    // face: the start node (a face's root).
    virtual void processNodeUpdate(const SectorMapNode& node, u16 face, bool noCollapse) = 0;
    virtual SectorMapNode node(u16 id) = 0;
    virtual void reloadFromCache() = 0;
    virtual void saveMap() = 0;
    virtual void resetMap() = 0;
    // Corners in world positions at altitude 0; the result is the side in metres.
    virtual double nodeCorners(const SectorMapNode& node, Triple corners[4]) = 0;
    virtual double nodeCorner(const SectorMapNode& node, Triple* corner) = 0;
    virtual double quadrantCorners(const SectorMapNode& node, int quadrant, Triple corners[4]) = 0;
    virtual void printStatistics(PoPrintableTbufChain* out) = 0;
    // Bounds are widened by every rectangle applied; reply (or null) gets the answer elements.
    virtual int applyXmlEdit(PoTbufChain* request, u32* x0, u32* y0, u32* x1, u32* y1,
                             PoPrintableTbufChain* reply) = 0;
    virtual int applyPartialZoneRepair(u16 victim, u16 winner, u32 x0, u32 y0, u32 x1, u32 y1, bool* changed) = 0;
    virtual int optimizeAndSave() = 0;
    virtual int getLockedSectors(u16* out, int capacity) = 0;
    virtual int setLockedSectors(const u16* ids, int count) = 0;
    virtual u32 hostTableSize() = 0;
    virtual PiSecZivozRep* hostAt(u32 index) = 0;

protected:
    ~PixSectorMapEdit() = default;
};

class PoxSimpleSectorMap : public RunModeMixIn
{
public:
    virtual PiSectorMap* asPiSectorMap() = 0;
    virtual PixSectorMapEdit* asEditFace() = 0;
    virtual PixSectorMapUpdateFace* asUpdateFace() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setCoordinateSystem(PixTerrainCoordSystem* coordinateSystem) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void loadFromData(const u8* data, u32 length) = 0;
    virtual void saveSectorMap() = 0;
    virtual void loadSectorMap() = 0;

    // A working copy of another map's tree, sectors and locks (not its hosts, observers or file).
    virtual void copyFrom(PoxSimpleSectorMap* other) = 0;
    virtual void findAdjacentSectors() = 0;
    // The same by comparing every leaf with every other (the reference of findAdjacentSectors).
    virtual void findAdjacentSectorsExhaustive() = 0;
    // The leaf holding a point given in level-20 cells (2^10 map units); outputs untouched when
    // none is met within 20 steps.
    virtual void leafAtLevel20(u32 x20, u32 y20, bool leftOf, bool above, u16* node, int* quadrant) = 0;
    virtual u32 usedNodeCount() = 0;

    // Hosts and locks, as the loaders and the edit face use them.
    virtual void buildHostLayering() = 0;
    virtual bool verifyAllSectorsHaveHosts() = 0;
    virtual bool verifyHostAssignment(const u32* hosts, int count, u16 sectorId, StringId* messages) = 0;
    virtual int setLockedSectorListInternal(const u16* ids, int count) = 0;
    virtual int addToLockedSectorList(const u16* ids, int count) = 0;
    virtual int removeFromLockedSectorList(const u16* ids, int count) = 0;
    virtual void lockNotify() = 0;
    virtual void unlockNotify() = 0;
    // The edit helper last made on this map while it lives, else null.
    virtual PixSectorMapEditHelper* currentEditHelper() = 0;
};

// Made Frozen with sector 1 everywhere; release with deleteMe.
ZAMTA_NETCLIENT_API PoxSimpleSectorMap* NewSimpleSectorMap();

// Four numbers separated by blanks or commas: Ok, else Error.
ZAMTA_NETCLIENT_API Result SecExtractRect(const WChar* text, u32* x0, u32* y0, u32* x1, u32* y1);

// The sector colours, red << 16 | green << 8 | blue.
ZAMTA_NETCLIENT_API void MakeSectorColoringTable(int count, u32* out);

// An 8-bit palette image as PNG appended to the sink; palette entries are red, green, blue.
ZAMTA_NETCLIENT_API void SectorMapOutputPngData(const u8* pixels, u32 pixelBytes, const u8* palette,
                                                int paletteEntries, int width, int height,
                                                PoPrintableTbufChain* sink);

// The interest counter that the environment may hold as "sectorMapUpdateControl": without
// interest (count 0) the map does not load its file.
class PixSectorMapInterest
{
public:
    virtual int interestCount() = 0;

protected:
    ~PixSectorMapInterest() = default;
};

// The interest counter: the map is loaded and refreshed only while it is above 0.
class PixSectorMapInterestControl : public PixSectorMapInterest
{
public:
    virtual void addInterest() = 0;
    virtual void removeInterest() = 0;

protected:
    ~PixSectorMapInterestControl() = default;
};

// A 256 x 256 picture of the sector colours, 16 x 16 pixels each.
ZAMTA_NETCLIENT_API void SectorMapPaletteTestPicture(PoPrintableTbufChain* sink);

// An area as the host reassignment messages show it: "0", "%.3f", or "%.3f x 10^%d".
ZAMTA_NETCLIENT_API void SecFormatArea(double area, WChar* out, size_t size);
