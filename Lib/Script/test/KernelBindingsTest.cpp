// The kernel's binding packages on the real engine: registration by level, their shape on the frozen
// system state and on a borrowing state (read-only globals, array fields, class variables, the
// fault guard), and the event, environment, constants and vector packages.
#include "EngineSamples.h"
#include "ScriptEngineTestSupport.h"
#include "VirtualQueue.h"

#include "Coord/Coord.h"
#include "Lua/LuaLib.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "TimeApi/PoxAdjustableTimeClock.h"
#include "Math/FastSqrt.h"
#include "Math/MathFunc.h"
#include "Math/Triple.h"
#include "Script/ScriptExtensionMan.h"
#include "Tolua/Tolua.h"
#include "Tolua/ToluaGuard.h"
#include "ZamtaRequestApi/Request.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {

using KernelBindings = SharedStatesFixture;

// --- Registration and the package shape on shared states --------------------------------------------

TEST(KernelBindingPackages, EachPackageIsFiledAtItsLevelWithItsCloseAtFour)
{
    const struct
    {
        const char* package;
        int level;
    } packages[] = {{"Event", 0},        {"PiEventHandler", 1}, {"PiEventQueue", 1}, {"PiTimeClock", 1},
                    {"TimeFunctions", 0}, {"PiEnvironment", 1},  {"Zamta", 0},        {"RunModeMixIn", 0},
                    {"PiRequest", 1},     {"Triple", 0},         {"Coord", 0},        {"CoordFunctions", 0}};
    for (const auto& p : packages) ExpectPackageFiled(p.package, p.level);
}

TEST_F(KernelBindings, ReadOnlyGlobalsRunTheirGetterAndRefuseAssignmentInEveryState)
{
    for (PixScriptEngine* e : {system, borrower}) {
        // The name is read as a plain global and then through the table from globals(); both ways
        // must reach the getter.
        EXPECT_EQ(Eval(e, "EventQueueEnvName"), "eventQueue");
        EXPECT_EQ(Eval(e, "globals().EventQueueEnvName"), "eventQueue");
        EXPECT_EQ(ErrorOf(e, "EventQueueEnvName = 'mine'"), "value of const variable cannot be changed");
        EXPECT_EQ(Eval(e, "EventQueueEnvName"), "eventQueue");
        // The id is an unsigned value with its 32 bits set, and it must reach the script as a
        // positive number and not as -1.
        EXPECT_EQ(Eval(e, "EventIdNull"), "4294967295");
    }
}

TEST_F(KernelBindings, ArrayFieldsAndClassVariablesOnSharedStates)
{
    // One C++ object serves both states, so a write from a script can be checked directly in its
    // fields.
    EngineGauge gauge;
    for (PixScriptEngine* e : {system, borrower}) {
        e->setGlobalUserType("g", &gauge, "EngineGauge");
        // Script indexes start at 1: readings[2] is the C++ element 1, and the write to
        // readings[3] lands in element 2.
        EXPECT_EQ(Eval(e, "g.readings[2]"), "2");
        RunOk(e, "g.readings[3] = 30");
        EXPECT_EQ(gauge.readings[2], 30);
        // Without this the second state would find the 30 left by the first, and its own write
        // would prove nothing.
        gauge.readings[2] = 3;
        // The array has three elements, so index 4 is the first one past its end and must be
        // refused before memory is read.
        EXPECT_EQ(ErrorOf(e, "x = g.readings[4]"),
                  "array indexing out of range. in func toluaI_get_EngineSamples_EngineGauge_readings");
        EXPECT_EQ(Eval(e, "EngineGauge.limit"), "10");
        // The class table is shared and frozen, so the assignment fails in the table itself and
        // the C++ variable stays 10.
        EXPECT_EQ(ErrorOf(e, "EngineGauge.limit = 11"), "Attempt to modify immutable shared structure");
        EXPECT_EQ(EngineGauge::limit, 10);
    }
    // The borrower's accesses left none of its objects in the shared tables.
    stop(engines.back());
    // rawget reads the shared tables as they are, without running the handlers a plain index
    // would. An entry found here would name an object of the state just stopped.
    EXPECT_EQ(Eval(system, "rawget(rawget(EngineGauge, '.array').readings, '.self')"), "nil");
}

TEST_F(KernelBindings, ScriptValuesRoundTripThroughTheStatesEngine)
{
    // The kept value belongs to the borrower's engine. As a local, the gauge is destroyed before
    // the fixture is torn down.
    EngineGauge gauge;
    borrower->setGlobalUserType("g", &gauge, "EngineGauge");
    // Each swap returns what the call before it stored: the first takes the table in, and the
    // second gives it back while keeping 'text'. The comparison is by identity, so a copy of the
    // table would fail it.
    RunOk(borrower, "t = {7}; g:swap(t); back = g:swap('text'); same = back == t");
    EXPECT_EQ(Eval(borrower, "same"), "1") << "the same table comes back";
    // The gauge now holds 'text', and the value still knows which engine it came from.
    EXPECT_EQ(gauge.kept.engine(), borrower);
    EXPECT_EQ(Eval(borrower, "g:swap(3)"), "text");
    EXPECT_EQ(Eval(borrower, "g:swap(nil)"), "3");
    // A function survives being kept by C++ as well. The second swap returns it, and the trailing
    // parentheses call it.
    RunOk(borrower, "f = function() return 5 end; g:swap(f); r = g:swap(nil)()");
    EXPECT_EQ(Eval(borrower, "r"), "5");
    // nil is a proper value to keep, as the calls above show, but leaving the argument out is an
    // error.
    EXPECT_EQ(ErrorOf(borrower, "g:swap()"), "error in function 'swap'. in func toluaI_EngineSamples_EngineGauge_swap00\n"
                                              "     argument #2 is '[no object]'; 'value' expected.\n");
}

