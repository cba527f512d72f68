#include "Sec/SectorMapEditHelper.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/RunMode.h"

#include "SecTestSupport.h"

#include "TestLogCapture.h"
#include "ZoneDouble.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <new>
#include <stdexcept>

namespace {

constexpr int64_t Cell = 1 << 13;

// A zone whose polygon a test lays out.
class FakeZone
{
public:
    // Mirrors the laid-out points into the zone double's polygon.
    ZoneDouble* zone()
    {
        double_.poly.removeAllPoints();
        for (const auto& [x, y] : points)
            double_.poly.addPoint({static_cast<int>(x), static_cast<int>(y)});
        double_.activeFlag = mapZone;
        return &double_;
    }

    std::vector<std::pair<u32, u32>> points;
    bool mapZone = true;

private:
    ZoneDouble double_;
};

// The host's objects as a test lays them out: each with a load, a world position or none, and a
// zone or none.
class FixedLoadSource final : public PixSectorMapEditLoadSource
{
public:
    struct Entry
    {
        double load = 0;
        bool hasPosition = true;
        Triple position;
        FakeZone* zone = nullptr;
        bool faults = false;
    };

    const void* firstObject() override
    {
        ++collects;
        at = 0;
        return at < order.size() ? order[at] : nullptr;
    }
    const void* nextObject() override { return ++at < order.size() ? order[at] : nullptr; }
    bool objectPosition(const void* object, Triple* position) override
    {
        const Entry* e = static_cast<const Entry*>(object);
        if (e->faults)
            throw std::runtime_error("object fault");
        *position = e->position;
        return e->hasPosition;
    }
    PixZone* objectZone(const void* object) override
    {
        FakeZone* zone = static_cast<const Entry*>(object)->zone;
        return zone != nullptr ? zone->zone() : nullptr;
    }
    double objectLoad(const void* object, int measure) override
    {
        lastMeasure = measure;
        return static_cast<const Entry*>(object)->load;
    }
    // An object at the centre of cell (cx, cy).
    Entry& object(int64_t cx, int64_t cy, double load, Entry* at = nullptr)
    {
        Entry& e = at ? *at : entries.emplace_back();
        order.push_back(&e);
        e.position = MapPoint(cx * Cell + Cell / 2, cy * Cell + Cell / 2);
        e.load = load;
        return e;
    }
    // A zone object without a position whose polygon's box covers the cells [x0, x1) x [y0, y1).
    FakeZone& zone(u32 x0, u32 y0, u32 x1, u32 y1)
    {
        FakeZone& z = zones.emplace_back();
        z.points = {{(x0 << 13) + 1, (y0 << 13) + 1}, {x1 << 13, y0 << 13}, {x1 << 13, y1 << 13}, {x0 << 13, y1 << 13}};
        Entry& e = entries.emplace_back();
        order.push_back(&e);
        e.hasPosition = false;
        e.zone = &z;
        return z;
    }
    double& load(size_t objectIndex)
    {
        for (Entry* e : order)
            if (e->hasPosition && objectIndex-- == 0)
                return e->load;
        throw std::out_of_range("no such object");
    }

    std::deque<Entry> entries;
    std::vector<Entry*> order;
    std::deque<FakeZone> zones;
    size_t at = 0;
    int collects = 0;
    int lastMeasure = -1;
};

std::u16string XmlText(PoXmlElement* e)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    e->printToTbufChain(&out, true, true, false);
    PoTbufChain* chain = out.getTbufChain();
    const std::string bytes = ChainBytes(chain);
    if (chain)
        chain->deleteMe(__FILE__, __LINE__);
    e->deleteMe();
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

}  // namespace

// Face 0's root: sector 1 upper left, 2 upper right, 3 lower left, 4 lower right. The rectangle
// [60000, 65536) x [1000, 2000) of sector 1 touches sector 2 on its right.
class SectorMapEditHelperTest : public ::testing::Test, public MapFixture
{
protected:
    SectorMapEditHelperTest()
    {
        paint(0, 0, 0, 1, 2, 3, 4);
        helper = NewSectorMapEditHelper(map, 1);
        helper->setLoadSources(&source, nullptr);
    }
    ~SectorMapEditHelperTest() override
    {
        if (helper)
            helper->release();
    }

    int validate(u16 target, double capacity, bool exists, double* shed = nullptr)
    {
        double s = 0, area = 0;
        int w = 0, h = 0;
        const int r =
            helper->validatePartition(60000, 1000, 65536, 2000, target, capacity, exists, 3, &s, &area, &w, &h);
        if (shed)
            *shed = s;
        return r;
    }

    FixedLoadSource source;
    PixSectorMapEditHelper* helper = nullptr;
};

