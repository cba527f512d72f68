// Calls on fibers: the statement budget makes a long script give way, and a state suspended on one
// fiber refuses every other entry until that call has finished.
#include "ScriptEngineTestSupport.h"

#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"

#include <functional>
#include <string>

namespace {

// Frozen: unlike the shared clock, a sleep leaves the time where it is.
class FixedClock final : public PiTimeClock
{
public:
    // The scheduler reads this clock, so a constant 50.0 keeps elapsed time out of the tests.
    // Yields then come from the statement budget and not from a fiber having run for long.
    double time() override { return 50.0; }
    void setTime(double) override {}
    void sleep(double) override {}
    bool virtualClock() override { return true; }
};

// Wraps a callable as a fiber's task. deleteMe() deletes the object itself, so a task must come
// from new, as in startTask, and must not be owned elsewhere.
class FunctionTask final : public PixTask
{
public:
    explicit FunctionTask(std::function<void(PixFiber*)> body) : body_(std::move(body)) {}
    void run(PixFiber* fiber) override { body_(fiber); }
    StringId name() override { return StringId(u"ScriptFiberTask"); }
    void deleteMe() override { delete this; }

private:
    std::function<void(PixFiber*)> body_;
};

// Records how a fiber ended. Success sets both flags and an error sets only done, so waiting loops
// test done while the tests check completed to know that no error arrived.
class Outcome final : public PixRequester
{
public:
    void onRequestComplete() override { done = completed = true; }
    void onRequestError(int, const WChar* text) override
    {
        done = true;
        // A null text is stored as an empty string, because a u16string may not be assigned from a
        // null pointer.
        error = text != nullptr ? text : u"";
    }
    bool done = false;
    bool completed = false;
    std::u16string error;
};

// A function of `lines` statement lines that returns how many ran.
std::string LongFunction(int lines)
{
    // Each increment stands on its own line, so the number of lines run grows with the argument.
    // Running the chunk only defines Long; calling it after LongFunction(300) returns 300.
    std::string code = "function Long()\nlocal n = 0\n";
    for (int i = 0; i < lines; ++i) code += "n = n + 1\n";
    return code + "return n\nend\n";
}

class ScriptFibers : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        // The scheduler is given the address of the fixture's clock, which is a member and so
        // still exists when TearDown deletes the scheduler.
        scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
    }
    void TearDown() override
    {
        scheduler->deleteMe();
        ScriptEngineFixture::TearDown();
    }
    // The body starts inside startRequest() and may already have finished on return, so the
    // requester is set first. The outcome, and whatever the body captures by reference, must live
    // until the fiber is done.
    PixTaskRequest* startTask(Outcome* outcome, std::function<void(PixFiber*)> body)
    {
        PixTaskRequest* fiber = scheduler->newFiber(new FunctionTask(std::move(body)));
        fiber->setRequester(outcome);
        fiber->startRequest();
        return fiber;
    }
    // Resumes yielded fibers until the outcome is in; the number of resumptions.
    int runUntilDone(Outcome* outcome)
    {
        int rounds = 0;
        // The limit of 100 rounds turns a fiber that does not finish into a failed check instead
        // of an endless loop.
        while (!outcome->done && rounds < 100) {
            scheduler->runYieldedTasks(0.0);
            ++rounds;
        }
        return rounds;
    }

    FixedClock clock;
    PixScheduler* scheduler = nullptr;
};

TEST_F(ScriptFibers, TheStatementBudgetYieldsOncePerBudgetOfLines)
{
    // The expected yields are the lines divided by the budget, rounded down: 2500 / 1000 gives 2
    // and 100 / 30 gives 3. The few lines around the increments do not reach a further multiple.
    const struct
    {
        int lines;
        unsigned budget;
        int yields;
    } cases[] = {
        {2500, 1000, 2},
        {900, 1000, 0},
        {2500, 0, 0},  // no budget, no hook
        {100, 30, 3},
    };
    PoxScriptLuaEngine1* system = start(u"System");
    for (const auto& c : cases) {
        PoxScriptLuaEngine1* engine = start(u"Budgeted", 0, c.budget);
        PixScriptEngine* e = engine->myScriptEngine();
        ASSERT_EQ(e->runBuffer(LongFunction(c.lines).c_str(), 0, "long"), 0);
        TestLogCapture log;
        Outcome outcome;
        ScriptValue result;
        // Starting at -1 makes the later check for 0 prove that callOnFiber returned and delivered
        // a status.
        int status = -1;
        PixFiber* seen = nullptr;
        // The body refers to locals of this loop round, so the fiber has to be run to its end
        // before the round is left.
        startTask(&outcome, [&](PixFiber* f) {
            status = e->callOnFiber(f, ScriptValue("Long"), &result);
            seen = e->currentFiber();
        });
        runUntilDone(&outcome);
        ASSERT_TRUE(outcome.completed) << c.lines;
        EXPECT_EQ(status, 0);
        // A full count shows that the call resumed where it gave way, with no line lost or run
        // twice.
        EXPECT_EQ(static_cast<int>(result), c.lines);
        EXPECT_EQ(seen, nullptr) << "the current fiber is cleared after the call";
        EXPECT_EQ(log.count(u"decided to yield after", 5), c.yields) << c.lines << " lines, budget " << c.budget;
        EXPECT_EQ(log.count(u"waking up from yield", 5), c.yields);
        stop(engine);
    }
    (void)system;
}

