// The controller a kit takes from its own script: the kit script, loaded through the script
// assets by the kit's step, defines "gamekitController"; the kit asks it when the script loads and
// again when it reloads, and runs on without a controller when the script has none or it fails.
#include "GameKitPiecesFixture.h"

#include "Script/test/ScriptEngineTestSupport.h"

#include <string>

namespace {

// Each call makes a new controller that records what the kit tells it.
const char* const kControllerMaker =
    "\nCONTROLLERS = CONTROLLERS or {}\n"
    "function gamekitController()\n"
    "  local made = DeriveFromPixGameKitController({\n"
    "    setControls = function(self, c) self.controls = c; self.sob = c:iAmSob() end,\n"
    "    onActionKitLoaded = function(self, d, x, y, z) self.loaded = d .. ' ' .. x .. ' ' .. y .. ' ' .. z end })\n"
    "  made.generation = GENERATION\n"
    "  tinsert(CONTROLLERS, made)\n"
    "  return made.PixGameKitController\n"
    "end\n";

class GameKitScriptControllerTest : public GameKitPiecesTest
{
protected:
    void SetUp() override
    {
        GameKitPiecesTest::SetUp();
        kitScript_ = ReadKitFixture("furniture_kit.zs");
    }
    void TearDown() override
    {
        sob()->setController(nullptr);
        clone()->setController(nullptr);
        RunOk("CONTROLLERS = CONTROLLERS or {}\n"
              "for i = 1, getn(CONTROLLERS) do\n"
              "  DeleteTrampPixGameKitController(CONTROLLERS[i].OrigLuaTrampForPixGameKitController)\n"
              "end\n"
              "CONTROLLERS = nil; gamekitController = nil");
        GameKitPiecesTest::TearDown();
    }
    // The kit script as the assets serve it: the fixture's class tables and `extra`.
    void serveKitScript(const std::string& extra) { assets.put(u"furniture_kit.zs", kitScript_ + extra); }
    int controllersMade() { return std::stoi(Eval(engine, "getn(CONTROLLERS or {})")); }
    // Steps until both copies have loaded the kit script and the clone, once the source of
    // truth's std record reached it, has loaded it again.
    void settled()
    {
        scriptLoaded();
        steps(40);
    }
    // "CONTROLLERS[n]" of the controller the kit holds; "" when the script made none such.
    std::string madeAs(PixGameKitController* face)
    {
        for (int n = 1; face && n <= controllersMade(); ++n)
            if (made(n) == face)
                return "CONTROLLERS[" + std::to_string(n) + "]";
        return "";
    }
    // The script's n-th controller (from 1) as the kit sees it.
    PixGameKitController* made(int n)
    {
        RunOk(("FACE = CONTROLLERS[" + std::to_string(n) + "].PixGameKitController").c_str());
        auto* face = static_cast<PixGameKitController*>(static_cast<void*>(engine->getGlobal("FACE")));
        RunOk("FACE = nil");
        return face;
    }

    std::string kitScript_;
};

TEST_F(GameKitScriptControllerTest, EachCopyTakesTheControllerItsKitScriptMakesWhenTheScriptLoads)
{
    serveKitScript(std::string("GENERATION = 1") + kControllerMaker);
    EXPECT_EQ(sob()->controller(), nullptr);
    EXPECT_EQ(clone()->controller(), nullptr);
    settled();

    // Each copy holds a controller of its own, made by the script the assets served.
    const std::string onSob = madeAs(sob()->controller());
    const std::string onClone = madeAs(clone()->controller());
    ASSERT_NE(onSob, "");
    ASSERT_NE(onClone, "");
    EXPECT_NE(onSob, onClone);
    // Each was handed its own kit's controls and told the kit loaded: doid and position.
    for (const auto& [c, sob] : {std::pair{onSob, "1"}, std::pair{onClone, "nil"}}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Eval(engine, "tolua.type(" + c + ".controls)"), "PixGameKitControls");
        EXPECT_EQ(Eval(engine, c + ".sob"), sob);
        EXPECT_EQ(Eval(engine, c + ".loaded"), "4660 10 0 20");
    }
    // Without a new load nothing asks again.
    const int count = controllersMade();
    steps(100);
    EXPECT_EQ(controllersMade(), count);
}

