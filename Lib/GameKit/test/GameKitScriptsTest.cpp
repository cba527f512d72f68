// The kit's script loads: its own script with four attempts, the scripts owned items give their
// pieces, one load at a time, and the globals that tell an item's script its poid and asset.
#include "GameKitPiecesFixture.h"

#include <algorithm>

namespace {

std::string Global(PixScriptEngine* e, const char* name)
{
    const ScriptValue v = e->getGlobal(name);
    if (v.isNil())
        return "nil";
    if (v.isNumber())
        return std::to_string(static_cast<int>(v));
    const char* t = static_cast<const char*>(v);
    return t ? t : "?";
}

std::u16string U16Text(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

int Count(RecordingPiece* piece, const std::string& call)
{
    return static_cast<int>(std::count(piece->calls.begin(), piece->calls.end(), call));
}

// A kit whose domain restart is recorded instead of made.
class RestartRecordingKit final : public GameKitFramework1
{
public:
    void restartKitFid() override { ++restarts; }
    int restarts = 0;
};

TEST_F(GameKitPiecesTest, EpobScriptsLoadOneAtATimeEachWithItsPoid)
{
    assets.put(u"pieces/vase.zs",
               "SEEN = (SEEN or '') .. epobAssetName .. ':' .. pieceScriptPoid .. ':' .. insideGamekit .. ':' .. "
               "pieceScriptName .. ';'");
    scriptLoaded();
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"pieces/vase.zs");
    place(1, u"vase", Triple(1, 0, 0), 0.0, 32, u"pieces/vase.zs");
    ASSERT_EQ(sob()->epobScripts().size(), 2u);
    EXPECT_FALSE(sob()->isScriptLoaded(u"pieces/vase.zs", 31));

    steps(3);
    const s64 checkStep = sob()->sanityCheckStep();
    // One record per call: the assets answer at once, so the first load is over when the call returns.
    sob()->startNextEpobScriptLoad();
    EXPECT_TRUE(sob()->isScriptLoaded(u"pieces/vase.zs", 31));
    EXPECT_FALSE(sob()->isScriptLoaded(u"pieces/vase.zs", 32));
    EXPECT_EQ(Global(engine, "SEEN"), "pieces/vase.zs:31:1:pieces/vase.zs;");

    for (int i = 0; i < 200 && !sob()->isScriptLoaded(u"pieces/vase.zs", 32); ++i)
        steps(1);
    ASSERT_TRUE(sob()->isScriptLoaded(u"pieces/vase.zs", 31));
    ASSERT_TRUE(sob()->isScriptLoaded(u"pieces/vase.zs", 32));
    EXPECT_EQ(Global(engine, "SEEN"), "pieces/vase.zs:31:1:pieces/vase.zs;pieces/vase.zs:32:1:pieces/vase.zs;");
    EXPECT_EQ(Global(engine, "epobAssetName"), "nil") << "the globals are reset after each load";
    EXPECT_EQ(Global(engine, "pieceScriptName"), "nil");
    EXPECT_EQ(Global(engine, "pieceScriptPoid"), "0");
    // Each load told only the piece showing its poid.
    EXPECT_EQ(Count(PieceOf(sob(), 0), "notifyScriptLoaded"), 1);
    EXPECT_EQ(Count(PieceOf(sob(), 1), "notifyScriptLoaded"), 1);
    EXPECT_GT(sob()->sanityCheckStep(), checkStep) << "a loaded item's script postpones the furniture check";
}

TEST_F(GameKitPiecesTest, ScriptNamesOutsideTheResourceRootAreRefused)
{
    scriptLoaded();
    TestLogCapture log(u"GameKit");
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, u"../secret.zs");
    place(1, u"vase", Triple(1, 0, 0), 0.0, 32, u"/etc/passwd");
    place(2, u"vase", Triple(2, 0, 0), 0.0, 33, u"pieces\\..\\..\\x.zs");
    EXPECT_TRUE(sob()->epobScripts().empty());
    EXPECT_TRUE(log.has(u"4660 refused the script '../secret.zs' of poid 31: not an asset name below the resource root\n", 2));
    EXPECT_TRUE(log.has(u"4660 refused the script '/etc/passwd' of poid 32: not an asset name below the resource root\n", 2));
    EXPECT_EQ(log.count(u"not an asset name below the resource root"), 3);
}

