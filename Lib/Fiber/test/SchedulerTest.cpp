// The scheduler, its task controller and request groups, on the stack-switching driver.
#include "FiberTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Fid/Fid.h"
#include "Platform/Platform.h"
#include "LogApi/Log.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <exception>
#include <stdexcept>

namespace {

// Exercises the fiber scheduler without a pool: start() wraps a lambda in a task, and its fiber
// runs on the calling thread until it waits, yields or ends. A test then completes, fails or
// cancels the request, which resumes the fiber inside that call, so local variables captured by
// reference carry the results out. The first tests cover wait results, errors, cancellation and
// request groups. Later ones interleave fibers to check that domain stack, rounding mode,
// exceptions in flight and causality belong to the fiber and that the main context finds its own
// again.
class SchedulerTest : public ::testing::Test
{
protected:
    void SetUp() override { scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr); }
    void TearDown() override { scheduler->deleteMe(); }

    // Starts a fiber for body; the fiber's report goes to requester.
    PixTaskRequest* start(std::function<void(PixFiber*)> body, RecordingRequester* requester, int* deleted = nullptr)
    {
        PixTaskRequest* fiber = scheduler->newFiber(new LambdaTask(std::move(body), deleted));
        fiber->setRequester(requester);
        fiber->startRequest();
        return fiber;
    }

    // The scheduler gets this clock's address, so time stands still until a test moves it.
    VirtualClock clock{100.0};
    PixScheduler* scheduler = nullptr;
};

TEST_F(SchedulerTest, WaitReportsCompletionFailureAndCancel)
{
    struct Case
    {
        const char* what;
        ManualRequest::OnStart onStart;
        int finish;  // 0 complete later, 1 fail later, 2 cancel the fiber, -1 nothing (finished at start)
        WaitResult expected;
        int expectedReports;  // requester: 1 complete, 2 error, 0 nothing
    };
    const Case cases[] = {
        {"async complete", ManualRequest::OnStart::Pend, 0, WaitResultCompleted, 1},
        {"sync complete", ManualRequest::OnStart::Complete, -1, WaitResultCompleted, 1},
        {"async failure", ManualRequest::OnStart::Pend, 1, WaitResultFailed, 2},
        {"sync failure", ManualRequest::OnStart::Fail, -1, WaitResultFailed, 2},
        {"canceled", ManualRequest::OnStart::Pend, 2, WaitResultCanceled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRequester requester;
        int canceledRequests = 0;
        int deleted = 0;
        // The request deletes itself when it completes, fails or is canceled, so the test must not
        // touch it after that point.
        ManualRequest* request = new ManualRequest(c.onStart, &canceledRequests);
        int result = -1;
        int afterWait = 0;
        int code = 0;
        std::u16string error;
        PixTaskRequest* fiber = start(
            [&](PixFiber* f) {
                result = f->wait(request);
                ++afterWait;
                // The inner error is read before the body posts its own. postError() puts the new
                // text in front, giving "outer / late failure", and its -1 does not replace the
                // code 9 or 7 already there.
                if (result == WaitResultFailed) {
                    error = f->lastError(&code).text();
                    f->postError(u"outer", -1);
                }
            },
            &requester, &deleted);
        // When the request finishes inside its start, it is already deleted here, so this branch
        // looks at counters and not at the request.
        if (c.finish == -1) {
            EXPECT_EQ(afterWait, 1);  // no switch: the fiber ran straight through
        } else {
            // The fiber is parked in wait() and the request is still alive, so reading started is
            // valid until one of the calls below ends it.
            EXPECT_EQ(afterWait, 0);
            EXPECT_TRUE(request->started);
            if (c.finish == 0)
                request->complete();
            else if (c.finish == 1)
                request->fail(9, u"late failure");
            else
                fiber->cancelRequest();
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(afterWait, 1);
        EXPECT_EQ(deleted, 1);
        // The request hears of a cancel in the one case where the fiber is canceled during its
        // wait; a finished request must not be canceled afterwards.
        EXPECT_EQ(canceledRequests, c.finish == 2 ? 1 : 0);
        EXPECT_EQ(requester.completed, c.expectedReports == 1 ? 1 : 0);
        EXPECT_EQ(requester.failed, c.expectedReports == 2 ? 1 : 0);
        if (c.expected == WaitResultFailed) {
            const int expectedCode = c.finish == 1 ? 9 : 7;
            const std::u16string inner = c.finish == 1 ? u"late failure" : u"sync failure";
            EXPECT_EQ(code, expectedCode);
            EXPECT_EQ(error, inner);
            EXPECT_EQ(requester.lastCode, expectedCode);
            EXPECT_EQ(requester.lastText, u"outer / " + inner);
        }
    }
}

TEST_F(SchedulerTest, ControllerErrorsAndStatus)
{
    RecordingRequester requester;
    std::vector<std::u16string> texts;
    std::vector<int> codes, statuses;
    start(
        [&](PixFiber* f) {
            int code = 0;
            // With no error posted, lastError() still answers "request canceled" and -1. Whether
            // there is an error has to be learned from status(), which is 0 here.
            texts.push_back(f->lastError(&code).text());
            codes.push_back(code);
            statuses.push_back(f->status());
            f->postError(u"first", 3);
            // Newer text goes in front of the older, and the -1 leaves the earlier code in place:
            // the result is "second / first" with code 3.
            f->postError(u"second", -1);
            texts.push_back(f->lastError(&code).text());
            codes.push_back(code);
            statuses.push_back(f->status());
            // Takes the error away, so status() returns to 0 and the fiber ends as completed, not
            // as failed.
            f->logAndClearError(u"label");
            statuses.push_back(f->status());
            texts.push_back(f->lastError(&code).text());
            codes.push_back(code);
        },
        &requester);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"request canceled", u"second / first", u"request canceled"}));
    EXPECT_EQ(codes, (std::vector<int>{-1, 3, -1}));
    EXPECT_EQ(statuses, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(requester.completed, 1);
}

