// A real piece hosting the real framework in the framework's own domain: seats from the piece's
// model with ids from the kit, stepped, kept through a new configuration, and ended with its domain
// while the model, the kit and the piece go on.
#include "GamePieceExperience/GamePieceExperience1.h"
#include "GamePiece/test/GamePieceFixture.h"
#include "HostApi/PiWobInteractable.h"
#include "Fid/StdFidImpl.h"
#include "Script/FidSafeScriptFactory.h"
#include "ZamtaCore/Heap.h"

#include "SomLoadRig.h"
#include "SomWrittenModel.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The experiences the pieces make, as the registered factory makes them, and the domain each is
// made in (kept outside the domains).
GamePieceExperience1* gMade = nullptr;
unsigned gMadeFid = 0;

PixGamePieceExperience* MakeRecorded()
{
    PixGamePieceExperience* made = NewGamePieceExperience1();
    gMade = dynamic_cast<GamePieceExperience1*>(made);
    gMadeFid = FidActiveFidId();
    return made;
}

class GamePieceExperience1PieceTest : public GamePieceFixture
{
protected:
    GamePieceExperience1PieceTest()
    {
        FidEnableFidsInThread();
        // Allocations inside a domain land in its heap.
        previousStore_ = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        previousFactory_ = SetGamePieceExperienceFactory(&MakeRecorded);
        gMade = nullptr;
        gMadeFid = 0;
        models.files.putFile(u"/Resources/bench.model",
                             SomWrittenJointModel({u"slot00", u"slot01", u"slot02"},
                                                  {Triple(1, 0, 0), Triple(0, 0, 1), Triple(-1, 0, 0)}));
        SetSomAssetManager(models.manager->somFactory(), script.environment());
        script.run("PIECE_CLASSES.bench = { layoutClass = 'seat', model = 'bench.model', expFramework = 'exp/bench.lua' }");
    }
    ~GamePieceExperience1PieceTest() override
    {
        if (piece)
            piece->deleteMe();
        piece = nullptr;
        // The experience made its script engine through the environment's factory.
        DeleteDefaultScriptFactory(script.environment());
        SetSomAssetManager(nullptr, script.environment());
        SetGamePieceExperienceFactory(previousFactory_);
        SetDefaultStore(previousStore_);
    }

    SomLoadRig models;

private:
    PixStore* previousStore_ = nullptr;
    GamePieceExperienceFactory previousFactory_ = nullptr;
};

}  // namespace

TEST_F(GamePieceExperience1PieceTest, TheFrameworkRunsInItsDomainAndEndsWithItWhileThePieceGoesOn)
{
    make(u"bench");
    piece->setPosOri(Triple(3, 0, 4), Heading(0));
    piece->notifyScriptLoaded();
    EXPECT_EQ(gMade, nullptr) << "not before the model has loaded";
    models.settle();
    ASSERT_TRUE(piece->hasExperience());
    ASSERT_NE(gMade, nullptr);
    EXPECT_NE(gMadeFid, 0u);
    EXPECT_NE(gMadeFid, FidActiveFidId()) << "a domain of its own";
    ExperienceFramework1* f = gMade->framework();
    // The experience takes 156 for itself, its three seats 157 to 159 through the piece.
    EXPECT_EQ(piece->experienceComponentId(), 156);
    EXPECT_EQ(f->numSlots(), 3);
    EXPECT_EQ(kit.held, (std::set<u8>{156, 157, 158, 159}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f->slot(i)->partId(), 157 + i);
    EXPECT_EQ(f->rootPosition().x(), 3);
    EXPECT_EQ(f->rootPosition().z(), 4);
    for (int i = 0; i < 4; ++i)
        piece->stepPiece();
    EXPECT_EQ(f->runMode(), RunModeOperating);
    // A seat's id reaches that seat's menu through the piece; an id the piece does not hold does not.
    EXPECT_NE(piece->queryInterface(InterfaceStringId<PiWobInteractable>(), 158), nullptr);
    EXPECT_EQ(piece->queryInterface(InterfaceStringId<PiWobInteractable>(), 160), nullptr);

    // A new configuration: the piece's model is made again, the framework runs on with its own.
    piece->reloadScript();
    models.settle();
    for (int i = 0; i < 3; ++i)
        piece->stepPiece();
    EXPECT_EQ(gMade->framework(), f);
    EXPECT_EQ(f->numSlots(), 3);
    piece->setPosOri(Triple(-2, 0, 1), Heading(0));
    EXPECT_EQ(f->rootPosition().x(), -2);

    // Ended: every id back with the kit, its domain gone; the piece, its model and the model
    // manager go on.
    piece->destroyEffects();
    EXPECT_FALSE(piece->hasExperience());
    EXPECT_TRUE(kit.held.empty());
    EXPECT_EQ(std::set<u8>(kit.released.begin(), kit.released.end()), (std::set<u8>{156, 157, 158, 159}));
    piece->stepPiece();
    models.settle();
    EXPECT_TRUE(piece->isModelReady());
    piece->deleteMe();
    piece = nullptr;
    models.settle();
}
