// The pool scheduler: fibers as limited resources, and children recycled onto a waiting
// parent's fiber under its causality.
#include "FiberTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Fiber/PoolScheduler.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Platform/Platform.h"
#include "Resource/PixResourceDispenser.h"
#include "Tbuf/PoPrintableTbufChain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs tasks through the pool scheduler over a real resource dispenser and reads the outcome from
// requesters, from the dispenser's printed pages and from the message rings shown there. The
// causality current when start() is called matters: under that of a waiting parent the task can
// run on the parent's fiber, otherwise it needs a fiber resource. EnvVar sets the variables that
// choose pool size and mode, and puts the old values back at the end of its scope. Two derived
// fixtures override depth() and oldPool(), which SetUp() reads, to repeat the setup with a refused
// resource type and with the old pool.
class EnvVar
{
public:
    EnvVar(const char* name, const char* value) : name_(name)
    {
        // The old value is copied because the storage getenv() points to may change with the next
        // setenv(). had_ tells a variable that was set to an empty value from one that was not
        // set, so that the destructor restores the right state.
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        // A null value means that the variable is absent for the duration of the scope.
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Kept as a bare pointer and used again in the destructor, so the name must outlive the
    // object; string literals do.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(FiberPoolSize, EnvironmentThenCallerThenDefault)
{
    {
        EnvVar v("FIBERPOOLSIZE", "8");
        // The environment wins over the caller: 8 is returned for a request of 100 and for 0
        // alike.
        EXPECT_EQ(FiberPoolSize(100), 8u);
        EXPECT_EQ(FiberPoolSize(0), 8u);
    }
    {
        EnvVar v("FIBERPOOLSIZE", nullptr);
        EXPECT_EQ(FiberPoolSize(100), 100u);
        // A caller's 0 states no wish, so with the variable unset the built-in 500 applies.
        EXPECT_EQ(FiberPoolSize(0), 500u);
    }
    // A number with trailing characters, a negative one and one beyond 32 bits are not clamped or
    // cut short; they count as unset, and the caller's 100 is used.
    for (const char* bad : {"", "8x", "-1", "99999999999"}) {
        EnvVar v("FIBERPOOLSIZE", bad);
        EXPECT_EQ(FiberPoolSize(100), 100u) << bad;
    }
}

// The pool over the real dispenser (nesting depth 1, FIBERPOOLSIZE=8: anonymous requests may take
// instances 0 to 3, requests in a causality all 8).
class PoolSchedulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetMainThread();
        factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &causalities, &causalityReport);
        // The global causality scheduler is shared by the whole process, so the former one is kept
        // here and put back in TearDown().
        previous = GetGlobalCausalityScheduler();
        SetGlobalCausalityScheduler(causalities);
        base = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
        dispenser = NewPoolResourceDispenser(factory, &clock, &report, depth());
        ASSERT_NE(dispenser, nullptr);
        // Both variables need to exist just while NewPoolScheduler() runs; they are restored when
        // SetUp() returns. With 8 in the environment, the 100 passed below has no effect.
        EnvVar size("FIBERPOOLSIZE", "8");
        // Outside the old-pool fixture the variable is removed, so a value inherited from the
        // developer's shell cannot change the mode.
        EnvVar old("FIBEROLDPOOL", oldPool() ? "1" : nullptr);
        pool = NewPoolScheduler(base, factory, dispenser, 100);
    }
    void TearDown() override
    {
        // The pool goes first because it was built on the base scheduler, the factory and the
        // dispenser. The factory goes last, after the causality references it handed out are
        // released.
        pool->deleteMe();
        base->deleteMe();
        dispenser->deleteMe();
        for (PixCausalityRef* r : refs_)
            r->release();
        SetGlobalCausalityScheduler(previous);
        factory->deleteMe();
    }
    // SetUp() calls this and oldPool() on the finished object, so the overrides in derived
    // fixtures take effect.
    virtual unsigned depth() const { return 1; }
    virtual bool oldPool() const { return false; }

    PixTaskRequest* start(PixTask* task, PixRequester* requester)
    {
        PixTaskRequest* r = pool->newFiber(task);
        r->setRequester(requester);
        r->startRequest();
        return r;
    }
    // A causality kept until the end of the test.
    PixCausalityRef* newCausality(const WChar* name)
    {
        PixCausalityRef* r = factory->newAutoCausalityRef(name, u"test");
        refs_.push_back(r);
        return r;
    }

    std::string printed(PoPrintableTbufChain& out)
    {
        // One UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for
        // its two units, so three per unit is enough. The extra byte keeps the buffer from being
        // empty.
        std::vector<char> buffer(out.length() * 3 + 1);
        const u32 n = out.extractUtf8(buffer.data(), static_cast<u32>(buffer.size()));
        return std::string(buffer.data(), n);
    }
    // A value of the dispenser's summary row (-1 when the row is missing).
    long long summaryValue(const std::string& label)
    {
        PoPrintableTbufChain out(TBUF_HERE);
        report->printSummary(&out);
        const std::string page = printed(out);
        // The label must match its table cell in full, including the colon. The number follows
        // directly, and std::stoll stops at the tag behind it.
        const std::string key = "<TR><TD>" + label + "</TD><TD>";
        const size_t at = page.find(key);
        if (at == std::string::npos)
            return -1;
        return std::stoll(page.substr(at + key.size()));
    }
    std::string typePage()
    {
        PoPrintableTbufChain out(TBUF_HERE);
        EXPECT_TRUE(report->printType(FiberResourceType().chars(), &out));
        return printed(out);
    }
    // Whether an instance's message ring holds the text.
    bool ringHas(std::string text)
    {
        // The page prints an apostrophe as an entity, so the wanted text gets the same form. The
        // entity is six characters long, hence the step of 6: a quote at index 2 becomes indexes 2
        // to 7, and the search goes on at 8.
        for (size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 6))
            text.replace(at, 1, "&apos;");
        // Matching the cell's tags on both sides demands the whole message, not a part of a longer
        // one.
        return typePage().find("<TD COLSPAN=3>" + text + "</TD>") != std::string::npos;
    }
    long long inUse() { return summaryValue("Resources In Use:"); }
    // The current causality's count of fiber resources (-1 when it holds none).
    long long heldByCurrentCausality()
    {
        // A causality without the state and one without a value for the fiber type both answer -1.
        // One that has given its fiber back therefore reads -1 in these tests, not 0.
        PixCausalityState* state = factory->hookState(StringId(u"PRD"), false);
        u64 v = 0;
        if (state == nullptr || !state->query()->numericValue(FiberResourceType().chars(), &v))
            return -1;
        return static_cast<long long>(v);
    }

    VirtualClock clock{100.0};
    PixCausalityScheduler* causalities = nullptr;
    PixCausalityReport* causalityReport = nullptr;
    PixCausalityScheduler* previous = nullptr;
    PixCausalityFactory* factory = nullptr;
    PixResourceDispenser* dispenser = nullptr;
    PixResourceReport* report = nullptr;
    PixScheduler* base = nullptr;
    PixScheduler* pool = nullptr;

