// A call from program code into a script function through the engine's callValue (function value,
// one number argument, first result taken as a value) beside the same call in Debian's lua5.1
// (5.1.5) through lua_call, and beside a plain C++ virtual call as the floor.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <cstdio>

namespace {

// --- Ours -------------------------------------------------------------------------------------

struct Ours
{
    Ours()
    {
        FidEnableFidsInThread();
        SetZamtaRootPath(u"/nonexistent-bench-root");
        store = NewHashingEnvironment();
        system = NewScriptLuaEngine1();
        system->setEnvironment(store->environment());
        system->setRunMode(RunModeOperating);
        domain = NewScriptLuaEngine1();
        domain->setEnvironment(store->environment());
        domain->setRunMode(RunModeOperating);
        // Add1 goes in as a global of both engines, so CallValue can look it up by name in either
        // one.
        for (PoxScriptLuaEngine1* e : {system, domain})
            e->myScriptEngine()->runBuffer("function Add1(x) return x + 1 end", 0, "bench");
    }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* system;
    PoxScriptLuaEngine1* domain;
};

// The engines are built on the first call and never deleted, so both benchmarks share one setup
// and no teardown runs at exit.
Ours& TheEngines()
{
    static Ours* ours = new Ours;
    return *ours;
}

void CallValue(benchmark::State& state, bool derived)
{
    Ours& o = TheEngines();
    PixScriptEngine* e = (derived ? o.domain : o.system)->myScriptEngine();
    // The lookup by name is done once here, so the loop times the call and the result's conversion
    // but not the search for the global.
    ScriptValue fn = e->getGlobal("Add1");
    double sum = 0;
    int i = 0;
    for (auto _ : state) {
        // Counting up gives each call a new argument: the first passes 1 and gets 2, the second
        // passes 2 and gets 3.
        ScriptValue r = e->callValue(fn, ScriptValue(++i));
        sum += static_cast<double>(r);
    }
    benchmark::DoNotOptimize(sum);
    // Three good calls sum to 2 + 3 + 4 = 9, so a sum of zero means that the results did not come
    // back as numbers.
    if (sum == 0) state.SkipWithError("calls gave nothing");
}

void BM_Ours_CallValue_SystemState(benchmark::State& state) { CallValue(state, false); }
void BM_Ours_CallValue_DomainState(benchmark::State& state) { CallValue(state, true); }
BENCHMARK(BM_Ours_CallValue_SystemState);
BENCHMARK(BM_Ours_CallValue_DomainState);

// --- lua5.1 -------------------------------------------------------------------------------------

void BM_Lua51_LuaCall(benchmark::State& state)
{
    Lua51* found = Lua51::get();
    if (found == nullptr) {
        state.SkipWithError("liblua5.1.so.0 not available");
        return;
    }
    Lua51& lua = *found;
    Lua51::State* L = lua.newstate();
    lua.openlibs(L);
    // loadstring only compiles the chunk; pcall runs it, and that run is what defines the global
    // Add1. A failed compile skips the pcall.
    if (lua.loadstring(L, "function Add1(x) return x + 1 end") != 0 || lua.pcall(L, 0, 0, 0) != 0) {
        state.SkipWithError("lua5.1 setup failed");
        return;
    }
    lua.getfield(L, Lua51::kGlobals, "Add1");
    // ref pops the function and returns an integer key, so the loop fetches it by number instead
    // of by name.
    const int fn = lua.ref(L, Lua51::kRegistry);
    double sum = 0;
    int i = 0;
    for (auto _ : state) {
        lua.rawgeti(L, Lua51::kRegistry, fn);
        lua.pushnumber(L, ++i);
        lua.call(L, 1, 1);
        sum += lua.tonumber(L, -1);
        // Pops the one result. Without this the Lua stack would grow by a slot with every
        // iteration.
        lua.settop(L, -2);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Lua51_LuaCall);

// --- Floor: a virtual call ------------------------------------------------------------------------

struct Adder
{
    virtual double add1(double x) = 0;
    virtual ~Adder() = default;
};
struct PlainAdder final : Adder
{
    double add1(double x) override { return x + 1; }
};

void BM_Cpp_VirtualCall(benchmark::State& state)
{
    Adder* a = new PlainAdder;
    // Hides from the compiler that the object is a PlainAdder; otherwise it could call add1
    // directly or inline it, and no virtual call would be measured.
    benchmark::DoNotOptimize(a);
    double sum = 0;
    int i = 0;
    for (auto _ : state) {
        sum += a->add1(++i);
        benchmark::DoNotOptimize(sum);
    }
    delete a;
}
BENCHMARK(BM_Cpp_VirtualCall);

}  // namespace

BENCHMARK_MAIN();
