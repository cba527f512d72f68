// Test doubles of the script-hook tests: a virtual clock with its event queue, requesters that
// record what they hear, counted nodes, a method and a string map.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "HttpQuery/PixStringMap.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodMixIn.h"
#include "ScriptHook/ScriptHookValueHelper.h"
#include "TimeApi/PiTimeClock.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

inline std::u16string Text(const WChar* text) { return text != nullptr ? std::u16string(text) : std::u16string(u"(null)"); }

// ASCII form of a text for failure messages.
inline std::string Narrow(const WChar* text)
{
    std::string out;
    for (const WChar* p = text; p != nullptr && *p != 0; ++p)
        out += *p < 128 ? static_cast<char>(*p) : '?';
    return text != nullptr ? out : std::string("(null)");
}

class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override
    {
        ++completes;
        if (action)
            action();
    }
    void onRequestError(int code, const WChar* text) override
    {
        ++errors;
        lastCode = code;
        lastText = Text(text);
        if (action)
            action();
    }
    int reports() const { return completes + errors; }

    int completes = 0;
    int errors = 0;
    int lastCode = 0;
    std::u16string lastText;
    std::function<void()> action;
};

// Counts its destructions into a counter the test owns.
class CountedValue final : public ScriptHookValueHelper
{
public:
    explicit CountedValue(int* deaths) : deaths_(deaths) {}

private:
    ~CountedValue() override { ++*deaths_; }
    int* deaths_;
};

class CountedContainer : public ScriptHookContainerMixInBase
{
public:
    explicit CountedContainer(int* deaths) : deaths_(deaths) {}
    using ScriptHookContainerMixInBase::addChildInfo;

protected:
    ~CountedContainer() override { ++*deaths_; }

private:
    int* deaths_;
};

// Makes a counted value node on demand for every name it has a child info for.
class OnDemandContainer final : public CountedContainer
{
public:
    OnDemandContainer(int* deaths, int* childDeaths) : CountedContainer(deaths), childDeaths_(childDeaths) {}
    int made = 0;

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override
    {
        if (Text(name) == u"refused")
            return nullptr;
        ++made;
        return new CountedValue(childDeaths_);
    }

private:
    int* childDeaths_;
};

// Records each call and the arguments it was given, and answers with a value.
class EchoMethod final : public ScriptHookMethodMixIn
{
public:
    explicit EchoMethod(int* deaths = nullptr) : deaths_(deaths) {}
    int calls = 0;
    std::function<void(ScriptHookMethodResult*, PixStringMap*)> body;

protected:
    void invokeMethod(ScriptHookMethodResult* result, PixStringMap* args) override
    {
        ++calls;
        if (body)
            body(result, args);
    }

private:
    ~EchoMethod() override
    {
        if (deaths_ != nullptr)
            ++*deaths_;
    }
    int* deaths_;
};

class TestStringMap final : public PixStringMap
{
public:
    TestStringMap(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) : pairs_(pairs) {}
    explicit TestStringMap(std::vector<std::pair<std::u16string, std::u16string>> pairs) : pairs_(std::move(pairs)) {}
    u32 numKeys() const override { return static_cast<u32>(pairs_.size()); }
    const WChar* nthKey(u32 n) const override { return n < pairs_.size() ? pairs_[n].first.c_str() : nullptr; }
    const WChar* value(const WChar* key) const override
    {
        for (const auto& p : pairs_)
            if (p.first == key)
                return p.second.c_str();
        return nullptr;
    }
    bool multiValues(const WChar* key, const WChar** values, u32* count) const override
    {
        u32 n = 0;
        for (const auto& p : pairs_)
            if (p.first == key && n < *count)
                values[n++] = p.second.c_str();
        *count = n;
        return n > 0;
    }
    void releaseStringMap() override {}

private:
    std::vector<std::pair<std::u16string, std::u16string>> pairs_;
};

// An event scheduler on a virtual clock, made the thread's default queue for the test.
class ScriptHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        scheduler->setCapacity(64);
        queue = scheduler->eventQueue();
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(queue);
    }
    void TearDown() override
    {
        SetDefaultEventQueue(previousQueue);
        scheduler->deleteMe();
    }

    void runEvents() { scheduler->runDueEvents(); }

    VirtualClock clock{100.0};
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* queue = nullptr;
    PiEventQueue* previousQueue = nullptr;
};