private:
    std::vector<PixCausalityRef*> refs_;
};

TEST_F(PoolSchedulerTest, PoolSizeGoesToTheDispenser)
{
    EXPECT_EQ(std::u16string(FiberResourceType().chars()), u"class FiberSimpleResource");
    EXPECT_EQ(summaryValue("Maximum Instances:"), 8);
    EXPECT_EQ(summaryValue("Instance Count:"), 8);
    EXPECT_EQ(summaryValue("Request Attempts:"), 0);
}

TEST_F(PoolSchedulerTest, ChildrenOfAWaitingParentRunOnItsFiber)
{
    std::vector<std::string> trace;
    ManualRequest* parentRequest = new ManualRequest();
    ManualRequest* childRequest = new ManualRequest();
    PixCausalityRef* parentCausality = nullptr;
    uintptr_t parentFrame = 0;
    std::vector<intptr_t> childDepth;
    RecordingRequester parentDone;
    {
        // Makes a causality current while the parent starts. The scope ends before the children
        // are started, so the parent's body takes its own reference for later use; the test
        // releases it further down.
        AutoCausality c(factory, u"parent");
        start(new LambdaTask([&](PixFiber* f) {
                  // Taken inside the parent's body, this address marks a place on the parent's
                  // stack from which the children's depth is measured.
                  parentFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
                  parentCausality = GetGlobalCausalityRef(u"test");
                  trace.push_back("parent waits");
                  const WaitResult r = f->wait(parentRequest);
                  trace.push_back("parent resumed " + std::to_string(r));
              }),
              &parentDone);
    }
    EXPECT_EQ(summaryValue("Request Attempts:"), 1);
    EXPECT_EQ(inUse(), 1);
    auto child = [&](int n, ManualRequest* waitOn) {
        // n and waitOn are parameters of the outer lambda and are copied, since the task outlives
        // that call. The other captures are locals of the test and may be references.
        return new LambdaTask([&, n, waitOn](PixFiber* f) {
            // The stack grows downward, so a child running below the parent has a lower frame
            // address and the difference is positive. It must also be smaller than one fiber
            // stack, or the child would be running somewhere else.
            childDepth.push_back(static_cast<intptr_t>(parentFrame) -
                                 reinterpret_cast<intptr_t>(__builtin_frame_address(0)));
            trace.push_back("child " + std::to_string(n));
            if (waitOn != nullptr) {
                f->wait(waitOn);
                trace.push_back("child " + std::to_string(n) + " resumed");
            }
        });
    };
    RecordingRequester childDone[3];
    {
        // Starting the children under the parent's causality while the parent waits is what lets
        // them be recycled onto its fiber.
        ResumeCausality under(parentCausality);
        start(child(1, nullptr), &childDone[0]);
        EXPECT_EQ(childDone[0].completed, 1);
        // This child waits too, so the one stack now carries the parent's wait and, on top of it,
        // the child's.
        start(child(2, childRequest), &childDone[1]);
        EXPECT_EQ(childDone[1].completed, 0);
    }
    // Resumes child 2, which finishes and leaves the fiber in the parent's wait again, ready for
    // child 3.
    childRequest->complete();
    EXPECT_EQ(childDone[1].completed, 1);
    {
        ResumeCausality under(parentCausality);
        start(child(3, nullptr), &childDone[2]);
    }
    EXPECT_EQ(childDone[2].completed, 1);
    // No child took a fiber of its own, and each ran deeper on the parent's stack.
    EXPECT_EQ(summaryValue("Request Attempts:"), 1);
    EXPECT_EQ(inUse(), 1);
    ASSERT_EQ(childDepth.size(), 3u);
    for (intptr_t d : childDepth) {
        EXPECT_GT(d, 0);
        EXPECT_LT(d, static_cast<intptr_t>(FiberStackSize));
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"parent waits", "child 1", "child 2", "child 2 resumed", "child 3"}));
    // Three children have ended on the parent's stack, yet the parent has not been resumed or
    // reported: its wait ends with its own request and not with theirs.
    EXPECT_EQ(parentDone.completed, 0);
    // The fiber's trace notes went to its instance's message ring.
    EXPECT_TRUE(ringHas("ENTER: recyclable task 'LambdaTask'"));
    EXPECT_TRUE(ringHas("WAIT: recyclable wait on 'ManualRequest'"));
    EXPECT_TRUE(ringHas("REENTER: recycling into child 'LambdaTask'"));
    parentRequest->complete();
    // The 0 is WaitResultCompleted, which shows that the children's waits did not disturb the
    // result of the parent's.
    EXPECT_EQ(trace.back(), "parent resumed 0");
    EXPECT_EQ(parentDone.completed, 1);
    EXPECT_TRUE(ringHas("EXIT: recyclable task"));
    parentCausality->release();

    // A task started outside the parent's causality gets a fiber of its own.
    RecordingRequester other;
    start(new LambdaTask([](PixFiber*) {}), &other);
    EXPECT_EQ(other.completed, 1);
    EXPECT_EQ(summaryValue("Request Attempts:"), 2);
    // Both fibers taken in this test, the parent's and the one for the unrelated task, are back in
    // the pool.
    EXPECT_EQ(inUse(), 0);
}

