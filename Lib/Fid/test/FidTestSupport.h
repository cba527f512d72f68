// Helpers of the domain tests: log capture, scripted dialogs, objects inside a domain.
#pragma once

#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/StdFidImpl.h"
#include "Log/Log.h"
#include "Os/OsDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
        FidSystemScope system;  // the lines outlive the domains they are about
        lines.push_back({facility, priority, message});
        if (echo) {
            std::string text;
            for (const WChar* p = message; *p; ++p)
                text.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
            fputs(text.c_str(), stderr);
        }
    }
    bool echo = false;

    bool has(const std::u16string& message, int priority = -1) const
    {
        for (const Line& l : lines)
            if (l.message == message && (priority < 0 || l.priority == priority))
                return true;
        return false;
    }
    // Index of the first line with this message at or after from, or -1.
    int find(const std::u16string& message, size_t from = 0) const
    {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].message == message)
                return static_cast<int>(i);
        return -1;
    }
    bool hasPrefix(const std::u16string& prefix) const
    {
        for (const Line& l : lines)
            if (l.message.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    std::vector<Line> lines;

private:
    PixLogCapture* previous_;
};

// Answers dialogs from a script; counts and keeps what was shown.
class ScriptedDialogs final : public PixOsDialogProvider
{
public:
    ScriptedDialogs() { previous_ = OsSetDialogProvider(this); }
    ~ScriptedDialogs() { OsSetDialogProvider(previous_); }

    OsDialogAnswer show(const char* caption, const char* text, OsDialogButtons buttons) override
    {
        ++shown;
        lastCaption = caption;
        lastText = text;
        lastButtons = buttons;
        if (echo) {
            std::string line = "dialog#" + std::to_string(shown) + " " + caption + "\n" + text + "\n";
            fputs(line.c_str(), stderr);
        }
        return answers.empty() ? OsDialogAnswer::Failed : answers[(shown - 1) % answers.size()];
    }
    bool controlKeyDown() override { return control; }

    std::vector<OsDialogAnswer> answers;
    bool control = false;
    bool echo = false;
    int shown = 0;
    std::string lastCaption;
    std::string lastText;
    OsDialogButtons lastButtons = OsDialogButtons::OkCancel;

private:
    PixOsDialogProvider* previous_;
};

inline std::u16string U16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

inline StdFidImpl* Manager()
{
    FidEnableFidsInThread();
    return FidProcessManager();
}

// A new small domain of the process's manager with a named object of size bytes inside it.
struct TestDomain
{
    explicit TestDomain(const WChar* name, size_t size = 64)
    {
        StdFidImpl* m = Manager();
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, name);
        object = m->allocateIn(id, size);
    }
    unsigned id = 0;
    void* object = nullptr;
};
