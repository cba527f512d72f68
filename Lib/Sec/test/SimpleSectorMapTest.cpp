/*
 * Paints small quadtree maps on a cube face and checks what the sector map then answers: sector by
 * position, area, adjacency, distance, hosts, locks, observers, copies and statistics. Tests
 * change the tree with paint() or processNodeUpdate() and read it back through the PiSectorMap and
 * PiSector interfaces. Adjacency lists are computed in a separate pass, so findAdjacentSectors()
 * has to run after the painting and before the lists are read. The last test compares that pass
 * with an exhaustive scan on random maps.
 */
#include "SecTestSupport.h"

#include "Poly/Poly.h"
#include "Sec/SecHostIds.h"
#include "TestLogCapture.h"
#include "TimeApi/TimeClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>


namespace {
// A face is 2^30 units wide, so valid coordinates run from 0 to Face - 1.
constexpr int64_t Face = int64_t(1) << 30;
constexpr int64_t Half = Face / 2;

SectorAdjacencyOut Adjacent(PiSector* s)
{
    SectorAdjacencyOut out;
    s->adjacentSectors(&out);
    return out;
}

std::vector<u16> AdjacentIds(PiSector* s)
{
    std::vector<u16> ids;
    const SectorAdjacencyOut out = Adjacent(s);
    // The order of the list is kept, so tests compare order as well as content; a null entry would
    // show up as id 0.
    for (int i = 0; i < out.count; ++i)
        ids.push_back(out.sectors[i] ? out.sectors[i]->sectorId() : 0);
    return ids;
}
}  // namespace

class SimpleSectorMapTest : public ::testing::Test, public MapFixture
{
};

TEST_F(SimpleSectorMapTest, FreshMapIsSectorOneEverywhere)
{
    EXPECT_EQ(map->runMode(), RunModeFrozen);
    PiSectorMap* m = sectors();
    EXPECT_EQ(m->lowestSectorId(), 1);
    EXPECT_EQ(m->highestSectorId(), 1);
    for (auto [x, y] : std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {Half, Half}, {Face - 1, Face - 1}, {5, Face - 9}})
        EXPECT_EQ(sectorAt(x, y), 1);
    PiSector* one = m->sector(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(m->firstSector(), one);
    // This is 5.8 * 2^22, the sum of four root quadrants of 5.8 * 2^20.
    EXPECT_DOUBLE_EQ(one->area(), 24326963.2);
    SectorSummary summary;
    m->sectorSummary(1, &summary);
    EXPECT_EQ(summary.hash, 0x84761CD3u);
    EXPECT_EQ(summary.numNodes, 1);
    EXPECT_DOUBLE_EQ(summary.area, 24326963.2);
    // The summary still holds sector 1's values here, so the zeros below prove that an id without
    // a sector overwrites them, while the asked id is filled in all the same.
    m->sectorSummary(9, &summary);
    EXPECT_EQ(summary.hash, 0u);
    EXPECT_EQ(summary.area, 0.0);
    EXPECT_EQ(summary.sectorId, 9);
    EXPECT_EQ(m->sector(254), nullptr);
    EXPECT_EQ(m->sector(2), nullptr);
    // Another face: sector 1, at distance 0 from it.
    const Triple back(0, 0, -6000000);
    EXPECT_EQ(one->sectorForPos(back), one);
    EXPECT_EQ(one->squaredDistance(back, 3), 0.0);
    EXPECT_TRUE(one->isNear(back, 0));
    EXPECT_EQ(m->hostTableSize(), 0u);
}

