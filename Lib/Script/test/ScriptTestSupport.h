// Test doubles for the script asset tests: a virtual clock with an event queue on it, and a log
// capture.
#pragma once

#include "Event/PiEventQueue.h"
#include "Event/PoEventScheduler.h"
#include "Fid/Fid.h"
#include "Log/Log.h"
#include "Time/PiTimeClock.h"

#include <string>
#include <utility>
#include <vector>

class ScriptTestClock final : public PiTimeClock
{
public:
    double time() override { return now_; }
    void setTime(double seconds) override { now_ = seconds; }
    void sleep(double seconds) override
    {
        if (seconds > 0.0)
            now_ += seconds;
    }
    bool virtualClock() override { return true; }

private:
    double now_ = 5000.0;
};

// An event queue on a virtual clock; advance() moves the clock and runs what fell due.
struct ScriptTestQueue
{
    ScriptTestQueue()
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
    }
    ~ScriptTestQueue() { scheduler->deleteMe(); }
    ScriptTestQueue(const ScriptTestQueue&) = delete;
    ScriptTestQueue& operator=(const ScriptTestQueue&) = delete;
    PiEventQueue* queue() { return scheduler->eventQueue(); }
    void advance(double seconds)
    {
        clock.setTime(clock.time() + seconds);
        scheduler->runDueEvents();
    }
    ScriptTestClock clock;
    PoEventScheduler* scheduler;
};

class ScriptLogCapture final : public PixLogCapture
{
public:
    explicit ScriptLogCapture(std::u16string facility) : facility_(std::move(facility)) { previous_ = LogSetCapture(this); }
    ~ScriptLogCapture() { LogSetCapture(previous_); }
    ScriptLogCapture(const ScriptLogCapture&) = delete;
    ScriptLogCapture& operator=(const ScriptLogCapture&) = delete;
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        FidSystemScope system;  // the lines outlive the domains they are about
        if (facility_ == facility)
            lines.push_back({priority, message});
    }
    // Lines holding the text at the priority (-1: any).
    int count(const std::u16string& text, int priority = -1) const
    {
        int n = 0;
        for (const auto& l : lines)
            if (l.second.find(text) != std::u16string::npos && (priority < 0 || l.first == priority))
                ++n;
        return n;
    }
    std::vector<std::pair<int, std::u16string>> lines;

private:
    std::u16string facility_;
    PixLogCapture* previous_ = nullptr;
};