TEST_F(PoolSchedulerTest, ChildErrorGoesToTheChildNotTheParent)
{
    ManualRequest* parentRequest = new ManualRequest();
    PixCausalityRef* parentCausality = nullptr;
    RecordingRequester parentDone, childDone;
    int parentStatus = -1;
    {
        AutoCausality c(factory, u"parent");
        start(new LambdaTask([&](PixFiber* f) {
                  parentCausality = GetGlobalCausalityRef(u"test");
                  f->wait(parentRequest);
                  // Read after a child has posted an error on the same fiber; 0 means that the
                  // child's error state was not left behind for the parent.
                  parentStatus = f->status();
              }),
              &parentDone);
    }
    {
        ResumeCausality under(parentCausality);
        // The error has to reach childDone with its code and text, although the body runs on a
        // fiber that belongs to the parent's task.
        start(new LambdaTask([](PixFiber* f) { f->postError(u"child broke", 4); }), &childDone);
    }
    EXPECT_EQ(childDone.failed, 1);
    EXPECT_EQ(childDone.lastCode, 4);
    EXPECT_EQ(childDone.lastText, u"child broke");
    EXPECT_TRUE(ringHas("ERR: postError (4) 'child broke'"));
    parentRequest->complete();
    EXPECT_EQ(parentStatus, 0);
    EXPECT_EQ(parentDone.completed, 1);
    parentCausality->release();
}