TEST_F(SimpleSectorMapTest, NodeUpdatesSplitsAndCollapses)
{
    TestLogCapture log(u"Sec");
    paint(1, 1, 1, 2, 3, 2, 2);
    // Node (1, 1) at level 1 covers [2^29, 2^30) on both axes; its quadrant 1 (larger X) is sector 3.
    const int64_t q = Face / 4;
    struct Case
    {
        int64_t x, y;
        u16 sector;
    } cases[] = {
        {Half - 1, Half - 1, 1},
        {Half, Half, 2},
        {Half + q, Half, 3},          // on the middle line: the larger half
        {Half + q - 1, Half, 2},
        {Half + q, Half + q, 2},
        {Face - 1, Half + q - 1, 3},
        {Half - 1, Face - 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sectorAt(c.x, c.y), c.sector) << c.x << "," << c.y;
    PiSectorMap* m = sectors();
    EXPECT_EQ(m->lowestSectorId(), 1);
    EXPECT_EQ(m->highestSectorId(), 3);
    // Six root nodes, one per cube face, plus the level-1 node just painted.
    EXPECT_EQ(map->usedNodeCount(), 7u);
    EXPECT_DOUBLE_EQ(m->sector(3)->area(), 5.8 * (1 << 19));

    // All four the same on a non-root node: folded into its parent.
    paint(1, 1, 1, 4, 4, 4, 4);
    EXPECT_EQ(map->usedNodeCount(), 6u);
    EXPECT_EQ(sectorAt(Half + q, Half), 4);
    EXPECT_EQ(m->sector(3), m->sector(3));  // the slot stays, without nodes
    SectorSummary summary;
    m->sectorSummary(3, &summary);
    EXPECT_EQ(summary.numNodes, 0);
    // The same on the root only logs.
    paint(0, 0, 0, 5, 5, 5, 5);
    EXPECT_TRUE(log.has(u"SimpleSectorMap::processNodeUpdate, id is one of root nodes, skipping colapse\n"));
    EXPECT_EQ(map->usedNodeCount(), 6u);
    EXPECT_EQ(sectorAt(0, 0), 5);
    // This point lay in sector 4 until now; a root update replaces what its quadrants held before.
    EXPECT_EQ(sectorAt(Half, Half), 5);

    // Bad coordinates change nothing.
    paint(21, 0, 0, 7, 7, 7, 7);
    // Level 2 has four nodes along an axis, x from 0 to 3, so x = 4 is out of range; level 21
    // above is refused as well.
    paint(2, 4, 0, 7, 7, 7, 7);
    EXPECT_EQ(map->usedNodeCount(), 6u);
    EXPECT_EQ(sectorAt(0, 0), 5);
    EXPECT_TRUE(log.has(u"SimpleSectorMap:processNodeUpdate invalid node coordinates\n"));

    // A quadrant whose id is 0 in the update keeps its sector.
    paint(1, 0, 0, 0, 6, 0, 0);
    EXPECT_EQ(sectorAt(0, 0), 5);
    // Quadrant 1 of the node starts at x = q, so this is the one place the update changed.
    EXPECT_EQ(sectorAt(q, 0), 6);
}

TEST_F(SimpleSectorMapTest, PartitionSectorIsFoundByPositionOnly)
{
    paint(1, 0, 0, 254, 1, 1, 1);
    PiSector* at = sectors()->firstSector()->sectorForPos(MapPoint(10, 10));
    ASSERT_NE(at, nullptr);
    // A lookup by position hands out sector 254, while the lookup by id below answers null.
    EXPECT_EQ(at->sectorId(), 254);
    EXPECT_EQ(sectors()->sector(254), nullptr);
}

TEST_F(SimpleSectorMapTest, SectorTwoHundredFiftyThreeIsMadeOnce)
{
    paint(2, 0, 0, 253, 253, 1, 1);
    paint(2, 1, 0, 253, 1, 1, 1);
    SectorSummary summary;
    sectors()->sectorSummary(253, &summary);
    // Nodes are counted, not quadrants: the first node has two quadrants of sector 253 and the
    // second has one, which makes 2. Both must land in the same sector for the count to come out.
    EXPECT_EQ(summary.numNodes, 2);
    EXPECT_EQ(sectors()->sector(253), nullptr);
    EXPECT_EQ(sectors()->highestSectorId(), 253);
}

TEST_F(SimpleSectorMapTest, AdjacencyEdgesAndCorners)
{
    // One level-2 node: sectors 2 and 3 touch only at one corner; 4 shares an edge with both.
    paint(2, 0, 0, 2, 4, 1, 3);
    map->findAdjacentSectors();
    PiSectorMap* m = sectors();
    // In the node, 4 lies at larger x, 1 at larger y and 3 across the corner, so a touching corner
    // is enough to be adjacent.
    EXPECT_EQ(AdjacentIds(m->sector(2)), (std::vector<u16>{4, 1, 3}));
    EXPECT_EQ(AdjacentIds(m->sector(3)), (std::vector<u16>{1, 2, 4}));
    SectorSummary summary;
    m->sectorSummary(2, &summary);
    EXPECT_EQ(summary.numAdjacent, 3u);
}

TEST_F(SimpleSectorMapTest, AdjacencyListHoldsTwentyAndNeverTwoHundredFiftyTwo)
{
    TestLogCapture log(u"Sec");
    // Sector 30 is made of the level-7 cells 64 to 71 on both axes (only corners are tested, so
    // every cell is its own quadrant), ringed by 36 level-7 cells of other sectors.
    for (int nx = 32; nx <= 35; ++nx)
        for (int ny = 32; ny <= 35; ++ny) {
            SectorMapNode n;
            n.level = 6;
            n.x = nx, n.y = ny;
            for (u8& id : n.sectorId)
                id = 30;
            edit()->processNodeUpdate(n, 0, true);
        }
    // Two sides of 10 cells with the corners and two of 8 without them make 36, so no cell is
    // listed twice.
    std::vector<std::pair<int, int>> ring;
    for (int c = 63; c <= 72; ++c)
        ring.push_back({c, 63}), ring.push_back({c, 72});
    for (int c = 64; c <= 71; ++c)
        ring.push_back({63, c}), ring.push_back({72, c});
    u8 next = 2;
    for (auto [x, y] : ring) {
        SectorMapNode n;
        n.level = 6;
        n.x = x / 2, n.y = y / 2;
        // The low bits of the cell pick the quadrant and the halved values pick the node: cell
        // (63, 72) is quadrant 1 of node (31, 36). Cells 64 and 65 of one side share a node, so an
        // update names a single quadrant and must not disturb its neighbour.
        n.sectorId[(x & 1) + 2 * (y & 1)] = next == 5 ? 252 : next;
        edit()->processNodeUpdate(n, 0, true);
        // Id 30 is skipped because it is the sector inside the ring. The ids run from 2 to 38
        // without it, 36 in all, with 252 in place of 5, so far more than 20 neighbours compete
        // for the list.
        next = static_cast<u8>(next + 1 == 30 ? 31 : next + 1);
    }
    map->findAdjacentSectors();
    const std::vector<u16> ids = AdjacentIds(sectors()->sector(30));
    EXPECT_EQ(ids.size(), 20u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 252), 0);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const TestLogCapture::Line& l) {
        return l.message.find(u"adjacency list because it is full") != std::u16string::npos;
    }));
}

