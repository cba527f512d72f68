/*
 * Checks a registry that files Lua C functions under a level and a name and runs them on a state,
 * either one level at a time or, for level -1, the open levels 0 to 3 in order. The recording
 * functions append their id and state to a shared log and return the id, so a test reads the order
 * from the log and checks the sum that run returns. The fixture clears that log and gives each
 * test a manager of its own. The later tests use the process-wide manager instead, with a real Lua
 * state and a package that static initialisers filed before main.
 */
#include "Fid/Fid.h"
#include "Lua/Lua.h"
#include "Script/ScriptExtensionMan.h"
#include "ScriptTestSupport.h"
#include "ZamtaCore/HashFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Calls recorded by the functions below: which function ran, with which state.
struct Call
{
    int id;
    lua_State* L;
};
// Global because a lua_CFunction is a plain function pointer and cannot carry a reference to the
// test's own data.
std::vector<Call> gCalls;

// Each Id makes a separate function with its own address. Returning the Id lets the sum from run
// show which functions ran.
template <int Id>
int Record(lua_State* L)
{
    gCalls.push_back({Id, L});
    return Id;
}

// Makes a distinct pointer for each n, such as 0x1000 for 1. It is just recorded and compared,
// never dereferenced, so it must not reach a function that uses Lua.
lua_State* FakeState(int n)
{
    return reinterpret_cast<lua_State*>(static_cast<uintptr_t>(0x1000 * n));
}

std::vector<int> Ids()
{
    std::vector<int> ids;
    for (const Call& c : gCalls)
        ids.push_back(c.id);
    return ids;
}

class ExtensionManTest : public ::testing::Test
{
protected:
    // The log outlives a test, so calls left by the previous one have to go before this one
    // records.
    ExtensionManTest() { gCalls.clear(); }
    ScriptExtensionMan man;
};

TEST_F(ExtensionManTest, AllOpenLevelsRunInOrderAndNeverTheCloseLevel)
{
    // Added out of level order; each level's functions have distinct ids (level * 10 + n).
    man.add(Record<30>, 3, u"tolua_Ext_open");
    man.add(Record<40>, 4, u"tolua_A_close");
    man.add(Record<10>, 1, u"tolua_Class_open");
    man.add(Record<20>, 2, u"tolua_Tramp_open");
    man.add(Record<1>, 0, u"tolua_Module_open");
    man.add(Record<41>, 4, u"tolua_B_close");

    // The open levels add up to 61. The two close functions would add another 81, so the sum alone
    // would show it if they had run.
    EXPECT_EQ(man.run(FakeState(1), -1), 30 + 10 + 20 + 1);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 20, 30}));
    for (const Call& c : gCalls)
        EXPECT_EQ(c.L, FakeState(1));
    EXPECT_EQ(man.lastState(), FakeState(1));
}

