// The activity zone's permission advice: its advisors asked in the order added and their answers
// combined on the permission manager's scale (0 deny, 1 allow, 2 no opinion).
#include "Activity/ActivobPermissionAdvice.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Math/Triple.h"
#include "Perm/PermMan.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Answers what it is given and records the questions, in a log shared by the advisors.
class Advisor final : public PixPermChecker
{
public:
    // The log is shared and not owned, so the vector has to outlive the advisor; the tests here
    // declare it before their advisors.
    Advisor(std::vector<std::string>* log, std::string name, ScriptValue answer)
        : log_(log), name_(std::move(name)), answer_(std::move(answer))
    {
    }
    ScriptValue checkPerm(const WChar* action, const Triple& position, int bindingCount,
                          const PermissionBinding* bindings) override
    {
        log_->push_back(name_);
        // A null action is recorded as empty text, because a std::u16string cannot be assigned
        // from a null pointer.
        lastAction = action != nullptr ? action : u"";
        lastPosition = position;
        lastCount = bindingCount;
        // Only the address is kept. It lets a test compare identity, but the array belongs to the
        // asker and may be gone after the call.
        lastBindings = bindings;
        // Runs after the question is recorded and before the answer is given, so a test can change
        // the advice's list in the middle of a question.
        if (whileAsked)
            whileAsked();
        return answer_;
    }

    std::u16string lastAction;
    Triple lastPosition{0, 0, 0};
    // -1 tells "not asked yet" from a question without bindings, whose count is 0.
    int lastCount = -1;
    const PermissionBinding* lastBindings = nullptr;
    std::function<void()> whileAsked;

private:
    std::vector<std::string>* log_;
    std::string name_;
    ScriptValue answer_;
};

int Number(const ScriptValue& v)
{
    // -100 lies off the 0 to 2 scale, so an answer that is no number fails a comparison instead of
    // passing for a denial.
    return v.isNumber() ? static_cast<int>(v) : -100;
}

ScriptValue Ask(ActivobPermissionAdvice& advice)
{
    return advice.advise(u"ObjectDrop", Triple(1, 2, 3), 0, nullptr);
}

}  // namespace

TEST(ActivobPermissionAdviceTest, AnswersAreCombinedInTheOrderTheAdvisorsWereAdded)
{
    const struct
    {
        const char* what;
        std::vector<ScriptValue> answers;
        int expected;
        // Names in asking order. A list shorter than the answers shows where the asking stopped:
        // answers 0 and 1 leave only "a0", since the denial settles it.
        std::vector<std::string> asked;
    } cases[] = {
        {"no advisor: no opinion", {}, 2, {}},
        {"one allows", {ScriptValue(1)}, 1, {"a0"}},
        {"one denies", {ScriptValue(0)}, 0, {"a0"}},
        {"one has no opinion", {ScriptValue(2)}, 2, {"a0"}},
        {"a later denial beats an allowance", {ScriptValue(1), ScriptValue(0)}, 0, {"a0", "a1"}},
        {"the first denial decides; the rest are not asked", {ScriptValue(0), ScriptValue(1)}, 0, {"a0"}},
        {"an allowance among no opinions", {ScriptValue(2), ScriptValue(1), ScriptValue(2)}, 1, {"a0", "a1", "a2"}},
        {"other numbers, texts and nil are no opinion",
         {ScriptValue(7), ScriptValue(0.5), ScriptValue(u"0"), ScriptValue()},
         2,
         {"a0", "a1", "a2", "a3"}},
        {"a denial after ignored answers", {ScriptValue(u"1"), ScriptValue(2), ScriptValue(0.0)}, 0, {"a0", "a1", "a2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        std::vector<std::unique_ptr<Advisor>> advisors;
        // Declared after the advisors, so it is destroyed before the objects whose raw pointers it
        // holds.
        ActivobPermissionAdvice advice;
        for (size_t i = 0; i < c.answers.size(); ++i) {
            // Separate allocations keep the pointers given to the advice valid when the vector
            // grows. The name follows the position: a0, a1 and so on.
            advisors.push_back(std::make_unique<Advisor>(&log, "a" + std::to_string(i), c.answers[i]));
            advice.addAdvisor(advisors.back().get());
        }
        const ScriptValue answer = Ask(advice);
        ASSERT_TRUE(answer.isNumber());
        EXPECT_EQ(Number(answer), c.expected);
        EXPECT_EQ(log, c.asked);
    }
}

TEST(ActivobPermissionAdviceTest, EachAdvisorGetsTheQuestionAsAsked)
{
    std::vector<std::string> log;
    Advisor a(&log, "a", ScriptValue(2));
    ActivobPermissionAdvice advice;
    advice.addAdvisor(&a);
    const PermissionBinding bindings[] = {{"av", ScriptValue(7)}, {"productId", ScriptValue(0)}};
    advice.advise(u"ObjectRide", Triple(4, 5, 6), 2, bindings);
    EXPECT_EQ(a.lastAction, u"ObjectRide");
    EXPECT_EQ(a.lastPosition.x(), 4);
    EXPECT_EQ(a.lastPosition.y(), 5);
    EXPECT_EQ(a.lastPosition.z(), 6);
    EXPECT_EQ(a.lastCount, 2);
    // Compares addresses: the advisor must be handed the caller's own array, not a copy.
    EXPECT_EQ(a.lastBindings, bindings);
}

// Removing takes out the first entry holding the advisor; an advisor added twice is asked twice.
TEST(ActivobPermissionAdviceTest, RemovingTakesOutTheFirstEntryOnly)
{
    std::vector<std::string> log;
    Advisor a(&log, "a", ScriptValue(2));
    Advisor b(&log, "b", ScriptValue(2));
    ActivobPermissionAdvice advice;
    advice.addAdvisor(&a);
    advice.addAdvisor(&b);
    advice.addAdvisor(&a);
    // A null advisor is not entered, so the count below stays at 3.
    advice.addAdvisor(nullptr);
    EXPECT_EQ(advice.advisorCount(), 3u);
    Ask(advice);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));

    log.clear();
    advice.removeAdvisor(&a);
    Ask(advice);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));

    log.clear();
    // It would deny if asked, but it was never added, so removing it must leave the list alone.
    // The two removals after it then empty the list.
    Advisor stranger(&log, "c", ScriptValue(0));
    advice.removeAdvisor(&stranger);
    advice.removeAdvisor(&a);
    advice.removeAdvisor(&b);
    EXPECT_EQ(advice.advisorCount(), 0u);
    EXPECT_EQ(Number(Ask(advice)), 2);
    EXPECT_TRUE(log.empty());
}