TEST_F(KernelBindings, BytePointersLastUntilTheOutermostCallReturns)
{
    EngineGauge gauge;
    for (PixScriptEngine* e : {system, borrower}) {
        e->setGlobalUserType("g", &gauge, "EngineGauge");
        // The binding remembers how many bytes p may reach. Summing 1 to 8 gives 36, and the
        // nested f sums the first four to 10 while the outer call is still running.
        RunOk(e, "p = g:bytes(8); s = g:sum(p, 8); f = function() return g:sum(p, 4) end; inner = f()");
        EXPECT_EQ(Eval(e, "s"), "36");
        EXPECT_EQ(Eval(e, "inner"), "10") << "a nested call keeps the spans";
        // The global p still holds the pointer, but this is a new outermost call. The remembered
        // length is gone, so p no longer passes as bytes.
        EXPECT_EQ(ErrorOf(e, "g:sum(p, 8)"), "error in function 'sum'. in func toluaI_EngineSamples_EngineGauge_sum00\n"
                                             "     argument #2 is 'userdata'; 'bytes' expected.\n");
    }
}

TEST_F(KernelBindings, AFaultInAUserObjectBecomesAScriptErrorAndTheStateGoesOn)
{
    // Two fids are needed: one is lost to the fault, and the other shows that the loss stays
    // confined to it.
    StdFidImpl* m = FidProcessManager();
    unsigned doomed, other;
    {
        FidSystemScope scope;
        doomed = m->newFid(0x100);
        other = m->newFid(0x100);
    }
    // Placement new builds each object inside the memory of its fid. Where the object lies,
    // together with where the caller runs, decides whether a call is guarded.
    auto* victim = new (m->allocateIn(doomed, sizeof(EngineGauge))) EngineGauge;
    auto* survivor = new (m->allocateIn(other, sizeof(EngineGauge))) EngineGauge;
    EXPECT_TRUE(ToluaNeedsGuard(survivor)) << "from the system fid into a user fid";
    {
        // The scope enters the fid that holds the survivor, so caller and object are on the same
        // side until the brace closes.
        FidObjectScope inside(survivor);
        EXPECT_FALSE(ToluaNeedsGuard(survivor)) << "a call made inside a user fid runs unguarded";
    }
    // The address of a local variable serves as an object that lies in no user fid.
    EXPECT_FALSE(ToluaNeedsGuard(&doomed)) << "an object of the system is called directly";
    system->setGlobalUserType("v", victim, "EngineGauge");
    // The guard turns the access fault into a script error that names the binding function, and
    // the test process carries on.
    EXPECT_EQ(ErrorOf(system, "v:fault()"),
              "FID error calling from system into user space at toluaI_EngineSamples_EngineGauge_fault00");
    // The faulting fid is gone and the other remains. The global v still points into the lost one
    // and must not be used from here on.
    EXPECT_FALSE(m->isValidFid(doomed));
    EXPECT_TRUE(m->isValidFid(other));
    system->setGlobalUserType("s", survivor, "EngineGauge");
    EXPECT_EQ(Eval(system, "s.readings[1]"), "1") << "the state goes on";
}

