// A running texture asset manager over a given texture factory, on a virtual event queue.
#pragma once

#include "Tex/TexAssetManager.h"
#include "VirtualQueue.h"

class TestTextures
{
public:
    explicit TestTextures(PixRenTextureFactory* factory) : setup_(NewTexAssetManager())
    {
        setup_->setEventQueue(vq_.queue());
        setup_->setTextureFactory(factory);
        setup_->setRunMode(RunModeOperating);
    }
    ~TestTextures()
    {
        setup_->checkPurge();
        setup_->deleteMe();
    }
    TestTextures(const TestTextures&) = delete;
    TestTextures& operator=(const TestTextures&) = delete;

    PixTexAssetManager* manager() { return setup_->manager(); }
    VirtualQueue& vq() { return vq_; }

private:
    VirtualQueue vq_;
    PoxTexAssetManager* setup_;
};