TEST_F(PoolSchedulerTest, WithoutCausalityTasksAreNotRecycled)
{
    RecordingRequester done;
    start(new LambdaTask([](PixFiber* f) { EXPECT_EQ(f->status(), 0); }), &done);
    EXPECT_EQ(done.completed, 1);
    EXPECT_TRUE(ringHas("MSG: This fiber is not recycled because there is no causality"));
    // Not being recyclable does not keep the fiber: it goes back as soon as the task is done.
    EXPECT_EQ(inUse(), 0);
}

// Anonymous tasks may hold half the pool; a task in a causality may still take a fiber, and a
// waiting one runs when a fiber comes back.
TEST_F(PoolSchedulerTest, AnonymousTasksWaitForAFiberThatComesBack)
{
    std::vector<ManualRequest*> requests;
    // Sized in advance because pointers to the elements are handed out as requesters; growing the
    // vector later would move them.
    std::vector<RecordingRequester> done(5);
    int fifthRan = 0;
    // Four waiting tasks use up the anonymous half of the pool, instances 0 to 3. The fifth has to
    // queue although four instances are free.
    for (int i = 0; i < 4; ++i) {
        requests.push_back(new ManualRequest());
        ManualRequest* r = requests.back();
        start(new LambdaTask([r](PixFiber* f) { f->wait(r); }), &done[i]);
    }
    EXPECT_EQ(inUse(), 4);
    start(new LambdaTask([&](PixFiber*) { ++fifthRan; }), &done[4]);
    EXPECT_EQ(fifthRan, 0);
    EXPECT_EQ(summaryValue("Outstanding Requests:"), 1);

    RecordingRequester inCausality;
    {
        // With a causality all eight instances are open to the task, so it runs at once and
        // overtakes the queued fifth task.
        ResumeCausality under(newCausality(u"c"));
        start(new LambdaTask([](PixFiber*) {}), &inCausality);
    }
    EXPECT_EQ(inCausality.completed, 1);

    // Ends the first task. Its fiber returns to the pool and is given to the queued task, which
    // runs to its end before complete() returns.
    requests[0]->complete();
    EXPECT_EQ(done[0].completed, 1);
    EXPECT_EQ(fifthRan, 1);
    EXPECT_EQ(done[4].completed, 1);
    // The first four and the one in a causality got a fiber straight away; the fifth task is the
    // one that waited.
    EXPECT_EQ(summaryValue("Request Waits:"), 1);
    EXPECT_EQ(summaryValue("Outstanding Requests:"), 0);
    for (int i = 1; i < 4; ++i)
        requests[i]->complete();
    EXPECT_EQ(inUse(), 0);
    // Six are four waiting tasks, the queued fifth and the one in a causality.
    EXPECT_EQ(summaryValue("Requests Completed:"), 6);
}

