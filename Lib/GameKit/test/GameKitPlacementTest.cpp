// Placement asked of the source of truth: the piece shown in front of its placer on the placer's
// clone, committed, cancelled or carried, from the clone's place events to both copies; the
// placement helper's keypad nudges, its link to the placer's skeleton and the chat balloons' notice.
#include "GameKitRequestsFixture.h"

#include "GameKit/MagicPlacementHelper.h"
#include "Gui/UiEventBuilder.h"
#include "HostApi/PixAvatarViewControls.h"
#include "RecordingChatBalloons.h"
#include "RecordingWobUiEvents.h"
#include "Ui/UiKeyCode.h"
#include "Roviv/RovivSingleBall.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr u64 kOther = 43;
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// A camera whose pitch against its avatar is scripted (NaN: unreadable).
class PitchedCamera final : public PixAvatarViewControls
{
public:
    void setAvatarView(u32) override {}
    u32 avatarView() override { return AvatarViewStandard; }
    void setAvatarViewObject(PixAvatarViewObject*) override {}
    bool cameraFollows() override { return true; }
    bool relativeCameraPitch(double* degrees) override
    {
        if (std::isnan(pitch))
            return false;
        *degrees = pitch;
        return true;
    }
    double pitch = kNone;
};

// A round world: up points away from the origin.
class PlanetCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple& position, s64) override
    {
        *out = position;
        out->normalize();
        return out;
    }
};

class GameKitPlacementTest : public GameKitDropRequestsTest
{
protected:
    void SetUp() override
    {
        GameKitDropRequestsTest::SetUp();
        kits.sob.positions[kPilot] = Triple(14, 0, 23);
        kits.clone.positions[kPilot] = Triple(14, 0, 23);
        kits.clone.pilotIn = true;
        SetDataWarehouseFactSender(kits.sob.env, &facts);
    }
    void TearDown() override
    {
        SetDataWarehouseFactSender(kits.sob.env, nullptr);
        GameKitDropRequestsTest::TearDown();
    }
    // World steps with the services' answers between them; the placement states as they change.
    void runPlace(int n)
    {
        for (int i = 0; i < n; ++i) {
            steps(1);
            local.settle();
            const u32 s = sob()->placeState();
            if (placeStates.empty() || placeStates.back() != s)
                placeStates.push_back(s);
        }
    }
    // The clone's pilot starts a placement from the menu (kind 1) or drops without positioning (kind 2).
    void placeFromMenu(const WChar* pieceClass, u64 poid, u32 kind = 1)
    {
        ASSERT_TRUE(clone()->dropPieceCommon(Triple(14, 0, 23), 0.0, pieceClass, u"pieces/vase.zs", poid, false, kind,
                                             u"", false));
    }
    // A place event from the requester, as the source of truth hears it.
    void receivePlace(u64 requester, const WChar* pieceClass, u32 subcode)
    {
        GameKitFrameworkDeve e{};
        e.code = 22;
        e.place.pieceClassId = GameKitLeaky(pieceClass);
        e.place.pieceScriptId = GameKitLeaky(u"");  // a free piece: the kit's script
        e.place.subcode = subcode;
        u8 data[512] = {};
        const unsigned n = GameKitFrameworkDeveMarshal(e, data, sizeof data);
        ASSERT_GT(n, 0u);
        sob()->receiveDeve(requester, data, n);
    }
    // A vase of the pilot's item follows the pilot on its clone.
    void vaseFollowing()
    {
        scriptLoaded();
        placeFromMenu(u"vase", kItem);
        runPlace(200);
        ASSERT_EQ(sob()->placeState(), 6u);
        ASSERT_EQ(sob()->records().placement.component, 16u);
    }

    RecordingFacts facts;
    std::vector<u32> placeStates;
};