TEST_F(SchedulerTest, CanceledFiberNeverReportsEvenAfterClearingTheCancel)
{
    RecordingRequester requester;
    WaitResult result = WaitResultRunning;
    int status = -1;
    ManualRequest* request = new ManualRequest();
    PixTaskRequest* fiber = start(
        [&](PixFiber* f) {
            result = f->wait(request);
            status = f->status();
            // Clearing removes the error but does not undo the cancel: the requester hears
            // nothing, although the body ends without an error.
            f->clearError();
        },
        &requester);
    fiber->cancelRequest();
    EXPECT_EQ(result, WaitResultCanceled);
    // Status 2 means canceled; a posted error gives 1, as the test above shows.
    EXPECT_EQ(status, 2);
    EXPECT_EQ(requester.completed + requester.failed, 0);
}

TEST_F(SchedulerTest, CancelBeforeRunDropsTheFiber)
{
    RecordingRequester requester;
    int deleted = 0;
    int ran = 0;
    PixTaskRequest* fiber = scheduler->newFiber(new LambdaTask([&](PixFiber*) { ++ran; }, &deleted));
    fiber->setRequester(&requester);
    // Canceled before startRequest(), so there is no stack to unwind; the task is deleted and its
    // body does not run.
    fiber->cancelRequest();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(requester.completed + requester.failed, 0);
}

TEST_F(SchedulerTest, FibersStartedFromAFiberRunWhenItGivesWay)
{
    std::vector<std::string> order;
    RecordingRequester r1, r2;
    ManualRequest* request = new ManualRequest();
    start(
        [&](PixFiber* f) {
            order.push_back("outer start");
            PixTaskRequest* inner = scheduler->newFiber(new LambdaTask([&](PixFiber*) { order.push_back("inner"); }));
            inner->setRequester(&r2);
            // Called on a fiber, the start queues the new one and returns; the outer fiber keeps
            // running until it gives way.
            inner->startRequest();
            order.push_back("outer before wait");
            // The wait hands control to the queued inner fiber, which is why "inner" is in the
            // list before the outer request has completed.
            f->wait(request);
            order.push_back("outer after wait");
        },
        &r1);
    EXPECT_EQ(order, (std::vector<std::string>{"outer start", "outer before wait", "inner"}));
    request->complete();
    EXPECT_EQ(order.back(), "outer after wait");
    EXPECT_EQ(r1.completed, 1);
    EXPECT_EQ(r2.completed, 1);
}

