// A script engine over one plain script state with the binding runtime: enough to make
// trampolines, call script functions through them and read script values.
#pragma once

#include "Lua/Lua.h"
#include "Lua/LuaLib.h"
#include "Script/ScriptExtensionMan.h"
#include "Tolua/Tolua.h"
#include "UnusedScriptEngine.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "Lua/LuaObject.h"

class TrampTestEngine : public UnusedScriptEngine
{
public:
    // The value on top of the stack, popped.
    struct StackValue : ScriptValue
    {
        explicit StackValue(lua_State* L) : ScriptValue(L) {}
    };

    // With `packages`, the trampoline packages (level 2) are opened in the state.
    explicit TrampTestEngine(bool packages = true)
    {
        L = lua_open(lua_OpenArgs{0, 1, nullptr});
        lua_baselibopen(L);
        lua_strlibopen(L);
        tolua_open(L);
        L->hostdata = static_cast<PixScriptEngine*>(this);
        lua_getref(L, L->privateref);
        lua_pushstring(L, "tolua_tbl_clone");
        lua_newtable(L);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        lua_pushuserdata(L, this);
        lua_pushcclosure(L, CaptureError, 1);
        lua_setglobal(L, LUA_ERRORMESSAGE);
        if (packages) DefaultExtensionMan()->runExtensions(L, 2);
    }
    ~TrampTestEngine() { lua_close(L); }
    TrampTestEngine(const TrampTestEngine&) = delete;
    TrampTestEngine& operator=(const TrampTestEngine&) = delete;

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
    // Locked references held in the state.
    int lockedRefs() const
    {
        int n = 0;
        for (int i = 0; i < L->refSize; ++i) n += L->refArray[i].st == LOCK;
        return n;
    }
    void collect() { lua_setgcthreshold(L, 0); }

    void push(const ScriptValue& v) override
    {
        switch (v.type()) {
        case ScriptValueNumber:
            if (v.mode() == ScriptValue::ModeBool && static_cast<double>(v) == 0) lua_pushnil(L);
            else lua_pushnumber(L, static_cast<double>(v));
            break;
        case ScriptValueString:
            lua_pushstring(L, static_cast<const char*>(v));
            break;
        case ScriptValueTable:
        case ScriptValueLuaFunction:
            lua_getref(L, v.ref());
            break;
        case ScriptValueCFunction:
            lua_pushcfunction(L, static_cast<lua_CFunction>(v));
            break;
        case ScriptValueUserData:
            lua_pushusertag(L, static_cast<void*>(v), v.tag());
            break;
        default:
            lua_pushnil(L);
        }
    }
    ScriptValue getTableValue(const ScriptValue& table, const ScriptValue& key) override
    {
        push(table);
        push(key);
        lua_gettable(L, -2);
        lua_remove(L, -2);
        return StackValue(L);
    }
    ScriptValue getTableIndex(const ScriptValue& table, unsigned index) override
    {
        push(table);
        lua_rawgeti(L, -1, static_cast<int>(index));
        lua_remove(L, -2);
        return StackValue(L);
    }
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
    int duplicateRef(int ref) override
    {
        lua_getref(L, ref);
        return lua_ref(L, 1);
    }
    void unref(int ref) override { lua_unref(L, ref); }

    lua_State* L;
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