TEST_F(KernelBindings, RecordsInTheStructureFormOnTheFrozenAndTheBorrowingState)
{
    for (PixScriptEngine* e : {system, borrower}) {
        // The counter belongs to the class and keeps growing over both passes, so the later check
        // compares with its value at this point.
        const int before = EngineTally::destroyed;
        // Records can be made by the function or by the class's new, and both run the constructor.
        // Two adds bring t to a count of 1 + 2 = 3 and a total of 5 + 7 = 12, while u stays at 1.
        RunOk(e, "t = newEngineTally(); t:add(5); t:add(7); u = EngineTally:new()");
        EXPECT_EQ(Eval(e, "t.count_"), "3") << "the constructor started it at 1";
        EXPECT_EQ(Eval(e, "t.total_"), "12");
        EXPECT_EQ(Eval(e, "u.count_"), "1");
        // total_ is unsigned in C++, yet the script must read back the -2 it wrote and not a
        // number near 2 to the 64th.
        RunOk(e, "t.total_ = -2");
        EXPECT_EQ(Eval(e, "t.total_"), "-2");
        // A class in the structure form gets no cast function, so the name is an unset global.
        EXPECT_EQ(Eval(e, "castToEngineTally"), "nil");
        // The type check comes before the delete, so the refused call destroys nothing and the
        // count below rises by exactly two.
        EXPECT_EQ(ErrorOf(e, "deleteEngineTally(3)"),
                  "error in function 'deleteEngineTally'. in func toluaI_EngineSamples_deleteEngineTally00\n"
                  "     argument #1 is 'number'; 'EngineTally' expected.\n");
        RunOk(e, "deleteEngineTally(t); deleteEngineTally(u)");
        EXPECT_EQ(EngineTally::destroyed, before + 2);
    }

    // A record in a user fid is reached under the guard, its fields too.
    StdFidImpl* m = FidProcessManager();
    unsigned doomed;
    {
        FidSystemScope scope;
        doomed = m->newFid(0x100);
    }
    // This record is placed in a user fid, so each access from the system state crosses into user
    // space.
    auto* tally = new (m->allocateIn(doomed, sizeof(EngineTally))) EngineTally;
    system->setGlobalUserType("v", tally, "EngineTally");
    // add(2) changes both fields, then the direct write replaces the count. The total stays 2,
    // which shows that the write touched one field.
    RunOk(system, "v:add(2); v.count_ = 9");
    EXPECT_EQ(tally->count_, 9);
    EXPECT_EQ(tally->total_, 2u);
    EXPECT_EQ(ErrorOf(system, "v:fault()"),
              "FID error calling from system into user space at toluaI_EngineSamples_EngineTally_fault00");
    // The record went with its fid, which is why its fields are compared before the fault and not
    // after it.
    EXPECT_FALSE(m->isValidFid(doomed));

    // The close function takes the class and both functions away.
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    // The base library and tolua are opened first, since the package registers its classes through
    // tolua.
    lua_baselibopen(L);
    tolua_open(L);
    ASSERT_EQ(DefaultExtensionMan()->find(u"tolua_EngineSamples_open")->function(L), 1);
    ASSERT_EQ(DefaultExtensionMan()->find(u"tolua_EngineSamples_close")->function(L), 1);
    // The stack is emptied after each name so that index -1 is the global just read and nothing
    // piles up.
    for (const char* name : {"EngineTally", "newEngineTally", "deleteEngineTally"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_settop(L, 0);
    }
    lua_close(L);
}

// --- Events, queues and clocks -----------------------------------------------------------------

// A queue that records what the bindings pass it.
class RecordingQueue final : public PiEventQueue
{
public:
    // The null clock lets a test see what the binding makes of a null pointer.
    PiTimeClock* timeClock() override { return nullptr; }
    void setIdleTimeDepreciation(double d) override { depreciation = d; }
    // The id lies above 2147483647, so a binding that treated it as signed would show the script a
    // negative number.
    unsigned addEvent(PiEventHandler*, double) override { return 4000000000u; }
    Result addEventThreadSafe(PiEventHandler*, double, const StringId&, unsigned*) override { return Ok; }
    unsigned addEventWithDelay(PiEventHandler*, double) override { return 0; }
    unsigned addRescheduledCurrentEventAtInterval(double) override { return 0; }
    bool isEmpty() override { return false; }
    // The id is recorded as the binding converted it, so a test can compare the exact 32 bits.
    void removeEvent(unsigned id) override { removed.push_back(id); }
    void removeAllEvents() override {}
    std::vector<unsigned> removed;
    double depreciation = 0;
};

TEST_F(KernelBindings, ScriptHandlersRunOnAVirtualClockQueue)
{
    VirtualQueue vq;
    system->setGlobalUserType("queue", vq.queue(), "PiEventQueue");
    // DeriveFromPiEventHandler gives the table H a C++ handler in H.PiEventHandler, and that is
    // what the queue takes. It must run before the field is read. When the event is due, the
    // queue's call ends up in H:onEvent.
    RunOk(system, "H = {calls = 0}\n"
                  "function H:onEvent(id) self.calls = self.calls + 1; LAST = id end\n"
                  "DeriveFromPiEventHandler(H)\n"
                  "ID = queue:addEventWithDelay(H.PiEventHandler, 5)");
    EXPECT_EQ(Eval(system, "queue:isEmpty()"), "nil");
    // The event is due after 5. At 4 nothing has run, and two more take the clock past it.
    vq.advance(4);
    EXPECT_EQ(Eval(system, "H.calls"), "0");
    vq.advance(2);
    EXPECT_EQ(Eval(system, "H.calls"), "1");
    EXPECT_EQ(Eval(system, "LAST == ID"), "1");
    // The event ran once and was not put back, so the queue is empty again.
    EXPECT_EQ(Eval(system, "queue:isEmpty()"), "1");
    // The clock reads 1006 after advancing 4 and 2, so it started at 1000. The times given to
    // addEventThreadSafe below are on this same scale.
    EXPECT_EQ(Eval(system, "queue:timeClock():time()"), "1006");
    EXPECT_EQ(Eval(system, "queue:timeClock():virtualClock()"), "1");

    // Three results: the status, the name, and the id (the one passed in when nothing was added).
    RunOk(system, "S, N, I, X = queue:addEventThreadSafe(H.PiEventHandler, -1, 'late', 77)");
    // The time -1 is refused: the status is 1, the constant Error, and the id stays at the 77
    // passed in. X is a fourth variable that must remain nil, which proves there are just three
    // results.
    EXPECT_EQ(Eval(system, "S"), "1");
    EXPECT_EQ(Eval(system, "N"), "late");
    EXPECT_EQ(Eval(system, "I"), "77");
    EXPECT_EQ(Eval(system, "X"), "nil");
    // 1010 is a point in time, not a delay, and still lies ahead of 1006. The status is 0, the
    // constant Ok, and the 77 is replaced by the new id.
    RunOk(system, "S, N, I = queue:addEventThreadSafe(H.PiEventHandler, 1010, 'soon', 77)");
    EXPECT_EQ(Eval(system, "S"), "0");
    EXPECT_EQ(Eval(system, "I ~= 77"), "1");
    // This moves the clock to 1011, past the 1010 of the second event.
    vq.advance(5);
    EXPECT_EQ(Eval(system, "H.calls"), "2");
    EXPECT_EQ(ErrorOf(system, "queue:setIdleTimeDepreciation()"),
              "error in function 'setIdleTimeDepreciation'. in func "
              "toluaI_PiEventQueue_PiEventQueue_setIdleTimeDepreciation00\n"
              "     argument #2 is '[no object]'; 'number' expected.\n");
}

TEST_F(KernelBindings, EventIdsPassTheirLowThirtyTwoBits)
{
    RecordingQueue q;
    borrower->setGlobalUserType("q", &q, "PiEventQueue");
    // A script number is reduced to an unsigned 32-bit id: -1 becomes 4294967295, -2 becomes
    // 4294967294, and 7.9 loses its fraction.
    RunOk(borrower, "q:removeEvent(4294967295); q:removeEvent(-1); q:removeEvent(-2); q:removeEvent(7.9)");
    EXPECT_EQ(q.removed, (std::vector<unsigned>{4294967295u, 4294967295u, 4294967294u, 7u}));
    // A nil handler is accepted and passed on, and the large id comes back positive.
    EXPECT_EQ(Eval(borrower, "q:addEvent(nil, 1)"), "4000000000");
    // The queue's null clock reaches the script as nil, not as an object holding a null pointer.
    EXPECT_EQ(Eval(borrower, "q:timeClock()"), "nil");
}

TEST_F(KernelBindings, ClockFactoriesAndTheLocalTimeFunction)
{
    // The two factories differ in the type their result carries: C must be cast before its clock
    // methods can be called, while M can be used at once.
    RunOk(system, "C = NewVirtTimeClock(); M = MakeVirtTimeClock()");
    EXPECT_EQ(Eval(system, "tolua.type(C)"), "PoVirtTimeClock");
    EXPECT_NE(ErrorOf(system, "x = C:time()"), "") << "a factory's own tag has no members";
    EXPECT_EQ(Eval(system, "castToPiTimeClock(C):virtualClock()"), "1");
    // On a virtual clock, sleep moves the time from 50 to 52.
    RunOk(system, "M:setTime(50); M:sleep(2)");
    EXPECT_EQ(Eval(system, "M:time()"), "52");
    // The text has 36 letters but is offered as room for 40. Lua shares equal strings, so writing
    // into it would change the text wherever it is used.
    RunOk(system, "T = 'abcdefghijklmnopqrstuvwxyz0123456789'; R = ConvertToLocalTime(0, T, 40)");
    EXPECT_EQ(Eval(system, "T"), "abcdefghijklmnopqrstuvwxyz0123456789") << "the script's text is never written";
    EXPECT_EQ(Eval(system, "R"), "nil");
    EXPECT_EQ(ErrorOf(system, "ConvertToLocalTime(0, 'x')"),
              "error in function 'ConvertToLocalTime'. in func toluaI_TimeFunctions_ConvertToLocalTime00\n"
              "     argument #3 is '[no object]'; 'number' expected.\n");
    // The pointer from the script is first taken back to PiTimeClock, the type it stands for, and
    // only then down to the concrete clock. Going straight from void to the concrete class would
    // skip the address adjustment.
    for (const char* clock : {"C", "M"})
        static_cast<PoVirtTimeClock*>(static_cast<PiTimeClock*>(static_cast<void*>(system->getGlobal(clock))))->deleteMe();
}

TEST_F(KernelBindings, CastsConvertThePointerToABaseThatIsNotFirst)
{
    // The clock has more than one base, and a base that is not first lies at an offset inside the
    // object. The script casts must apply that offset.
    RunOk(system, "A = NewAdjustableTimeClock(); P = castToPiTimeClock(A); R = castToRunModeMixIn(A)");
    auto* adjustable = static_cast<PoxAdjustableTimeClock*>(static_cast<void*>(system->getGlobal("A")));
    // Both sides become void pointers so that plain addresses are compared. The inner cast on the
    // right makes the compiler work out the address of the base.
    EXPECT_EQ(static_cast<void*>(system->getGlobal("P")), static_cast<void*>(static_cast<PiTimeClock*>(adjustable)));
    EXPECT_EQ(static_cast<void*>(system->getGlobal("R")), static_cast<void*>(static_cast<RunModeMixIn*>(adjustable)));
    // A call through P works only if the address was adjusted; otherwise it would go through the
    // wrong base.
    RunOk(system, "P:setTime(30)");
    EXPECT_EQ(Eval(system, "P:time()"), "30");
    EXPECT_EQ(Eval(system, "castToPiTimeClock(nil)"), "nil");
    // The C++ side deletes the clock, after which A, P and R in the script point at nothing
    // usable.
    adjustable->deleteMe();
}

// --- The environment --------------------------------------------------------------------------------

class CountingWatcher final : public PixEnvVariableWatcher
{
public:
    // The four kinds of change share one counter, so a test need not know which callback a given
    // setter triggers.
    void onStringVariableChanged(PixEnvironment*, const StringId&, const StringId&) override { ++changes; }
    void onVariableChanged(PixEnvironment*, const StringId&, void*) override { ++changes; }
    void onIntegerVariableChanged(PixEnvironment*, const StringId&, u64) override { ++changes; }
    void onDoubleVariableChanged(PixEnvironment*, const StringId&, double) override { ++changes; }
    int changes = 0;
};

TEST_F(KernelBindings, EnvironmentVariablesHandTheirNameBackLast)
{
    // This is 2 to the 63rd, the smallest value whose top bit is set. The script must see it as a
    // negative number, which is checked inside the loop.
    env->setIntegerVariable(StringId(u"test.big"), 0x8000000000000000ull, true);
    env->setIntegerVariable(StringId(u"test.int"), 5, true);
    for (PixScriptEngine* e : {system, borrower}) {
        // The setter has the name as its one result, so B must come out nil.
        RunOk(e, "A, B = environment:setVariable('test.ptr', environment)");
        EXPECT_EQ(Eval(e, "A"), "test.ptr");
        EXPECT_EQ(Eval(e, "B"), "nil");
        // An unset variable gives the default, cut from 7.9 to 7, followed by the name. Without a
        // default the answer is 0, as the call further down shows.
        RunOk(e, "V, N, X = environment:integerVariable('test.unset', 7.9)");
        EXPECT_EQ(Eval(e, "V"), "7");
        EXPECT_EQ(Eval(e, "N"), "test.unset");
        EXPECT_EQ(Eval(e, "X"), "nil");
        EXPECT_EQ(Eval(e, "environment:integerVariable('test.unset')"), "0");
        EXPECT_EQ(Eval(e, "environment:integerVariable('test.big') < 0"), "1");
        // variable() gives pointers only, so a variable that holds an integer reads as nil.
        EXPECT_EQ(Eval(e, "environment:variable('test.int')"), "nil");
        // The address is the right one, as the check after the loop confirms, but it has lost its
        // type. The script therefore does not find it equal to environment.
        EXPECT_EQ(Eval(e, "environment:variable('test.ptr') == environment"), "nil") << "comes back untyped";
        RunOk(e, "environment:setDoubleVariable('test.d', 2.5, nil)");
        // Presence 2 is the answer for a variable holding a double. It is asked again after the
        // integer set to show that the kind has not changed.
        RunOk(e, "P, N = environment:variablePresence('test.d')");
        EXPECT_EQ(Eval(e, "P"), "2");
        EXPECT_EQ(Eval(e, "N"), "test.d");
        EXPECT_EQ(Eval(e, "environment:doubleVariable('test.d')"), "2.5");
        // An integer set without force keeps a double variable a double.
        EXPECT_EQ(Eval(e, "environment:setIntegerVariable('test.d', 7.9)"), "test.d");
        // The 7.9 was cut to 7 on its way through the integer setter and then stored as the double
        // 7.
        EXPECT_EQ(Eval(e, "environment:doubleVariable('test.d')"), "7");
        EXPECT_EQ(Eval(e, "environment:variablePresence('test.d')"), "2");
        RunOk(e, "environment:setDoubleVariable('test.d', 0.25)");
        EXPECT_EQ(Eval(e, "environment:doubleVariable('test.d')"), "0.25");
        // This name had no earlier kind to keep, so it becomes an integer variable and 3.7 is
        // stored as 3.
        EXPECT_EQ(Eval(e, "environment:setIntegerVariable('test.i', 3.7)"), "test.i");
        EXPECT_EQ(Eval(e, "environment:integerVariable('test.i')"), "3");
    }
    EXPECT_EQ(env->variable(StringId(u"test.ptr")), static_cast<void*>(env));
}

TEST_F(KernelBindings, WatchesAreOwnedByTheScriptAndCancelOnce)
{
    // The watch points at this local, so it has to be cancelled before the test ends.
    CountingWatcher watcher;
    system->setGlobalUserType("watcher", &watcher, "PixEnvVariableWatcher");
    RunOk(system, "W, N = environment:watchVariable('test.watched', watcher)");
    EXPECT_EQ(Eval(system, "tolua.type(W)"), "EnvWatchId");
    EXPECT_EQ(Eval(system, "N"), "test.watched");
    // The change is made from C++ and still reaches the watcher that the script registered.
    env->setDoubleVariable(StringId(u"test.watched"), 1.0, true);
    EXPECT_EQ(watcher.changes, 1);
    TestLogCapture log;
    // X is set to 1 first, so reading nil afterwards proves that the call really gave no result.
    RunOk(system, "X = 1; X = environment:cancelWatch(W)");
    EXPECT_EQ(Eval(system, "X"), "nil") << "no results";
    env->setDoubleVariable(StringId(u"test.watched"), 2.0, true);
    EXPECT_EQ(watcher.changes, 1);
    // Cancelling the same watch again, or nil, is no script error. Each logs one message, hence
    // the count of two.
    RunOk(system, "environment:cancelWatch(W); environment:cancelWatch(nil)");
    EXPECT_EQ(log.count(u"cancelWatch: no watch", 2), 2);
    // With the last reference dropped, the collector may free a watch that is already cancelled,
    // and this must not disturb anything.
    RunOk(system, "W = nil");
    system->requestGarbageCollection();
}

// --- Constants, run modes and requests ----------------------------------------------------------------

TEST_F(KernelBindings, KernelConstantsAndTheirClose)
{
    // The values are texts because Eval returns its result as text. Constants with their 32 bits
    // set must read 4294967295 and not -1.
    const std::vector<std::pair<const char*, const char*>> constants = {
        {"IndexNull", "4294967295"}, {"UintMinusOne", "4294967295"}, {"ComponentNameLengthMax", "32"},
        {"RootNameLengthMax", "128"}, {"ObjectNameLengthMax", "128"}, {"PathNameLengthMax", "192"},
        {"PartialPathNameLengthMax", "192"}, {"ErrorLengthMax", "384"}, {"ComponentDirNameLengthMax", "96"},
        {"ClientNameMax", "20"}, {"ToidNull", "0"}, {"ComponentNameBufferElementsMax", "32"},
        {"RootNameBufferElementsMax", "128"}, {"ObjectNameBufferElementsMax", "128"},
        {"PathNameBufferElementsMax", "192"}, {"PartialPathNameBufferElementsMax", "192"},
        {"AssetNameBufferElementsMax", "64"}, {"DirectoryNameBufferElementsMax", "64"},
        {"FullDirectoryNameBufferElementsMax", "192"}, {"ZamtaSensoryImportanceNull", "0"},
        {"ZamtaSensoryImportanceDecorative", "1"}, {"ZamtaSensoryImportanceNonDecorative", "2"},
        {"ZamtaSensoryImportanceFocus", "3"}, {"ZamtaSensoryImportanceSustainedFocus", "4"},
        {"ZamtaSensoryImportanceInherentFocus", "5"}, {"Ok", "0"}, {"Error", "1"}, {"NotSupported", "2"},
        {"OutOfResource", "3"}, {"AlreadyInUse", "4"}, {"ResultNull", "255"}, {"DefaultNew", "1"},
        {"SystemNew", "2"}, {"UserNew", "3"}, {"RunModeNull", "0"}, {"RunModeReboot", "1"},
        {"RunModeFrozen", "2"}, {"RunModeOperating", "3"}};
    // A row lost from the table would otherwise go unnoticed, since both loops check just the rows
    // that are there.
    ASSERT_EQ(constants.size(), 38u);
    for (const auto& [name, value] : constants) EXPECT_EQ(Eval(borrower, name), value) << name;

    // On a state of its own, the close function takes every one of them away again.
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    lua_baselibopen(L);
    tolua_open(L);
    DefaultExtensionMan()->find(u"tolua_Zamta_open")->function(L);
    // Reading one constant first proves that the package was opened. Without it, the nil checks
    // after the close would pass on an empty state too.
    lua_getglobal(L, "PathNameLengthMax");
    EXPECT_EQ(lua_tonumber(L, -1), 192);
    lua_settop(L, 0);
    EXPECT_EQ(DefaultExtensionMan()->find(u"tolua_Zamta_close")->function(L), 1);
    for (const auto& [name, value] : constants) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_isnil(L, -1)) << name;
        lua_settop(L, 0);
    }
    lua_close(L);
}

