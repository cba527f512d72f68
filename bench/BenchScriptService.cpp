// One "ExecuteScript" through the script service (session, query, the engine's get-and-execute
// request for a loaded script, the argument table and the call) beside a direct call of the
// same function of the same engine with the same argument table, and beside the same call after
// running the script's chunk directly (what the service's request does for every request).
#include "AvMan/PixAvManSession.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/PixScriptAssetManager.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptAsset.h"
#include "EngineDoidMap.h"
#include "ScriptService/PoxScriptServiceFactory.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// The chunk returns a table holding hello, whose self parameter takes that table. Running the
// chunk again makes a new table and function, but Count is a global and keeps rising, which lets
// the benchmarks check how many calls really ran.
const char ScriptText[] = "local t = {}\n"
                          "function t.hello(self, args) Count = (Count or 0) + 1 Last = args.who end\n"
                          "return t\n";

// A script already in memory: loaded from the start.
class LoadedAsset final : public ScriptAsset
{
public:
    explicit LoadedAsset(const StringId& name) : ScriptAsset(name) {}
    bool isLoaded() override { return true; }
    bool isFailed() override { return false; }
    int failureDetail() override { return 0; }
    const char* text() override { return ScriptText; }
    u32 size() override { return static_cast<u32>(std::strlen(ScriptText)); }
    // Takes the child's reference and drops it at once. As nothing is kept, findChild has nothing
    // to return.
    void addChild(ScriptAsset* child) override { child->release(); }
    ScriptAsset* findChild(const StringId&) override { return nullptr; }
    // There is no reference count: the first release destroys the asset, so a pointer from
    // getAsset is good for exactly one release.
    void release() override { delete this; }
};

class Assets final : public PixScriptAssetManager
{
public:
    // Makes a new asset with the same text whatever the name is, and the caller must release it.
    ScriptAsset* getAsset(const StringId& name) override { return new LoadedAsset(name); }
    void purgeNonReferencedCache() override {}
};

class Answer final : public PixAvManRequester
{
public:
    void onAvManRequestResult(PoTbufChain* chain, int) override { take(chain); }
    void onAvManResult(PoTbufChain* chain, int) override { take(chain); }
    void onAvManRequestError(const WChar*, int, int) override { ++errors; }
    int answers = 0;
    int errors = 0;

private:
    // Both result callbacks end here. A null chain still counts as an answer; a chain that did
    // arrive belongs to this object and is deleted, or memory would grow with the number of
    // requests.
    void take(PoTbufChain* chain)
    {
        ++answers;
        if (chain != nullptr)
            TbufChainDelete(chain, TBUF_HERE);
    }
};

struct World
{
    World()
    {
        FidEnableFidsInThread();
        SetZamtaRootPath(u"/nonexistent-bench-root");
        store = NewHashingEnvironment();
        system = NewScriptLuaEngine1();
        system->setEnvironment(store->environment());
        system->setRunMode(RunModeOperating);
        object = NewScriptLuaEngine1();
        object->setEnvironment(store->environment());
        // Only this engine gets the asset manager, as it is the one that the map hands out for
        // running greet.zs. It is set before the engine goes into RunModeOperating.
        object->setScriptAssetManager(&assets);
        object->setRunMode(RunModeOperating);
        map.engine = object->myScriptEngine();
        // The environment is given the address of a member, so the World must outlive its use.
        // TheWorld never deletes it.
        store->environment()->setVariable(DoidDiraMapEnvName, &map);
        factory = NewScriptServiceFactory();
        factory->setEnvironment(store->environment());
        // The pair numbered 0 becomes the script argument who = "world", which hello reads as
        // args.who. The query is set up once and shared by all the sessions, so filling it is not
        // part of the measured time.
        query.setQueryString(u"doid=4711&ScriptFileName=greet.zs&ScriptFunction=hello&ScriptArgName0=who&"
                             u"ScriptArgValue0=world");
    }
    Assets assets;
    EngineDoidMap map;
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* system;
    PoxScriptLuaEngine1* object;
    PoxScriptServiceFactory* factory;
    PoxHttpQuery query;
};