// A request that the side holding it completes, as often as it is waited for.
class HandOverRequest final : public PixTaskRequest
{
public:
    // Nothing to do: the request is finished by whoever calls complete().
    void startRequest() override {}
    // Forgets the requester but does not delete, because these objects live on the test's stack
    // and serve several waits.
    void cancelRequest() override { requester_ = nullptr; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"HandOverRequest");
        return buffer.text();
    }
    // A requester is set for the span of one wait, so its presence tells that a fiber is waiting
    // here.
    bool waiting() const { return requester_ != nullptr; }
    void complete()
    {
        // The member is cleared before the report. The woken fiber may wait on this object again
        // and set a new requester, which a later clearing would wipe out.
        PixRequester* r = requester_;
        requester_ = nullptr;
        r->onRequestComplete();
    }

private:
    PixRequester* requester_ = nullptr;
};

// Two fibers wake each other and wait: each wait switches straight to the other, ready fiber,
// which goes on with its own domain stack and floating-point rounding mode.
TEST_F(SchedulerTest, WaitSwitchesToAReadyFiberWithItsOwnState)
{
    HandOverRequest toA, toB;
    std::vector<std::string> trace;
    RecordingRequester qa, qb;
    const int mainRounding = std::fegetround();
    const unsigned mainFid = FidActiveFidId();
    // Runs on the calling fiber and reads the domain and rounding mode in force right after a
    // switch, when a mix-up with the other fiber would show.
    auto note = [&](const char* who, int round, int rounding) {
        trace.push_back(std::string(who) + std::to_string(round) + " fid " + std::to_string(FidActiveFidId()) +
                        (std::fegetround() == rounding ? " own rounding" : " other rounding"));
    };
    start(
        [&](PixFiber* f) {
            // The entry stays pushed through all three waits, so fiber a must find 1111 on top
            // after every switch, and b finds 2222.
            void* token = FidPushEntry(1111u);
            // The two fibers round in opposite directions, so a mode carried over from the other
            // one cannot go unnoticed.
            std::fesetround(FE_UPWARD);
            for (int round = 0; round < 3; ++round) {
                EXPECT_EQ(f->wait(&toA), WaitResultCompleted);
                note("a", round, FE_UPWARD);
                // complete() calls through the requester, so it may be used only while the other
                // fiber is waiting.
                if (toB.waiting())
                    toB.complete();
            }
            FidPopEntry(token);
        },
        &qa);
    start(
        [&](PixFiber* f) {
            void* token = FidPushEntry(2222u);
            std::fesetround(FE_DOWNWARD);
            for (int round = 0; round < 3; ++round) {
                // Fiber a started first and is already waiting, so b begins by waking it. Its own
                // wait then switches to a, which notes a0 and wakes b in return; the notes
                // alternate up to b2.
                if (toA.waiting())
                    toA.complete();
                EXPECT_EQ(f->wait(&toB), WaitResultCompleted);
                note("b", round, FE_DOWNWARD);
            }
            FidPopEntry(token);
        },
        &qb);
    EXPECT_EQ(trace, (std::vector<std::string>{"a0 fid 1111 own rounding", "b0 fid 2222 own rounding",
                                               "a1 fid 1111 own rounding", "b1 fid 2222 own rounding",
                                               "a2 fid 1111 own rounding", "b2 fid 2222 own rounding"}));
    EXPECT_EQ(qa.completed, 1);
    EXPECT_EQ(qb.completed, 1);
    // The main context must get back its own rounding mode and domain, although both fibers
    // changed theirs.
    EXPECT_EQ(std::fegetround(), mainRounding);
    EXPECT_EQ(FidActiveFidId(), mainFid);
}

