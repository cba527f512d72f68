// The tests' clock: set it (setTime, or now directly) and step it (step, or sleep, which advances
// it instead of waiting; waits of zero, below zero or not a number leave it). Its methods read
// and write the time atomically, so that a worker thread of the code under test (a network
// thread reading the time) may read it while the test moves it; now itself is for the test's
// own thread while no other thread runs.
#pragma once

#include "TimeApi/PiTimeClock.h"

#include <atomic>

class VirtualClock final : public PiTimeClock
{
public:
    explicit VirtualClock(double start = 1000.0) : now(start) {}
    double time() override { return std::atomic_ref<double>(now).load(); }
    void setTime(double seconds) override { std::atomic_ref<double>(now).store(seconds); }
    void sleep(double seconds) override
    {
        if (seconds > 0.0)
            step(seconds);
    }
    bool virtualClock() override { return true; }
    void step(double seconds) { std::atomic_ref<double>(now).fetch_add(seconds); }

    alignas(std::atomic_ref<double>::required_alignment) double now;
};
