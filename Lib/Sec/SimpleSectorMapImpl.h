// The quad-tree sector map's class, shared by its source files.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "Sec/SectorMapDasp.h"
#include "Sec/SimpleSectorMap.h"
#include "TerrainCoord/PixTerrainCoordSystem.h"
#include "TfsApi/PiTfsFileSystem.h"

#include <memory>
#include <vector>

// Forward declarations are enough for these four because the code here only handles pointers to
// them. SimpleSectorMap must be named early, since the sector class takes a pointer to it before
// the map class is defined.
class PixRequest;
class SimpleSectorMap;
class PixSectorMapInterest;
class PixSectorMapEditHelper;

// One sector: its nodes, neighbours and hosts; the area and bounding box are cached.
class SimpleSector final : public PiSector
{
public:
    // A new sector has id 0 and no nodes, so it does not count as in use until it has both. The
    // reserved room lets the node list grow to 100 entries without moving its storage.
    explicit SimpleSector(SimpleSectorMap* map) : map_(map) { nodes_.reserve(100); }

    u16 sectorId() override { return id_; }
    PiSector* sectorForPos(const Triple& position) override;
    double squaredDistance(const Triple& position, double radius) override;
    bool isNear(const Triple& position, double radius) override;
    bool containsPolygon(u16 startNode, const Poly& polygon) override;
    void adjacentSectors(SectorAdjacencyOut* out) override;
    int arbitraryPointWithinSector(Triple* out) override;
    double area() override;
    bool isLocked() override;
    u32 hostAt(int layer) override;
    u32 hostForKey(u32 key, u32 unused, int layer) override;
    int layerOfHost(u32 hostId) override;
    int getHosts(u32* out, int capacity) override;
    int setHosts(const u32* hosts, int count, StringId* messages) override;
    int removeHost(u32 hostId, StringId* messages) override;
    int addHost(u32 hostId) override;

    // Both tests are needed: id 0 means no sector, and a sector without nodes covers no ground. A
    // sector with id 7 whose node list is empty reports false although its id still reads 7.
    bool inUse() const { return id_ != 0 && !nodes_.empty(); }
    void addNode(u16 node);
    void removeNode(u16 node);
    // Resets only the cached area; the bounding box and the node list keep their values.
    void clearArea() { area_ = 0; }
    void updateArea();
    // Ids 1 to 251, no repeats, at most 20.
    void addAdjacent(u16 id);

    // Not owned. The map owns its sectors through unique_ptr, so a sector made by a map for itself
    // does not outlive this pointer.
    SimpleSectorMap* map_;
    u16 id_ = 0;
    double area_ = 0;
    // All zeros at first, which reads as a box around the origin point and not as an empty box, so
    // the values mean nothing until they have been set from nodes.
    int64_t minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    std::vector<u16> nodes_;
    std::vector<u16> adjacent_;
    std::vector<u32> hosts_;
};

// An entry of the host table.
class SecZivozRep final : public PiSecZivozRep
{
public:
    // A new entry carries sector 0, the id that SimpleSector::inUse treats as no sector, until one
    // is assigned.
    SecZivozRep(u32 host) : host_(host) {}
    u16 sectorId() override { return sector_; }
    u32 hostId() override { return host_; }
    u32 host_;
    u16 sector_ = 0;
};