TEST_F(GameKitPiecesTest, AKitScriptNameOutsideTheResourceRootIsRefusedOnceUntilTheRecordNamesAnother)
{
    assets.put(u"../kit.zs", "PIECE_CLASSES = 1");
    TestLogCapture log(u"GameKit");
    sob()->setGameKitScript(u"../kit.zs");
    steps(20);
    EXPECT_FALSE(sob()->kitScriptLoaded());
    EXPECT_EQ(log.count(u"4660 refused to load script '../kit.zs': not an asset name below the resource root\n"), 2)
        << "refused once on each copy, not at every step";
    EXPECT_EQ(log.count(u"tag=9f6f4627"), 0) << "a refused name restarts nothing";
    EXPECT_TRUE(engine->getGlobal("PIECE_CLASSES").isTable()) << "the refused script never ran";
    sob()->setGameKitScript(u"furniture_kit.zs");
    for (int i = 0; i < 40 && !sob()->kitScriptLoaded(); ++i)
        steps(1);
    EXPECT_TRUE(sob()->kitScriptLoaded()) << "a record naming another script is loaded";
}

TEST_F(GameKitPiecesTest, AnAssetNameOver64UnitsIsLoggedButStillFindsItsRecord)
{
    const std::string longName(65, 'a');
    scriptLoaded();
    place(0, u"vase", Triple(0, 0, 0), 0.0, 31, std::u16string(longName.begin(), longName.end()).c_str());
    ASSERT_EQ(sob()->epobScripts().size(), 1u);
    TestLogCapture log(u"GameKit");
    engine->setGlobal("epobAssetName", ScriptValue(longName.c_str()));
    engine->setGlobal("pieceScriptPoid", ScriptValue(u64{31}));
    sob()->completeScriptLoad(u"loaded-under-another-name.zs");
    EXPECT_TRUE(log.has(u"tag=86ab5e5d 4660 EpobAssetName too long: " + std::u16string(longName.begin(), longName.end()), 2));
    EXPECT_TRUE(sob()->epobScripts()[0].loaded);
}

TEST(GameKitKitScript, FourFailedAttemptsRestartTheSobAndLeaveTheClone)
{
    SystemScriptEnv scripts;
    VirtualQueue vq;
    MemScriptAssets assets{scripts.env, vq.queue()};
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    engine->setEnvironment(scripts.env);
    engine->setEventQueue(vq.queue());
    engine->setRunMode(RunModeOperating);
    TestWobClock clock;
    int restarts[2] = {};
    {
        TestLogCapture log(u"GameKit");
        for (u32 type : {GameKitSob, GameKitClob}) {
            GameKitTestHost host(&clock);
            auto* kit = new RestartRecordingKit;
            host.makeKit(type, kit);
            kit->setRunMode(RunModeOperating);
            kit->setScriptEngine(engine->myScriptEngine());
            kit->setUseGameKit(true);
            kit->setGameKitScript(u"missing.zs");
            for (int i = 0; i < 200 && kit->kitScriptAttempts() < 4; ++i) {
                clock.advance();
                kit->step();
                vq.advance(0.25);
            }
            EXPECT_EQ(kit->kitScriptAttempts(), 4u);
            EXPECT_FALSE(kit->kitScriptLoaded());
            restarts[type - 1] = kit->restarts;
            kit->clearConfiguredState();
        }
        for (int n = 0; n <= 2; ++n)
            EXPECT_EQ(log.count(U16Text(std::to_string(n) + " attempt to load script missing.zs failed")), 2) << n;
        EXPECT_EQ(log.count(u"tag=984aa4fd 4660 unable to load asset: missing.zs"), 2);
        EXPECT_EQ(log.count(u"tag=9f6f4627 4660 SOB is suiciding since it was unable to load its primary script file - "
                            u"missing.zs"),
                  1);
    }
    EXPECT_EQ(restarts[0], 1) << "the source of truth restarts its domain";
    EXPECT_EQ(restarts[1], 0) << "a clone reports and stays unloaded";
    engine->deleteMe();
}

}  // namespace
