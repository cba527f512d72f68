// Test doubles for the script asset tests: an event queue on a virtual clock, and a log capture.
#pragma once

#include "Fid/Fid.h"
#include "Log/Log.h"
#include "VirtualQueue.h"

#include <string>
#include <utility>
#include <vector>

// The script asset tests' queue starts its clock at 5000 s.
struct ScriptTestQueue : VirtualQueue
{
    ScriptTestQueue() : VirtualQueue(5000.0) {}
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
