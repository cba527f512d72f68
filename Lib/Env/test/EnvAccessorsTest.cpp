/*
 * Checks the typed accessors and small helper functions that sit on top of an environment store.
 * Three tables are filled by including Env/EnvNames.def after defining different macros, so the
 * same list drives the loops over service pointers, integer values and name constants. A table row
 * hides the accessor's own type behind plain function pointers, which lets one loop set a variable
 * through the accessor and read it back through the store by name. Tests that need a store take a
 * new one from the fixture, which releases it afterwards, so no variable carries over between
 * tests.
 */
#include "Env/EnvAccessors.h"

#include "EnvTestSupport.h"

#include <set>

namespace {

struct ServiceAccessor
{
    const char16_t* name;
    void* (*get)(PixEnvironment*);
    void (*set)(PixEnvironment*, void*);
};

// A lambda without captures converts to a plain function pointer, so accessors of different types
// fit one table. The static_cast restores T, which the typed setter demands.
#define ENV_SERVICE(N, T)                                                       \
    {u## #N, [](PixEnvironment* e) -> void* { return Get##N(e); },              \
     [](PixEnvironment* e, void* v) { Set##N(e, static_cast<T*>(v)); }},
// For pairs whose variable is not spelled like the accessor, as with GetAvCustManager, which reads
// "avCustManager".
#define ENV_NAMED_SERVICE(N, T, text)                                           \
    {text, [](PixEnvironment* e) -> void* { return Get##N(e); },                \
     [](PixEnvironment* e, void* v) { Set##N(e, static_cast<T*>(v)); }},
// Only the service macros are defined for this inclusion. Entries of the other kinds must expand
// to nothing here, or the table would not compile.
const ServiceAccessor ServiceAccessors[] = {
#include "Env/EnvNames.def"
};

struct ValueAccessor
{
    const char16_t* name;
    // Marks a pair that does not carry all 64 bits, so the round trip in IntegerValueAccessors
    // passes over it.
    bool low32;
    u64 (*get)(PixEnvironment*);
    void (*set)(PixEnvironment*, u64);
};

#define ENV_INTEGER(N) {u## #N, false, [](PixEnvironment* e) { return Get##N(e); }, [](PixEnvironment* e, u64 v) { Set##N(e, v); }},
#define ENV_LOW32(N) {u## #N, true, [](PixEnvironment* e) { return Get##N(e); }, [](PixEnvironment* e, u64 v) { Set##N(e, v); }},
const ValueAccessor ValueAccessors[] = {
#include "Env/EnvNames.def"
};

struct NameConstant
{
    const StringId* constant;
    const char16_t* text;
};

#define ENV_NAME(C, text) {&C, text},
const NameConstant NameConstants[] = {
#include "Env/EnvNames.def"
};

using EnvAccessorsTest = EnvStoreTest;

TEST_F(EnvAccessorsTest, TheListHoldsEveryPair)
{
    // The totals are fixed on purpose: the loops below would pass just as well over a shortened
    // list, so a change to the list has to be repeated here.
    EXPECT_EQ(ZAMTA_ARRAY_COUNT(ServiceAccessors), 82u);
    EXPECT_EQ(ZAMTA_ARRAY_COUNT(ValueAccessors), 3u);
    EXPECT_EQ(ZAMTA_ARRAY_COUNT(NameConstants), 79u);
}

TEST_F(EnvAccessorsTest, EveryServiceAccessorUsesItsOwnName)
{
    PixEnvironment* env = newEnv();
    // One byte per accessor gives each a distinct address. The addresses are only compared, and
    // the vector must not grow while they are in use.
    std::vector<char> services(ZAMTA_ARRAY_COUNT(ServiceAccessors));
    for (const ServiceAccessor& a : ServiceAccessors)
        EXPECT_EQ(a.get(env), nullptr) << std::u16string(a.name).size();
    // All are set before one is read back. If two accessors shared a variable, the later write
    // would replace the earlier pointer and the comparison below would fail.
    for (size_t i = 0; i < services.size(); ++i)
        ServiceAccessors[i].set(env, &services[i]);
    std::set<std::u16string> names;
    for (size_t i = 0; i < services.size(); ++i) {
        const ServiceAccessor& a = ServiceAccessors[i];
        const StringId name(a.name);
        SCOPED_TRACE(testing::Message() << "accessor " << i);
        EXPECT_EQ(a.get(env), &services[i]);
        EXPECT_EQ(env->variable(name, nullptr), &services[i]);
        EXPECT_EQ(env->variablePresence(name), EnvVarPointer);
        EXPECT_TRUE(names.insert(a.name).second);
    }
}

TEST_F(EnvAccessorsTest, TheAvatarCustomisationManagerIsTheVariableOtherServicesRead)
{
    PixEnvironment* env = newEnv();
    auto* manager = reinterpret_cast<PixAvCustManager*>(&env);
    env->setVariable(StringId(u"avCustManager"), manager);
    EXPECT_EQ(GetAvCustManager(env), manager);
    SetAvCustManager(env, nullptr);
    EXPECT_EQ(env->variable(StringId(u"avCustManager"), nullptr), nullptr);
    // Names are case sensitive: the spelling with a capital A is a separate variable, which the
    // setter must leave alone.
    EXPECT_EQ(env->variablePresence(StringId(u"AvCustManager")), EnvVarUnset);
}

TEST_F(EnvAccessorsTest, ServiceSettersDoNotOverride)
{
    PixEnvironment* env = newEnv();
    env->setIntegerVariable(StringId(u"Viewer"), 5);
    EnvLog log;
    // The setter does not ask to override, so the integer stays. The getter then finds a variable
    // of the wrong kind, logs that and gives null.
    SetViewer(env, reinterpret_cast<PixViewer*>(env));
    EXPECT_EQ(GetViewer(env), nullptr);
    EXPECT_TRUE(log.has(u"HashingEnvironment1::setVariable: error, trying to change variable Viewer to type Pointer\n", 2));
    EXPECT_TRUE(log.has(u"HashingEnvironment1::variable - user asked for string, but value isn't a string\n", 3));
}

TEST_F(EnvAccessorsTest, ViewerIsNullUntilPublished)
{
    PixEnvironment* env = newEnv();
    EXPECT_EQ(GetViewer(env), nullptr);
    auto* viewer = reinterpret_cast<PixViewer*>(&env);
    SetViewer(env, viewer);
    EXPECT_EQ(GetViewer(env), viewer);
    // Two accessors of one interface keep their own variables.
    auto* local = reinterpret_cast<PiTfsFileSystem*>(uintptr_t(0x1000));
    SetLocalFileSystem(env, local);
    EXPECT_EQ(GetLocalFileSystem(env), local);
    EXPECT_EQ(GetLocalUserDataFileSystem(env), nullptr);
}

TEST_F(EnvAccessorsTest, IntegerValueAccessors)
{
    for (const ValueAccessor& a : ValueAccessors) {
        if (a.low32)
            continue;
        SCOPED_TRACE(std::u16string(a.name).size());
        PixEnvironment* env = newEnv();
        EXPECT_EQ(a.get(env), 0u);
        // Both halves of the value are non-zero and differ, so a cut to 32 bits or a swap would
        // show.
        a.set(env, 0x123456789ABCDEF0ull);
        EXPECT_EQ(a.get(env), 0x123456789ABCDEF0ull);
        EXPECT_EQ(env->variablePresence(StringId(a.name)), EnvVarInteger);
        EXPECT_EQ(env->integerVariable(StringId(a.name), 0), 0x123456789ABCDEF0ull);
    }
}

TEST_F(EnvAccessorsTest, IntegerAccessorOverAStringLogsAndGivesZero)
{
    PixEnvironment* env = newEnv();
    env->setStringVariable(StringId(u"LocalTestAvatarDoid"), StringId(u"not a number"));
    EnvLog log;
    EXPECT_EQ(GetLocalTestAvatarDoid(env), 0u);
    EXPECT_TRUE(log.has(u"HashingEnvironment1::integerVariable - user asked for int, but value is a string\n", 3));
    SetRemoteTestAvatarDoid(env, 7);
    EXPECT_EQ(GetRemoteTestAvatarDoid(env), 7u);
    EXPECT_EQ(GetLocalTestAvatarDoid(env), 0u);
}

// Bit 31 decides the upper half: 0x7FFFFFFF comes back unchanged, 0x80000000 becomes
// 0xFFFFFFFF80000000, and 0x100000005 loses bit 32 and gives 5.
TEST_F(EnvAccessorsTest, BalanceKeepsTheLow32BitsSignExtended)
{
    const struct
    {
        u64 set;
        u64 get;
    } cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 3},
        {4, 4},
        {5, 5},
        {0x7FFFFFFF, 0x7FFFFFFF},
        {0x80000000, 0xFFFFFFFF80000000ull},
        {0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull},
        {0x100000005ull, 5},
        {0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFEull},
    };
    PixEnvironment* env = newEnv();
    EXPECT_EQ(GetPilotZamtabucksBalance(env), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        SetPilotZamtabucksBalance(env, c.set);
        EXPECT_EQ(GetPilotZamtabucksBalance(env), c.get);
        // The balance is kept as a pointer variable, not an integer one, so code reading it by
        // name must expect that kind.
        EXPECT_EQ(env->variablePresence(StringId(u"PilotZamtabucksBalance")), EnvVarPointer);
    }
}

TEST_F(EnvAccessorsTest, NameConstants)
{
    std::set<const WChar*> seen;
    for (const NameConstant& c : NameConstants) {
        ASSERT_FALSE(c.constant->isNull()) << std::u16string(c.text).size();
        EXPECT_EQ(Text(*c.constant), c.text);
        EXPECT_EQ(*c.constant, StringId(c.text));
        // The set compares addresses, not text, so two constants sharing the same characters in
        // memory would fail here.
        EXPECT_TRUE(seen.insert(c.constant->chars()).second);
    }
    EXPECT_EQ(Text(EventQueueEnvName), u"eventQueue");
    EXPECT_EQ(Text(AvPrivHackedClientEnvName), u"hackPrivs");
    EXPECT_EQ(Text(SoundAssetManagerEnvName), u"soundAssetManager2");
}

TEST_F(EnvAccessorsTest, ConvenienceReadersPassTheDefault)
{
    PixEnvironment* env = newEnv();
    const StringId n(u"n");
    EXPECT_EQ(EnvIntegerVariable(env, n, 4), 4u);
    EXPECT_EQ(EnvDoubleVariable(env, n, 4.5), 4.5);
    EXPECT_EQ(EnvStringVariable(env, n, StringId(u"d")), StringId(u"d"));
    EnvSetInteger(env, n, 9);
    EXPECT_EQ(EnvIntegerVariable(env, n, 4), 9u);
    // An integer variable can be read as a double: the stored 9 arrives as 9.0 and the default 4.5
    // is not used.
    EXPECT_EQ(EnvDoubleVariable(env, n, 4.5), 9.0);
    env->setStringVariable(StringId(u"s"), StringId(u"v"));
    EXPECT_EQ(EnvStringVariable(env, StringId(u"s"), StringIdNull), StringId(u"v"));
}

TEST_F(EnvAccessorsTest, IncrementAndToggle)
{
    PixEnvironment* env = newEnv();
    const StringId n(u"counter");
    // An unset variable counts as 0, so two increments give 2.
    EnvIncrementInteger(env, n);
    EnvIncrementInteger(env, n);
    EXPECT_EQ(env->integerVariable(n, 0), 2u);

    const StringId t(u"switch");
    EXPECT_TRUE(EnvToggleInteger(env, t));
    // The default of 99 tells a stored value from an unset variable, which matters most when 0 is
    // expected.
    EXPECT_EQ(env->integerVariable(t, 99), 1u);
    EXPECT_FALSE(EnvToggleInteger(env, t));
    EXPECT_EQ(env->integerVariable(t, 99), 0u);
    // Any non-zero value counts as on, so 7 goes to 0, not to 1.
    env->setIntegerVariable(t, 7);
    EXPECT_FALSE(EnvToggleInteger(env, t));
    EXPECT_EQ(env->integerVariable(t, 99), 0u);
}

// The next value is the old one plus 1, modulo the count: with 3, an unset variable goes 1, 2, 0,
// 1. A count of 1 stays at 0, and a count of 0 must give 0 without dividing.
TEST_F(EnvAccessorsTest, ModToggleCycles)
{
    const struct
    {
        u64 count;
        std::vector<u64> sequence;
    } cases[] = {
        {3, {1, 2, 0, 1, 2, 0, 1}},
        {1, {0, 0, 0}},
        {2, {1, 0, 1}},
        {0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        PixEnvironment* env = newEnv();
        const StringId m(u"mode");
        for (u64 expected : c.sequence) {
            EXPECT_EQ(EnvModToggleInteger(env, m, c.count), expected);
            EXPECT_EQ(env->integerVariable(m, 99), expected);
        }
    }
    // With a count of 0 even a stored 10 is reset to 0.
    PixEnvironment* env = newEnv();
    env->setIntegerVariable(StringId(u"mode"), 10);
    EXPECT_EQ(EnvModToggleInteger(env, StringId(u"mode"), 0), 0u);
    EXPECT_EQ(env->integerVariable(StringId(u"mode"), 99), 0u);
}

TEST_F(EnvAccessorsTest, PresenceNames)
{
    const struct
    {
        int presence;
        // Values outside the enumeration, on either side, give "badType".
        const char16_t* text;
    } cases[] = {
        {0, u"unset"}, {1, u"Pointer"}, {2, u"Double"}, {3, u"Integer"}, {4, u"String"}, {5, u"badType"}, {-1, u"badType"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnvVarPresenceTypeToString(static_cast<EnvVarPresence>(c.presence)), StringId(c.text)) << c.presence;
}

}  // namespace