TEST_F(GameKitScriptControllerTest, AReloadedKitScriptIsAskedAgainAndItsNewControllerReplacesTheOld)
{
    serveKitScript(std::string("GENERATION = 1") + kControllerMaker);
    settled();
    const int count = controllersMade();
    PixGameKitController* first[2] = {sob()->controller(), clone()->controller()};
    ASSERT_NE(first[0], nullptr);
    ASSERT_NE(first[1], nullptr);

    serveKitScript(std::string("GENERATION = 2") + kControllerMaker);
    engine->reloadAssets();
    for (int i = 0; i < 10 && controllersMade() < count + 2; ++i)
        steps(1);
    // Each copy asked again (a copy is told once for each load of the script it made).
    EXPECT_GE(controllersMade(), count + 2);
    EXPECT_NE(sob()->controller(), first[0]);
    EXPECT_NE(clone()->controller(), first[1]);
    for (PixGameKitController* face : {sob()->controller(), clone()->controller()}) {
        const std::string c = madeAs(face);
        ASSERT_NE(c, "");
        EXPECT_EQ(Eval(engine, c + ".generation"), "2") << c;
    }
    EXPECT_TRUE(sob()->kitScriptLoaded());
    EXPECT_TRUE(clone()->kitScriptLoaded());
}

// A kit script without a controller, or whose maker fails or answers something else: a log line
// on each copy, no controller, and the kit runs on with its script loaded.
TEST_F(GameKitScriptControllerTest, WithoutAControllerFromItsScriptTheKitLogsAndRunsOn)
{
    struct Case
    {
        const WChar* script;
        std::string extra;
        std::u16string line;
        int priority;
    };
    const std::u16string none = u": kit script %s defines no gamekitController; the kit runs without a script controller\n";
    const std::u16string failed = u": gamekitController of kit script %s failed or answered no PixGameKitController; the "
                                  u"kit runs without a script controller\n";
    const Case cases[] = {
        {u"kit_without.zs", "", none, 3},
        {u"kit_seven.zs", "gamekitController = 7", none, 3},
        {u"kit_error.zs", "function gamekitController() error('no controller today') end", failed, 2},
        {u"kit_table.zs", "function gamekitController() return {} end", failed, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.script));
        RunOk("gamekitController = nil");
        assets.put(c.script, kitScript_ + c.extra);
        std::u16string line = u"4660" + c.line;
        line.replace(line.find(u"%s"), 2, c.script);
        TestLogCapture log(u"GameKit");
        TwoGameKits fresh;
        configureKits(fresh, c.script);
        for (int i = 0; i < 40 && !(fresh.sob.kit->kitScriptLoaded() && fresh.clone.kit->kitScriptLoaded()); ++i) {
            fresh.steps(1);
            vq.advance(0.25);
        }
        EXPECT_TRUE(fresh.sob.kit->kitScriptLoaded());
        EXPECT_TRUE(fresh.clone.kit->kitScriptLoaded());
        EXPECT_EQ(fresh.sob.kit->controller(), nullptr);
        EXPECT_EQ(fresh.clone.kit->controller(), nullptr);
        // The kit read its options from the loaded script and steps on.
        EXPECT_TRUE(fresh.sob.kit->disableGearMenu());
        for (int i = 0; i < 64; ++i) {
            fresh.steps(1);
            vq.advance(0.25);
        }
        // One line for each load on each copy (the clone loads again once the source of truth's
        // record reaches it), and no other about the controller.
        EXPECT_GE(log.count(line, c.priority), 2);
        EXPECT_EQ(log.count(u"gamekitController"), log.count(line, c.priority));
        EXPECT_EQ(fresh.sob.kit->controller(), nullptr);
        EXPECT_TRUE(fresh.sob.kit->kitScriptLoaded());
        fresh.sob.kit->clearConfiguredState();
        fresh.clone.kit->clearConfiguredState();
    }
}

// A controller the script gave is forgotten when a reload brings a script without one.
TEST_F(GameKitScriptControllerTest, AReloadWithoutAControllerLeavesTheKitWithNone)
{
    serveKitScript(std::string("GENERATION = 1") + kControllerMaker);
    settled();
    ASSERT_NE(sob()->controller(), nullptr);
    const int count = controllersMade();
    TestLogCapture log(u"GameKit");
    serveKitScript("gamekitController = nil");
    engine->reloadAssets();
    for (int i = 0; i < 10 && sob()->controller(); ++i)
        steps(1);
    EXPECT_EQ(sob()->controller(), nullptr);
    EXPECT_EQ(clone()->controller(), nullptr);
    EXPECT_GE(log.count(u"defines no gamekitController", 3), 2);
    EXPECT_EQ(log.count(u"gamekitController"), log.count(u"defines no gamekitController", 3));
    EXPECT_EQ(controllersMade(), count);
}

}  // namespace
