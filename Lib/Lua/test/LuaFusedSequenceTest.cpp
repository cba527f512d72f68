// Sequences the interpreter runs as one operation (local arithmetic with constants, a local
// stored from an addition, local comparisons with jumps): results, error messages, lines, hooks
// and dumped chunks are those of the instructions one by one. A line hook makes the interpreter
// run every instruction by itself, so each program also runs with one and must agree.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"

#include <string>
#include <vector>

namespace {

int Collect(void* ud, const void* p, size_t size)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
    return 0;
}

void QuietLineHook(lua_State*, lua_Debug*) {}

struct Outcome
{
    int status;
    std::string result;
    std::string alerts;
};

// Runs a program in a fresh state, with or without a line hook, and takes the global `r'.
Outcome RunProgram(const std::string& code, bool hooked)
{
    LuaTestState s;
    if (hooked) lua_setlinehook(s.L, QuietLineHook);
    Outcome o;
    o.status = s.Run(code);
    lua_setlinehook(s.L, nullptr);
    o.result = s.Eval("r");
    o.alerts = s.alerts;
    return o;
}

struct ResultCase
{
    const char* code;
    const char* result;
};

const ResultCase kResults[] = {
    // Numbers through each fused form.
    {"local s = 0 for i = 1, 10 do s = s + i * 2 - i / 4 end r = s", "96.25"},
    {"local j, s = 0, 0 while j < 200000 do j = j + 1 if j > 100000 then s = s - 1 else s = s + 1 end end r = s",
     "0"},
    {"local a, b = 5, -3 local c = a + 1 local d = b - 70000 r = c .. ' ' .. d", "6 -70003"},
    {"local a, b = 7, 2 local c = 0 c = a + b local d = 0 d = a - b r = c .. ' ' .. d", "9 5"},
    {"local k, n, c = 2, 9, 0 while k <= n do c = c + 1 k = k + 2 end r = c", "4"},
    // Numbers written as strings convert, and a local holding one stays a string after a read.
    {"local x = '10' local y = x * 2 local z = x / 4 r = y .. ' ' .. z .. ' ' .. type(x)", "20 2.5 string"},
    {"local x = '7' x = x + 1 r = x .. type(x)", "8number"},
    {"local x, y = '3', '4' local z = 0 z = x + y r = z", "7"},
    {"local x, y = '9', 4 local z = 0 z = x - y r = z", "5"},
    // A local stored just before the loop step; the step leaves through break and by its limit.
    {"local s, k = 0, 3 for i = 1, 4 do s = s - k end local t = 1 for i = 5, 1, -1 do t = t + k end r = s .. ' ' .. t",
     "-12 16"},
    {"local s, k = 0, 3 for i = 1, 9 do if i > 2 then break end s = s + k end r = s", "6"},
    {"local x = '5' if x < 10 then r = 'less' else r = 'not less' end", "<error 1>"},
    // Not a number: `<=' and `>=' test the negated opposite order, so they hold, as `~=' does.
    {"local n = 0 / 0 local c = '' if n < 1 then c = c .. 'lt' end if n <= 1 then c = c .. 'le' end "
     "if n > 1 then c = c .. 'gt' end if n >= 1 then c = c .. 'ge' end if n == 1 then c = c .. 'eq' end "
     "if n ~= 1 then c = c .. 'ne' end if n == n then c = c .. 'same' end r = c",
     "legene"},
    {"local a, b, c = 3, 3, '' if a == b then c = c .. 'eq' end if a ~= b then c = c .. 'ne' end "
     "if a <= b then c = c .. 'le' end if a < b then c = c .. 'lt' end if a >= 3 then c = c .. 'ge' end r = c",
     "eqlege"},
    // Tag methods still see the operations the sequence is made of.
    {"local tg = newtag() settagmethod(tg, 'add', function(a, b, e) return e end) "
     "settagmethod(tg, 'mul', function(a, b, e) return e end) "
     "settagmethod(tg, 'lt', function(a, b) return 1 end) "
     "local t = settag({}, tg) local x = t + 1 local y = t * 2 local z = 0 z = t + x "
     "local w = 'no' if t < 5 then w = 'yes' end r = x .. y .. z .. w",
     "addmuladdyes"},
    // Jumps into the middle of a sequence: the store after `and' is a jump target.
    {"local x, c = 5, nil x = c and x + 1 r = tostring(x)", "nil"},
    {"local x, c = 5, 1 x = c and x + 1 r = x", "6"},
    {"local a, b, c, y = 1, 2, nil, 0 y = c and a + b r = tostring(y)", "nil"},
    {"local a, b, c, y = 1, 2, 1, 0 y = c and a + b r = y", "3"},
    // A local that changes type inside a loop leaves the fused form and comes back to it.
    {"local s, t = 0, {} for i = 1, 6 do if i == 3 then s = '10' end s = s + i end r = s", "28"},
};

TEST(LuaFusedSequence, ResultsAreThoseOfTheInstructionsOneByOne)
{
    for (const ResultCase& c : kResults) {
        SCOPED_TRACE(c.code);
        const Outcome fused = RunProgram(c.code, false);
        const Outcome plain = RunProgram(c.code, true);
        EXPECT_EQ(std::string(fused.status ? "<error 1>" : fused.result), c.result) << fused.alerts;
        EXPECT_EQ(fused.status, plain.status);
        EXPECT_EQ(fused.result, plain.result);
        EXPECT_EQ(fused.alerts, plain.alerts);
    }
}

struct ErrorCase
{
    const char* code;
    const char* alerts;
};

