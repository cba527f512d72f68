// An environment of its own for one test, and the captured log lines' search.
#pragma once

#include "Env/PoxHashingEnvironment.h"

#include "TestLogCapture.h"

#include <string>

struct TestEnvironment
{
    TestEnvironment() : henv(NewHashingEnvironment()), env(henv->environment()) {}
    ~TestEnvironment() { henv->deleteMe(); }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
};

// Whether a captured line holds the text.
inline bool Logged(const TestLogCapture& log, const std::u16string& text)
{
    for (const auto& line : log.lines)
        if (line.message.find(text) != std::u16string::npos)
            return true;
    return false;
}
