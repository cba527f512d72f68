// Debug interface (stack levels, function information, locals, hooks) and compiler limits.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"

#include <string>
#include <vector>

namespace {

// Records what the debug interface reports while code is running: a C function called from a
// script, or a hook, appends text lines to a file-level vector, and the test compares them with an
// exact list. The vectors outlive the states, so a test clears its vector before the run it
// checks. The compiler tests work on generated sources instead, and look for the text of the limit
// in the alerts of the state.
std::vector<std::string> gSeen;

// Walks from level 0, which is this function itself, outwards until lua_getstack finds no further
// level. It then goes back to level 1, its caller, lists the locals there and overwrites the first
// one. It returns no results, so what it saw reaches the test through gSeen.
int Inspect(lua_State* L)
{
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar); level++) {
        lua_getinfo(L, "Snl", &ar);
        std::string line = std::string(ar.what) + ":" + ar.namewhat + ":" + (ar.name ? ar.name : "-") + ":" +
                           std::to_string(ar.currentline);
        gSeen.push_back(line);
    }
    // Locals of the calling script function.
    if (lua_getstack(L, 1, &ar)) {
        const char* name;
        // lua_getlocal pushes the value it finds, so each pass pops one to keep the stack level; a
        // null name ends the list.
        for (int i = 1; (name = lua_getlocal(L, &ar, i)) != nullptr; i++) {
            const char* v = lua_tostring(L, -1);
            gSeen.push_back(std::string("local ") + name + "=" + (v ? v : "?"));
            lua_pop(L, 1);
        }
        // lua_setlocal takes the new value from the stack top. It changes the running caller, so
        // probe(1, 2) returns 77 instead of 1.
        lua_pushnumber(L, 77);
        const char* set = lua_setlocal(L, &ar, 1);
        gSeen.push_back(std::string("set ") + (set ? set : "-"));
    }
    return 0;
}

TEST(LuaDebug, StackLevelsNamesLinesAndLocals)
{
    LuaTestState s;
    lua_register(s.L, "inspect", Inspect);
    gSeen.clear();
    ASSERT_EQ(s.Run("function probe(a, b)\n  local c = a + b\n  inspect()\n  return a\nend\nr = probe(1, 2)"),
              0);
    std::vector<std::string> expected = {"C:global:inspect:-1", "Lua:global:probe:3", "main::-:6", "local a=1",
                                         "local b=2", "local c=3", "set a"};
    EXPECT_EQ(gSeen, expected);
    EXPECT_EQ(s.Eval("r"), "77");
}

TEST(LuaDebug, TagMethodsAreNamedByTheirEvent)
{
    LuaTestState s;
    lua_register(s.L, "inspect", Inspect);
    gSeen.clear();
    ASSERT_EQ(s.Run("local tg = newtag()\nsettagmethod(tg, 'add', function(x, y) inspect() return 1 end)\n"
                    "a = settag({}, tg)\nr = a + 1"),
              0);
    ASSERT_GE(gSeen.size(), 2u);
    // Entry 0 is inspect itself; entry 1 is the handler, which has no variable name and is known
    // by its event.
    EXPECT_EQ(gSeen[1], "Lua:tag-method:add:2");
}

TEST(LuaDebug, FunctionInformationFromTheStackTop)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("function f(x, y)\n return x\nend"), 0);
    lua_Debug ar;
    lua_getglobal(s.L, "f");
    // With ">" the function comes from the stack top and is popped, so no active call is needed
    // and the stack is empty again below.
    ASSERT_EQ(lua_getinfo(s.L, ">S", &ar), 1);
    EXPECT_STREQ(ar.what, "Lua");
    EXPECT_EQ(ar.linedefined, 1);
    EXPECT_STREQ(ar.short_src, "string \"test\"");
    lua_getglobal(s.L, "print");
    ASSERT_EQ(lua_getinfo(s.L, ">S", &ar), 1);
    EXPECT_STREQ(ar.what, "C");
    EXPECT_STREQ(ar.source, "=C");
    EXPECT_EQ(lua_gettop(s.L), 0);
    lua_pushnumber(s.L, 1);
    lua_pushcfunction(s.L, [](lua_State* L) {
        lua_Debug d;
        lua_pushnumber(L, 5);
        lua_getinfo(L, ">S", &d);
        return 0;
    });
    // The number 5 on top is not a function, so lua_getinfo raises an error and the lambda never
    // reaches its return.
    EXPECT_EQ(lua_call(s.L, 0, 0), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("value for `lua_getinfo' is not a function"), std::string::npos);
}

std::vector<std::string> gHooks;

void CallHook(lua_State* L, lua_Debug* ar)
{
    // The event is already in the record, but what is read after asking for it with "S".
    lua_getinfo(L, "S", ar);
    gHooks.push_back(std::string(ar->event) + ":" + ar->what);
}

void LineHook(lua_State*, lua_Debug* ar) { gHooks.push_back("line " + std::to_string(ar->currentline)); }

