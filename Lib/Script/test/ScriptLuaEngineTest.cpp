// The script engine: the shared system state (preload, freeze, fallback to shared globals),
// values, calls and their argument counts, chunks and files, the memory limit, binding packages
// run by level, and objects handed to a domain's script when its engine closes.
#include "ScriptEngineTestSupport.h"
#include "PathRuleTree.h"
#include "UnusedScriptEngine.h"

#include "Lua/LuaHost.h"
#include "Script/ScriptCollector.h"
#include "Script/ScriptExtensionMan.h"
#include "Script/ScriptGlobalPath.h"
#include "Tolua/Tolua.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// --- A binding package registered at every level --------------------------------------------------

std::vector<int> gLevelsRun;
// These records and gLevelsRun are shared by all tests of the process, so a test that reads them
// resets them first.
int gReleased = 0;
void* gReleasedObject = nullptr;

// Stands in for a destructor: it counts the call and notes the address but frees nothing. The
// tests can therefore hand over the addresses of local ints.
int ReleaseThing(lua_State* L)
{
    ++gReleased;
    gReleasedObject = tolua_getusertype(L, 1, nullptr);
    return 0;
}

// The level is a template argument because the registry takes plain function pointers, which
// cannot carry a captured number. Each level becomes a function of its own.
template <int Level>
int RecordLevel(lua_State* L)
{
    gLevelsRun.push_back(Level);
    // One level is enough to declare the type. Its "release" method is what the collector tests
    // and the domain test below see called when a script's object goes.
    if (Level == 1) {
        tolua_open(L);
        tolua_usertype(L, "TestThing");
        tolua_cclass(L, "TestThing", "");
        tolua_function(L, "TestThing", "release", ReleaseThing);
    }
    return 1;
}

// Added newest-last in an order that is not the run order.
const bool gRegistered = [] {
    // The initializer of a namespace variable runs before the tests, so the packages are
    // registered before an engine starts. Adding them does not run them: the order here is 3, 1,
    // 4, 0, 2, and the run order is by level.
    ScriptExtensionMan* m = DefaultExtensionMan();
    m->add(RecordLevel<3>, 3, u"tolua_EngineTestThree_open");
    m->add(RecordLevel<1>, 1, u"tolua_EngineTestOne_open");
    m->add(RecordLevel<4>, 4, u"tolua_EngineTest_close");
    m->add(RecordLevel<0>, 0, u"tolua_EngineTestZero_open");
    m->add(RecordLevel<2>, 2, u"tolua_EngineTestTwo_open");
    return true;
}();

class ScriptLuaEngine : public ScriptEngineFixture
{
};

// Runs code that must succeed and uses the text as its own chunk name, so that messages show it.
// The length 0 goes with a terminated text. A failure is recorded without ending the test.
int RunOk(PixScriptEngine* e, const char* code)
{
    const int status = e->runBuffer(code, 0, code);
    EXPECT_EQ(status, 0) << code;
    return status;
}

// --- System state ------------------------------------------------------------------------------

TEST_F(ScriptLuaEngine, SystemStateRunsPreloadAndLaterEnginesReadItsGlobals)
{
    TestLogCapture log;
    PixScriptEngine* system = start(u"System")->myScriptEngine();
    EXPECT_EQ(log.count(u":initializeSystemLuaEngine() preloading script", 4), 1);
    EXPECT_EQ(TextOf(system->getGlobal("PreloadGreeting")), "hello from preload");

    PixScriptEngine* second = start(u"Second")->myScriptEngine();
    // The capture has been open since before the first engine, so a total of 1 means that starting
    // the second engine added no preload.
    EXPECT_EQ(log.count(u"preloading script"), 1) << "the preload runs once per process state";
    EXPECT_EQ(TextOf(second->getGlobal("PreloadGreeting")), "hello from preload");
    // The function comes from the shared globals, but the assignment lands in the second engine:
    // 21 doubled is read back from there as 42.
    RunOk(second, "Doubled = PreloadDouble(21)");
    EXPECT_EQ(static_cast<int>(second->getGlobal("Doubled")), 42);
    // The fallback also serves lookups through the globals table itself.
    RunOk(second, "ViaTable = globals().PreloadGreeting");
    EXPECT_EQ(TextOf(second->getGlobal("ViaTable")), "hello from preload");
    // The label is each engine's own global, unlike the greeting, which both read from the shared
    // state.
    EXPECT_EQ(TextOf(second->getGlobal("ScriptEngineLabel")), "Second");
    EXPECT_EQ(TextOf(system->getGlobal("ScriptEngineLabel")), "System");
}

TEST_F(ScriptLuaEngine, GlobalsSetAfterTheFreezeArePrivateToTheirEngine)
{
    PixScriptEngine* system = start(u"System")->myScriptEngine();
    PixScriptEngine* a = start(u"A")->myScriptEngine();
    PixScriptEngine* b = start(u"B")->myScriptEngine();
    // Assigning to a shared name does not change the shared value. It creates a global in this
    // engine that hides the shared one, so B and the system engine still read the preload's text.
    RunOk(a, "Mine = 5; PreloadGreeting = 'shadowed in a'");
    // Setting a global from C++ is just as private as assigning it in a script.
    b->setGlobal("Theirs", ScriptValue(7));
    EXPECT_EQ(static_cast<int>(a->getGlobal("Mine")), 5);
    EXPECT_TRUE(b->getGlobal("Mine").isNil());
    EXPECT_TRUE(system->getGlobal("Mine").isNil());
    EXPECT_TRUE(a->getGlobal("Theirs").isNil());
    EXPECT_EQ(static_cast<int>(b->getGlobal("Theirs")), 7);
    EXPECT_EQ(TextOf(a->getGlobal("PreloadGreeting")), "shadowed in a");
    EXPECT_EQ(TextOf(b->getGlobal("PreloadGreeting")), "hello from preload");
    EXPECT_EQ(TextOf(system->getGlobal("PreloadGreeting")), "hello from preload");
}

