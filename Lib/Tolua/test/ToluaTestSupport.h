// A script state with the base library and the binding runtime open, a clone table in its private
// registry and the last error message of a chunk captured.
#pragma once

#include "Lua/Lua.h"
#include "Lua/LuaLib.h"
#include "Lua/LuaHost.h"
#include "Tolua/Tolua.h"

#include <string>

class ToluaState
{
public:
    ToluaState()
    {
        L = lua_open(lua_OpenArgs{0, 1, nullptr});
        lua_baselibopen(L);
        lua_strlibopen(L);
        tolua_open(L);
        Prepare(L, this);
    }
    ~ToluaState() { lua_close(L); }
    ToluaState(const ToluaState&) = delete;
    ToluaState& operator=(const ToluaState&) = delete;

    // Makes the private clone table of a state and routes its error messages into `self`.
    static void Prepare(lua_State* S, ToluaState* self)
    {
        lua_getref(S, lua_privateref(S));
        lua_pushstring(S, "tolua_tbl_clone");
        lua_newtable(S);
        lua_rawset(S, -3);
        lua_pop(S, 1);
        lua_pushuserdata(S, self);
        lua_pushcclosure(S, Capture, 1);
        lua_setglobal(S, LUA_ERRORMESSAGE);
    }

    // Runs a chunk; the status (0 on success). The error text, if any, lands in `error`.
    int Run(const std::string& code)
    {
        error.clear();
        return lua_dobuffer(L, code.data(), code.size(), "test");
    }

    // Value of an expression as text ("nil", or "<type>" for values that are not text).
    std::string Eval(const std::string& expression)
    {
        const int top = lua_gettop(L);
        const std::string code = "return " + expression;
        std::string r;
        if (lua_dobuffer(L, code.data(), code.size(), "eval") != 0) r = "<error>";
        else if (lua_gettop(L) == top || lua_isnil(L, top + 1)) r = "nil";
        else if (lua_isstring(L, top + 1)) r = lua_tostring(L, top + 1);
        else r = std::string("<") + lua_typename(L, lua_type(L, top + 1)) + ">";
        lua_settop(L, top);
        return r;
    }

    void SetGlobalObject(const char* name, void* object, const char* type)
    {
        tolua_pushusertype(L, object, tolua_tag(L, type));
        lua_setglobal(L, name);
    }

    lua_State* L;
    std::string error;

private:
    static int Capture(lua_State* S)
    {
        auto* self = static_cast<ToluaState*>(lua_touserdata(S, -1));
        const char* s = lua_tostring(S, 1);
        self->error = s ? s : "";
        return 0;
    }
};
