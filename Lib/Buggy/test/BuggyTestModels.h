// The model asset manager a buggy test publishes in its environment: reading model files from a
// memory file system ("/Resources/...") on the test's event queue, with a recording material
// factory, drawing with the given buffer factory (none: without graphics). settle() lets a load
// finish: past the cache's wait, then one manager step.
#pragma once

#include "Env/PixEnvironment.h"
#include "Som/SomAssetManager.h"

#include "MemFileSystem.h"
#include "RecordingMaterialFactory.h"
#include "VirtualQueue.h"

struct BuggyTestModels
{
    BuggyTestModels(PixEnvironment* environment, VirtualQueue& queue, PixRenVbufFactory* buffers = nullptr)
        : env(environment), vq(queue)
    {
        manager = NewSomAssetManager();
        SetSomAssetManager(manager->somFactory(), env);
        manager->setEnvironment(env);
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&files);
        if (buffers != nullptr)
            manager->setVbufFactory(buffers);
        manager->setGraphicsEnabled(buffers != nullptr);
        manager->setMaterialFactory(&materials);
        manager->setRunMode(RunModeOperating);
    }
    ~BuggyTestModels()
    {
        SetSomAssetManager(nullptr, env);
        manager->deleteMe();
    }
    BuggyTestModels(const BuggyTestModels&) = delete;
    BuggyTestModels& operator=(const BuggyTestModels&) = delete;
    void put(const std::u16string& name, const std::string& bytes) { files.putFile(u"/Resources/" + name, bytes); }
    void settle()
    {
        vq.advance(1.5);
        manager->step();
    }

    PixEnvironment* env;
    VirtualQueue& vq;
    MemFileSystem files;
    RecordingMaterialFactory materials;
    PixSomAssetManager* manager = nullptr;
};