TEST_F(ScriptLuaEngine, WritingIntoASharedTableIsRefusedEverywhere)
{
    PoxScriptLuaEngine1* systemEngine = start(u"System");
    PixScriptEngine* system = systemEngine->myScriptEngine();
    PixScriptEngine* second = start(u"Second")->myScriptEngine();
    const struct
    {
        const char* code;
        const char* field;
    } cases[] = {
        {"Shared.value = 2", "value"},
        {"Shared.nested.deep = 3", "deep"},
        {"Shared.self.self.added = 1", "added"},  // reached through the table's reference to itself
        {"Shared.nested.back[1] = 1", nullptr},
    };
    // The system engine is tried as well: having run the preload itself gives it no right to write
    // to the tables afterwards.
    for (PixScriptEngine* e : {second, system}) {
        for (const auto& c : cases) {
            TestLogCapture log;
            ScriptValue result;
            EXPECT_EQ(e->runBufferWithResult(&result, c.code, 0, c.code), ScriptStatusRuntimeError) << c.code;
            EXPECT_EQ(log.count(u"Lua Runtime Error: attempt to modify immutable shared structure", 3), 1) << c.code;
            // The last case writes to a numeric index, so it has no field name to look for in the
            // message.
            if (c.field != nullptr) {
                // The field names are plain ASCII, so widening them character by character gives
                // the right UTF-16 text.
                const std::u16string field(c.field, c.field + std::strlen(c.field));
                EXPECT_EQ(log.count(u" during lookup of field: " + field, 3), 1) << c.code;
            }
            EXPECT_GE(log.count(u"Attempt to modify immutable shared structure", 2), 1) << c.code;
        }
        // The refused writes must have left the old values: 1 and 2, not 2 and 3. The last read
        // goes through self and nested.back, which both lead back to Shared, and so finds 1 again.
        RunOk(e, "V = Shared.value; D = Shared.nested.deep; S = Shared.self.nested.back.value");
        EXPECT_EQ(static_cast<int>(e->getGlobal("V")), 1);
        EXPECT_EQ(static_cast<int>(e->getGlobal("D")), 2);
        EXPECT_EQ(static_cast<int>(e->getGlobal("S")), 1);
    }
    // The tag methods are locked too.
    EXPECT_NE(second->runBuffer("settagmethod(tag(Shared), 'settable', function() end)", 0, "tm"), 0);
    // The shared string table no longer grows: later strings stay in each state.
    EXPECT_EQ(lua_issharedlocked(systemEngine->luaState()), 1);
}

TEST_F(ScriptLuaEngine, ErrorsAreReportedThroughTheAlertWithTheirSource)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    TestLogCapture log;
    const char* code = "local x = 1\nerror('broken on purpose')\n";
    // Here the length is passed explicitly, while the other buffers in this test pass 0 with a
    // terminated text or with null.
    EXPECT_EQ(e->runBuffer(code, static_cast<int>(std::strlen(code)), "chunk.zs"), ScriptStatusRuntimeError);
    EXPECT_EQ(log.count(u"tag=f2c4b769 Lua runtime error in LuaEngine", 2), 1);
    EXPECT_EQ(log.count(u"broken on purpose", 2), 1);
    // Text that does not parse has a status of its own, apart from code that fails while running.
    // A null buffer counts as a runtime error and is not read.
    EXPECT_EQ(e->runBuffer("x = = 1", 0, "bad"), ScriptStatusSyntaxError);
    EXPECT_EQ(e->runBuffer(nullptr, 0, "none"), ScriptStatusRuntimeError);
}

// --- Calls -------------------------------------------------------------------------------------

TEST_F(ScriptLuaEngine, UndefinedFunctionsGiveNilAndAreLoggedAtTheirPriority)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    RunOk(e, "NotAFunction = 3");
    // A name with no value and a name that holds a number are treated alike by both ways of
    // calling.
    for (const char* name : {"Undefined", "NotAFunction"}) {
        const std::u16string wide(name, name + std::strlen(name));
        TestLogCapture log;
        EXPECT_TRUE(e->callGlobal(name, ScriptValue(1)).isNil());
        // The newline in the pattern ties the match to the end of the message, so a longer name
        // cannot pass for this one.
        EXPECT_EQ(log.count(u"Attempt to call Lua function on non-function value: " + wide + u"\n", 3), 1);
        EXPECT_TRUE(e->callFunctionIfDefined(name).isNil());
        EXPECT_EQ(log.count(u"callFunctionIfDefined() called for non-function value (named " + wide + u")\n", 4), 1);
        // The optional call reports a missing function at 4 and not at 3, where callGlobal reports
        // it: its absence is less notable there.
        EXPECT_EQ(log.count(u"callFunctionIfDefined()", 3), 0);
    }
}

TEST_F(ScriptLuaEngine, OnlyArgumentsBeforeTheFirstInvalidOneAreHandedOver)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    // Count relies on arg.n, which counts the arguments passed, nil ones included. That is how the
    // cases tell a nil argument from a missing one.
    RunOk(e, "function Count(...) return arg.n end function First(a) return a end");
    // An invalid value marks a place without an argument, whereas a default-made ScriptValue is
    // nil and is passed on. So 1, nil, 3 counts 3, but false, invalid, 3 counts 1.
    const ScriptValue& none = ScriptValue::invalid();
    const struct
    {
        ScriptValue a1, a2, a3;
        int expected;
    } cases[] = {
        {none, none, none, 0},
        {ScriptValue(1), none, none, 1},
        {ScriptValue(1), ScriptValue(2), none, 2},
        {ScriptValue(1), ScriptValue(), ScriptValue(3), 3},  // nil is an argument
        {ScriptValue(false), none, ScriptValue(3), 1},      // nothing after the first invalid place
    };
    for (const auto& c : cases) {
        // Calling by name and calling a string value must hand over the same arguments, so both
        // are held to one expected count.
        EXPECT_EQ(static_cast<int>(e->callGlobal("Count", c.a1, c.a2, c.a3)), c.expected);
        EXPECT_EQ(static_cast<int>(e->callValue(ScriptValue("Count"), c.a1, c.a2, c.a3)), c.expected);
    }
    // All thirteen places.
    ScriptValue v[13];
    for (int i = 0; i < 13; ++i) v[i] = ScriptValue(i);
    EXPECT_EQ(static_cast<int>(e->callGlobal("Count", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                                             v[10], v[11], v[12])),
              13);
    ScriptValue first = e->getGlobal("First");
    ASSERT_TRUE(first.isLuaFunction());
    EXPECT_EQ(TextOf(e->callValue(first, ScriptValue("only"))), "only");
    EXPECT_TRUE(e->callValue(first, ScriptValue(false)).isNil()) << "false is pushed as nil";
    // True arrives in the script as the number 1, as this Lua has no boolean type.
    EXPECT_EQ(static_cast<int>(e->callValue(first, ScriptValue(true))), 1);
    EXPECT_FALSE(e->hasStackValues());
}