// One World serves the three benchmarks, so the script's globals carry over from one to the next.
World& TheWorld()
{
    static World* world = new World;
    return *world;
}

void BM_ExecuteScript_Service(benchmark::State& state)
{
    World& w = TheWorld();
    Answer answer;
    for (auto _ : state) {
        // A session serves one request, so making and filling it belongs to the measured cost.
        PixAvManSession* session = w.factory->newAvManSession();
        session->setAuthDoid(1);
        session->setMethod(1);
        session->setCommand(u"ExecuteScript");
        session->setQuery(&w.query);
        session->setRequester(&answer);
        session->startRequest();
    }
    // The count is read straight after the loop without waiting, so each answer has to arrive
    // before its startRequest returns. One missing answer, or one error, fails the run.
    if (answer.answers != static_cast<int>(state.iterations()) || answer.errors != 0)
        state.SkipWithError("the service did not answer every request");
}
BENCHMARK(BM_ExecuteScript_Service);

void BM_ExecuteScript_DirectCall(benchmark::State& state)
{
    World& w = TheWorld();
    PixScriptEngine* e = w.map.engine;
    ScriptValue module;
    // Runs the chunk once outside the loop; module receives the table that it returns.
    if (e->runBufferWithResult(&module, ScriptText, 0, "greet.zs") != 0) {
        state.SkipWithError("script did not run");
        return;
    }
    ScriptValue function = e->getTableValue(module, ScriptValue("hello"));
    // Count may already hold calls from earlier runs on this engine, so only the difference is
    // tested: with 500 before and 100 iterations, it must be 600 after.
    const double before = static_cast<double>(e->getGlobal("Count"));
    for (auto _ : state) {
        // The same argument table the service builds, then the call.
        ScriptValue args = e->newTable();
        // The cast makes the pointer's type agree with the type name passed beside it, which is
        // all that the script side has to go by.
        e->setTableValue(args, ScriptValue("avatar"),
                         e->makeUserTypeValue(static_cast<PiWobAvatar*>(&w.map.avatar), "PiWobAvatar"));
        e->setTableValue(args, ScriptValue("who"), ScriptValue("world"));
        // module is passed first because hello takes self before args.
        e->callValue(function, module, args);
    }
    const double after = static_cast<double>(e->getGlobal("Count"));
    if (after - before != static_cast<double>(state.iterations()))
        state.SkipWithError("the function did not run every time");
}
BENCHMARK(BM_ExecuteScript_DirectCall);

// What the service must do besides the call: run the script file's chunk for its table first.
void BM_ExecuteScript_DirectChunkAndCall(benchmark::State& state)
{
    World& w = TheWorld();
    PixScriptEngine* e = w.map.engine;
    const double before = static_cast<double>(e->getGlobal("Count"));
    for (auto _ : state) {
        ScriptValue module;
        // Each pass gets a new module table, so hello has to be looked up in it again below and
        // cannot be fetched once before the loop.
        e->runBufferWithResult(&module, ScriptText, 0, "greet.zs");
        ScriptValue args = e->newTable();
        e->setTableValue(args, ScriptValue("avatar"),
                         e->makeUserTypeValue(static_cast<PiWobAvatar*>(&w.map.avatar), "PiWobAvatar"));
        e->setTableValue(args, ScriptValue("who"), ScriptValue("world"));
        e->callValue(e->getTableValue(module, ScriptValue("hello")), module, args);
    }
    const double after = static_cast<double>(e->getGlobal("Count"));
    // The loop does not test the chunk's result; a chunk or call that failed shows up here as a
    // Count that rose too little.
    if (after - before != static_cast<double>(state.iterations()))
        state.SkipWithError("the function did not run every time");
}
BENCHMARK(BM_ExecuteScript_DirectChunkAndCall);

}  // namespace

BENCHMARK_MAIN();
