// Strings at run time: concatenation of numbers and strings, interned identity across collections,
// the plain `format' items, and calls whose arguments and results move on the stack.
#include "LuaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TextCase
{
    const char* expression;
    const char* expected;

    bool operator==(const TextCase&) const = default;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.expression;
}

class LuaConcatTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(LuaConcatTest, GivesText)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("n = 42 f = 0.25 e = '' z = 0 z = -z big = 9007199254740992 huge = 1e16 "
                    "neg = -7 one = 1 two = 2 three = 3 four = 4 five = 5 six = 6 seven = 7 eight = 8 nine = 9 ten = 10"),
              0);
    EXPECT_EQ(s.Eval(GetParam().expression), GetParam().expected) << GetParam().expression;
}

const TextCase kConcat[] = {
    // Numbers as "%.16g" writes them, alone and inside longer runs.
    {"'item' .. n .. ':' .. 'x'", "item42:x"},
    {"n .. ''", "42"},
    {"'' .. n", "42"},
    {"n .. n", "4242"},
    {"neg .. 'x'", "-7x"},
    {"f .. 'x'", "0.25x"},
    {"z .. 'x'", "-0x"},
    {"z .. ''", "-0"},
    {"1/3 .. ''", "0.3333333333333333"},
    {"999999999999999 .. 'x'", "999999999999999x"},
    {"-999999999999999 .. 'x'", "-999999999999999x"},
    {"1e15 .. 'x'", "1000000000000000x"},
    {"big .. 'x'", "9007199254740992x"},
    {"huge .. 'x'", "1e+16x"},
    {"2147483648 .. 'x'", "2147483648x"},
    {"-2147483649 .. 'x'", "-2147483649x"},
    {"1e100 .. 'x'", "1e+100x"},
    {"1e-5 .. 'x'", "1e-05x"},
    {"1e400 .. 'x'", "infx"},
    // More numbers in one run than are written aside.
    {"one .. two .. three .. four .. five .. six .. seven .. eight .. nine .. ten .. neg .. f",
     "12345678910-70.25"},
    {"'<' .. one .. ',' .. two .. ',' .. three .. ',' .. four .. ',' .. five .. ',' .. six .. ',' .. seven .. ',' .. "
     "eight .. ',' .. nine .. ',' .. ten .. '>'",
     "<1,2,3,4,5,6,7,8,9,10>"},
    // The result is a string, and an empty operand gives the other one as a string.
    {"type(n .. '')", "string"},
    {"type('' .. n)", "string"},
    {"type(e .. e)", "string"},
    {"strlen(n .. e .. f)", "6"},
    // Embedded zeros and long strings keep their bytes.
    {"strlen('a\\0b' .. 'c')", "4"},
    {"('a\\0b' .. 'c') == 'a\\0bc'", "1"},
    {"('a\\0b' .. 'c') == 'a\\0bd'", "nil"},
    {"strlen(strrep('ab', 3000) .. n)", "6002"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LuaConcatTest, ::testing::ValuesIn(kConcat));

// A concatenation that needs the tag method hands it the operands converted as far as the
// conversion got: a number before the table is already a string, one after it is still a number.
TEST(LuaConcat, TagMethodSeesOperandsAsConverted)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("T = newtag() t = settag({}, T) seen = ''\n"
                    "settagmethod(T, 'concat', function(a, b) seen = seen .. type(a) .. '/' .. type(b) .. ';' "
                    "return 'T' end)\n"
                    "r1 = 1 .. t\n"
                    "r2 = t .. 1\n"
                    "r3 = 'a' .. 1 .. t .. 2 .. 3\n"),
              0);
    EXPECT_EQ(s.Eval("r1"), "T");
    EXPECT_EQ(s.Eval("r2"), "T");
    EXPECT_EQ(s.Eval("r3"), "a1T");
    EXPECT_EQ(s.Eval("seen"), "string/table;table/number;table/string;");
}