TEST_F(ScriptLuaEngine, CallingAValueForwardsByItsType)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    RunOk(e, "function Add(a, b) return a + b end Names = { fn = 'Add' }");
    ScriptValue add = e->getGlobal("Add");
    // The value is called directly, without naming the engine: a function value reaches the state
    // it came from.
    EXPECT_EQ(static_cast<int>(add(ScriptValue(2), ScriptValue(3))), 5);
    // This value is the string 'Add', not a function. Calling it looks up the global of that name,
    // so 4 and 5 give 9.
    ScriptValue named = e->getGlobal("Names")["fn"];
    ASSERT_TRUE(named.isString());
    EXPECT_EQ(static_cast<int>(named(ScriptValue(4), ScriptValue(5))), 9);
    // Names has a text key and no numbered entries, so its length is 0 and the value becomes 6. A
    // wrong length would give 0 and fail the check below.
    ScriptValue number = e->getGlobal("Names").getTableLength() == 0 ? ScriptValue(6) : ScriptValue(0);
    EXPECT_EQ(static_cast<int>(number(ScriptValue(1))), 6) << "other values give a copy of themselves";
}

// Answers its one upvalue (pushed after the arguments); nothing without one.
int AnswerUpvalue(lua_State* L)
{
    // With no arguments, a closure with one upvalue starts with one stack entry, and one without
    // upvalues starts with none. An empty stack therefore means that there is nothing to answer.
    if (lua_gettop(L) == 0)
        return 0;
    lua_pushvalue(L, -1);
    return 1;
}

TEST_F(ScriptLuaEngine, NativeClosuresKeepTheirUpvaluesThroughAValue)
{
    PoxScriptLuaEngine1* engine = start(u"System");
    PixScriptEngine* e = engine->myScriptEngine();
    lua_State* L = engine->luaState();
    lua_pushstring(L, "kept");
    lua_pushcclosure(L, AnswerUpvalue, 1);
    lua_setglobal(L, "Closure");
    {
        // The block ends the life of these values before the later checks, so that the references
        // they hold to the closure are given back.
        ScriptValue closure = e->getGlobal("Closure");
        ASSERT_TRUE(closure.isCFunction());
        // The cast gives the bare function pointer, which says nothing of the upvalue. The closure
        // mode checked next is what lets the value give back the closure whole.
        EXPECT_EQ(static_cast<lua_CFunction>(closure), &AnswerUpvalue);
        EXPECT_EQ(closure.mode(), ScriptValue::ModeScriptClosure);
        ScriptValue copy = closure;
        e->setGlobal("Again", copy);
        // The closure has made the trip from the state into a value, through a copy and back. Had
        // only the pointer survived, AnswerUpvalue would find an empty stack and return nothing.
        EXPECT_EQ(TextOf(e->callGlobal("Again")), "kept");
        EXPECT_EQ(TextOf(closure()), "kept");
        RunOk(e, "same = Again == Closure");
        EXPECT_FALSE(e->getGlobal("same").isNil()) << "the very closure comes back";
    }
    // A native function without upvalues stays a plain pointer.
    lua_pushcclosure(L, AnswerUpvalue, 0);
    lua_setglobal(L, "Plain");
    ScriptValue plain = e->getGlobal("Plain");
    EXPECT_EQ(plain.mode(), ScriptValue::ModePlain);
    // With no upvalues there is nothing to keep alive in the state, so the value holds no
    // reference.
    EXPECT_EQ(plain.keptRef(), LUA_NOREF);
    EXPECT_FALSE(e->hasStackValues());
}

TEST_F(ScriptLuaEngine, FailingCallsAndExplodingArgumentsGiveNil)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    RunOk(e, "function Fail() error('nope') end function Echo(x) return x end");
    TestLogCapture log;
    EXPECT_TRUE(e->callGlobal("Fail").isNil());
    EXPECT_EQ(log.count(u"Error calling Lua function [1:", 3), 1);
    ScriptValue boom("exploded here");
    // Marking the value makes its use as an argument an error. Echo returns what it is given, so
    // the nil result shows that the text did not pass through the call.
    boom.setExplodingError(true);
    EXPECT_TRUE(e->callGlobal("Echo", boom).isNil());
    EXPECT_GE(log.count(u"exploded here"), 1);
    EXPECT_FALSE(e->hasStackValues());
}

// --- Values and tables --------------------------------------------------------------------------

// Several text keys read in one call give what getTableValue gives for each, in order; from a
// value that cannot be indexed every key reads nil, and nothing is left on the stack.
TEST_F(ScriptLuaEngine, SeveralKeysReadAsEachAlone)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    RunOk(e, "T = { a = 'x', b = 2, c = { 1, 2 } } N = 5");
    static const char* const keys[] = {"a", "b", "c", "missing"};
    const ScriptValue t = e->getGlobal("T");
    ScriptValue got[4];
    // The results are written to the array in key order, and the absent key gives nil in its own
    // place without shifting the others.
    e->getTableValues(t, keys, 4, got);
    EXPECT_EQ(TextOf(got[0]), "x");
    EXPECT_EQ(static_cast<double>(got[1]), 2.0);
    ASSERT_TRUE(got[2].isTable());
    EXPECT_EQ(e->tableLength(got[2]), 2);
    EXPECT_EQ(static_cast<double>(e->getTableIndex(got[2], 2)), 2.0);
    EXPECT_TRUE(got[3].isNil());
    // Reading each key alone is the measure for the joint read. Types are compared for all keys,
    // contents only for strings; the number and the table were checked above.
    for (int i = 0; i < 4; ++i) {
        const ScriptValue alone = e->getTableValue(t, ScriptValue(keys[i]));
        EXPECT_EQ(alone.type(), got[i].type()) << keys[i];
        if (alone.isString()) EXPECT_EQ(TextOf(alone), TextOf(got[i]));
    }

    // The places start out filled, so the nils below show that a failed read still writes every
    // result it was asked for.
    ScriptValue none[2] = {ScriptValue(1), ScriptValue(2)};
    {
        TestLogCapture log;
        e->getTableValues(e->getGlobal("N"), keys, 2, none);
    }
    EXPECT_TRUE(none[0].isNil());
    EXPECT_TRUE(none[1].isNil());
    EXPECT_FALSE(e->hasStackValues());
}

