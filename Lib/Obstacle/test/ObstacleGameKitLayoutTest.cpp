// An obstacle's game kit lays its pieces out from the named joints of the obstacle's model: the
// obstacle hands the kit the joints once the model loads, and a model with other joints makes the
// kit lay its pieces out again. The obstacle's helper lends the kit its view's camera advisors.
#include "Obstacle/Obstacle.h"

#include "Camera/CameraUserAdvisableManager.h"
#include "Env/EnvAccessors.h"
#include "GameKit/GameKitFramework1.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/SomAssetManager.h"

#include "MemScriptAssets.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRecordingPiece.h"
#include "ObstacleRig.h"
#include "RecordingViewer.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const Triple kPlace(0.0, 6000000.0, 0.0);

// A furniture kit of chairs and tables, each a layout class with its default piece.
const char* const kKitScript = R"(
PIECE_CLASSES = {}
LAYOUT_CLASSES = {}
LAYOUT_DESCRIPTORS = {}
PIECE_CLASSES.armchair = { id = "armchair", layoutClass = "chair" }
PIECE_CLASSES.stool = { id = "stool", layoutClass = "chair" }
PIECE_CLASSES.table = { id = "table", layoutClass = "table" }
LAYOUT_CLASSES.chair = { default = PIECE_CLASSES.stool }
LAYOUT_CLASSES.table = { default = PIECE_CLASSES.table }
LAYOUT_DESCRIPTORS.chair = { droppable = 0, name = "Chair", pluralName = "Chairs" }
LAYOUT_DESCRIPTORS.table = { droppable = 0, name = "Table", pluralName = "Tables" }
)";

// A source of truth whose configuration uses a game kit, its model type 0 the given model.
class ObstacleGameKitLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous_ = SetGamePieceFactory(&RecordingObstaclettePiece::Make);
        env = rig.env->environment();
        SetSomAssetManager(models.manager->somFactory(), env);
        env->setVariable(EventQueueEnvName, models.vq.queue(), true);
        DefaultScriptFactory(env)->eventQueue = models.vq.queue();
        scripts = std::make_unique<MemScriptAssets>(env, models.vq.queue());
        scripts->put(u"kits/furniture.zs", kKitScript);
        models.files.putFile(u"/Resources/room.model",
                             SomWrittenJointModel({u"chair.armchair", u"table", u"chair"},
                                                  {Triple(1, 0, 2), Triple(0, 0, 3), Triple(-2, 0, 1)}));
        models.files.putFile(u"/Resources/hall.model",
                             SomWrittenJointModel({u"table"}, {Triple(4, 0, 4)}));
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        rig.obstacle->setRunMode(RunModeReboot);
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        env->setVariable(EventQueueEnvName, nullptr, true);
        SetGamePieceFactory(previous_);
    }

    void showModel(const WChar* model)
    {
        ObstacleDasp art = Arm(ObstacleArtHelperCode);
        art.artHelper.code = 32;
        art.artHelper.header.model.filename = Leaky(model);
        ASSERT_TRUE(rig.receive(art));
    }
    // The kit, made by the configuration, with its kit script loading and layout switched on.
    GameKitFramework1* placeKit(const WChar* model)
    {
        ObstacleDasp config = StockGroupConfig(1, 321, {}, false);
        config.config.useGameKit = 1;
        EXPECT_TRUE(rig.receive(config));
        showModel(model);
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        host.step();
        GameKitFramework1* kit = rig.obstacle->gameKit();
        if (kit == nullptr)
            return nullptr;
        kit->records().std.useLayout = 1;
        kit->records().flagStd(true, kit);
        kit->setGameKitScript(u"kits/furniture.zs");
        return kit;
    }
    // The model loads, the kit script loads and runs, the kit lays its pieces out.
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            models.settle();
            host.step();
            for (int j = 0; j < 4; ++j)
                models.vq.advance(0.01);
        }
    }
    static std::u16string ClassOf(GameKitFramework1* kit, u32 slot)
    {
        const StringIdLeaky& c = kit->pieceRecords().pieces[slot].pieceClass;
        return c.isNull() ? std::u16string() : std::u16string(c.chars());
    }

    SomLoadRig models;
    TwoCopyHost host;
    ObstacleRig rig{&host, 83, ObstacleSob};
    PixEnvironment* env = nullptr;
    std::unique_ptr<MemScriptAssets> scripts;

private:
    GamePieceFactory previous_ = nullptr;
};