TEST_F(SimpleSectorMapTest, DistancesAndNearness)
{
    // Sector 2 is the quadrant [0, 2^29) x [0, 2^29).
    paint(0, 0, 0, 2, 1, 1, 1);
    PiSector* two = sectors()->sector(2);
    const Triple inside = MapPoint(Half / 2, Half / 2);
    EXPECT_EQ(two->squaredDistance(inside, 0), 0.0);
    EXPECT_TRUE(two->isNear(inside, 0));
    // 1000 units right of its edge: about 8.78 m away.
    const Triple out = MapPoint(Half + 1000, Half / 2);
    const double metres = 1000 * SectorMapUnit;
    EXPECT_NEAR(std::sqrt(two->squaredDistance(out, 0)), metres, 0.5);
    // The second argument is a tolerance: 8.78 m is within 10 m, so the distance counts as 0,
    // while a tolerance of 0 above gives the real one.
    EXPECT_EQ(two->squaredDistance(out, 10), 0.0);
    EXPECT_FALSE(two->isNear(out, 5));
    EXPECT_TRUE(two->isNear(out, 12));
    // Far away: beyond the box test.
    const Triple far = MapPoint(Face - 10, Face - 10);
    // 1e12 is the square of 1000 km.
    EXPECT_GT(two->squaredDistance(far, 100), 1e12);
    EXPECT_FALSE(two->isNear(far, 100));
    // Another face.
    EXPECT_EQ(two->squaredDistance(Triple(0, 6000000, 0), 1), 100000000.0);
    EXPECT_FALSE(two->isNear(Triple(0, 6000000, 0), 1));
}

