#include "Script/ScriptExtensionMan.h"

#include "Fid/Fid.h"

namespace {
class PoScriptExtensionMan final : public ScriptExtensionMan
{
};
}  // namespace

ScriptExtensionEntry* ScriptExtensionMan::addExtension(lua_CFunction function, int level, const WChar* name)
{
    if (level < 0 || level >= kLevels || function == nullptr) return nullptr;
    auto* entry = new ScriptExtensionEntry{function, level, name};
    levels_[level].push_back(entry);
    return entry;
}

int ScriptExtensionMan::runExtensions(lua_State* L, int level)
{
    last_ = L;
    if (level == -1) {
        int sum = 0;
        for (int l = 0; l < 4; ++l) sum += runExtensions(L, l);
        return sum;
    }
    if (level < 0 || level >= kLevels) return 0;
    int sum = 0;
    for (size_t i = 0; i < levels_[level].size(); ++i) sum += levels_[level][i]->function(L);
    return sum;
}

lua_State* ScriptExtensionMan::lastState() { return last_; }

ScriptExtensionMan* DefaultExtensionMan()
{
    static ScriptExtensionMan* man = [] {
        FidEnableFidsInThread();
        FidSystemScope system;
        return static_cast<ScriptExtensionMan*>(new PoScriptExtensionMan);
    }();
    return man;
}