class CountingRequest final : public PixRequest
{
public:
    // The counters are separate, so a start wrongly passed on as a cancel would show.
    void startRequest() override { ++started; }
    void cancelRequest() override { ++cancelled; }
    int started = 0;
    int cancelled = 0;
};

TEST_F(KernelBindings, RunModesAndRequests)
{
    auto* object = new RunModeMixIn;
    borrower->setGlobalUserType("o", object, "RunModeMixIn");
    // The mode is cut from 3.9 to 3, which is RunModeOperating.
    RunOk(borrower, "o:setRunMode(3.9)");
    EXPECT_EQ(object->runMode(), RunModeOperating);
    EXPECT_EQ(Eval(borrower, "o:runMode()"), "3");
    // The object starts with one reference and this makes two. The first unlockMe therefore
    // answers nil, and the second, further down, answers 1.
    RunOk(borrower, "o:lockMe()");
    EXPECT_EQ(Eval(borrower, "o:unlockMe()"), "nil");
    EXPECT_EQ(Eval(borrower, "tolua.type(castToRunModeMixIn(o))"), "RunModeMixIn");
    EXPECT_EQ(tolua_tag(engines.back()->luaState(), "PixLockMe"), 0)
        << "the base is only a name";
    // The object has no reference left after this, so neither o nor the C++ pointer may be used
    // again.
    EXPECT_EQ(Eval(borrower, "o:unlockMe()"), "1") << "the last reference went";

    CountingRequest request;
    borrower->setGlobalUserType("r", &request, "PixRequest");
    // The second cancel must reach the object as well: the binding passes calls on and keeps no
    // state of the request.
    RunOk(borrower, "r:startRequest(); r:cancelRequest(); r:cancelRequest()");
    EXPECT_EQ(request.started, 1);
    EXPECT_EQ(request.cancelled, 2);
    // An argument too many is refused, just as a missing one is.
    EXPECT_EQ(ErrorOf(borrower, "r:startRequest(1)"),
              "error in function 'startRequest'. in func toluaI_PiRequest_PixRequest_startRequest00\n"
              "     argument #2 is 'number'; '[no object]' expected.\n");
}

