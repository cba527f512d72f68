// Helpers of the heap tests: log capture, a fake event queue, a fake domain store and checks that
// run inside a child process.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace heaptest {

inline std::string Narrow(const WChar* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// Keeps every logged message. Its own allocations bypass the thread's store, so that capturing
// a report does not change the statistics.
class LogLines final : public PixLogCapture
{
public:
    struct Entry
    {
        std::string facility;
        int priority;
        std::string message;
    };

    LogLines()
    {
        entries.reserve(512);
        previous_ = LogSetCapture(this);
    }
    ~LogLines() { LogSetCapture(previous_); }

    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        PixStore* store = DefaultStore();
        SetDefaultStore(nullptr);
        entries.push_back(Entry{Narrow(facility), priority, Narrow(message)});
        SetDefaultStore(store);
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const Entry& e : entries)
            out.push_back(e.message);
        return out;
    }

    bool contains(const std::string& part) const
    {
        for (const Entry& e : entries)
            if (e.message.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<Entry> entries;

private:
    PixLogCapture* previous_;
};

// Checks made in a child process: failures are written to standard error and the child exits
// with 1; otherwise with 0.
class ChildChecks
{
public:
    ChildChecks() { failures_.reserve(1 << 16); }

    void check(bool ok, const char* expression, int line)
    {
        if (!ok)
            failures_ += "line " + std::to_string(line) + ": " + expression + "\n";
    }

    void equal(const std::string& actual, const std::string& expected, const char* what, int line)
    {
        if (actual != expected)
            failures_ += "line " + std::to_string(line) + ": " + what + "\n  actual:   [" + actual +
                         "]\n  expected: [" + expected + "]\n";
    }

    [[noreturn]] void finish()
    {
        if (!failures_.empty()) {
            std::fputs(failures_.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(1);
        }
        std::_Exit(0);
    }

private:
    std::string failures_;
};

#define CHILD_CHECK(checks, condition) (checks).check((condition), #condition, __LINE__)
#define CHILD_EQ(checks, actual, expected) (checks).equal((actual), (expected), #actual, __LINE__)

// Sets (or with null removes) an environment variable.
inline void SetEnvironment(const char* name, const char* value)
{
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// The process store and its tracking are settled while the kernel loads, before any test code
// runs. While one of these is alive, death tests run in a fresh copy of the test program
// (executed again rather than forked) whose environment holds the given variables (null:
// removed). The parent's environment and death-test style come back when it goes.
class ChildEnvironment
{
public:
    ChildEnvironment(std::initializer_list<std::pair<const char*, const char*>> variables)
        : style_(GTEST_FLAG_GET(death_test_style))
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name);
            saved_.push_back(Saved{name, old != nullptr, old != nullptr ? old : ""});
            SetEnvironment(name, value);
        }
    }
    ~ChildEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            SetEnvironment(it->name, it->present ? it->value.c_str() : nullptr);
        GTEST_FLAG_SET(death_test_style, style_);
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

private:
    struct Saved
    {
        const char* name;
        bool present;
        std::string value;
    };
    std::string style_;
    std::vector<Saved> saved_;
};

// An event queue that records what is added and never runs anything itself.
class FakeEventQueue final : public PiEventQueue, public PiTimeClock
{
public:
    struct Added
    {
        PiEventHandler* handler;
        double due;
        unsigned id;
    };

    PiTimeClock* timeClock() override { return this; }
    void setIdleTimeDepreciation(double) override {}
    unsigned addEvent(PiEventHandler* handler, double time) override { return add(handler, time); }
    Result addEventThreadSafe(PiEventHandler* handler, double time, const StringId&, unsigned* id) override
    {
        *id = add(handler, time);
        return Ok;
    }
    unsigned addEventWithDelay(PiEventHandler* handler, double delay) override { return add(handler, now + delay); }
    unsigned addRescheduledCurrentEventAtInterval(double) override { return EventIdNull; }
    bool isEmpty() override { return added.empty(); }
    void removeEvent(unsigned) override {}
    void removeAllEvents() override { added.clear(); }

    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }

    double now = 1000.0;
    std::vector<Added> added;

private:
    unsigned add(PiEventHandler* handler, double due)
    {
        added.push_back(Added{handler, due, nextId_});
        return nextId_++;
    }
    unsigned nextId_ = 100;
};

// A domain store: blocks with the domain header in runtime-heap memory; counts releases.
class FakeDomainStore final : public PixStore
{
public:
    void* alloc(size_t size, const char*, const char*, int, bool) override
    {
        auto* header = static_cast<HeapBlockHeader*>(HeapRuntimeAllocate(size + HeapHeaderSize));
        header->record = nullptr;
        header->owner = this;
        header->magic = HeapMagicStore;
        header->gap = 0;
        header->size = size;
        return header + 1;
    }
    void free(void* data) override
    {
        HeapBlockHeader* header = HeapHeaderOf(data);
        if (header->owner == this && header->magic == HeapMagicStore) {
            ++released;
            lastReleased = data;
            header->magic = HeapMagicReleased;
            HeapRuntimeRelease(HeapBlockStart(data));
        } else {
            ++foreign;
        }
    }
    void retag(void*, const char*, const char*, int) override {}

    int released = 0;
    int foreign = 0;
    void* lastReleased = nullptr;
};

}  // namespace heaptest