TEST_F(GameKitPlacementTest, APlacementFollowsThePlacerAndIsCommittedOnBothCopies)
{
    vaseFollowing();
    EXPECT_EQ(placeStates, (std::vector<u32>{1, 2, 3, 5, 6}));
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_EQ(QueryValue(pobman.calls[0].query, u"ownerdoid"), u"42");
    const GameKitPlacement& rec = sob()->records().placement;
    EXPECT_EQ(rec.placerDoid, kPilot);
    EXPECT_EQ(rec.piecePoid, kItem);
    EXPECT_EQ(rec.skip, 0u);
    EXPECT_EQ(clone()->records().placement.state, 6u) << "every copy hears the machine's state";
    ASSERT_EQ(piecesOf(sob(), u"vase"), 1u);
    ASSERT_EQ(piecesOf(clone(), u"vase"), 1u);
    // Pilot at (14, 0, 23) facing -z: one unit ahead and three up, the hidden start 20 below; kit at (10, 0, 20).
    const GamePieceStandardConfig& start = sob()->pieceRecords().pieces[0];
    EXPECT_NEAR(start.pos.localX, 4.0, 1e-2);
    EXPECT_NEAR(start.pos.localY, -17.0, 1e-2);
    EXPECT_NEAR(start.pos.localZ, 2.0, 1e-2);
    RecordingPiece* preview = PieceOf(clone(), 0);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->hasOverride) << "the placer's clone shows the piece in front of its pilot";
    EXPECT_NEAR(preview->overridePosition.y(), 3.0, 1e-6);
    EXPECT_NEAR(preview->overridePosition.z(), 22.0, 1e-6);
    bool told = false;
    for (const auto& call : message.calls)
        told = told || QueryValue(call.query, u"text").find(u"Started a Magic Drop") != std::u16string::npos;
    EXPECT_TRUE(told);

    placeFromMenu(u"vase", kItem, 2);  // the same class without positioning: commit
    runPlace(10);
    EXPECT_EQ(sob()->placeState(), 0u);
    EXPECT_EQ(sob()->records().placement.component, 255u);
    EXPECT_EQ(sob()->records().placement.placerDoid, 0u);
    const GamePieceStandardConfig& done = sob()->pieceRecords().pieces[0];
    EXPECT_NEAR(done.pos.localY, 3.01, 1e-2) << "raised 0.01 above the point";
    EXPECT_EQ(sob()->slotFlags(0) & 0x04, 0x04);
    EXPECT_EQ(piecesOf(clone(), u"vase"), 1u);
    EXPECT_FALSE(PieceOf(clone(), 0)->hasOverride);
    ASSERT_FALSE(facts.facts.empty());
    EXPECT_EQ(facts.facts.back().type, GameKitDropFact());
    EXPECT_NE(facts.facts.back().query.find(u"swapflag=0"), std::u16string::npos);
    EXPECT_EQ(Subtree(kItem).updates.back(), u"2 =4660") << "the committed item stays claimed by the kit";
}

TEST_F(GameKitPlacementTest, StartingAgainWhileFollowingCommitsAndStartsASecondPiece)
{
    vaseFollowing();
    placeFromMenu(u"vase", kItem);
    runPlace(200);
    EXPECT_EQ(sob()->slotFlags(0) & 0x04, 0x04) << "the first piece is committed";
    EXPECT_EQ(piecesOf(sob(), u"vase"), 2u);
    EXPECT_EQ(sob()->placeState(), 6u);
    EXPECT_EQ(sob()->records().placement.component, 17u);
}

TEST_F(GameKitPlacementTest, ADropOfAnotherClassCancelsTheCarriedPieceAndDropsTheNewOne)
{
    vaseFollowing();
    receivePlace(kPilot, u"stool", 1);
    runPlace(100);
    EXPECT_EQ(piecesOf(sob(), u"vase"), 0u) << "the carried vase is picked up";
    EXPECT_EQ(piecesOf(sob(), u"stool"), 1u) << "a drop without positioning commits once the piece exists";
    EXPECT_EQ(piecesOf(clone(), u"stool"), 1u);
    EXPECT_EQ(sob()->placeState(), 0u);
}

TEST_F(GameKitPlacementTest, PuttingDownWithoutAPieceOnlyResets)
{
    scriptLoaded();
    receivePlace(kPilot, u"vase", 3);
    runPlace(5);
    EXPECT_EQ(sob()->placeState(), 0u);
    EXPECT_EQ(sob()->records().placement.placerDoid, 0u);
    EXPECT_EQ(sob()->pieceCount(), 0u);
}

TEST_F(GameKitPlacementTest, PuttingTheCarriedPieceDownWritesItWhereTheEventSays)
{
    vaseFollowing();
    GameKitFrameworkDeve e{};
    e.code = 22;
    e.place.pieceClassId = GameKitLeaky(u"vase");
    e.place.pieceScriptId = GameKitLeaky(u"pieces/vase.zs");
    e.place.pos = GameKitWorldPos{16, 1, 25};
    e.place.heading = 90.0;
    e.place.subcode = 3;
    receive(e);
    runPlace(3);
    EXPECT_EQ(sob()->placeState(), 0u);
    const GamePieceStandardConfig& r = sob()->pieceRecords().pieces[0];
    EXPECT_NEAR(r.pos.localX, 6.0, 1e-2);
    EXPECT_NEAR(r.pos.localY, 1.0, 1e-2);
    EXPECT_NEAR(r.pos.localZ, 5.0, 1e-2);
    EXPECT_NEAR(r.heading, 90.0, 0.5);
    EXPECT_EQ(sob()->slotFlags(0) & 0x04, 0x04);
}

