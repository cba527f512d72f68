// Where a piece may be placed by hand: its obstaclette's sink test and the fit of its box in the
// kit's activity zone, and where a piece come to rest is reported.
#include "GamePieceFixture.h"
#include "ZoneApi/PixActivityZone.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A zone that checks placed objects through a query that records what it is asked.
class CheckingZone final : public PixActivityZone, public PixZoneQuery
{
public:
    u64 doid() override { return 5000; }
    u64 ownerDoid() override { return 77; }
    bool canManipulate(u64) override { return true; }
    int name(WChar* buffer, u32 size) override
    {
        if (size)
            buffer[0] = 0;
        return 0;
    }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return true; }
    PixZoneQuery* zoneQuery() override { return checks ? this : nullptr; }

    bool widensBoxesByExtents() override { return widens; }
    bool fitsBox(bool widened, const Triple& minimum, const Triple& maximum, const Triple& position,
                 const FastOri& orientation, double tolerance) override
    {
        fits.push_back({widened, minimum, maximum, position, orientation, tolerance});
        return fitAnswer;
    }
    void adjustSinkPosition(Triple* position) override { position->add(offset); }

    struct Fit
    {
        bool widened;
        Triple minimum, maximum, position;
        FastOri orientation;
        double tolerance;
    };
    bool checks = true, widens = false, fitAnswer = true;
    Triple offset{0, 0, 0};
    std::vector<Fit> fits;
};

void ExpectTriple(const Triple& actual, double x, double y, double z, const char* what)
{
    EXPECT_DOUBLE_EQ(actual.x(), x) << what;
    EXPECT_DOUBLE_EQ(actual.y(), y) << what;
    EXPECT_DOUBLE_EQ(actual.z(), z) << what;
}

class GamePiecePlacementTest : public GamePieceFixture
{
protected:
    // A configured piece of that class whose obstaclette's box runs from (-1, 0, -2) to (1, 3, 2).
    GamePiece1* placed(const WChar* pieceClass)
    {
        make(pieceClass);
        piece->notifyScriptLoaded();
        host.obstaclette.box.set(Triple(-1, 0, -2), Triple(1, 3, 2));
        return piece;
    }
    PixGamePiece* face() { return piece; }

    CheckingZone zone;
    const Triple at{4, 0.5, 6};
    const FastOri facing = Heading(30);
};

}  // namespace

TEST_F(GamePiecePlacementTest, WithoutObstacletteOrConfigurationNoPoseIsValid)
{
    kit.zone = &zone;
    // The host has no obstaclette to give.
    host.full = true;
    placed(u"goal");
    ASSERT_EQ(piece->obstaclette(), nullptr);
    EXPECT_FALSE(face()->checkPlacement(at, facing, 7));
    EXPECT_FALSE(face()->checkFootprint(at, facing, 7));
    double smaller = -1, larger = -1;
    EXPECT_FALSE(face()->obstacletteExtents(7, &smaller, &larger));
    EXPECT_EQ(smaller, -1);
    piece->deleteMe();
    // A piece mod never counts as configured, though it has its obstaclette.
    host.full = false;
    kit.layoutClassOfBase = u"";
    placed(u"red");
    ASSERT_NE(piece->obstaclette(), nullptr);
    ASSERT_FALSE(piece->isConfigured());
    EXPECT_FALSE(face()->checkPlacement(at, facing, 7));
    EXPECT_FALSE(face()->checkFootprint(at, facing, 7));
    EXPECT_TRUE(zone.fits.empty());
    EXPECT_TRUE(host.obstaclette.sinkTests.empty());
}

TEST_F(GamePiecePlacementTest, TheSinkTestDecidesWhereNoZoneChecks)
{
    placed(u"goal");
    // No activity zone: any pose the sink test accepts.
    EXPECT_TRUE(face()->checkFootprint(at, facing, 7));
    EXPECT_TRUE(face()->checkPlacement(at, facing, 7));
    ASSERT_EQ(host.obstaclette.sinkTests.size(), 1u);
    EXPECT_EQ(host.obstaclette.sinkTests[0].first, 5u) << "with the class's sinkToGround flags";
    ExpectTriple(host.obstaclette.sinkTests[0].second, 4, 0.5, 6, "at the pose asked");
    host.obstaclette.sinkAnswer = false;
    EXPECT_FALSE(face()->checkPlacement(at, facing, 7));
    EXPECT_TRUE(face()->checkFootprint(at, facing, 7)) << "the footprint alone takes no sink test";
    // A zone without a query checks nothing either.
    host.obstaclette.sinkAnswer = true;
    zone.checks = false;
    kit.zone = &zone;
    EXPECT_TRUE(face()->checkPlacement(at, facing, 7));
    EXPECT_TRUE(face()->checkFootprint(at, facing, 7));
    EXPECT_TRUE(zone.fits.empty());
}

