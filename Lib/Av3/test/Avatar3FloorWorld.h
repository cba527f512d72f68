// A small world for avatar tests: a flat floor in the presence directory, a world clock at step 100
// with a window of 20 steps back and 19 ahead, and the local host address. The environment and its
// script engine go with the world, after the test's avatar.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Script/FidSafeScriptFactory.h"

#include "RovivTestTesters.h"
#include "TestWobClock.h"

struct Avatar3FloorWorld
{
    static constexpr u64 LocalHost = 0x0100007Full | (7777ull << 32);

    Avatar3FloorWorld() : store(NewHashingEnvironment()), env(store->environment())
    {
        floor.doid = 1;
        floor.fillsMedia = true;
        floor.bounce = 0.0;
        directory.shapes = {&floor};
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        SetWobPresenceDirectory(env, &directory);
        env->setIntegerVariable(GetStringId(u"localHostAddr"), LocalHost);
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
    }
    ~Avatar3FloorWorld()
    {
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        store->deleteMe();
    }
    Avatar3FloorWorld(const Avatar3FloorWorld&) = delete;
    Avatar3FloorWorld& operator=(const Avatar3FloorWorld&) = delete;

    RovivTestPlane floor;
    RovivTestDirectory directory;
    TestWobClock clock;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
};