// The walk from a global through keys reads what getGlobal and getTableValue read step by step,
// the state's tag methods included; it stops with nil at a value that is no table, says how many
// tables it looked into, and leaves nothing on the stack.
TEST_F(ScriptLuaEngine, AGlobalPathReadsAsItsStepsDo)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    // G: the state's own globals, whose absent names come from the shared globals through their
    // "index" tag method; an absent global comes through the "getglobal" tag method.
    RunOk(e, "T = { a = { b = 'x', n = 7 }, s = 'text' } N = 5 G = globals()");
    // The script did not define print, so it reaches this engine through the shared globals. That
    // makes it a fitting probe for the two tag methods below.
    const ScriptValue print = e->getGlobal("print");
    ASSERT_TRUE(print.isCFunction());
    struct Case
    {
        std::vector<const char*> keys;
        const char* text;  // expected string, or null
        double number;     // expected number when no text and not nil
        bool nil;
        // Counts the tables in which a key was looked up; fetching the first global does not
        // count. T.a.b looks into T and T.a, so 2, while T.missing.b stops after T with 1.
        unsigned tables;
    };
    const Case cases[] = {
        {{"T", "a", "b"}, "x", 0, false, 2},
        {{"T", "a", "n"}, nullptr, 7, false, 2},
        {{"N"}, nullptr, 5, false, 0},
        {{"T", "s"}, "text", 0, false, 1},
        {{"T", "missing", "b"}, nullptr, 0, true, 1},
        {{"T", "s", "b"}, nullptr, 0, true, 1},
        {{"N", "a"}, nullptr, 0, true, 0},
        {{"Unset", "a"}, nullptr, 0, true, 0},
        {{"G", "T", "a", "b"}, "x", 0, false, 3},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const char* k : c.keys) name += std::string(name.empty() ? "" : ".") + k;
        // 99 is not an expected count, so it would show up if the walk left the number unwritten.
        unsigned tables = 99;
        const ScriptValue got = ScriptGetGlobalPath(e, c.keys.data(), static_cast<unsigned>(c.keys.size()), &tables);
        EXPECT_EQ(tables, c.tables) << name;
        if (c.nil) {
            EXPECT_TRUE(got.isNil()) << name;
        } else if (c.text) {
            EXPECT_EQ(TextOf(got), c.text) << name;
        } else {
            ASSERT_TRUE(got.isNumber()) << name;
            EXPECT_EQ(static_cast<double>(got), c.number) << name;
        }
        EXPECT_FALSE(e->hasStackValues()) << name;
    }
    // Both tag methods: the absent global and the absent name of the globals table.
    static const char* const global[] = {"print"};
    static const char* const indexed[] = {"G", "print"};
    unsigned tables = 99;
    // The values are compared as native function pointers: both paths must end at the very
    // function that getGlobal gave.
    EXPECT_EQ(static_cast<lua_CFunction>(ScriptGetGlobalPath(e, global, 1, &tables)),
              static_cast<lua_CFunction>(print));
    // A global found through the fallback still counts no table. Reached through G, the same name
    // counts 1, for the lookup in G itself.
    EXPECT_EQ(tables, 0u);
    EXPECT_EQ(static_cast<lua_CFunction>(ScriptGetGlobalPath(e, indexed, 2, &tables)),
              static_cast<lua_CFunction>(print));
    EXPECT_EQ(tables, 1u);
    // A table at the end is a table value of its own; keys asked again read the same.
    static const char* const toTable[] = {"T", "a"};
    for (int round = 0; round < 2; ++round) {
        const ScriptValue a = ScriptGetGlobalPath(e, toTable, 2);
        ASSERT_TRUE(a.isTable());
        EXPECT_EQ(TextOf(e->getTableValue(a, ScriptValue("b"))), "x");
    }
    // No engine, no keys.
    EXPECT_TRUE(ScriptGetGlobalPath(nullptr, toTable, 2, &tables).isNil());
    EXPECT_EQ(tables, 0u);
    EXPECT_TRUE(ScriptGetGlobalPath(e, toTable, 0, &tables).isNil());
    EXPECT_EQ(tables, 0u);
}

// The text form gives the text of a path that ends at a string and nothing for any other end.
TEST_F(ScriptLuaEngine, AGlobalPathsTextIsTheStringAtItsEnd)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    RunOk(e, "T = { s = 'text', n = 7, t = {}, e = '' }");
    struct Case
    {
        const char* key;
        bool isText;
        const char* text;
    };
    // The empty string counts as text, so the return value and not the text tells it from a
    // missing key. The number 7 does not count, although Lua would convert it to a string.
    const Case cases[] = {{"s", true, "text"}, {"e", true, ""}, {"n", false, ""}, {"t", false, ""},
                          {"missing", false, ""}};
    for (const Case& c : cases) {
        const char* const path[] = {"T", c.key};
        // The text starts with old content to show that it is cleared on failure; a caller does
        // not read a former result by mistake.
        std::string text = "left over";
        unsigned tables = 99;
        EXPECT_EQ(ScriptGetGlobalPathText(e, path, 2, &text, &tables), c.isText) << c.key;
        EXPECT_EQ(text, c.text) << c.key;
        EXPECT_EQ(tables, 1u) << c.key;
        EXPECT_FALSE(e->hasStackValues()) << c.key;
    }
    // T.s is a string, so x cannot be looked up in it. The walk must not report 'text' for a path
    // that goes on beyond it.
    static const char* const past[] = {"T", "s", "x"};
    std::string text = "left over";
    unsigned tables = 99;
    EXPECT_FALSE(ScriptGetGlobalPathText(e, past, 3, &text, &tables));
    EXPECT_EQ(text, "");
    EXPECT_EQ(tables, 1u);
    EXPECT_FALSE(ScriptGetGlobalPathText(nullptr, past, 3, &text, &tables));
    EXPECT_EQ(tables, 0u);
}

