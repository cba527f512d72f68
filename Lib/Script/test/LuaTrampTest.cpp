// Trampolines: the generated packages against their reviewed text, their registration, script
// tables implementing program interfaces, forwarding rules and the single delete of a trampoline.
#include <gtest/gtest.h>

#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "SampleGreeter.h"
#include "Script/LuaTramp.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaRequestApi/Request.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestLogCapture.h"
#include "TrampTestEngine.h"
#include "VirtualClock.h"

namespace {

// Reads in binary mode so that line ends are compared as they are stored. A file that cannot be
// opened gives an empty string, which the caller has to check for.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps the low byte of each character, which is exact for the ASCII text used here; null gives an
// empty string.
std::string Utf8(const WChar* text)
{
    std::string r;
    for (; text != nullptr && *text; ++text) r += static_cast<char>(*text);
    return r;
}

// The comparison is byte for byte, so a change in the generator's output, even in white space,
// fails until the expected file is updated with it.
TEST(TrampolineText, GeneratedPackagesMatchTheReviewedText)
{
    const struct {
        std::string generated;
        const char* expected;
    } cases[] = {
        {std::string(ZAMTA_GENERATED_SOURCE_DIR) + "/Event/LuaTrampForPiEventHandler.cpp", "LuaTrampForPiEventHandler.expected"},
        {std::string(ZAMTA_GENERATED_SOURCE_DIR) + "/Zamta/LuaTrampForPixRequest.cpp", "LuaTrampForPixRequest.expected"},
        {std::string(ZAMTA_BINDINGS_DIR) + "/LuaTrampForSampleGreeter.cpp", "LuaTrampForSampleGreeter.expected"},
    };
    for (const auto& c : cases) {
        const std::string generated = ReadFile(c.generated);
        const std::string expected = ReadFile(std::string(ZAMTA_TEST_DATA_DIR) + "/" + c.expected);
        // Without these two checks, a pair of unreadable files would compare as equal empty
        // strings and pass.
        ASSERT_FALSE(generated.empty()) << c.generated;
        ASSERT_FALSE(expected.empty()) << c.expected;
        EXPECT_EQ(generated, expected) << c.expected;
    }
}

// The trampolines of this test program, and the names they register under.
const char* const kInterfaces[] = {"PiEventHandler", "PixRequest", "SampleGreeter"};

TEST(TrampolinePackage, RegistersOpenAtLevelTwoAndCloseAtLevelFour)
{
    // Built with false, the engine starts without the trampoline functions, as the first loop
    // confirms, so the test can run the extension levels itself.
    TrampTestEngine e(false);
    for (const char* i : kInterfaces) {
        EXPECT_EQ(e.text(std::string("type(DeriveFrom") + i + ")"), "nil") << i;
    }
    // At least three, one for each interface listed above; other extensions registered at the same
    // level may raise the number.
    EXPECT_GE(DefaultExtensionMan()->runExtensions(e.L, 2), 3);
    for (const char* i : kInterfaces) {
        EXPECT_EQ(e.text(std::string("type(DeriveFrom") + i + ")"), "function") << i;
        EXPECT_EQ(e.text(std::string("type(DeleteTramp") + i + ")"), "function") << i;
        // The collection method of the trampoline's own tag is the delete function.
        lua_gettagmethod(e.L, tolua_tag(e.L, (std::string("LuaTrampFor") + i).c_str()), "gc");
        lua_getglobal(e.L, (std::string("DeleteTramp") + i).c_str());
        // The global function is on top of the stack and the tag's collection method just below
        // it. Both are popped afterwards, so each round leaves the stack as it found it.
        EXPECT_TRUE(lua_equal(e.L, -1, -2)) << i;
        lua_pop(e.L, 2);
    }
    DefaultExtensionMan()->runExtensions(e.L, 4);
    for (const char* i : kInterfaces) {
        EXPECT_EQ(e.text(std::string("type(DeriveFrom") + i + ")"), "nil") << i;
        EXPECT_EQ(e.text(std::string("type(DeleteTramp") + i + ")"), "nil") << i;
    }
}

struct Trampoline : ::testing::Test
{
    // The engine member is constructed before this runs, so whatever it sets up is already part of
    // the baseline.
    void SetUp() override { baseline = LuaTramp::liveCount(); }

