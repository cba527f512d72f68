#include "EnvTestSupport.h"

#include <cmath>
#include <map>
#include <vector>
#include <limits>

namespace {

enum class Kind
{
    None,
    Integer,
    Double,
    String,
    Pointer,
};

int Dummy[4];
void* const StoredPointer = &Dummy[0];
void* const NewPointer = &Dummy[1];

// Gives the variable "x" a value of the kind (None: leaves it missing).
void Seed(PixEnvironment* env, Kind kind)
{
    const StringId x(u"x");
    switch (kind) {
    case Kind::None: break;
    case Kind::Integer: env->setIntegerVariable(x, 7, false); break;
    case Kind::Double: env->setDoubleVariable(x, 7.5, false); break;
    case Kind::String: env->setStringVariable(x, StringId(u"seven"), false); break;
    case Kind::Pointer: env->setVariable(x, StoredPointer, false); break;
    }
}

// Sets "x" with the setter of the kind.
void SetWith(PixEnvironment* env, Kind kind, bool override)
{
    const StringId x(u"x");
    switch (kind) {
    case Kind::None: break;
    case Kind::Integer: env->setIntegerVariable(x, 42, override); break;
    case Kind::Double: env->setDoubleVariable(x, 4.25, override); break;
    case Kind::String: env->setStringVariable(x, StringId(u"new"), override); break;
    case Kind::Pointer: env->setVariable(x, NewPointer, override); break;
    }
}

EnvVarPresence PresenceOf(Kind kind)
{
    switch (kind) {
    case Kind::None: return EnvVarUnset;
    case Kind::Integer: return EnvVarInteger;
    case Kind::Double: return EnvVarDouble;
    case Kind::String: return EnvVarString;
    case Kind::Pointer: return EnvVarPointer;
    }
    return EnvVarUnset;
}

// The value of "x" as the kind's getter gives it, as text.
std::string ValueOf(PixEnvironment* env, Kind kind)
{
    const StringId x(u"x");
    switch (kind) {
    case Kind::None: return "";
    case Kind::Integer: return std::to_string(env->integerVariable(x, 999));
    case Kind::Double: return std::to_string(env->doubleVariable(x, 999.0));
    case Kind::String: {
        const std::u16string s = Text(env->stringVariable(x, StringId(u"default")));
        return std::string(s.begin(), s.end());
    }
    case Kind::Pointer: return env->variable(x, nullptr) == NewPointer ? "new" : "old";
    }
    return "";
}

const char16_t* RefusalOf(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return u"HashingEnvironment1::setIntegerVariable: error, trying to change variable x to type Integer\n";
    case Kind::Double: return u"HashingEnvironment1::setDoubleVariable: error, trying to change variable x to type Double\n";
    case Kind::String: return u"HashingEnvironment1::setStringVariable: error, trying to change variable x to type String\n";
    case Kind::Pointer: return u"HashingEnvironment1::setVariable: error, trying to change variable x to type Pointer\n";
    case Kind::None: break;
    }
    return u"";
}

struct CompatCase
{
    Kind stored;
    Kind set;
    bool accepted;  // without override
};

const CompatCase CompatCases[] = {
    {Kind::None, Kind::Integer, true},      {Kind::None, Kind::Double, true},
    {Kind::None, Kind::String, true},       {Kind::None, Kind::Pointer, true},
    {Kind::Integer, Kind::Integer, true},   {Kind::Integer, Kind::Double, true},
    {Kind::Integer, Kind::String, false},   {Kind::Integer, Kind::Pointer, false},
    {Kind::Double, Kind::Integer, true},    {Kind::Double, Kind::Double, true},
    {Kind::Double, Kind::String, false},    {Kind::Double, Kind::Pointer, false},
    {Kind::String, Kind::Integer, false},   {Kind::String, Kind::Double, false},
    {Kind::String, Kind::String, true},     {Kind::String, Kind::Pointer, false},
    {Kind::Pointer, Kind::Integer, false},  {Kind::Pointer, Kind::Double, false},
    {Kind::Pointer, Kind::String, false},   {Kind::Pointer, Kind::Pointer, true},
};