// A key buffer whose text changes between walks is read by its text, not by where it lies.
TEST_F(ScriptLuaEngine, AGlobalPathKeyIsReadByItsText)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    RunOk(e, "T = { vase = 'v', vast = 'w', va = 'short', vases = 'long' }");
    // The texts are chosen to catch loose comparisons: vast differs from vase in its last letter
    // alone, va is its beginning and vases continues it. The longest needs six of the eight bytes.
    char key[8] = "vase";
    const char* const path[] = {"T", key};
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "v");
    // The buffer keeps its address and its length while the text changes, so a key recognised by
    // either of these would wrongly give 'v' again.
    std::strcpy(key, "vast");
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "w");
    std::strcpy(key, "va");
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "short");
    std::strcpy(key, "vases");
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "long");
    // Going back to the first text must work too, after three others have been read from the same
    // buffer.
    std::strcpy(key, "vase");
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "v");
}

// A path key's remembered string is used only while its place still keeps it: two hundred keys
// pass through the engine's places twice, and a key given another text reads that text.
TEST_F(ScriptLuaEngine, APathKeyIsReadByItsTextAfterItsPlaceIsTaken)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    RunOk(e, "T = {} for i = 1, 200 do T['k' .. i] = 'v' .. i end");
    const ScriptPathKey table("T");
    std::vector<ScriptPathKey> keys;
    keys.reserve(200);
    for (int i = 1; i <= 200; ++i) keys.emplace_back(("k" + std::to_string(i)).c_str());
    // The first pass fills places and takes them over from earlier keys. The second meets keys
    // whose remembered string may have been displaced; they must be found by their text again.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= 200; ++i) {
            // The script counts from 1 and the vector from 0, so k1 is keys[0].
            const ScriptPathKey* const path[] = {&table, &keys[i - 1]};
            ASSERT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "v" + std::to_string(i)) << "pass " << pass;
        }
    ScriptPathKey key("k1");
    const ScriptPathKey* const path[] = {&table, &key};
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "v1");
    // Asking twice covers both ways to read a key: the first time by its text and then with what
    // was remembered for it.
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "v1");
    // The path holds the key's address and needs no change. The assignment must replace what was
    // remembered along with the text, or the walk would still give v1.
    key = ScriptPathKey("k5");
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(e, path, 2)), "v5");
    std::string text;
    EXPECT_TRUE(ScriptGetGlobalPathText(e, path, 2, &text));
    EXPECT_EQ(text, "v5");
    // A null key inside a path ends in nil, like a name that is not there.
    const ScriptPathKey* const nilKey[] = {&table, nullptr};
    EXPECT_TRUE(ScriptGetGlobalPath(e, nilKey, 2).isNil());
}

// The same path keys read in two engines give each engine's own values.
TEST_F(ScriptLuaEngine, APathKeyReadInOneEngineIsReadAfreshInAnother)
{
    PixScriptEngine* a = start(u"A")->myScriptEngine();
    PixScriptEngine* b = start(u"B")->myScriptEngine();
    RunOk(a, "T = { x = 'a' }");
    RunOk(b, "T = { x = 'b' }");
    const ScriptPathKey table("T"), x("x");
    const ScriptPathKey* const path[] = {&table, &x};
    // The engines take turns, so each read after the first follows one in the other engine. A
    // string remembered for A must not serve B, since each state has its own strings.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(TextOf(ScriptGetGlobalPath(a, path, 2)), "a");
        EXPECT_EQ(TextOf(ScriptGetGlobalPath(b, path, 2)), "b");
    }
}

// Another engine is walked through its own face: getGlobal once, then getTableValue per key.
TEST_F(ScriptLuaEngine, AGlobalPathOfAnotherEngineGoesThroughItsFace)
{
    PixScriptEngine* real = start(u"System")->myScriptEngine();
    RunOk(real, "T = { a = { b = 'x' }, s = 'text' }");
    // Answers just the two calls that a walk needs, passes them on to the real engine and writes
    // down their order. The list then shows exactly what the walk asked for.
    struct Forwarding final : UnusedScriptEngine
    {
        explicit Forwarding(PixScriptEngine* to) : to_(to) {}
        ScriptValue getGlobal(const char* name) override
        {
            calls.push_back(std::string("global ") + name);
            return to_->getGlobal(name);
        }
        ScriptValue getTableValue(const ScriptValue& table, const ScriptValue& key) override
        {
            // The keys arrive as string values, which is why they can be read as char text here.
            calls.push_back(std::string("get ") + static_cast<const char*>(key));
            return to_->getTableValue(table, key);
        }
        PixScriptEngine* to_;
        std::vector<std::string> calls;
    } other(real);
    static const char* const path[] = {"T", "a", "b"};
    unsigned tables = 0;
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(&other, path, 3, &tables)), "x");
    EXPECT_EQ(tables, 2u);
    EXPECT_EQ(other.calls, (std::vector<std::string>{"global T", "get a", "get b"}));
    static const char* const past[] = {"T", "s", "b"};
    // The list is emptied so that the next comparison sees the calls of one walk only.
    other.calls.clear();
    EXPECT_TRUE(ScriptGetGlobalPath(&other, past, 3, &tables).isNil());
    EXPECT_EQ(tables, 1u);
    // T.s is a string, so "get b" is missing from the list: the walk itself notices that the value
    // is no table and does not ask the engine.
    EXPECT_EQ(other.calls, (std::vector<std::string>{"global T", "get s"}));
    static const char* const toText[] = {"T", "s"};
    std::string text;
    EXPECT_TRUE(ScriptGetGlobalPathText(&other, toText, 2, &text, &tables));
    EXPECT_EQ(text, "text");
    EXPECT_EQ(tables, 1u);
    // Prepared keys make no difference for an engine of another kind: the same calls are made, in
    // the same order, as with plain texts.
    const ScriptPathKey t("T"), a("a"), b("b");
    const ScriptPathKey* const keys[] = {&t, &a, &b};
    other.calls.clear();
    EXPECT_EQ(TextOf(ScriptGetGlobalPath(&other, keys, 3, &tables)), "x");
    EXPECT_EQ(tables, 2u);
    EXPECT_EQ(other.calls, (std::vector<std::string>{"global T", "get a", "get b"}));
}

