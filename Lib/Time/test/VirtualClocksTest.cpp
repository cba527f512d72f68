// Virtual, frozen and adjustable clocks.
#include "EventApi/PiInetStack.h"

#include "TestLogCapture.h"
#include "LogApi/Log.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "TimeApi/PoxAdjustableTimeClock.h"
#include "TimeApi/PoxFrozenTimeClock.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Time moves only when set or slept on; unlike the shared clock it records the sleeps.
class ScriptedClock final : public PiTimeClock
{
public:
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override
    {
        // The request is recorded and the time moves by exactly that much, so tests can check both
        // how long a wait was asked for and its effect.
        sleeps.push_back(seconds);
        now += seconds;
    }
    bool virtualClock() override { return true; }
    double now = 0.0;
    std::vector<double> sleeps;
};

TEST(VirtTimeClock, AdvancesByTheSleepWithoutALimitClock)
{
    PoVirtTimeClock* clock = NewVirtTimeClock();
    PiTimeClock* face = clock->timeClock();
    // A new virtual clock starts at 100, not at zero or at calendar time; the sums below build on
    // that.
    EXPECT_EQ(face->time(), 100.0);
    EXPECT_TRUE(face->virtualClock());
    face->sleep(2.5);
    EXPECT_EQ(face->time(), 102.5);
    face->setTime(7.0);
    face->sleep(0.25);
    EXPECT_EQ(face->time(), 7.25);
    clock->deleteMe();
}

// The wait on the limit clock is the virtual sleep divided by the scale. The last case waits
// 0.0075 s although that is less than 0.01, so the slack must be measured in virtual seconds:
// there the sleep is 0.03.
TEST(VirtTimeClock, PacesSleepsByTheLimitClockAtItsScale)
{
    struct Case
    {
        double scale;
        double sleep;
        std::vector<double> limitSleeps;
    };
    const Case cases[] = {
        {1.0, 0.005, {}},  // within the 0.01 s slack: no wait
        {1.0, 1.0, {1.0}},
        {2.0, 1.0, {0.5}},  // two virtual seconds per limit second
        {0.5, 1.0, {2.0}},
        {4.0, 0.03, {0.0075}},
    };
    for (const Case& c : cases) {
        ScriptedClock limit;
        // Differs from the virtual clock's starting 100, so a mix-up of the two absolute times
        // would show.
        limit.now = 50.0;
        PoVirtTimeClock clock;
        clock.setLimitClock(&limit);
        clock.setLimitClockScale(c.scale);
        clock.sleep(c.sleep);
        // Must be an ASSERT: the loop below indexes both vectors by the expected size.
        ASSERT_EQ(limit.sleeps.size(), c.limitSleeps.size()) << "scale " << c.scale << " sleep " << c.sleep;
        for (size_t i = 0; i < c.limitSleeps.size(); ++i)
            EXPECT_DOUBLE_EQ(limit.sleeps[i], c.limitSleeps[i]) << "scale " << c.scale;
        // Virtual time advances by the full sleep, whether or not the limit clock was waited on.
        EXPECT_DOUBLE_EQ(clock.time(), 100.0 + c.sleep);
    }
}

TEST(VirtTimeClock, TimeAlreadySpentOnTheLimitClockCountsAgainstTheSleep)
{
    ScriptedClock limit;
    PoVirtTimeClock clock;
    clock.setLimitClock(&limit);
    // 0.6 s of the coming 1.0 s sleep has already passed on the limit clock, so a wait of 0.4 is
    // left.
    limit.now += 0.6;  // work done since the last synchronisation
    clock.sleep(1.0);
    ASSERT_EQ(limit.sleeps.size(), 1u);
    EXPECT_DOUBLE_EQ(limit.sleeps[0], 0.4);
    // Two seconds have passed for a one-second sleep, so nothing is left to wait for, yet virtual
    // time still gains the full second and reaches 102.
    limit.now += 2.0;  // running late: no wait at all
    clock.sleep(1.0);
    EXPECT_EQ(limit.sleeps.size(), 1u);
    EXPECT_DOUBLE_EQ(clock.time(), 102.0);

    // Copies carry every field.
    PoVirtTimeClock copy = clock;
    EXPECT_EQ(copy.time(), clock.time());
    // The second wait shows that the copy uses the same limit clock. It also shows that lateness
    // is not carried over: with one second still owed, a sleep of 0.5 would not wait.
    copy.sleep(0.5);
    EXPECT_EQ(limit.sleeps.size(), 2u);

    // A scale that is not positive is refused.
    clock.setLimitClockScale(0.0);
    clock.sleep(0.5);
    EXPECT_DOUBLE_EQ(limit.sleeps.back(), 0.5);
}

