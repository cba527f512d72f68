// Fixtures for script engine tests: an environment, a system engine started on demand, engines
// made in their own fault-isolation domains, and a capture of the engine's log lines.
#pragma once

#include <gtest/gtest.h>

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "Lua/LuaLib.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptExtensionMan.h"
#include "Tolua/Tolua.h"
#include "ZamtaCore/Heap.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"
#include "TestLogCapture.h"

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

inline std::string TextOf(const ScriptValue& v)
{
    const char* t = static_cast<const char*>(v);
    return t != nullptr ? t : "<null>";
}

// Value of an expression as text: "nil", a number or a string.
inline std::string Eval(PixScriptEngine* e, const std::string& expression)
{
    ScriptValue result;
    const std::string code = "return tostring(" + expression + ")";
    if (e->runBufferWithResult(&result, code.c_str(), 0, "eval") != 0) return "<error>";
    return TextOf(result);
}

// The raw message of the error a chunk raises ("" when it raises none).
inline std::string ErrorOf(PixScriptEngine* e, const std::string& code)
{
    const std::string chunk = "ERR = ''; call(function() " + code + " end, {}, 'x', function(m) ERR = m end)";
    if (e->runBuffer(chunk.c_str(), 0, "err") != 0) return "<chunk failed>";
    return TextOf(e->getGlobal("ERR"));
}

// Runs a chunk that must succeed.
inline void RunOk(PixScriptEngine* e, const std::string& code)
{
    EXPECT_EQ(e->runBuffer(code.c_str(), 0, "test"), 0) << code;
}

// The test program's data folder in UTF-16.
inline std::u16string TestDataDirU16()
{
    const std::string path = ZAMTA_TEST_DATA_DIR;
    const u32 bytes = static_cast<u32>(path.size());
    std::u16string text(Utf8ToWcharLength(path.data(), bytes), u'\0');
    text.resize(ConvertUtf8ToWchar(text.data(), static_cast<u32>(text.size()), path.data(), bytes));
    return text;
}

class ScriptEngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        // Allocations inside a domain land in that domain's heap.
        previousStore_ = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        SetZamtaRootPath(TestDataDirU16().c_str());
        store = NewHashingEnvironment();
        env = store->environment();
    }
    void TearDown() override
    {
        // Engines stop newest first: the system engine is the last to go.
        for (auto it = engines.rbegin(); it != engines.rend(); ++it) (*it)->deleteMe();
        engines.clear();
        store->deleteMe();
        SetDefaultStore(previousStore_);
    }

    // An engine started in the active domain (the first one builds the system state).
    PoxScriptLuaEngine1* start(const WChar* name, unsigned memoryLimit = 0, unsigned budget = 0)
    {
        PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
        configure(e, name, memoryLimit, budget);
        e->setRunMode(RunModeOperating);
        engines.push_back(e);
        return e;
    }
    void configure(PoxScriptLuaEngine1* e, const WChar* name, unsigned memoryLimit, unsigned budget)
    {
        e->setEnvironment(env);
        if (name != nullptr) e->setName(StringId(name));
        if (memoryLimit != 0) e->setMemoryLimit(memoryLimit);
        if (budget != 0) e->setStatementBudget(budget);
    }
    // An engine made and started inside a new domain of the given size.
    PoxScriptLuaEngine1* startInDomain(const WChar* name, unsigned* fid, unsigned memoryLimit = 0)
    {
        StdFidImpl* m = FidProcessManager();
        unsigned id;
        {
            FidSystemScope system;
            id = m->newFid(0x100000);
        }
        void* token = FidPushEntry(id);
        PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
        configure(e, name, memoryLimit, 0);
        e->setRunMode(RunModeOperating);
        FidPopEntry(token);
        engines.push_back(e);
        if (fid != nullptr) *fid = id;
        return e;
    }
    // Stops and frees one engine started by this fixture.
    void stop(PoxScriptLuaEngine1* e)
    {
        for (auto it = engines.begin(); it != engines.end(); ++it)
            if (*it == e) {
                engines.erase(it);
                break;
            }
        e->deleteMe();
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    std::vector<PoxScriptLuaEngine1*> engines;

private:
    PixStore* previousStore_ = nullptr;
};

// The system state and a state borrowing from it, started for each test.
class SharedStatesFixture : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        system = start(u"System")->myScriptEngine();
        borrower = start(u"Borrower")->myScriptEngine();
    }
    PixScriptEngine* system = nullptr;
    PixScriptEngine* borrower = nullptr;
};

// Expects the package's open function filed at its level and its close function at level 4.
// Every global name of a bare state that is a string.
inline std::set<std::string> GlobalNames(lua_State* L)
{
    std::set<std::string> names;
    lua_getglobals(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_isstring(L, -2)) names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return names;
}

inline void ExpectPackageFiled(const std::string& package, int level)
{
    const std::string open = "tolua_" + package + "_open", close = "tolua_" + package + "_close";
    const ScriptExtensionEntry* o = DefaultExtensionMan()->find(std::u16string(open.begin(), open.end()).c_str());
    const ScriptExtensionEntry* c = DefaultExtensionMan()->find(std::u16string(close.begin(), close.end()).c_str());
    ASSERT_NE(o, nullptr) << package;
    ASSERT_NE(c, nullptr) << package;
    EXPECT_EQ(o->level, level) << package;
    EXPECT_EQ(c->level, 4) << package;
}

// Opens the packages on a bare state (in order), expects each global named defined, closes them and
// expects each global gone (read raw, past any global variable's own accessors).
inline void ExpectClosesRemove(std::initializer_list<const char*> packages, std::initializer_list<const char*> globals)
{
    auto entry = [](const char* package, const char* which) {
        const std::string name = std::string("tolua_") + package + "_" + which;
        return DefaultExtensionMan()->find(std::u16string(name.begin(), name.end()).c_str());
    };
    lua_State* L = lua_open(lua_OpenArgs{0, 1, nullptr});
    lua_baselibopen(L);
    tolua_open(L);
    auto defined = [&](const char* name) {
        lua_getglobals(L);
        lua_pushstring(L, name);
        lua_rawget(L, -2);
        const bool isDefined = !lua_isnil(L, -1);
        lua_settop(L, 0);
        return isDefined;
    };
    for (const char* package : packages) {
        const ScriptExtensionEntry* open = entry(package, "open");
        ASSERT_NE(open, nullptr) << package;
        ASSERT_NE(entry(package, "close"), nullptr) << package;
        EXPECT_EQ(open->function(L), 1) << package;
    }
    for (const char* name : globals) EXPECT_TRUE(defined(name)) << name;
    for (const char* package : packages) EXPECT_EQ(entry(package, "close")->function(L), 1) << package;
    for (const char* name : globals) EXPECT_FALSE(defined(name)) << name;
    lua_close(L);
}

inline void ExpectCloseRemoves(const std::string& package, std::initializer_list<const char*> names)
{
    ExpectClosesRemove({package.c_str()}, names);
}