TEST_F(GameKitPlacementTest, RequestsThatMayNotPlaceAreAnswered)
{
    scriptLoaded();
    receivePlace(kOther, u"vase", 0);
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.texts.back(), "43 2 You cannot decorate here.");
    EXPECT_EQ(sob()->placeState(), 0u);

    zone.owner = kOther;  // the other user starts placing, then loses the right to the pilot
    receivePlace(kOther, u"vase", 0);
    EXPECT_EQ(sob()->placeState(), 1u);
    zone.owner = kPilot;
    receivePlace(kPilot, u"vase", 0);
    EXPECT_EQ(messages.texts.back(), "42 2 Someone else is currently placing an object.  Please wait until they finish.");
    EXPECT_EQ(sob()->records().placement.placerDoid, kOther);
    local.settle();
}

TEST_F(GameKitPlacementTest, AKitWithSixtyFourPiecesRefusesThePlacementPiece)
{
    scriptLoaded();
    for (u32 s = 0; s < 64; ++s)
        place(s, u"lamp", Triple(s, 0, 0));
    runPlace(3);
    ASSERT_EQ(sob()->pieceCount(), 64u);
    receivePlace(kPilot, u"vase", 0);
    runPlace(100);
    EXPECT_EQ(placeStates.back(), 0u);
    EXPECT_NE(std::find(placeStates.begin(), placeStates.end(), 5u), placeStates.end());
    EXPECT_EQ(sob()->pieceCount(), 64u);
    EXPECT_EQ(piecesOf(sob(), u"vase"), 0u);
}

TEST_F(GameKitPlacementTest, APlacerWhoMayNoLongerDecorateEndsThePlacement)
{
    vaseFollowing();
    zone.owner = kOther;
    runPlace(5);
    EXPECT_EQ(sob()->placeState(), 0u);
    EXPECT_EQ(piecesOf(sob(), u"vase"), 0u);
    EXPECT_EQ(piecesOf(clone(), u"vase"), 0u);
    EXPECT_EQ(sob()->records().placement.placerDoid, 0u);
}

TEST_F(GameKitPlacementTest, ThePlacerLeavingTheZoneEndsThePlacementAndOthersLeavingDoNot)
{
    vaseFollowing();
    sob()->participantExited(kOther);
    EXPECT_EQ(sob()->placeState(), 6u);
    sob()->participantExited(kPilot);
    EXPECT_EQ(sob()->placeState(), 0u);
    EXPECT_EQ(sob()->records().placement.placerDoid, 0u);
    runPlace(5);
    EXPECT_EQ(piecesOf(sob(), u"vase"), 0u);
    EXPECT_EQ(piecesOf(clone(), u"vase"), 0u);
}

TEST_F(GameKitPlacementTest, AnEnteringParticipantWhoMayDecorateIsToldSo)
{
    scriptLoaded();
    sob()->participantEntered(kOther);  // may not decorate here
    sob()->participantEntered(0);
    local.settle();
    EXPECT_TRUE(message.calls.empty());
    sob()->participantEntered(kPilot);
    local.settle();
    ASSERT_EQ(message.calls.size(), 1u);
    EXPECT_EQ(QueryValue(message.calls[0].query, u"doid"), u"42");
    EXPECT_NE(QueryValue(message.calls[0].query, u"text").find(u"Entered Zone You Can Decorate"), std::u16string::npos);
    clone()->participantEntered(kPilot);
    local.settle();
    EXPECT_EQ(message.calls.size(), 1u) << "only the source of truth answers participants";
}

TEST_F(GameKitPlacementTest, ThirtyPoseComputationsWithoutThePlacerCancel)
{
    vaseFollowing();
    kits.clone.pilotIn = false;
    Triple at;
    FastOri o;
    double heading = 0;
    EXPECT_TRUE(sob()->placementPose(kPilot, &at, &o, &heading)) << "found: the count starts again";
    EXPECT_NEAR(heading, 180.0, 1e-9);
    kits.sob.positions.clear();
    for (int i = 1; i < 30; ++i)
        sob()->placementPose(kPilot, &at, &o, &heading);
    EXPECT_EQ(sob()->placeState(), 6u) << "29 misses";
    sob()->placementPose(kPilot, &at, &o, &heading);
    EXPECT_EQ(sob()->placeState(), 0u);
    EXPECT_EQ(sob()->records().placement.component, 255u);
}