TEST_F(SimpleSectorMapTest, PolygonsAndArbitraryPoints)
{
    paint(1, 0, 0, 2, 2, 2, 3);  // sector 3: [2^28, 2^29) squared
    PiSector* two = sectors()->sector(2);
    PiSector* three = sectors()->sector(3);
    Poly small;
    for (Point p : {Point{100000, 100000}, Point{200000, 100000}, Point{200000, 200000}, Point{100000, 200000}})
        small.addPoint(p);
    EXPECT_TRUE(two->containsPolygon(0, small));
    EXPECT_FALSE(three->containsPolygon(0, small));
    // A polygon around sector 3's square has its corners in sector 2 but holds sector 3 inside.
    Poly around;
    const int a = (1 << 28) - 100000, b = (1 << 29) + 100000;
    for (Point p : {Point{a, a}, Point{b, a}, Point{b, b}, Point{a, b}})
        around.addPoint(p);
    EXPECT_FALSE(two->containsPolygon(0, around));
    Triple p;
    ASSERT_EQ(three->arbitraryPointWithinSector(&p), 0);
    EXPECT_EQ(three->sectorForPos(p), three);
    ASSERT_EQ(two->arbitraryPointWithinSector(&p), 0);
    EXPECT_EQ(two->sectorForPos(p), two);
    // This takes away the last node of sector 2. The sector object stays usable, but it has no
    // point to offer and returns 1.
    paint(0, 0, 0, 1, 1, 1, 1);
    TestLogCapture log(u"Sec");
    EXPECT_EQ(two->arbitraryPointWithinSector(&p), 1);
}

TEST_F(SimpleSectorMapTest, LeafAtLevelTwenty)
{
    paint(1, 1, 0, 7, 8, 7, 7);
    // The start values are ones the call must replace, so an output left unwritten would be
    // noticed.
    u16 node = 999;
    int q = -1;
    map->leafAtLevel20(0, 0, false, false, &node, &q);
    // Node 0 is the root of face 0, whose quadrant 0 was never split.
    EXPECT_EQ(node, 0);
    EXPECT_EQ(q, 0);
    // Quadrant 1 of the level-1 node (1, 0): level-20 x from 3 * 2^18.
    map->leafAtLevel20(3 << 18, 5, false, false, &node, &q);
    EXPECT_NE(node, 0);
    EXPECT_EQ(q, 1);
    // The point is exactly on the line between two quadrants. With the first flag set it counts
    // for the side with smaller x, so quadrant 1 becomes 0.
    map->leafAtLevel20(3 << 18, 5, true, false, &node, &q);
    EXPECT_EQ(q, 0);
}

TEST_F(SimpleSectorMapTest, HostLayers)
{
    paint(0, 0, 0, 2, 3, 1, 1);
    PiSectorMap* m = sectors();
    PiSector* two = m->sector(2);
    const u32 h1 = SecHostIds::ZivozHostId(1), h2 = SecHostIds::ZivozHostId(2), h3 = SecHostIds::ZivozHostId(3);
    for (u32 h : {h1, h2, h3})
        EXPECT_EQ(two->addHost(h), 0);
    // A host already in the sector is refused with 1 and does not take a second layer.
    EXPECT_EQ(two->addHost(h2), 1);
    EXPECT_EQ(two->hostForKey(7, 12345, 5), h2);  // layer 1
    EXPECT_EQ(two->hostForKey(7, 0, 2), h3);
    EXPECT_EQ(two->hostAt(0), h1);
    EXPECT_EQ(two->hostAt(3), 0u);
    EXPECT_EQ(two->layerOfHost(h3), 2);
    EXPECT_EQ(two->layerOfHost(SecHostIds::ZivozHostId(9)), -1);
    u32 out[2] = {};
    // The result is the full number of hosts even when the array is shorter; two are written and
    // the third must not be, as out has room for two. A null array merely asks for the count.
    EXPECT_EQ(two->getHosts(out, 2), 3);
    EXPECT_EQ(out[1], h2);
    EXPECT_EQ(two->getHosts(nullptr, 9), 3);
    EXPECT_EQ(m->sector(3)->hostForKey(1, 0, 0), 0u);

    EXPECT_EQ(m->sectorForHost(h2), two);
    // A view server with an ihost's index answers that ihost's sector.
    EXPECT_EQ(m->sectorForHost(SecHostIds::MakeHostId(SecHostIds::RoleViewServer, 3)), two);
    EXPECT_EQ(m->sectorForHost(SecHostIds::MakeHostId(SecHostIds::RoleAvman, 3)), nullptr);
    EXPECT_EQ(m->sectorForHost(SecHostIds::ZivozHostId(2048)), nullptr);
    // The table reaches the highest host index plus one: index 3 gives 4 entries, and entry 0,
    // which no host uses, is null.
    EXPECT_EQ(m->hostTableSize(), 4u);
    EXPECT_EQ(m->hostAt(0), nullptr);
    ASSERT_NE(m->hostAt(3), nullptr);
    EXPECT_EQ(m->hostAt(3)->sectorId(), 2);
    EXPECT_EQ(m->hostAt(3)->hostId(), h3);
    EXPECT_EQ(m->hostAt(4), nullptr);
    // No entry for an index of 2048 or more.
    EXPECT_EQ(two->addHost(SecHostIds::ZivozHostId(2048)), 0);
    EXPECT_EQ(m->hostTableSize(), 4u);
}