using HashingEnvironmentTest = EnvStoreTest;

TEST_F(HashingEnvironmentTest, KindCompatibilityWithoutOverride)
{
    for (const CompatCase& c : CompatCases) {
        SCOPED_TRACE(testing::Message() << "stored " << int(c.stored) << " set " << int(c.set));
        PixEnvironment* env = newEnv();
        Seed(env, c.stored);
        const std::string before = ValueOf(env, c.stored);
        EnvLog log;
        SetWith(env, c.set, false);
        if (c.accepted) {
            // An integer set keeps a double variable a double.
            const Kind kept = c.stored == Kind::Double && c.set == Kind::Integer ? Kind::Double : c.set;
            EXPECT_EQ(env->variablePresence(StringId(u"x")), PresenceOf(kept));
            EXPECT_FALSE(log.has(RefusalOf(c.set)));
        } else {
            EXPECT_EQ(env->variablePresence(StringId(u"x")), PresenceOf(c.stored));
            EXPECT_EQ(ValueOf(env, c.stored), before);
            EXPECT_TRUE(log.has(RefusalOf(c.set), 2));
        }
    }
}

TEST_F(HashingEnvironmentTest, OverrideChangesAnyKind)
{
    for (const CompatCase& c : CompatCases) {
        SCOPED_TRACE(testing::Message() << "stored " << int(c.stored) << " set " << int(c.set));
        PixEnvironment* env = newEnv();
        Seed(env, c.stored);
        EnvLog log;
        SetWith(env, c.set, true);
        EXPECT_EQ(env->variablePresence(StringId(u"x")), PresenceOf(c.set));
        EXPECT_TRUE(log.lines.empty());
    }
    PixEnvironment* env = newEnv();
    env->setIntegerVariable(StringId(u"x"), 1);
    env->setStringVariable(StringId(u"x"), StringId(u"now a string"), true);
    EXPECT_EQ(Text(env->stringVariable(StringId(u"x"))), u"now a string");
    EXPECT_EQ(env->integerVariable(StringId(u"x"), 5), 5u);
}

TEST_F(HashingEnvironmentTest, AcceptedValuesReadBack)
{
    PixEnvironment* env = newEnv();
    for (const CompatCase& c : CompatCases) {
        if (!c.accepted)
            continue;
        PixEnvironment* e = newEnv();
        Seed(e, c.stored);
        SetWith(e, c.set, false);
        const std::string expected = c.set == Kind::Integer  ? "42"
                                     : c.set == Kind::Double ? std::to_string(4.25)
                                     : c.set == Kind::String ? "new"
                                                             : "new";
        EXPECT_EQ(ValueOf(e, c.set), expected);
    }
    // Every pointer value is a pointer, whatever its bits.
    for (uintptr_t bits : {uintptr_t(0), uintptr_t(1), uintptr_t(2), uintptr_t(3), uintptr_t(4), uintptr_t(5)}) {
        void* p = reinterpret_cast<void*>(bits);
        const StringId name = Id(std::u16string(u"p").append(Wide(std::to_string(bits))));
        env->setVariable(name, p);
        EXPECT_EQ(env->variablePresence(name), EnvVarPointer);
        EXPECT_EQ(env->variable(name, StoredPointer), p);
    }
}

