// The kit's script packages on the real engine: the controls a game logic calls (argument counts,
// number widths, the kit's own vectors), the game logic's events called from script, and a game
// logic written in script through the trampoline.
#include "GameKit/PixGameKitController.h"
#include "GameKitTestDoubles.h"

#include "Math/Triple.h"
#include "Script/LuaTramp.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "TestLogCapture.h"

#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    // The loop moves the pointer without ever making it null, so text is null here only if it came
    // in null. An empty string therefore gives an empty result, distinct from "<null>".
    return text ? out : "<null>";
}

// Controls that record each call as "<name> <arguments>" and answer from settable values.
class RecordingControls final : public PixGameKitControls
{
public:
    // The comma operator records the call first and then yields the canned answer, which lets one
    // return statement do both.
    bool iAmSob() override { return log("iAmSob"), sob; }
    u64 pilotDoid() override { return log("pilotDoid"), pilot; }
    Triple* playerPos(u64 doid) override { return log("playerPos " + std::to_string(doid)), vector; }
    bool playerInZone(u64 doid) override { return log("playerInZone " + std::to_string(doid)), true; }
    bool playerCanManipulate(u64 doid) override { return log("playerCanManipulate " + std::to_string(doid)), false; }
    bool playerIsOwner(u64 doid) override { return log("playerIsOwner " + std::to_string(doid)), true; }
    double seconds() override { return log("seconds"), 12.5; }
    void sendDanim(u64 to, u64 code, u64 n1, u64 n2, u64 n3, u64 n4, u64 n5, u64 n6, u64 n7, u64 n8) override
    {
        // Numbers puts a space before each value, so the name is joined to it without one:
        // "sendDanim" and 1, 2 read "sendDanim 1 2".
        log("sendDanim" + RecordingController::Numbers({to, code, n1, n2, n3, n4, n5, n6, n7, n8}));
    }
    void sendDeve(u64 to, u64 code, u64 n1, u64 n2, u64 n3, u64 n4, u64 n5, u64 n6, u64 n7) override
    {
        log("sendDeve" + RecordingController::Numbers({to, code, n1, n2, n3, n4, n5, n6, n7}));
    }
    void destroyHud(int hud) override { log("destroyHud " + std::to_string(hud)); }
    void destroyAllHuds() override { log("destroyAllHuds"); }
    bool createHudFromDescription(int hud, const WChar* xml) override
    {
        log("createHudFromDescription " + std::to_string(hud) + " " + Narrow(xml));
        // Succeeds for hud 1 alone, so a test can see both a true and a false result come back
        // through the same member.
        return hud == 1;
    }
    void updateHudElementText(int hud, int element, const WChar* text) override
    {
        log("updateHudElementText " + std::to_string(hud) + " " + std::to_string(element) + " " + Narrow(text));
    }
    void updateHudElementPicture(int hud, int element, const WChar* picture) override
    {
        log("updateHudElementPicture " + std::to_string(hud) + " " + std::to_string(element) + " " + Narrow(picture));
    }
    void updateHudAlpha(int hud, float a) override
    {
        log("updateHudAlpha " + std::to_string(hud));
        // Kept as a float beside the log, because text would hide the rounding: std::to_string
        // prints six decimals, and 0.1f would read 0.100000 just like 0.1.
        alpha = a;
    }
    void moveHud(int hud, int x, int y, int w, int h) override
    {
        log("moveHud " + std::to_string(hud) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(w) + " " + std::to_string(h));
    }
    // std::to_string has no bool form; the flag is promoted to int and is logged as 1 or 0.
    void showHud(int hud, bool show) override { log("showHud " + std::to_string(hud) + " " + std::to_string(show)); }
    void setGuideArrowTarget(bool on, double x, double y, double z) override
    {
        // Doubles are logged with six decimals, so an expected string must spell 1.5 as 1.500000
        // and -3 as -3.000000.
        log("setGuideArrowTarget " + std::to_string(on) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(z));
    }
    // Above 2147483647, the largest signed 32-bit value, so a result passed through a signed int
    // would come out negative in the script.
    unsigned numPiecesOfClass(const WChar* c) override { return log("numPiecesOfClass " + Narrow(c)), 4000000000u; }
    unsigned nthPieceOfClass(int n, const WChar* c) override
    {
        log("nthPieceOfClass " + std::to_string(n) + " " + Narrow(c));
        // All 32 bits set: read as unsigned it is 4294967295, read as signed it would be -1.
        return 0xFFFFFFFFu;
    }
    Triple* piecePos(int component, double x, double y, double z) override
    {
        log("piecePos " + std::to_string(component) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
            std::to_string(z));
        // The same pointer that playerPos answers, whatever the arguments, so one object stands
        // behind both members and setting it to null affects both.
        return vector;
    }
    void playSFX(const WChar* sound) override { log("playSFX " + Narrow(sound)); }
    void teleportAvatar(u64 avatar, u64 object, double x, double y, double z, double heading) override
    {
        log("teleportAvatar " + std::to_string(avatar) + " " + std::to_string(object) + " " + std::to_string(x) +
            " " + std::to_string(y) + " " + std::to_string(z) + " " + std::to_string(heading));
    }
    s64 avoidInSlot(int component, int slot) override
    {
        log("avoidInSlot " + std::to_string(component) + " " + std::to_string(slot));
        return -5;
    }
    void sendSysMessageToPilot(const WChar* text, const WChar* a1, const WChar* a2, const WChar* a3) override
    {
        log("sendSysMessageToPilot " + Narrow(text) + "|" + Narrow(a1) + "|" + Narrow(a2) + "|" + Narrow(a3));
    }

