// Helpers of the interpreter tests: a state with the base, string and mathematics libraries whose
// `print' and `_ALERT' write into strings.
#pragma once

#include "Lua/Lua.h"
#include "Lua/LuaLib.h"

#include <cctype>
#include <cstddef>
#include <string>

class LuaTestState
{
public:
    explicit LuaTestState(int stacksize = 0)
    {
        lua_OpenArgs args{stacksize, 1, nullptr};
        L = lua_open(args);
        lua_baselibopen(L);
        lua_strlibopen(L);
        lua_mathlibopen(L);
        Capture(L, this);
    }
    ~LuaTestState() { lua_close(L); }
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    // Routes `print' and `_ALERT' of a state into this object.
    static void Capture(lua_State* S, LuaTestState* self)
    {
        lua_pushuserdata(S, self);
        lua_pushcclosure(S, Print, 1);
        lua_setglobal(S, "print");
        lua_pushuserdata(S, self);
        lua_pushcclosure(S, Alert, 1);
        lua_setglobal(S, "_ALERT");
    }

    int Run(const std::string& code) { return lua_dobuffer(L, code.data(), code.size(), "test"); }

    // Evaluates an expression and gives its value as text ("nil" for nil, "<error N>" on failure).
    std::string Eval(const std::string& expression)
    {
        int top = lua_gettop(L);
        std::string code = "return " + expression;
        int status = lua_dobuffer(L, code.data(), code.size(), "eval");
        std::string r;
        if (status != 0) r = "<error " + std::to_string(status) + ">";
        else if (lua_gettop(L) == top || lua_isnil(L, top + 1)) r = "nil";
        else if (lua_isstring(L, top + 1)) r = std::string(lua_tostring(L, top + 1), lua_strlen(L, top + 1));
        else r = std::string("<") + lua_typename(L, lua_type(L, top + 1)) + ">";
        lua_settop(L, top);
        return r;
    }

    lua_State* L;
    std::string out;
    std::string alerts;

private:
    static LuaTestState* Self(lua_State* S) { return static_cast<LuaTestState*>(lua_touserdata(S, -1)); }

    static int Print(lua_State* S)
    {
        LuaTestState* self = Self(S);
        int n = lua_gettop(S) - 1;
        for (int i = 1; i <= n; i++) {
            lua_getglobal(S, "tostring");
            lua_pushvalue(S, i);
            lua_rawcall(S, 1, 1);
            if (i > 1) self->out += '\t';
            const char* s = lua_tostring(S, -1);
            self->out += s ? std::string(s, lua_strlen(S, -1)) : std::string("?");
            lua_pop(S, 1);
        }
        self->out += '\n';
        return 0;
    }

    static int Alert(lua_State* S)
    {
        LuaTestState* self = Self(S);
        const char* s = lua_tostring(S, 1);
        if (s) self->alerts += s;
        return 0;
    }
};

// Test-name text of a case of a table: the letters and digits of its text (every other run of
// characters becomes one '_'), at most 24 of them, then the case's position in the table. Cases
// compare with a defaulted ==, so the position is found again in a copy.
template <typename Case, size_t N>
std::string LuaCaseName(const Case (&table)[N], const Case& c, const char* text)
{
    size_t index = 0;
    while (index < N && !(table[index] == c)) ++index;
    std::string name;
    for (const char* p = text; *p && name.size() < 24; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (std::isalnum(ch)) name += static_cast<char>(ch);
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    if (!name.empty() && name.back() != '_') name += '_';
    return name + std::to_string(index);
}
