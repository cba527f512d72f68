// The typed front end of the engine's calls: any number of arguments up to 13, each converted by
// its own ScriptValue constructor, handed over as one array; and the call of a table's function
// with the table as self.
#include "ScriptEngineTestSupport.h"

#include "Script/ScriptCall.h"

#include <initializer_list>
#include <string>

namespace {

// Gives the tests an engine with three script functions that make the passed arguments visible:
// Count returns how many arrived, Sum adds them up and Join writes the first five as text, with
// "nil" for a missing one.
class ScriptCallTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        start(u"System");
        engine = start(u"Caller")->myScriptEngine();
        ASSERT_EQ(engine->runBuffer("function Count(...) return arg.n end\n"
                                    "function Sum(...) local s = 0; for i = 1, arg.n do s = s + arg[i] end; return s end\n"
                                    "function Join(a, b, c, d, e)\n"
                                    "  return tostring(a)..'|'..tostring(b)..'|'..tostring(c)..'|'..tostring(d)..'|'..tostring(e)\n"
                                    "end",
                                    0, "calls"),
                  0);
    }
    // Obtained from what start() returned; the fixture does not delete it.
    PixScriptEngine* engine = nullptr;
};

TEST_F(ScriptCallTest, ArgumentsOfEachTypeArriveInOrder)
{
    const ScriptValue join = engine->getGlobal("Join");
    const ScriptValue five(5);
    // True arrives in the script as the number 1, and a ready ScriptValue can be mixed with plain
    // C++ values.
    EXPECT_EQ(TextOf(ScriptCall(engine, join, 1, 2.5, "three", true, five)), "1|2.5|three|1|5");
    // False arrives as nil. 4000000000 does not fit a signed 32-bit integer, so it shows that
    // unsigned values keep their range. The last two parameters were not passed.
    EXPECT_EQ(TextOf(ScriptCall(engine, join, false, u"wide", 4000000000u)), "nil|wide|4000000000|nil|nil");
    // The function may also be given by its global name instead of a function value.
    EXPECT_EQ(TextOf(ScriptCall(engine, ScriptValue("Join"), "by name")), "by name|nil|nil|nil|nil");
}

TEST_F(ScriptCallTest, NoneToThirteenArgumentsAndTheEndAtAnInvalidValue)
{
    const ScriptValue count = engine->getGlobal("Count");
    EXPECT_EQ(static_cast<int>(ScriptCall(engine, count)), 0);
    // The full 13 arguments: 1 + 2 + ... + 13 = 13 * 14 / 2 = 91.
    EXPECT_EQ(static_cast<int>(ScriptCall(engine, engine->getGlobal("Sum"), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)),
              91);
    // The third argument is invalid, so the 4 after it is dropped as well and Count sees two.
    EXPECT_EQ(static_cast<int>(ScriptCall(engine, count, 1, 2, ScriptValue::invalid(), 4)), 2)
        << "as with callValue, the first invalid value ends the arguments";
    // The null array is harmless because the count is refused first; the nil result converts to 0.
    EXPECT_EQ(static_cast<int>(engine->callValueArgs(count, nullptr, 14)), 0) << "more than 13 is refused";
}

TEST_F(ScriptCallTest, FailuresGiveNilAsCallValueDoes)
{
    TestLogCapture log;
    ASSERT_EQ(engine->runBuffer("function Fails(x) error('no ' .. x) end", 0, "fails"), 0);
    EXPECT_TRUE(ScriptCall(engine, engine->getGlobal("Fails"), "luck").isNil());
    EXPECT_EQ(log.count(u"Error calling Lua function [1:", 3), 1);
}

// Adds a table T with two methods and two plain fields, plus a global K holding a method name.
class MethodCallTest : public ScriptCallTest
{
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        ASSERT_EQ(engine->runBuffer("T = { name = 'T', n = 4 }\n"
                                    "function T:join(a, b, c) return self.name..'|'..tostring(a)..'|'..tostring(b)..'|'..tostring(c) end\n"
                                    "function T:fails() error('no luck') end\n"
                                    "K = 'join'",
                                    0, "methods"),
                  0);
        table = engine->getGlobal("T");
    }
    void TearDown() override
    {
        table = ScriptValue();  // before the engine goes
        ScriptCallTest::TearDown();
    }
    // callMethodArgs with the key and the arguments; *found as it came back.
    ScriptValue call(const ScriptValue& key, std::initializer_list<ScriptValue> args, bool* found)
    {
        // Room for 12 arguments, one fewer than a plain call takes, because the table itself is
        // passed as self.
        const ScriptValue* a[12];
        int n = 0;
        // Stores pointers to the caller's values, which live until the full call expression ends.
        for (const ScriptValue& v : args) a[n++] = &v;
        return engine->callMethodArgs(table, key, a, n, found);
    }
    ScriptValue table;
};

TEST_F(MethodCallTest, TheTablesFunctionGetsTheTableAsSelfAndTheArguments)
{
    // Starts as the opposite of the expected result, so a call that never writes it is noticed.
    bool found = false;
    EXPECT_EQ(TextOf(call(ScriptValue("join"), {ScriptValue(1), ScriptValue("two")}, &found)), "T|1|two|nil");
    EXPECT_TRUE(found);
    // A caller that does not need the answer may pass null for found.
    EXPECT_EQ(TextOf(call(ScriptValue("join"), {ScriptValue(1), ScriptValue::invalid(), ScriptValue(3)}, nullptr)),
              "T|1|nil|nil")
        << "the first invalid value ends the arguments";
    // A key that came from the script (pushed back by the reference that keeps it).
    const ScriptValue key = engine->getGlobal("K");
    ASSERT_TRUE(key.isString());
    found = false;
    // The same value serves as key and as first argument, so its text "join" shows up in the
    // result.
    EXPECT_EQ(TextOf(call(key, {key}, &found)), "T|join|nil|nil");
    EXPECT_TRUE(found);
}

TEST_F(MethodCallTest, AFieldThatIsNoFunctionIsNotFound)
{
    // An absent field, a number and a string: none can be called, so each gives nil and clears
    // found.
    for (const char* key : {"missing", "n", "name"}) {
        bool found = true;
        EXPECT_TRUE(call(ScriptValue(key), {ScriptValue(1)}, &found).isNil()) << key;
        EXPECT_FALSE(found) << key;
    }
    bool found = true;
    EXPECT_TRUE(engine->callMethodArgs(ScriptValue::invalid(), ScriptValue("join"), nullptr, 0, &found).isNil());
    EXPECT_TRUE(found) << "no table: the lookup itself fails";
}

TEST_F(MethodCallTest, AFailingFunctionOrLookupGivesNilAndCountsAsFound)
{
    TestLogCapture log;
    bool found = false;
    EXPECT_TRUE(call(ScriptValue("fails"), {}, &found).isNil());
    // Found tells that there was something to call, not that the call succeeded.
    EXPECT_TRUE(found);
    found = false;
    EXPECT_TRUE(engine->callMethodArgs(ScriptValue(5), ScriptValue("join"), nullptr, 0, &found).isNil())
        << "a number cannot be indexed";
    EXPECT_TRUE(found);
    // One error from the failing function and one from indexing the number 5.
    EXPECT_EQ(log.count(u"Error calling Lua function", 3), 2);
    // Table and key are valid here, so the count of 13 alone causes the nil.
    EXPECT_TRUE(engine->callMethodArgs(table, ScriptValue("join"), nullptr, 13, nullptr).isNil())
        << "more than 12 is refused";
}

}  // namespace
