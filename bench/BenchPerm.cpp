// Permission checks: checkPerm answered by a loaded permission script (the zone configures the
// script; one binding set as a global, the function "evaluatePermission" called with the action)
// beside the same function called directly with lua_call in Debian's lua5.1.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Lua51.h"
#include "Math/Triple.h"
#include "Perm/PermMan.h"
#include "Script/PixScriptAssetManager.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptAsset.h"
#include "VirtualQueue.h"
#include "ZamtaCore/Heap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Answers 1 only when the action equals the global PermKeyCanDrive and the global productType is
// 'Buggy'; everything else gives 0. Both values are read as globals, so they must be set before
// the call: an unset one is nil in Lua, compares unequal, and the answer is 0.
const char kScript[] = "function evaluatePermission(action)\n"
                       "  if action == PermKeyCanDrive and productType == 'Buggy' then return 1 end\n"
                       "  return 0\n"
                       "end\n";

// One script text, always loaded.
class TextAsset final : public ScriptAsset
{
public:
    explicit TextAsset(const StringId& name) : ScriptAsset(name) {}
    bool isLoaded() override { return true; }
    bool isFailed() override { return false; }
    int failureDetail() override { return 0; }
    const char* text() override { return kScript; }
    u32 size() override { return static_cast<u32>(std::strlen(kScript)); }
    // Takes over the caller's reference and drops it at once, because no children are stored here;
    // findChild therefore has nothing to find.
    void addChild(ScriptAsset* child) override { child->release(); }
    ScriptAsset* findChild(const StringId&) override { return nullptr; }
    void addChildFrom(PixScriptAssetManager*, const StringId&) override {}
    // There is no reference count: the first release destroys the object, so the pointer must not
    // be used afterwards.
    void release() override { delete this; }

private:
    // Private, so an asset can live only on the heap and end only through release.
    ~TextAsset() override = default;
};

class TextAssets final : public PixScriptAssetManager
{
public:
    // The name does not select anything: each call makes a new asset with the same script text,
    // which the receiver must release. Nothing is cached, so the purge above has no work.
    ScriptAsset* getAsset(const StringId& name) override { return new TextAsset(name); }
    void purgeNonReferencedCache() override {}
};

// Plays both roles: as zone manager it returns itself for any position, and as zone it names
// itself as the one that configures the script.
class ScriptZone final : public PixPermZone, public PixPermZoneMan
{
public:
    // Must fill both out parameters before returning true. The script name is fixed, and
    // TextAssets serves kScript for it as for any other name.
    bool permissionConfig(const WChar*, PixPermZone** configuring, std::u16string* name) override
    {
        *configuring = this;
        *name = u"Perm/bench.zs";
        return true;
    }
    PixPermChecker* permissionChecker() override { return nullptr; }
    u64 doid() override { return 1; }
    PixPermZone* zoneAt(const Triple&) override { return this; }
    void setPermissionLogging(bool) override {}
};

void BM_CheckPerm_Ours(benchmark::State& st)
{
    // Comes before the objects are built on this thread. The assets and the zone are locals handed
    // over by address, so they must outlive the engine and the permission manager, which are
    // deleted at the end of the function.
    FidEnableFidsInThread();
    VirtualQueue vq;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    TextAssets assets;
    env->setVariable(ScriptAssetManagerEnvName, static_cast<PixScriptAssetManager*>(&assets));
    PoxScriptLuaEngine1* system = NewScriptLuaEngine1();
    system->setEnvironment(env);
    system->setRunMode(RunModeOperating);
    ScriptZone zone;
    PoxPermMan* perm = NewPermMan();
    perm->setEnvironment(env);
    perm->setEventQueue(vq.queue());
    perm->setZoneMan(&zone);
    perm->setRunMode(RunModeOperating);
    PixPermMan* check = perm->pixPermMan();
    const Triple where(1, 2, 3);
    PermissionBinding bindings[] = {{"productType", ScriptValue("Buggy")}};
    // The first answer is discarded; this call only sets the script's loading going. The 20 steps
    // of 0.25 then move the queue 5.0 forward before the result is tested.
    check->checkPerm(u"canDrive", where, 1, bindings, ScriptValue(0), false);
    for (int i = 0; i < 20; ++i) vq.advance(0.25);
    // The script gives 1 for this action and binding, so another value means it is not answering
    // yet. SkipWithError makes the timed loop run zero times, while the teardown below still
    // happens.
    if (static_cast<int>(check->checkPerm(u"canDrive", where, 1, bindings, ScriptValue(0), false)) != 1)
        st.SkipWithError("the script did not load");
    for (auto _ : st) {
        ScriptValue r = check->checkPerm(u"canDrive", where, 1, bindings, ScriptValue(0), false);
        benchmark::DoNotOptimize(r);
    }
    st.SetItemsProcessed(st.iterations());
    // Users go before what they use: the permission manager and the engine both hold the
    // environment that belongs to the store, so the store is deleted last.
    perm->deleteMe();
    system->deleteMe();
    store->deleteMe();
}

void BM_CheckPerm_Lua51Call(benchmark::State& st)
{
    Lua51* lua = Lua51::get();
    if (lua == nullptr) {
        st.SkipWithError("liblua5.1.so.0 not available");
        return;
    }
    Lua51::State* L = lua->newstate();
    lua->openlibs(L);
    // The action's key never changes, so it is set once, outside the timing. It holds the same
    // string that the loop passes as the action.
    lua->pushstring(L, "canDrive");
    lua->setfield(L, Lua51::kGlobals, "PermKeyCanDrive");
    // Running the chunk defines evaluatePermission as a global, which the loop looks up by name;
    // the binding is set again on each pass to match the bindings given to checkPerm.
    if (!lua->run(L, kScript)) st.SkipWithError("lua5.1 script failed");
    for (auto _ : st) {
        lua->pushstring(L, "Buggy");
        lua->setfield(L, Lua51::kGlobals, "productType");
        // lua_call expects the function below its arguments, so it is pushed first; the call then
        // takes one argument and leaves one result.
        lua->getfield(L, Lua51::kGlobals, "evaluatePermission");
        lua->pushstring(L, "canDrive");
        lua->call(L, 1, 1);
        const double r = lua->tonumber(L, -1);
        // Clears the result from the stack; otherwise each iteration would leave one more value
        // there.
        lua->settop(L, 0);
        benchmark::DoNotOptimize(r);
    }
    st.SetItemsProcessed(st.iterations());
    lua->close(L);
}

BENCHMARK(BM_CheckPerm_Ours);
BENCHMARK(BM_CheckPerm_Lua51Call);

}  // namespace

BENCHMARK_MAIN();