TEST_F(SchedulerTest, RequestGroupWaitAny)
{
    RecordingRequester requester;
    int aCanceled = 0;
    ManualRequest* a = new ManualRequest(ManualRequest::OnStart::Pend, &aCanceled);
    ManualRequest* b = new ManualRequest();
    ManualRequest* c = new ManualRequest(ManualRequest::OnStart::Complete);
    std::vector<std::pair<int, int>> results;  // (result, value)
    PixTaskRequest* fiber = start(
        [&](PixFiber* f) {
            PixTodo* todo = f->newTodo(StringId(u"group"));
            int value = -1;
            // An empty group answers 3 and leaves value alone, just like the call below with two
            // requests still running. waitAll() treats an empty group differently.
            results.emplace_back(todo->waitAny(&value, false), value);  // empty, not blocking
            todo->addRequest(a, 10);
            todo->addRequest(b, 20);
            results.emplace_back(todo->waitAny(&value, false), -1);  // still running
            todo->addRequest(c, 30);                                  // finished inside start
            // value is passed by reference and read when the pair is built, after waitAny() has
            // returned, so it holds the number of the finished request whatever the order of
            // evaluation.
            results.emplace_back(todo->waitAny(&value, true), value);
            results.emplace_back(todo->waitAny(&value, true), value);  // blocks until b fails
            int code = 0;
            // The failed request's text and code reach the fiber's error state, so they can be
            // read here and cleared before the group is used again.
            const Name text = f->lastError(&code);
            results.emplace_back(code, text.text() == std::u16string(u"b failed") ? 1 : 0);
            f->clearError();
            results.emplace_back(todo->waitAny(&value, true), value);  // blocks until canceled
            // The canceled wait also canceled the remaining request, which leaves the group empty
            // and ready for deleteMe().
            results.emplace_back(todo->isEmpty() ? 1 : 0, 0);
            todo->deleteMe();
        },
        &requester);
    // Three results mean that the fiber is blocked in the fourth waitAny(): c was taken at once,
    // while a and b are still pending.
    ASSERT_EQ(results.size(), 3u);  // blocked until something reports
    b->fail(5, u"b failed");
    // The failure yields two entries, the wait result and the check of the error, before the fiber
    // blocks again.
    ASSERT_EQ(results.size(), 5u);
    // The fiber now blocks on a: cancel it.
    fiber->cancelRequest();
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[0], std::make_pair(3, -1));
    EXPECT_EQ(results[1], std::make_pair(3, -1));
    EXPECT_EQ(results[2], std::make_pair(0, 30));
    EXPECT_EQ(results[3], std::make_pair(1, 20));
    EXPECT_EQ(results[4], std::make_pair(5, 1));
    // The result 2 is the cancel. The 20 is left over from b, because a canceled wait does not
    // write value.
    EXPECT_EQ(results[5], std::make_pair(2, 20));
    EXPECT_EQ(results[6], std::make_pair(1, 0));
    EXPECT_EQ(aCanceled, 1);
    EXPECT_EQ(requester.completed + requester.failed, 0);
}

TEST_F(SchedulerTest, RequestGroupWaitAnyCanceled)
{
    RecordingRequester requester;
    int canceled = 0;
    std::vector<int> results;
    PixTaskRequest* fiber = start(
        [&](PixFiber* f) {
            PixTodo* todo = f->newTodo(StringId(u"group"));
            todo->addRequest(new ManualRequest(ManualRequest::OnStart::Pend, &canceled), 1);
            todo->addRequest(new ManualRequest(ManualRequest::OnStart::Pend, &canceled), 2);
            int value = -1;
            results.push_back(todo->waitAny(&value, true));
            results.push_back(todo->isEmpty() ? 1 : 0);
            todo->deleteMe();
        },
        &requester);
    EXPECT_TRUE(results.empty());
    // The fiber blocks on the whole group, so one cancel has to reach both requests; the shared
    // counter ends at 2.
    fiber->cancelRequest();
    EXPECT_EQ(results, (std::vector<int>{2, 1}));
    EXPECT_EQ(canceled, 2);
    EXPECT_EQ(requester.completed + requester.failed, 0);
}

