// One asset that loads itself when started, retries after errors and purges when stopped.
#pragma once

#include "Asset/PiAssetLoader.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;

class PoAssetSimple
{
public:
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiAsset* asset() = 0;
    virtual void setUserValue(void* value) = 0;
    virtual void* userValue() = 0;
    // Whether a retry is waiting on the event queue.
    virtual bool retryPending() = 0;

protected:
    ~PoAssetSimple() = default;
};

ZAMTA_KERNEL_API PoAssetSimple* NewAssetSimple();
