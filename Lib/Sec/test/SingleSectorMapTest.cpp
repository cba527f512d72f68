/*
 * Pins down the answers of a map that holds one sector and one host. One object is built, its ids
 * are set once, and the PiSectorMap and PiSector faces taken from it are asked about ids, hosts,
 * summaries and positions. The order matters: sector(0) is checked while the sector id is still
 * unset, and the later checks rely on 7 and 0x05000001.
 */
#include "Sec/SingleSectorMap.h"

#include "Poly/Poly.h"

#include <gtest/gtest.h>

TEST(SingleSectorMap, FixedAnswers)
{
    PoxSingleSectorMap* object = NewSingleSectorMap();
    EXPECT_EQ(object->runMode(), RunModeFrozen);
    PiSectorMap* map = object->asPiSectorMap();
    PiSector* s = map->firstSector();
    // Never set: sector 0 is the sector.
    EXPECT_EQ(map->sector(0), s);

    object->setSectorId(7);
    object->setHostId(0x05000001);
    EXPECT_EQ(map->sector(7), s);
    EXPECT_EQ(map->sector(8), nullptr);
    EXPECT_EQ(map->sectorForHost(0x05000001), s);
    EXPECT_EQ(map->sectorForHost(0x06000001), nullptr);
    EXPECT_EQ(map->lowestSectorId(), 7);
    EXPECT_EQ(map->highestSectorId(), 7);
    EXPECT_EQ(map->hostTableSize(), 1u);
    ASSERT_NE(map->hostAt(0), nullptr);
    EXPECT_EQ(map->hostAt(0)->sectorId(), 7);
    EXPECT_EQ(map->hostAt(0)->hostId(), 0x05000001u);
    EXPECT_EQ(map->hostAt(1), nullptr);

    SectorSummary summary;
    map->sectorSummary(7, &summary);
    EXPECT_EQ(summary.area, 1000000.0);
    EXPECT_EQ(summary.hash, 0xAF13AF13u);
    EXPECT_EQ(summary.numNodes, 0);
    EXPECT_EQ(summary.sectorId, 7);
    // An id other than 7 gives zero area and hash but echoes the id asked for. Reusing the struct
    // shows that the old values are overwritten.
    map->sectorSummary(3, &summary);
    EXPECT_EQ(summary.area, 0.0);
    EXPECT_EQ(summary.hash, 0u);
    EXPECT_EQ(summary.sectorId, 3);

    for (const Triple& p : {Triple(0, 0, 6e6), Triple(-6e6, 0, 0), Triple(1, 2, 3)}) {
        EXPECT_EQ(s->sectorForPos(p), s);
        EXPECT_EQ(s->squaredDistance(p, 5), 0.0);
        EXPECT_TRUE(s->isNear(p, 0));
    }
    EXPECT_TRUE(s->containsPolygon(0, Poly()));
    EXPECT_TRUE(s->isLocked());
    EXPECT_EQ(s->area(), 1000000.0);
    SectorAdjacencyOut adjacent;
    // A preset of 9 proves that the call writes the zero itself.
    adjacent.count = 9;
    s->adjacentSectors(&adjacent);
    EXPECT_EQ(adjacent.count, 0);
    Triple any;
    EXPECT_EQ(s->arbitraryPointWithinSector(&any), 0);
    EXPECT_EQ(any.z_, 6000000.0);
    EXPECT_EQ(any.x_, 10.0);

    EXPECT_EQ(s->hostAt(0), 0x05000001u);
    EXPECT_EQ(s->hostAt(1), 0u);
    EXPECT_EQ(s->hostForKey(99, 0, 3), 0x05000001u);
    EXPECT_EQ(s->layerOfHost(0x05000001), 0);
    EXPECT_EQ(s->layerOfHost(1), -1);
    u32 hosts[2] = {0, 0};
    // The result is the number of hosts the sector has, not the number copied: room for 0 still
    // returns 1 and leaves the array alone.
    EXPECT_EQ(s->getHosts(hosts, 0), 1);
    EXPECT_EQ(hosts[0], 0u);
    EXPECT_EQ(s->getHosts(hosts, 2), 1);
    EXPECT_EQ(hosts[0], 0x05000001u);
    EXPECT_EQ(s->getHosts(nullptr, 2), 1);

    // Host changes are always refused.
    const u32 other = 0x06000001;
    EXPECT_EQ(s->setHosts(&other, 1, nullptr), 1);
    EXPECT_EQ(s->removeHost(0x05000001, nullptr), 1);
    EXPECT_EQ(s->addHost(other), 1);
    EXPECT_EQ(s->hostAt(0), 0x05000001u);
    object->deleteMe();
}
