// The script compiler and interpreter on fuzzed source text, in a fresh state with the base, string
// and mathematics libraries. A line hook bounds the work of each run, so every loop ends; output and
// alerts go nowhere, and the file-reading functions are removed.
#include "Lua/Lua.h"
#include "Lua/LuaLib.h"

#include <cstdlib>

namespace {

constexpr int kLineBudget = 5000;  // line events per run
constexpr int kMemoryBudgetKb = 32 * 1024;

int sLinesLeft;

void BoundRun(lua_State* L, lua_Debug*)
{
    if (--sLinesLeft < 0)
        lua_error(L, "line budget spent");
    if (lua_getgccount(L) > kMemoryBudgetKb)
        lua_error(L, "memory budget spent");
}

int Quiet(lua_State*)
{
    return 0;
}

// strrep with a bounded result, so that one call cannot ask for gigabytes.
int BoundedRep(lua_State* L)
{
    size_t len = 0;
    const char* s = lua_tostring(L, 1);
    if (s) len = lua_strlen(L, 1);
    const double n = lua_tonumber(L, 2);
    if (n > 0 && static_cast<double>(len) * n > 1 << 20)
        lua_error(L, "strrep result too long");
    lua_getglobal(L, "_strrep");
    lua_insert(L, 1);
    lua_rawcall(L, lua_gettop(L) - 1, 1);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    lua_OpenArgs args{0, 1, nullptr};
    lua_State* L = lua_open(args);
    lua_baselibopen(L);
    lua_strlibopen(L);
    lua_mathlibopen(L);
    lua_register(L, "print", Quiet);
    lua_register(L, LUA_ALERT, Quiet);
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_getglobal(L, "strrep");
    lua_setglobal(L, "_strrep");
    lua_register(L, "strrep", BoundedRep);
    sLinesLeft = kLineBudget;
    lua_setlinehook(L, BoundRun);
    const int status = lua_dobuffer(L, reinterpret_cast<const char*>(data), size, "fuzz");
    if (status < 0 || status > LUA_EAGAIN)
        std::abort();
    lua_close(L);
    return 0;
}