TEST_F(PoolSchedulerTest, CancelDuringAllocationAndOnItsOwnFiber)
{
    std::vector<RecordingRequester> done(5);
    // Filled with -1 so that a body that was not resumed can be told from one that saw a wait
    // result.
    std::vector<int> results(4, -1);
    std::vector<PixTaskRequest*> running;
    for (int i = 0; i < 4; ++i) {
        ManualRequest* r = new ManualRequest();
        running.push_back(start(new LambdaTask([r, &results, i](PixFiber* f) { results[i] = f->wait(r); }), &done[i]));
    }
    int ran = 0;
    int deleted = 0;
    PixTaskRequest* waiting = start(new LambdaTask([&](PixFiber*) { ++ran; }, &deleted), &done[4]);
    EXPECT_EQ(summaryValue("Outstanding Requests:"), 1);  // the fifth waits for a fiber
    // This task has no fiber yet, so the cancel withdraws the resource request and deletes the
    // task without running its body.
    waiting->cancelRequest();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(summaryValue("Canceled Requests:"), 1);
    EXPECT_EQ(summaryValue("Outstanding Requests:"), 0);

    for (int i = 0; i < 4; ++i) {
        // These tasks sit in a wait on their own fibers. The cancel resumes the body with
        // WaitResultCanceled and the body runs to its end, so the fiber is back before the next
        // line: 3, 2, 1 and then 0 remain in use.
        running[i]->cancelRequest();
        EXPECT_EQ(results[i], WaitResultCanceled);
        EXPECT_EQ(inUse(), 3 - i);  // the fiber went back to the pool
    }
    EXPECT_EQ(ran, 0);
    // Neither kind of cancel may reach a requester, as a completion or as an error.
    for (const RecordingRequester& r : done)
        EXPECT_EQ(r.completed + r.failed, 0);
}

// The fiber resource is counted off the causality that took it, not the one current when the
// finished fiber is deleted: a task completed and one cancelled from another causality.
TEST_F(PoolSchedulerTest, ReleaseIsCountedOffTheCausalityThatTookTheFiber)
{
    // Runs the same sequence twice, ending the task by completion and then by cancel, with fresh
    // causalities for each pass.
    for (const bool cancel : {false, true}) {
        PixCausalityRef* taker = newCausality(u"taker");
        PixCausalityRef* other = newCausality(u"other");
        ManualRequest* request = new ManualRequest();
        RecordingRequester done;
        int result = -1;
        PixTaskRequest* task = nullptr;
        {
            ResumeCausality under(taker);
            task = start(new LambdaTask([request, &result](PixFiber* f) { result = f->wait(request); }), &done);
            EXPECT_EQ(heldByCurrentCausality(), 1);
        }
        {
            // The task now ends while a different causality is current, so a release that went by
            // the current one would change the wrong count.
            ResumeCausality under(other);
            if (cancel)
                task->cancelRequest();
            else
                request->complete();
            // This causality took no fiber, so it must hold no count at all, neither a credit nor
            // a debt.
            EXPECT_EQ(heldByCurrentCausality(), -1);
        }
        EXPECT_EQ(result, cancel ? WaitResultCanceled : WaitResultCompleted) << cancel;
        EXPECT_EQ(done.completed, cancel ? 0 : 1);
        EXPECT_EQ(inUse(), 0);
        ResumeCausality under(taker);
        // Back under the taker, the count of 1 seen above must be gone.
        EXPECT_EQ(heldByCurrentCausality(), -1) << cancel;
    }
}

// A dispenser deeper than the pool is large refuses the type: tasks fail instead of running.
class PoolOnDeepDispenserTest : public PoolSchedulerTest
{
protected:
    // Ten levels of nesting are more than the eight instances of the pool, which is the condition
    // for the refusal.
    unsigned depth() const override { return 10; }
};

TEST_F(PoolOnDeepDispenserTest, TasksFailWhenTheDispenserRefusedTheType)
{
    // Here -1 comes from summaryValue() finding no row: the fiber type was not registered.
    EXPECT_EQ(summaryValue("Maximum Instances:"), -1);
    RecordingRequester done;
    int ran = 0;
    int deleted = 0;
    // The scheduler still accepts the task, but the start ends in an error with code -1, and the
    // task is deleted without having run.
    start(new LambdaTask([&](PixFiber*) { ++ran; }, &deleted), &done);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(done.failed, 1);
    EXPECT_EQ(done.lastCode, -1);
}

