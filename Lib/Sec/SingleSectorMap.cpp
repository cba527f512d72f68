/*
 * Answers every sector query from one object that plays the map, its only sector and its only host
 * entry at once, so lookups hand back the object itself or null. The two ids are the only state
 * that shapes the answers; they start at 0 and are meant to be set before queries begin. Positions
 * and polygons are not examined, and the sector's host-changing calls alter nothing.
 */
#include "Sec/SingleSectorMap.h"

#include "ZamtaCore/Heap.h"

namespace {

constexpr double SingleSectorArea = 1000000.0;
constexpr u32 SingleSectorHash = 0xAF13AF13u;

// hostAt exists in two forms: an unsigned index gives a host entry, a signed layer gives a host
// id. On this type the argument's signedness picks between them.
class SingleSectorMap final : public PoxSingleSectorMap, public PiSectorMap, public PiSecZivozRep, public PiSector
{
public:
    PiSectorMap* asPiSectorMap() override { return this; }
    void clearConfiguredState() override
    {
        // After this, id 0 matches in the lookups until new ids are set.
        sectorId_ = 0;
        hostId_ = 0;
        unread_ = nullptr;
    }
    void setUnreadValue(void* value) override { unread_ = value; }
    void setSectorId(u16 id) override { sectorId_ = id; }
    void setHostId(u32 id) override { hostId_ = id; }

    // PiSectorMap
    PiSector* firstSector() override { return this; }
    PiSector* sector(u16 id) override { return id == sectorId_ ? this : nullptr; }
    PiSector* sectorForHost(u32 h) override { return h == hostId_ ? this : nullptr; }
    u16 lowestSectorId() override { return sectorId_; }
    u16 highestSectorId() override { return sectorId_; }
    u32 hostTableSize() override { return 1; }
    PiSecZivozRep* hostAt(u32 index) override { return index == 0 ? this : nullptr; }
    void sectorSummary(u16 id, SectorSummary* out) override
    {
        *out = SectorSummary{};
        out->sectorId = id;
        // Another id still gets its number echoed, but with the zeroed area and hash.
        if (id == sectorId_) {
            out->area = SingleSectorArea;
            out->hash = SingleSectorHash;
        }
    }

    // PiSecZivozRep
    u16 sectorId() override { return sectorId_; }
    u32 hostId() override { return hostId_; }

    // PiSector
    PiSector* sectorForPos(const Triple&) override { return this; }
    double squaredDistance(const Triple&, double) override { return 0; }
    bool isNear(const Triple&, double) override { return true; }
    bool containsPolygon(u16, const Poly&) override { return true; }
    void adjacentSectors(SectorAdjacencyOut* out) override { out->count = 0; }
    int arbitraryPointWithinSector(Triple* out) override
    {
        *out = Triple(10, 10, 6000000);
        return 0;
    }
    double area() override { return SingleSectorArea; }
    bool isLocked() override { return true; }
    u32 hostAt(int layer) override { return layer == 0 ? hostId_ : 0; }
    u32 hostForKey(u32, u32, int) override { return hostId_; }
    int layerOfHost(u32 h) override { return h == hostId_ ? 0 : -1; }
    int getHosts(u32* out, int capacity) override
    {
        // The count is returned even when nothing is written, so a null buffer can be used to ask
        // for the size.
        if (out && capacity != 0)
            out[0] = hostId_;
        return 1;
    }
    // The arguments are ignored and 1, the host count, is returned; only setHostId changes the
    // host.
    int setHosts(const u32*, int, StringId*) override { return 1; }
    int removeHost(u32, StringId*) override { return 1; }
    int addHost(u32) override { return 1; }

private:
    u16 sectorId_ = 0;
    u32 hostId_ = 0;
    void* unread_ = nullptr;
};

}  // namespace

PoxSingleSectorMap* NewSingleSectorMap()
{
    return ZAMTA_NEW_TAG("SingleSectorMap", SystemNew, false) SingleSectorMap();
}