// --- Vectors and coordinates ---------------------------------------------------------------------------

TEST_F(KernelBindings, VectorArithmeticIsBitExact)
{
    const Triple a(4, 5, 6), b(-1, 0.5, 2);
    Triple v;
    // The inputs carry a const type name, so no case below can change a or b by mistake.
    system->setGlobalUserType("a", const_cast<Triple*>(&a), "const Triple");
    system->setGlobalUserType("b", const_cast<Triple*>(&b), "const Triple");
    system->setGlobalUserType("v", &v, "Triple");
    // The degrees are turned into radians with this exact factor because the results are compared
    // without tolerance. The cosine of 90 degrees need not come out as exactly 0, so the rows that
    // use c90 keep its terms.
    const double s90 = MathSin(90 * 0.0174532925199433), c90 = MathCos(90 * 0.0174532925199433);
    // The factor is a fast single-precision result for the squared length 14. It is widened to
    // double before it is multiplied, and the expected row does the same.
    const float fast = FastSqrt::invSqrt(static_cast<float>(1 + 4 + 9));
    // Each row starts from v = (1, 2, 3). The cross product, for example, is (10 - 3, -6 - 8, 2 +
    // 5) = (7, -14, 7). The XZ forms leave y at 2, and setElement(-1, 9) changes y.
    const struct
    {
        const char* code;
        Triple expected;
    } cases[] = {
        {"v:add(a)", {5, 7, 9}},
        {"v:subtractScaled(a, 2)", {1 - 8, 2 - 10, 3 - 12}},
        {"v:setToSum(a, b)", {3, 5.5, 8}},
        {"v:setToAverage(a, b)", {1.5, 2.75, 4}},
        {"v:setToScaledSum(a, b, 2)", {2, 6, 10}},
        {"v:setToCrossProduct(a, b)", {5 * 2 - 6 * 0.5, 6 * -1 - 4 * 2, 4 * 0.5 - 5 * -1}},
        {"v:setToDifferenceXZ(a, b)", {5, 2, 4}},
        {"v:divide(1)", {1, 2, 3}},
        {"v:divide(4)", {0.25, 0.5, 0.75}},
        {"v:scale(-1)", {-1, -2, -3}},
        {"v:rotateZ(90)", {c90 * 1 + s90 * 2, c90 * 2 - s90 * 1, 3}},
        {"v:rotateZ(1, 0)", {2, -1, 3}},
        {"v:rotateX(90)", {1, c90 * 2 + s90 * 3, c90 * 3 - s90 * 2}},
        {"v:normalizeFast()", {1 * static_cast<double>(fast), 2 * static_cast<double>(fast), 3 * static_cast<double>(fast)}},
        {"v:setElement(-1, 9)", {1, 9, 3}},
        {"v:setElement(2, 9)", {1, 2, 9}},
        {"v:set(a)", {4, 5, 6}},
        {"v:set(7, 8, 9.5)", {7, 8, 9.5}},
        {"v:setXZ(b)", {-1, 2, 2}},
        {"v:setMax(b)", {1, 2, 3}},
        {"v:setMin(b)", {-1, 0.5, 2}},
        {"v:negate()", {-1, -2, -3}},
        {"v:clear()", {0, 0, 0}},
        {"v.y_ = 0.25", {1, 0.25, 3}},
    };
    for (const auto& c : cases) {
        // The rows write into v, so it is reset to keep them independent of their order.
        v.set(1, 2, 3);
        RunOk(system, c.code);
        EXPECT_EQ(v.x_, c.expected.x_) << c.code;
        EXPECT_EQ(v.y_, c.expected.y_) << c.code;
        EXPECT_EQ(v.z_, c.expected.z_) << c.code;
    }
    // Examples: the dot product is 2.5 - 4 + 12 = 10.5, and the squared XZ length is 16 + 36 = 52.
    // Index 5 lies outside the three elements and reads y, which is also 5 in a.
    const struct
    {
        const char* code;
        double expected;
    } numbers[] = {
        {"Triple:dotProduct(a, b)", 5 * 0.5 + 4 * -1 + 6 * 2},
        {"Triple:distanceSquared(a, b)", 25 + 4.5 * 4.5 + 16},
        {"Triple:distanceXZ(a, b)", MathSqrt(16 + 25)},
        {"a:length()", MathSqrt(16 + 25 + 36)},
        {"a:element(5)", 5},
        {"a:lengthSquaredXZ()", 52},
        {"Triple:veryClose(a, a)", 1},
    };
    for (const auto& n : numbers) {
        RunOk(system, std::string("R = ") + n.code);
        // The number is fetched directly and not through Eval, because turning it into text could
        // lose digits.
        EXPECT_EQ(static_cast<double>(system->getGlobal("R")), n.expected) << n.code;
    }
    // The two zeros at the end are the starting values of the in-out numbers. Along the x and y
    // axes the point (4, 5, 6) gives 4 and 5, and its height of 6 over the plane plays no part.
    RunOk(system, "U, W = Triple:parameterizePointInPlane(Triple:xUnitVector(), Triple:yUnitVector(), Triple:zero(), a, 0, 0)");
    EXPECT_EQ(Eval(system, "U .. ' ' .. W"), "4 5");
    EXPECT_EQ(Eval(system, "Triple:equal(a, b)"), "nil");
}