TEST_F(GameKitPlacementTest, APickUpTakesTheNearestPieceOfTheClassInFrontOfThePlacer)
{
    scriptLoaded();
    // Pilot at (14, 0, 23) facing -z; kit at (10, 0, 20).
    place(0, u"vase", Triple(4, 0, -1));     // 4 ahead
    place(1, u"vase", Triple(4, 0, 1));      // 2 ahead: taken
    place(2, u"vase", Triple(4, 0, 5));      // behind
    place(3, u"vase", Triple(10, 0, 2));     // 1 ahead, 6 aside
    place(4, u"lamp", Triple(4, 0, 2));      // another class, 1 ahead
    runPlace(3);
    clone()->requestMagicPickup(Triple(14, 0, 23), 0.0, u"vase", u"pieces/vase.zs", 0);
    runPlace(100);
    EXPECT_EQ(sob()->records().placement.placerDoid, kPilot);
    EXPECT_EQ(sob()->placeState(), 6u) << "the picked-up vase now follows the placer";
    EXPECT_EQ(sob()->records().placement.component, 17u) << "slot 1 emptied by the pick-up, refilled by the placement";
    for (u32 s : {0u, 2u, 3u})
        EXPECT_EQ(ClassOf(sob(), s), u"vase") << "slot " << s << " is left alone";
    EXPECT_NEAR(sob()->pieceRecords().pieces[0].pos.localZ, -1.0, 1e-2);

    receivePlace(kPilot, u"rug", 2);
    runPlace(2);
    EXPECT_EQ(sob()->placeState(), 0u) << "a pick-up while placing cancels";
    receivePlace(kPilot, u"rug", 2);
    EXPECT_EQ(messages.texts.back(), "42 2 No items of that type found in front of you.");
}

// The pose in front of the placer, pilot facing -z with no compass (up is y): the reach, the
// floor of the zone less 0.5, the camera pitch rule and the checks of the piece.
TEST_F(GameKitPlacementTest, ThePoseInFrontOfThePlacerFollowsReachFloorPitchAndChecks)
{
    struct Case
    {
        const char* name;
        double pilotY;
        double floor;  // the zone's floor height; NaN: none
        double pitch;  // the camera's pitch; NaN: unreadable
        double extents[2];
        bool modelReady, placementFits, footprintFits;
        int zoneType;
        Triple expected;
        bool valid;
        bool labMessage;
    };
    const double tan30 = 0.57735026918962576, tan60 = 1.7320508075688772;
    const Case cases[] = {
        {"no floor: one ahead, three up", 0, kNone, kNone, {-1, -1}, true, true, true, 0, {14, 3, 22}, true, false},
        {"extents 0.6 and 0.4 reach 1.6", 0, kNone, kNone, {0.6, 0.4}, true, true, true, 0, {14, 3, 21.4}, true, false},
        {"a floor of 2 puts it at 1.5", 0, 2, kNone, {-1, -1}, true, true, true, 0, {14, 1.5, 22}, true, false},
        {"pitch -30 lowers the floor", 0, 2, -30, {-1, -1}, true, true, true, 0, {14, 1 - tan30, 22}, true, false},
        {"pitch -80 counts as -60", 0, 2, -80, {-1, -1}, true, true, true, 0, {14, 1 - tan60, 22}, true, false},
        {"never more than 1 below", 0, 2, -80, {0.4, 0.6}, true, true, true, 0, {14, -1, 21.4}, true, false},
        {"pitch 60 is past 55: no rule", 0, 2, 60, {-1, -1}, true, true, true, 0, {14, 1.5, 22}, true, false},
        {"pitch 55 still counts", 0, 4, 55, {-1, -1}, true, true, true, 0, {14, 2.4281480067421144, 22}, true, false},
        {"the rule starts at the pilot", 10, 2, -30, {-1, -1}, true, true, true, 0, {14, 1.5, 22}, true, false},
        {"model not ready: invalid", 0, kNone, kNone, {0.4, 0.6}, false, true, true, 0, {14, 3, 22}, false, false},
        {"footprint refused: invalid", 0, kNone, kNone, {-1, -1}, true, true, false, 0, {14, 3, 22}, false, false},
        {"refused outside a lab zone", 0, kNone, kNone, {-1, -1}, true, false, true, 0, {14, -1, 22}, false, false},
        {"lab zone, root inside", 5, kNone, kNone, {-1, -1}, true, false, true, 15, {14, 4, 22}, true, false},
        {"lab zone, root outside", 0, kNone, kNone, {-1, -1}, true, false, true, 15, {14, -1, 22}, false, true},
    };
    vaseFollowing();
    PitchedCamera camera;
    kits.sob.faces[{kPilot, u"PixAvatarViewControls"}] = static_cast<PixAvatarViewControls*>(&camera);
    RecordingPiece* piece = PieceOf(sob(), 0);
    ASSERT_NE(piece, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kits.sob.positions[kPilot] = Triple(14, c.pilotY, 23);
        zone.hasFloor = !std::isnan(c.floor);
        zone.floor = c.floor;
        zone.type = c.zoneType;
        camera.pitch = c.pitch;
        piece->extents[0] = c.extents[0];
        piece->extents[1] = c.extents[1];
        piece->modelReady = c.modelReady;
        piece->placementFits = c.placementFits;
        piece->footprintFits = c.footprintFits;
        const size_t told = messages.texts.size();
        Triple at;
        FastOri o;
        double heading = 0;
        EXPECT_EQ(sob()->placementPose(kPilot, &at, &o, &heading), c.valid);
        EXPECT_NEAR(at.x(), c.expected.x(), 1e-5);
        EXPECT_NEAR(at.y(), c.expected.y(), 1e-5);
        EXPECT_NEAR(at.z(), c.expected.z(), 1e-5);
        EXPECT_NEAR(heading, 180.0, 1e-9) << "near the origin the piece faces +z";
        ASSERT_EQ(messages.texts.size(), told + (c.labMessage ? 1 : 0));
        if (c.labMessage) {
            EXPECT_EQ(messages.texts.back(), "42 2 The root node of the object must be within your Lab Zone.");
        }
    }
}

