// The centerpiece as a registered product: the factory's values, the world making one by its type
// name, and two copies made by the real root over the loopback, on which an administrator's lock
// choice locks both copies and holds the ball, a stranger's changes nothing, and the lock menu on
// the clone offers an administrator the lock and then the unlock, a stranger nothing; the shipped
// default file found under the client's script directory, naming the shipped model.
#include "Centerpiece/CenterpieceRoot.h"

#include "AnimobProductRig.h"
#include "CenterpieceCoreModel.h"
#include "ShippedModelFile.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "TimeApi/WobClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Doids below 1,000,000 are administrators'.
constexpr u64 kAdmin = 0x500;
constexpr u64 kStranger = 0x1000900;

TEST(CenterpieceRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    AnimobExpectFactory<CenterpieceAnimobF>(u"Centerpiece", 262144u, u"cpc/centerpiece.aconf");
}

TEST(CenterpieceRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark)
{
    AnimobExpectWorldMakesAboveLowWater(u"Centerpiece");
}

struct StillWobClock final : WobClock
{
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

// A centerpiece whose record names the product's default file reads it relative to the script
// directory the client sets ("Resources"): the checkout's shipped file.
TEST(CenterpieceRootTest, TheShippedDefaultFileIsFoundUnderTheScriptDirectory)
{
    std::string checkout = ZAMTA_TEST_DATA_DIR;
    checkout = checkout.substr(0, checkout.rfind("Lib/Centerpiece/test/data"));
    {
        PoStdioTfsFileSystem* fs = NewStdioTfsFileSystem();
        fs->tfsFileSystem()->setRoot(std::u16string(checkout.begin(), checkout.end()).c_str());
        PoxHashingEnvironment* henv = NewHashingEnvironment();
        PoxScriptLuaEngine1* system = NewScriptLuaEngine1();
        system->setEnvironment(henv->environment());
        system->setRunMode(RunModeOperating);
        henv->environment()->setVariable(FileSystemResourcesEnvName, fs->tfsFileSystem());
        henv->environment()->setStringVariable(ScriptExpectedDirectoryEnvName, StringId(u"Resources"), true);
        StillWobClock clock;
        SetWobClock(henv->environment(), &clock);
        {
            CenterpieceAnimob* piece = new CenterpieceAnimob();
            AnimalRootObject* object = piece->root();
            object->setTypeName(StringId(u"Centerpiece"));
            object->setDefaultAconfName(kCenterpieceAconf);  // as the factory does
            PiDira* dira = object->dira();
            dira->setEnvironment(henv->environment());
            dira->setDiraType(2);
            // The world names the product's default file in the object's record.
            const std::string record = "AnimalRootDasp={code=32 aconf={ file={filename=\"cpc/centerpiece.aconf\"}}}";
            PoTbuf* buffer = nullptr;
            ASSERT_NE(dira->daspPrettyParse(buffer, record.c_str(), static_cast<int>(record.size())), 0u);
            ASSERT_TRUE(dira->daspSink()->takeDasp(buffer, 0, buffer->length()));
            dira->setRunMode(RunModeOperating);
            for (s64 step = 7; step < 10; ++step) {
                clock.currentStepNumber = step;
                dira->step();
            }
            // Read and run (without the directory the file is not found and the domain restarts).
            EXPECT_TRUE(object->root()->settingsApplied());
            object->deleteMe();
        }
        DeleteMyFidScriptEngine(henv->environment());
        DeleteDefaultScriptFactory(henv->environment());
        system->deleteMe();
        henv->deleteMe();
        fs->deleteMe();
    }
}

// The shipped default file names the shipped model, which lies in the folder of the product's type
// name; its bytes are the written core cube (ZAMTA_UPDATE_GOLDENS=1 writes them).
TEST(CenterpieceRootTest, TheShippedFileNamesTheShippedModel)
{
    EXPECT_EQ(ShippedModelName(ZAMTA_TEST_DATA_DIR, "cpc/centerpiece.aconf"), u"centerpiece.model");
    std::string bytes;
    SomModelFile model;
    ExpectShippedModel(ZAMTA_TEST_DATA_DIR, "Centerpiece/centerpiece.model", CenterpieceCoreModel(), &bytes, &model);
    EXPECT_EQ(model.numComponents, 1u);
    EXPECT_EQ(model.numJoints, 0u);
}

constexpr const char* kAconf = "return { object = { productName = 'Centerpiece' },"
                               " balls = { root = { mass = 1.0, radius = 0.25 } } }";

struct TwoPieces : ::testing::Test
{
    // Placed drifting, so that a free ball moves.
    TwoPieces() { pieces.start(Triple(1, 0, 0)); }

