// A fixture for an asset manager under test: an in-memory resource file system and an event queue
// on a virtual clock, published in a hashing environment. The test makes the manager; the fixture
// stops and deletes it at the end, when every file must be closed.
#pragma once

#include "MemFileSystem.h"
#include "VirtualQueue.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

template <typename Manager>
class AssetManagerRig : public ::testing::Test
{
protected:
    AssetManagerRig()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(EventQueueEnvName, vq.queue());
        env->setVariable(FileSystemResourcesEnvName, &fs);
    }
    ~AssetManagerRig() override
    {
        if (manager != nullptr) {
            manager->setRunMode(RunModeFrozen);
            manager->deleteMe();
        }
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
    }
    size_t readsOf(const std::u16string& name)
    {
        return static_cast<size_t>(std::count(fs.reads().begin(), fs.reads().end(), name));
    }
    // Lets the queued reads and conversions run.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            vq.advance(0.1);
    }

    VirtualQueue vq;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    MemFileSystem fs;
    Manager* manager = nullptr;
};