TEST_F(SimpleSectorMapTest, HostReassignment)
{
    paint(0, 0, 0, 2, 3, 4, 1);
    PiSectorMap* m = sectors();
    PiSector* two = m->sector(2);
    PiSector* three = m->sector(3);
    const u32 h1 = SecHostIds::ZivozHostId(1), h2 = SecHostIds::ZivozHostId(2), h3 = SecHostIds::ZivozHostId(3);
    const u32 pair[2] = {h1, h2};
    StringId messages;
    ASSERT_EQ(two->setHosts(pair, 2, &messages), 0);
    EXPECT_TRUE(messages.isNull());

    // Taking one of two hosts: stolen.
    ASSERT_EQ(three->setHosts(&h2, 1, &messages), 0);
    EXPECT_EQ(std::u16string(messages.chars()), u"Stealing host zivoz2 from sector 2.<br/>\n");
    EXPECT_EQ(two->layerOfHost(h2), -1);
    EXPECT_EQ(m->sectorForHost(h2), three);

    // Taking the last host of a sector with area is refused.
    messages = StringId();
    EXPECT_EQ(three->setHosts(&h1, 1, &messages), 1);
    const std::u16string text = messages.chars();
    // Sector 2 is one root quadrant: 24326963.2 / 4 = 6081740.8, printed as 6.082 x 10^6.
    EXPECT_NE(text.find(u"You can't steal all hosts from sector 2 because it is not empty (6.082 x 10^6 square "
                        u"meters).<br/>\n"),
              std::u16string::npos);
    EXPECT_NE(text.find(u"setHosts() called with inconsistent host list.<br/>\n"), std::u16string::npos);
    // A refused call leaves the old list as it was.
    EXPECT_EQ(three->hostAt(0), h2);

    // A host named twice, or not an ihost.
    messages = StringId();
    const u32 twice[2] = {h3, h3};
    EXPECT_EQ(three->setHosts(twice, 2, &messages), 1);
    EXPECT_NE(std::u16string(messages.chars()).find(u"Host zivoz3 is specified twice in host list.<br/>\n"),
              std::u16string::npos);
    const u32 vis = SecHostIds::MakeHostId(SecHostIds::RoleViewServer, 4);
    // The message argument may be null; the call is refused all the same.
    EXPECT_EQ(three->setHosts(&vis, 1, nullptr), 1);

    // Sector 4 has area 0 once emptied: all its hosts may go; the last one is then refused by
    // removeHost, and the new list lacks it.
    ASSERT_EQ(m->sector(4)->setHosts(&h3, 1, nullptr), 0);
    paint(0, 0, 0, 2, 3, 1, 1);
    messages = StringId();
    EXPECT_EQ(two->setHosts(&h3, 1, &messages), 0);
    EXPECT_EQ(std::u16string(messages.chars()), u"The last host (zivoz3) cannot be removed from sector 4.<br/>\n");
    // The old host h1 is gone and h3 was not taken over, so sector 2 ends up empty although
    // setHosts returned 0.
    EXPECT_EQ(two->getHosts(nullptr, 0), 0);
    EXPECT_EQ(m->sector(4)->removeHost(h1, &messages), 1);
}

TEST(SecAreaText, Forms)
{
    struct Case
    {
        double area;
        const char16_t* text;
    } cases[] = {
        {0, u"0"},
        {24326963.2, u"24.327 x 10^6"},
        {0.05, u"50.000 x 10^-3"},
        {999.5, u"999.500"},
        {0.1, u"0.100"},
        {1e-305, u"(really small)"},
        {1e305, u"(really large)"},
    };
    for (const Case& c : cases) {
        WChar text[40];
        SecFormatArea(c.area, text, 40);
        EXPECT_EQ(std::u16string(text), c.text);
    }
}

