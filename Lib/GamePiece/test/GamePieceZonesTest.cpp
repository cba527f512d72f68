// Zones of a piece: floor polygons with a top read from model nodes, the class table's goal-zone
// map, and the point tests in the piece's frame.
#include "GamePiece/GamePieceZones.h"
#include "GamePieceTestSupport.h"
#include "TestLogCapture.h"

namespace {

FastOri Heading(double degrees)
{
    FastOri o;
    o.setHpr(degrees, 0, 0);
    return o;
}

class GamePieceZonesTest : public ::testing::Test
{
protected:
    // Model zone q with a top at height and the given floor points, numbered from 1.
    void addZone(int q, double height, const std::vector<Triple>& floor)
    {
        const std::u16string z = u"zone" + std::u16string(1, u'0' + q);
        nodes.add(z + u"height", Triple(0, height, 0));
        for (size_t j = 0; j < floor.size(); ++j)
            nodes.add(z + u"floor" + std::u16string(1, u'1' + j), floor[j]);
    }
    bool in(u32 zone, double x, double y, double z) const
    {
        return zones.isPointInZone(zone, Triple(x, y, z), Triple(0, 0, 0), Heading(0));
    }

    ScriptTables script;
    MapNodes nodes;
    GamePieceZones zones;
};

TEST_F(GamePieceZonesTest, FloorOrderDecidesTheInsideAndTheHeightBoundsAreInclusive)
{
    // Model zone 1 with (x, z) = (0, 0), (1, 0), (1, 1), (0, 1); model zone 2 the same reversed.
    addZone(1, 2.0, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    addZone(2, 2.0, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}});
    zones.build(&nodes, 4660, 17);
    zones.configure(script.eval("{ goalZone1 = 1, goalZone2 = 2 }"));
    EXPECT_TRUE(in(1, 0.5, 0, 0.5));
    EXPECT_FALSE(in(2, 0.5, 0, 0.5)) << "the reversed order";
    EXPECT_TRUE(in(1, 0.5, -1.0, 0.5));
    EXPECT_FALSE(in(1, 0.5, -1.0001, 0.5));
    EXPECT_TRUE(in(1, 0.5, 2.0, 0.5)) << "exactly the top";
    EXPECT_FALSE(in(1, 0.5, 2.0001, 0.5));
    EXPECT_FALSE(in(1, 1.5, 0, 0.5));
}

TEST_F(GamePieceZonesTest, TestsRunInThePiecesFrame)
{
    addZone(1, 1.0, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    zones.build(&nodes, 1, 16);
    zones.configure(script.eval("{ goalZone1 = 4 }"));
    // A quarter turn maps local (0.5, 0, 0.5) to world (0.5, 0, -0.5) about the piece position.
    const FastOri quarter = Heading(90);
    Triple local(0.5, 0, 0.5), world;
    FastOri::apply(local, quarter, &world);
    world.add(Triple(100, 0, 50));
    EXPECT_TRUE(zones.isPointInZone(4, world, Triple(100, 0, 50), quarter));
    EXPECT_FALSE(zones.isPointInZone(4, Triple(100.5, 0, 50.5), Triple(100, 0, 50), Heading(180)));
}

TEST_F(GamePieceZonesTest, GoalZoneMapAndDefinedZones)
{
    addZone(1, 1.0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}});
    addZone(2, 1.0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
    addZone(3, 1.0, {{0, 0, 0}, {0, 0, 1}});
    zones.build(&nodes, 1, 16);
    TestLogCapture log(u"GameKit");
    zones.configure(script.eval("{ goalZone1 = 3, goalZone2 = 3, goalZone3 = 5, goalZone4 = 9, goalZone5 = -1,"
                                " goalZone6 = 1e300, goalZone7 = 0/0 }"));
    // The later key wins for the zone number's slot; both slots keep zone number 3.
    EXPECT_EQ(zones.slotOfZone(3), 1);
    EXPECT_EQ(zones.zoneOfSlot(0), 3);
    EXPECT_EQ(zones.zoneOfSlot(1), 3);
    EXPECT_TRUE(zones.isZoneDefined(3));
    EXPECT_FALSE(zones.isZoneDefined(5)) << "model zone 3 has only two floor points";
    EXPECT_FALSE(zones.isZoneDefined(9));
    EXPECT_FALSE(zones.isZoneDefined(1)) << "no model zone serves it";
    EXPECT_TRUE(zones.isZoneDefined(0));
    // Values outside 0..8 are refused with a line each, never stored.
    EXPECT_EQ(zones.zoneOfSlot(3), -1);
    EXPECT_EQ(zones.zoneOfSlot(4), -1);
    EXPECT_EQ(zones.zoneOfSlot(5), -1);
    EXPECT_EQ(zones.zoneOfSlot(6), -1);
    int refused = 0;
    for (const auto& l : log.lines)
        refused += l.message.find(u"outside 0..8; ignored") != std::u16string::npos;
    EXPECT_EQ(refused, 4);

    // A new configuration forgets the old map.
    zones.configure(script.eval("{ goalZone2 = 0 }"));
    EXPECT_EQ(zones.slotOfZone(3), -1);
    EXPECT_FALSE(zones.isZoneDefined(3));
}

TEST_F(GamePieceZonesTest, ZoneZeroWithoutAFloorIsTenMetresAroundThePiece)
{
    zones.build(&nodes, 1, 16);
    EXPECT_FALSE(in(0, 1, 0, 0)) << "no slot serves zone 0";
    zones.configure(script.eval("{ goalZone5 = 0 }"));
    for (const Triple& d : {Triple(9.99, 0, 0), Triple(0, -9.99, 0), Triple(0, 0, 9.99), Triple(-5, 5, -5)})
        EXPECT_TRUE(in(0, d.x(), d.y(), d.z())) << d.x() << " " << d.y() << " " << d.z();
    EXPECT_FALSE(in(0, 0, 10, 0));
    EXPECT_FALSE(in(0, -7.1, 0, 7.1));
}

TEST_F(GamePieceZonesTest, AModelWithoutAZoneKeepsTheEarlierDescriptionAndLogsFoundPoints)
{
    addZone(1, 1.0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}});
    TestLogCapture log(u"GameKit");
    zones.build(&nodes, 4660, 18);
    EXPECT_TRUE(log.has(u"4660 GamePiece id 18 Found zone 1 height point is x=0.000000, y=1.000000, z=0.000000\n", 4));
    EXPECT_TRUE(log.has(u"4660 GamePiece id 18 found zone 1 poly point 2 is x=0.000000, y=0.000000, z=1.000000\n", 4));
    MapNodes none;
    zones.build(&none, 4660, 18);
    ASSERT_NE(zones.desc(0), nullptr);
    EXPECT_EQ(zones.desc(0)->pointCount, 3u);
}

}  // namespace
