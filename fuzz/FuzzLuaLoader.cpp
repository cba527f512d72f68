// The precompiled-chunk loader on fuzzed chunks, through the trusted-buffer entry. The interpreter
// trusts the code of such chunks, so a call hook stops each run before its first instruction: what
// is exercised is the loader, which must refuse any malformed chunk with an error.
// Seeds: chunks written by lua_dumpchunk (see -seed_corpus in the smoke test, or make some with
// `FuzzLuaLoader -write_seeds=DIR`).
#include "Lua/Lua.h"
#include "Lua/LuaLib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void RefuseRun(lua_State* L, lua_Debug*)
{
    lua_error(L, "chunk loaded");
}

int Append(void* ud, const void* p, size_t n)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
}

const char* const kSeedPrograms[] = {
    "local a, b = 1, 'two' x = {a, b; n = 3} return x",
    "function f(n) if n < 2 then return n end return f(n - 1) + f(n - 2) end return f(5)",
    "local t = {} for i = 1, 10 do t[i] = i * 2.5 end while t[1] > 0 do t[1] = t[1] - 1 end",
    "local s = '' for i, v in {10, 20} do s = s .. i .. v end return strlen(s), format('%d', 3)",
    "function g(...) local u = arg return function() return %u end end return g(1, 2)()",
    "local o = {v = 1} function o:m(x) return self.v + x end return o:m(2), not nil and 1 or 2",
};

// Writes one chunk per seed program into a folder.
void WriteSeeds(const char* dir)
{
    lua_OpenArgs args{0, 1, nullptr};
    lua_State* L = lua_open(args);
    int i = 0;
    for (const char* program : kSeedPrograms) {
        std::string chunk;
        lua_pushnil(L);
        lua_setglobal(L, "_chunk");
        std::string code = std::string("_chunk = function() ") + program + " end";
        if (lua_dostring(L, code.c_str()) != 0)
            std::abort();
        lua_getglobal(L, "_chunk");
        if (lua_dumpchunk(L, Append, &chunk) != 0)
            std::abort();
        lua_pop(L, 1);
        const std::string path = std::string(dir) + "/seed" + std::to_string(i++);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
    }
    lua_close(L);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* const option = "-write_seeds=";
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], option, std::strlen(option)) == 0) {
            WriteSeeds((*argv)[i] + std::strlen(option));
            std::exit(0);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    lua_OpenArgs args{0, 1, nullptr};
    lua_State* L = lua_open(args);
    lua_register(L, LUA_ALERT, [](lua_State*) { return 0; });
    lua_setcallhook(L, RefuseRun);
    const int status = lua_dotrustedbuffer(L, reinterpret_cast<const char*>(data), size, "fuzz");
    // A chunk either fails to load or loads and is stopped by the hook; nothing ever runs.
    if (status == 0)
        std::abort();
    lua_close(L);
    return 0;
}
