// The script asset manager: a non-purging asset cache of script texts rooted at "Resources/".
//
// Made Frozen by NewScriptAssetManager, configured, then set Operating: the start takes the event
// queue (EventQueueEnvName) and, unless one was set, the file system (FileSystemResourcesEnvName)
// from the environment, makes the cache and, unless preloading is off, loads every script below
// "script/" into it. Stopping releases the cache and every asset it held.
#pragma once

#include "Script/PixScriptAssetManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;
class PoxNonPurgableAssetManager;

class ZAMTA_KERNEL_API PoxScriptAssetManager : public RunModeMixIn, public PixScriptAssetManager
{
public:
    // Without an environment the manager uses a private one made once for the process.
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // A size setting kept for the application; loading does not use it.
    virtual void setPoolSize(u32 bytes) = 0;
    virtual PixScriptAssetManager* myScriptAssetManager() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void setNoPreload(bool noPreload) = 0;

    virtual u32 poolSize() = 0;
    // The cache while Operating, else null.
    virtual PoxNonPurgableAssetManager* cache() = 0;
};

ZAMTA_KERNEL_API PoxScriptAssetManager* NewScriptAssetManager();