// Far from the origin the piece turns to face the placer in the compass's frame, and the floor is
// a height along the compass's vertical.
TEST_F(GameKitPlacementTest, FarFromTheOriginThePoseTurnsInTheCompassFrame)
{
    vaseFollowing();
    PlanetCompass compass;
    kits.sob.env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
    // At (6000000, 0, 0) up is +x; the frame's right is -z and its back -y, so its front is +y.
    const Triple p(6000000, 0, 0);
    FastOri frame;
    frame.setRightUpBackward(Triple(0, 0, -1), Triple(1, 0, 0), Triple(0, -1, 0));
    kits.sob.positions[kPilot] = p;
    struct Case
    {
        const char* name;
        double pilotHeading;  // in the frame
        double floor;
        Triple expected;
        double heading;
        Triple pieceFront;
    };
    const Case cases[] = {
        // Three up and one along the front (+y); the piece faces back to the pilot (-y).
        {"facing the frame's front", 0, kNone, {6000003, 1, 0}, 180, {0, -1, 0}},
        // Turned 90 left the pilot faces +z: the piece one ahead at z 1 faces -z, heading -90.
        {"turned a quarter left", 90, kNone, {6000003, 0, 1}, -90, {0, 0, -1}},
        // A floor 1.5 above the pilot's height less 0.5: one unit up the vertical.
        {"on the floor", 0, 6000001.5, {6000001, 1, 0}, 180, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FastOri yaw = FastOri::identity();
        yaw.setHpr(c.pilotHeading, 0, 0);
        FastOri o;
        FastOri::apply(yaw, frame, &o);
        kits.sob.orientations[kPilot] = o;
        zone.hasFloor = !std::isnan(c.floor);
        zone.floor = c.floor;
        Triple at;
        FastOri facing;
        double heading = 0;
        EXPECT_TRUE(sob()->placementPose(kPilot, &at, &facing, &heading));
        EXPECT_NEAR(at.x(), c.expected.x(), 1e-3);
        EXPECT_NEAR(at.y(), c.expected.y(), 1e-3);
        EXPECT_NEAR(at.z(), c.expected.z(), 1e-3);
        EXPECT_NEAR(std::remainder(heading - c.heading, 360.0), 0.0, 1e-3) << heading;
        Triple front;
        FastOri::apply(Triple(0, 0, -1), facing, &front);
        EXPECT_NEAR(front.x(), c.pieceFront.x(), 1e-5);
        EXPECT_NEAR(front.y(), c.pieceFront.y(), 1e-5);
        EXPECT_NEAR(front.z(), c.pieceFront.z(), 1e-5);
    }
    kits.sob.env->setVariable(RovivCompassEnvName, nullptr);
}

// A fudged place event moves the committed piece by its offset, turned by the placer, and leaves it
// where it is put (no lift, no sinking); the clone, without a placement helper, shows no offset.
TEST_F(GameKitPlacementTest, AFudgedCommitTakesTheEventsOffsetOnTheSourceOfTruthOnly)
{
    vaseFollowing();
    FastOri quarter = FastOri::identity();
    quarter.setHpr(90, 0, 0);
    kits.sob.orientations[kPilot] = quarter;
    kits.clone.orientations[kPilot] = quarter;
    Triple at;
    FastOri o;
    double heading = 0;
    ASSERT_TRUE(clone()->placementPose(kPilot, &at, &o, &heading));
    // Facing -x: one ahead and three up of (14, 0, 23).
    EXPECT_NEAR(at.x(), 13, 1e-5);
    EXPECT_NEAR(at.y(), 3, 1e-5);
    EXPECT_NEAR(at.z(), 23, 1e-5);

    GameKitFrameworkDeve e{};
    e.code = 22;
    e.place.pieceClassId = GameKitLeaky(u"vase");
    e.place.pieceScriptId = GameKitLeaky(u"pieces/vase.zs");
    e.place.piecePoid = kItem;
    e.place.isFudged = 1;
    e.place.fudgePos = GameKitWorldPos{0.5, 0, -2};  // turned a quarter: (-2, 0, -0.5)
    e.place.subcode = 1;
    u8 data[512] = {};
    const unsigned n = GameKitFrameworkDeveMarshal(e, data, sizeof data);
    ASSERT_GT(n, 0u);
    RecordingPiece* piece = PieceOf(sob(), 0);
    ASSERT_NE(piece, nullptr);
    piece->calls.clear();
    sob()->receiveDeve(kPilot, data, n);
    runPlace(10);
    ASSERT_EQ(sob()->placeState(), 0u);
    const GamePieceStandardConfig& done = sob()->pieceRecords().pieces[0];
    // (13, 3, 23) + (-2, 0, -0.5) in the kit's frame at (10, 0, 20).
    EXPECT_NEAR(done.pos.localX, 1.0, 1e-2);
    EXPECT_NEAR(done.pos.localY, 3.0, 1e-2) << "no lift";
    EXPECT_NEAR(done.pos.localZ, 2.5, 1e-2);
    EXPECT_NE(std::find(piece->calls.begin(), piece->calls.end(), "applySinkToGround 1"), piece->calls.end())
        << "kept where it was put";
}

// The commit puts the piece 0.01 above the ground point the host finds below the pose.
TEST_F(GameKitPlacementTest, TheCommitStandsOnTheHostsGroundPoint)
{
    vaseFollowing();
    kits.sob.hasGround = true;
    kits.sob.groundHeight = 0.5;
    placeFromMenu(u"vase", kItem, 2);
    runPlace(10);
    ASSERT_EQ(sob()->placeState(), 0u);
    const GamePieceStandardConfig& done = sob()->pieceRecords().pieces[0];
    EXPECT_NEAR(done.pos.localY, 0.51, 1e-2) << "ground 0.5, raised 0.01; kit at height 0";
    EXPECT_NEAR(done.pos.localX, 4.0, 1e-2);
    EXPECT_NEAR(done.pos.localZ, 2.0, 1e-2);
}

// A placer's skeleton whose third channel is a real slave template; it keeps the details each
// request was given.
class LinkSkeleton final : public PixAnimatableSkeleton
{
public:
    PixDinSlaveTemplate* channelTemplate(u32 channel, u32) override
    {
        return channel == DinChannelThird ? &face_ : nullptr;
    }
    void setRequestDetails(u32 channel, u32, DinSlaveRequest* request, PixDinDetailsLookup* lookup) override
    {
        if (channel == DinChannelThird)
            details[request] = lookup;
    }
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }

    DinSlaveTemplateHelper helper;
    std::map<DinSlaveRequest*, PixDinDetailsLookup*> details;

private:
    DinSlaveTemplateFace face_{helper};
};

