// The further presences of an obstacle's game-kit pieces: the piece whose presence id names the
// instance hears when its sink completes, and places it at its override pose while it has one;
// instances of no piece get neither.
#include "Obstacle/Obstacle.h"

#include "Dira/PoxSubthobMan.h"
#include "GameKit/GameKitFramework1.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Som/Som1.h"
#include "Som/SomAssetManager.h"

#include "ExpectTriple.h"
#include "ObstacleGlPicture.h"
#include "ObstacleRecordingPiece.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "SomLoadRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a game-kit piece and a further presence are tied together by an index. The fixture
// runs an obstacle with a kit, fills slot 0 with a recording piece, then adds one presence owned
// by that piece and one owned by a plain user. Writing the first presence's index into the piece
// makes the link. The tests pose or sink the instances, step the host and read what the piece
// recorded; the last one does the same with real drawing. The piece factory must be swapped before
// a kit fills its slot.
const Triple kPlace(0.0, 6000000.0, 0.0);

// A further presence owner that is no piece.
struct PlainOwner final : PixSubthobUser
{
    // Null for every id, so asking this owner for a piece interface finds none.
    void* queryInterface(const StringId&, s32) override { return nullptr; }
};

// A one-instance source of truth with its game kit, whose slot 0 holds a recording piece.
class ObstacleGamePiece : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The replaced factory is kept, since the setting is not tied to this fixture's objects
        // and has to be put back in TearDown.
        previous_ = SetGamePieceFactory(&RecordingObstaclettePiece::Make);
        rig.connect();
        // Ties the obstacle's step to the host's: host.step() is what carries out the requests the
        // tests make.
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = StockGroupConfig(1, 321, {}, false);
        // The kit exists because of this flag, and is looked up after the configuration has been
        // received and the host stepped.
        config.config.useGameKit = 1;
        ASSERT_TRUE(rig.receive(config));
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        host.step();
        host.step();
        kit = rig.obstacle->gameKit();
        ASSERT_NE(kit, nullptr);
        // The piece for slot 0 is looked up after the step that follows, not straight after this
        // call.
        kit->setComponentRecord(0, u"chair", u"", 0, Triple(0, 0, 0), 0.0, 255, -1);
        host.step();
        piece = RecordingObstaclettePiece::last;
        ASSERT_NE(piece, nullptr);
        // last is static and could still name a piece from an earlier test, so it is checked
        // against the one this kit holds.
        ASSERT_EQ(kit->pieceObject(GameKitFirstPieceBlockId), static_cast<PixGamePiece*>(piece));
        pieceModel = rig.obstacle->obstacletteManager()->addFurtherPresence(piece);
        otherModel = rig.obstacle->obstacletteManager()->addFurtherPresence(&plain);
        ASSERT_NE(pieceModel, nullptr);
        ASSERT_NE(otherModel, nullptr);
        // This index is the link between piece and instance. otherModel's index is never given to
        // the piece, and -1 stands for no instance.
        piece->presence = static_cast<int>(pieceModel->obstacletteIndex());
    }
    void TearDown() override { SetGamePieceFactory(previous_); }

    static Triple PositionOf(PixObstaclette* o)
    {
        Triple p(0, 0, 0);
        // pose has two outputs; null is passed for the one not wanted.
        o->pose(&p, nullptr);
        return p;
    }
    static FastOri OrientationOf(PixObstaclette* o)
    {
        FastOri q = FastOri::identity();
        o->pose(nullptr, &q);
        return q;
    }

    PlainOwner plain;  // outlives the obstacle that holds it
    // Members are destroyed in reverse order, so the rig, which was given the host's address, goes
    // before the host does.
    TwoCopyHost host;
    ObstacleRig rig{&host, 77, ObstacleSob};
    // Plain pointers looked up in SetUp; the fixture deletes none of them.
    GameKitFramework1* kit = nullptr;
    RecordingObstaclettePiece* piece = nullptr;
    PixObstaclette* pieceModel = nullptr;
    PixObstaclette* otherModel = nullptr;

private:
    GamePieceFactory previous_ = nullptr;
};

FastOri Turned(double degrees)
{
    FastOri q;
    q.setAxisAngle(Triple(0, 1, 0), degrees);
    return q;
}