// A name read while it has no value, by every getter, is found once a setter gives it one; also for
// many names at once, more than the store keeps at hand.
TEST_F(HashingEnvironmentTest, ANameReadWhileMissingIsFoundOnceSet)
{
    const std::map<Kind, std::string> missing = {
        {Kind::Integer, "999"}, {Kind::Double, std::to_string(999.0)}, {Kind::String, "default"}, {Kind::Pointer, "old"}};
    const std::map<Kind, std::string> set = {
        {Kind::Integer, "42"}, {Kind::Double, std::to_string(4.25)}, {Kind::String, "new"}, {Kind::Pointer, "new"}};
    for (Kind kind : {Kind::Integer, Kind::Double, Kind::String, Kind::Pointer}) {
        PixEnvironment* env = newEnv();
        for (int read = 0; read < 2; ++read)
            for (Kind getter : {Kind::Integer, Kind::Double, Kind::String, Kind::Pointer})
                EXPECT_EQ(ValueOf(env, getter), missing.at(getter));
        EXPECT_EQ(env->variablePresence(StringId(u"x")), EnvVarUnset);
        SetWith(env, kind, false);
        EXPECT_EQ(ValueOf(env, kind), set.at(kind));
        EXPECT_EQ(env->variablePresence(StringId(u"x")), PresenceOf(kind));
    }
    PixEnvironment* env = newEnv();
    std::vector<StringId> names;
    for (int i = 0; i < 2000; ++i)
        names.push_back(Id(std::u16string(u"n").append(Wide(std::to_string(i)))));
    for (const StringId& name : names)
        EXPECT_EQ(env->integerVariable(name, 999), 999u);
    for (size_t i = 0; i < names.size(); ++i)
        env->setIntegerVariable(names[i], i);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(env->integerVariable(names[i], 999), i);
}

struct ConversionCase
{
    bool fromDouble;
    double d;
    u64 i;
    double expectedDouble;
    u64 expectedInteger;
};

TEST_F(HashingEnvironmentTest, NumbersReadAsBothKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ConversionCase cases[] = {
        {false, 0, 5, 5.0, 5},
        {false, 0, 0xFFFFFFFFFFFFFFFFull, -1.0, 0xFFFFFFFFFFFFFFFFull},
        {false, 0, 0x8000000000000000ull, -9223372036854775808.0, 0x8000000000000000ull},
        {true, 2.9, 0, 2.9, 2},
        {true, -2.9, 0, -2.9, static_cast<u64>(-2)},
        {true, 1e19, 0, 1e19, 10000000000000000000ull},
        {true, 9223372036854775808.0, 0, 9223372036854775808.0, 0x8000000000000000ull},
        {true, -9223372036854775808.0, 0, -9223372036854775808.0, 0x8000000000000000ull},
        {true, 1e30, 0, 1e30, 0x8000000000000000ull},
        {true, -inf, 0, -inf, 0x8000000000000000ull},
    };
    PixEnvironment* env = newEnv();
    const StringId x(u"x");
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromDouble << " " << c.d << " " << c.i);
        if (c.fromDouble)
            env->setDoubleVariable(x, c.d);
        else
            env->setIntegerVariable(x, c.i);
        EXPECT_EQ(env->doubleVariable(x, 0.5), c.expectedDouble);
        EXPECT_EQ(env->integerVariable(x, 17), c.expectedInteger);
        EXPECT_EQ(env->variablePresence(x), c.fromDouble ? EnvVarDouble : EnvVarInteger);
    }
    env->setDoubleVariable(x, nan);
    EXPECT_TRUE(std::isnan(env->doubleVariable(x, 0.5)));
    EXPECT_EQ(env->integerVariable(x, 17), 0x8000000000000000ull);
}

struct WrongKindCase
{
    Kind stored;
    Kind asked;
    const char16_t* message;
};