TEST_F(ExtensionManTest, OneLevelRunsAlone)
{
    man.add(Record<1>, 0, u"tolua_M_open");
    man.add(Record<20>, 2, u"tolua_T_open");
    man.add(Record<40>, 4, u"tolua_M_close");
    man.add(Record<41>, 4, u"tolua_T_close");
    struct Case
    {
        int level;
        int sum;
        std::vector<int> closes;  // ids that ran, sorted
    };
    // Levels with nothing filed, and levels out of range such as 5 and -2, run nothing and return
    // 0.
    const Case cases[] = {
        {4, 81, {40, 41}}, {0, 1, {1}}, {2, 20, {20}}, {1, 0, {}}, {3, 0, {}}, {5, 0, {}}, {-2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        gCalls.clear();
        // The state number runs from 2 for level -2 to 9 for level 5, so it is never null and
        // differs between cases. A lastState left over from the case before cannot pass.
        EXPECT_EQ(man.run(FakeState(2 + c.level + 2), c.level), c.sum);
        std::vector<int> ids = Ids();
        // Order inside a level depends on the hashes of the names, so the ids are sorted before
        // they are compared.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.closes);
        // The state is recorded whatever the level.
        EXPECT_EQ(man.lastState(), FakeState(2 + c.level + 2));
    }
}

TEST_F(ExtensionManTest, WithinALevelByBucketNewestFirst)
{
    // Names in one bucket and in others, found by their hashes.
    std::vector<std::u16string> sameBucket;
    std::vector<std::u16string> others;
    // The low six bits of the hash pick one of 64 buckets.
    const u32 target = StringHash(u"tolua_P0_open") & 63;
    // Builds names from a digit and two letters, for example tolua_P7ca_open for i = 27, and they
    // stay distinct for the first 6760 values. It gathers three names in the target bucket and
    // three in other buckets that also differ from each other.
    for (int i = 0; sameBucket.size() < 3 || others.size() < 3; ++i) {
        std::u16string name = u"tolua_P" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                              std::u16string(1, static_cast<char16_t>(u'a' + i / 10 % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'a' + i / 260 % 26)) + u"_open";
        if ((StringHash(name.c_str()) & 63) == target) {
            if (sameBucket.size() < 3)
                sameBucket.push_back(name);
        } else if (others.size() < 3 && std::none_of(others.begin(), others.end(), [&](const std::u16string& o) {
                       return (StringHash(o.c_str()) & 63) == (StringHash(name.c_str()) & 63);
                   })) {
            others.push_back(name);
        }
        // Bounds the search, so a hash that never yields the wanted names fails the test instead
        // of looping forever.
        ASSERT_LT(i, 200000);
    }
    lua_CFunction functions[] = {Record<0>, Record<1>, Record<2>, Record<3>, Record<4>, Record<5>};
    std::vector<std::pair<u32, int>> expected;  // (bucket, -addition index) for each id
    // Alternates the two groups, so ids 0, 2 and 4 share a bucket while 1, 3 and 5 each have their
    // own.
    std::vector<std::u16string> names = {sameBucket[0], others[0], sameBucket[1], others[1], sameBucket[2], others[2]};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(man.add(functions[i], 1, names[i].c_str()), nullptr);
        // The negated index makes an ascending sort put later additions first within a bucket: ids
        // 0, 2 and 4 have keys 0, -2 and -4 and come out as 4, 2, 0.
        expected.push_back({StringHash(names[i].c_str()) & 63, -i});
    }
    std::vector<int> order(6);
    for (int i = 0; i < 6; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return expected[a] < expected[b]; });

    EXPECT_EQ(man.run(FakeState(9), 1), 0 + 1 + 2 + 3 + 4 + 5);
    EXPECT_EQ(Ids(), order);
    // The three of one bucket ran newest first.
    std::vector<int> ids = Ids();
    auto pos = [&](int id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_LT(pos(4), pos(2));
    EXPECT_LT(pos(2), pos(0));
}

// A name is not a unique key. The second registration neither replaces the first nor is refused,
// and the newer one runs first.
TEST_F(ExtensionManTest, SameNameTwiceRunsBoth)
{
    man.add(Record<5>, 0, u"tolua_Twin_open");
    man.add(Record<7>, 0, u"tolua_Twin_open");
    EXPECT_EQ(man.count(0), 2u);
    EXPECT_EQ(man.run(FakeState(3), 0), 12);
    EXPECT_EQ(Ids(), (std::vector<int>{7, 5}));
}

// A level outside 0 to 4 or a null function gives a null entry and files nothing, so a later run
// has nothing to call.
TEST_F(ExtensionManTest, BadRegistrationsAreRefused)
{
    TestLogCapture log(u"Script");
    EXPECT_EQ(man.add(Record<1>, 5, u"tolua_Bad_open"), nullptr);
    EXPECT_EQ(man.add(Record<1>, -1, u"tolua_Bad_open"), nullptr);
    EXPECT_EQ(man.add(nullptr, 0, u"tolua_Null_open"), nullptr);
    EXPECT_EQ(log.count(u"refused extension 'tolua_Bad_open' at level 5", 2), 1);
    for (int level = 0; level < ScriptExtensionMan::kLevels; ++level)
        EXPECT_EQ(man.count(level), 0u);
    EXPECT_EQ(man.run(FakeState(4), -1), 0);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(ExtensionManTest, EntryKeepsItsOwnCopyOfTheName)
{
    std::u16string name = u"tolua_Temp_open";
    ScriptExtensionEntry* e = man.add(Record<3>, 3, name.c_str());
    // The new text has the same 15 characters as the old and fits the string's buffer, so an entry
    // that merely pointed into that buffer would now show the wrong name.
    name.assign(u"overwritten....");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->name), u"tolua_Temp_open");
    EXPECT_EQ(e->level, 3);
    EXPECT_EQ(e->function, &Record<3>);
    // A null name is the empty name.
    ScriptExtensionEntry* unnamed = man.add(Record<2>, 2, nullptr);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(std::u16string(unnamed->name), u"");
}