TEST_F(ObstacleGamePiece, TheSinkOfThePiecesModelIsReportedOnceWithItsRestingPose)
{
    const Triple at(3.0, 6000001.0, -2.0);
    const FastOri turned = Turned(30.0);
    pieceModel->setPosition(at, turned);
    otherModel->setPosition(Triple(-5.0, 6000001.0, 4.0), FastOri::identity());
    // Flags without sample points leave the instance where it was set, on nothing.
    pieceModel->requestSinkToFloor(true, 0);
    // Both instances sink in the same step, so the single entry expected below also shows that
    // this one's sink was not handed to the piece.
    otherModel->requestSinkToFloor(true, 0);
    // The request alone reports nothing; the result arrives with the next step.
    EXPECT_TRUE(piece->sinks.empty());
    host.step();
    ASSERT_EQ(piece->sinks.size(), 1u);
    const GamePieceSinkResult& sunk = piece->sinks[0];
    ExpectTriple(sunk.position, at.x(), at.y(), at.z());
    EXPECT_LT(FastOri::compare(sunk.orientation, turned), 1e-5);
    EXPECT_EQ(sunk.restingOn, nullptr);
    // The sink is done: later steps report nothing more.
    host.step();
    EXPECT_EQ(piece->sinks.size(), 1u);
}

TEST_F(ObstacleGamePiece, ThePieceGetsTheKitsHostRecordWhichReplaysThroughTheObstaclesRecord)
{
    ASSERT_NE(piece->kitRecord, nullptr);
    // Nothing was resent during set-up, so the one pair below comes from the replay call, with
    // both numbers passed on unchanged.
    EXPECT_TRUE(rig.admin.resends.empty());
    piece->kitRecord->replayStates(0xFFFF00, 0x829000);
    EXPECT_EQ(rig.admin.resends, (std::vector<std::pair<u32, u32>>{{0xFFFF00, 0x829000}}));
}

TEST_F(ObstacleGamePiece, AnInstanceOfNoPieceIsSunkWithoutTellingThePiece)
{
    otherModel->setPosition(Triple(-5.0, 6000001.0, 4.0), FastOri::identity());
    otherModel->requestSinkToFloor(true, 0);
    host.step();
    EXPECT_TRUE(piece->sinks.empty());
    // Nor once the piece reports no presence at all.
    piece->presence = -1;
    // The piece still owns this presence, yet it hears nothing: the match goes by the index it
    // reports, not by who added the instance.
    pieceModel->setPosition(Triple(1.0, 6000001.0, 1.0), FastOri::identity());
    pieceModel->requestSinkToFloor(true, 0);
    host.step();
    EXPECT_TRUE(piece->sinks.empty());
}

TEST_F(ObstacleGamePiece, ThePiecesOverridePoseIsUsedWhileSetAndItsOwnPoseAfter)
{
    const Triple own(3.0, 6000001.0, -2.0);
    const Triple shown(8.0, 6000002.0, 5.0);
    const FastOri shownTurn = Turned(90.0);
    // The override is set before the placement because the pose is read right after setPosition,
    // with no step between.
    piece->hasOverride = true;
    piece->overridePosition = shown;
    piece->overrideOrientation = shownTurn;
    pieceModel->setPosition(own, FastOri::identity());
    // At least one ask is required; the exact number is left open.
    EXPECT_GE(piece->overrideAsked, 1);
    ExpectTriple(PositionOf(pieceModel), shown.x(), shown.y(), shown.z());
    EXPECT_LT(FastOri::compare(OrientationOf(pieceModel), shownTurn), 1e-5);

    // A moved override follows at the next step without a new placement.
    const Triple moved(9.0, 6000002.0, 5.0);
    // Only x changes, from 8 to 9, and setPosition is not called again, so the step itself must
    // ask the piece anew.
    piece->overridePosition = moved;
    host.step();
    ExpectTriple(PositionOf(pieceModel), moved.x(), moved.y(), moved.z());

    // Once it ends the instance stands at its own pose again.
    piece->hasOverride = false;
    host.step();
    // The placement at (3, 6000001, -2) was kept beside the override, so it returns without being
    // set again.
    ExpectTriple(PositionOf(pieceModel), own.x(), own.y(), own.z());
    EXPECT_LT(FastOri::compare(OrientationOf(pieceModel), FastOri::identity()), 1e-5);
}