// An advisor that removes a later one while it is asked: that one is not asked any more; one it
// adds is asked from the next question on.
TEST(ActivobPermissionAdviceTest, AdvisorsChangedWhileAskedTakeEffectAtOnceOrAtTheNextQuestion)
{
    std::vector<std::string> log;
    ActivobPermissionAdvice advice;
    Advisor first(&log, "first", ScriptValue(1));
    Advisor doomed(&log, "doomed", ScriptValue(0));
    Advisor late(&log, "late", ScriptValue(0));
    advice.addAdvisor(&first);
    advice.addAdvisor(&doomed);
    size_t countWhileAsked = 0;
    first.whileAsked = [&] {
        advice.removeAdvisor(&doomed);
        advice.addAdvisor(&late);
        // Taken in the middle of the question: two entries, less doomed, plus late, makes 2. A
        // removed entry stops counting before the asking has finished.
        countWhileAsked = advice.advisorCount();
        // Makes the change happen once; otherwise the second question would add late again. It
        // comes last because assigning null destroys the running lambda with its captures.
        first.whileAsked = nullptr;
    };
    // Both doomed and late would deny, so an allowance shows that neither was asked in this round.
    EXPECT_EQ(Number(Ask(advice)), 1);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_EQ(countWhileAsked, 2u);
    EXPECT_EQ(advice.advisorCount(), 2u);
    log.clear();
    EXPECT_EQ(Number(Ask(advice)), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

namespace {

// An advisor in its own domain whose answer faults: the guard ends that domain.
class FaultingAdvisor final : public PixPermChecker
{
public:
    ScriptValue checkPerm(const WChar*, const Triple&, int, const PermissionBinding*) override
    {
        RaiseAccessFault();
        // Reached only if the fault did not end the call; the 0 would then deny and fail the test.
        return ScriptValue(0);
    }
};

}  // namespace

TEST(ActivobPermissionAdviceTest, AFaultingAdvisorHasNoOpinion)
{
    StdFidImpl* manager = FidProcessManager();
    FidEnableFidsInThread();
    FaultingAdvisor* faulting = nullptr;
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = manager->newFid(0x100);
        // Placement new puts the object in memory allocated for fid, which ties the advisor to
        // that domain. The test does not delete it.
        faulting = new (manager->allocateIn(fid, sizeof(FaultingAdvisor))) FaultingAdvisor();
    }
    std::vector<std::string> log;
    Advisor allows(&log, "allows", ScriptValue(1));
    ActivobPermissionAdvice advice;
    advice.addAdvisor(faulting);
    advice.addAdvisor(&allows);
    // The faulting advisor comes first, so 1 shows that the asking goes on to the next one after a
    // fault.
    EXPECT_EQ(Number(Ask(advice)), 1);
    EXPECT_EQ(log, std::vector<std::string>{"allows"});
    // Only the address is looked up; the object itself must not be touched once its domain has
    // ended.
    EXPECT_NE(FidManagerFidIdFromAddress(faulting), fid) << "the advisor's domain has ended";
}
