// A field read of a chat record from a script loop on the kernel's script engine (system state,
// packages opened by the engine): `m.senderDoid` of a record in a user fid (the getter runs under
// the fault guard) and of a record of the system (direct), beside the same read bound by hand as
// an __index C function of Debian's lua5.1 (checked with luaL_checkudata, the key compared as
// text), called from the same loop in lua5.1.
#include "AccMessage/AccMessage.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tolua/ToluaGuard.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <cstring>
#include <string>

namespace {

constexpr int kCalls = 10000;

const std::string kRead = "local m = M for i = 1, " + std::to_string(kCalls) + " do local d = m.senderDoid end";
const std::string kEmpty = "local m = M for i = 1, " + std::to_string(kCalls) + " do local d = i end";

// --- Ours -----------------------------------------------------------------------------------------

struct Ours
{
    Ours()
    {
        FidEnableFidsInThread();
        // Allocations inside a domain land in that domain's heap.
        SetDefaultStore(PlatformDefaultStore());
        SetZamtaRootPath(u"/nonexistent-bench-root");
        store = NewHashingEnvironment();
        system = NewScriptLuaEngine1();
        system->setEnvironment(store->environment());
        system->setRunMode(RunModeOperating);
        StdFidImpl* m = FidProcessManager();
        unsigned fid;
        {
            FidSystemScope scope;
            fid = m->newFid(0x10000);
        }
        void* token = FidPushEntry(fid);
        inUserFid = NewAccMessageTypeBackspace(1234567);
        FidPopEntry(token);
        ofSystem = NewAccMessageTypeBackspace(1234567);
    }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* system;
    AccMessage* inUserFid;
    AccMessage* ofSystem;
};

Ours& TheEngine()
{
    static Ours* ours = new Ours;
    return *ours;
}

void RunOurs(benchmark::State& st, const std::string& code, bool userFid)
{
    Ours& o = TheEngine();
    PixScriptEngine* e = o.system->myScriptEngine();
    AccMessage* record = userFid ? o.inUserFid : o.ofSystem;
    if (ToluaNeedsGuard(record) != userFid) st.SkipWithError("the record is not where it should be");
    e->setGlobalUserType("M", record, "AccMessage");
    for (auto _ : st)
        if (e->runBuffer(code.c_str(), 0, "bench") != 0) st.SkipWithError("script failed");
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_Ours_SenderDoid_UserFidRecord(benchmark::State& st) { RunOurs(st, kRead, true); }
void BM_Ours_SenderDoid_SystemRecord(benchmark::State& st) { RunOurs(st, kRead, false); }
void BM_Ours_EmptyLoop(benchmark::State& st) { RunOurs(st, kEmpty, false); }

// --- lua5.1, bound by hand --------------------------------------------------------------------------

Lua51* gLua = nullptr;

int L51Index(Lua51::State* L)
{
    auto* m = *static_cast<AccMessage**>(gLua->checkudata(L, 1, "AccMessage"));
    const char* key = gLua->checklstring(L, 2, nullptr);
    if (std::strcmp(key, "senderDoid") != 0) return 0;
    gLua->pushnumber(L, static_cast<double>(static_cast<long long>(m->senderDoid)));
    return 1;
}

void RunLua51(benchmark::State& st, const std::string& code)
{
    Ours& o = TheEngine();
    Lua51::runEachIteration(st, code, kCalls, [&](Lua51& lua, Lua51::State* L) {
        gLua = &lua;
        lua.newmetatable(L, "AccMessage");
        lua.pushcclosure(L, L51Index, 0);
        lua.setfield(L, -2, "__index");
        lua.settop(L, 0);
        lua.pushObject(L, o.ofSystem, "AccMessage");
        lua.setfield(L, Lua51::kGlobals, "M");
    });
}

void BM_Lua51_SenderDoid(benchmark::State& st) { RunLua51(st, kRead); }
void BM_Lua51_EmptyLoop(benchmark::State& st) { RunLua51(st, kEmpty); }

BENCHMARK(BM_Ours_SenderDoid_UserFidRecord);
BENCHMARK(BM_Ours_SenderDoid_SystemRecord);
BENCHMARK(BM_Lua51_SenderDoid);
BENCHMARK(BM_Ours_EmptyLoop);
BENCHMARK(BM_Lua51_EmptyLoop);

}  // namespace

BENCHMARK_MAIN();
