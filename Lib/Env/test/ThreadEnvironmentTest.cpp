#include "Env/EnvAccessors.h"
#include "Env/EnvironmentIntegerPoller.h"
#include "Env/ThreadEnvironment.h"
#include "EventApi/PoEventScheduler.h"
#include "TimeApi/PoVirtTimeClock.h"

#include "EnvTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Heard final : PixEnvVariableWatcher
{
    void onStringVariableChanged(PixEnvironment*, const StringId&, const StringId& v) override
    {
        record("s:" + std::string(v.chars() ? "text" : "null"));
    }
    void onVariableChanged(PixEnvironment*, const StringId&, void* v) override { record(v ? "p:set" : "p:null"); }
    void onIntegerVariableChanged(PixEnvironment*, const StringId&, u64 v) override { record("i:" + std::to_string(v)); }
    void onDoubleVariableChanged(PixEnvironment*, const StringId&, double v) override
    {
        record("d:" + std::to_string(static_cast<int>(v)));
    }
    void record(std::string s)
    {
        events.push_back(std::move(s));
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
};

struct Queue
{
    Queue()
    {
        scheduler->setTimeClock(&clock);
        queue = scheduler->eventQueue();
    }
    ~Queue() { scheduler->deleteMe(); }
    PoVirtTimeClock clock;
    PoEventScheduler* scheduler = NewEventScheduler();
    PiEventQueue* queue;
};

TEST(ThreadEnvironment, AppliesWritesOnTheQueueThreadInOrder)
{
    Queue q;
    PoxHashingEnvironment* parent = NewHashingEnvironment();
    PixEnvironment* env = parent->environment();
    const StringId n = Id(u"Count"), s = Id(u"Label"), p = Id(u"Ptr"), d = Id(u"Ratio");
    env->setIntegerVariable(n, 1);
    Heard heard;
    for (const StringId* name : {&n, &s, &p, &d})
        env->watchVariable(*name, &heard);
    ThreadEnvironment* te = NewThreadEnvironment(q.queue, env);
    int x = 0;
    std::thread worker([&] {
        te->setIntegerVariable(n, 2);
        te->setIntegerVariable(n, 3);
        te->setStringVariable(s, Id(u"hello"));
        te->setVariable(p, &x);
        te->setDoubleVariable(d, 7.0);
        // Reads go to the parent at once; the writes are not there yet.
        EXPECT_EQ(1u, te->integerVariable(n, 0));
        EXPECT_EQ(EnvVarUnset, te->variablePresence(n));
        EXPECT_EQ(nullptr, te->watchVariable(n, &heard));
    });
    worker.join();
    EXPECT_TRUE(heard.events.empty());
    double wait = 0;
    EXPECT_TRUE(q.scheduler->runNextEvent(&wait));  // one event applies them all
    EXPECT_FALSE(q.scheduler->runNextEvent(&wait));
    EXPECT_EQ((std::vector<std::string>{"i:2", "i:3", "s:text", "p:set", "d:7"}), heard.events);
    for (auto id : heard.threads)
        EXPECT_EQ(std::this_thread::get_id(), id);
    EXPECT_EQ(3u, te->integerVariable(n, 0));
    EXPECT_EQ(std::u16string(u"hello"), Text(te->stringVariable(s)));
    EXPECT_EQ(&x, te->variable(p));
    EXPECT_EQ(7.0, te->doubleVariable(d));

    // A write left pending is dropped with its event when the environment goes.
    te->setIntegerVariable(n, 9);
    EXPECT_FALSE(q.queue->isEmpty());
    delete te;
    EXPECT_FALSE(q.scheduler->runNextEvent(&wait));
    EXPECT_EQ(3u, env->integerVariable(n, 0));
    parent->deleteMe();
}

TEST(EnvironmentIntegerPoller, PollsOncePerInterval)
{
    PoVirtTimeClock clock;
    clock.setTime(100.0);
    PoxHashingEnvironment* parent = NewHashingEnvironment();
    PixEnvironment* env = parent->environment();
    SetEventTimeClock(env, &clock);
    const StringId name = Id(u"Knob");
    PoxEnvironmentIntegerPoller* poller = NewEnvironmentIntegerPoller();
    poller->setPollInterval(5.0);
    poller->setEnvironment(env);
    poller->setVariableName(name);
    poller->setDefaultValue(42);
    poller->setRunMode(RunModeOperating);
    // The variable changes every second; the poller sees it on the first call, then every fifth.
    std::vector<u64> seen;
    for (int second = 0; second < 11; ++second) {
        env->setIntegerVariable(name, 1000 + second);
        seen.push_back(poller->value());
        clock.sleep(1.0);
    }
    EXPECT_EQ((std::vector<u64>{1000, 1000, 1000, 1000, 1000, 1005, 1005, 1005, 1005, 1005, 1010}), seen);
    poller->deleteMe();
    parent->deleteMe();
}

} // namespace