TEST_F(KernelBindings, VectorChecksAndTheSharedConstantVectors)
{
    Triple v(1, 2, 3);
    for (PixScriptEngine* e : {system, borrower}) {
        e->setGlobalUserType("v", &v, "Triple");
        // Two numbers fit no form of set, and the message comes from the form with three. The call
        // must fail before x is written.
        EXPECT_EQ(ErrorOf(e, "v:set(1, 2)"), "error in function 'set'. in func toluaI_Triple_Triple_set00\n"
                                             "     argument #4 is '[no object]'; 'number' expected.\n");
        // The shared vectors are handed out as const, so the type check stops the setter whether
        // they come from a function or, as below, from a class variable.
        EXPECT_EQ(ErrorOf(e, "Triple:zero():setX(1)"), "error in function 'setX'. in func toluaI_Triple_Triple_setX00\n"
                                                       "     argument #1 is 'const Triple'; 'Triple' expected.\n");
        EXPECT_EQ(ErrorOf(e, "Triple.xUnitVector_:setX(2)"),
                  "error in function 'setX'. in func toluaI_Triple_Triple_setX00\n"
                  "     argument #1 is 'const Triple'; 'Triple' expected.\n");
        // Here the frozen class table refuses the assignment, not the type check, although v has a
        // fitting type.
        EXPECT_EQ(ErrorOf(e, "Triple.zeroVector_ = v"), "Attempt to modify immutable shared structure");
        EXPECT_EQ(Eval(e, "Triple.xUnitVector_:x()"), "1");
    }
    // The constants are read from C++ as well, since a change made by a script would affect each
    // user of them in the process.
    EXPECT_EQ(Triple::zero().x_ + Triple::zero().y_ + Triple::zero().z_, 0);
    EXPECT_EQ(Triple::xUnitVector().x_, 1);
    EXPECT_EQ(v.x_, 1) << "failed checks change nothing";
}

