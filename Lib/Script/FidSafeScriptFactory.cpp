/*
 * Keeps one script engine for each protection domain (fid) and hands a caller the engine of the
 * domain it is running in, making it on first use. The factory is itself a variable of the
 * environment, so the free functions at the end find or make it there and pass the call on. Its
 * table, locks and name live in the system domain, while an engine is made in the domain that asks
 * for it. An engine leaves the table when it is deleted, when its domain ends or when the factory
 * is deleted.
 */
#include "Script/FidSafeScriptFactory.h"

#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Lock.h"

namespace {

LogFacilityHandle sLog(u"LuaEngine1");

// Made in the system domain, so that the lock outlives whichever domain happens to ask for it
// first.
Lock* MakeSystemLock(const WChar* name)
{
    FidSystemScope system;
    return new Lock(name);
}

Lock* FactoryLock()
{
    static Lock* lock = MakeSystemLock(u"scriptFactoryLock");
    return lock;
}

Lock* EngineLock()
{
    static Lock* lock = MakeSystemLock(u"per-fid scriptEngine lock");
    return lock;
}

const StringId& FactoryVariable()
{
    static const StringId* name = [] {
        FidSystemScope system;
        return new StringId(u"fidSafeScriptFactory");
    }();
    return *name;
}

}  // namespace

// The name counts only when the engine is made; later calls return the existing engine whatever
// name they pass.
PixScriptEngine* FidSafeScriptFactory::myFidScriptEngine(StringId name)
{
    Lock* lock = EngineLock();
    lock->hold();
    const unsigned fid = FidActiveFidId();
    PixScriptEngine* face = engineOfFid(fid);
    if (face == nullptr) {
        // Every engine stands on the system state, which must live in the system domain: a
        // domain's engine made first would otherwise build it in a heap that dies with the domain.
        if (fid != FidIdSystem && environment_->variable(SystemLuaStateStructEnvName()) == nullptr) {
            FidSystemScope system;
            // Enters this method again with the lock held, so the lock must let its holder take it
            // twice. The inner call runs as the system domain, skips this branch and so goes no
            // deeper.
            myFidScriptEngine(name);
        }
        PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
        engine->setEventQueue(eventQueue);
        engine->setEnvironment(environment_);
        engine->setName(name);
        engine->setRunMode(RunModeOperating);
        face = engine->myScriptEngine();
        // Only the bookkeeping moves to the system domain; the engine above was made in the
        // caller's.
        FidSystemScope system;
        void* handle = DefaultFidTerminationNotifier()->addFidNotify(fid, this);
        engines_[fid] = ScriptEngineFidEntry{face, engine, fid, handle};
        ZLOG(sLog, 4, u"FidSafeScriptFactory: engine %p made for fid %d\n", static_cast<const void*>(face),
             static_cast<int>(fid));
    }
    lock->release();
    return face;
}

// Gives null when the active domain has no engine, and makes none.
PixScriptEngine* FidSafeScriptFactory::myFidScriptEngineIfExists() { return engineOfFid(FidActiveFidId()); }

PixScriptEngine* FidSafeScriptFactory::engineOfFid(unsigned fid)
{
    auto it = engines_.find(fid);
    return it != engines_.end() ? it->second.face : nullptr;
}

void FidSafeScriptFactory::deleteMyFidScriptEngine()
{
    const unsigned fid = FidActiveFidId();
    auto it = engines_.find(fid);
    if (it == engines_.end()) {
        ZLOG(sLog, 1, u"DeleteMyFidScriptEngine: fid %d has no script engine\n", static_cast<int>(fid));
        RaiseAccessFault();
    }
    // A copy, since erasing the entry would leave a reference dangling.
    const ScriptEngineFidEntry entry = it->second;
    {
        FidSystemScope system;
        engines_.erase(it);
        DefaultFidTerminationNotifier()->removeNotify(entry.terminationHandle);
    }
    // Runs back in the caller's domain, where the engine was made, after the table has let go of
    // it.
    entry.engine->deleteMe();
}

FidSafeScriptFactory::~FidSafeScriptFactory()
{
    FidSystemScope system;
    // The notices go first, so that no ending domain calls back into a factory that is being
    // destroyed.
    for (const auto& entry : engines_)
        DefaultFidTerminationNotifier()->removeNotify(entry.second.terminationHandle);
    // The engines still held go with their factory, the system domain's last: the others stand on
    // its state.
    PoxScriptLuaEngine1* systemEngine = nullptr;
    for (const auto& entry : engines_) {
        if (entry.second.fid == FidIdSystem)
            systemEngine = entry.second.engine;
        else
            entry.second.engine->deleteMe();
    }
    engines_.clear();
    if (systemEngine != nullptr)
        systemEngine->deleteMe();
}

void FidSafeScriptFactory::fidTerminated(unsigned fidId, void*)
{
    FidSystemScope system;
    // The engine is not deleted here: its memory goes with the domain's heap, and only the entry
    // is left to drop.
    engines_.erase(fidId);
    ZLOG(sLog, 4, u"FidSafeScriptFactory: fid %d ended, its script engine is forgotten\n", static_cast<int>(fidId));
}

FidSafeScriptFactory* DefaultScriptFactory(PixEnvironment* environment)
{
    FidSystemScope system;
    Lock* lock = FactoryLock();
    // Looking up and storing under one lock keeps two threads from each making a factory.
    lock->hold();
    auto* factory = static_cast<FidSafeScriptFactory*>(environment->variable(FactoryVariable()));
    if (factory == nullptr) {
        factory = new FidSafeScriptFactory(environment);
        environment->setVariable(FactoryVariable(), factory);
    }
    lock->release();
    return factory;
}

PixScriptEngine* MyFidScriptEngine(PixEnvironment* environment, StringId name)
{
    return DefaultScriptFactory(environment)->myFidScriptEngine(name);
}

PixScriptEngine* MyFidScriptEngineIfExists(PixEnvironment* environment)
{
    // Makes the factory if there is none yet, though not an engine.
    return DefaultScriptFactory(environment)->myFidScriptEngineIfExists();
}

void DeleteMyFidScriptEngine(PixEnvironment* environment)
{
    DefaultScriptFactory(environment)->deleteMyFidScriptEngine();
}

void DeleteDefaultScriptFactory(PixEnvironment* environment)
{
    FidSystemScope system;
    Lock* lock = FactoryLock();
    lock->hold();
    auto* factory = static_cast<FidSafeScriptFactory*>(environment->variable(FactoryVariable()));
    if (factory != nullptr)
        environment->setVariable(FactoryVariable(), nullptr, true);
    lock->release();
    // Deleted after the lock is released, since the destructor deletes engines. With no factory
    // this is a null pointer and does nothing.
    delete factory;
}