TEST_F(HashingEnvironmentTest, WrongKindQueriesGiveTheDefault)
{
    const char16_t* const ptr = u"HashingEnvironment1::variable - user asked for string, but value isn't a string\n";
    const char16_t* const integer = u"HashingEnvironment1::integerVariable - user asked for int, but value is a string\n";
    const char16_t* const dbl = u"HashingEnvironment1::doubleVariable - user asked for double, but value is a string\n";
    const char16_t* const str =
        u"HashingEnvironment1::stringVariable - user asked for string, but value is something else\n";
    const WrongKindCase cases[] = {
        {Kind::Integer, Kind::Pointer, ptr}, {Kind::Double, Kind::Pointer, ptr},  {Kind::String, Kind::Pointer, ptr},
        {Kind::String, Kind::Integer, integer}, {Kind::Pointer, Kind::Integer, integer},
        {Kind::String, Kind::Double, dbl},   {Kind::Pointer, Kind::Double, dbl},   {Kind::Integer, Kind::String, str},
        {Kind::Double, Kind::String, str},   {Kind::Pointer, Kind::String, str},
    };
    for (const WrongKindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << int(c.stored) << " asked " << int(c.asked));
        PixEnvironment* env = newEnv();
        Seed(env, c.stored);
        EnvLog log;
        const StringId x(u"x");
        switch (c.asked) {
        case Kind::Pointer: EXPECT_EQ(env->variable(x, NewPointer), NewPointer); break;
        case Kind::Integer: EXPECT_EQ(env->integerVariable(x, 31), 31u); break;
        case Kind::Double: EXPECT_EQ(env->doubleVariable(x, 3.5), 3.5); break;
        case Kind::String: EXPECT_EQ(env->stringVariable(x, StringId(u"def")), StringId(u"def")); break;
        case Kind::None: break;
        }
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].message, c.message);
        EXPECT_EQ(log.lines[0].priority, 3);
    }
}

