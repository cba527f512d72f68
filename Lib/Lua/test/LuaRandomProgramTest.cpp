// Randomly generated expressions compiled in several contexts must agree (value, truth and
// status), and random token sequences must be refused or run without harm.
#include <gtest/gtest.h>

#include "LuaTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Generates Lua source from a seeded number sequence and runs it to find disagreements in the
// compiler and interpreter. One test puts the same expression into seven contexts and compares the
// outcomes, one runs nested statements around a local that must survive, and one feeds in
// arbitrary tokens. The generators share one Rng by reference, so every draw shifts all that
// follow. Each test keeps one Lua state for all its rounds and therefore clears the stack between
// them.
struct Rng
{
    uint64_t s;
    unsigned Next(unsigned n)
    {
        // Unsigned arithmetic wraps at 64 bits, which serves as the modulus of this linear
        // congruential step.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat quickly, so the top 31 are used. n must not be
        // zero.
        return static_cast<unsigned>((s >> 33) % n);
    }
};

std::string RandomExpr(Rng& r, int depth)
{
    // The names here are globals, never generated locals, so an expression stays valid inside a
    // nested function, which may not read an outer function's locals.
    static const char* const atoms[] = {"1", "0", "5", "nil", "a", "b", "n", "s", "'x'", "t.k", "t.missing", "2.5"};
    static const char* const binops[] = {"and", "or", "==", "~=", "<", "<=", ">", ">=", "+", "-", "*", "..", "&",
                                         "|", "^", "<<", ">>"};
    // Running out of depth ends the recursion; before that, one draw in four stops early, which
    // varies the shapes.
    if (depth <= 0 || r.Next(4) == 0) return atoms[r.Next(sizeof atoms / sizeof *atoms)];
    // Appended piece by piece, so the left operand is always generated first.
    std::string e;
    switch (r.Next(5)) {
    case 0: e.append("not ").append(RandomExpr(r, depth - 1)); break;
    case 1: e.append("(").append(RandomExpr(r, depth - 1)).append(")"); break;
    case 2: e.append("id(").append(RandomExpr(r, depth - 1)).append(")"); break;
    // Draws 3 and 4 both land here, so two in five compound expressions are binary. Their
    // parentheses fix the grouping whatever the operators' precedence.
    default: {
        const char* op = binops[r.Next(sizeof binops / sizeof *binops)];
        e.append("(").append(RandomExpr(r, depth - 1)).append(" ").append(op).append(" ");
        e.append(RandomExpr(r, depth - 1)).append(")");
    }
    }
    return e;
}

std::string Outcome(LuaTestState& s, const std::string& code)
{
    int top = lua_gettop(s.L);
    int status = lua_dobuffer(s.L, code.data(), code.size(), "rand");
    std::string r = std::to_string(status) + ":";
    if (status == 0) {
        // A chunk that returns nothing counts as nil, which the while context relies on when its
        // condition is false.
        if (lua_gettop(s.L) > top && !lua_isnil(s.L, top + 1)) {
            const char* v = lua_tostring(s.L, top + 1);
            // Values without a string form, such as tables, all become "?".
            r += v ? v : "?";
        }
        else r += "nil";
    }
    // Drops the results, so the next call starts from the same height.
    lua_settop(s.L, top);
    return r;
}

// Reduces an outcome to what a condition can reveal: "0:7" becomes "0:1", "0:nil" stays, and a
// failure keeps just its status, as in "1:".
std::string Truth(const std::string& outcome)
{
    if (outcome.rfind("0:", 0) != 0) return outcome.substr(0, 2);
    return outcome == "0:nil" ? "0:nil" : "0:1";
}

TEST(LuaRandomPrograms, ExpressionsAgreeAcrossContexts)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("a = 1 b = nil n = 5 s = '7' t = {k = 3} function id(x) return x end"), 0);
    // LUA_SEED replays another sequence; without it the run is the same each time.
    Rng r{static_cast<uint64_t>(std::getenv("LUA_SEED") ? std::atoll(std::getenv("LUA_SEED")) : 12345)};
    for (int i = 0; i < 3000; i++) {
        std::string e = RandomExpr(r, 4);
        std::string direct = Outcome(s, "return " + e);
        std::string viaLocal = Outcome(s, "local x = " + e + " return x");
        std::string viaCall = Outcome(s, "return id(" + e + ")");
        std::string viaTable = Outcome(s, "local q = {" + e + "} return q[1]");
        std::string viaIf = Outcome(s, "if " + e + " then return 1 else return nil end");
        std::string viaNot = Outcome(s, "return not not (" + e + ")");
        // The break ends the loop after one pass, since a true condition would otherwise hold
        // forever.
        std::string viaWhile = Outcome(s, "local c = 0 while " + e + " do c = c + 1 if c > 0 then break end end "
                                          "if c > 0 then return 1 end");
        ASSERT_EQ(direct, viaLocal) << e;
        ASSERT_EQ(direct, viaCall) << e;
        ASSERT_EQ(direct, viaTable) << e;
        ASSERT_EQ(Truth(direct), viaIf) << e;
        ASSERT_EQ(Truth(direct), viaNot) << e;
        ASSERT_EQ(Truth(direct), Truth(viaWhile)) << e;
        ASSERT_EQ(lua_gettop(s.L), 0);
    }
}

// Declared ahead because statements and blocks generate each other.
std::string RandomBlock(Rng& r, int depth, int& locals);

