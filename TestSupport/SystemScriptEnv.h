// An environment with the process's system script engine started (the first engine, and the last
// to stop), for tests of code that makes script engines of its own. Allocations in domains land in
// their heaps meanwhile.
#pragma once

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaCore/Heap.h"

struct SystemScriptEnv
{
    SystemScriptEnv()
    {
        FidEnableFidsInThread();
        previousStore = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        store = NewHashingEnvironment();
        env = store->environment();
        system = NewScriptLuaEngine1();
        system->setEnvironment(env);
        system->setName(StringId(u"System"));
        system->setRunMode(RunModeOperating);
    }
    ~SystemScriptEnv()
    {
        system->deleteMe();
        store->deleteMe();
        SetDefaultStore(previousStore);
    }
    SystemScriptEnv(const SystemScriptEnv&) = delete;
    SystemScriptEnv& operator=(const SystemScriptEnv&) = delete;

    PixStore* previousStore = nullptr;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoxScriptLuaEngine1* system = nullptr;
};
