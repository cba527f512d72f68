// Expressions of the dialect: bit operators, precedence, numerals and conversions.
#include "LuaTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks the dialect's expressions against two tables, one pairing an expression with the text of
// its value, the other pairing failing code with its status and message. GoogleTest runs each row
// as its own case, and each case builds a fresh LuaTestState, so no row can depend on another. A
// last test pins the token, line and chunk name reported for a syntax error.
struct ExprCase
{
    const char* expression;
    const char* expected;

    // The defaulted comparison looks at the two pointers, not at the characters behind them.
    bool operator==(const ExprCase&) const = default;
};

class LuaExpressionTest : public ::testing::TestWithParam<ExprCase>
{
};

TEST_P(LuaExpressionTest, Evaluates)
{
    LuaTestState s;
    // The globals give rows operands that are not literals; s12 holds a numeric string, so
    // conversion is also tried on a variable.
    s.Run("a = 2 b = 3 c = 4 t = {x = 5} s12 = '12'");
    EXPECT_EQ(s.Eval(GetParam().expression), GetParam().expected) << GetParam().expression;
}

// Truth is 1 and falsehood nil. Operands lose their fraction towards zero and wrap: -3.9 becomes
// -3, then 4294967293, and `& 255' leaves 253. Shift counts wrap at 32, so `1 << 33' is 2. `|' and
// `&' share one level and group from the left: `a | b & c' is (2 | 3) & 4, which is 0. `^' is
// exclusive or, hence `2^31' is 29.
const ExprCase kCases[] = {
    // Bit operations on 32-bit unsigned values.
    {"5 & 3", "1"},
    {"5 | 3", "7"},
    {"5 ^ 3", "6"},
    {"2 ^ 3", "1"},
    {"~0", "4294967295"},
    {"~5", "4294967290"},
    {"-1 & 255", "255"},
    {"1 << 31", "2147483648"},
    {"1 << 32", "1"},
    {"1 << 33", "2"},
    {"-1 >> 28", "15"},
    {"'12' & 10", "8"},
    {"s12 & 10", "8"},
    {"3.9 & 7", "3"},
    {"-3.9 & 255", "253"},
    {"1e300 & 1", "0"},
    {"255 >> 4 << 4", "240"},
    // Precedence and grouping.
    {"-a * b", "-6"},
    {"-(a * b)", "-6"},
    {"a | b & c", "0"},
    {"a | (b & c)", "2"},
    {"(a | b) & c", "0"},
    {"a + b & c", "4"},
    {"a & b == 2", "1"},
    {"1 << 2 << 3", "32"},
    {"'1' .. '2' << 1", "24"},
    {"a .. b .. c", "234"},
    {"1 + 2 * 3 - 4 / 2", "5"},
    {"not nil", "1"},
    {"not 5", "nil"},
    {"1 and 2", "2"},
    {"nil and 2", "nil"},
    {"nil or 3", "3"},
    {"1 < 2", "1"},
    {"2 < 1", "nil"},
    {"1 < 2 and 3 < 4", "1"},
    {"1 < 2 and 4 < 3", "nil"},
    {"nil or 1 < 2", "1"},
    {"not (1 < 2)", "nil"},
    {"'a' < 'b'", "1"},
    {"a == 2 and b == 3 or c", "1"},
    {"a ~= 2 and b or c", "4"},
    // Numerals and conversions.
    {"0xff", "255"},
    {"0x10 + 1", "17"},
    {"'0x10' + 1", "17"},
    {"'0xFF' + 0", "255"},
    {"'0x1f' + 0", "31"},
    {"'0x1ffffffff' + 0", "4294967295"},
    {"tonumber('1x5')", "nil"},
    {"tonumber('  12  ')", "12"},
    {"tonumber('ff', 16)", "255"},
    {"1e2", "100"},
    {".5 + .5", "1"},
    {"10 / 4", "2.5"},
    {"1/3", "0.3333333333333333"},
    {"2^31", "29"},
    {"t.x + 1", "6"},
    {"1e100", "1e+100"},
    {"1e-5", "1e-05"},
    {"123456789012345678", "1.234567890123457e+17"},
    {"0.1", "0.1"},
    {"-0", "0"},
    {"1e400", "inf"},
    {"-1e400", "-inf"},
    {"'1e400' + 0", "inf"},
    {"'1e-400' + 1", "1"},
    {"2^53", "55"},
    {"9007199254740993", "9007199254740992"},
    {"strlen('abc')", "3"},
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ExprCase; otherwise rows print as raw bytes.
void PrintTo(const ExprCase& c, std::ostream* os)
{
    *os << LuaCaseName(kCases, c, c.expression);
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaExpressionTest, ::testing::ValuesIn(kCases));

struct ErrorCase
{
    const char* code;
    int status;
    const char* message;

    bool operator==(const ErrorCase&) const = default;
};

class LuaErrorTextTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(LuaErrorTextTest, ReportsMessage)
{
    LuaTestState s;
    EXPECT_EQ(s.Run(GetParam().code), GetParam().status) << GetParam().code;
    // A substring search, so a row needs to give only the telling part of the alert.
    EXPECT_NE(s.alerts.find(GetParam().message), std::string::npos) << s.alerts;
}

// Status 3 rows fail while compiling, status 1 rows while running. A message names the variable
// when the bad operand came from one: `t & 1' reports global `t', while `{} & 1' reports just a
// table value.
const ErrorCase kErrors[] = {
    {"x = 1..2", 3, "ambiguous syntax (decimal point x string concatenation)"},
    {"x = 0xFF", 3, "malformed number"},
    {"x = 3 $", 3, "unexpected `$' (pragmas are no longer supported)"},
    {"x = {} & 1", 1, "attempt to perform arithmetic on a table value"},
    {"t = {} x = t & 1", 1, "attempt to perform arithmetic on global `t' (a table value)"},
    {"x = 1 & nil", 1, "attempt to perform arithmetic on a nil value"},
    {"x = 2 ** 3", 3, "<expression> expected"},
    {"local n = 5 n()", 1, "attempt to call local `n' (a number value)"},
    {"n = 5 n()", 1, "attempt to call global `n' (a number value)"},
    {"t = {} t.f.g = 1", 1, "attempt to index field `f' (a nil value)"},
    {"x = {} < {}", 1, "attempt to compare two table values"},
    {"x = 1 < 'a'", 1, "attempt to compare number with string"},
    {"x = 'a' .. {}", 1, "attempt to concat a table value"},
    {"x = 2 ^^ 3", 3, "<expression> expected"},
    {"for i = 1, 'x' do end", 1, "`for' limit must be a number"},
    {"for k, v in 5 do end", 1, "`for' table must be a table"},
    {"x = 'abc", 3, "unfinished string"},
    {"break", 3, "no loop to break"},
    {"function f() local a = 1 function g() return a end end", 3, "cannot access a variable in outer scope"},
    {"x = %y", 3, "cannot access upvalue in main"},
    {"x = '\\300'", 3, "escape sequence too large"},
    {"x = 1 \x01", 3, "invalid control char"},
    {"x = 2 ^ 3 y = pow(2, 3) z = nil ^ 1", 1, "perform arithmetic"},
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << LuaCaseName(kErrors, c, c.code);
}

INSTANTIATE_TEST_SUITE_P(Cases, LuaErrorTextTest, ::testing::ValuesIn(kErrors));

TEST(LuaSyntax, ErrorNamesTokenLineAndChunk)
{
    LuaTestState s;
    EXPECT_EQ(s.Run("x = 1\ny = = 2"), LUA_ERRSYNTAX);
    EXPECT_NE(s.alerts.find(";\n  last token read: `=' at line 2 in string \"test\""), std::string::npos) << s.alerts;
}

}  // namespace