std::string RandomStat(Rng& r, int depth, int& locals)
{
    std::string e = RandomExpr(r, 2);
    // At depth zero only the first four forms can be drawn; they contain no block, so the
    // recursion ends.
    switch (depth <= 0 ? r.Next(4) : r.Next(11)) {
    case 0: return "a = " + e;
    case 1: {
        // The counter is shared by the whole program, so no two declarations reuse a name.
        locals++;
        return "local l" + std::to_string(locals) + ", m" + std::to_string(locals) + " = " + e + ", id(1, 2)";
    }
    case 2: return "t.k, a = " + e + ", " + RandomExpr(r, 1);
    case 3: return "id(" + e + ", " + RandomExpr(r, 1) + ")";
    case 4: return "if " + e + " then " + RandomBlock(r, depth - 1, locals) + " else " +
                   RandomBlock(r, depth - 1, locals) + " end";
    case 5: return "for i = 1, 3 do " + RandomBlock(r, depth - 1, locals) + " if " + e + " then break end end";
    case 6: return "for k, v in t do " + RandomBlock(r, depth - 1, locals) + " end";
    // The closing break limits the loop to one pass, whatever the condition yields.
    case 7: return "while " + e + " do " + RandomBlock(r, depth - 1, locals) + " break end";
    case 8: return "do " + RandomBlock(r, depth - 1, locals) + " end";
    case 9: return "function g(x, ...) " + RandomBlock(r, depth - 1, locals) + " return x, arg.n end g(" + e + ")";
    default: return "repeat " + RandomBlock(r, depth - 1, locals) + " until 1";
    }
}

std::string RandomBlock(Rng& r, int depth, int& locals)
{
    std::string b;
    unsigned n = r.Next(4);
    for (unsigned i = 0; i < n; i++) b += RandomStat(r, depth, locals) + "\n";
    return b;
}

TEST(LuaRandomPrograms, StatementsKeepTheFrameConsistent)
{
    LuaTestState s;
    // Unlike in the expression test, id returns two values, so calls at the end of a list exercise
    // the adjustment of result counts.
    ASSERT_EQ(s.Run("n = 5 s = '7' t = {k = 3} function id(...) return arg[1], arg[2] end"), 0);
    Rng r{std::getenv("LUA_SEED") ? static_cast<uint64_t>(std::atoll(std::getenv("LUA_SEED"))) : 4242};
    int ran = 0;
    for (int i = 0; i < 1500; i++) {
        int locals = 0;
        // The local is declared first and returned last, so a statement that miscounts its stack
        // slots shows up as a changed value or a wrong result count.
        std::string code = "local before = 'kept' " + RandomBlock(r, 3, locals) + "\nreturn before, 'done'";
        // Generated statements assign a and t.k, so they are restored before each program.
        ASSERT_EQ(s.Run("a = 1 b = nil t = {k = 3}"), 0);
        int status = s.Run(code);
        // Run-time errors are expected, for instance arithmetic on nil, but a syntax error would
        // mean the generator wrote invalid code.
        ASSERT_TRUE(status == 0 || status == LUA_ERRRUN) << code << "\n" << s.alerts;
        if (status == 0) {
            ASSERT_EQ(lua_gettop(s.L), 2) << code;
            ASSERT_STREQ(lua_tostring(s.L, 1), "kept") << code;
            ASSERT_STREQ(lua_tostring(s.L, 2), "done") << code;
            ran++;
        }
        lua_settop(s.L, 0);
        s.alerts.clear();
    }
    // Guards against passing merely because nearly every program failed early.
    EXPECT_GT(ran, 100);
}

void Budget(lua_State* L, lua_Debug*)
{
    // The count runs on across programs, so every 2000th line event raises an error, be it in a
    // long loop or a short program. The caller accepts either as LUA_ERRRUN.
    static int lines = 0;
    if (++lines % 2000 == 0) lua_error(L, "budget");
}

TEST(LuaRandomPrograms, TokenSoupIsRefusedOrRunsSafely)
{
    static const char* const tokens[] = {
        "a", "b", "t", "f", "1", "0x1f", "2.5", "'s'", "[[long]]", "nil", "and", "or", "not", "if", "then",
        "else", "elseif", "end", "while", "do", "for", "in", "repeat", "until", "function", "local", "return",
        "break", "=", "==", "~=", "<", "<=", ">", ">=", "<<", ">>", "+", "-", "*", "/", "^", "&", "|", "~", "..",
        "...", "(", ")", "{", "}", "[", "]", ";", ",", ".", ":", "%", "\n"};
    LuaTestState s;
    lua_setlinehook(s.L, Budget);
    Rng r{std::getenv("LUA_SEED") ? static_cast<uint64_t>(std::atoll(std::getenv("LUA_SEED"))) : 987654321};
    int compiled = 0;
    for (int i = 0; i < 20000; i++) {
        std::string code;
        unsigned n = 1 + r.Next(25);
        for (unsigned k = 0; k < n; k++) {
            code += tokens[r.Next(sizeof tokens / sizeof *tokens)];
            // The space keeps neighbours apart; two `<' tokens would otherwise read as `<<'.
            code += ' ';
        }
        int status = s.Run(code);
        ASSERT_TRUE(status == 0 || status == LUA_ERRRUN || status == LUA_ERRSYNTAX) << code << " -> " << status;
        if (status != LUA_ERRSYNTAX) compiled++;
        lua_settop(s.L, 0);
    }
    // Without the hook, the final check that the state still works cannot be cut short by Budget.
    lua_setlinehook(s.L, nullptr);
    EXPECT_GT(compiled, 0);
    EXPECT_EQ(s.Run("ok = 1"), 0);
}

}  // namespace