// One object stands behind every face, so the faces share the same tree, sector table and host
// table, and an edit made through one is visible to readers of the others. Code that changes nodes
// must keep the sectors' own node lists and cached areas in step with nodes_.
class SimpleSectorMap final : public PoxSimpleSectorMap,
                              public PiSectorMap,
                              public PixSectorMapEdit,
                              public PixSectorMapUpdateFace,
                              public PiTfsFileUser,
                              public PiEventHandler
{
public:
    SimpleSectorMap();
    ~SimpleSectorMap() override;

    // Run mode.
    void startOperating() override;
    void stopOperating() override;
    // Clearing the configured state and reinitialise have the same effect, so a change to either
    // meaning has to be made in reinitialise.
    void clearConfiguredState() override { reinitialise(); }
    void reinitialise();

    // Own face.
    PiSectorMap* asPiSectorMap() override { return this; }
    // With several base classes, a face may lie at another address than the object itself.
    // Pointers to it should come from these conversions and not from a reinterpret_cast.
    PixSectorMapEdit* asEditFace() override { return this; }
    PixSectorMapUpdateFace* asUpdateFace() override { return this; }
    // This and the three setters after it only store the pointer: they load, schedule and
    // recompute nothing. They can therefore be called in any order, but before an operation that
    // uses the pointer.
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setCoordinateSystem(PixTerrainCoordSystem* cs) override { coord_ = cs; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void loadFromData(const u8* data, u32 length) override;
    void saveSectorMap() override;
    void loadSectorMap() override;
    void copyFrom(PoxSimpleSectorMap* other) override;
    void findAdjacentSectors() override;
    void findAdjacentSectorsExhaustive() override;
    void leafAtLevel20(u32 x20, u32 y20, bool leftOf, bool above, u16* node, int* quadrant) override;
    // A counter kept apart from nodes_.size(), because the table can also hold free slots.
    u32 usedNodeCount() override { return usedNodes_; }
    void buildHostLayering() override;
    bool verifyAllSectorsHaveHosts() override;
    bool verifyHostAssignment(const u32* hosts, int count, u16 sectorId, StringId* messages) override;
    int setLockedSectorListInternal(const u16* ids, int count) override;
    int addToLockedSectorList(const u16* ids, int count) override;
    int removeFromLockedSectorList(const u16* ids, int count) override;
    void lockNotify() override;
    void unlockNotify() override;
    PixSectorMapEditHelper* currentEditHelper() override { return editHelper_; }

    // PiSectorMap.
    PiSector* firstSector() override;
    PiSector* sector(u16 id) override;
    PiSector* sectorForHost(u32 hostId) override;
    // Both bounds start at 1, so a map without sectors still reports the range 1 to 1. An id
    // inside the range is no proof that the sector is in use.
    u16 lowestSectorId() override { return lowest_; }
    u16 highestSectorId() override { return highest_; }
    u32 hostTableSize() override { return static_cast<u32>(hostTable_.size()); }
    PiSecZivozRep* hostAt(u32 index) override;
    void sectorSummary(u16 id, SectorSummary* out) override;

    // Edit face.
    void sectorPicture(int level, u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* sink) override;
    void terrainPicture(int level, u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* sink) override;
    bool hasTerrainDatabase() override;
    void processNodeUpdate(const SectorMapNode& node, u16 face, bool noCollapse) override;
    SectorMapNode node(u16 id) override;
    void reloadFromCache() override;
    void saveMap() override;
    void resetMap() override;
    double nodeCorners(const SectorMapNode& node, Triple corners[4]) override;
    double nodeCorner(const SectorMapNode& node, Triple* corner) override;
    double quadrantCorners(const SectorMapNode& node, int quadrant, Triple corners[4]) override;
    void printStatistics(PoPrintableTbufChain* out) override;
    int applyXmlEdit(PoTbufChain* request, u32* x0, u32* y0, u32* x1, u32* y1, PoPrintableTbufChain* reply) override;
    int applyPartialZoneRepair(u16 victim, u16 winner, u32 x0, u32 y0, u32 x1, u32 y1, bool* changed) override;
    int optimizeAndSave() override;
    int getLockedSectors(u16* out, int capacity) override;
    int setLockedSectors(const u16* ids, int count) override;

    // Update face.
    void processWholeMapUpdate(PoTbufChain* chain) override;
    PoTbufChain* extractMapAsBinaryTbufChain() override;
    // Reports the working version, which is held separately from the version number in header_, so
    // the two can differ.
    u32 version() override { return workingVersion_; }
    PixSectorMapObserver* addObserver(PixSectorMapObserver* observer) override;
    void removeObserver(PixSectorMapObserver* observer) override;

    // File user.
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    // Reaching the end of the file changes no state here; the outcome of a read is handled in
    // onReadComplete and onReadError.
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile* file) override;
    void onWriteError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    // Both outcomes of a cache invalidation are ignored, so no state of the map may wait for them.
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // Load retry.
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"SimpleSectorMap"); }

    // Tree operations.
    void resetTree();
    void clearMap();
    u16 allocateNodeId();
    void releaseNode(u16 id);
    void deleteAnyChildren(u16 id);
    // The new child's id, or 0 when no node id is left.
    u16 splitQuadrant(u16 parent, int q);
    void setQuadrantSector(u16 node, int q, u16 sector);
    void foldIntoParent(u16 node, u16 sector);
    void addNodeToSector(u16 sector, u16 node);
    SimpleSector* createSector(u16 id, u16 firstNode);
    // The sector object of an id in use (1 to 253 in the table, 254 the partition), or null.
    SimpleSector* sectorInUse(u16 id);
    SimpleSector* sectorSlot(u16 id);
    // The sector id of the leaf that holds the map point, from a start node.
    u16 leafSectorFrom(u16 start, int64_t x, int64_t y);
    PiSector* sectorForMapPoint(const CubeFacePoint& p);
    void toCubeFace(const Triple& position, CubeFacePoint* out);
    void toWorld(const CubeFacePoint& point, double altitude, Triple* out);
    // The range test comes first, so an id beyond the table gives false instead of a read past its
    // end. With 10 slots, id 10 fails the first test, while id 9 is in use unless its parentNode
    // holds the free mark.
    bool nodeInUse(u16 id) const { return id < nodes_.size() && nodes_[id].parentNode != SectorMapNodeFree; }
    void tidy();
    bool splitOffRectangle(u32 x0, u32 y0, u32 x1, u32 y1, u16 victim, u16 winner);
    void notify();
    SecZivozRep* hostEntry(u32 hostId, bool create);
    bool lockedListSorted();
    bool isSectorLocked(u16 id);
    void dropSerialized();

    // File.
    void loadFromChain(PoTbufChain* chain);
    u32 loadTextNodes(const u8* data, u32 length);
    u32 loadBinaryNodes(const u8* data, u32 length);
    bool loadAdjacency(const u8* data, u32 length, u32* consumed);
    bool loadHostTable(const u8* data, u32 length);
    void runQueuedOperation();
    void scheduleRetry();
    void cancelRetry();
    void releaseFile();
    PiTfsFile* makeFile();

    PixEnvironment* env_ = nullptr;
    PixTerrainCoordSystem* coord_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PiEventQueue* queue_ = nullptr;

    // Indexed by node id. A free slot stays in place, marked in parentNode, so the ids by which
    // other nodes are known need not shift.
    std::vector<SectorMapNode> nodes_;
    std::vector<u16> freeList_;
    u32 usedNodes_ = 0;
    // Owns the table sectors, while partition_ owns sector 254 outside it. Raw SimpleSector
    // pointers are borrowed from here and dangle once their sector is destroyed.
    std::vector<std::unique_ptr<SimpleSector>> sectors_;
    std::unique_ptr<SimpleSector> partition_;
    u16 lowest_ = 1;
    u16 highest_ = 1;
    SectorMapFileHeader header_{};
    u32 workingVersion_ = 0;
    // Each entry is allocated on its own, so growing the vector does not move it and a pointer to
    // an entry stays good until that entry is removed.
    std::vector<std::unique_ptr<SecZivozRep>> hostTable_;
    std::vector<u16> locked_;
    // Plain pointers that are not owned: an observer must be removed before it is destroyed, or a
    // later notification would call into freed memory.
    std::vector<PixSectorMapObserver*> observers_;
    int notifyLock_ = 0;
    bool notifying_ = false;

    // File state.
    PiTfsFile* file_ = nullptr;
    PixRequest* fileRequest_ = nullptr;
    bool loading_ = false;
    bool inUpdate_ = false;
    bool writing_ = false;
    // Two separate flags, so a waiting save and a waiting load can be recorded at the same time.
    bool queuedSave_ = false;
    bool queuedLoad_ = false;
    unsigned retryEvent_ = 0;
    PoTbufChain* serialized_ = nullptr;
    // Kept beside interest_ because a null pointer alone cannot tell a lookup not yet made from
    // one that found nothing.
    bool interestLooked_ = false;
    PixSectorMapInterest* interest_ = nullptr;

public:
    // The edit helper last made on this map (not owned); the helper clears it when it goes.
    PixSectorMapEditHelper* editHelper_ = nullptr;
};