// A management stack: each poll runs the next scripted action.
class ScriptedStack final : public PiInetStack
{
public:
    Name hostName() override { return Name(); }
    u32 hostInetAddr() override { return 0; }
    InetTcpSocket* newTcpSocket() override { return nullptr; }
    InetUdpSocket* newUdpSocket() override { return nullptr; }
    u32 listen(u32, u16, int) override { return 0; }
    void poll() override
    {
        ++polls;
        // Calling an empty std::function throws, so a stack without a script just counts. The
        // script gets the poll's number, starting at 1.
        if (onPoll)
            onPoll(polls);
    }
    void poll(double) override { poll(); }
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return nullptr; }

    int polls = 0;
    std::function<void(int)> onPoll;
};

class PastLimitUser final : public PixFrozenTimeClockUser
{
public:
    void onFrozenTimeClockPastLimit(PixFrozenTimeClock* clock) override
    {
        ++calls;
        // Read inside the callback, to show that the clock has already moved past the limit when
        // the user is told.
        timeSeen = clock->time();
    }
    int calls = 0;
    double timeSeen = 0.0;
};

TEST(FrozenTimeClock, BlocksPastTheLimitUntilTheLimitIsAdvanced)
{
    PoxFrozenTimeClock* clock = NewFrozenTimeClock();
    ScriptedStack stack;
    clock->setManagementInetStack(&stack);
    PixFrozenTimeClock* frozen = clock->frozenTimeClock();
    PiTimeClock* face = clock->timeClock();
    EXPECT_TRUE(face->virtualClock());
    // Setting has no effect on a frozen clock: it stays at its starting 100.
    face->setTime(5.0);
    EXPECT_EQ(face->time(), 100.0);

    PastLimitUser user;
    // The limit moves relative to where it stands, from 100 to 101; the sleep to 100.5 stays below
    // it and so neither polls nor tells the user.
    frozen->advanceTimeLimit(1.0, &user);
    EXPECT_EQ(frozen->timeLimit(), 101.0);
    face->sleep(0.5);
    EXPECT_EQ(face->time(), 100.5);
    EXPECT_EQ(stack.polls, 0);
    EXPECT_EQ(user.calls, 0);

    // Past the limit: the user is told once, then the stack is polled until a request (here the
    // second poll) moves the limit past the time.
    stack.onPoll = [&](int n) {
        // The first poll leaves the limit alone, so the sleep has to poll again and not give up
        // after one try.
        if (n == 2)
            frozen->advanceTimeLimit(0.2, nullptr);
    };
    // Goes from 100.5 to 101.1, past the limit of 101. The call returns only once a poll has
    // raised the limit above that.
    face->sleep(0.6);
    EXPECT_DOUBLE_EQ(face->time(), 101.1);
    EXPECT_EQ(user.calls, 1);
    EXPECT_DOUBLE_EQ(user.timeSeen, 101.1);
    EXPECT_EQ(stack.polls, 2);
    EXPECT_GT(frozen->timeLimit(), 101.1);

    // The user was forgotten after being told.
    stack.onPoll = [&](int) { frozen->advanceTimeLimit(1.0, nullptr); };
    // Passes the limit again, with a script that raises it at the first poll; the count of calls
    // must stay at 1.
    face->sleep(0.5);
    EXPECT_EQ(user.calls, 1);
    clock->deleteMe();
}

TEST(FrozenTimeClock, WithoutAManagementStackLogsOnceAndReturns)
{
    TestLogCapture capture(u"Time");
    PoxFrozenTimeClock clock;
    PastLimitUser user;
    // Advancing by nothing registers the user and keeps the limit at 100, so the very first sleep
    // passes it.
    clock.advanceTimeLimit(0.0, &user);
    clock.sleep(1.0);
    // Also past the limit, but with no stack to poll it returns at once. The user was dropped
    // after the first call, and the log line is not repeated.
    clock.sleep(1.0);
    EXPECT_EQ(clock.time(), 102.0);
    EXPECT_EQ(user.calls, 1);
    EXPECT_EQ(capture.lines.size(), 1u);
}

class CountingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { ++completes; }
    void onRequestError(int, const WChar*) override { ++errors; }
    int completes = 0;
    int errors = 0;
};

TEST(FrozenTimeClock, AdvanceRequestCompletesWhenTheTimePassesTheNewLimit)
{
    PoxFrozenTimeClock clock;
    ScriptedStack stack;
    clock.setManagementInetStack(&stack);
    // Lets a sleep past the limit return after polling; without it the limit would stay put and
    // the sleep would go on polling.
    stack.onPoll = [&](int) { clock.advanceTimeLimit(10.0, nullptr); };

    PixTaskRequest* request = clock.newAdvanceTimeLimitRequest(2.0);
    Name name;
    EXPECT_EQ(std::u16string(request->name(name)), u"FrozenTimeClockAdvancer");
    CountingRequester requester;
    request->setRequester(&requester);
    request->startRequest();
    EXPECT_EQ(clock.timeLimit(), 102.0);

    // Reaches 101.5, still below the request's limit of 102, so it may not complete yet.
    clock.sleep(1.5);
    EXPECT_EQ(requester.completes, 0);
    clock.sleep(1.0);  // 102.5: past the limit
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(requester.errors, 0);
    // Passes the limit again, and the finished request must not be completed a second time.
    clock.sleep(20.0);
    EXPECT_EQ(requester.completes, 1);
}

TEST(FrozenTimeClock, CancelledAdvanceRequestIsNeverTold)
{
    PoxFrozenTimeClock clock;
    ScriptedStack stack;
    clock.setManagementInetStack(&stack);
    stack.onPoll = [&](int) { clock.advanceTimeLimit(10.0, nullptr); };
    CountingRequester requester;
    PixTaskRequest* request = clock.newAdvanceTimeLimitRequest(1.0);
    request->setRequester(&requester);
    request->startRequest();
    // Cancelling destroys the request while the clock still has it as its user; a clock that kept
    // the pointer would call a dead object in the next sleep.
    request->cancelRequest();  // destroyed; the clock must forget it
    clock.sleep(2.0);
    EXPECT_EQ(requester.completes, 0);
    // The single poll proves that the sleep did pass the limit, so the requester's silence comes
    // from the cancel.
    EXPECT_EQ(stack.polls, 1);

    // Cancelling an advancer that the clock no longer holds leaves the current user alone.
    PastLimitUser user;
    PixTaskRequest* other = clock.newAdvanceTimeLimitRequest(1.0);
    other->startRequest();
    // Replaces the started request as the clock's user, so the cancel that follows must not clear
    // the new one.
    clock.advanceTimeLimit(0.0, &user);
    other->cancelRequest();
    clock.sleep(20.0);
    EXPECT_EQ(user.calls, 1);
}

TEST(AdjustableTimeClock, AddsAnOffsetToItsBase)
{
    ScriptedClock base;
    base.now = 50.0;
    PoxAdjustableTimeClock* clock = NewAdjustableTimeClock();
    PiTimeClock* face = clock->timeClock();
    clock->setBaseClock(&base);
    EXPECT_EQ(face->time(), 50.0);
    // Stores an offset of -40 against the base's 50, so the base itself is not changed. At 55 the
    // clock reads 15.
    face->setTime(10.0);
    EXPECT_EQ(face->time(), 10.0);
    base.now += 5.0;
    EXPECT_EQ(face->time(), 15.0);
    // The sleep is passed on to the base, which moves to 56; with the offset of -40 the clock
    // reads 16.
    face->sleep(1.0);
    EXPECT_EQ(base.sleeps, std::vector<double>{1.0});
    EXPECT_EQ(face->time(), 16.0);
    EXPECT_TRUE(face->virtualClock());

    // Starting to operate reads the base again; re-initialising forgets it.
    clock->setRunMode(RunModeOperating);
    // The offset from the earlier set is gone: the clock reads the base's 56 and not 16.
    EXPECT_EQ(face->time(), base.now);
    face->setTime(1.0);
    clock->setRunMode(RunModeReboot);
    // With no base left, the clock reads zero and no longer reports itself as virtual, which it
    // did while its base was virtual.
    EXPECT_EQ(face->time(), 0.0);
    EXPECT_FALSE(face->virtualClock());
    clock->deleteMe();
}

}  // namespace