TEST_F(SchedulerTest, RequestGroupWaitAll)
{
    RecordingRequester requester;
    ManualRequest* a = new ManualRequest();
    ManualRequest* b = new ManualRequest();
    int canceled = 0;
    ManualRequest* c = new ManualRequest(ManualRequest::OnStart::Pend, &canceled);
    std::vector<std::pair<int, int>> results;
    PixTaskRequest* fiber = start(
        [&](PixFiber* f) {
            PixTodo* todo = f->newTodo(StringId(u"all"));
            int value = -1;
            // With nothing to wait for, waitAll() answers 0, completed, where waitAny() answers 3.
            results.emplace_back(todo->waitAll(&value, false), value);  // nothing running: done
            todo->addRequest(a, 1);
            todo->addRequest(b, 2);
            // Finishes inside addRequest(), so it does not hold up the group; a and b still do,
            // and the check below answers 3.
            todo->addRequest(new ManualRequest(ManualRequest::OnStart::Complete), 3);
            results.emplace_back(todo->waitAll(&value, false), value);
            results.emplace_back(todo->waitAll(&value, true), value);  // until both are done
            todo->addRequest(c, 4);
            todo->addRequest(new ManualRequest(ManualRequest::OnStart::Fail), 5);
            // A failure ends waitAll() without waiting for c, which is still pending, and value
            // names the failed request, 5.
            results.emplace_back(todo->waitAll(&value, true), value);  // the failure at once
            f->clearError();
            todo->addRequest(new ManualRequest(ManualRequest::OnStart::Pend, &canceled), 6);
            // Blocks on c and the sixth request until the fiber is canceled. value keeps the 5 of
            // the failure, as the cancel writes nothing.
            results.emplace_back(todo->waitAll(&value, true), value);  // canceled
            todo->deleteMe();
        },
        &requester);
    ASSERT_EQ(results.size(), 2u);
    a->complete();
    EXPECT_EQ(results.size(), 2u);  // one still running: not woken
    b->complete();
    // Completing b finishes the blocking waitAll(). The fiber then runs on through the failure,
    // which needs no wait, and stops in the last waitAll(), so two results are added.
    ASSERT_EQ(results.size(), 4u);
    fiber->cancelRequest();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0], std::make_pair(0, -1));
    EXPECT_EQ(results[1], std::make_pair(3, -1));
    EXPECT_EQ(results[2], std::make_pair(0, -1));
    EXPECT_EQ(results[3], std::make_pair(1, 5));
    EXPECT_EQ(results[4], std::make_pair(2, 5));
    EXPECT_EQ(canceled, 2);  // c and the sixth request
}

TEST_F(SchedulerTest, RunYieldedTasksGivesTimeSlicesInOrder)
{
    std::vector<std::string> trace;
    RecordingRequester ra, rb;
    auto body = [&](const char* who) {
        return [&, who](PixFiber* f) {
            for (int i = 0; i < 6; ++i) {
                trace.push_back(std::string(who) + std::to_string(i));
                // Time moves by hand. In a slice of 0.1 the steps reach 0.04, 0.08 and 0.12, so
                // the third step is the first to find the slice used up, and its yield gives way.
                clock.now += 0.04;
                // Any other result means that the fiber should stop, so the body leaves without
                // further steps.
                if (f->yield() != WaitResultCompleted)
                    return;
            }
        };
    };
    start(body("a"), &ra);
    start(body("b"), &rb);
    // Outside a slice, each yield gives way at once.
    EXPECT_EQ(trace, (std::vector<std::string>{"a0", "b0"}));
    trace.clear();
    scheduler->runYieldedTasks(0.1);
    // a runs until the slice ends (0.04 per step), then gives way; b waits its turn.
    EXPECT_EQ(trace, (std::vector<std::string>{"a1", "a2", "a3"}));
    trace.clear();
    // a has gone to the back of the queue, so the second slice belongs to b and covers the same
    // three steps.
    scheduler->runYieldedTasks(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"b1", "b2", "b3"}));
    trace.clear();
    // Each fiber has two steps left, 0.08 in all, so a slice of 10 cuts neither of them short.
    scheduler->runYieldedTasks(10);
    scheduler->runYieldedTasks(10);
    EXPECT_EQ(trace, (std::vector<std::string>{"a4", "a5", "b4", "b5"}));
    EXPECT_EQ(ra.completed, 1);
    EXPECT_EQ(rb.completed, 1);
}

