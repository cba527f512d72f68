// The channel's script bindings in both directions, each beside Debian's lua5.1 doing the same
// work through its C API:
// - a payload handed from C++ to a script session (PixEtpSession::receiveTbufChain of a trampoline
//   made by DeriveFromPixEtpSession: the table's field looked up, the function called with the
//   table and the chain) beside lua5.1's field lookup and lua_call with the chain as light user
//   data;
// - endpoint:sendTbufChain(chain) from a script loop on a fake endpoint beside a lua5.1 C function
//   bound as the same method that checks both objects and makes the same call.
#include "EtpConnection/PixEtpConnection.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include "Lua51.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kSends = 10000;

const std::string kSend = "local e, c = EP, C for i = 1, " + std::to_string(kSends) + " do e:sendTbufChain(c) end";
const std::string kEmpty = "local e, c = EP, C for i = 1, " + std::to_string(kSends) + " do local x = c end";
const char* const kSession = "{ n = 0, receiveTbufChain = function(self, chain) self.last = chain end }";

// An endpoint that only counts: the chain stays the caller's.
struct CountingEndpoint final : PixEtpEndpoint
{
    bool sendTbufChain(PoTbufChain*) override
    {
        ++sent;
        return true;
    }
    void releaseEtpEndpoint() override {}
    long long sent = 0;
};

PoTbufChain* Chain()
{
    static PoTbufChain* chain = [] {
        // A call into the network library keeps it linked, and with it the packages it files.
        if (EtpControlIdLogName(1) == nullptr) std::abort();
        return MakeTbufChain(64, __FILE__, __LINE__);
    }();
    return chain;
}

// --- Ours -----------------------------------------------------------------------------------------

PixScriptEngine* TheEngine()
{
    static PixScriptEngine* engine = [] {
        FidEnableFidsInThread();
        SetZamtaRootPath(u"/nonexistent-bench-root");  // no preload script
        PoxHashingEnvironment* store = NewHashingEnvironment();
        PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
        e->setEnvironment(store->environment());
        e->setRunMode(RunModeOperating);
        PixScriptEngine* s = e->myScriptEngine();
        s->runBuffer((std::string("S = ") + kSession + "; DeriveFromPixEtpSession(S)").c_str(), 0, "bench");
        s->setGlobalUserType("C", Chain(), "PoTbufChain");
        return s;
    }();
    return engine;
}

void BM_Ours_SessionReceiveTbufChain(benchmark::State& st)
{
    PixScriptEngine* e = TheEngine();
    auto* session = static_cast<PixEtpSession*>(static_cast<void*>(e->getGlobal("S").get(ScriptValue("PixEtpSession"))));
    if (session == nullptr) {
        st.SkipWithError("no session");
        return;
    }
    session->receiveTbufChain(Chain());
    if (e->runBuffer("assert(S.last == C)", 0, "check") != 0) st.SkipWithError("the script did not get the chain");
    for (auto _ : st) session->receiveTbufChain(Chain());
    st.SetItemsProcessed(st.iterations());
}

void RunOurs(benchmark::State& st, const std::string& code)
{
    PixScriptEngine* e = TheEngine();
    CountingEndpoint endpoint;
    e->setGlobalUserType("EP", static_cast<PixEtpEndpoint*>(&endpoint), "PixEtpEndpoint");
    for (auto _ : st)
        if (e->runBuffer(code.c_str(), 0, "bench") != 0) st.SkipWithError("script failed");
    if (code == kSend && endpoint.sent != st.iterations() * kSends) st.SkipWithError("sends missed");
    st.SetItemsProcessed(st.iterations() * kSends);
    e->setGlobal("EP", ScriptValue());
}

void BM_Ours_EndpointSendTbufChain(benchmark::State& st) { RunOurs(st, kSend); }
void BM_Ours_EmptyLoop(benchmark::State& st) { RunOurs(st, kEmpty); }

// --- lua5.1 ----------------------------------------------------------------------------------------

Lua51* gLua = nullptr;

// A new lua5.1 state with the standard libraries; null (the benchmark skipped) without lua5.1.
Lua51::State* OpenLua51(benchmark::State& st)
{
    gLua = Lua51::get();
    if (gLua == nullptr) {
        st.SkipWithError("liblua5.1.so.0 not available");
        return nullptr;
    }
    Lua51::State* L = gLua->newstate();
    gLua->openlibs(L);
    return L;
}

void BM_Lua51_TableFunctionCallWithLightUserData(benchmark::State& st)
{
    Lua51::State* L = OpenLua51(st);
    if (L == nullptr) return;
    Lua51& lua = *gLua;
    if (!lua.run(L, (std::string("S = ") + kSession).c_str())) {
        st.SkipWithError("lua5.1 setup failed");
        return;
    }
    lua.getfield(L, Lua51::kGlobals, "S");
    const int table = lua.ref(L, Lua51::kRegistry);
    for (auto _ : st) {
        lua.rawgeti(L, Lua51::kRegistry, table);
        lua.getfield(L, -1, "receiveTbufChain");
        lua.pushvalue(L, -2);
        lua.pushlightuserdata(L, Chain());
        lua.call(L, 2, 0);
        lua.settop(L, -2);
    }
    st.SetItemsProcessed(st.iterations());
    lua.close(L);
}

int L51EndpointSend(Lua51::State* L)
{
    auto* endpoint = *static_cast<PixEtpEndpoint**>(gLua->checkudata(L, 1, "PixEtpEndpoint"));
    auto* chain = *static_cast<PoTbufChain**>(gLua->checkudata(L, 2, "PoTbufChain"));
    endpoint->sendTbufChain(chain);
    return 0;
}

void RunLua51(benchmark::State& st, const std::string& code)
{
    Lua51::State* L = OpenLua51(st);
    if (L == nullptr) return;
    Lua51& lua = *gLua;
    lua.bindMethod(L, "PixEtpEndpoint", "sendTbufChain", L51EndpointSend);
    lua.newmetatable(L, "PoTbufChain");
    lua.settop(L, 0);
    CountingEndpoint endpoint;
    lua.pushObject(L, static_cast<PixEtpEndpoint*>(&endpoint), "PixEtpEndpoint");
    lua.setfield(L, Lua51::kGlobals, "EP");
    lua.pushObject(L, Chain(), "PoTbufChain");
    lua.setfield(L, Lua51::kGlobals, "C");
    for (auto _ : st)
        if (!lua.run(L, code.c_str())) st.SkipWithError("lua5.1 script failed");
    if (code == kSend && endpoint.sent != st.iterations() * kSends) st.SkipWithError("sends missed");
    st.SetItemsProcessed(st.iterations() * kSends);
    lua.close(L);
}

void BM_Lua51_EndpointSendTbufChain(benchmark::State& st) { RunLua51(st, kSend); }
void BM_Lua51_EmptyLoop(benchmark::State& st) { RunLua51(st, kEmpty); }

BENCHMARK(BM_Ours_SessionReceiveTbufChain);
BENCHMARK(BM_Lua51_TableFunctionCallWithLightUserData);
BENCHMARK(BM_Ours_EndpointSendTbufChain);
BENCHMARK(BM_Lua51_EndpointSendTbufChain);
BENCHMARK(BM_Ours_EmptyLoop);
BENCHMARK(BM_Lua51_EmptyLoop);

}  // namespace

BENCHMARK_MAIN();