TEST_F(KernelBindings, LayerPositionsAndCoordinateFunctions)
{
    // The layer keeps the low 32 bits of the number: 4294967296 becomes 0. The -1 reads as
    // 4294967295 in the script but is still -1 in the C++ field.
    RunOk(borrower, "p = newLayerCartesianPos(); p.layer = 4294967296; q = newLayerCartesianPos(); q.layer = -1");
    EXPECT_EQ(Eval(borrower, "p.layer"), "0");
    EXPECT_EQ(Eval(borrower, "q.layer"), "4294967295");
    // p.pos refers to the vector inside p, so setX changes p itself. The assignment to q.pos then
    // copies the values into q.
    RunOk(borrower, "p.pos:setX(2.5); q.pos = p.pos");
    auto* q = static_cast<LayerCartesianPos*>(static_cast<void*>(borrower->getGlobal("q")));
    EXPECT_EQ(q->layer, -1);
    EXPECT_EQ(q->pos.x_, 2.5) << "a field read is a reference into the structure";
    EXPECT_EQ(Eval(borrower, "CoordMinNearRangeOfBest"), "10000");
    // The last argument is the output. Passing p.pos lets the function write straight into the
    // record, and the direct C++ call below gives the numbers to compare with.
    RunOk(borrower, "LatLonAltToCartesianPos(Triple:zero(), 100, p.pos)");
    Triple expected;
    LatLonAltToCartesianPos(Triple(0, 0, 0), 100, &expected);
    auto* p = static_cast<LayerCartesianPos*>(static_cast<void*>(borrower->getGlobal("p")));
    EXPECT_EQ(p->pos.x_, expected.x_);
    EXPECT_EQ(p->pos.y_, expected.y_);
    EXPECT_EQ(p->pos.z_, expected.z_);
    // A nil output is refused by the binding with its own message, before the function could write
    // through it.
    EXPECT_EQ(ErrorOf(borrower, "CartesianPosToLatLonAlt(p.pos, 1, nil)"),
              "invalid 'out' in function 'CartesianPosToLatLonAlt' in func toluaI_CoordFunctions_CartesianPosToLatLonAlt00");
    // The script made both records and has to delete them, which also ends the use of the C++
    // pointers p and q.
    RunOk(borrower, "deleteLayerCartesianPos(p); deleteLayerCartesianPos(q)");
}

}  // namespace
