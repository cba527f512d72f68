// A conversation's simulation over the real components, with a flat terrain's physical
// environment, the profanity filter's system dictionary and a virtual clock.
#pragma once

#include "ImLocalWorld/ImLocalWorldKit.h"

#include "Env/PoxHashingEnvironment.h"
#include "PhysEnv/PhysEnv1.h"
#include "Ren/PixRenderSystem.h"
#include "World/PixWorld.h"
#include "ZamtaCore/StringId.h"

#include "MemFileSystem.h"
#include "PhysEnvDouble.h"
#include "VirtualQueue.h"

// Construction only makes and connects the parts; nothing runs until start().
struct RealLocalWorldRig
{
    explicit RealLocalWorldRig(PixRenderSystem* renderSystem = nullptr)
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        // Variables are read back by a static_cast from an untyped pointer, as world() does, so
        // the pointer has to be stored as the interface type its readers cast to.
        env->setVariable(GetStringId(PhysEnvEnvName), static_cast<PixPhysEnv*>(&physEnv));
        resources.putFile(u"/resources/filter/system.txt", "darn\n");
        kit = NewImLocalWorldKit();
        sim = NewSimInABox(kit);
        sim->setEnvironment(env);
        sim->setEventQueue(vq.queue());
        sim->setResourcesFileSystem(&resources);
        sim->setLocalFileSystem(&local);
        sim->setRenderSystem(renderSystem);
    }
    ~RealLocalWorldRig()
    {
        // A test may have frozen the simulation already. It is deleted before the kit and the
        // environment it was given.
        if (sim->runMode() == RunModeOperating)
            sim->setRunMode(RunModeFrozen);
        sim->deleteMe();
        kit->deleteMe();
        henv->deleteMe();
    }
    // Runs the next step at its due time.
    void stepOnTime() { vq.advance(sim->nextStepTime() - vq.clock.time()); }
    void start(u64 pilot = 0)
    {
        // Set before the start, so the parts are configured with the pilot; 0 means none.
        sim->setPilotDoid(pilot);
        sim->setRunMode(RunModeOperating);
    }
    PixWorld* world() { return static_cast<PixWorld*>(env->variable(StringId(u"world"))); }

    // The members from here to local are destroyed after the destructor's body, so they outlive
    // the simulation that uses them.
    VirtualQueue vq{1000.0};
    PhysEnvDouble physEnv;
    MemFileSystem resources;
    MemFileSystem local;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    PoImLocalWorldKit* kit = nullptr;
    SimInABox* sim = nullptr;
};