// A wide text becomes the UTF-8 key a wide ScriptValue would push, short or long.
TEST_F(ScriptLuaEngine, AWideKeyConvertsAsAWideValueDoes)
{
    // Null stays null and does not become an empty key, so a caller can still tell a missing name
    // from an empty one.
    EXPECT_EQ(ScriptUtf8Key(nullptr).text(), nullptr);
    EXPECT_STREQ(ScriptUtf8Key(u"").text(), "");
    EXPECT_STREQ(ScriptUtf8Key(u"vase").text(), "vase");
    // U+00E9 and U+20AC: two and three bytes in UTF-8.
    EXPECT_STREQ(ScriptUtf8Key(u"caf\u00e9 \u20ac").text(), "caf\xc3\xa9 \xe2\x82\xac");
    // Each of the 300 characters takes two bytes, which makes 600 bytes of UTF-8 and covers the
    // long form of the key.
    const std::u16string longWide(300, u'\u00e9');
    std::string longUtf8;
    for (int i = 0; i < 300; ++i) longUtf8 += "\xc3\xa9";
    // The text is copied within the same expression because the key is a temporary and its pointer
    // is not valid after it.
    EXPECT_EQ(std::string(ScriptUtf8Key(longWide.c_str()).text()), longUtf8);
}

TEST_F(ScriptLuaEngine, TablesAndReferences)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    ScriptValue t = e->newTable();
    ASSERT_TRUE(t.isTable());
    e->setTableIndex(t, 1, ScriptValue("one"));
    e->setTableIndex(t, 2, ScriptValue(2));
    e->setTableValue(t, ScriptValue("name"), ScriptValue("value"));
    EXPECT_EQ(TextOf(e->getTableIndex(t, 1)), "one");
    EXPECT_EQ(TextOf(e->getTableValue(t, ScriptValue("name"))), "value");
    e->setGlobal("T", t);
    // getn counts the numbered entries, so the entry under "name" does not raise the result above
    // 2.
    RunOk(e, "n = getn(T)");
    EXPECT_EQ(static_cast<int>(e->getGlobal("n")), 2);
    int keys = 0;
    // The walk starts from nil and ends when nil comes back. It meets 1, 2 and "name" in no
    // particular order, so only their number is checked.
    for (ScriptValue k = e->nextKey(t, ScriptValue()); !k.isNil(); k = e->nextKey(t, k)) ++keys;
    EXPECT_EQ(keys, 3);
    // The duplicate is a second reference to the same table and has to be given back by itself;
    // releasing it does not touch the one held by t.
    const int ref = e->duplicateRef(t.ref());
    EXPECT_EQ(TextOf(e->getTableIndex(e->getRef(ref), 1)), "one");
    e->unref(ref);
    EXPECT_TRUE(e->getTableIndex(ScriptValue(3), 1).isNil()) << "not a table";
    // Pushing and popping by hand.
    e->push(ScriptValue("pushed"));
    EXPECT_TRUE(e->hasStackValues());
    EXPECT_EQ(TextOf(e->pop()), "pushed");
    EXPECT_TRUE(e->pop().isNil()) << "an empty stack pops nil";
    e->push(ScriptValue(1));
    e->push(ScriptValue(2));
    // Two values are left on the stack on purpose, so that clearing has more than one to remove.
    e->clearStack();
    EXPECT_FALSE(e->hasStackValues());
    EXPECT_EQ(TextOf(e->getGlobalWithDefault("Missing", ScriptValue("fallback"))), "fallback");
}

TEST_F(ScriptLuaEngine, BuffersReturnTheirResultAndLeaveTheStackEmpty)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    ScriptValue result;
    EXPECT_EQ(e->runBufferWithResult(&result, "return 1, 2, 3", 0, "three"), 0);
    EXPECT_EQ(static_cast<int>(result), 1);
    EXPECT_FALSE(e->hasStackValues());
    // The result still holds 1 from the run before. A chunk that returns nothing must set it to
    // nil and not leave the old value.
    EXPECT_EQ(e->runBufferWithResult(&result, "x = 1", 0, "none"), 0);
    EXPECT_TRUE(result.isNil());
    const char16_t wide[] = u"WideText = 'gr\u00fc\u00df' return 'w'";
    // The length is given in UTF-16 units, not bytes. The two letters beyond ASCII become two
    // bytes each in the script, as the check of WideText shows.
    EXPECT_EQ(e->runWideBufferWithResult(&result, wide, static_cast<int>(std::char_traits<char16_t>::length(wide)), "w"), 0);
    EXPECT_EQ(TextOf(result), "w");
    EXPECT_EQ(TextOf(e->getGlobal("WideText")), "gr\xc3\xbc\xc3\x9f");
    // Each run returns two values that nobody fetches. If they stayed, 600 would be on the stack
    // after the loop.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(e->runBuffer("return 1, 2", 0, "results"), 0);
    EXPECT_FALSE(e->hasStackValues()) << "results of runs do not pile up on the stack";
}

// --- Files ----------------------------------------------------------------------------------------

