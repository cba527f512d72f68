// One script engine per fault-isolation domain, made on first use and forgotten when the domain
// ends.
//
//     FidSafeScriptFactory* f = DefaultScriptFactory(env);
//     f->eventQueue = queue;                                 // before the first engine
//     PixScriptEngine* e = MyFidScriptEngine(env, StringId(u"Label"));   // the active domain's
#pragma once

#include "Fid/Fid.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <unordered_map>

class PiEventQueue;
class PixEnvironment;
class PixScriptEngine;
class PoxScriptLuaEngine1;

struct ScriptEngineFidEntry
{
    PixScriptEngine* face;
    PoxScriptLuaEngine1* engine;
    unsigned fid;
    void* terminationHandle;
};

class ZAMTA_KERNEL_API FidSafeScriptFactory final : public PixFidTerminationNotify
{
public:
    explicit FidSafeScriptFactory(PixEnvironment* environment) : environment_(environment) {}
    // Engines still recorded are not stopped: the owner deletes them first.
    ~FidSafeScriptFactory();

    // The engine of the active domain, made (and started) on first use.
    PixScriptEngine* myFidScriptEngine(StringId name);
    PixScriptEngine* myFidScriptEngineIfExists();
    // Stops and frees the engine of the active domain, which must have one.
    void deleteMyFidScriptEngine();
    // The engine recorded for a domain, or null.
    PixScriptEngine* engineOfFid(unsigned fid);
    unsigned engineCount() const { return static_cast<unsigned>(engines_.size()); }

    // The engine lived in the domain's heap, which went with it: only its entry is dropped.
    void fidTerminated(unsigned fidId, void* handle) override;

    // Given to every engine made; the application sets it before the first engine.
    PiEventQueue* eventQueue = nullptr;

private:
    PixEnvironment* environment_;
    std::unordered_map<unsigned, ScriptEngineFidEntry> engines_;  // allocated in the system domain
};

// The factory kept in the environment's pointer variable "fidSafeScriptFactory", made on first use
// in the system domain.
ZAMTA_KERNEL_API FidSafeScriptFactory* DefaultScriptFactory(PixEnvironment* environment);
ZAMTA_KERNEL_API PixScriptEngine* MyFidScriptEngine(PixEnvironment* environment, StringId name);
ZAMTA_KERNEL_API PixScriptEngine* MyFidScriptEngineIfExists(PixEnvironment* environment);
ZAMTA_KERNEL_API void DeleteMyFidScriptEngine(PixEnvironment* environment);
// Frees the environment's factory, if it has one, and clears the variable. Its engines are deleted
// before, and whoever frees the environment calls it first.
ZAMTA_KERNEL_API void DeleteDefaultScriptFactory(PixEnvironment* environment);