class GameKitMagicPlacementTest : public GameKitPlacementTest
{
protected:
    void SetUp() override
    {
        GameKitPlacementTest::SetUp();
        skeleton.helper.setClock(&kits.loop.clock());
        kits.clone.faces[{kPilot, u"PixAnimatableSkeleton"}] = static_cast<PixAnimatableSkeleton*>(&skeleton);
        kits.clone.faces[{kPilot, u"PixWobUiEventManager"}] = static_cast<PixWobUiEventManager*>(&keys);
        kits.clone.env->setVariable(AccChatBalloonsEnvName, static_cast<PixAccChatBalloons*>(&balloons), true);
    }
    void TearDown() override
    {
        // The helper lets go of the skeleton before the skeleton goes.
        clone()->setRunMode(RunModeFrozen);
        kits.clone.faces.clear();
        kits.clone.env->setVariable(AccChatBalloonsEnvName, nullptr, true);
        clone()->setRunMode(RunModeOperating);
        GameKitPlacementTest::TearDown();
    }
    // A key of the placer's keyboard, as the UI event manager delivers it to the registered table.
    void key(int code, bool down)
    {
        ASSERT_EQ(keys.tables.size(), 1u);
        UiEvent e = UiEventBuilder::key(code, down);
        keys.tables.begin()->second->source->uiEventSink()->onUiEvent(e);
    }
    // The helper's live request on the skeleton's third channel, or null.
    DinSlaveRequest* link() { return skeleton.helper.liveRequestCount() == 1 ? skeleton.helper.nthRequest(0) : nullptr; }

