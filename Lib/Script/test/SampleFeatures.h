// Classes bound by the generator's sample packages for interned texts, script values, fiber waits,
// hand-written wrappers, an extension package and a trampoline over interned texts.
#pragma once

#include "FiberApi/PixFiber.h"
#include "Lua/Lua.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"

#include <string>

class SampleBuoy
{
public:
    int index = 0;
};

// A record scripts make: interned texts and a script value.
class SampleLabel
{
public:
    // Keeps `newName`; `alias` comes back to the script as it is when the call returns.
    bool rename(StringId newName, const StringId& alias)
    {
        renamed = newName;
        return alias == newName;
    }
    bool matches(const ScriptValue* value) const { return value != nullptr && value->isString(); }
    void keep(ScriptValue value) { binding = value; }
    StringId name;
    StringId note;
    ScriptValue binding;
    StringId renamed;
};

// Operations that wait on the caller's fiber: `outcome` is what the wait gives.
class SampleStory
{
public:
    WaitResult teleport(PixFiber* fiber, SampleBuoy* buoy, bool* flag)
    {
        waitedOn = fiber;
        if (buoy != nullptr) *flag = buoy->index > 0;
        return outcome;
    }
    int steps() const { return 3; }
    int visits = 0;
    WaitResult outcome = WaitResultCompleted;
    PixFiber* waitedOn = nullptr;
};

inline WaitResult AskAdapter(SampleStory* story, PixFiber* fiber, const WChar* question, StringId& answer)
{
    story->waitedOn = fiber;
    if (question != nullptr && question[0] == u'?') answer = GetStringId(u"yes");
    return story->outcome;
}

// Hand-written wrappers: the texts of the arguments from the last to the first, joined; the sum
// of the numeric arguments.
inline int SampleReversed(lua_State* L)
{
    std::string joined;
    for (int i = lua_gettop(L); i >= 1; --i)
        if (lua_type(L, i) == LUA_TSTRING) joined += lua_tostring(L, i);
    lua_pushstring(L, joined.c_str());
    return 1;
}

inline int SampleRawSum(lua_State* L)
{
    double sum = 0;
    for (int i = 1; i <= lua_gettop(L); ++i)
        if (lua_type(L, i) == LUA_TNUMBER) sum += lua_tonumber(L, i);
    lua_pushnumber(L, sum);
    return 1;
}

// Hands each converted argument back.
class SampleRows
{
public:
    int asInt(int n) { return n; }
    unsigned asUnsigned(unsigned n) { return n; }
    s64 asId(s64 n) { return n; }
    bool isNull(SampleBuoy* buoy) { return buoy == nullptr; }
    int touch() { return ++touches; }
    int touchInstalled() { return ++touches; }
    int touches = 0;
};

inline int SampleInstalledCount(int n)
{
    return n + 1;
}

// An interface scripts implement; its operations take interned texts.
class SampleNamer
{
public:
    virtual void named(StringId name, int slot) = 0;
    virtual bool accepts(StringId& name) = 0;

protected:
    ~SampleNamer() = default;
};
