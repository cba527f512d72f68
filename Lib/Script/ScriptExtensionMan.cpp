#include "Script/ScriptExtensionMan.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/HashFunctions.h"

#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"Script");

namespace {
size_t TextLength(const WChar* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}
}  // namespace

ScriptExtensionMan::ScriptExtensionMan()
{
    for (auto& table : levels_)
        table.setBuckets(kBuckets);
}

ScriptExtensionMan::~ScriptExtensionMan()
{
    for (auto& table : levels_) {
        for (unsigned i = 0; i < table.members(); ++i)
            delete[] table.nthMember(i)->name;
        table.removeAllMembers();
    }
}

ScriptExtensionEntry* ScriptExtensionMan::add(lua_CFunction function, int level, const WChar* name)
{
    const WChar* given = name != nullptr ? name : u"";
    if (function == nullptr || level < 0 || level >= kLevels) {
        ZLOG(sLog, 2, u"ScriptExtensionMan: refused extension '%s' at level %d\n", given, level);
        return nullptr;
    }
    const size_t length = TextLength(given);
    WChar* copy = ZAMTA_NEW_TAG("WChar[ length + 1 ]", SystemNew, true) WChar[length + 1];
    std::memcpy(copy, given, (length + 1) * sizeof(WChar));
    return levels_[level].addMember(StringHash(copy), ScriptExtensionEntry{function, level, copy});
}

int ScriptExtensionMan::runLevel(lua_State* L, int level)
{
    // Taken first, so that a function that adds another does not shift the walk.
    HashTableTemplate<ScriptExtensionEntry>& table = levels_[level];
    std::vector<lua_CFunction> functions;
    functions.reserve(table.members());
    for (unsigned i = 0; i < table.members(); ++i)
        functions.push_back(table.nthMember(i)->function);
    int sum = 0;
    for (lua_CFunction f : functions)
        sum += f(L);
    return sum;
}

int ScriptExtensionMan::run(lua_State* L, int level)
{
    last_ = L;
    if (level == kAllOpenLevels) {
        int sum = 0;
        for (int l = 0; l < kCloseLevel; ++l)
            sum += runLevel(L, l);
        return sum;
    }
    if (level < 0 || level >= kLevels)
        return 0;
    return runLevel(L, level);
}

lua_State* ScriptExtensionMan::lastState()
{
    return last_;
}

unsigned ScriptExtensionMan::count(int level) const
{
    return level >= 0 && level < kLevels ? levels_[level].members() : 0;
}

const ScriptExtensionEntry* ScriptExtensionMan::find(const WChar* name) const
{
    if (name == nullptr)
        return nullptr;
    const size_t length = TextLength(name);
    for (const auto& table : levels_)
        for (unsigned i = 0; i < table.members(); ++i) {
            const ScriptExtensionEntry* e = const_cast<HashTableTemplate<ScriptExtensionEntry>&>(table).nthMember(i);
            if (TextLength(e->name) == length && std::memcmp(e->name, name, length * sizeof(WChar)) == 0)
                return e;
        }
    return nullptr;
}

ScriptExtensionMan* DefaultExtensionMan()
{
    static ScriptExtensionMan* man = [] {
        FidEnableFidsInThread();
        FidSystemScope system;
        return ZAMTA_NEW_TAG("ScriptExtensionMan", SystemNew, true) ScriptExtensionMan;
    }();
    return man;
}