TEST_F(SectorMapEditHelperTest, NoObjectsRefuses)
{
    double shed = -1;
    EXPECT_EQ(validate(2, 1, true, &shed), 1);
    EXPECT_EQ(shed, 0);
}

TEST_F(SectorMapEditHelperTest, CapacityOneTakesAtMostFifteenThousand)
{
    source.object(61000, 1500, 15000);
    source.object(10, 10, 40000);  // stays
    double shed = 0;
    EXPECT_EQ(validate(2, 1, true, &shed), 0);
    EXPECT_EQ(shed, 15000);
    EXPECT_EQ(source.lastMeasure, 3);
    source.load(0) = 15001;
    EXPECT_EQ(validate(2, 1, true), 1);
    // A new sector must not appear in the piece's border.
    source.load(0) = 5000;
    EXPECT_EQ(validate(9, 1, false), 0);
    EXPECT_EQ(validate(3, 1, true), 1);  // sector 3 does not touch the piece
}

TEST_F(SectorMapEditHelperTest, OneGroupWithItsNeighbours)
{
    helper->setPartitionRectangle(60000, 1000, 65536, 2000);
    ASSERT_EQ(helper->groupCount(), 1);
    u16 ids[20] = {};
    u32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int n = helper->extractWindingOrder(0, ids, 20, &x0, &y0, &x1, &y1);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(std::count(ids, ids + n, 1), 1);
    EXPECT_EQ(std::count(ids, ids + n, 2), 1);
    EXPECT_EQ(x0, 60000u);
    EXPECT_EQ(y0, 1000u);
    EXPECT_EQ(x1, 65536u);
    EXPECT_EQ(y1, 2000u);
    EXPECT_GT(helper->groupBorder(0), 0);
    EXPECT_GT(helper->groupArea(0), 0);

    TestLogCapture log;
    EXPECT_EQ(helper->extractWindingOrder(0, ids, 1, &x0, &y0, &x1, &y1), 1);
    EXPECT_TRUE(log.has(u"SectorMapEditHelper1::extractWindingOrder: found 2 neighbours, but only 1 were requested\n"));
}

TEST_F(SectorMapEditHelperTest, StraddlingZoneStaysWithItsOverlappers)
{
    source.zone(61000, 1200, 61100, 1300);  // inside: moves
    source.zone(64000, 1900, 64100, 2100);  // straddles the bottom border: stays
    source.zone(64050, 1800, 64200, 1950);  // overlaps the straddler: stays
    source.object(61050, 1250, 1000);
    source.object(64060, 1950, 1000);
    source.object(64150, 1850, 1000);
    double staying = 0, moving = 0;
    helper->setPartitionRectangle(60000, 1000, 65536, 2000);
    helper->loads(0, &staying, &moving);
    EXPECT_EQ(moving, 1000);
    EXPECT_EQ(staying, 2000);
    const std::u16string xml = XmlText(helper->extractXml());
    EXPECT_NE(xml.find(u"<RECT>60000,1000,65536,2000</RECT>"), std::u16string::npos);
    EXPECT_NE(xml.find(u"<ZONE><RECT>64000,1900,64100,2100</RECT></ZONE>"), std::u16string::npos);
    EXPECT_NE(xml.find(u"<ZONE><RECT>64050,1800,64200,1950</RECT></ZONE>"), std::u16string::npos);
    EXPECT_EQ(xml.find(u"61000,1200"), std::u16string::npos);
}

TEST_F(SectorMapEditHelperTest, TwoSeparatePartsGiveTwoGroups)
{
    // Sector 1 also holds the lower right quadrant; a rectangle round the centre cuts two pieces
    // that meet only at a corner.
    paint(0, 0, 0, 1, 2, 3, 1);
    PixSectorMapEditHelper* h = NewSectorMapEditHelper(map, 1);
    h->setPartitionRectangle(65000, 65000, 66000, 66000);
    EXPECT_EQ(h->groupCount(), 2);
    h->release();
}

TEST_F(SectorMapEditHelperTest, FourGroupsAreLoggedNotRefusedForTheirNumber)
{
    // A checkerboard of sectors 1 and 2 in the upper half: four cells of sector 1 that meet only
    // at corners.
    paint(0, 0, 0, 1, 1, 3, 3);
    paint(1, 0, 0, 1, 2, 2, 1);
    paint(1, 1, 0, 1, 2, 2, 1);
    PixSectorMapEditHelper* h = NewSectorMapEditHelper(map, 1);
    h->setLoadSources(&source, nullptr);
    source.object(100, 100, 1000);
    TestLogCapture log;
    double shed = 0, area = 0;
    int w = 0, hh = 0;
    h->validatePartition(0, 0, 131072, 65536, 2, 1, true, 0, &shed, &area, &w, &hh);
    EXPECT_EQ(h->groupCount(), 4);
    EXPECT_TRUE(log.has(u"validatePartition(): unusual partition chunk count: 4 (sector 1 shedding to 2 "
                        u"(0,0)-(131072,65536))\n"));
    h->release();
}