TEST_F(ScriptLuaEngine, RunFileJoinsDirectoryAndNameOrTakesTheNameAlone)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    const std::u16string data = TestDataDirU16();
    const std::u16string resources = data + u"/resources/";
    EXPECT_EQ(e->runFile(StringId(resources.c_str()), StringId(u"extra/settwo.zs")), 0);
    EXPECT_EQ(static_cast<int>(e->getGlobal("FromFile")), 2);
    // Both runs set the same value, so it is cleared in between to make the second run prove
    // itself.
    RunOk(e, "FromFile = nil");
    const std::u16string full = resources + u"extra/settwo.zs";
    // With a null directory the name is taken as the whole path.
    EXPECT_EQ(e->runFile(StringIdNull, StringId(full.c_str())), 0);
    EXPECT_EQ(static_cast<int>(e->getGlobal("FromFile")), 2);
    // The canonical lower-case name finds a file stored with other case.
    EXPECT_EQ(e->runFile(StringId(resources.c_str()), StringId(u"extra/mixed.zs")), 0);
    EXPECT_EQ(static_cast<int>(e->getGlobal("MixedRan")), 1);
    TestLogCapture log;
    // A missing file has its own status, apart from syntax and runtime errors, and is logged once.
    EXPECT_EQ(e->runFile(StringId(resources.c_str()), StringId(u"extra/missing.zs")), ScriptStatusFileError);
    EXPECT_EQ(log.count(u"Lua: file ", 3), 1);
}

// runFile below its directory and a synchronous Require inside it follow the one rule for names
// below a root: nothing outside the directory runs, names below it (links that stay, other case)
// do.
TEST_F(ScriptLuaEngine, RunFileAndRequireNeverRunAFileOutsideTheDirectory)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    PathRuleTree tree;
    const StringId directory((tree.rootWide() + u"/").c_str());
    for (const PathRuleTree::Name& name : tree.refused(false)) {
        TestLogCapture log;
        // The status alone could also come from a missing file, so the global Leaked is checked
        // after both loops to show that nothing outside was run.
        EXPECT_EQ(e->runFile(directory, StringId(name.name.c_str())), ScriptStatusFileError) << name.what;
        EXPECT_EQ(log.count(u"Lua: file ", 3), 1) << name.what;
    }
    for (const PathRuleTree::Name& name : tree.refused(true)) {
        // The stream is a temporary that closes at the end of the statement, so the script is
        // fully written before runFile reads it. The file is overwritten for each name.
        std::ofstream(tree.root() / "driver.zs") << "Require(" << PathRuleTree::ScriptLiteral(name.name) << ")\n";
        TestLogCapture log;
        // The driver itself is found and run, and the Require inside it fails. The test therefore
        // asks for some failure and not for the file error of a direct run.
        EXPECT_NE(e->runFile(directory, StringId(u"driver.zs")), 0) << name.what;
    }
    EXPECT_TRUE(e->getGlobal("Leaked").isNil());
    for (const PathRuleTree::Taken& taken : PathRuleTree::taken()) {
        // Read is cleared before each run, so a value left by the previous name cannot pass for a
        // new one.
        RunOk(e, "Read = nil");
        EXPECT_EQ(e->runFile(directory, StringId(taken.name.c_str())), 0);
        EXPECT_FALSE(e->getGlobal("Read").isNil());
        RunOk(e, "Read = nil");
        std::ofstream(tree.root() / "driver.zs") << "Require(" << PathRuleTree::ScriptLiteral(taken.name) << ")\n";
        EXPECT_EQ(e->runFile(directory, StringId(u"driver.zs")), 0);
        EXPECT_FALSE(e->getGlobal("Read").isNil());
    }
    EXPECT_EQ(TextOf(e->getGlobal("Read")), "inside");
    EXPECT_TRUE(tree.outsideUntouched());
}

TEST_F(ScriptLuaEngine, PathsBeyondTheBufferAreRefusedNotCut)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    // A path whose first 191 bytes name a runnable file must still be refused as a whole.
    const std::u16string resources = TestDataDirU16() + u"/resources/";
    std::u16string name = u"extra/settwo.zs";
    std::u16string path = resources + name;
    // The padding below is computed as 191 minus this size in unsigned arithmetic, which would
    // wrap to a huge number for a longer path.
    ASSERT_LT(path.size(), 191u);
    // Spaces fill the path up to 191 and the tail adds seven more, 198 in all. A path of 100, for
    // example, gets 91 spaces.
    const std::u16string padded = path + std::u16string(191 - path.size(), u' ') + u"tail.zs";
    TestLogCapture log;
    EXPECT_EQ(e->runFile(StringIdNull, StringId(padded.c_str())), ScriptStatusFileError);
    EXPECT_EQ(log.count(u"longer than 191 bytes refused", 3), 1);
    EXPECT_TRUE(e->getGlobal("FromFile").isNil());
    // Exactly 191 bytes is accepted (and merely missing here).
    const std::u16string exact = resources + std::u16string(191 - resources.size(), u'a');
    EXPECT_EQ(e->runFile(StringIdNull, StringId(exact.c_str())), ScriptStatusFileError);
    // Both a refusal and a missing file return the file error, so the log decides: the count stays
    // at 1, from the longer path, and the path of 191 was really looked for.
    EXPECT_EQ(log.count(u"refused", 3), 1);
}

// --- Memory -----------------------------------------------------------------------------------------

TEST_F(ScriptLuaEngine, ExceedingTheMemoryLimitFailsTheNextCallInADomain)
{
    start(u"System");
    unsigned fid = 0;
    PoxScriptLuaEngine1* engine = startInDomain(u"Limited", &fid, 64);
    PixScriptEngine* e = engine->myScriptEngine();
    RunOk(e, "function Ping() return 1 end");
    EXPECT_EQ(static_cast<int>(e->callGlobal("Ping")), 1);
    // The chunk that fills the table still succeeds, although it passes the limit. The limit takes
    // effect at the next callGlobal, which is refused.
    RunOk(e, "Hoard = {} for i = 1, 1500 do Hoard[i] = 'item number ' .. i end");
    TestLogCapture log;
    EXPECT_TRUE(e->callGlobal("Ping").isNil());
    EXPECT_GE(log.count(u"memory limit exceeded"), 1);
    EXPECT_GE(log.count(u"notable mem usage", 4), 1);
    // Running a buffer still works while calls are refused, which gives a script over its limit a
    // way to drop its data.
    RunOk(e, "Hoard = nil");
    // Dropping the table only makes its strings garbage. They have to be collected before the
    // memory in use falls and calls are let through again.
    e->requestGarbageCollection();
    EXPECT_EQ(log.count(u"::requestGarbageCollection()", 4), 1);
    EXPECT_EQ(static_cast<int>(e->callGlobal("Ping")), 1) << "memory given back lifts the refusal";
}