    void log(const std::string& call) { calls.push_back(call); }
    std::vector<std::string> calls;
    bool sob = true;
    u64 pilot = 4660;
    // Not owned. The fixture points it at its own position, and a test may clear it to have the
    // position calls answer null.
    Triple* vector = nullptr;
    float alpha = 0.0f;
};

// The trampoline package is expected at level 2, one above the two packages that bind the plain
// interfaces. Closing a package must take away both kinds of global it made: the class name or
// derive function, and the cast or delete function that goes with it.
TEST(GameKitBindingPackages, AreFiledAtTheirLevelsAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("PiGameKitController", 1);
    ExpectPackageFiled("LuaTrampForPixGameKitController", 2);
    ExpectPackageFiled("PiGameKitControls", 1);
    ExpectClosesRemove({"PiGameKitController"}, {"PixGameKitController", "castToPixGameKitController"});
    ExpectClosesRemove({"PiGameKitControls"}, {"PixGameKitControls", "castToPixGameKitControls"});
    ExpectClosesRemove({"LuaTrampForPixGameKitController"},
                       {"DeriveFromPixGameKitController", "DeleteTrampPixGameKitController"});
}

// Gives each test a started engine with two globals: C, the recording controls, and LOGIC, the
// recording game logic. Scripts act on these through the bindings, and the test then reads what
// the two C++ objects recorded. Both globals point at members of the fixture, so C++ and script
// work on the same objects.
class GameKitBindings : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"Kit")->myScriptEngine();
        controls.vector = &position;
        // The pointer is cast to the interface that the type name beside it states, so that
        // address and tag agree. A bare &controls would hand over the address of the recording
        // class under the name of its base.
        engine->setGlobalUserType("C", static_cast<PixGameKitControls*>(&controls), "PixGameKitControls");
        engine->setGlobalUserType("LOGIC", static_cast<PixGameKitController*>(&logic), "PixGameKitController");
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Swapping with an empty vector also clears the record, so the next take() returns just
        // the calls made since this one.
        out.swap(controls.calls);
        return out;
    }
    PixScriptEngine* engine = nullptr;
    Triple position{1.5, -2.0, 3.25};
    RecordingControls controls;
    RecordingController logic;
};