TEST_F(SectorMapEditHelperTest, FollowOnRequestHoldsTheParentPartFirst)
{
    helper->setPartitionRectangle(60000, 1000, 65536, 2000);
    PixSectorMapEditHelper* next = helper->followOnHelper(7);
    next->setPartitionRectangle(100, 100, 200, 200);
    const std::u16string xml = XmlText(next->extractXml());
    const size_t first = xml.find(u"<PART><ID>7</ID><RECT>60000,1000,65536,2000</RECT>");
    const size_t second = xml.find(u"<PART><ID>7</ID><RECT>100,100,200,200</RECT>");
    EXPECT_NE(first, std::u16string::npos) << std::string(xml.begin(), xml.end());
    EXPECT_NE(second, std::u16string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(xml.rfind(u"<SEC>", 0), 0u);
    // The follow-on's copy has the parent's piece given to 7.
    EXPECT_EQ(next->sectorExists(7), 1);
    next->release();
}

TEST(SectorMapEditHelperTuning, Defaults)
{
    EXPECT_EQ(SectorMapEditHelperMaxNominalLoad(nullptr), 30000);
    EXPECT_EQ(SectorMapEditHelperMaxTargetShedFraction(nullptr), 0.5);
}

TEST(SectorMapEditHelperZoneExtents, BoxInCellsOrRefusedWhenEmpty)
{
    struct Case
    {
        std::vector<std::pair<u32, u32>> points;
        Result result;
        u32 box[4];
    };
    const Case cases[] = {
        {{}, Error, {9, 9, 9, 9}},
        {{{8192, 8192}}, Error, {9, 9, 9, 9}},
        {{{8192, 100}, {8192, 90000}}, Error, {9, 9, 9, 9}},  // a line has no area
        {{{8192, 16384}, {24576, 16384}, {24576, 40960}}, Ok, {1, 2, 3, 5}},
        {{{8193, 16383}, {24577, 40961}}, Ok, {1, 1, 4, 6}},  // upper bounds round up
    };
    for (const Case& c : cases) {
        FakeZone z;
        z.points = c.points;
        u32 box[4] = {9, 9, 9, 9};
        EXPECT_EQ(PixSectorMapEditHelper::getZoneExtents(z.zone(), &box[0], &box[1], &box[2], &box[3]), c.result);
        EXPECT_EQ(std::vector<u32>(box, box + 4), std::vector<u32>(c.box, c.box + 4)) << c.points.size();
    }
}

TEST_F(SectorMapEditHelperTest, ZonesOnlyCountWhenTheirTestSaysSo)
{
    source.zone(64000, 1900, 64100, 2100).mapZone = false;  // would straddle the border
    source.object(64060, 1950, 1000);
    double staying = 0, moving = 0;
    helper->setPartitionRectangle(60000, 1000, 65536, 2000);
    helper->loads(0, &staying, &moving);
    EXPECT_EQ(moving, 1000);
    EXPECT_EQ(XmlText(helper->extractXml()).find(u"<ZONE>"), std::u16string::npos);
}

TEST_F(SectorMapEditHelperTest, AFaultingObjectIsLeftOutAndTheWalkGoesOn)
{
    source.object(61000, 1500, 700);
    // An object in its own fault-isolation domain, which ends with the fault.
    FidEnableFidsInThread();
    StdFidImpl* manager = FidProcessManager();
    FixedLoadSource::Entry* faulty = nullptr;
    {
        FidSystemScope system;
        const unsigned id = manager->newFid(0x100);
        manager->setFidName(id, u"FaultyObject");
        faulty = new (manager->allocateIn(id, sizeof(FixedLoadSource::Entry))) FixedLoadSource::Entry;
    }
    source.object(61001, 1500, 5000, faulty).faults = true;
    source.object(61002, 1500, 800);
    double staying = 0, moving = 0;
    helper->setPartitionRectangle(60000, 1000, 65536, 2000);
    helper->loads(0, &staying, &moving);
    EXPECT_EQ(moving, 1500);
    EXPECT_EQ(staying, 0);
}

TEST_F(SectorMapEditHelperTest, ReportListsTheGroupsOfThePiece)
{
    helper->setPartitionRectangle(60000, 1000, 65536, 2000);
    PoPrintableTbufChain out(__FILE__, __LINE__);
    helper->printReport(&out);
    PoTbufChain* chain = out.getTbufChain();
    const std::string bytes = ChainBytes(chain);
    chain->deleteMe(__FILE__, __LINE__);
    const std::u16string html(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    const std::string text(html.begin(), html.end());
    EXPECT_EQ(html.find(u"<table>\n<tr><td>Max sector:</td>"), 0u) << text;
    EXPECT_NE(html.find(u"<hr/>\n<h3>Partition group winding:</h3>\n<table><tr><td colspan=2>Group count: 1</td></tr>\n"
                        u"<tr><td>2 items</td>\n<td>"),
              std::u16string::npos)
        << text;
    const bool oneTwo = html.find(u"<td>1, 2</td></tr>\n") != std::u16string::npos;
    const bool twoOne = html.find(u"<td>2, 1</td></tr>\n") != std::u16string::npos;
    EXPECT_TRUE(oneTwo || twoOne) << text;
    const std::u16string border = u"<tr><td>border</td><td>" + [&] {
        std::string n = std::to_string(helper->groupBorder(0));
        return std::u16string(n.begin(), n.end());
    }() + u"</td></tr>\n<tr><td>WxH</td><td>5536 x 1000</td></tr>\n</table>\n";
    EXPECT_NE(html.find(border), std::u16string::npos) << text;
}

TEST_F(SectorMapEditHelperTest, RunModesAndTheMapsRememberTheirHelpers)
{
    PoxSimpleSectorMap* parentMap = map;
    EXPECT_EQ(helper->runModes()->runMode(), RunModeOperating);
    EXPECT_EQ(parentMap->currentEditHelper(), helper);

    helper->setPartitionRectangle(60000, 1000, 65536, 2000);
    PixSectorMapEditHelper* next = helper->followOnHelper(7);
    EXPECT_EQ(next->runModes()->runMode(), RunModeOperating);
    EXPECT_EQ(parentMap->currentEditHelper(), helper);

    // Frozen frees the working copy; asked again, the helper makes a new one.
    next->runModes()->setRunMode(RunModeFrozen);
    EXPECT_EQ(next->sectorExists(7), 1);

    // A new rectangle replaces the parent's working copy: the follow-on loses its parent map but
    // still writes the parent's piece first.
    helper->setPartitionRectangle(60000, 1000, 65536, 3000);
    next->setPartitionRectangle(100, 100, 200, 200);
    const std::u16string xml = XmlText(next->extractXml());
    EXPECT_NE(xml.find(u"<PART><ID>7</ID><RECT>60000,1000,65536,3000</RECT>"), std::u16string::npos);

    // The follow-on holds a reference on its parent: the parent outlives its creator's release.
    helper->release();
    helper = nullptr;
    EXPECT_NE(parentMap->currentEditHelper(), nullptr);
    next->release();
    EXPECT_EQ(parentMap->currentEditHelper(), nullptr);
}

// The walk round a group is bounded by its border elements. Quadrants of level-20 nodes are smaller
// than the walk's level-20 unit: a group made of one such quadrant and the node beside it has no
// border the walk can go round, and the walk stops at its bound instead of running on.
TEST(SectorMapEditHelperWalk, StopsAtItsBoundWhereTheBorderDoesNotClose)
{
    constexpr u8 P = SectorIdPartition;
    const struct
    {
        const char* title;
        u8 left[4];  // the quadrants of the level-20 node (1000, 1000); (1001, 1000) is all partition
        bool closes;
    } cases[] = {
        {"whole nodes", {P, P, P, P}, true},
        {"one whole node", {1, 1, 1, 1}, true},
        {"a quarter beside a whole node", {P, 1, 1, 1}, false},
        {"three quarters beside a whole node", {P, P, P, 1}, false},
    };
    for (const auto& c : cases) {
        MapFixture m;
        m.paint(0, 0, 0, 1, 2, 3, 4);
        m.paint(20, 1000, 1000, c.left[0], c.left[1], c.left[2], c.left[3]);
        m.paint(20, 1001, 1000, P, P, P, P);
        TestLogCapture log(u"SectorMapEditHelper");
        PixSectorMapEditHelper* helper = NewSectorMapEditHelper(m.map, 1);
        helper->setPartitionRectangle(70000, 100, 70001, 101);  // in sector 2: moves nothing
        ASSERT_EQ(helper->groupCount(), 1) << c.title;
        u16 ids[20] = {};
        u32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const int n = helper->extractWindingOrder(0, ids, 20, &x0, &y0, &x1, &y1);
        // The extent holds either way: level-20 units 1000 to 1002 lie in level-17 cell 125.
        EXPECT_EQ(std::vector<u32>({x0, y0, x1, y1}), std::vector<u32>({125, 125, 126, 126})) << c.title;
        if (c.closes) {
            ASSERT_EQ(n, 1) << c.title;
            EXPECT_EQ(ids[0], 1) << c.title;
            EXPECT_EQ(log.count(u"did not close"), 0) << c.title;
        } else {
            EXPECT_EQ(n, 0) << c.title;
            EXPECT_EQ(log.count(u"walk of group 0 did not close after "), 1) << c.title;
        }
        helper->release();
    }
}
