#include "EnvTestSupport.h"

#include <functional>

namespace {

// Records every notification as "<id> <kind> <name>=<value>" and runs an action after each.
class Recorder final : public PixEnvVariableWatcher
{
public:
    Recorder(std::vector<std::string>* journal, std::string id) : journal_(journal), id_(std::move(id)) {}

    void onStringVariableChanged(PixEnvironment*, const StringId& name, const StringId& value) override
    {
        const std::u16string v = Text(value);
        record("string", name, std::string(v.begin(), v.end()));
    }
    void onVariableChanged(PixEnvironment*, const StringId& name, void* value) override
    {
        record("pointer", name, std::to_string(reinterpret_cast<uintptr_t>(value)));
    }
    void onIntegerVariableChanged(PixEnvironment*, const StringId& name, u64 value) override
    {
        record("integer", name, std::to_string(value));
    }
    void onDoubleVariableChanged(PixEnvironment*, const StringId& name, double value) override
    {
        record("double", name, std::to_string(value));
    }

    std::function<void()> action;
    EnvWatchId id = nullptr;

private:
    void record(const char* kind, const StringId& name, const std::string& value)
    {
        const std::u16string n = Text(name);
        journal_->push_back(id_ + " " + kind + " " + std::string(n.begin(), n.end()) + "=" + value);
        if (action)
            action();
    }

    std::vector<std::string>* journal_;
    std::string id_;
};

using EnvWatchTest = EnvStoreTest;

TEST_F(EnvWatchTest, EachSetterTellsItsKind)
{
    struct Case
    {
        std::function<void(PixEnvironment*, const StringId&)> set;
        std::string expected;
    };
    const Case cases[] = {
        {[](PixEnvironment* e, const StringId& n) { e->setIntegerVariable(n, 12); }, "w integer v=12"},
        {[](PixEnvironment* e, const StringId& n) { e->setDoubleVariable(n, 1.5); }, "w double v=1.500000"},
        {[](PixEnvironment* e, const StringId& n) { e->setStringVariable(n, StringId(u"abc")); }, "w string v=abc"},
        {[](PixEnvironment* e, const StringId& n) { e->setVariable(n, reinterpret_cast<void*>(uintptr_t(3))); },
         "w pointer v=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> journal;
        Recorder w(&journal, "w");
        PixEnvironment* env = newEnv();
        const StringId v(u"v");
        // Watching a name without a value: told on the first set.
        EXPECT_NE(env->watchVariable(v, &w), nullptr);
        EXPECT_EQ(env->variablePresence(v), EnvVarUnset);
        c.set(env, v);
        EXPECT_EQ(journal, std::vector<std::string>{c.expected});
    }
}

TEST_F(EnvWatchTest, NewestFirstAndRefusedSetsAreNotTold)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    Recorder b(&journal, "b");
    PixEnvironment* env = newEnv();
    const StringId n(u"n");
    env->watchVariable(n, &a);
    env->watchVariable(n, &b);
    env->setIntegerVariable(n, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"b integer n=1", "a integer n=1"}));

    journal.clear();
    env->setStringVariable(n, StringId(u"refused"));
    env->setVariable(n, nullptr);
    EXPECT_TRUE(journal.empty());

    // The integer setter tells the integer notification even over a Double variable.
    env->setDoubleVariable(n, 2.0);
    env->setIntegerVariable(n, 5);
    EXPECT_EQ(journal, (std::vector<std::string>{"b double n=2.000000", "a double n=2.000000", "b integer n=5",
                                                 "a integer n=5"}));
    EXPECT_EQ(env->variablePresence(n), EnvVarDouble);

    // Other names are not told.
    journal.clear();
    env->setIntegerVariable(StringId(u"other"), 5);
    EXPECT_TRUE(journal.empty());
}

TEST_F(EnvWatchTest, CancelledWatchIsNotToldAgain)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    Recorder b(&journal, "b");
    PixEnvironment* env = newEnv();
    const StringId n(u"n");
    EnvWatchId ida = env->watchVariable(n, &a);
    env->watchVariable(n, &b);
    env->cancelWatch(ida);
    env->setIntegerVariable(n, 1);
    EXPECT_EQ(journal, std::vector<std::string>{"b integer n=1"});
    // A cancelled or null id is ignored; the unknown one is logged.
    EnvLog log;
    env->cancelWatch(ida);
    env->cancelWatch(nullptr);
    EXPECT_TRUE(log.has(u"HashingEnvironment1::cancelWatch: error, not a watch of this environment\n", 2));
    EXPECT_EQ(log.lines.size(), 1u);
    journal.clear();
    env->setIntegerVariable(n, 2);
    EXPECT_EQ(journal, std::vector<std::string>{"b integer n=2"});
}