int AddDuringRun(lua_State* L);
// Gives AddDuringRun access to the manager under test, since a C function receives nothing but the
// Lua state.
ScriptExtensionMan* gRunning = nullptr;
int AddDuringRun(lua_State* L)
{
    gCalls.push_back({100, L});
    gRunning->add(Record<6>, 0, u"tolua_Late_open");
    return 100;
}

// The function adds an entry to the very level being run. That entry is filed at once, so the
// count is 2, but the current run must not call it.
TEST_F(ExtensionManTest, FunctionAddedDuringARunWaitsForTheNext)
{
    gRunning = &man;
    man.add(AddDuringRun, 0, u"tolua_Adder_open");
    EXPECT_EQ(man.run(FakeState(5), 0), 100);
    EXPECT_EQ(Ids(), (std::vector<int>{100}));
    EXPECT_EQ(man.count(0), 2u);
    // The manager ends with this test, so the global must not keep pointing at it.
    gRunning = nullptr;
}

// The registration convention: a package's static initialisers file its open and close functions.
int gPkgOpened = 0;
int gPkgClosed = 0;
lua_State* gPkgState = nullptr;
int tolua_ScriptAssetsTestPkg_open(lua_State* L)
{
    ++gPkgOpened;
    gPkgState = L;
    return 1;
}
int tolua_ScriptAssetsTestPkg_close(lua_State* L)
{
    ++gPkgClosed;
    gPkgState = L;
    return 1;
}
// The comma expression calls add for its effect and yields true, which turns the registration into
// the initialiser of a global.
[[maybe_unused]] const bool gPkgOpenAdded =
    (DefaultExtensionMan()->add(tolua_ScriptAssetsTestPkg_open, 2, u"tolua_ScriptAssetsTestPkg_open"), true);
[[maybe_unused]] const bool gPkgCloseAdded =
    (DefaultExtensionMan()->add(tolua_ScriptAssetsTestPkg_close, 4, u"tolua_ScriptAssetsTestPkg_close"), true);

TEST(DefaultExtensionMan, PackagesRegisteredAtStartRunOnTheSharedState)
{
    ScriptExtensionMan* man = DefaultExtensionMan();
    EXPECT_EQ(DefaultExtensionMan(), man);
    // Other packages in the same program may file functions too, so the counts and sums on the
    // shared manager are checked as lower bounds.
    EXPECT_GE(man->count(2), 1u);
    EXPECT_GE(man->count(4), 1u);
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    // Other tests run the shared manager's close level as well, so the counters are reset to make
    // the exact checks below independent of test order.
    gPkgOpened = gPkgClosed = 0;
    EXPECT_GE(man->run(L, -1), 1);
    EXPECT_EQ(gPkgOpened, 1);
    EXPECT_EQ(gPkgClosed, 0);
    EXPECT_EQ(gPkgState, L);
    EXPECT_EQ(man->lastState(), L);
    EXPECT_GE(man->run(L, 4), 1);
    EXPECT_EQ(gPkgOpened, 1);
    EXPECT_EQ(gPkgClosed, 1);
    lua_close(L);
}

TEST(DefaultExtensionMan, LogFunctionsForScriptsDoNothing)
{
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    DefaultExtensionMan()->run(L, 0);
    lua_getglobal(L, "Log");
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_getglobal(L, "LogDefaultFacility");
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_settop(L, 0);
    // Both functions return no value, so the assignment leaves a as nil. A result of 0 from
    // lua_dostring means that the calls raised no error.
    ASSERT_EQ(lua_dostring(L, "a, b = Log('Script', 2, 'text'), LogDefaultFacility('Script')"), 0);
    lua_getglobal(L, "a");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    DefaultExtensionMan()->run(L, ScriptExtensionMan::kCloseLevel);
    lua_getglobal(L, "Log");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    lua_close(L);
}

TEST(DefaultExtensionMan, OneInstanceForEveryThread)
{
    ScriptExtensionMan* fromThread = nullptr;
    std::thread t([&] { fromThread = DefaultExtensionMan(); });
    // The join must come before the comparison, as it makes the thread's write to fromThread
    // complete and visible here.
    t.join();
    EXPECT_EQ(fromThread, DefaultExtensionMan());
}

// The child process turns two checks into its exit code: 0 if this thread has domains enabled and
// level 2 holds at least one entry, otherwise 1.
TEST(DefaultExtensionMan, RegistrationAtStartEnabledDomainsInTheMainThread)
{
    // A fresh process: only the static initialisers (this file's registrations) ran before.
    EXPECT_EXIT(std::exit(FidThreadHasFids() && DefaultExtensionMan()->count(2) >= 1 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
