// Records the log lines (facility, priority, text) written while it lives, from any thread and
// any domain: its constructor installs it, its destructor puts the previous capture back. The lock
// is recursive: a fault while a line is being recorded may log again from the fault handler.
#pragma once

#include "Fid/Fid.h"
#include "LogApi/Log.h"

#include <cstdio>
#include <mutex>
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

    // Only the lines of facility when it is given.
    explicit TestLogCapture(std::u16string facility = u"") : facility_(std::move(facility))
    {
        previous_ = LogSetCapture(this);
    }
    ~TestLogCapture() { LogSetCapture(previous_); }
    TestLogCapture(const TestLogCapture&) = delete;
    TestLogCapture& operator=(const TestLogCapture&) = delete;

    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        if (!facility_.empty() && facility_ != facility)
            return;
        // The record outlives the domain that logged.
        FidSystemScope system;
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        lines.push_back({facility, priority, message});
        if (echo) {
            std::string text;
            for (const WChar* p = message; *p; ++p)
                text.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
            std::fputs(text.c_str(), stderr);
        }
    }
    // Also writes each recorded line to stderr (while debugging a test).
    bool echo = false;

    // A line with exactly this text (and this priority, unless -1).
    bool has(const std::u16string& message, int priority = -1) const
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        for (const Line& l : lines)
            if (l.message == message && (priority < 0 || l.priority == priority))
                return true;
        return false;
    }

    // The lines whose text contains part (and of this priority, unless -1).
    int count(const std::u16string& part, int priority = -1) const
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        int n = 0;
        for (const Line& l : lines)
            if (l.message.find(part) != std::u16string::npos && (priority < 0 || l.priority == priority))
                ++n;
        return n;
    }
    bool contains(const std::u16string& part, int priority = -1) const { return count(part, priority) > 0; }

    // The same for narrow text (each message read as ASCII, '?' for every other unit).
    bool contains(const std::string& part, int priority = -1) const
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        for (const Line& l : lines)
            if (Narrow(l.message).find(part) != std::string::npos && (priority < 0 || l.priority == priority))
                return true;
        return false;
    }

    // The lines as narrow text: "priority text", or "facility priority text" with facilities.
    std::vector<std::string> narrowLines(bool withFacility = false) const
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        std::vector<std::string> out;
        for (const Line& l : lines)
            out.push_back((withFacility ? Narrow(l.facility) + " " : std::string()) + std::to_string(l.priority) + " " +
                          Narrow(l.message));
        return out;
    }

    // Every recorded text, one after the other.
    std::u16string text() const
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        std::u16string all;
        for (const Line& l : lines)
            all += l.message;
        return all;
    }

    bool hasPrefix(const std::u16string& prefix) const
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        for (const Line& l : lines)
            if (l.message.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    // Index of the first line with exactly this text at or after from, or -1.
    int find(const std::u16string& message, size_t from = 0) const
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].message == message)
                return static_cast<int>(i);
        return -1;
    }

    // The texts of one priority, in order.
    std::vector<std::u16string> messages(int priority) const
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        std::vector<std::u16string> out;
        for (const Line& l : lines)
            if (l.priority == priority)
                out.push_back(l.message);
        return out;
    }

    void clear()
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        lines.clear();
    }

    std::vector<Line> lines;

private:
    static std::string Narrow(const std::u16string& text)
    {
        std::string out;
        for (char16_t c : text)
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return out;
    }

    std::u16string facility_;
    PixLogCapture* previous_;
    mutable std::recursive_mutex mutex_;
};