TEST_F(ScriptLuaEngine, TheSystemDomainOnlyLowersTheCollectionThreshold)
{
    PoxScriptLuaEngine1* engine = start(u"System", 16);
    PixScriptEngine* e = engine->myScriptEngine();
    RunOk(e, "function Ping() return 1 end Hoard = {} for i = 1, 2000 do Hoard[i] = 'item ' .. i end");
    // Confirms that the state really is above the 16 it was started with; without that, the
    // successful call below would prove nothing.
    EXPECT_GT(lua_getgccount(engine->luaState()), 16);
    TestLogCapture log;
    EXPECT_EQ(static_cast<int>(e->callGlobal("Ping")), 1);
    EXPECT_EQ(log.count(u"memory limit exceeded"), 0);
}

// --- Binding packages -----------------------------------------------------------------------------

TEST_F(ScriptLuaEngine, BindingPackagesRunByLevelAndCloseWithTheSystemState)
{
    ASSERT_TRUE(gRegistered);
    // Engines started by earlier tests in the same process have left their levels here.
    gLevelsRun.clear();
    PoxScriptLuaEngine1* system = start(u"System");
    std::vector<int> ours;
    for (int level : gLevelsRun) ours.push_back(level);
    EXPECT_EQ(ours, (std::vector<int>{0, 1, 2, 3}));
    start(u"Second");
    EXPECT_EQ(gLevelsRun.size(), 4u) << "later engines share the registered packages";
    // The engine started last is the second one. Closing it must not run the closing package,
    // since the system state still uses the bindings.
    stop(engines.back());
    EXPECT_EQ(gLevelsRun.size(), 4u);
    stop(system);
    // Level 4 is added only when the system engine stops. The packages of levels 0 to 3 ran at its
    // start and do not run again.
    EXPECT_EQ(gLevelsRun, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(env->variable(SystemLuaStateStructEnvName()), nullptr);
}

// The collector releases what a script was handed once nothing refers to it, unless the collector
// was told to let go of it (the object was released another way).
TEST_F(ScriptLuaEngine, TheCollectorReleasesWhatItHoldsUnlessToldToLetGo)
{
    PixScriptEngine* e = start(u"System")->myScriptEngine();
    int kept = 0, dropped = 0, givenBack = 0;
    gReleased = 0;
    gReleasedObject = nullptr;
    // The returned values are dropped at once, so that no value on the C++ side keeps an object
    // alive and the globals set below decide what is still in use.
    for (int* thing : {&kept, &dropped, &givenBack}) e->transferToScript(e->makeUserTypeValue(thing, "TestThing"));
    // This global is the one thing that refers to kept. The other two objects have no reference in
    // the script.
    e->setGlobal("Kept", e->makeUserTypeValue(&kept, "TestThing"));
    ScriptCollectorLetGo(e, e->makeUserTypeValue(&givenBack, "TestThing"));
    ScriptCollectorLetGo(e, e->makeUserTypeValue(&givenBack, "TestThing"));  // a second time: nothing held
    RunOk(e, "collectgarbage()");
    // Both dropped and givenBack are unreferenced now, but the collector was told to let go of
    // givenBack, so one release is counted and not two.
    EXPECT_EQ(gReleased, 1) << "only the object nothing refers to";
    EXPECT_EQ(gReleasedObject, &dropped);
    RunOk(e, "Kept = nil collectgarbage()");
    // Clearing the global frees kept, which makes two. The total would be 3 if givenBack had been
    // released as well.
    EXPECT_EQ(gReleased, 2);
    EXPECT_EQ(gReleasedObject, &kept);
}

TEST_F(ScriptLuaEngine, ObjectsAndFieldsOfADomainEngineGoWithIt)
{
    PixScriptEngine* system = start(u"System")->myScriptEngine();
    int thing = 0;
    gReleased = 0;
    gReleasedObject = nullptr;
    PoxScriptLuaEngine1* domain = startInDomain(u"Domain", nullptr);
    PixScriptEngine* e = domain->myScriptEngine();
    ScriptValue given = e->transferToScript(e->makeUserTypeValue(&thing, "TestThing"));
    EXPECT_TRUE(given.isUserData());
    e->setGlobal("Thing", given);
    // The C++ value is emptied before the engine closes, so it does not outlive the state it
    // refers to, and the global alone keeps the object in use.
    given = ScriptValue();
    RunOk(e, "Thing.note = 'domain field' Note = Thing.note");
    EXPECT_EQ(TextOf(e->getGlobal("Note")), "domain field");
    // The object is still held by the global Thing, so nothing may have been released before the
    // engine stops.
    EXPECT_EQ(gReleased, 0);
    stop(domain);
    EXPECT_EQ(gReleased, 1) << "the object handed over is released when its engine closes";
    EXPECT_EQ(gReleasedObject, &thing);

    // The system state never saw the domain's field; a new domain engine starts clean.
    system->setGlobal("Same", system->makeUserTypeValue(&thing, "TestThing"));
    // This engine wraps the same address as the domain did. A field stored by address beyond the
    // domain's own state would show up here.
    RunOk(system, "SystemNote = Same.note");
    EXPECT_TRUE(system->getGlobal("SystemNote").isNil());
    system->requestGarbageCollection();
    // A second domain is started after the first has closed, to show that the note did not survive
    // for a later engine that meets the same address.
    PixScriptEngine* again = startInDomain(u"Again", nullptr)->myScriptEngine();
    again->setGlobal("Same", again->makeUserTypeValue(&thing, "TestThing"));
    RunOk(again, "AgainNote = Same.note");
    EXPECT_TRUE(again->getGlobal("AgainNote").isNil());
    // The two later engines wrapped the object with makeUserTypeValue but did not transfer it, so
    // the count remains at the single release from the first domain.
    EXPECT_EQ(gReleased, 1) << "objects not handed to a script are never released by it";
}

// --- Broadcasts -------------------------------------------------------------------------------------

}  // namespace
