// The typed front end of the engine's calls: any number of arguments up to 13, each converted by
// its own ScriptValue constructor, handed over as one array.
#include "ScriptEngineTestSupport.h"

#include "Script/ScriptCall.h"

#include <string>

namespace {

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
    PixScriptEngine* engine = nullptr;
};

TEST_F(ScriptCallTest, ArgumentsOfEachTypeArriveInOrder)
{
    const ScriptValue join = engine->getGlobal("Join");
    const ScriptValue five(5);
    EXPECT_EQ(TextOf(ScriptCall(engine, join, 1, 2.5, "three", true, five)), "1|2.5|three|1|5");
    EXPECT_EQ(TextOf(ScriptCall(engine, join, false, u"wide", 4000000000u)), "nil|wide|4000000000|nil|nil");
    EXPECT_EQ(TextOf(ScriptCall(engine, ScriptValue("Join"), "by name")), "by name|nil|nil|nil|nil");
}

TEST_F(ScriptCallTest, NoneToThirteenArgumentsAndTheEndAtAnInvalidValue)
{
    const ScriptValue count = engine->getGlobal("Count");
    EXPECT_EQ(static_cast<int>(ScriptCall(engine, count)), 0);
    EXPECT_EQ(static_cast<int>(ScriptCall(engine, engine->getGlobal("Sum"), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13)),
              91);
    EXPECT_EQ(static_cast<int>(ScriptCall(engine, count, 1, 2, ScriptValue::invalid(), 4)), 2)
        << "as with callValue, the first invalid value ends the arguments";
    EXPECT_EQ(static_cast<int>(engine->callValueArgs(count, nullptr, 14)), 0) << "more than 13 is refused";
}

TEST_F(ScriptCallTest, FailuresGiveNilAsCallValueDoes)
{
    TestLogCapture log;
    ASSERT_EQ(engine->runBuffer("function Fails(x) error('no ' .. x) end", 0, "fails"), 0);
    EXPECT_TRUE(ScriptCall(engine, engine->getGlobal("Fails"), "luck").isNil());
    EXPECT_EQ(log.count(u"Error calling Lua function [1:", 3), 1);
}

}  // namespace
