#include "Sec/SectorMapEditHelper.h"

#include "SecTestSupport.h"

#include "TestLogCapture.h"
#include "Txml/PoXmlElement.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int64_t Cell = 1 << 13;

// Objects with fixed loads and zones, as a test lays them out.
class FixedLoadSource final : public PixSectorMapEditLoadSource
{
public:
    void collect(std::vector<SectorMapEditObject>* objects, std::vector<SectorMapEditZone>* zones) override
    {
        ++collects;
        for (size_t i = 0; i < positions.size(); ++i)
            objects->push_back({&loadsById[i], positions[i]});
        for (const auto& z : zoneBoxes)
            zones->push_back(z);
    }
    double objectLoad(const void* object, int measure) override
    {
        lastMeasure = measure;
        return *static_cast<const double*>(object);
    }
    // An object at the centre of cell (cx, cy).
    void object(int64_t cx, int64_t cy, double load)
    {
        positions.push_back(MapPoint(cx * Cell + Cell / 2, cy * Cell + Cell / 2));
        loadsById.push_back(load);
    }
    // A zone whose box covers the cells [x0, x1) x [y0, y1).
    void zone(u32 x0, u32 y0, u32 x1, u32 y1)
    {
        SectorMapEditZone z;
        z.x0 = x0 << 13, z.y0 = y0 << 13, z.x1 = x1 << 13, z.y1 = y1 << 13;
        z.firstPoint = MapPoint(int64_t(x0) * Cell + 1, int64_t(y0) * Cell + 1);
        zoneBoxes.push_back(z);
    }

    std::vector<Triple> positions;
    std::vector<double> loadsById;
    std::vector<SectorMapEditZone> zoneBoxes;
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
    ~SectorMapEditHelperTest() override { helper->release(); }

    int validate(u16 target, double capacity, bool exists, double* shed = nullptr)
    {
        double s = 0, area = 0;
        int w = 0, h = 0;
        const int r = helper->validatePartition(60000, 1000, 65536, 2000, target, capacity, exists, 3, &s, &area, &w, &h);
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
    source.loadsById[0] = 15001;
    EXPECT_EQ(validate(2, 1, true), 1);
    // A new sector must not appear in the piece's border.
    source.loadsById[0] = 5000;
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