// Two fibers interleave inside catch handlers and inside their own domain entries: each keeps its
// own exception in flight and its own domain stack.
TEST_F(SchedulerTest, ExceptionAndDomainStateFollowEachFiber)
{
    std::vector<std::string> trace;
    ManualRequest* ra = new ManualRequest();
    ManualRequest* rb = new ManualRequest();
    RecordingRequester qa, qb;
    const unsigned mainDepth = FidStackDepth();
    const unsigned mainFid = FidActiveFidId();
    auto body = [&](const char* who, unsigned fid, ManualRequest** request) {
        return [&, who, fid, request](PixFiber* f) {
            // Measured on the fiber before its own push, so the notes count the fiber's own
            // entries and do not depend on the depth it starts with.
            const unsigned base = FidStackDepth();
            void* token = FidPushEntry(fid);
            try {
                throw std::runtime_error(who);
            } catch (const std::exception&) {
                // Waits while the handler is open. The C++ runtime keeps caught exceptions per
                // thread, so the switch has to exchange that record along with the stack.
                f->wait(*request);
                trace.push_back(std::string(who) + " active " + std::to_string(FidActiveFidId()) + " depth +" +
                                std::to_string(FidStackDepth() - base));
                try {
                    // b's exception was caught last on this thread. If the record were not kept
                    // per fiber, a would rethrow "b" here.
                    throw;  // the exception of this fiber's own handler
                } catch (const std::exception& again) {
                    trace.push_back(std::string(who) + " rethrew " + again.what());
                }
            }
            FidPopEntry(token);
            trace.push_back(std::string(who) + " depth +" + std::to_string(FidStackDepth() - base));
        };
    };
    start(body("a", 1234, &ra), &qa);
    start(body("b", 2345, &rb), &qb);
    EXPECT_EQ(FidStackDepth(), mainDepth);
    EXPECT_EQ(FidActiveFidId(), mainFid);
    // Both fibers are parked inside handlers, yet the main context must see no exception being
    // handled.
    EXPECT_EQ(std::current_exception(), nullptr);
    // The first handler entered resumes first, while the second is still open.
    ra->complete();
    EXPECT_EQ(std::current_exception(), nullptr);
    // b resumes after a has left its handler and ended, so its exception and its domain entry must
    // have survived that.
    rb->complete();
    EXPECT_EQ(trace, (std::vector<std::string>{"a active 1234 depth +1", "a rethrew a", "a depth +0",
                                               "b active 2345 depth +1", "b rethrew b", "b depth +0"}));
    EXPECT_EQ(FidStackDepth(), mainDepth);
    EXPECT_EQ(std::current_exception(), nullptr);
    EXPECT_EQ(qa.completed + qb.completed, 2);
}

// Endless recursion on a fiber runs into the guard zone below its stack; the fault is taken as a
// stack overflow on the alternate signal stack and the fiber's own guard ends the task.
__attribute__((noinline)) int Recurse(volatile char* previous, int depth)
{
    // The volatile buffer makes every call use at least 1024 bytes of stack, so the end is reached
    // in a predictable way.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (previous != nullptr)
        frame[1] = previous[0];
    if (depth > (1 << 30))  // never reached: the stack ends long before
        return frame[1];
    // Adding frame[1] after the call keeps this from being a tail call, which could be turned into
    // a loop that uses no stack.
    return Recurse(frame, depth + 1) + frame[1];
}

