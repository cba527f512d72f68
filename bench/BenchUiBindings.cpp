// Bound calls of the client's packages from a script loop on the kernel's script engine (system
// state, packages opened by the engine): the global `IsMouseRelatedUiEventType(t)` (package Ui) and
// the field read `s.valid` of a `DobStatePositionOrNotValid` record (package Dob), beside the same
// operations bound by hand as C functions of Debian's lua5.1 (a global function reading a number and
// pushing the answer; the record as a boxed pointer whose __index checks it with luaL_checkudata and
// the key with luaL_checklstring), called from the same loop in lua5.1.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Ui/UiEvent.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <cstring>
#include <string>

namespace {

constexpr int kCalls = 10000;

std::string Loop(const char* locals, const char* body)
{
    return std::string("local ") + locals + " for i = 1, " + std::to_string(kCalls) + " do " + body + " end";
}

const std::string kMouseRelated = Loop("f = IsMouseRelatedUiEventType", "local r = f(7)");
const std::string kFieldRead = Loop("s = S", "local r = s.valid");

struct PositionRecord
{
    bool valid = true;
};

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
        PixScriptEngine* e = system->myScriptEngine();
        e->runBuffer("S = newDobStatePositionOrNotValid(); S.valid = 1", 0, "bench");
    }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* system;
};

Ours& TheEngine()
{
    static Ours* ours = new Ours;
    return *ours;
}

void RunOurs(benchmark::State& st, const std::string& code)
{
    PixScriptEngine* e = TheEngine().system->myScriptEngine();
    for (auto _ : st)
        if (e->runBuffer(code.c_str(), 0, "bench") != 0) st.SkipWithError("script failed");
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_Ours_MouseRelated(benchmark::State& st) { RunOurs(st, kMouseRelated); }
void BM_Ours_RecordFieldRead(benchmark::State& st) { RunOurs(st, kFieldRead); }

// --- lua5.1, bound by hand --------------------------------------------------------------------------

Lua51* gLua = nullptr;
PositionRecord gRecord;

int L51MouseRelated(Lua51::State* L)
{
    const bool related = IsMouseRelatedUiEventType(static_cast<s32>(gLua->tonumber(L, 1)));
    gLua->pushnumber(L, related ? 1 : 0);
    return 1;
}

int L51RecordIndex(Lua51::State* L)
{
    auto* r = *static_cast<PositionRecord**>(gLua->checkudata(L, 1, "DobStatePositionOrNotValid"));
    const char* key = gLua->checklstring(L, 2, nullptr);
    if (std::strcmp(key, "valid") == 0) {
        gLua->pushnumber(L, r->valid ? 1 : 0);
        return 1;
    }
    return 0;
}

void RunLua51(benchmark::State& st, const std::string& code)
{
    Lua51::runEachIteration(st, code, kCalls, [&](Lua51& lua, Lua51::State* L) {
        gLua = &lua;
        lua.pushcclosure(L, L51MouseRelated, 0);
        lua.setfield(L, Lua51::kGlobals, "IsMouseRelatedUiEventType");
        lua.newmetatable(L, "DobStatePositionOrNotValid");
        lua.pushcclosure(L, L51RecordIndex, 0);
        lua.setfield(L, -2, "__index");
        lua.settop(L, 0);
        lua.pushObject(L, &gRecord, "DobStatePositionOrNotValid");
        lua.setfield(L, Lua51::kGlobals, "S");
    });
}

void BM_Lua51_MouseRelated(benchmark::State& st) { RunLua51(st, kMouseRelated); }
void BM_Lua51_RecordFieldRead(benchmark::State& st) { RunLua51(st, kFieldRead); }

BENCHMARK(BM_Ours_MouseRelated);
BENCHMARK(BM_Lua51_MouseRelated);
BENCHMARK(BM_Ours_RecordFieldRead);
BENCHMARK(BM_Lua51_RecordFieldRead);

}  // namespace

BENCHMARK_MAIN();