TEST_F(ObstacleGamePiece, AnInstanceOfNoPieceKeepsItsOwnPose)
{
    piece->hasOverride = true;
    piece->overridePosition = Triple(8.0, 6000002.0, 5.0);
    const Triple own(-5.0, 6000001.0, 4.0);
    // The piece's override is on here, but its index names pieceModel, so this instance must
    // ignore it both on placement and in the step.
    otherModel->setPosition(own, FastOri::identity());
    host.step();
    ExpectTriple(PositionOf(otherModel), own.x(), own.y(), own.z());
}

// On Mesa's llvmpipe: the piece draws with its model, once a frame, at the pose the model is drawn
// at; the instance of no piece draws only itself.
class ObstacleGamePieceDraw : public ObstacleQuadPicture
{
protected:
    void SetUp() override
    {
        ObstacleQuadPicture::SetUp();
        previous_ = SetGamePieceFactory(&RecordingObstaclettePiece::Make);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the factory first, the base picture last.
        SetGamePieceFactory(previous_);
        ObstacleQuadPicture::TearDown();
    }

private:
    GamePieceFactory previous_ = nullptr;
};

TEST_F(ObstacleGamePieceDraw, ThePieceDrawsWithItsModelAtTheDrawnPose)
{
    // models, viewer and plain are declared outside the inner block so that they outlive the rig
    // and host that use them.
    SomLoadRig models;
    putQuadModel(models, 1.0);
    SceneViewer viewer;
    PlainOwner plain;
    {
        TwoCopyHost host;
        ObstacleRig rig(&host, 77, ObstacleSob);
        start(host, rig, models, viewer);
        ObstacleDasp config = ObstacleQuadGroup(1);
        config.config.useGameKit = 1;
        placeQuad(host, rig, models, viewer, config);
        GameKitFramework1* kit = rig.obstacle->gameKit();
        ASSERT_NE(kit, nullptr);
        kit->setComponentRecord(0, u"chair", u"", 0, Triple(0, 0, 0), 0.0, 255, -1);
        host.step();
        RecordingObstaclettePiece* piece = RecordingObstaclettePiece::last;
        ASSERT_NE(piece, nullptr);
        PixObstaclette* own = rig.obstacle->obstacletteManager()->addFurtherPresence(piece);
        PixObstaclette* other = rig.obstacle->obstacletteManager()->addFurtherPresence(&plain);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(other, nullptr);
        piece->presence = static_cast<int>(own->obstacletteIndex());
        PixSomFactory* factory = GetSomAssetManager(rig.env->environment());
        ASSERT_NE(factory, nullptr);
        // Two separate model objects of the same file; the test releases both itself at the end of
        // the block.
        PixSom* ownModel = factory->makeSom(StringId(u"quad.model"));
        PixSom* otherModel = factory->makeSom(StringId(u"quad.model"));
        own->setModelObject(ownModel);
        other->setModelObject(otherModel);
        const Triple at(1.5, 6000000.0, -1.0);
        const FastOri turned = Turned(30.0);
        own->setPosition(at, turned);
        // The two instances stand 3 m apart in x, so a piece drawn at the wrong one's pose would
        // fail the position check.
        other->setPosition(Triple(-1.5, 6000000.0, -1.0), FastOri::identity());
        // Several rounds of drawing, settling and stepping let the models load before the frame
        // that is counted.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye));
            models.settle();
            host.step();
        }
        // Draws recorded in the rounds above are dropped, so the count of one belongs to a single
        // frame.
        piece->draws.clear();
        EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye));
        ASSERT_EQ(piece->draws.size(), 1u);
        const RecordingObstaclettePiece::Drawn& d = piece->draws[0];
        EXPECT_EQ(d.answer, 0);
        EXPECT_NE(d.renderer, nullptr);
        ExpectTriple(d.position, at.x(), at.y(), at.z(), 1e-3);
        EXPECT_LT(FastOri::compare(d.orientation, turned), 1e-5);

        // Without a presence id the piece owns no instance and draws nothing.
        piece->presence = -1;
        piece->draws.clear();
        // The instance still has its model and place; just the link to the piece is gone.
        EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye));
        EXPECT_TRUE(piece->draws.empty());

        // The instances are removed before the models they show are released, and while the
        // obstacle still exists.
        own->removeObstaclette();
        other->removeObstaclette();
        ownModel->releaseSom();
        otherModel->releaseSom();
    }
    // Done after the block, once the obstacle is gone, and before the renderer is deleted.
    RenFlushReleasedBuffers();
    scene->deleteMe();
    // A new renderer takes the deleted one's place, so scene does not dangle when TearDown runs.
    scene = system->newImmediateRenderer();
}

}  // namespace
