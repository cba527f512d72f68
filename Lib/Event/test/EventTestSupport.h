// Test doubles for the event queue: a virtual clock, recording handlers and a log capture.
#pragma once

#include "TestLogCapture.h"

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Time moves only when set or slept on.
class FakeClock final : public PiTimeClock
{
public:
    double time() override { return now_.load(); }
    void setTime(double seconds) override { now_.store(seconds); }
    void sleep(double seconds) override
    {
        sleeps.push_back(seconds);
        if (seconds > 0.0)
            now_.store(now_.load() + seconds);
    }
    bool virtualClock() override { return true; }

    std::vector<double> sleeps;

private:
    std::atomic<double> now_{0.0};
};

// Records every call, with the clock time of the call.
class RecordingHandler : public PiEventHandler
{
public:
    explicit RecordingHandler(const char16_t* name, PiTimeClock* clock = nullptr) : name_(name), clock_(clock) {}

    void onEvent(unsigned id) override
    {
        ids.push_back(id);
        times.push_back(clock_ != nullptr ? clock_->time() : 0.0);
        if (action)
            action(id);
    }
    Name name() override { return Name(name_.c_str()); }

    std::vector<unsigned> ids;
    std::vector<double> times;
    std::function<void(unsigned)> action;

private:
    std::u16string name_;
    PiTimeClock* clock_;
};

