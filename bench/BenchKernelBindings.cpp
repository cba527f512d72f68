// Bound calls of the kernel's binding packages from a script loop on the kernel's script engine
// (system state, packages opened by the engine): `v:setToSum(a, b)` and
// `environment:integerVariable("name")`, beside the same operations bound by hand as C functions
// of Debian's lua5.1 with luaL_checkudata-style checks, called from the same loop in lua5.1; and
// one bound call on an object that lives in a user fid (guarded) beside the same call on an object
// of the system (direct).
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Math/Triple.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tolua/ToluaGuard.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <new>
#include <string>

namespace {

// The same script text runs on the kernel's engine and on lua5.1, so the two differ in the engine
// and in how the calls are bound. One static Ours holds the vectors and the environment, and both
// sides work on these same objects. A run of the script makes 10,000 turns of its loop, so the
// cost of entering the script is spread thin. The empty loops show what the turns cost without a
// bound call.
constexpr int kCalls = 10000;

// Loop("v = V", "local x = i") gives "local v = V for i = 1, 10000 do local x = i end". Copying
// the globals into locals first keeps global lookups out of the loop.
std::string Loop(const char* locals, const char* body)
{
    return std::string("local ") + locals + " for i = 1, " + std::to_string(kCalls) + " do " + body + " end";
}

const std::string kSetToSum = Loop("v, a, b = V, A, B", "v:setToSum(a, b)");
// The name must be the one Ours() stores, or the lookup would be timed for a variable that is not
// there.
const std::string kIntegerVariable = Loop("e = environment", "e:integerVariable('bench.value')");
const std::string kEmpty = Loop("v = V", "local x = i");

// --- Ours -----------------------------------------------------------------------------------------

struct Ours
{
    Ours()
    {
        FidEnableFidsInThread();
        SetZamtaRootPath(u"/nonexistent-bench-root");
        store = NewHashingEnvironment();
        store->environment()->setIntegerVariable(StringId(u"bench.value"), 42, true);
        system = NewScriptLuaEngine1();
        system->setEnvironment(store->environment());
        system->setRunMode(RunModeOperating);
        StdFidImpl* m = FidProcessManager();
        unsigned fid;
        {
            // The scope covers only the making of the fid and ends before memory is allocated in
            // it.
            FidSystemScope scope;
            fid = m->newFid(0x10000);
        }
        // Placement new puts the object into memory that belongs to the new fid, whereas a, b and
        // v lie inside Ours itself.
        inUserFid = new (m->allocateIn(fid, sizeof(Triple))) Triple(0, 0, 0);
        PixScriptEngine* e = system->myScriptEngine();
        e->setGlobalUserType("A", &a, "const Triple");
        e->setGlobalUserType("B", &b, "const Triple");
    }
    // Points the global V at another object before a run, so one script text serves both the
    // direct and the guarded case.
    void use(Triple* v) { system->myScriptEngine()->setGlobalUserType("V", v, "Triple"); }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* system;
    Triple a{1, 2, 3}, b{4, 5, 6}, v{0, 0, 0};
    Triple* inUserFid;
};

Ours& TheEngine()
{
    // Built by the first benchmark that asks for it, before its timed loop. It is never deleted,
    // so it takes no part in the destruction of statics at exit.
    static Ours* ours = new Ours;
    return *ours;
}

void RunOurs(benchmark::State& st, const std::string& code, bool userFid = false)
{
    Ours& o = TheEngine();
    o.use(userFid ? o.inUserFid : &o.v);
    PixScriptEngine* e = o.system->myScriptEngine();
    // Makes sure the object really takes the guarded path; otherwise this benchmark would silently
    // measure the direct one again.
    if (userFid && !ToluaNeedsGuard(o.inUserFid)) st.SkipWithError("the object is not guarded");
    for (auto _ : st)
        if (e->runBuffer(code.c_str(), 0, "bench") != 0) st.SkipWithError("script failed");
    // Counts bound calls rather than script runs, so the items per second read as calls per
    // second.
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_Ours_SetToSum(benchmark::State& st) { RunOurs(st, kSetToSum); }
void BM_Ours_SetToSum_UserFidObject(benchmark::State& st) { RunOurs(st, kSetToSum, true); }
void BM_Ours_IntegerVariable(benchmark::State& st) { RunOurs(st, kIntegerVariable); }
void BM_Ours_EmptyLoop(benchmark::State& st) { RunOurs(st, kEmpty); }

// --- lua5.1, bound by hand --------------------------------------------------------------------------

Lua51* gLua = nullptr;

int L51SetToSum(Lua51::State* L)
{
    // The userdata holds a pointer to the object, not the object, hence the second dereference. A
    // wrong type raises a Lua error inside checkudata, so no null comes back to test for.
    auto* v = *static_cast<Triple**>(gLua->checkudata(L, 1, "Triple"));
    auto* a = *static_cast<Triple**>(gLua->checkudata(L, 2, "Triple"));
    auto* b = *static_cast<Triple**>(gLua->checkudata(L, 3, "Triple"));
    v->setToSum(*a, *b);
    return 0;
}

int L51IntegerVariable(Lua51::State* L)
{
    auto* env = *static_cast<PixEnvironment**>(gLua->checkudata(L, 1, "PixEnvironment"));
    const char* text = gLua->checklstring(L, 2, nullptr);
    StringId name = ToluaStringId(text);
    // Lua 5.1 numbers are doubles, so whole numbers are exact only up to 2^53; the stored 42 is
    // well within that.
    gLua->pushnumber(L, static_cast<double>(static_cast<long long>(env->integerVariable(name, 0))));
    gLua->pushstring(L, text);
    // Tells Lua that the top two stack values are results: the number, then the name.
    return 2;
}

void RunLua51(benchmark::State& st, const std::string& code)
{
    Ours& o = TheEngine();
    Lua51::runEachIteration(st, code, kCalls, [&](Lua51& lua, Lua51::State* L) {
        // A bound C function receives only the State, so it reaches the library through this
        // global, which must be set before the script runs.
        gLua = &lua;
        const struct
        {
            const char* type;
            const char* method;
            Lua51::CFunction fn;
        } types[] = {{"Triple", "setToSum", L51SetToSum}, {"PixEnvironment", "integerVariable", L51IntegerVariable}};
        for (const auto& t : types) lua.bindMethod(L, t.type, t.method, t.fn);
        const struct
        {
            const char* global;
            void* object;
            const char* type;
        } globals[] = {{"V", &o.v, "Triple"}, {"A", &o.a, "Triple"}, {"B", &o.b, "Triple"},
                       {"environment", o.store->environment(), "PixEnvironment"}};
        // setfield pops the object that was just pushed, so the stack is level again after each
        // turn. V is o.v here; the object in the user fid is used only on our side.
        for (const auto& g : globals) {
            lua.pushObject(L, g.object, g.type);
            lua.setfield(L, Lua51::kGlobals, g.global);
        }
    });
}

void BM_Lua51_SetToSum(benchmark::State& st) { RunLua51(st, kSetToSum); }
void BM_Lua51_IntegerVariable(benchmark::State& st) { RunLua51(st, kIntegerVariable); }
void BM_Lua51_EmptyLoop(benchmark::State& st) { RunLua51(st, kEmpty); }

BENCHMARK(BM_Ours_SetToSum);
BENCHMARK(BM_Lua51_SetToSum);
BENCHMARK(BM_Ours_IntegerVariable);
BENCHMARK(BM_Lua51_IntegerVariable);
BENCHMARK(BM_Ours_SetToSum_UserFidObject);
BENCHMARK(BM_Ours_EmptyLoop);
BENCHMARK(BM_Lua51_EmptyLoop);

}  // namespace

BENCHMARK_MAIN();