TEST(LuaConcat, ErrorNamesTheOperandThatIsNotAString)
{
    LuaTestState s;
    EXPECT_EQ(s.Run("x = 1 .. 2 .. {}"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("attempt to concat a table value"), std::string::npos) << s.alerts;
    s.alerts.clear();
    EXPECT_EQ(s.Run("x = 'a' .. nil .. 1"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("attempt to concat a nil value"), std::string::npos) << s.alerts;
}

// Strings made the same way at different times, across collections, are one string: equal, and
// the same table key.
TEST(LuaStrings, InternedIdentitySurvivesCollection)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("keys = {}\n"
                    "for i = 1, 20000 do keys['k' .. i] = i end\n"
                    "for i = 1, 30000 do local garbage = 'g' .. i .. '/' .. i end\n"
                    "collectgarbage()\n"
                    "missing, wrong = 0, 0\n"
                    "for i = 1, 20000 do\n"
                    "  local v = keys[format('k%d', i)]\n"
                    "  if v == nil then missing = missing + 1 elseif v ~= i then wrong = wrong + 1 end\n"
                    "end\n"
                    "count = 0 local k = next(keys, nil) while k do count = count + 1 k = next(keys, k) end\n"),
              0);
    EXPECT_EQ(s.Eval("missing"), "0");
    EXPECT_EQ(s.Eval("wrong"), "0");
    EXPECT_EQ(s.Eval("count"), "20000");
    EXPECT_EQ(s.Eval("'k' .. 7 == format('k%d', 7)"), "1");
}

// Long strings hash only every few characters: strings that differ elsewhere stay distinct.
TEST(LuaStrings, LongStringsDifferingOutsideTheHashedCharacters)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("a = strrep('a', 100)\n"
                    "b = strsub(a, 1, 1) .. 'b' .. strsub(a, 3)\n"
                    "c = strsub(a, 1, 1) .. 'b' .. strsub(a, 3)\n"
                    "t = {} t[a] = 1 t[b] = 2\n"
                    "collectgarbage()\n"),
              0);
    EXPECT_EQ(s.Eval("strlen(b)"), "100");
    EXPECT_EQ(s.Eval("a == b"), "nil");
    EXPECT_EQ(s.Eval("b == c"), "1");
    EXPECT_EQ(s.Eval("t[a] .. t[b] .. t[c]"), "122");
    EXPECT_EQ(s.Eval("t[strrep('a', 100)]"), "1");
}

class LuaFormatTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(LuaFormatTest, GivesText)
{
    LuaTestState s;
    EXPECT_EQ(s.Eval(GetParam().expression), GetParam().expected) << GetParam().expression;
}

const TextCase kFormat[] = {
    {"format('%d/%s', 12, 'x')", "12/x"},
    {"format('%d', 0)", "0"},
    {"format('%d', -45)", "-45"},
    {"format('%i', 3.7)", "3"},
    {"format('%d', -3.7)", "-3"},
    {"format('%d', 1e10)", "2147483647"},
    {"format('%d', -1e10)", "-2147483648"},
    {"format('%d', '17')", "17"},
    {"format('[%5d|%-4d|%05d]', 42, 7, -3)", "[   42|7   |-0003]"},
    {"format('%s', 12)", "12"},
    {"format('%s|%s', 'a', '')", "a|"},
    {"strlen(format('%s', 'a\\0b'))", "1"},
    {"strlen(format('%s', strrep('x', 97) .. '\\0y'))", "97"},
    {"strlen(format('%s', strrep('x', 100) .. '\\0y'))", "102"},
    {"format('[%3s|%-3s|%.2s]', 'a', 'b', 'xyz')", "[  a|b  |xy]"},
    {"format('%2$d', 5, 6)", "6"},
    {"format('%d%%', 50)", "50%"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LuaFormatTest, ::testing::ValuesIn(kFormat));

TEST(LuaFormat, BadArgumentIsAnError)
{
    LuaTestState s;
    EXPECT_EQ(s.Run("x = format('%d', {})"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("bad argument #2 to `format' (number expected, got table)"), std::string::npos) << s.alerts;
    s.alerts.clear();
    EXPECT_EQ(s.Run("x = format('%s')"), LUA_ERRRUN);
    EXPECT_NE(s.alerts.find("bad argument #2 to `format'"), std::string::npos) << s.alerts;
}

class LuaCallTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(LuaCallTest, MovesArgumentsAndResults)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("function three(a, b, c) return a, b, c end\n"
                    "function show(a, b, c) return tostring(a) .. ',' .. tostring(b) .. ',' .. tostring(c) end\n"
                    "function sum(n) if n == 0 then return 0 end return n + sum(n - 1) end\n"
                    "function last(n, acc) if n == 0 then return acc end return last(n - 1, acc + n) end\n"
                    "function count(...) return arg.n end\n"
                    "function pass(...) return call(three, arg) end\n"
                    "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"),
              0);
    EXPECT_EQ(s.Eval(GetParam().expression), GetParam().expected) << GetParam().expression;
}

