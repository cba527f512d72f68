// A test engine over one plain script state (base library open): pushes values, reads tables
// and keeps references the way the engine does; the rest fails the running test.
#pragma once

#include "Lua/LuaLib.h"
#include "Lua/LuaHost.h"
#include "Script/LuaTramp.h"
#include "UnusedScriptEngine.h"

class PlainStateEngine : public UnusedScriptEngine
{
public:
    // The value on top of the stack, popped.
    struct StackValue : ScriptValue
    {
        explicit StackValue(lua_State* L) : ScriptValue(L) {}
    };

    PlainStateEngine()
    {
        L = lua_open(lua_OpenArgs{0, 1, nullptr});
        lua_baselibopen(L);
        SetScriptEngineOfState(L, this);
    }
    // As an engine closes its state: the trampolines left, inert or not, are freed first.
    ~PlainStateEngine()
    {
        LuaTramp::deleteAllOf(L);
        lua_close(L);
    }
    PlainStateEngine(const PlainStateEngine&) = delete;
    PlainStateEngine& operator=(const PlainStateEngine&) = delete;

    // Locked references held in the state.
    int lockedRefs() const { return lua_lockedrefs(L); }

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
    ScriptValue getTableIndex(const ScriptValue& table, unsigned index) override
    {
        push(table);
        lua_rawgeti(L, -1, static_cast<int>(index));
        lua_remove(L, -2);
        return StackValue(L);
    }
    ScriptValue getTableValue(const ScriptValue& table, const ScriptValue& key) override
    {
        push(table);
        push(key);
        lua_gettable(L, -2);
        lua_remove(L, -2);
        return StackValue(L);
    }
    int duplicateRef(int ref) override
    {
        lua_getref(L, ref);
        return lua_ref(L, 1);
    }
    void unref(int ref) override { lua_unref(L, ref); }

    lua_State* L;
};
