// Cost of a trampoline call from C++ into a script on the kernel's script engine:
// PiEventHandler::onEvent of a handler made by DeriveFromPiEventHandler (the table's field looked
// up through the engine, then the engine's callValue with self and the id). Beside it, the two
// calls it is made of: the engine's callValue alone with the function already in hand, and the
// same call made directly with the script state's C API (function and table fetched by
// reference, arguments pushed, call) as the well-known peer. And a held trampoline its script has
// deleted (inert: the check and a neutral result). And a bound member that waits on the calling
// script's fiber, called from a script function run on a fiber, beside a plain member called the same way.
#include <benchmark/benchmark.h>

#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "BenchTrampolineWaits.h"
#include "Fid/Fid.h"
#include "FiberApi/PixFiber.h"
#include "Lua/Lua.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "Lua51.h"

namespace {

const char* const kScript = "h = DeriveFromPiEventHandler{ n = 0, onEvent = function(self, id) self.n = self.n + id end }";

// A system engine and one script engine that has run kScript.
struct Engines
{
    Engines()
    {
        FidEnableFidsInThread();
        SetZamtaRootPath(u"/nonexistent-bench-root");  // no preload script
        store = NewHashingEnvironment();
        system = start(u"System");
        scripts = start(u"Bench");
        engine = scripts->myScriptEngine();
        engine->runBuffer(kScript, 0, "bench");
    }
    ~Engines()
    {
        engine->runBuffer("DeleteTrampPiEventHandler(h.PiEventHandler)", 0, "bench");
        scripts->deleteMe();
        system->deleteMe();
        store->deleteMe();
    }
    PoxScriptLuaEngine1* start(const WChar* name)
    {
        PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
        e->setEnvironment(store->environment());
        e->setName(StringId(name));
        e->setRunMode(RunModeOperating);
        return e;
    }

    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* system;
    PoxScriptLuaEngine1* scripts;
    PixScriptEngine* engine;
};

void BM_TrampolineOnEvent(benchmark::State& st)
{
    Engines e;
    auto* handler = static_cast<PiEventHandler*>(static_cast<void*>(e.engine->getGlobal("h").get(ScriptValue("PiEventHandler"))));
    for (auto _ : st) handler->onEvent(1);
    st.SetItemsProcessed(st.iterations());
}

// A held trampoline that its script has deleted: the inert check and its neutral result, no script.
void BM_TrampolineInertOnEvent(benchmark::State& st)
{
    Engines e;
    e.engine->runBuffer("gone = DeriveFromPiEventHandler{ onEvent = function() end }", 0, "bench");
    auto* handler = static_cast<PiEventHandler*>(static_cast<void*>(e.engine->getGlobal("gone").get(ScriptValue("PiEventHandler"))));
    e.engine->runBuffer("DeleteTrampPiEventHandler(gone.PiEventHandler)", 0, "bench");
    for (auto _ : st) handler->onEvent(1);
    st.SetItemsProcessed(st.iterations());
}

void BM_EngineCallValue(benchmark::State& st)
{
    Engines e;
    const ScriptValue table = e.engine->getGlobal("h");
    const ScriptValue function = table.get(ScriptValue("onEvent"));
    const ScriptValue one(1);
    for (auto _ : st) benchmark::DoNotOptimize(e.engine->callValue(function, table, one));
    st.SetItemsProcessed(st.iterations());
}

void BM_LuaApiCall(benchmark::State& st)
{
    Engines e;
    lua_State* L = e.scripts->luaState();
    lua_getglobal(L, "h");
    const int table = lua_ref(L, 1);
    lua_getglobal(L, "h");
    lua_pushstring(L, "onEvent");
    lua_gettable(L, -2);
    const int function = lua_ref(L, 1);
    lua_settop(L, 0);
    for (auto _ : st) {
        lua_getref(L, function);
        lua_getref(L, table);
        lua_pushnumber(L, 1);
        if (lua_call(L, 2, 1) == 0) lua_pop(L, 1);
    }
    st.SetItemsProcessed(st.iterations());
    lua_unref(L, table);
    lua_unref(L, function);
}

// The same work in Debian's lua5.1: the table's field looked up, then lua_call with self and the id.
void BM_Lua51_TableMethodCall(benchmark::State& st)
{
    Lua51* found = Lua51::get();
    if (found == nullptr) {
        st.SkipWithError("liblua5.1.so.0 not available");
        return;
    }
    Lua51& lua = *found;
    Lua51::State* L = lua.newstate();
    lua.openlibs(L);
    if (!lua.run(L, "h = { n = 0, onEvent = function(self, id) self.n = self.n + id end }")) {
        st.SkipWithError("lua5.1 setup failed");
        return;
    }
    lua.getfield(L, Lua51::kGlobals, "h");
    const int table = lua.ref(L, Lua51::kRegistry);
    for (auto _ : st) {
        lua.rawgeti(L, Lua51::kRegistry, table);
        lua.getfield(L, -1, "onEvent");
        lua.pushvalue(L, -2);
        lua.pushnumber(L, 1);
        lua.call(L, 2, 0);
        lua.settop(L, -2);
    }
    st.SetItemsProcessed(st.iterations());
    lua.close(L);
}

// A fiber whose waits complete at once.
class BenchFiber final : public PixFiber
{
public:
    PixTodo* newTodo(StringId) override { return nullptr; }
    WaitResult yield() override { return WaitResultCompleted; }
    Name lastError(int* code) override
    {
        if (code != nullptr) *code = 0;
        return Name();
    }
    void postError(const WChar*, int) override { ++errors; }
    void clearError() override {}
    void logAndClearError(const WChar*) override {}
    int status() override { return 0; }
    WaitResult startWait(PixTaskRequest*, FiberSwitch*) override { return WaitResultCompleted; }
    WaitResult endWait() override { return WaitResultCompleted; }
    int errors = 0;
};

// A script function run on a fiber that calls one bound member of the story.
void RunOnFiber(benchmark::State& st, const char* script)
{
    Engines e;
    BenchStory story;
    BenchFiber fiber;
    e.engine->setGlobalUserType("story", &story, "BenchStory");
    e.engine->runBuffer(script, 0, "bench");
    const ScriptValue go = e.engine->getGlobal("Go");
    ScriptValue result;
    for (auto _ : st) benchmark::DoNotOptimize(e.engine->callOnFiber(&fiber, go, &result));
    if (fiber.errors != 0 || story.total != static_cast<int>(st.iterations()))
        st.SkipWithError("the bound member did not run once per call");
    st.SetItemsProcessed(st.iterations());
}

void BM_FiberWaitingMember(benchmark::State& st)
{
    RunOnFiber(st, "function Go() story:advance(1) end");
}

void BM_FiberPlainMember(benchmark::State& st)
{
    RunOnFiber(st, "function Go() story:count(1) end");
}

BENCHMARK(BM_TrampolineOnEvent);
BENCHMARK(BM_TrampolineInertOnEvent);
BENCHMARK(BM_EngineCallValue);
BENCHMARK(BM_LuaApiCall);
BENCHMARK(BM_Lua51_TableMethodCall);
BENCHMARK(BM_FiberWaitingMember);
BENCHMARK(BM_FiberPlainMember);

}  // namespace

BENCHMARK_MAIN();