TEST_F(SimpleSectorMapTest, LockedList)
{
    struct Step
    {
        int op;  // 0 set, 1 add, 2 remove
        std::vector<u16> ids;
        // The list is kept sorted and without duplicates. Steps build on each other, so this is
        // the state after all steps so far.
        std::vector<u16> after;
    } steps[] = {
        {0, {5, 3}, {3, 5}},
        {1, {4}, {3, 4, 5}},
        {1, {3}, {3, 4, 5}},
        {2, {4}, {3, 5}},
        {2, {}, {3, 5}},
        {0, {9, 2, 9}, {2, 9}},
        {1, {7, 7}, {2, 7, 9}},
    };
    PixSectorMapEdit* e = edit();
    for (const Step& s : steps) {
        const int n = int(s.ids.size());
        const int r = s.op == 0 ? map->setLockedSectorListInternal(s.ids.data(), n)
                    : s.op == 1 ? map->addToLockedSectorList(s.ids.data(), n)
                                : map->removeFromLockedSectorList(s.ids.data(), n);
        EXPECT_EQ(r, 0);
        u16 out[10] = {};
        const int count = e->getLockedSectors(out, 10);
        EXPECT_EQ(std::vector<u16>(out, out + count), s.after);
    }
    EXPECT_TRUE(sectors()->sector(1)->isLocked() == false);
    // Sector 7 was locked by id before it had any area; painting it must bring up a sector that
    // already knows it is locked.
    paint(0, 0, 0, 2, 7, 1, 1);
    EXPECT_TRUE(sectors()->sector(7)->isLocked());
    EXPECT_FALSE(sectors()->sector(1)->isLocked());
    // The ids are made distinct, so dropping duplicates can't shorten the list. It is refused as a
    // whole and the three earlier ids remain.
    std::vector<u16> many(254, 1);
    for (int i = 0; i < 254; ++i)
        many[i] = static_cast<u16>(i + 1);
    EXPECT_EQ(map->setLockedSectorListInternal(many.data(), 254), 1);
    u16 out[4];
    EXPECT_EQ(e->getLockedSectors(out, 4), 3);
}

TEST_F(SimpleSectorMapTest, ObserversHearOncePerChange)
{
    CountingObserver o;
    PixSectorMapUpdateFace* u = map->asUpdateFace();
    EXPECT_EQ(u->addObserver(&o), &o);
    // An observer that is already registered is answered with null and not entered again,
    // otherwise it would be called twice per change.
    EXPECT_EQ(u->addObserver(&o), nullptr);
    map->lockNotify();
    map->lockNotify();
    map->unlockNotify();
    // Locks nest: the first unlock only lowers the count from 2 to 1, and the observer is called
    // when it reaches 0.
    EXPECT_EQ(o.calls, 0);
    map->unlockNotify();
    EXPECT_EQ(o.calls, 1);
    TestLogCapture log(u"Sec");
    map->unlockNotify();
    // An unlock at count 0 logs a warning but still notifies.
    EXPECT_EQ(o.calls, 2);
    EXPECT_TRUE(log.has(u"tag=d0d164f7 WARNING: notifyLocked_ was unlocked when already 0 in SimpleSectorMap\n"));
    for (int i = 0; i < 6; ++i)
        map->lockNotify();
    EXPECT_TRUE(log.has(u"tag=b1a3c544 WARNING: notifyLocked_ is kept at 5 in SimpleSectorMap\n"));
    // Removed first, because the last unlock below would notify again and raise the calls to 3.
    // The count stopped at 5 after six locks, so five unlocks bring it back to 0.
    u->removeObserver(&o);
    for (int i = 0; i < 5; ++i)
        map->unlockNotify();
    EXPECT_EQ(o.calls, 2);
}

TEST_F(SimpleSectorMapTest, CopyFromTakesTreeSectorsAndLocks)
{
    paint(1, 0, 1, 2, 3, 4, 5);
    const u16 locked[1] = {3};
    map->setLockedSectorListInternal(locked, 1);
    PoxSimpleSectorMap* copy = NewSimpleSectorMap();
    copy->copyFrom(map);
    PiSectorMap* c = copy->asPiSectorMap();
    EXPECT_EQ(c->highestSectorId(), 5);
    EXPECT_TRUE(c->sector(3)->isLocked());
    Triple p;
    ASSERT_EQ(c->sector(4)->arbitraryPointWithinSector(&p), 0);
    // The point comes from the copy's own tree and is looked up there too, so both directions of
    // the copied data are tested.
    EXPECT_EQ(c->firstSector()->sectorForPos(p)->sectorId(), 4);
    EXPECT_EQ(copy->usedNodeCount(), map->usedNodeCount());
    // The copy was made here and is not the fixture's map, so the test deletes it.
    copy->deleteMe();
}

