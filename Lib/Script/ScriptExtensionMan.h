// Registry of binding packages: open functions filed by level (0 to 3) and close functions
// (level 4), run by the script engine on its system state.
#pragma once

#include "Lua/Lua.h"

#include <vector>

struct ScriptExtensionEntry
{
    lua_CFunction function;
    int level;
    const WChar* name;  // not copied: packages pass literals
};

class ZAMTA_KERNEL_API ScriptExtensionMan
{
public:
    static constexpr int kLevels = 5;

    // Files `function` under `level` (0 to 4); a level outside that range is refused (null).
    virtual ScriptExtensionEntry* addExtension(lua_CFunction function, int level, const WChar* name);
    // Calls every function of `level` with the state (-1: levels 0, 1, 2 and 3 in turn) and returns
    // the sum of their results.
    virtual int runExtensions(lua_State* L, int level);
    // The state of the last run.
    virtual lua_State* lastState();

protected:
    ~ScriptExtensionMan() = default;

private:
    std::vector<ScriptExtensionEntry*> levels_[kLevels];
    lua_State* last_ = nullptr;
};

// The process-wide extension manager, made on the first call (which enables fids in the calling
// thread); never destroyed.
ZAMTA_KERNEL_API ScriptExtensionMan* DefaultExtensionMan();
