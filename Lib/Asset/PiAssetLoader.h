// Assets: named resource files read through a file system and handed to a loader.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiAssetLoader;
class PoTbufChain;

// Asset states, shared by every asset kind.
enum AssetState
{
    AssetStateNull = 0,
    AssetStateReadingThenLoadMe = 1,
    AssetStatePurged = 2,
    AssetStateLoaded = 3,
    AssetStateClosedWithError = 4,
    AssetStateZombie = 5,
};

// The state's name as statistics print it.
ZAMTA_KERNEL_API const WChar* AssetStateName(int state);

// The face every asset offers to its owner and loader.
class PiAsset
{
public:
    // A name relative to the resource root; a name that would leave it ("..", absolute, NUL) is
    // refused with -1 and the name is kept. Otherwise the name's length.
    virtual int setName(const WChar* name) = 0;
    virtual const WChar* name() = 0;
    // When true the loader is asked for the data and no file is read.
    virtual void setDirectLoad(bool direct) = 0;
    virtual void setLoader(PiAssetLoader* loader) = 0;
    virtual PiAssetLoader* loader() = 0;
    virtual void addUsage(double amount) = 0;
    virtual void setPriorityBias(double bias) = 0;
    virtual double priorityBias() = 0;
    virtual void start() = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;
    virtual int actualState() = 0;
    virtual int desiredState() = 0;

protected:
    ~PiAsset() = default;
};

class PiAssetLoader
{
public:
    virtual void assetNotFound(PiAsset* asset) = 0;
    // 0 when accepted (the loader takes the chain, which is null for a direct load); non-zero
    // when refused (the chain stays with the caller).
    virtual int assetLoaded(PiAsset* asset, PoTbufChain* chain) = 0;
    virtual void purgeAsset(PiAsset* asset) = 0;
    // Bytes the asset takes when loaded.
    virtual int assetSize(PiAsset* asset) = 0;
    virtual void reserved(PiAsset* /*asset*/) {}
    // Bytes of the asset that purging cannot free.
    virtual int nonPurgableSize(PiAsset* asset) = 0;

protected:
    ~PiAssetLoader() = default;
};
