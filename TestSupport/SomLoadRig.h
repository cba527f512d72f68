// A model asset manager in its own environment, reading from a memory file system on a virtual
// clock, with a recording material factory (a model counts as loaded only with its materials) and
// the squares model as "blocks.model" and "other.model". settle() lets the manager load.
#pragma once

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"
#include "RecordingMaterialFactory.h"
#include "Som/SomAssetManager.h"
#include "SomSquaresModel.h"
#include "VirtualQueue.h"

struct SomLoadRig
{
    SomLoadRig()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        manager = NewSomAssetManager();
        SetSomAssetManager(manager->somFactory(), env);
        manager->setEnvironment(env);
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&files);
        manager->setGraphicsEnabled(false);
        manager->setMaterialFactory(&materials);
        manager->setRunMode(RunModeOperating);
        files.putFile(u"/Resources/blocks.model", SomSquaresModel());
        files.putFile(u"/Resources/other.model", SomSquaresModel());
    }
    ~SomLoadRig()
    {
        manager->deleteMe();
        henv->deleteMe();
    }
    SomLoadRig(const SomLoadRig&) = delete;
    SomLoadRig& operator=(const SomLoadRig&) = delete;

    // Past the cache's wait, then one manager step.
    void settle()
    {
        vq.advance(1.5);
        manager->step();
    }

    RecordingMaterialFactory materials;
    VirtualQueue vq;
    MemFileSystem files;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    PixSomAssetManager* manager = nullptr;
};
