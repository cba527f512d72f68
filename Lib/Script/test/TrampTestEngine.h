// A script engine over one plain script state with the binding runtime: enough to make
// trampolines, call script functions through them and read script values.
#pragma once

#include "Lua/Lua.h"
#include "Lua/LuaLib.h"
#include "Script/ScriptExtensionMan.h"
#include "Tolua/Tolua.h"
#include "PlainStateEngine.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "Lua/LuaHost.h"

class TrampTestEngine : public PlainStateEngine
{
public:
    // With `packages`, the trampoline packages (level 2) are opened in the state.
    explicit TrampTestEngine(bool packages = true)
    {
        lua_strlibopen(L);
        tolua_open(L);
        lua_getref(L, lua_privateref(L));
        lua_pushstring(L, "tolua_tbl_clone");
        lua_newtable(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        lua_pushuserdata(L, this);
        lua_pushcclosure(L, CaptureError, 1);
        lua_setglobal(L, LUA_ERRORMESSAGE);
        if (packages) DefaultExtensionMan()->runExtensions(L, 2);
    }
    // Runs a chunk; its status. The error text, if any, lands in `error`.
    int run(const std::string& code)
    {
        error.clear();
        return lua_dobuffer(L, code.data(), code.size(), "test");
    }
    // The value of an expression.
    ScriptValue eval(const std::string& expression)
    {
        const std::string code = "return " + expression;
        if (run(code) != 0) {
            ADD_FAILURE() << expression << ": " << error;
            return ScriptValue();
        }
        return StackValue(L);
    }
    // The value of an expression as text ("nil" for nil).
    std::string text(const std::string& expression)
    {
        const ScriptValue v = eval(expression);
        if (v.isNil()) return "nil";
        const char* s = static_cast<const char*>(v);
        if (v.isNumber()) {
            lua_pushnumber(L, static_cast<double>(v));
            std::string r = lua_tostring(L, -1);
            lua_pop(L, 1);
            return r;
        }
        return s ? s : "<" + std::to_string(v.type()) + ">";
    }
    void collect() { lua_setgcthreshold(L, 0); }

    ScriptValue callValue(const ScriptValue& function, const ScriptValue& a1, const ScriptValue& a2,
                          const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5, const ScriptValue& a6,
                          const ScriptValue& a7, const ScriptValue& a8, const ScriptValue& a9, const ScriptValue& a10,
                          const ScriptValue& a11, const ScriptValue& a12, const ScriptValue& a13) override
    {
        ++valueCalls;
        if (function.isString()) lua_getglobal(L, static_cast<const char*>(function));
        else push(function);
        return call({&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13});
    }
    ScriptValue callGlobal(const char* name, const ScriptValue& a1, const ScriptValue& a2, const ScriptValue& a3,
                           const ScriptValue& a4, const ScriptValue& a5, const ScriptValue& a6, const ScriptValue& a7,
                           const ScriptValue& a8, const ScriptValue& a9, const ScriptValue& a10,
                           const ScriptValue& a11, const ScriptValue& a12, const ScriptValue& a13) override
    {
        ++globalCalls;
        lua_getglobal(L, name);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            missingGlobals.push_back(name);
            return ScriptValue();
        }
        return call({&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13});
    }
    std::string error;
    int valueCalls = 0;
    int globalCalls = 0;
    int failedCalls = 0;
    std::vector<std::string> missingGlobals;

private:
    ScriptValue call(std::initializer_list<const ScriptValue*> args)
    {
        int n = 0;
        for (const ScriptValue* a : args)
            if (a->isValid()) {
                push(*a);
                ++n;
            }
        if (lua_call(L, n, 1) != 0) {
            ++failedCalls;
            return ScriptValue();
        }
        return StackValue(L);
    }
    static int CaptureError(lua_State* S)
    {
        auto* self = static_cast<TrampTestEngine*>(lua_touserdata(S, -1));
        const char* s = lua_tostring(S, 1);
        self->error = s ? s : "";
        return 0;
    }
};
