// One copy of an animated object made by the real root, its physics root's records joined to the
// other copy over a two-copy loopback (the source of truth sends, the clone receives).
#pragma once

#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobRootObject.h"
#include "Animob/AnimobRovivMass.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaCore/RunMode.h"

#include "RovivRecordLink.h"

struct AnimobRootPhysicsCopy : RovivRecordLink
{
    // Without a configuration name nothing is read: the copy runs on its parts alone.
    struct NoFiles final : PixAnimalAconfFiles
    {
        AnimobAconfRead readAconf(const std::u16string&, std::string*, std::string* error) override
        {
            *error = "no configuration files";
            return AnimobAconfRead::Failed;
        }
    };

    // The object's parts are made; the environment, doid and dira type are given here.
    AnimobRootPhysicsCopy(TwoCopyHost* h, PixEnvironment* environment, AnimalRootObject* made, u32 diraType)
        : object(made)
    {
        host = h;
        object->dira()->setEnvironment(environment);
        object->dira()->setDoid(0x42);
        object->dira()->setDiraType(diraType);
        // A source given here: the object takes none of its domain's at operating.
        object->setConfigurationSource(engine, &files);
        root = object->physicsRoot();
        if (diraType == 1)
            root->setRecordSink(this);
    }
    ~AnimobRootPhysicsCopy()
    {
        object->deleteMe();
        engine->deleteMe();
    }
    AnimobRootPhysicsCopy(const AnimobRootPhysicsCopy&) = delete;
    AnimobRootPhysicsCopy& operator=(const AnimobRootPhysicsCopy&) = delete;

    // Reads its configuration from the files, under a name of its own, in the environment's engine.
    bool readConfiguration(PixEnvironment* environment, PixAnimalAconfFiles* from)
    {
        engine->setEnvironment(environment);
        engine->setRunMode(RunModeOperating);
        object->setConfigurationSource(engine, from);
        return object->root()->setAconfFileName(u"test/object.aconf");
    }
    // Operating in free space (no colliders, a little gravity).
    void operate()
    {
        object->dira()->setRunMode(RunModeOperating);
        for (u32 i = 0; i < object->mass()->ballCount(); ++i)
            object->massPhysics()->ballHelper(i)->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 1.0},
                                                                     false);
    }
    const u8* block(s64 step)
    {
        AnimobComponentManager* m = object->componentManager();
        return static_cast<const u8*>(root->stateMan()->stateAt("test", m->stateHandle(), step));
    }

    AnimalRootObject* object;
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    NoFiles files;
};