const TextCase kCalls[] = {
    {"show(three(1))", "1,nil,nil"},
    {"show(three(1, 2, 3, 4, 5))", "1,2,3"},
    {"show(three())", "nil,nil,nil"},
    {"show(three(1, 2), 9)", "1,9,nil"},
    {"show(9, three(1, 2))", "9,1,2"},
    {"show(pass(4, 5))", "4,5,nil"},
    {"count()", "0"},
    {"count(nil, nil)", "2"},
    {"count(three(1, 2, 3))", "3"},
    {"sum(100)", "5050"},
    {"last(150, 0)", "11325"},
    {"fib(20)", "6765"},
    {"(function(a, b) local x = a * 2 return x + b end)(3, 4)", "10"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LuaCallTest, ::testing::ValuesIn(kCalls));

std::vector<std::string> gEvents;

void RecordCall(lua_State* L, lua_Debug* ar)
{
    lua_getinfo(L, "S", ar);
    gEvents.push_back(std::string(ar->event) + ":" + ar->what);
}

// Every call and return between script functions reaches the call hook, tail positions included.
TEST(LuaCallHook, SeesNestedScriptCalls)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("function leaf(a) return a end\n"
                    "function mid(a, b) return leaf(a) + 1 end\n"
                    "function top() local x = mid(1) return leaf(x) end\n"),
              0);
    gEvents.clear();
    lua_setcallhook(s.L, RecordCall);
    ASSERT_EQ(s.Run("r = top()"), 0);
    lua_setcallhook(s.L, nullptr);
    const std::vector<std::string> expected = {"call:main",   "call:Lua",   "call:Lua",  "call:Lua",
                                               "return:Lua",  "return:Lua", "call:Lua",  "return:Lua",
                                               "return:Lua",  "return:main"};
    EXPECT_EQ(gEvents, expected);
    EXPECT_EQ(s.Eval("r"), "2");
}

// A global read of a missing name still reaches the nil tag's handler; a function read does not.
TEST(LuaGlobals, GetGlobalHandlerOnlyForItsTags)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("reads = 0\n"
                    "settagmethod(tag(nil), 'getglobal', function(name, value) reads = reads + 1 return 'no ' .. name end)\n"
                    "function f() return 1 end\n"
                    "a = f() + f()\n"
                    "b = undefinedname\n"),
              0);
    EXPECT_EQ(s.Eval("a"), "2");
    EXPECT_EQ(s.Eval("b"), "no undefinedname");
    EXPECT_EQ(s.Eval("reads"), "1");
}

// Table reads in place give way to the tag methods: "gettable" for every read of its tag,
// "index" for a missing key, on a new tag or on the tables' own tag.
TEST(LuaTableReads, TagMethodsDecideTaggedAndMissingReads)
{
    LuaTestState s;
    ASSERT_EQ(s.Run("T = newtag() U = newtag()\n"
                    "settagmethod(T, 'index', function(t, k) return 'idx ' .. k end)\n"
                    "settagmethod(U, 'gettable', function(t, k) return 'get ' .. k end)\n"
                    "a = settag({x = 1}, T) b = settag({x = 1}, U) c = {x = 1, [5] = 2}\n"
                    "function read(t, k) return t[k] end\n"),
              0);
    EXPECT_EQ(s.Eval("a.x .. ',' .. a.y .. ',' .. read(a, 7) .. ',' .. read(a, 'x')"), "1,idx y,idx 7,1");
    EXPECT_EQ(s.Eval("b.x .. ',' .. read(b, 'y') .. ',' .. read(b, 3)"), "get x,get y,get 3");
    EXPECT_EQ(s.Eval("c.x .. ',' .. tostring(c.y) .. ',' .. read(c, 5) .. ',' .. tostring(read(c, 6))"), "1,nil,2,nil");
    ASSERT_EQ(s.Run("settagmethod(tag({}), 'index', function(t, k) return 'default ' .. k end)"), 0);
    EXPECT_EQ(s.Eval("c.x .. ',' .. c.y .. ',' .. read(c, 5) .. ',' .. read(c, 6)"), "1,default y,2,default 6");
}

}  // namespace
