// What piece controllers drive on a real piece: hotspots and anchors from its model's nodes, the
// pose source it follows, its owner, whether it is held, and its dynamic surface.
#include "GamePieceFixture.h"

#include "GameKit/PixGamePieceControl.h"

#include <cmath>
#include <string>

namespace {

// A provider that answers a fixed pose, or none.
class FixedProvider final : public PixGamePiecePositionProvider
{
public:
    int computePosOri(s64 time, Triple* p, Triple* v, FastOri* o, Triple* s) override
    {
        asked = time;
        if (!has)
            return 1;
        if (p)
            *p = position;
        if (v)
            *v = Triple(0, 0, 1);
        if (o)
            *o = orientation;
        if (s)
            *s = Triple(0, 0, 0);
        return 0;
    }
    bool has = true;
    s64 asked = -1;
    Triple position{3, 4, 5};
    FastOri orientation = Heading(180);
};

class GamePieceControllersTest : public GamePieceFixture
{
protected:
    GamePieceControllersTest()
    {
        nodes.add(u"h_hand_female", Triple(0, 1, 0), 90);
        nodes.add(u"h_hand", Triple(0, 2, 0));
        nodes.add(u"RaceStart1", Triple(1, 0, 2), 0);
    }
    // The armchair at (10, 0, 0) turned by heading 180, its model loaded when asked.
    void armchair(bool loaded = true)
    {
        make(u"armchair");
        piece->notifyScriptLoaded();
        piece->setPosOri(Triple(10, 0, 0), Heading(180));
        if (loaded)
            piece->onModelLoaded(&nodes);
    }

    MapNodes nodes;
};

TEST_F(GamePieceControllersTest, HotspotsAreTheModelsNodesInModelSpace)
{
    armchair(false);
    Triple offset(9, 9, 9);
    FastOri orientation;
    EXPECT_FALSE(piece->hotspot(u"h_hand", &offset, &orientation)) << "no model loaded yet";
    EXPECT_EQ(offset.x(), 9) << "nothing written";
    piece->onModelLoaded(&nodes);
    struct Case
    {
        const WChar* name;
        bool found;
        double y;
        double heading;
    } cases[] = {
        {u"h_hand_female", true, 1, 90},
        {u"h_hand", true, 2, 0},
        {u"h_Default", false, 0, 0},
        {u"h_", false, 0, 0},
        {u"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Case& c : cases) {
        offset = Triple(9, 9, 9);
        orientation.setIdentity();
        ASSERT_EQ(piece->hotspot(c.name, &offset, &orientation), c.found);
        if (!c.found)
            continue;
        // Model space: the piece's own pose (10, 0, 0) and heading 180 play no part.
        EXPECT_EQ(offset.x(), 0);
        EXPECT_EQ(offset.y(), c.y);
        double h, p, r;
        orientation.hpr(&h, &p, &r);
        EXPECT_NEAR(h, c.heading, 1e-4);
    }
}

TEST_F(GamePieceControllersTest, AnAnchorIsANodeAtThePoseThePieceShows)
{
    armchair();
    Triple position(0, 0, 0);
    FastOri orientation;
    ASSERT_EQ(piece->anchorPosOri(u"RaceStart1", &position, &orientation), 0);
    // Heading 180 turns (1, 0, 2) into (-1, 0, -2); plus (10, 0, 0).
    EXPECT_NEAR(position.x(), 9, 1e-6);
    EXPECT_NEAR(position.y(), 0, 1e-6);
    EXPECT_NEAR(position.z(), -2, 1e-6);
    EXPECT_EQ(piece->anchorPosOri(u"RaceStart1", nullptr, nullptr), 0);
    EXPECT_EQ(piece->anchorPosOri(u"RaceStart2", &position, &orientation), 1);
    // Under an override pose the anchor moves with the piece shown.
    piece->setOverridePosOri(Triple(0, 0, 0), Heading(0));
    ASSERT_EQ(piece->anchorPosOri(u"RaceStart1", &position, &orientation), 0);
    EXPECT_NEAR(position.x(), 1, 1e-6);
    EXPECT_NEAR(position.z(), 2, 1e-6);
    // Without model, none.
    piece->deleteMe();
    make(u"plain");
    EXPECT_EQ(piece->anchorPosOri(u"RaceStart1", &position, &orientation), 1);
}

TEST_F(GamePieceControllersTest, APositionProviderBecomesTheObstaclettesMotionSource)
{
    armchair();
    FixedProvider provider;
    host.journal.clear();
    piece->setPositionProvider(&provider);
    EXPECT_EQ(host.journal, std::vector<std::string>{"source"});
    EXPECT_TRUE(piece->colliderHasMotionSource());
    PixPoseSource* source = host.obstaclette.source;
    ASSERT_NE(source, nullptr);
    const Triple at = source->positionAt(123);
    EXPECT_EQ(provider.asked, 123);
    EXPECT_EQ(at.x(), 3);
    EXPECT_EQ(at.z(), 5);
    EXPECT_EQ(source->velocityAt(123).z(), 1);
    EXPECT_EQ(source->orientationAt(123).w, provider.orientation.w);
    // A provider without a pose leaves the piece at its own.
    provider.has = false;
    EXPECT_EQ(source->positionAt(124).x(), 10);
    EXPECT_EQ(source->velocityAt(124).z(), 0);
    EXPECT_EQ(source->orientationAt(124).w, Heading(180).w);
    // Cleared, the piece is at its own placement again.
    piece->setPositionProvider(nullptr);
    EXPECT_EQ(host.obstaclette.source, nullptr);
    EXPECT_EQ(piece->positionProvider(), nullptr);
    EXPECT_FALSE(piece->colliderHasMotionSource());
    // Placing the piece drops the provider before the obstaclette moves.
    piece->setPositionProvider(&provider);
    host.journal.clear();
    piece->setPosOri(Triple(1, 2, 3), Heading(0));
    EXPECT_EQ(host.journal, (std::vector<std::string>{"no source", "position 1,2,3"}));
    EXPECT_EQ(piece->positionProvider(), nullptr);
}

TEST_F(GamePieceControllersTest, APieceMadeLaterFollowsTheProviderItWasGiven)
{
    make(u"armchair");
    FixedProvider provider;
    piece->setPositionProvider(&provider);
    EXPECT_EQ(host.obstaclette.source, nullptr) << "no obstaclette yet";
    piece->notifyScriptLoaded();
    ASSERT_NE(host.obstaclette.source, nullptr);
    EXPECT_EQ(host.obstaclette.source->positionAt(1).y(), 4);
}

TEST_F(GamePieceControllersTest, HeldWhileSuspendedAndOwnedByTheController)
{
    armchair();
    EXPECT_FALSE(piece->isHeld());
    piece->setSuspended(true);
    EXPECT_TRUE(piece->isHeld());
    piece->setSuspended(false);
    EXPECT_FALSE(piece->isHeld());
    piece->setOwnerPoid(77);
    EXPECT_EQ(piece->ownerPoid(), 77u);
    EXPECT_EQ(piece->experience(), nullptr) << "the armchair hosts no experience";
}

}  // namespace