TEST(LuaDebug, CallAndLineHooks)
{
    LuaTestState s;
    EXPECT_EQ(lua_setcallhook(s.L, CallHook), nullptr);
    gHooks.clear();
    ASSERT_EQ(s.Run("x = 1"), 0);
    // Setting a hook returns the one it replaces, which was null the first time.
    EXPECT_EQ(lua_setcallhook(s.L, nullptr), CallHook);
    std::vector<std::string> expected = {"call:main", "return:main"};
    EXPECT_EQ(gHooks, expected);

    lua_setlinehook(s.L, LineHook);
    gHooks.clear();
    ASSERT_EQ(s.Run("x = 1\nfor i = 1, 2 do\n  x = x + i\nend\ny = x"), 0);
    lua_setlinehook(s.L, nullptr);
    std::vector<std::string> lines = {"line 1", "line 2", "line 3", "line 3", "line 5"};
    EXPECT_EQ(gHooks, lines);
}

struct LimitCase
{
    std::string code;
    const char* message;
};

// Appends the index to each piece, which keeps generated names distinct: Repeat("v", 3, ", ")
// gives "v0, v1, v2". An empty piece leaves the bare numbers.
std::string Repeat(const std::string& piece, int n, const std::string& sep)
{
    std::string r;
    for (int i = 0; i < n; i++) r += (i ? sep : "") + piece + std::to_string(i);
    return r;
}

std::string Times(const std::string& piece, int n)
{
    std::string r;
    for (int i = 0; i < n; i++) r += piece;
    return r;
}

TEST(LuaCompilerLimits, ReportsEachLimit)
{
    // The cases with a number in their message go one past it, such as 201 locals for a limit of
    // 200. The others nest or list far more than the compiler accepts and must end in an error,
    // not exhaust the C stack.
    std::vector<LimitCase> cases = {
        {"local " + Repeat("v", 201, ", "), "too many local variables (limit=200)"},
        {"function f(" + Repeat("p", 101, ", ") + ") end", "too many parameters (limit=100)"},
        {"local " + Repeat("u", 33, ", ") + "\nfunction g() return " + Repeat("%u", 33, " + ") + " end",
         "too many upvalues (limit=32)"},
        {Repeat("a", 255, ", ") + " = 1", "too many variables in a multiple assignment (limit=254)"},
        {"x = " + Repeat("1 + (", 260, "") + "1" + std::string(260, ')'), "function or expression too complex"},
        {"x = " + std::string(5000, '(') + "1" + std::string(5000, ')'), "function or expression too complex"},
        {"x = " + std::string(3000, '{') + std::string(3000, '}'), "function or expression too complex"},
        {Times("do ", 3000) + Times("end ", 3000), "function or expression too complex"},
        {"f(" + Repeat("", 260, ", ") + ")", "function or expression too complex"},
    };
    for (const LimitCase& c : cases) {
        LuaTestState s;
        EXPECT_EQ(s.Run(c.code), LUA_ERRSYNTAX) << c.message;
        EXPECT_NE(s.alerts.find(c.message), std::string::npos) << s.alerts;
    }
}

TEST(LuaCompilerLimits, LargeConstructorsFlushInGroups)
{
    LuaTestState s;
    std::string list;
    for (int i = 1; i <= 500; i++) list += (i > 1 ? ", " : "") + std::to_string(i);
    ASSERT_EQ(s.Run("t = {" + list + "}"), 0) << s.alerts;
    EXPECT_EQ(s.Eval("getn(t)"), "500");
    // Each item equals its index, so a lost or shifted item changes the sum 62 + 63 + 500 = 625.
    EXPECT_EQ(s.Eval("t[62] + t[63] + t[500]"), "625");
    std::string rec;
    for (int i = 1; i <= 100; i++) rec += (i > 1 ? ", " : "") + std::string("k") + std::to_string(i) + " = " +
                                         std::to_string(i);
    ASSERT_EQ(s.Run("r = {" + rec + "}"), 0) << s.alerts;
    EXPECT_EQ(s.Eval("r.k1 + r.k31 + r.k32 + r.k100"), "164");
}

}  // namespace

namespace {

TEST(LuaDebug, ShortSourcesAreBounded)
{
    LuaTestState s;
    std::string longName(300, 'n');
    std::string code = "x = nil + 1";
    // A file name that is too long loses its front, so the end of the name stays visible after the
    // dots.
    EXPECT_EQ(lua_dobuffer(s.L, code.data(), code.size(), ("@" + longName + ".zs").c_str()), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("<file `...nnnn"), std::string::npos) << s.alerts;
    s.alerts.clear();
    std::string text = "x = nil + 1 -- " + std::string(200, 'c') + "\ny = 2";
    EXPECT_EQ(lua_dostring(s.L, text.c_str()), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("<string \"x = nil + 1 -- ccc"), std::string::npos) << s.alerts;
    EXPECT_NE(s.alerts.find("...\": line 1>"), std::string::npos) << s.alerts;
    lua_Debug ar;
    lua_getglobal(s.L, "print");
    ASSERT_EQ(lua_getinfo(s.L, ">S", &ar), 1);
    // The size counts the terminating zero, so the text must be strictly shorter.
    EXPECT_LT(std::string(ar.short_src).size(), static_cast<size_t>(LUA_IDSIZE));
}

}  // namespace