    // The object behind a user-data field of a table global.
    template <class T>
    T* field(const char* expression)
    {
        const ScriptValue v = e.eval(expression);
        EXPECT_TRUE(v.isUserData()) << expression;
        return static_cast<T*>(static_cast<void*>(v));
    }

    TrampTestEngine e;
    int baseline = 0;
};

TEST_F(Trampoline, DeriveStoresBothFacesInTheTableAndReturnsIt)
{
    ASSERT_EQ(e.run("h = {}; r = DeriveFromPiEventHandler(h)"), 0) << e.error;
    // The script compares the two tables itself and turns a match into 1, which shows that derive
    // returns the caller's own table and not a copy.
    EXPECT_EQ(e.text("r == h and 1"), "1");
    EXPECT_EQ(e.text("type(h.PiEventHandler)"), "userdata");
    EXPECT_EQ(e.eval("h.PiEventHandler").tag(), tolua_tag(e.L, "PiEventHandler"));
    EXPECT_EQ(e.eval("h.OrigLuaTrampForPiEventHandler").tag(), tolua_tag(e.L, "LuaTrampForPiEventHandler"));
    EXPECT_NE(tolua_tag(e.L, "PiEventHandler"), tolua_tag(e.L, "LuaTrampForPiEventHandler"));
    // Two user-data values with different tags share one address. That is why delete can take
    // either face, while only the value with the trampoline's own tag deletes it on collection.
    EXPECT_EQ(static_cast<void*>(e.eval("h.PiEventHandler")), static_cast<void*>(e.eval("h.OrigLuaTrampForPiEventHandler")));
    EXPECT_EQ(LuaTramp::liveCount(), baseline + 1);
}

TEST_F(Trampoline, ScriptHandlerRunsFromTheEventQueue)
{
    VirtualClock clock(0.0);
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setTimeClock(&clock);
    scheduler->setCapacity(4);
    PiEventQueue* queue = scheduler->eventQueue();

    ASSERT_EQ(e.run("h = DeriveFromPiEventHandler{ onEvent = function(self, id) self.seen = id; calls = (calls or 0) + 1 end,"
                    "                              name = function(self) return 'ScriptHandler' end }"),
              0)
        << e.error;
    PiEventHandler* handler = field<PiEventHandler>("h.PiEventHandler");
    const unsigned id = queue->addEvent(handler, 1.0);
    // The clock jumps past the due time of 1.0 before events are run; with the clock left at 0.0
    // the handler would not be due.
    clock.now = 2.0;
    scheduler->runDueEvents();
    EXPECT_EQ(e.text("calls"), "1");
    // The id was stored through self, so finding it in h shows that self is the table given to
    // derive.
    EXPECT_EQ(e.text("h.seen"), std::to_string(id));
    EXPECT_EQ(Utf8(handler->name()), "ScriptHandler");
    scheduler->deleteMe();
}

TEST_F(Trampoline, OperationsWithoutAFieldCallTheGlobalFunctionWithoutSelf)
{
    ASSERT_EQ(e.run("h = DeriveFromPiEventHandler{}; function onEvent(...) args = arg end"), 0) << e.error;
    PiEventHandler* handler = field<PiEventHandler>("h.PiEventHandler");
    handler->onEvent(17);
    // The count of 1 shows that the global function gets the event id alone, with no self before
    // it.
    EXPECT_EQ(e.text("args.n"), "1");
    EXPECT_EQ(e.text("args[1]"), "17");
    // A field that is not a function is passed over too.
    ASSERT_EQ(e.run("h.onEvent = 5"), 0);
    handler->onEvent(18);
    EXPECT_EQ(e.text("args[1]"), "18");
    // No global either: the engine reports it and the call yields nothing.
    EXPECT_EQ(Utf8(handler->name()), "");
    // Exactly one entry: onEvent was found as a global both times, so only the lookup of name was
    // reported.
    ASSERT_EQ(e.missingGlobals.size(), 1u);
    EXPECT_EQ(e.missingGlobals[0], "name");
}

TEST_F(Trampoline, NameTakesTheTextOfAStringResultOnly)
{
    const struct {
        const char* result;
        const char* name;
    } cases[] = {
        {"'Handler'", "Handler"},
        {"''", ""},
        {"12", ""},  // a number is no string
        {"nil", ""},
        {"{}", ""},
        {"error('broken')", ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(e.run(std::string("h = DeriveFromPiEventHandler{ name = function(self) return ") + c.result + " end }"), 0);
        EXPECT_EQ(Utf8(field<PiEventHandler>("h.PiEventHandler")->name()), c.name) << c.result;
    }
    // Only the error case counts as a failed call. The number, nil and table cases are successful
    // calls whose results are turned into empty text.
    EXPECT_EQ(e.failedCalls, 1);
}

TEST_F(Trampoline, ScriptRequestDrivenByProgramCode)
{
    ASSERT_EQ(e.run("r = DeriveFromPixRequest{ started = 0, cancelled = 0,"
                    "  startRequest = function(self) self.started = self.started + 1 end,"
                    "  cancelRequest = function(self) self.cancelled = self.cancelled + 1 end }"),
              0)
        << e.error;
    PixRequest* request = field<PixRequest>("r.PixRequest");
    request->startRequest();
    request->startRequest();
    request->cancelRequest();
    EXPECT_EQ(e.text("r.started"), "2");
    EXPECT_EQ(e.text("r.cancelled"), "1");
    // Two starts and one cancel, each made through a function value found in the table; the global
    // fallback was not used.
    EXPECT_EQ(e.valueCalls, 3);
    EXPECT_EQ(e.globalCalls, 0);
}

// The check covers the argument count as well as the type: an extra argument is refused even when
// the first one is a proper table.
TEST_F(Trampoline, DeriveRefusesAnythingButOneTable)
{
    const std::string fn = "toluaI_LuaTrampForPiEventHandler_DeriveFromPiEventHandler00";
    const struct {
        const char* call;
        std::string error;
    } cases[] = {
        {"DeriveFromPiEventHandler(5)", "argument #1 is 'number'; 'table' expected."},
        {"DeriveFromPiEventHandler()", "argument #1 is '[no object]'; 'table' expected."},
        {"DeriveFromPiEventHandler({}, 1)", "argument #2 is 'number'; '[no object]' expected."},
    };
    for (const auto& c : cases) {
        EXPECT_NE(e.run(c.call), 0) << c.call;
        EXPECT_EQ(e.error, "error in function 'DeriveFromPiEventHandler'. in func " + fn + "\n     " + c.error + "\n")
            << c.call;
    }
    // A refused call must fail before a trampoline is made, or the count would be higher here.
    EXPECT_EQ(LuaTramp::liveCount(), baseline);
}

TEST_F(Trampoline, DeleteRefusesValuesThatAreNotUserData)
{
    EXPECT_NE(e.run("DeleteTrampPiEventHandler('x')"), 0);
    EXPECT_EQ(e.error,
              "error in function 'DeleteTrampPiEventHandler'. in func "
              "toluaI_LuaTrampForPiEventHandler_DeleteTrampPiEventHandler00\n     argument #1 is 'string'; 'userdata' expected.\n");
}

TEST_F(Trampoline, WhileItLivesTheTrampolineKeepsItsTable)
{
    const int refs = e.lockedRefs();
    ASSERT_EQ(e.run("DeriveFromPixRequest{ startRequest = function(self) hits = (hits or 0) + 1 end }"), 0);
    // Derive locks one reference to the table. The table in turn holds the user data whose
    // collection would delete the trampoline, so neither goes away by itself: the script has to
    // delete it or drop that field, or the state has to close.
    EXPECT_EQ(e.lockedRefs(), refs + 1);
    // The table is referenced from nowhere in the script now; its trampoline still reaches it.
    lua_getref(e.L, lua_refslots(e.L) - 1);
    e.collect();
    EXPECT_EQ(LuaTramp::liveCount(), baseline + 1);
    lua_settop(e.L, 0);
}

// Every way to end a trampoline, one after another, deletes it exactly once.
TEST_F(Trampoline, DeletedOnceWhicheverEndComesFirst)
{
    // The number of locked references is followed beside the live count, because a trampoline that
    // ended without releasing its table would keep the table in memory.
    const int refs = e.lockedRefs();
    const struct {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {
        {"explicit, then collected", "DeleteTrampPiEventHandler(h.OrigLuaTrampForPiEventHandler)", "h = nil"},
        {"explicit through the interface face, then collected", "DeleteTrampPiEventHandler(h.PiEventHandler)", "h = nil"},
        {"explicit twice", "DeleteTrampPiEventHandler(h.PiEventHandler)", "DeleteTrampPiEventHandler(h.OrigLuaTrampForPiEventHandler)"},
        {"collected, then explicit", "keep = h.PiEventHandler; h.OrigLuaTrampForPiEventHandler = nil",
         "DeleteTrampPiEventHandler(keep); keep = nil"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(e.run("h = DeriveFromPiEventHandler{}"), 0) << c.name;
        ASSERT_EQ(LuaTramp::liveCount(), baseline + 1) << c.name;
        ASSERT_EQ(e.run(c.first), 0) << c.name << ": " << e.error;
        // In the explicit cases h still holds the user data at this point, so its collection
        // method runs only after the second step. It then meets an object that has already been
        // deleted.
        e.collect();
        EXPECT_EQ(LuaTramp::liveCount(), baseline) << c.name;
        EXPECT_EQ(e.lockedRefs(), refs) << c.name;
        ASSERT_EQ(e.run(c.second), 0) << c.name << ": " << e.error;
        e.collect();
        // The second end must leave both numbers where the first put them; deleting twice would
        // take the live count to baseline - 1.
        EXPECT_EQ(LuaTramp::liveCount(), baseline) << c.name;
        EXPECT_EQ(e.lockedRefs(), refs) << c.name;
    }
}

TEST_F(Trampoline, UserDataCarriedIntoAnotherStateDoesNotDeleteIt)
{
    ASSERT_EQ(e.run("h = DeriveFromPiEventHandler{ name = function(self) return 'kept' end }"), 0);
    PiEventHandler* handler = field<PiEventHandler>("h.PiEventHandler");
    {
        TrampTestEngine other;
        // Tags belong to a state, so the tag is looked up in the other one. The value pushed looks
        // just like a trampoline of that state, and only the state it was made in tells the
        // difference.
        other.push(ScriptValue(static_cast<void*>(handler), tolua_tag(other.L, "LuaTrampForPiEventHandler")));
        lua_setglobal(other.L, "stray");
        ASSERT_EQ(other.run("DeleteTrampPiEventHandler(stray); stray = nil"), 0) << other.error;
        // The stray value has now been through an explicit delete and a collection, and the end of
        // this block closes its state as well. None of these may end a trampoline made by the
        // first state.
        other.collect();
    }
    EXPECT_EQ(LuaTramp::liveCount(), baseline + 1);
    EXPECT_EQ(Utf8(handler->name()), "kept");
}

TEST_F(Trampoline, ClosingTheStateDeletesTheTrampolinesLeft)
{
    {
        TrampTestEngine other;
        // The third trampoline is kept in no script variable, yet it counts among the three, since
        // its locked table keeps it alive until the state closes.
        ASSERT_EQ(other.run("a = DeriveFromPiEventHandler{}; b = DeriveFromPixRequest{}; DeriveFromPixRequest{}"), 0);
        EXPECT_EQ(LuaTramp::liveCount(), baseline + 3);
    }
    EXPECT_EQ(LuaTramp::liveCount(), baseline);
}

// Program code that keeps a trampoline and calls it later, whatever its script did meanwhile.
struct RecordingHolder
{
    SampleGreeter* held = nullptr;
    std::vector<std::string> results;
    void callEverything()
    {
        results.clear();
        // This call returns nothing, so the list leaves it out; the script's calls counter is what
        // shows whether it ran.
        held->greet("Ann", u"Dr", 1);
        results.push_back(held->accepts(2.0, true) ? "true" : "false");
        results.push_back(std::to_string(held->count(9)));
        results.push_back(std::to_string(held->total()));
        results.push_back(std::to_string(held->bigId(7)));
        results.push_back(std::to_string(held->ratio()));
        results.push_back(Utf8(held->label()));
        Name buffer;
        // Filled beforehand so that a describe which leaves the buffer alone shows up as "stale"
        // instead of as empty text.
        buffer.sprintf(u"stale");
        results.push_back(Utf8(held->describe(buffer, 3)));
    }
};

// Only greet and accepts raise the calls counter, so one full round on a live trampoline adds 2.
// The other functions return distinct values, which makes a mixed-up result visible.
const char* const kFullGreeter =
    "g = DeriveFromSampleGreeter{ greet = function(self) calls = (calls or 0) + 1 end,"
    "  accepts = function() calls = (calls or 0) + 1; return 1 end, count = function() return 5 end,"
    "  total = function() return 6 end, bigId = function() return 7 end, ratio = function() return 0.5 end,"
    "  label = function() return 'L' end, describe = function() return 'D' end }";

// A trampoline its script deletes while program code holds it turns inert: no script runs, the
// results are neutral, and its memory stays until its state closes.
TEST_F(Trampoline, AHeldTrampolineTurnsInertWhenItsScriptDeletesIt)
{
    const struct {
        const char* name;
        const char* drop;
    } cases[] = {
        {"deleted", "DeleteTrampSampleGreeter(g.SampleGreeter)"},
        {"deleted twice", "DeleteTrampSampleGreeter(g.SampleGreeter); DeleteTrampSampleGreeter(g.OrigLuaTrampForSampleGreeter)"},
        {"collected", "g.OrigLuaTrampForSampleGreeter = nil"},
        {"deleted, then collected", "DeleteTrampSampleGreeter(g.SampleGreeter); g = nil"},
    };
    const int inert = LuaTramp::inertCount();
    const int refs = e.lockedRefs();
    for (const auto& c : cases) {
        RecordingHolder holder;
        ASSERT_EQ(e.run(std::string(kFullGreeter) + "; calls = 0"), 0) << e.error;
        holder.held = field<SampleGreeter>("g.SampleGreeter");
        holder.callEverything();
        // Seven results in the order of the calls above, with greet missing. The ratio prints with
        // six decimals because that is how std::to_string writes a floating value.
        EXPECT_EQ(holder.results, (std::vector<std::string>{"true", "5", "6", "7", "0.500000", "L", "D"})) << c.name;
        ASSERT_EQ(e.run(c.drop), 0) << c.name << ": " << e.error;
        e.collect();
        EXPECT_EQ(LuaTramp::liveCount(), baseline) << c.name;
        // One more in every case, also after two deletes: the second one finds the trampoline
        // inert already and does not count it again.
        EXPECT_EQ(LuaTramp::inertCount(), inert + 1) << c.name;
        EXPECT_EQ(e.lockedRefs(), refs) << c.name << ": the table is released";
        // The first round left the counter at 2, so it goes back to 0 before the held object is
        // called again.
        ASSERT_EQ(e.run("calls = 0"), 0);
        holder.callEverything();
        EXPECT_EQ(holder.results, (std::vector<std::string>{"false", "0", "0", "0", "0.000000", "", ""})) << c.name;
        EXPECT_EQ(e.text("calls"), "0") << c.name << ": no script ran";
        // Freed with the state's other trampolines (here now, as a closing state does).
        LuaTramp::deleteAllOf(e.L);
        EXPECT_EQ(LuaTramp::inertCount(), inert) << c.name;
    }
}

TEST_F(Trampoline, AnInertTrampolineLogsItsFirstCallOnly)
{
    TestLogCapture log;
    ASSERT_EQ(e.run(std::string(kFullGreeter) + "; DeleteTrampSampleGreeter(g.SampleGreeter)"), 0) << e.error;
    // Deleting does not clear the fields of the table, so the address can still be fetched, and
    // called, afterwards.
    SampleGreeter* g = field<SampleGreeter>("g.SampleGreeter");
    g->greet("a", u"b", 1);
    g->accepts(1, true);
    g->greet("a", u"b", 1);
    // Three calls on two different methods give a single message in total, not one for each
    // method. The next check shows that it names greet, the first one called.
    EXPECT_EQ(log.count(u"after its script deleted it"), 1);
    EXPECT_EQ(log.count(u"greet called on trampoline"), 1);
}

// The sample interface converts every kind of argument and result.
TEST_F(Trampoline, ArgumentsAndResultsAreConverted)
{
    // Most functions store what they receive in self, so the arguments can be read back from the
    // table; the others compute their result from the argument, which tests both directions in one
    // call.
    ASSERT_EQ(e.run(R"(
        g = DeriveFromSampleGreeter{
          greet = function(self, who, title, times) self.who = who; self.title = title; self.times = times end,
          accepts = function(self, weight, strict) self.weight = weight; self.strict = strict; return weight > 1 end,
          count = function(self, limit) return limit - 5.75 end,
          total = function(self) return -3 end,
          bigId = function(self, base) return base end,
          offset = function(self, by) return by * 2 end,
          ratio = function(self) return 0.25 end,
          meet = function(self, visitor, cookie) self.visitor = visitor; self.cookie = cookie end,
          label = function(self) return 'Greeter' end,
          describe = function(self, detail) return 'detail ' .. detail end,
        })"),
              0)
        << e.error;
    SampleGreeter* g = field<SampleGreeter>("g.SampleGreeter");
    g->greet("Ann", u"Dr", 3);
    EXPECT_EQ(e.text("g.who"), "Ann");
    EXPECT_EQ(e.text("g.title"), "Dr");
    EXPECT_EQ(e.text("g.times"), "3");
    EXPECT_TRUE(g->accepts(1.5, true));
    EXPECT_EQ(e.text("g.weight"), "1.5");
    EXPECT_EQ(e.text("g.strict"), "1");
    EXPECT_FALSE(g->accepts(0.5, false));
    EXPECT_EQ(e.text("g.strict"), "nil");  // false arrives as nil
    EXPECT_EQ(g->count(10), 4);           // 4.25 truncated
    EXPECT_EQ(g->count(1), -4);           // -4.75 truncated toward zero
    EXPECT_EQ(g->total(), 0u);            // negative numbers give 0 as unsigned
    // Too large for 32 bits, so narrowing on the way in or out would show, yet small enough for a
    // double to hold exactly.
    EXPECT_EQ(g->bigId(1ull << 40), 1ull << 40);
    EXPECT_EQ(g->offset(-21), -42);
    EXPECT_FLOAT_EQ(g->ratio(), 0.25f);
    SampleVisitor visitor;
    int cookie = 0;
    g->meet(&visitor, &cookie);
    // A pointer to a known class arrives with that class's tag, so the script can use it as such
    // an object. For the cookie only the address is compared.
    EXPECT_EQ(e.eval("g.visitor").tag(), tolua_tag(e.L, "SampleVisitor"));
    EXPECT_EQ(static_cast<void*>(e.eval("g.visitor")), static_cast<void*>(&visitor));
    EXPECT_EQ(static_cast<void*>(e.eval("g.cookie")), static_cast<void*>(&cookie));
    // Null pointers must be accepted as arguments; the test asks no more than that the call
    // returns.
    g->meet(nullptr, nullptr);
    EXPECT_EQ(Utf8(g->label()), "Greeter");
    Name buffer;
    const WChar* text = g->describe(buffer, 7);
    // The returned text lives in the caller's buffer, so it stays valid as long as that buffer
    // does and is not tied to the script string.
    EXPECT_EQ(text, buffer.text());
    EXPECT_EQ(Utf8(text), "detail 7");
}

// Twelve arguments fill every argument place of the engine's call after self.
TEST_F(Trampoline, TwelveArgumentsReachTheFieldOrTheGlobal)
{
    ASSERT_EQ(e.run("g = DeriveFromSampleGreeter{ sum = function(self, ...) local s = 0 for i = 1, arg.n do s = s * 2 + arg[i] end"
                    "  return s end }"),
              0)
        << e.error;
    SampleGreeter* g = field<SampleGreeter>("g.SampleGreeter");
    // The script folds the arguments as binary digits, so each place has its own weight: the first
    // 1 has been doubled eleven times to 2048 and the last adds 1, giving 2049. A lost or shifted
    // argument would change the sum.
    EXPECT_EQ(g->sum(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 2049);
    ASSERT_EQ(e.run("g.sum = nil; function sum(...) return arg.n * 100 + arg[12] end"), 0);
    // Twelve arguments give 12 * 100, and the twelfth adds 12. Had self been passed as well, the
    // count would be 13 and the last place would hold 11.
    EXPECT_EQ(g->sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), 1212);
}

TEST_F(Trampoline, ResultsOfTheWrongTypeGiveNeutralValues)
{
    // Each function succeeds but returns something that does not fit. The 0 from accepts reads as
    // false in the program, although a script would treat the number 0 as true.
    ASSERT_EQ(e.run("g = DeriveFromSampleGreeter{ accepts = function() return 0 end, count = function() return 'x' end,"
                    "  ratio = function() return {} end, describe = function() return 5 end }"),
              0);
    SampleGreeter* g = field<SampleGreeter>("g.SampleGreeter");
    EXPECT_FALSE(g->accepts(1, true));
    EXPECT_EQ(g->count(1), 0);
    EXPECT_EQ(g->ratio(), 0.0f);
    Name buffer;
    buffer.sprintf(u"stale");
    // The number 5 is not accepted as text, and the buffer's earlier content must not come through
    // in its place.
    EXPECT_EQ(Utf8(g->describe(buffer, 1)), "");
}

}  // namespace