TEST_F(EnvWatchTest, CancellingItsOwnWatchWhileToldLeavesTheOthers)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    Recorder b(&journal, "b");
    Recorder c(&journal, "c");
    PixEnvironment* env = newEnv();
    const StringId n(u"n");
    a.id = env->watchVariable(n, &a);
    b.id = env->watchVariable(n, &b);
    c.id = env->watchVariable(n, &c);
    b.action = [&] { env->cancelWatch(b.id); };
    env->setIntegerVariable(n, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"c integer n=1", "b integer n=1", "a integer n=1"}));
    journal.clear();
    env->setIntegerVariable(n, 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"c integer n=2", "a integer n=2"}));
}

TEST_F(EnvWatchTest, CancellingAnotherWatchWhileToldStopsItAtOnce)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    Recorder b(&journal, "b");
    Recorder c(&journal, "c");
    PixEnvironment* env = newEnv();
    const StringId n(u"n");
    a.id = env->watchVariable(n, &a);
    b.id = env->watchVariable(n, &b);
    c.id = env->watchVariable(n, &c);
    // c is told first and cancels the next one in line and the last one.
    c.action = [&] {
        env->cancelWatch(b.id);
        env->cancelWatch(a.id);
        c.action = nullptr;
    };
    env->setIntegerVariable(n, 1);
    EXPECT_EQ(journal, std::vector<std::string>{"c integer n=1"});
    TableWriter t;
    static_cast<PixEnvDumpService*>(env->variable(StringId(u"envSelfDumpService")))->dumpWatchers(&t);
    EXPECT_EQ(t.rowOf(u"n"), (TableWriter::Row{u"n", u"Integer", u"1"}));
}

TEST_F(EnvWatchTest, WatchAddedWhileToldHearsTheNextSet)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    Recorder late(&journal, "late");
    PixEnvironment* env = newEnv();
    const StringId n(u"n");
    env->watchVariable(n, &a);
    a.action = [&] {
        env->watchVariable(n, &late);
        a.action = nullptr;
    };
    env->setIntegerVariable(n, 1);
    EXPECT_EQ(journal, std::vector<std::string>{"a integer n=1"});
    journal.clear();
    env->setIntegerVariable(n, 2);
    EXPECT_EQ(journal, (std::vector<std::string>{"late integer n=2", "a integer n=2"}));
}

TEST_F(EnvWatchTest, StoreEmptiedWhileTold)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    Recorder b(&journal, "b");
    PoxHashingEnvironment* store = newStore();
    PixEnvironment* env = store->environment();
    const StringId n(u"n");
    env->watchVariable(n, &a);
    env->watchVariable(n, &b);
    b.action = [&] { store->setRunMode(RunModeFrozen); };
    env->setIntegerVariable(n, 1);
    // The records went with the stop: the older watcher is not told.
    EXPECT_EQ(journal, std::vector<std::string>{"b integer n=1"});
    EXPECT_EQ(env->variablePresence(n), EnvVarUnset);
    b.action = nullptr;
    store->setRunMode(RunModeOperating);
    journal.clear();
    env->setIntegerVariable(n, 2);
    EXPECT_TRUE(journal.empty());
}

TEST_F(EnvWatchTest, StoreReleasedWhileTold)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    Recorder b(&journal, "b");
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    const StringId n(u"n");
    env->watchVariable(n, &a);
    env->watchVariable(n, &b);
    b.action = [&] { store->deleteMe(); };
    // The store goes when the telling is over: every watcher hears the set.
    env->setIntegerVariable(n, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"b integer n=1", "a integer n=1"}));
}

TEST_F(EnvWatchTest, WatcherSettingItsOwnVariable)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    PixEnvironment* env = newEnv();
    const StringId n(u"n");
    a.id = env->watchVariable(n, &a);
    a.action = [&] {
        if (env->integerVariable(n, 0) < 3)
            env->setIntegerVariable(n, env->integerVariable(n, 0) + 1);
        else
            env->cancelWatch(a.id);
    };
    env->setIntegerVariable(n, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a integer n=1", "a integer n=2", "a integer n=3"}));
    journal.clear();
    env->setIntegerVariable(n, 1);
    EXPECT_TRUE(journal.empty());
}

TEST_F(EnvWatchTest, WatchNeedsANameAndAWatcher)
{
    std::vector<std::string> journal;
    Recorder a(&journal, "a");
    PixEnvironment* env = newEnv();
    EnvLog log;
    EXPECT_EQ(env->watchVariable(StringIdNull, &a), nullptr);
    EXPECT_EQ(env->watchVariable(StringId(u"n"), nullptr), nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