TEST_F(GameKitBindings, ControlsCarryTheirArgumentsInOrder)
{
    // The second sendDeve case carries 4294967296, which is 2 to the 32nd, and 9007199254740992,
    // which is 2 to the 53rd. Both are exact in a double, but the first would become 0 if it were
    // cut to 32 bits on the way. They sit in the first and last places, so the ends of the
    // argument list are checked for width as well as order.
    const std::pair<const char*, const char*> cases[] = {
        {"C:sendDanim(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", "sendDanim 1 2 3 4 5 6 7 8 9 10"},
        {"C:sendDeve(1, 2, 3, 4, 5, 6, 7, 8, 9)", "sendDeve 1 2 3 4 5 6 7 8 9"},
        {"C:sendDeve(4294967296, 0, 0, 0, 0, 0, 0, 0, 9007199254740992)",
         "sendDeve 4294967296 0 0 0 0 0 0 0 9007199254740992"},
        {"C:destroyHud(3)", "destroyHud 3"},
        {"C:destroyAllHuds()", "destroyAllHuds"},
        {"C:updateHudElementText(2, 7, '0:42')", "updateHudElementText 2 7 0:42"},
        {"C:updateHudElementPicture(2, 5, 'flag')", "updateHudElementPicture 2 5 flag"},
        {"C:moveHud(1, 10, 20, 300, 40)", "moveHud 1 10 20 300 40"},
        {"C:showHud(4, 1)", "showHud 4 1"},
        {"C:setGuideArrowTarget(1, 1.5, 2, -3)", "setGuideArrowTarget 1 1.500000 2.000000 -3.000000"},
        {"C:playSFX('ding')", "playSFX ding"},
        {"C:teleportAvatar(77, 88, 1, 2, 3, 90)", "teleportAvatar 77 88 1.000000 2.000000 3.000000 90.000000"},
        {"C:sendSysMessageToPilot('Play again?', 'Yes', 'No', '')", "sendSysMessageToPilot Play again?|Yes|No|"},
        {"C:playerInZone(9)", "playerInZone 9"},
        {"C:playerCanManipulate(9)", "playerCanManipulate 9"},
        {"C:playerIsOwner(9)", "playerIsOwner 9"},
    };
    for (const auto& [code, call] : cases) {
        SCOPED_TRACE(code);
        RunOk(engine, code);
        // Comparing the whole vector proves that the script line made exactly one call. It also
        // empties the record for the next case.
        EXPECT_EQ(take(), std::vector<std::string>{call});
    }
}

TEST_F(GameKitBindings, AWrongNumberOfNumbersIsRefusedWithTheMembersError)
{
    // sendDeve takes nine numbers and sendDanim ten, and each is tried with one too few and one
    // too many. The other cases are moveHud with four of its five numbers, a table where
    // createHudFromDescription wants text, and onDanim on the logic with nine of its ten.
    const std::pair<const char*, const char*> cases[] = {
        {"C:sendDeve(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", "toluaI_PiGameKitControls_PixGameKitControls_sendDeve00"},
        {"C:sendDeve(1, 2, 3, 4, 5, 6, 7, 8)", "toluaI_PiGameKitControls_PixGameKitControls_sendDeve00"},
        {"C:sendDanim(1, 2, 3, 4, 5, 6, 7, 8, 9)", "toluaI_PiGameKitControls_PixGameKitControls_sendDanim00"},
        {"C:sendDanim(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)", "toluaI_PiGameKitControls_PixGameKitControls_sendDanim00"},
        {"C:moveHud(1, 2, 3, 4)", "toluaI_PiGameKitControls_PixGameKitControls_moveHud00"},
        {"C:createHudFromDescription(1, {})", "toluaI_PiGameKitControls_PixGameKitControls_createHudFromDescription00"},
        {"LOGIC:onDanim(1, 2, 3, 4, 5, 6, 7, 8, 9)", "toluaI_PiGameKitController_PixGameKitController_onDanim00"},
    };
    for (const auto& [code, binding] : cases) {
        SCOPED_TRACE(code);
        const std::string error = ErrorOf(engine, code);
        // The error has to name the binding function that refused the call. The rest of its
        // wording is left open, so the search is for a part of the text.
        EXPECT_NE(error.find(binding), std::string::npos) << error;
    }
    // Checked once after the loop: the records were never cleared in it, so being empty here means
    // that none of the refused calls reached the controls or the logic.
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(logic.calls.empty());
}