TEST_F(ScriptFibers, ASuspendedStateRefusesOtherCallersUntilItsCallEnds)
{
    start(u"System");
    // With 300 increments and a budget of 100, the call is still under way when startTask returns,
    // which leaves the state suspended for the checks below.
    PixScriptEngine* e = start(u"Budgeted", 0, 100)->myScriptEngine();
    ASSERT_EQ(e->runBuffer(LongFunction(300).c_str(), 0, "long"), 0);
    ASSERT_EQ(e->runBuffer("function Quick() return 5 end", 0, "quick"), 0);
    Outcome first;
    ScriptValue firstResult;
    startTask(&first, [&](PixFiber* f) { e->callOnFiber(f, ScriptValue("Long"), &firstResult); });
    ASSERT_FALSE(first.done) << "the call gave way";
    ASSERT_NE(e->currentFiber(), nullptr);

    TestLogCapture log;
    // This call and the next come from outside any fiber. A refused call answers nil and a refused
    // buffer a runtime error, and each logs the reason, hence at least two entries.
    EXPECT_TRUE(e->callGlobal("Quick").isNil());
    EXPECT_EQ(e->runBuffer("Other = 1", 0, "other"), ScriptStatusRuntimeError);
    EXPECT_GE(log.count(u"Script state is suspended on another fiber", 3), 2);

    Outcome second;
    int secondStatus = -1;
    // The result starts as 1, so finding nil afterwards shows that the refused call overwrote it.
    ScriptValue secondResult(1);
    startTask(&second, [&](PixFiber* f) { secondStatus = e->callOnFiber(f, ScriptValue("Quick"), &secondResult); });
    // No yielded task was resumed in between: the second fiber is refused at once and does not
    // wait for the first.
    ASSERT_TRUE(second.done);
    EXPECT_NE(secondStatus, 0);
    EXPECT_TRUE(secondResult.isNil());
    EXPECT_NE(second.error.find(u"Script state is suspended on another fiber"), std::u16string::npos);

    runUntilDone(&first);
    ASSERT_TRUE(first.completed);
    EXPECT_EQ(static_cast<int>(firstResult), 300);
    EXPECT_EQ(e->currentFiber(), nullptr);
    EXPECT_EQ(static_cast<int>(e->callGlobal("Quick")), 5) << "the state is open again";
    EXPECT_EQ(e->runBuffer("Other = 1", 0, "other"), 0);
}

TEST_F(ScriptFibers, AFailingCallIsPostedToItsFiber)
{
    start(u"System");
    PixScriptEngine* e = start(u"Engine")->myScriptEngine();
    ASSERT_EQ(e->runBuffer("function Fails() error('fiber failure') end", 0, "fails"), 0);
    Outcome outcome;
    int status = -1;
    ScriptValue result(1);
    TestLogCapture log;
    // The error ends the call within startTask, so no resumption is needed. It shows in three
    // places: the status, the nil result and the text handed to the fiber's requester.
    startTask(&outcome, [&](PixFiber* f) { status = e->callOnFiber(f, ScriptValue("Fails"), &result); });
    ASSERT_TRUE(outcome.done);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(result.isNil());
    EXPECT_NE(outcome.error.find(u"Error while calling lua function 'Fails': "), std::u16string::npos);
    EXPECT_NE(outcome.error.find(u"fiber failure"), std::u16string::npos);
    EXPECT_EQ(log.count(u"Error calling Lua function [1:", 3), 1);
}

}  // namespace
