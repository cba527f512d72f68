// The model asset manager: one model asset per model name (names compared without regard to
// case), model instances on request, the asset cache that reads and purges model files, and a
// periodic audit of what is loaded. Published in the environment as "somAssetManager".
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;
class PixMaterialFactory;
class PixRenVbufFactory;
class PixRenderSystem;
class PixSom;
class PixSomAsset;

class PixSomFactory
{
public:
    // A new instance of the named model; null when no asset results.
    virtual PixSom* makeSom(const StringId& name) = 0;
    virtual const WChar* name() = 0;

protected:
    ~PixSomFactory() = default;
};

class PixSomAssetManager
{
public:
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;
    virtual void setAssetDirectory(const StringId& directory) = 0;
    virtual StringId assetDirectory() = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual PixEnvironment* environment() = 0;
    virtual void setVbufFactory(PixRenVbufFactory* factory) = 0;
    virtual PixRenVbufFactory* vbufFactory() = 0;
    virtual void setMaterialFactory(PixMaterialFactory* factory) = 0;
    virtual PixMaterialFactory* materialFactory() = 0;
    virtual void setRenderSystem(PixRenderSystem* system) = 0;
    virtual PixRenderSystem* renderSystem() = 0;
    virtual void setMemoryLimit(u32 bytes) = 0;
    virtual u32 memoryLimit() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    virtual PiTfsFileSystem* fileSystem() = 0;
    virtual PixSomFactory* somFactory() = 0;
    virtual void releaseSomAsset(PixSomAsset* asset) = 0;
    virtual void setGraphicsEnabled(bool enabled) = 0;
    virtual bool graphicsEnabled() = 0;
    virtual void step() = 0;
    virtual PixSomAsset* findSomAsset(const StringId& name) = 0;
    virtual PixSomAsset* getSomAsset(const StringId& name) = 0;
    virtual u32 assetCount() = 0;

protected:
    ~PixSomAssetManager() = default;
};

PixSomAssetManager* NewSomAssetManager();
PixSomFactory* GetSomAssetManager(PixEnvironment* env);
void SetSomAssetManager(PixSomFactory* factory, PixEnvironment* env);