TEST_F(GameKitBindings, ResultsKeepTheirWidthAndSign)
{
    // Eval gives the result as text, so sign and width show directly: -5 must not turn into a
    // large unsigned number, nor 4000000000 into a negative one.
    EXPECT_EQ(Eval(engine, "C:avoidInSlot(2, 1)"), "-5");
    EXPECT_EQ(Eval(engine, "C:numPiecesOfClass('Cone')"), "4000000000");
    EXPECT_EQ(Eval(engine, "C:nthPieceOfClass(0, '')"), "4294967295");
    EXPECT_EQ(Eval(engine, "C:pilotDoid()"), "4660");
    EXPECT_EQ(Eval(engine, "C:seconds()"), "12.5");
    EXPECT_EQ(Eval(engine, "C:iAmSob()"), "1");
    controls.sob = false;
    // A false bool reaches the script as nil and a true one as 1, so a script can test the result
    // directly in a condition.
    EXPECT_EQ(Eval(engine, "C:iAmSob()"), "nil");
    EXPECT_EQ(Eval(engine, "C:createHudFromDescription(1, '<Hud></Hud>')"), "1");
    EXPECT_EQ(Eval(engine, "C:createHudFromDescription(2, '<Hud></Hud>')"), "nil");
    // The entry "nthPieceOfClass 0 " ends in a space because the class name was empty text, not
    // null; a null would have been logged as "<null>". iAmSob appears twice, once for each setting
    // of sob.
    EXPECT_EQ(take(), (std::vector<std::string>{"avoidInSlot 2 1", "numPiecesOfClass Cone", "nthPieceOfClass 0 ",
                                                "pilotDoid", "seconds", "iAmSob", "iAmSob",
                                                "createHudFromDescription 1 <Hud></Hud>",
                                                "createHudFromDescription 2 <Hud></Hud>"}));
}

TEST_F(GameKitBindings, AlphaArrivesInSinglePrecision)
{
    RunOk(engine, "C:updateHudAlpha(0, 0.1)");
    // The script's 0.1 is a double and is narrowed at the call. The nearest float is about
    // 0.10000000149, so it equals 0.1f here but, widened again, differs from the double 0.1 on the
    // next line.
    EXPECT_EQ(controls.alpha, 0.1f);
    EXPECT_NE(static_cast<double>(controls.alpha), 0.1);
}

TEST_F(GameKitBindings, PositionsAreTheKitsOwnVectorTaggedTriple)
{
    RunOk(engine, "P = C:playerPos(42); Q = C:piecePos(3, 0.5, 0, -1)");
    // P and Q come from different members but must both be the address of the fixture's position,
    // since the recording controls answer one pointer for both.
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("P")), static_cast<void*>(&position));
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("Q")), static_cast<void*>(&position));
    EXPECT_EQ(Eval(engine, "tolua.type(P)"), "Triple");
    EXPECT_EQ(Eval(engine, "P:x()"), "1.5");
    position = Triple(7.0, 8.0, 9.0);  // not a copy: the script sees the kit's change
    EXPECT_EQ(Eval(engine, "Q:z()"), "9");
    // A null position must arrive as nil rather than as a Triple with no object behind it. The
    // call itself is still made and recorded, which is why playerPos 42 appears twice in the list
    // below.
    controls.vector = nullptr;
    EXPECT_EQ(Eval(engine, "C:playerPos(42)"), "nil");
    EXPECT_EQ(take(), (std::vector<std::string>{"playerPos 42", "piecePos 3 0.500000 0.000000 -1.000000",
                                                "playerPos 42"}));
    // The casts change the type tag and nothing else: LOGIC is not a PixGameKitControls, yet D
    // carries that tag. D and E are therefore just asked for their type; calling a member through
    // them would treat one object as another.
    RunOk(engine, "D = castToPixGameKitControls(LOGIC)");
    EXPECT_EQ(Eval(engine, "tolua.type(D)"), "PixGameKitControls");
    RunOk(engine, "E = castToPixGameKitController(C)");
    EXPECT_EQ(Eval(engine, "tolua.type(E)"), "PixGameKitController");
}

