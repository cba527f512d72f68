// Cost of a bound method call from a script into C++: a generated binding (type checks of self
// and arguments, fetch, guard test, call, push) beside a bare native function doing the same
// work without checks, both called from one script loop of the same interpreter, and a plain C++
// virtual call as the floor.
#include <benchmark/benchmark.h>

#include "BindingSamples.h"
#include "Lua/Lua.h"
#include "Lua/LuaLib.h"
#include "Lua/LuaObject.h"
#include "Tolua/Tolua.h"

#include <string>

int tolua_SampleShapes_open(lua_State* tolua_S);

namespace {

constexpr int kCalls = 10000;

int BareGrow(lua_State* L)
{
    auto* shape = static_cast<SampleShape*>(lua_touserdata(L, 1));
    shape->grow(lua_tonumber(L, 2));
    return 0;
}

struct State
{
    State()
    {
        L = lua_open(lua_OpenArgs{0, 1, nullptr});
        lua_baselibopen(L);
        lua_getref(L, L->privateref);
        lua_pushstring(L, "tolua_tbl_clone");
        lua_newtable(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        tolua_SampleShapes_open(L);
        tolua_pushusertype(L, &shape, tolua_tag(L, "SampleShape"));
        lua_setglobal(L, "s");
        lua_register(L, "bareGrow", BareGrow);
        lua_pushuserdata(L, &shape);
        lua_setglobal(L, "raw");
    }
    ~State() { lua_close(L); }
    lua_State* L;
    SampleShape shape;
};

void Run(benchmark::State& st, const char* body)
{
    State s;
    const std::string code = "local s, raw, g = s, raw, bareGrow for i = 1, " + std::to_string(kCalls) + " do " + body + " end";
    for (auto _ : st) {
        if (lua_dostring(s.L, code.c_str()) != 0) st.SkipWithError("script failed");
    }
    st.SetItemsProcessed(st.iterations() * kCalls);
}

// A plain C++ virtual call on the same object, through a pointer the compiler cannot see through.
void BM_VirtualCall(benchmark::State& st)
{
    SampleShape shape(2);
    SampleShape* p = &shape;
    for (auto _ : st) {
        for (int i = 0; i < kCalls; ++i) {
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(p->area());
        }
    }
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_BoundMethodCall(benchmark::State& st) { Run(st, "s:grow(0)"); }
void BM_BareNativeCall(benchmark::State& st) { Run(st, "g(raw, 0)"); }
void BM_EmptyLoop(benchmark::State& st) { Run(st, "local x = i"); }

BENCHMARK(BM_BoundMethodCall);
BENCHMARK(BM_BareNativeCall);
BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_VirtualCall);

}  // namespace

BENCHMARK_MAIN();