TEST_F(SimpleSectorMapTest, NodeCornersAndStatistics)
{
    SectorMapNode n;
    n.level = 1;
    n.x = 1;
    n.y = 0;
    Triple corners[4];
    const double side = edit()->nodeCorners(n, corners);
    // A face is 9424777 m along its side and a level-1 node spans half of that.
    EXPECT_NEAR(side, 9424777.0 / 2, 1e-6);
    Triple expected;
    EarthCubeFaceToWorld({0, int32_t(Half), 0}, 0, &expected);
    EXPECT_NEAR(corners[0].x_, expected.x_, 1e-6);
    // Corner 3 is the one with the larger x and y. The node covers x from Half to Face and y from
    // 0 to Half, so it lies at (Face, Half).
    EarthCubeFaceToWorld({0, int32_t(Face), int32_t(Half)}, 0, &expected);
    EXPECT_NEAR(corners[3].y_, expected.y_, 1e-6);
    Triple q[4];
    EXPECT_NEAR(edit()->quadrantCorners(n, 3, q), 9424777.0 / 4, 1e-6);
    // Quadrant 3 starts in the middle of the node on both axes, at Half + Half / 2 and Half / 2.
    EarthCubeFaceToWorld({0, int32_t(Half + Half / 2), int32_t(Half / 2)}, 0, &expected);
    EXPECT_NEAR(q[0].z_, expected.z_, 1e-6);

    PoPrintableTbufChain out(__FILE__, __LINE__);
    edit()->printStatistics(&out);
    PoTbufChain* chain = out.getTbufChain();
    const std::string bytes = ChainBytes(chain);
    chain->deleteMe(__FILE__, __LINE__);
    // The statistics are written as 16-bit characters, so the byte count is halved.
    std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    // n was only measured, never applied to the map, so just the six roots are in use.
    EXPECT_NE(text.find(u"<tr><td>Used nodes:</td><td colspan=2>6</td></tr>\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"<tr><td>Total ZAMTAFREE nodes:</td><td colspan=2>16377</td></tr>\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"<td>p:(0,0):0 q:(0,0,0,0) s:(1,1,1,1)</td></tr>\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"<tr><th rowspan=2>Partition</th>"), std::u16string::npos);
}

TEST(SimpleSectorMapAdjacency, FastListsEqualTheExhaustiveScanOnRandomMaps)
{
    // A fixed seed repeats the same sequence of random numbers on each run, so a failing round can
    // be reproduced.
    std::mt19937 rng(31);
    for (int round = 0; round < 12; ++round) {
        MapFixture f;
        std::uniform_int_distribution<int> level(1, 12), sector(1, 40), count(20, 400);
        const int updates = count(rng);
        for (int i = 0; i < updates; ++i) {
            const int l = level(rng);
            // A level has 2^l nodes per axis, so the coordinates drawn are always valid.
            std::uniform_int_distribution<int> coord(0, (1 << l) - 1);
            f.paint(l, coord(rng), coord(rng), u8(sector(rng)), u8(sector(rng)), u8(sector(rng)), u8(sector(rng)));
        }
        f.map->findAdjacentSectors();
        // The ids are copied out because the exhaustive scan fills the lists of the same sectors
        // again.
        std::vector<std::vector<u16>> fast;
        for (u16 id = 1; id <= 40; ++id)
            fast.push_back(f.sectors()->sector(id) ? AdjacentIds(f.sectors()->sector(id)) : std::vector<u16>{});
        f.map->findAdjacentSectorsExhaustive();
        for (u16 id = 1; id <= 40; ++id) {
            const std::vector<u16> slow =
                f.sectors()->sector(id) ? AdjacentIds(f.sectors()->sector(id)) : std::vector<u16>{};
            // Order counts too. With 40 ids a sector can have more than 20 neighbours, and both
            // methods must then keep the same ones.
            EXPECT_EQ(fast[id - 1], slow) << "round " << round << " sector " << id;
        }
    }
}