TEST_F(GameKitBindings, AGameLogicsEventsCalledFromScript)
{
    RunOk(engine, "LOGIC:setControls(C)\n"
                  "LOGIC:onActionKitLoaded(4660, 1, 2, 3)\n"
                  "LOGIC:onPlayerEntered(77)\n"
                  "LOGIC:onPlayerLeft(78)\n"
                  "LOGIC:onStep(2.5)\n"
                  "LOGIC:onDanim(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)\n"
                  "LOGIC:onDeve(42, 1, 2, 3, 4, 5, 6, 7, 8, 9)\n"
                  "LOGIC:onPilotGuiId(4660, 1002)");
    // The controls passed as a script value must come out as the very same C++ address, so a logic
    // can keep the pointer it was given.
    EXPECT_EQ(logic.controls, &controls);
    // The recording logic counts steps separately, so onStep leaves no entry in the list of calls
    // compared below.
    EXPECT_EQ(logic.stepCalls, 1);
    EXPECT_EQ(logic.calls, (std::vector<std::string>{"setControls", "loaded 4660 1 2 3", "player entered 77",
                                                     "player left 78", "danim 1 2 3 4 5 6 7 8 9 10",
                                                     "deve 42 1 2 3 4 5 6 7 8 9", "gui 4660 1002"}));
}

