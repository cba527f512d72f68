// A frozen clock: its time moves only by sleep, and a sleep past the time limit waits, serving
// a management socket stack, until something advances the limit.
#pragma once

#include "TimeApi/PiTimeClock.h"
#include "ZamtaBase/ZamtaBase.h"

class PiInetStack;
class PixFrozenTimeClock;
class PixTaskRequest;

// Told once when the clock's time runs past its limit.
class PixFrozenTimeClockUser
{
public:
    virtual void onFrozenTimeClockPastLimit(PixFrozenTimeClock* clock) = 0;

protected:
    ~PixFrozenTimeClockUser() = default;
};

class PixFrozenTimeClock
{
public:
    virtual double timeLimit() = 0;
    // Moves the limit on by seconds; the user (may be null) replaces any earlier one.
    virtual void advanceTimeLimit(double seconds, PixFrozenTimeClockUser* user) = 0;
    // A request that advances the limit by seconds when started and completes when the time has
    // run past the new limit.
    virtual PixTaskRequest* newAdvanceTimeLimitRequest(double seconds) = 0;
    virtual double time() = 0;
    // Forgets the user when it is the one that would be told.
    virtual void forgetUser(PixFrozenTimeClockUser* user) = 0;

protected:
    ~PixFrozenTimeClock() = default;
};

class ZAMTA_KERNEL_API PoxFrozenTimeClock final : public PiTimeClock, public PixFrozenTimeClock
{
public:
    PoxFrozenTimeClock() = default;
    PoxFrozenTimeClock(const PoxFrozenTimeClock&) = default;
    PoxFrozenTimeClock& operator=(const PoxFrozenTimeClock&) = default;

    double time() override { return time_; }
    // Does nothing: the time moves only by sleep.
    void setTime(double) override {}
    // Advances by seconds. Past the limit, tells the user (once) and then waits, polling the
    // management stack, until the limit is past the time. Without a management stack nothing
    // could advance the limit: the call logs (once per clock) and returns.
    void sleep(double seconds) override;
    bool virtualClock() override { return true; }
    void setManagementInetStack(PiInetStack* stack) { managementStack_ = stack; }

    double timeLimit() override { return timeLimit_; }
    void advanceTimeLimit(double seconds, PixFrozenTimeClockUser* user) override
    {
        timeLimit_ += seconds;
        user_ = user;
    }
    PixTaskRequest* newAdvanceTimeLimitRequest(double seconds) override;
    void forgetUser(PixFrozenTimeClockUser* user) override
    {
        if (user_ == user)
            user_ = nullptr;
    }

    PiTimeClock* timeClock() { return this; }
    PixFrozenTimeClock* frozenTimeClock() { return this; }
    void deleteMe();

private:
    PiInetStack* managementStack_ = nullptr;
    double time_ = 100.0;
    double timeLimit_ = 100.0;
    PixFrozenTimeClockUser* user_ = nullptr;
    bool loggedNoStack_ = false;
};

ZAMTA_KERNEL_API PoxFrozenTimeClock* NewFrozenTimeClock();
