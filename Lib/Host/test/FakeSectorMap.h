// A sector map of two sectors split at x = 0: sector 1 (x < 0) and sector 2 (x >= 0), each with its
// hosts by layer, next to each other when told so.
#pragma once

#include "Sec/PiSectorMap.h"

#include <vector>

// Answers sector lookups from two host lists fixed at construction. The map owns both sectors by
// value, and each sector points back to it to find its neighbour and to read the public flags, so
// a flag change shows in the next call. Calls that would change hosts return 1 and alter nothing.
class FakeSectorMap final : public PiSectorMap
{
public:
    class Sector final : public PiSector
    {
    public:
        Sector(FakeSectorMap* map, u16 id, std::vector<u32> hosts) : map_(map), id_(id), hosts_(std::move(hosts)) {}
        u16 sectorId() override { return id_; }
        // The result does not depend on the sector asked; x = 0 belongs to sector 2.
        PiSector* sectorForPos(const Triple& p) override { return p.x() < 0 ? map_->sector(1) : map_->sector(2); }
        double squaredDistance(const Triple&, double) override { return 0; }
        bool isNear(const Triple&, double) override { return map_->near; }
        bool containsPolygon(u16, const Poly&) override { return false; }
        void adjacentSectors(SectorAdjacencyOut* out) override
        {
            out->count = 0;
            if (map_->adjacent)
                out->sectors[out->count++] = map_->sector(id_ == 1 ? 2 : 1);
        }
        int arbitraryPointWithinSector(Triple*) override { return 1; }
        double area() override { return 1; }
        bool isLocked() override { return false; }
        // The layer is the index into the host list. With hosts {11, 12}, layer 1 gives 12, while
        // layers -1 and 2 give 0.
        u32 hostAt(int layer) override
        {
            return layer >= 0 && layer < static_cast<int>(hosts_.size()) ? hosts_[static_cast<size_t>(layer)] : 0;
        }
        // Both keys are ignored; only the layer counts.
        u32 hostForKey(u32, u32, int layer) override { return hostAt(layer); }
        // The reverse of hostAt: the first layer that lists the host, or -1.
        int layerOfHost(u32 hostId) override
        {
            for (size_t i = 0; i < hosts_.size(); ++i)
                if (hosts_[i] == hostId)
                    return static_cast<int>(i);
            return -1;
        }
        // Returns the number written, not the number held: three hosts with capacity 2 give 2.
        int getHosts(u32* out, int capacity) override
        {
            int n = 0;
            for (u32 h : hosts_)
                if (n < capacity)
                    out[n++] = h;
            return n;
        }
        int setHosts(const u32*, int, StringId*) override { return 1; }
        int removeHost(u32, StringId*) override { return 1; }
        int addHost(u32) override { return 1; }

    private:
        FakeSectorMap* map_;
        u16 id_;
        std::vector<u32> hosts_;
    };

    FakeSectorMap(std::vector<u32> first, std::vector<u32> second)
        : one_(this, 1, std::move(first)), two_(this, 2, std::move(second))
    {
    }
    bool adjacent = true;
    // Every position counts as near every sector.
    bool near = false;

    PiSector* firstSector() override { return &one_; }
    PiSector* sector(u16 id) override { return id == 1 ? &one_ : id == 2 ? &two_ : nullptr; }
    PiSector* sectorForHost(u32 hostId) override
    {
        // A host listed in both sectors is found in sector 1.
        return one_.layerOfHost(hostId) >= 0 ? &one_ : two_.layerOfHost(hostId) >= 0 ? &two_ : nullptr;
    }
    u16 lowestSectorId() override { return 1; }
    u16 highestSectorId() override { return 2; }
    u32 hostTableSize() override { return 0; }
    PiSecZivozRep* hostAt(u32) override { return nullptr; }
    void sectorSummary(u16, SectorSummary*) override {}

private:
    Sector one_;
    Sector two_;
};
