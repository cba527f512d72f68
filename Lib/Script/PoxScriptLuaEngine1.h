// The kernel's script engine: one script state standing on the process's system state.
//
// The first engine to start builds the system state: standard libraries, native globals, every
// binding package (levels 0 to 3), the preload script "script/preload.zs", then a freeze that makes
// every table in it immutable and locks its tag methods. Every later engine opens a light state
// that shares the system state's strings, tag methods and registry and whose globals fall back to
// the system state's globals. The system engine must be the first to start and the last to stop.
//
//     PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
//     e->setEventQueue(queue);
//     e->setEnvironment(env);
//     e->setName(StringId(u"Label"));
//     e->setRunMode(RunModeOperating);
#pragma once

#include "Lua/Lua.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixEnvironment;
class PixScriptAssetManager;
class ScriptAsset;

// What the engine's script requests report to: a script asset finished loading or failed.
class ZAMTA_KERNEL_API PixScriptAssetListener
{
public:
    virtual void onScriptAssetLoaded(ScriptAsset* asset) = 0;
    virtual void onScriptAssetError(ScriptAsset* asset, int detail) = 0;

protected:
    ~PixScriptAssetListener() = default;
};

// The process's system state, published in the environment under "_SystemLuaStateStruct".
struct SystemLuaStateInfo
{
    lua_State* state = nullptr;
    ScriptValue registry;  // reference 0 of the system state
    ScriptValue globals;   // the globals the preload script filled
    int indexTag = 0;
    int immutableTag = 0;
};

class ZAMTA_KERNEL_API PoxScriptLuaEngine1 : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setScriptAssetManager(PixScriptAssetManager* manager) = 0;
    // Published to scripts as the global ScriptEngineLabel.
    virtual void setName(StringId name) = 0;
    // Kilobytes of script memory; 0 for none.
    virtual void setMemoryLimit(unsigned kilobytes) = 0;
    // Script lines run on a fiber before the task gives way; 0 for no budget.
    virtual void setStatementBudget(unsigned statements) = 0;
    virtual PixScriptEngine* myScriptEngine() = 0;
    // Calls the function with the valid arguments; its first result, nil on failure.
    virtual ScriptValue callFunction(const ScriptValue& function,
                                     const ScriptValue& a1 = ScriptValue::invalid(),
                                     const ScriptValue& a2 = ScriptValue::invalid(),
                                     const ScriptValue& a3 = ScriptValue::invalid(),
                                     const ScriptValue& a4 = ScriptValue::invalid(),
                                     const ScriptValue& a5 = ScriptValue::invalid(),
                                     const ScriptValue& a6 = ScriptValue::invalid(),
                                     const ScriptValue& a7 = ScriptValue::invalid(),
                                     const ScriptValue& a8 = ScriptValue::invalid(),
                                     const ScriptValue& a9 = ScriptValue::invalid(),
                                     const ScriptValue& a10 = ScriptValue::invalid(),
                                     const ScriptValue& a11 = ScriptValue::invalid(),
                                     const ScriptValue& a12 = ScriptValue::invalid(),
                                     const ScriptValue& a13 = ScriptValue::invalid()) = 0;
    virtual lua_State* luaState() = 0;
    // Script asset texts compiled so far; an asset whose text is unchanged runs its kept chunk.
    virtual unsigned assetChunksCompiled() = 0;
};

// A new engine (Frozen), allocated in the active fault-isolation domain.
ZAMTA_KERNEL_API PoxScriptLuaEngine1* NewScriptLuaEngine1();

// Environment variable that holds the SystemLuaStateInfo.
ZAMTA_KERNEL_API const StringId& SystemLuaStateStructEnvName();

// Longest path runFile runs, in bytes (without the terminator), and longest script name a
// synchronous Require accepts, in characters.
constexpr int ScriptPathMaxBytes = 191;
constexpr int ScriptRequireNameMax = 255;