TEST_F(ObstacleGameKitLayout, TheKitLaysOnePieceOutAtEachOfTheModelsNamedJoints)
{
    GameKitFramework1* kit = placeKit(u"room.model");
    ASSERT_NE(kit, nullptr);
    settle();
    ASSERT_TRUE(kit->kitScriptLoaded());
    ASSERT_TRUE(kit->layoutLoaded());
    ASSERT_EQ(kit->pieceCount(), 3u);
    struct Expected
    {
        const char16_t* pieceClass;
        Triple local;
    };
    const Expected expected[3] = {
        {u"armchair", Triple(1, 0, 2)}, {u"table", Triple(0, 0, 3)}, {u"stool", Triple(-2, 0, 1)}};
    for (u32 s = 0; s < 3; ++s) {
        const GamePieceStandardConfig& r = kit->pieceRecords().pieces[s];
        EXPECT_EQ(ClassOf(kit, s), expected[s].pieceClass) << s;
        EXPECT_NEAR(r.pos.localX, expected[s].local.x(), 1e-3) << s;
        EXPECT_NEAR(r.pos.localY, expected[s].local.y(), 1e-3) << s;
        EXPECT_NEAR(r.pos.localZ, expected[s].local.z(), 1e-3) << s;
        EXPECT_TRUE(kit->isPieceRooted(s)) << s;
    }
    // Later layout refreshes hand the same joints: nothing is laid out again.
    void* first = kit->pieceObject(GameKitFirstPieceBlockId);
    rig.obstacle->setPositionAndCarrier(Triple(1.0, 6000000.0, 0.0), 0);
    settle();
    EXPECT_EQ(kit->pieceCount(), 3u);
    EXPECT_EQ(ClassOf(kit, 0), u"armchair");
    EXPECT_EQ(kit->pieceObject(GameKitFirstPieceBlockId), first) << "the same piece";
}

TEST_F(ObstacleGameKitLayout, AKitSwitchedOnOnceTheModelIsShownTakesItsJointsAtTheLayoutRefresh)
{
    ObstacleDasp config = StockGroupConfig(1, 321, {}, false);
    ASSERT_TRUE(rig.receive(config));
    showModel(u"room.model");
    rig.obstacle->setPositionAndCarrier(kPlace, 0);
    host.step();
    settle();
    ASSERT_EQ(rig.obstacle->gameKit(), nullptr);
    config.config.useGameKit = 1;
    ASSERT_TRUE(rig.receive(config));
    host.step();
    GameKitFramework1* kit = rig.obstacle->gameKit();
    ASSERT_NE(kit, nullptr);
    kit->records().std.useLayout = 1;
    kit->records().flagStd(true, kit);
    kit->setGameKitScript(u"kits/furniture.zs");
    settle();
    ASSERT_TRUE(kit->layoutLoaded());
    EXPECT_EQ(kit->pieceCount(), 3u);
    EXPECT_EQ(ClassOf(kit, 1), u"table");
}

TEST_F(ObstacleGameKitLayout, AModelWithOtherJointsLaysThePiecesOutAgain)
{
    GameKitFramework1* kit = placeKit(u"room.model");
    ASSERT_NE(kit, nullptr);
    settle();
    ASSERT_EQ(kit->pieceCount(), 3u);
    showModel(u"hall.model");
    settle();
    ASSERT_EQ(kit->pieceCount(), 1u);
    EXPECT_EQ(ClassOf(kit, 0), u"table");
    EXPECT_NEAR(kit->pieceRecords().pieces[0].pos.localX, 4.0, 1e-3);
    EXPECT_NEAR(kit->pieceRecords().pieces[0].pos.localZ, 4.0, 1e-3);
}

}  // namespace

// The kit's pieces take a seated pilot's view through the camera advisors the obstacle's helper
// answers: those of the viewer published at the time of asking, none without one.
TEST_F(ObstacleGameKitLayout, TheHostHelperLendsTheKitTheViewersCameraAdvisors)
{
    GameKitFramework1* kit = placeKit(u"room.model");
    ASSERT_NE(kit, nullptr);
    PixObstacleHelper* helper = kit->hostHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->cameraAdvisors(), nullptr);
    VirtualClock clock(1000.0);
    PixCameraUserAdvisableManager* camera = NewCameraUserAdvisableManager(&clock);
    RecordingViewer viewer;
    viewer.advisable = camera->cameraAdvisable();
    SetViewer(env, &viewer);
    EXPECT_EQ(helper->cameraAdvisors(), camera->advisorManager());
    SetViewer(env, nullptr);
    EXPECT_EQ(helper->cameraAdvisors(), nullptr);
    camera->deleteMe();
}