class FaultCapture final : public PixLogCapture
{
public:
    // Keeps the message alone; the test below searches it and has no use for the other arguments.
    void onLogLine(const WChar*, int, const WChar* message) override { lines.emplace_back(message); }
    std::vector<std::u16string> lines;
};

TEST_F(SchedulerTest, StackOverflowIsCaughtAtTheGuardPage)
{
#ifdef ZAMTA_ADDRESS_SANITIZER
    // The address sanitizer's own stack bookkeeping aborts when a fault on a fiber stack jumps
    // from the alternate signal stack back to the fiber's guard; the plain build covers this.
    GTEST_SKIP();
#endif
    FaultCapture capture;
    // Log output is caught while the overflow happens. The former capture is put back before any
    // check and before capture goes out of scope.
    PixLogCapture* previous = LogSetCapture(&capture);
    RecordingRequester requester;
    int deleted = 0;
    int after = 0;
    start(
        [&](PixFiber*) {
            Recurse(nullptr, 0);
            ++after;
        },
        &requester, &deleted);
    LogSetCapture(previous);
    // The body is abandoned inside the recursion and does not go on behind it, but the task is
    // still deleted and the requester gets one error.
    EXPECT_EQ(after, 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(requester.failed, 1);
    // The fault must be recognized as a stack overflow; a line with "segfault" would mean that it
    // was taken for an ordinary bad access.
    for (const std::u16string& line : capture.lines)
        EXPECT_EQ(line.find(u"segfault"), std::u16string::npos);
    // The thread goes on, and so do new fibers.
    RecordingRequester next;
    start([](PixFiber*) {}, &next);
    EXPECT_EQ(next.completed, 1);
}

}  // namespace

namespace {

// A fiber runs under the causality that started it, whatever is current where it is resumed;
// the resuming side gets its own back.
TEST_F(SchedulerTest, FiberKeepsItsCausalityAcrossSwitches)
{
    PlatformSetMainThread();
    PixCausalityScheduler* causalities = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &causalities, &report);
    // Saved because the scheduler set below is global to the process; it is put back at the end of
    // the test.
    PixCausalityScheduler* previous = GetGlobalCausalityScheduler();
    SetGlobalCausalityScheduler(causalities);
    {
        RecordingRequester requester;
        ManualRequest* request = new ManualRequest();
        PixCausalityRef* inFiberBefore = nullptr;
        PixCausalityRef* inFiberAfter = nullptr;
        PixCausalityRef* causalityA = nullptr;
        PixCausalityRef* causalityB = nullptr;
        {
            AutoCausality startA(factory, u"A");
            // The reference is kept just to compare its address later; after this scope it is not
            // used for access.
            causalityA = GetCurrentCausality();
            start(
                [&](PixFiber* f) {
                    inFiberBefore = GetCurrentCausality();
                    f->wait(request);
                    inFiberAfter = GetCurrentCausality();
                },
                &requester);
            // start() switched to the fiber and back at its wait, so the main context must find A
            // still current.
            EXPECT_EQ(GetCurrentCausality(), causalityA);
        }
        {
            AutoCausality startB(factory, u"B");
            causalityB = GetCurrentCausality();
            // Resumes the fiber while B is current. The fiber has to see A again, and B has to be
            // back when this call returns.
            request->complete();
            EXPECT_EQ(GetCurrentCausality(), causalityB);
        }
        EXPECT_NE(causalityA, nullptr);
        EXPECT_NE(causalityA, causalityB);
        EXPECT_EQ(inFiberBefore, causalityA);
        EXPECT_EQ(inFiberAfter, causalityA);
        EXPECT_EQ(requester.completed, 1);
    }
    // The scheduler holds the main context's causality until it goes.
    scheduler->deleteMe();
    // The test deleted the fixture's scheduler early, so a new one takes its place for TearDown()
    // to delete.
    scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
    SetGlobalCausalityScheduler(previous);
    factory->deleteMe();
}