    // The clone's menu choice, delivered from the sender the host names.
    void choose(s32 code, u64 sender)
    {
        const u64 payload = static_cast<u32>(code);
        pieces.request(CenterpieceInteractMessage, &payload, sender);
    }
    Triple ball(s64 step)
    {
        Triple p(0, 0, 0);
        pieces.sob.copy.object->simulatorRoot()->ballPositionVelocity(0, step, &p, nullptr);
        return p;
    }

    AnimobProductPair<CenterpieceAnimob> pieces{u"Centerpiece", kAconf};
};

TEST_F(TwoPieces, AnAdministratorsLockHoldsTheBallOnBothCopies)
{
    ASSERT_TRUE(pieces.sob.copy.object->root()->settingsApplied());
    EXPECT_GT(ball(pieces.now() - 3).x(), ball(pieces.now() - 5).x());
    choose(CenterpieceLock, kAdmin);
    const s64 now = pieces.now();
    for (s64 t = now - 10; t <= now - 3; ++t) {
        CenterpieceLockState a, b;
        ASSERT_TRUE(pieces.sob.state(t, &a, u"privateState"));
        ASSERT_TRUE(pieces.clone.state(t, &b, u"privateState"));
        EXPECT_EQ(a.locked, 1) << t;
        EXPECT_EQ(b.locked, 1) << t;
        EXPECT_TRUE(Triple::equal(a.position, b.position)) << t;
        // The ball stays where it was locked (the state keeps the position to 1/64 m).
        EXPECT_TRUE(Triple::equal(ball(t), ball(now - 10))) << t;
        EXPECT_LT(Triple::distanceSquared(ball(t), a.position), 1.0 / 4096) << t;
    }
}

TEST_F(TwoPieces, AStrangersLockChangesNothing)
{
    choose(CenterpieceLock, kStranger);
    CenterpieceLockState a;
    ASSERT_TRUE(pieces.sob.state(pieces.now() - 3, &a, u"privateState"));
    EXPECT_EQ(a.locked, 0);
    EXPECT_TRUE(pieces.sob.entry.danims.empty());
}

TEST_F(TwoPieces, TheClonesLockMenuLocksAndUnlocksBothCopiesForAnAdministrator)
{
    AnimobLocalUser admin(pieces.envs.clone(), kAdmin);
    AnimalRootObject* clone = pieces.clone.copy.object;
    EXPECT_EQ(AnimobMenuTitle(clone, &admin.avatar), u"Credits - Configurable");
    EXPECT_EQ(AnimobMenu(clone, &admin.avatar), std::vector<std::u16string>{u"Lock"});
    ASSERT_TRUE(pieces.pick(&admin.avatar, u"Lock", kAdmin));
    CenterpieceLockState a, b;
    ASSERT_TRUE(pieces.sob.state(pieces.now() - 3, &a, u"privateState"));
    ASSERT_TRUE(pieces.clone.state(pieces.now() - 3, &b, u"privateState"));
    EXPECT_EQ(a.locked, 1);
    EXPECT_EQ(b.locked, 1);
    EXPECT_EQ(AnimobMenu(clone, &admin.avatar), std::vector<std::u16string>{u"Unlock"});
    ASSERT_TRUE(pieces.pick(&admin.avatar, u"Unlock", kAdmin));
    ASSERT_TRUE(pieces.sob.state(pieces.now() - 3, &a, u"privateState"));
    ASSERT_TRUE(pieces.clone.state(pieces.now() - 3, &b, u"privateState"));
    EXPECT_EQ(a.locked, 0);
    EXPECT_EQ(b.locked, 0);
}

TEST_F(TwoPieces, TheClonesMenuOffersAStrangerNoLock)
{
    AnimobLocalUser stranger(pieces.envs.clone(), kStranger);
    EXPECT_EQ(AnimobMenuTitle(pieces.clone.copy.object, &stranger.avatar), u"Credits");
    EXPECT_TRUE(AnimobMenu(pieces.clone.copy.object, &stranger.avatar).empty());
    EXPECT_FALSE(pieces.pick(&stranger.avatar, u"Lock", kStranger));
    EXPECT_TRUE(pieces.sob.entry.danims.empty());
}

}  // namespace