TEST_F(GameKitBindings, AGameLogicWrittenInScript)
{
    // The handlers leave what they received in globals, which the test reads back after calling
    // the C++ interface. onDanim and onDeve join their first two arguments and the last, enough to
    // show a dropped or shifted one. onStep also returns a value, which must not disturb the calls
    // that follow. FACE holds the interface pointer under a plain global name so that getGlobal
    // can fetch it.
    RunOk(engine, "G = DeriveFromPixGameKitController({\n"
                  "  setControls = function(self, c) CTYPE = tolua.type(c); c:sendDeve(1, 28, 3, 4, 5, 6, 7, 8, 9) end,\n"
                  "  onActionKitLoaded = function(self, d, x, y, z) LOADED = d .. ' ' .. x .. ' ' .. y .. ' ' .. z end,\n"
                  "  onStep = function(self, s) STEP = s; return 99 end,\n"
                  "  onDanim = function(self, a, b, c, d, e, f, g, h, i, j) DANIM = a .. ' ' .. b .. ' ' .. j end,\n"
                  "  onDeve = function(self, r, a, b, c, d, e, f, g, h, i) DEVE = r .. ' ' .. a .. ' ' .. i end,\n"
                  "  onPilotGuiId = function(self, p, id) GUI = p .. ' ' .. id; SELF = (self == G) end,\n"
                  "})\n"
                  "FACE = G.PixGameKitController");
    // The derived table carries two handles with different tags: the interface, through which the
    // kit's events are called, and the trampoline itself, which is what the delete function at the
    // end takes.
    EXPECT_EQ(Eval(engine, "tolua.type(G.PixGameKitController)"), "PixGameKitController");
    EXPECT_EQ(Eval(engine, "tolua.type(G.OrigLuaTrampForPixGameKitController)"), "LuaTrampForPixGameKitController");
    // The cast goes through void, so the compiler can adjust nothing: the stored address must
    // already be that of the PixGameKitController part. The tag checked above says which type it
    // was stored as.
    auto* face = static_cast<PixGameKitController*>(static_cast<void*>(engine->getGlobal("FACE")));
    ASSERT_NE(face, nullptr);

    // A full round trip: C++ calls the script's setControls, and that handler calls sendDeve back
    // on the controls it was just given, before the outer call returns.
    face->setControls(&controls);
    EXPECT_EQ(Eval(engine, "CTYPE"), "PixGameKitControls");
    EXPECT_EQ(take(), std::vector<std::string>{"sendDeve 1 28 3 4 5 6 7 8 9"});
    face->onActionKitLoaded(4660, 1.5, -2.0, 0.25);
    EXPECT_EQ(Eval(engine, "LOADED"), "4660 1.5 -2 0.25");
    face->onStep(3.75);
    EXPECT_EQ(Eval(engine, "STEP"), "3.75");
    // The tenth argument is 4294967296, one more than 32 bits can hold. The handler's j must show
    // it whole, beside 11 and 34 from the first two places.
    face->onDanim(11, 34, 1, 2, 3, 4, 5, 6, 7, 4294967296ull);
    EXPECT_EQ(Eval(engine, "DANIM"), "11 34 4294967296");
    // The handler's r, a and i are the first, second and tenth arguments, so 42, 11 and 70 are
    // expected; the values between them are not joined into the text.
    face->onDeve(42, 11, 28, 1, 2, 3, 4, 5, 6, 70);
    EXPECT_EQ(Eval(engine, "DEVE"), "42 11 70");
    face->onPilotGuiId(4660, 1002);
    EXPECT_EQ(Eval(engine, "GUI"), "4660 1002");
    // The handler's self is the table that DeriveFromPixGameKitController returned, so fields a
    // script sets on G are visible to its handlers through self.
    EXPECT_EQ(Eval(engine, "SELF"), "1");
    // FACE points into the trampoline being deleted, so it is cleared together with G, and face
    // must not be used after this line.
    RunOk(engine, "DeleteTrampPixGameKitController(G.OrigLuaTrampForPixGameKitController); G = nil; FACE = nil");
}

TEST_F(GameKitBindings, ALogicWithOnlyOnStepTakesTheByNameWayForTheRest)
{
    // The table has onStep alone, and onPlayerEntered exists as a global function. That function
    // takes the doid as its first parameter: the by-name way passes no self.
    RunOk(engine, "H = DeriveFromPixGameKitController({ onStep = function(self, s) STEPS = (STEPS or 0) + 1 end })\n"
                  "function onPlayerEntered(doid) ENTERED = doid end\n"
                  "HFACE = H.PixGameKitController");
    auto* face = static_cast<PixGameKitController*>(static_cast<void*>(engine->getGlobal("HFACE")));
    ASSERT_NE(face, nullptr);
    face->onStep(1.0);
    face->onStep(2.0);
    // Two steps, two counts: the first call finds STEPS nil and starts from 0, the second makes it
    // 2.
    EXPECT_EQ(Eval(engine, "STEPS"), "2");
    face->onPlayerEntered(77);
    EXPECT_EQ(Eval(engine, "ENTERED"), "77");
    // Neither a table nor a global function: nothing runs, and the call is logged by name.
    TestLogCapture log;
    face->onPlayerLeft(78);
    // The capture starts after the earlier calls, so a match comes from onPlayerLeft itself. At
    // least one line is required, not an exact number.
    EXPECT_GE(log.count(u"onPlayerLeft"), 1);
    // The missing handler must not fall back to onStep: the count stays where the two steps left
    // it.
    EXPECT_EQ(Eval(engine, "STEPS"), "2");
    RunOk(engine, "DeleteTrampPixGameKitController(H.OrigLuaTrampForPixGameKitController); H = nil; HFACE = nil");
}

}  // namespace