TEST_F(GamePiecePlacementTest, TheBoxIsFittedAtThePoseWithinATenthOfAMetre)
{
    kit.zone = &zone;
    placed(u"goal");
    for (bool fit : {true, false}) {
        zone.fits.clear();
        zone.fitAnswer = fit;
        EXPECT_EQ(face()->checkFootprint(at, facing, 7), fit);
        EXPECT_EQ(face()->checkPlacement(at, facing, 7), fit);
        ASSERT_EQ(zone.fits.size(), 2u);
        for (const CheckingZone::Fit& f : zone.fits) {
            EXPECT_FALSE(f.widened);
            ExpectTriple(f.minimum, -1, 0, -2, "the obstaclette's box");
            ExpectTriple(f.maximum, 1, 3, 2, "the obstaclette's box");
            ExpectTriple(f.position, 4, 0.5, 6, "at the pose asked");
            EXPECT_EQ(f.orientation.y, facing.y);
            EXPECT_EQ(f.orientation.w, facing.w);
            EXPECT_EQ(f.tolerance, 0.1);
        }
    }
    // The sink test comes first: a refused one asks the zone nothing.
    zone.fits.clear();
    host.obstaclette.sinkAnswer = false;
    EXPECT_FALSE(face()->checkPlacement(at, facing, 7));
    EXPECT_TRUE(zone.fits.empty());
}

TEST_F(GamePiecePlacementTest, AZoneThatAsksWidensTheLevelSidesByTheExtentBuffers)
{
    kit.zone = &zone;
    zone.widens = true;
    // Without an experience the buffers are 0: widened, the same box.
    placed(u"goal");
    EXPECT_TRUE(face()->checkFootprint(at, facing, 7));
    ASSERT_EQ(zone.fits.size(), 1u);
    EXPECT_TRUE(zone.fits[0].widened);
    ExpectTriple(zone.fits[0].minimum, -1, 0, -2, "buffers 0");
    ExpectTriple(zone.fits[0].maximum, 1, 3, 2, "buffers 0");
    piece->deleteMe();
    // A seat: x by the default 1.8 on both sides, z by the 2.5 the environment gives; y unchanged.
    script.environment()->setDoubleVariable(StringId(u"extentBuffZ"), 2.5);
    placed(u"seat");
    zone.fits.clear();
    EXPECT_TRUE(face()->checkFootprint(at, facing, 7));
    ASSERT_EQ(zone.fits.size(), 1u);
    ExpectTriple(zone.fits[0].minimum, -2.8, 0, -4.5, "widened");
    ExpectTriple(zone.fits[0].maximum, 2.8, 3, 4.5, "widened");
    // A zone that does not ask fits the bare box.
    zone.widens = false;
    zone.fits.clear();
    EXPECT_TRUE(face()->checkFootprint(at, facing, 7));
    ASSERT_EQ(zone.fits.size(), 1u);
    EXPECT_FALSE(zone.fits[0].widened);
    ExpectTriple(zone.fits[0].minimum, -1, 0, -2, "not widened");
}

TEST_F(GamePiecePlacementTest, LevelExtentsAreTheBoxsWidthAndDepth)
{
    placed(u"goal");
    struct Case
    {
        Triple minimum, maximum;
        double smaller, larger;
    };
    for (const Case& c : {Case{{-1, 0, -2}, {1, 3, 2}, 2, 4}, Case{{0, -5, 0}, {3.5, 5, 0.5}, 0.5, 3.5},
                          Case{{1, 1, 1}, {1, 1, 1}, 0, 0}}) {
        host.obstaclette.box.set(c.minimum, c.maximum);
        double smaller = -1, larger = -1;
        ASSERT_TRUE(face()->obstacletteExtents(7, &smaller, &larger));
        EXPECT_EQ(smaller, c.smaller);
        EXPECT_EQ(larger, c.larger);
    }
    // An obstaclette without bounds reports none.
    host.obstaclette.box.clear();
    double smaller = -1, larger = -1;
    EXPECT_FALSE(face()->obstacletteExtents(7, &smaller, &larger));
    EXPECT_EQ(larger, -1);
}

TEST_F(GamePiecePlacementTest, ARestMovesByTheOffsetOfAZoneThatChecks)
{
    placed(u"goal");
    GamePieceSinkResult rest;
    rest.position = Triple(10, -0.5, 3);
    // No zone: the rest as reported.
    face()->onSunk(rest);
    // A checking zone with an offset: moved by it, for the kit and for the piece's record.
    kit.zone = &zone;
    zone.offset = Triple(0, 0.25, -1);
    face()->onSunk(rest);
    // A zone without a query: as reported.
    zone.checks = false;
    face()->onSunk(rest);
    ASSERT_EQ(kit.rehashes.size(), 3u);
    ExpectTriple(kit.rehashes[0].second.position, 10, -0.5, 3, "no zone");
    ExpectTriple(kit.rehashes[1].second.position, 10, -0.25, 2, "moved by the offset");
    ExpectTriple(kit.rehashes[2].second.position, 10, -0.5, 3, "no query");
    zone.checks = true;
    face()->onSunk(rest);
    GamePieceSinkResult last;
    ASSERT_TRUE(piece->lastSink(&last));
    ExpectTriple(last.position, 10, -0.25, 2, "the piece keeps the moved rest");
}