const ErrorCase kErrors[] = {
    {"local x = {}\nlocal y = x * 2",
     "error: attempt to perform arithmetic on local `x' (a table value)\n  <string \"test\": line 2>\n"},
    {"local x = {}\n\nlocal y = x / 3",
     "error: attempt to perform arithmetic on local `x' (a table value)\n  <string \"test\": line 3>\n"},
    {"local x\nlocal y = x + 1",
     "error: attempt to perform arithmetic on local `x' (a nil value)\n  <string \"test\": line 2>\n"},
    {"local x = 'a'\nx = x - 1",
     "error: attempt to perform arithmetic on local `x' (a string value)\n  <string \"test\": line 2>\n"},
    {"local x, z, y = 1, {}, 0\ny = x + z",
     "error: attempt to perform arithmetic on local `z' (a table value)\n  <string \"test\": line 2>\n"},
    {"local x, z, y = {}, 1, 0\ny = x - z",
     "error: attempt to perform arithmetic on local `x' (a table value)\n  <string \"test\": line 2>\n"},
    {"local x = {}\nif x < 3 then end", "error: attempt to compare table with number\n  <string \"test\": line 2>\n"},
    {"local x, y = 1, 'a'\nwhile x <= y do end",
     "error: attempt to compare number with string\n  <string \"test\": line 2>\n"},
    {"function f(n)\n  local s = 0\n  for i = 1, n do\n    if i == 4 then s = {} end\n"
     "    s = s + i * 2\n  end\nend\nf(9)",
     "error: attempt to perform arithmetic on local `s' (a table value)\n  <string \"test\": line 5>\n"},
    {"local s, k = 0, 2\nfor i = 1, 3 do\n  i = '1'\n  s = s + k\nend",
     "error: `for' index must be a number\n  <string \"test\": line 4>\n"},
};

TEST(LuaFusedSequence, ErrorsNameTheSameVariableAndLine)
{
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.code);
        const Outcome fused = RunProgram(c.code, false);
        const Outcome plain = RunProgram(c.code, true);
        EXPECT_EQ(fused.status, LUA_ERRRUN);
        EXPECT_EQ(fused.alerts, c.alerts);
        EXPECT_EQ(plain.alerts, c.alerts);
    }
}

std::vector<std::string> gLines;

void RecordLine(lua_State*, lua_Debug* ar) { gLines.push_back(std::to_string(ar->currentline)); }

int CurrentLine(lua_State* L)
{
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "l", &ar)) gLines.push_back("at " + std::to_string(ar.currentline));
    return 0;
}

TEST(LuaFusedSequence, LinesSeenByHooksAndTheDebugInterface)
{
    const std::string code = "local s, j = 0, 0\n"
                             "for i = 1, 2 do\n"
                             "  s = s + i * 2 - i / 3\n"
                             "end\n"
                             "while j < 2 do\n"
                             "  j = j + 1\n"
                             "end\n"
                             "where()\n";
    LuaTestState s;
    lua_register(s.L, "where", CurrentLine);
    gLines.clear();
    lua_setlinehook(s.L, RecordLine);
    ASSERT_EQ(s.Run(code), 0) << s.alerts;
    lua_setlinehook(s.L, nullptr);
    const std::vector<std::string> hooked = {"1", "2", "3", "3", "5", "6", "5", "6", "5", "8", "at 8"};
    EXPECT_EQ(gLines, hooked);

    gLines.clear();
    ASSERT_EQ(s.Run(code), 0) << s.alerts;
    const std::vector<std::string> unhooked = {"at 8"};
    EXPECT_EQ(gLines, unhooked);
}

std::string Dump(lua_State* L)
{
    std::string chunk;
    EXPECT_EQ(lua_dumpchunk(L, Collect, &chunk), 0);
    return chunk;
}

TEST(LuaFusedSequence, DumpedChunksAreTheCompiledCode)
{
    // The chunk's function gives the inner one, which holds the fused sequences.
    const char* source = "return function() return function(n)\n"
                         "  local s, j = 0, 0\n"
                         "  for i = 1, n do s = s + i * 2 - i / 2 end\n"
                         "  while j < n do j = j + 1 if j >= 2 then s = s - 1 else s = s + 1 end end\n"
                         "  local x = {}\n"
                         "  if n > 10 then s = x * 2 end\n"
                         "  return s\n"
                         "end end\n";
    LuaTestState s;
    ASSERT_EQ(lua_dostring(s.L, source), 0);
    const std::string compiled = Dump(s.L);
    // Running the inner function (through its fused copy) leaves its code as compiled.
    lua_pushvalue(s.L, -1);
    ASSERT_EQ(lua_call(s.L, 0, 1), 0);
    const std::string inner = Dump(s.L);
    lua_pushvalue(s.L, -1);
    lua_pushnumber(s.L, 4);
    ASSERT_EQ(lua_call(s.L, 1, 1), 0);
    EXPECT_EQ(std::string(lua_tostring(s.L, -1)), "13");
    lua_pop(s.L, 1);
    EXPECT_EQ(Dump(s.L), inner);
    lua_pop(s.L, 1);
    EXPECT_EQ(Dump(s.L), compiled);

    // A loaded chunk runs the same and dumps the same bytes again.
    LuaTestState t;
    ASSERT_EQ(lua_dotrustedbuffer(t.L, compiled.data(), compiled.size(), "=loaded"), 0) << t.alerts;
    lua_setglobal(t.L, "g");
    EXPECT_EQ(t.Eval("g(4)"), "13");
    lua_getglobal(t.L, "g");
    EXPECT_EQ(Dump(t.L), inner);
    lua_pop(t.L, 1);
    EXPECT_EQ(t.Run("g(11)"), LUA_ERRRUN);
    EXPECT_EQ(t.alerts, "error: attempt to perform arithmetic on local `x' (a table value)\n"
                        "  <string \"return function() return function(n)...\": line 6>\n");
}

}  // namespace