TEST_F(HashingEnvironmentTest, MissingAndUnassignedGiveTheDefaultQuietly)
{
    QuietWatcher watcher;
    PixEnvironment* env = newEnv();
    const StringId watched(u"watchedOnly");
    env->watchVariable(watched, &watcher);
    EnvLog log;
    for (const StringId& name : {StringId(u"missing"), watched}) {
        EXPECT_EQ(env->variable(name, NewPointer), NewPointer);
        EXPECT_EQ(env->integerVariable(name, 8), 8u);
        EXPECT_EQ(env->doubleVariable(name, 8.5), 8.5);
        EXPECT_EQ(env->stringVariable(name, StringId(u"d")), StringId(u"d"));
        EXPECT_EQ(env->variablePresence(name), EnvVarUnset);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(HashingEnvironmentTest, NamelessVariablesAreRefused)
{
    PixEnvironment* env = newEnv();
    EnvLog log;
    env->setIntegerVariable(StringIdNull, 3);
    env->setVariable(StringIdEmpty, NewPointer);
    EXPECT_EQ(env->variablePresence(StringIdNull), EnvVarUnset);
    EXPECT_EQ(env->variablePresence(StringIdEmpty), EnvVarUnset);
    EXPECT_EQ(env->integerVariable(StringIdNull, 12), 12u);
    EXPECT_EQ(env->integerVariable(StringIdEmpty, 13), 13u);
    EXPECT_EQ(log.lines.size(), 2u);
    for (const EnvLog::Line& l : log.lines)
        EXPECT_EQ(l.priority, 2);
}

TEST_F(HashingEnvironmentTest, NewStorePublishesItsDumpService)
{
    PoxHashingEnvironment* store = newStore();
    PixEnvironment* env = store->environment();
    EXPECT_EQ(store->runMode(), RunModeOperating);
    EXPECT_EQ(env->variablePresence(StringId(u"envSelfDumpService")), EnvVarPointer);
    auto* dump = static_cast<PixEnvDumpService*>(env->variable(StringId(u"envSelfDumpService"), nullptr));
    ASSERT_NE(dump, nullptr);
    EXPECT_FALSE(dump->queryTracking());
    env->setIntegerVariable(StringId(u"n"), 12);
    TableWriter t;
    dump->dumpIntegers(&t);
    EXPECT_EQ(t.rowOf(u"n"), (TableWriter::Row{u"n", u"12"}));
}

TEST_F(HashingEnvironmentTest, CommandVariablesRunAndAreNotStored)
{
    tree_.dir("resources");
    PixEnvironment* env = newEnv();
    env->setIntegerVariable(StringId(u"saved"), 77);
    EnvLog log;
    env->setIntegerVariable(StringId(u"ENV_SAVE"), 1);
    EXPECT_TRUE(log.has(u"HashingEnvironment1::doSaveCmd()\n", 3));
    EXPECT_NE(readEnvFile().find("Variable: saved\nType: Integer\nValue: 77\n"), std::string::npos);
    EXPECT_EQ(env->variablePresence(StringId(u"ENV_SAVE")), EnvVarUnset);

    writeEnvFile("Variable: loaded\nType: String\nValue: yes\n");
    env->setStringVariable(StringId(u"ENV_LOAD"), StringId(u"any"));
    EXPECT_TRUE(log.has(u"HashingEnvironment1::doLoadCmd()\n", 4));
    EXPECT_EQ(Text(env->stringVariable(StringId(u"loaded"))), u"yes");
    EXPECT_EQ(env->variablePresence(StringId(u"ENV_LOAD")), EnvVarUnset);

    // Any setter runs them.
    std::filesystem::remove(tree_.root() / "resources/envtestfile.txt");
    env->setVariable(StringId(u"ENV_SAVE"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(tree_.root() / "resources/envtestfile.txt"));
    env->setDoubleVariable(StringId(u"ENV_SAVE"), 1.0);
    EXPECT_EQ(env->variablePresence(StringId(u"ENV_SAVE")), EnvVarUnset);
}

TEST_F(HashingEnvironmentTest, StoppingEmptiesTheStore)
{
    PoxHashingEnvironment* store = newStore();
    PixEnvironment* env = store->environment();
    auto* dump = static_cast<PixEnvDumpService*>(env->variable(StringId(u"envSelfDumpService"), nullptr));
    env->setIntegerVariable(StringId(u"a"), 1);
    env->setStringVariable(StringId(u"b"), StringId(u"bee"));
    dump->setQueryTracking(true);
    store->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variablePresence(StringId(u"a")), EnvVarUnset);
    EXPECT_EQ(env->variablePresence(StringId(u"b")), EnvVarUnset);
    EXPECT_EQ(env->variablePresence(StringId(u"envSelfDumpService")), EnvVarUnset);
    EXPECT_FALSE(dump->queryTracking());
    store->setRunMode(RunModeOperating);
    env->setIntegerVariable(StringId(u"a"), 2);
    EXPECT_EQ(env->integerVariable(StringId(u"a"), 0), 2u);

    // Re-initialising keeps the commands working.
    store->setRunMode(RunModeReboot);
    store->setRunMode(RunModeOperating);
    tree_.dir("resources");
    env->setIntegerVariable(StringId(u"ENV_SAVE"), 1);
    EXPECT_EQ(env->variablePresence(StringId(u"ENV_SAVE")), EnvVarUnset);
    EXPECT_NE(readEnvFile().find("# GRAND TOTAL: 0 variables"), std::string::npos);
}

TEST_F(HashingEnvironmentTest, CloneCopiesValuesButNotWatchers)
{
    struct Counter final : PixEnvVariableWatcher
    {
        void onStringVariableChanged(PixEnvironment*, const StringId&, const StringId&) override { ++calls; }
        void onVariableChanged(PixEnvironment*, const StringId&, void*) override { ++calls; }
        void onIntegerVariableChanged(PixEnvironment*, const StringId&, u64) override { ++calls; }
        void onDoubleVariableChanged(PixEnvironment*, const StringId&, double) override { ++calls; }
        int calls = 0;
    } counter;
    PoxHashingEnvironment* store = newStore();
    PixEnvironment* env = store->environment();
    env->setIntegerVariable(StringId(u"i"), 0xFFFFFFFF00000001ull);
    env->setDoubleVariable(StringId(u"d"), -0.125);
    env->setStringVariable(StringId(u"s"), StringId(u"text"));
    env->setVariable(StringId(u"p"), StoredPointer);
    env->watchVariable(StringId(u"i"), &counter);
    env->watchVariable(StringId(u"w"), &counter);

    EnvLog log;
    PoxHashingEnvironment* copyStore = store->clone();
    adopt(copyStore);
    EXPECT_TRUE(log.has(u"HashingEnvironment1::clone()\n", 4));
    PixEnvironment* copy = copyStore->environment();
    EXPECT_NE(copy, env);
    EXPECT_EQ(copy->integerVariable(StringId(u"i"), 0), 0xFFFFFFFF00000001ull);
    EXPECT_EQ(copy->variablePresence(StringId(u"d")), EnvVarDouble);
    EXPECT_EQ(copy->doubleVariable(StringId(u"d"), 0), -0.125);
    EXPECT_EQ(Text(copy->stringVariable(StringId(u"s"))), u"text");
    EXPECT_EQ(copy->variable(StringId(u"p")), StoredPointer);
    EXPECT_EQ(copy->variablePresence(StringId(u"w")), EnvVarUnset);

    // The clone publishes its own dump service.
    auto* ownDump = static_cast<PixEnvDumpService*>(env->variable(StringId(u"envSelfDumpService")));
    auto* copyDump = static_cast<PixEnvDumpService*>(copy->variable(StringId(u"envSelfDumpService")));
    EXPECT_NE(ownDump, copyDump);
    TableWriter w;
    copyDump->dumpWatchers(&w);
    EXPECT_TRUE(w.rows.empty());

    copy->setIntegerVariable(StringId(u"i"), 3);
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(env->integerVariable(StringId(u"i"), 0), 0xFFFFFFFF00000001ull);
    env->setIntegerVariable(StringId(u"i"), 4);
    EXPECT_EQ(counter.calls, 1);
}

TEST_F(HashingEnvironmentTest, DumpTables)
{
    QuietWatcher quiet;
    PixEnvironment* fresh = newEnv();
    auto* freshDump = static_cast<PixEnvDumpService*>(fresh->variable(StringId(u"envSelfDumpService")));
    fresh->setIntegerVariable(StringId(u"big"), 0x123456789ull);
    fresh->setIntegerVariable(StringId(u"minus"), static_cast<u64>(-3));
    fresh->setDoubleVariable(StringId(u"half"), 0.5);
    fresh->setStringVariable(StringId(u"word"), StringId(u"hello"));
    fresh->setVariable(StringId(u"ptr"), reinterpret_cast<void*>(uintptr_t(0xABCDEF)));
    fresh->watchVariable(StringId(u"pending"), &quiet);
    fresh->watchVariable(StringId(u"big"), &quiet);
    fresh->watchVariable(StringId(u"big"), &quiet);
    fresh->watchVariable(StringId(u"ptr"), &quiet);

    TableWriter ints;
    freshDump->dumpIntegers(&ints);
    EXPECT_EQ(ints.head, (TableWriter::Row{u"Name", u"Integer"}));
    EXPECT_EQ(ints.rows.size(), 2u);
    EXPECT_EQ(ints.rowOf(u"big"), (TableWriter::Row{u"big", u"4886718345"}));
    EXPECT_EQ(ints.rowOf(u"minus"), (TableWriter::Row{u"minus", u"-3"}));

    TableWriter doubles;
    freshDump->dumpDoubles(&doubles);
    EXPECT_EQ(doubles.head, (TableWriter::Row{u"Name", u"Double"}));
    EXPECT_EQ(doubles.rows, (std::vector<TableWriter::Row>{{u"half", u"0.5"}}));

    TableWriter strings;
    freshDump->dumpStrings(&strings);
    EXPECT_EQ(strings.head, (TableWriter::Row{u"Name", u"String"}));
    EXPECT_EQ(strings.rows, (std::vector<TableWriter::Row>{{u"word", u"hello"}}));

    TableWriter vars;
    freshDump->dumpVariables(&vars);
    EXPECT_EQ(vars.head, (TableWriter::Row{u"Name", u"Variable"}));
    EXPECT_EQ(vars.rows.size(), 3u);  // ptr, the unassigned "pending" and the dump service itself
    EXPECT_EQ(vars.rowOf(u"ptr"), (TableWriter::Row{u"ptr", u"0x00abcdef"}));
    EXPECT_EQ(vars.rowOf(u"pending"), (TableWriter::Row{u"pending", u"0x00000000"}));
    EXPECT_FALSE(vars.rowOf(u"envSelfDumpService").empty());

    TableWriter watchers;
    freshDump->dumpWatchers(&watchers);
    EXPECT_EQ(watchers.head, (TableWriter::Row{u"Name", u"Type", u"Watchers"}));
    EXPECT_EQ(watchers.rows.size(), 3u);
    EXPECT_EQ(watchers.rowOf(u"big"), (TableWriter::Row{u"big", u"Integer", u"2"}));
    EXPECT_EQ(watchers.rowOf(u"ptr"), (TableWriter::Row{u"ptr", u"Variable", u"1"}));
    EXPECT_EQ(watchers.rowOf(u"pending"), (TableWriter::Row{u"pending", u"Unassigned", u"1"}));
}

TEST_F(HashingEnvironmentTest, QueryTracking)
{
    PixEnvironment* env = newEnv();
    auto* dump = static_cast<PixEnvDumpService*>(env->variable(StringId(u"envSelfDumpService")));
    TableWriter off;
    dump->dumpQueries(&off);
    EXPECT_EQ(off.headers, 0);
    EXPECT_TRUE(off.rows.empty());

    // Queries made before tracking do not count.
    env->integerVariable(StringId(u"speed"), 0);
    dump->setQueryTracking(true);
    EXPECT_TRUE(dump->queryTracking());
    env->integerVariable(StringId(u"speed"), 0);
    env->integerVariable(StringId(u"speed"), 0);
    env->doubleVariable(StringId(u"speed"), 0);
    env->doubleVariable(StringId(u"gravity"), 9.8);
    env->variable(StringId(u"service"));
    env->integerVariable(StringId(u"service"), 0);
    env->stringVariable(StringId(u"label"));

    TableWriter t;
    dump->dumpQueries(&t);
    EXPECT_EQ(t.head, (TableWriter::Row{u"Name", u"Integer", u"Double", u"Variable"}));
    EXPECT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rowOf(u"speed"), (TableWriter::Row{u"speed", u"2", u"1", u""}));
    EXPECT_EQ(t.rowOf(u"gravity"), (TableWriter::Row{u"gravity", u"", u"1", u""}));
    EXPECT_TRUE(t.rowOf(u"service").empty());

    // Off drops the counts.
    dump->setQueryTracking(false);
    dump->setQueryTracking(true);
    TableWriter again;
    dump->dumpQueries(&again);
    EXPECT_EQ(again.headers, 1);
    EXPECT_TRUE(again.rows.empty());
}

TEST_F(HashingEnvironmentTest, ManyVariablesKeepTheirOwnValues)
{
    PoxHashingEnvironment* store = newStore();
    PixEnvironment* env = store->environment();
    std::vector<StringId> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back(Id(std::u16string(u"v").append(Wide(std::to_string(i)))));
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < names.size(); ++i)
            env->setIntegerVariable(names[i], i * 3 + round);
        for (size_t i = names.size(); i-- > 0;)
            ASSERT_EQ(env->integerVariable(names[i], 0), i * 3 + round) << i;
        // Emptied and filled again: nothing of the earlier records is found.
        store->setRunMode(RunModeFrozen);
        for (const StringId& name : names)
            ASSERT_EQ(env->variablePresence(name), EnvVarUnset);
        store->setRunMode(RunModeOperating);
    }
}

TEST_F(HashingEnvironmentTest, LastReleaseDestroysTheStore)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    store->lockMe();
    store->deleteMe();
    // Still alive: a reference remains.
    store->environment()->setIntegerVariable(StringId(u"alive"), 1);
    EXPECT_EQ(store->environment()->integerVariable(StringId(u"alive"), 0), 1u);
    EXPECT_TRUE(store->unlockMe());
}

}  // namespace
