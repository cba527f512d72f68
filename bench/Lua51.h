// Debian's lua5.1 (5.1.5) for benchmarks that compare with it. It exports the same C names as our
// interpreter, so it is loaded privately (dlopen with RTLD_LOCAL | RTLD_DEEPBIND) and reached
// through pointers to the functions used.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstddef>
#include <string>
#include <type_traits>

struct Lua51
{
    using State = void;
    using CFunction = int (*)(State*);
    State* (*newstate)();
    void (*openlibs)(State*);
    int (*loadstring)(State*, const char*);
    int (*pcall)(State*, int, int, int);
    void (*call)(State*, int, int);
    void (*getfield)(State*, int, const char*);
    void (*setfield)(State*, int, const char*);
    void (*rawgeti)(State*, int, int);
    int (*ref)(State*, int);
    void (*pushnumber)(State*, double);
    void (*pushstring)(State*, const char*);
    void (*pushlightuserdata)(State*, void*);
    void (*pushvalue)(State*, int);
    void (*pushcclosure)(State*, CFunction, int);
    double (*tonumber)(State*, int);
    void (*settop)(State*, int);
    int (*newmetatable)(State*, const char*);
    int (*setmetatable)(State*, int);
    void* (*newuserdata)(State*, size_t);
    void* (*checkudata)(State*, int, const char*);
    const char* (*checklstring)(State*, int, size_t*);
    void (*close)(State*);
    static constexpr int kRegistry = -10000;
    static constexpr int kGlobals = -10002;

    // The library, loaded once; null when it is not installed.
    static Lua51* get()
    {
        static Lua51* lua = [] {
            static Lua51 l;
            return l.load() ? &l : nullptr;
        }();
        return lua;
    }

    // Pushes a block holding `object` with the metatable of `type`.
    void pushObject(State* L, void* object, const char* type)
    {
        *static_cast<void**>(newuserdata(L, sizeof(void*))) = object;
        getfield(L, kRegistry, type);
        setmetatable(L, -2);
    }

    // Gives the objects of `type` (boxed pointers, see pushObject) the method `name`.
    void bindMethod(State* L, const char* type, const char* name, CFunction fn)
    {
        if (newmetatable(L, type)) {
            pushvalue(L, -1);
            setfield(L, -2, "__index");
        }
        getfield(L, kRegistry, type);
        pushcclosure(L, fn, 0);
        setfield(L, -2, name);
        settop(L, 0);
    }

    // Runs a chunk; true on success.
    bool run(State* L, const char* code) { return loadstring(L, code) == 0 && pcall(L, 0, 0, 0) == 0; }

    // Runs `code` once per benchmark iteration in a new state with the standard libraries, after
    // prepare(lua, state) has bound what the code uses; each iteration counts `items`.
    template <class Prepare>
    static void runEachIteration(benchmark::State& st, const std::string& code, int items, Prepare prepare)
    {
        Lua51* lua = get();
        if (lua == nullptr) {
            st.SkipWithError("liblua5.1.so.0 not available");
            return;
        }
        State* L = lua->newstate();
        lua->openlibs(L);
        prepare(*lua, L);
        for (auto _ : st)
            if (!lua->run(L, code.c_str())) st.SkipWithError("lua5.1 script failed");
        st.SetItemsProcessed(st.iterations() * items);
        lua->close(L);
    }

private:
    bool load()
    {
        void* lib = dlopen("liblua5.1.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (lib == nullptr) return false;
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn != nullptr;
        };
        get(newstate, "luaL_newstate");
        get(openlibs, "luaL_openlibs");
        get(loadstring, "luaL_loadstring");
        get(pcall, "lua_pcall");
        get(call, "lua_call");
        get(getfield, "lua_getfield");
        get(setfield, "lua_setfield");
        get(rawgeti, "lua_rawgeti");
        get(ref, "luaL_ref");
        get(pushnumber, "lua_pushnumber");
        get(pushstring, "lua_pushstring");
        get(pushlightuserdata, "lua_pushlightuserdata");
        get(pushvalue, "lua_pushvalue");
        get(pushcclosure, "lua_pushcclosure");
        get(tonumber, "lua_tonumber");
        get(settop, "lua_settop");
        get(newmetatable, "luaL_newmetatable");
        get(setmetatable, "lua_setmetatable");
        get(newuserdata, "lua_newuserdata");
        get(checkudata, "luaL_checkudata");
        get(checklstring, "luaL_checklstring");
        get(close, "lua_close");
        return ok;
    }
};