// Either side may change its causality between two switches: the fiber before it waits, the
// main context before it resumes the fiber. Each side finds its own causality again, whether
// it stayed the same since the last switch or not.
TEST_F(SchedulerTest, CausalityChangesOnEitherSideSurviveSwitches)
{
    PlatformSetMainThread();
    PixCausalityScheduler* causalities = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &causalities, &report);
    PixCausalityScheduler* previous = GetGlobalCausalityScheduler();
    SetGlobalCausalityScheduler(causalities);
    {
        PixCausalityRef* refs[] = {factory->newAutoCausalityRef(u"A", u"test"), factory->newAutoCausalityRef(u"B", u"test"),
                                   factory->newAutoCausalityRef(u"X", u"test")};
        // The canonical reference of refs[i], or of "none" (what suspend answers while none is current).
        auto canonical = [&](int i) {
            if (i >= 0)
                return refs[i]->causality();
            // The first suspend() hands back the current causality and leaves none; the second is
            // called with none current, and its answer is the reference that stands for that. The
            // switch back leaves the caller's state as it was.
            PixCausalityRef* was = causalities->suspend();
            PixCausalityRef* none = causalities->suspend();
            was->switchTo();
            return none;
        };
        // Makes refs[i] current, or no causality at all for -1; it is used on the fiber and in the
        // main context alike.
        auto enter = [&](int i) {
            if (i < 0)
                causalities->suspend();
            else
                refs[i]->switchTo();
        };
        struct Round
        {
            int fiber;  // the causality the fiber waits in (-1: none)
            int main;   // the causality the main context resumes it from
        };
        // Neighboring rounds differ on neither side, on one or on both. From round 1 to 2 the
        // fiber changes from 0 to 1 while the main side stays at 2; from 2 to 3 the main side
        // alone changes, to none.
        const Round rounds[] = {{0, 2}, {0, 2}, {1, 2}, {1, -1}, {-1, -1}, {2, 0}, {2, 0}, {0, 1}};
        constexpr int kRounds = sizeof rounds / sizeof rounds[0];
        std::vector<ManualRequest*> requests;
        for (int i = 0; i < kRounds; ++i)
            requests.push_back(new ManualRequest());
        std::vector<PixCausalityRef*> seenInFiber;
        RecordingRequester requester;
        start(
            [&](PixFiber* f) {
                // Between two waits the fiber notes what it sees and then enters the causality of
                // the next round, so that change happens during the main context's complete()
                // call.
                for (int i = 0; i < kRounds; ++i) {
                    enter(rounds[i].fiber);
                    f->wait(requests[i]);
                    seenInFiber.push_back(GetCurrentCausality());
                }
            },
            &requester);
        for (int i = 0; i < kRounds; ++i) {
            enter(rounds[i].main);
            requests[i]->complete();
            // By now the fiber has already moved on to its next causality, and none of that may
            // show on the main side.
            EXPECT_EQ(GetCurrentCausality(), canonical(rounds[i].main)) << "main, round " << i;
        }
        // Checked first, because the loop below indexes the vector up to kRounds.
        ASSERT_EQ(seenInFiber.size(), static_cast<size_t>(kRounds));
        for (int i = 0; i < kRounds; ++i)
            EXPECT_EQ(seenInFiber[i], canonical(rounds[i].fiber)) << "fiber, round " << i;
        EXPECT_EQ(requester.completed, 1);
        // Leaves the last causality before the references are released, so that none of them is
        // still current at that point.
        causalities->suspend();
        for (PixCausalityRef* r : refs)
            r->release();
    }
    // As in the test before, the scheduler goes before the factory and a new one is left for
    // TearDown().
    scheduler->deleteMe();
    scheduler = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
    SetGlobalCausalityScheduler(previous);
    factory->deleteMe();
}

}  // namespace
