// A cache of assets under a memory budget: assets are kept in decreasing priority; those past the
// budget are purged, the others are loaded after they have waited the wait interval.
#pragma once

#include "Asset/PiAssetLoader.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;

// An asset of a PoAssetManager2.
class PiAsset2 : public PiAsset
{
public:
    virtual double timeWaited() = 0;
    virtual double retryWait() = 0;

protected:
    ~PiAsset2() = default;
};

class PoAssetManager2
{
public:
    // Returns the previous limit; a lower limit on a started manager runs a budget pass at once.
    virtual int setMaxMemory(int bytes) = 0;
    virtual int maxMemory() = 0;
    virtual void setMaxTimeStep(double seconds) = 0;
    virtual double maxTimeStep() = 0;
    virtual void setSecondTimeValue(double seconds) = 0;
    virtual double secondTimeValue() = 0;
    virtual void setWaitInterval(double seconds) = 0;
    virtual double waitInterval() = 0;
    virtual void setFullPassInterval(double seconds) = 0;
    virtual double fullPassInterval() = 0;
    virtual void setUsageFloor(bool floor) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    virtual PiTfsFileSystem* fileSystem() = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual PiAsset2* newAsset() = 0;
    virtual void deleteMe() = 0;
    // 3 starts the manager, any other mode stops it.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void purgeAll() = 0;
    virtual void reloadTick() = 0;
    virtual void printStats() = 0;
    virtual const WChar* name() = 0;
    // Purges what does not fit the budget and loads what has waited long enough.
    virtual void budgetPass() = 0;
    virtual int assetCount() = 0;

protected:
    ~PoAssetManager2() = default;
};

ZAMTA_KERNEL_API PoAssetManager2* NewAssetManager2();
