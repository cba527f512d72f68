// Collects the log lines written while it is alive.
#pragma once

#include "Log/Log.h"

#include <string>
#include <vector>

class TestLogCapture final : public PixLogCapture
{
public:
    struct Line
    {
        std::u16string facility;
        int priority;
        std::u16string message;
    };

    TestLogCapture() { previous_ = LogSetCapture(this); }
    ~TestLogCapture() { LogSetCapture(previous_); }

    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        lines.push_back({facility, priority, message});
    }

    bool has(const std::u16string& message, int priority = -1) const
    {
        for (const Line& l : lines)
            if (l.message == message && (priority < 0 || l.priority == priority))
                return true;
        return false;
    }

    std::vector<Line> lines;

private:
    PixLogCapture* previous_;
};
