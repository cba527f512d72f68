// Registry of binding packages: open functions filed by level and close functions (level 4), run
// by the script engine on its system state.
//
// Levels: 0 module packages, 1 class packages, 2 script trampolines, 3 extensions of classes
// defined elsewhere, 4 close functions. Each package registers from two static initialisers:
//     DefaultExtensionMan()->add(tolua_Pkg_open, level, u"tolua_Pkg_open");
//     DefaultExtensionMan()->add(tolua_Pkg_close, 4, u"tolua_Pkg_close");
#pragma once

#include "Lua/Lua.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaBase/ZamtaBase.h"

struct ScriptExtensionEntry
{
    lua_CFunction function;
    int level;
    const WChar* name;  // the registry's own copy
};

class ZAMTA_KERNEL_API ScriptExtensionMan
{
public:
    static constexpr int kLevels = 5;
    static constexpr int kCloseLevel = 4;
    static constexpr int kAllOpenLevels = -1;
    static constexpr unsigned kBuckets = 64;

    ScriptExtensionMan();
    virtual ~ScriptExtensionMan();
    ScriptExtensionMan(const ScriptExtensionMan&) = delete;
    ScriptExtensionMan& operator=(const ScriptExtensionMan&) = delete;

    // Files `function` under `level` (0 to 4), keyed by the hash of `name` (copied). A null
    // function or a level outside that range is refused with a log line (null).
    virtual ScriptExtensionEntry* add(lua_CFunction function, int level, const WChar* name);
    // Records the state, then calls every function of `level` with it (-1: levels 0, 1, 2 and 3 in
    // turn), each level in its table's order: by bucket, newest first within a bucket. The sum of
    // their results; 0 for any other level. Functions added meanwhile run from the next run on.
    virtual int run(lua_State* L, int level);
    // The state last passed to run.
    virtual lua_State* lastState();

    // Older names of add and run.
    ScriptExtensionEntry* addExtension(lua_CFunction function, int level, const WChar* name)
    {
        return add(function, level, name);
    }
    int runExtensions(lua_State* L, int level) { return run(L, level); }

    // Functions filed under a level (0 for a level outside 0 to 4).
    unsigned count(int level) const;
    // The entry filed under the name at any level, or null.
    const ScriptExtensionEntry* find(const WChar* name) const;

private:
    int runLevel(lua_State* L, int level);

    HashTableTemplate<ScriptExtensionEntry> levels_[kLevels];
    lua_State* last_ = nullptr;
};

// The process-wide extension manager, made on the first call (which enables fids in the calling
// thread); never destroyed.
ZAMTA_KERNEL_API ScriptExtensionMan* DefaultExtensionMan();