// FIBEROLDPOOL: every task runs on a base fiber of its own while holding a fiber resource.
class OldPoolTest : public PoolSchedulerTest
{
protected:
    bool oldPool() const override { return true; }
};

TEST_F(OldPoolTest, TasksHoldAFiberResourceAndAreNotRecycled)
{
    ManualRequest* parentRequest = new ManualRequest();
    PixCausalityRef* parent = newCausality(u"parent");
    RecordingRequester parentDone, childDone;
    bool childRan = false;
    PixTaskRequest* r = nullptr;
    {
        ResumeCausality under(parent);
        r = start(new LambdaTask([&](PixFiber* f) { f->wait(parentRequest); }), &parentDone);
    }
    Name name;
    // The name is the task's own, followed by that of the adapter that holds the resource for it.
    EXPECT_EQ(std::u16string(r->name(name)), u"LambdaTask.SimpleResourceTaskRequestAdapter");
    EXPECT_EQ(inUse(), 1);
    EXPECT_NE(typePage().find("<TD>User:</TD><TD>LambdaTask</TD>"), std::string::npos);
    {
        // The same situation that leads to recycling in the other mode: a child is started under
        // the causality of a waiting parent.
        ResumeCausality under(parent);
        start(new LambdaTask([&](PixFiber*) { childRan = true; }), &childDone);
    }
    // The child took a fiber of its own although its parent waits under the same causality.
    EXPECT_TRUE(childRan);
    EXPECT_EQ(childDone.completed, 1);
    // Two attempts, one for the parent and one for the child, show that both went to the
    // dispenser.
    EXPECT_EQ(summaryValue("Request Attempts:"), 2);
    EXPECT_FALSE(ringHas("ENTER: recyclable task 'LambdaTask'"));
    parentRequest->complete();
    EXPECT_EQ(parentDone.completed, 1);
    EXPECT_EQ(inUse(), 0);
}

TEST_F(OldPoolTest, FailureGoesToTheRingAndCancelReleasesTheFiber)
{
    RecordingRequester failed;
    start(new LambdaTask([](PixFiber* f) { f->postError(u"broke", 4); }), &failed);
    EXPECT_EQ(failed.failed, 1);
    EXPECT_EQ(failed.lastCode, 4);
    EXPECT_EQ(failed.lastText, u"broke");
    // This mode words its ring entry differently from the recycling pool, which writes postError
    // and puts the code in parentheses.
    EXPECT_TRUE(ringHas("ERR: 4, 'broke'"));
    EXPECT_EQ(inUse(), 0);

    // Anonymous tasks hold at most half the pool here too; cancel one that waits for a fiber and
    // one that runs.
    std::vector<RecordingRequester> done(5);
    std::vector<int> results(4, -1);
    std::vector<PixTaskRequest*> running;
    for (int i = 0; i < 4; ++i) {
        ManualRequest* r = new ManualRequest();
        running.push_back(start(new LambdaTask([r, &results, i](PixFiber* f) { results[i] = f->wait(r); }), &done[i]));
    }
    int ran = 0;
    int deleted = 0;
    PixTaskRequest* waiting = start(new LambdaTask([&](PixFiber*) { ++ran; }, &deleted), &done[4]);
    EXPECT_EQ(summaryValue("Outstanding Requests:"), 1);
    // Still queued for a resource, so the task is dropped unrun, and the dispenser counts the
    // request as canceled.
    waiting->cancelRequest();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(summaryValue("Canceled Requests:"), 1);
    for (int i = 0; i < 4; ++i) {
        // Cancels a task that runs on a base fiber. Its wait returns WaitResultCanceled, and the
        // fiber resource must be given back too, which the falling count in use shows.
        running[i]->cancelRequest();
        EXPECT_EQ(results[i], WaitResultCanceled);
        EXPECT_EQ(inUse(), 3 - i);
    }
    EXPECT_TRUE(ringHas("cancelRequest"));
    EXPECT_EQ(ran, 0);
    for (const RecordingRequester& r : done)
        EXPECT_EQ(r.completed + r.failed, 0);
}

}  // namespace