    LinkSkeleton skeleton;
    RecordingWobUiEventManager keys;
    RecordingChatBalloons balloons;
};

TEST_F(GameKitMagicPlacementTest, ThePlacersHelperTakesTheKeypadLinksTheSkeletonAndNudgesThePreview)
{
    vaseFollowing();
    MagicPlacementHelper* helper = clone()->magicPlacementHelper();
    ASSERT_NE(helper, nullptr) << "made on the placer's clone";
    EXPECT_EQ(sob()->magicPlacementHelper(), nullptr);
    EXPECT_EQ(helper->placer(), kPilot);
    EXPECT_EQ(helper->piece(), 16u);
    // Thirteen keys, each down then up, in the table's order.
    ASSERT_EQ(keys.registered.size(), 1u);
    const WobUiKeyTable& table = *keys.tables.begin()->second;
    ASSERT_EQ(table.count, 26);
    const s32 order[] = {0x6B, 0x6D, 0x60, 0x6E, 0x65, 0x68, 0x62, 0x66, 0x64, 0x69, 0x63, 0x61, 0x67};
    for (int i = 0; i < 26; ++i) {
        const WobUiBinding& b = table.bindings[i];
        EXPECT_EQ((std::vector<s32>{b.eventType, b.category, b.category2, b.level, b.keyCode, b.granted}),
                  (std::vector<s32>{i % 2 == 0 ? 1 : 2, 0x20, 0x20, 2, order[i / 2], 0}))
            << i;
    }

    // Within 32 host steps the helper links itself to the placer's third channel.
    runPlace(33);
    DinSlaveRequest* request = link();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->desc().master, static_cast<PixDinMaster*>(helper));
    EXPECT_EQ(request->desc().cookie, MagicPlacementLinkId);
    EXPECT_EQ(request->desc().end, 0u);
    PixDinDetailsLookup* lookup = skeleton.details[request];
    ASSERT_NE(lookup, nullptr);
    PixDinDetails* details = lookup->detailsAt(0);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->detailsQueryInterface(InterfaceStringId<PixDinMaster>(), 0), static_cast<PixDinMaster*>(helper));
    EXPECT_EQ(details->detailsQueryInterface(InterfaceStringId<PixDinMaster>(), 1), nullptr);

    // Numpad 8 held for 100 steps: z by -(1.01^101 - 1.01), the preview with it, facing -z.
    balloons.typingSuppressed.clear();
    key(UiKeyCodeNumPad8, true);
    ASSERT_FALSE(balloons.typingSuppressed.empty());
    EXPECT_TRUE(balloons.typingSuppressed.front()) << "told first on a key down";
    runPlace(100);
    key(UiKeyCodeNumPad8, false);
    EXPECT_NEAR(helper->fudgeOffset().z(), -1.72186, 1e-4);
    EXPECT_TRUE(helper->isFudged());
    runPlace(1);
    EXPECT_FALSE(balloons.typingSuppressed.back()) << "no key held";
    RecordingPiece* preview = PieceOf(clone(), 0);
    ASSERT_NE(preview, nullptr);
    EXPECT_NEAR(preview->overridePosition.z(), 22.0 - 1.72186, 1e-4);
    EXPECT_NEAR(preview->overridePosition.y(), 3.0, 1e-6);

    // Drop Current carries the nudges to the source of truth.
    kits.clone.events.records.clear();
    placeFromMenu(u"vase", kItem, 2);
    const GameKitPlace& sent = clone()->lastSentPlaceEvent().place;
    EXPECT_EQ(sent.subcode, 1u);
    EXPECT_EQ(sent.isFudged, 1u);
    EXPECT_NEAR(sent.fudgePos.zPos, -1.72186, 1e-4);
    EXPECT_NEAR(sent.fudgePos.xPos, 0.0, 1e-12);
    runPlace(10);
    EXPECT_EQ(sob()->placeState(), 0u);
    EXPECT_NEAR(sob()->pieceRecords().pieces[0].pos.localZ, 2.0 - 1.72186, 1e-2) << "committed where it was nudged";

    // The commit ends the helper on the clone: keys given back, link released, balloons told.
    EXPECT_EQ(clone()->magicPlacementHelper(), nullptr);
    EXPECT_EQ(keys.unregistered, keys.registered);
    EXPECT_EQ(skeleton.helper.liveRequestCount(), 0u);
    EXPECT_FALSE(balloons.typingSuppressed.back());
}

TEST_F(GameKitMagicPlacementTest, TheResetKeyClearsTheNudgesSoThePlaceEventCarriesNone)
{
    vaseFollowing();
    ASSERT_NE(clone()->magicPlacementHelper(), nullptr);
    key(UiKeyCodeNumPad9, true);  // away and to the right
    runPlace(5);
    key(UiKeyCodeNumPad9, false);
    EXPECT_TRUE(clone()->magicPlacementHelper()->isFudged());
    key(UiKeyCodeNumPad5, true);
    EXPECT_FALSE(clone()->magicPlacementHelper()->isFudged());
    placeFromMenu(u"vase", kItem, 2);
    EXPECT_EQ(clone()->lastSentPlaceEvent().place.isFudged, 0u);
    EXPECT_NEAR(clone()->lastSentPlaceEvent().place.fudgePos.xPos, 0.0, 1e-12);
}

TEST_F(GameKitMagicPlacementTest, CancellingEndsTheHelperAndAMissingSkeletonIsLoggedWhileItRuns)
{
    vaseFollowing();
    runPlace(33);
    ASSERT_NE(link(), nullptr);
    MagicPlacementHelper* helper = clone()->magicPlacementHelper();
    ASSERT_NE(helper, nullptr);
    // The skeleton goes: a lost slave and letting go are logged, the helper keeps running.
    kits.clone.faces.erase({kPilot, u"PixAnimatableSkeleton"});
    TestLogCapture log;
    helper->lostSlave(MagicPlacementLinkId, 5000);
    helper->lostSlave(7, 5000);  // another link id: not ours
    EXPECT_EQ(log.count(u"Could not get skeleton in MagicPlacementHelper::notifyLostSlave\n", 3), 1);
    key(UiKeyCodeNumPad4, true);
    runPlace(3);
    key(UiKeyCodeNumPad4, false);
    EXPECT_LT(helper->fudgeOffset().x(), 0.0);
    EXPECT_EQ(clone()->magicPlacementHelper(), helper);
    // The placer leaves the zone on the source of truth: the placement is cancelled everywhere.
    sob()->participantExited(kPilot);
    runPlace(3);
    EXPECT_EQ(clone()->magicPlacementHelper(), nullptr);
    EXPECT_EQ(log.count(u"Could not get skeleton in MagicPlacementHelper::letGo\n", 3), 1);
    EXPECT_EQ(keys.unregistered, keys.registered);
}

// The helper on a client whose pilot is not the placer: no keys, but the arm link; one destroyed
// while linked lets go of the link, or logs when the skeleton went.
TEST_F(GameKitMagicPlacementTest, OnAnotherPilotsClientTheHelperLinksWithoutTheKeys)
{
    constexpr u64 kPlacer = 43;
    struct Host final : PixMagicPlacementHost
    {
        s64 magicPlacementStep() override { return 640; }
        void* magicPlacementInterface(u64, const WChar*) override { return &manager; }
        RecordingWobUiEventManager manager;
    } host;
    LinkSkeleton other;
    other.helper.setClock(&kits.loop.clock());
    kits.clone.faces[{kPlacer, u"PixAnimatableSkeleton"}] = static_cast<PixAnimatableSkeleton*>(&other);
    {
        MagicPlacementHelper helper;
        helper.start(clone()->gameKitFramework(), kPlacer, &host, 16);
        EXPECT_FALSE(helper.keysRegistered());
        EXPECT_TRUE(host.manager.registered.empty());
        helper.grab();
        EXPECT_TRUE(helper.linked());
        ASSERT_EQ(other.helper.liveRequestCount(), 1u);
        EXPECT_EQ(other.helper.nthRequest(0)->desc().start, 640u);
        helper.grab();
        EXPECT_EQ(other.helper.liveRequestCount(), 1u) << "a new link replaces the old";
    }
    EXPECT_EQ(other.helper.liveRequestCount(), 0u) << "destroyed: the link is let go";
    TestLogCapture log;
    {
        MagicPlacementHelper helper;
        helper.start(clone()->gameKitFramework(), kPlacer, &host, 16);
        helper.grab();
        ASSERT_TRUE(helper.linked());
        kits.clone.faces.erase({kPlacer, u"PixAnimatableSkeleton"});
    }
    EXPECT_EQ(log.count(u"Could not get skeleton in MagicPlacementHelper destructor\n", 3), 1);
}

}  // namespace
