// The first-generation asset manager: fixed tables of buffers and references; files are read
// synchronously below the root path by a timer that runs every 0.25 s while operating.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class AssetManagerRef;

// Told when the file of a reference has been read; the data stays with the manager.
class PiAssetManagerUser
{
public:
    virtual void onAssetLoaded(AssetManagerRef* reference, const void* data, u32 length) = 0;

protected:
    ~PiAssetManagerUser() = default;
};

constexpr int AssetManagerMaxBuffers = 300;
constexpr int AssetManagerMaxRefs = 1500;
// Timer runs a missing file waits before it is looked for again.
constexpr int AssetManagerRetryRuns = 60;

class PoAssetManager
{
public:
    // Stops the manager, then frees it.
    virtual void deleteMe() = 0;
    // 3 starts the timer; any other mode releases the references, removes the timer and clears
    // the buffers.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Folder the names are read below ("%s/%s" of the root path and the name).
    virtual void setRootPath(const WChar* rootPath) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;

    // A reference to the named file, sharing the buffer of that name; null when the name would
    // leave the root path or a table is full (logged).
    virtual AssetManagerRef* newReference(const WChar* name, PiAssetManagerUser* user) = 0;
    // Ends a reference; the buffer goes with its last reference. A reference of a stopped
    // manager is already gone and is ignored.
    virtual void releaseReference(AssetManagerRef* reference) = 0;
    // The data of the reference's buffer, null while it is not loaded.
    virtual const void* data(AssetManagerRef* reference, u32* length) = 0;
    virtual int buffersInUse() = 0;
    virtual int referencesInUse() = 0;

protected:
    ~PoAssetManager() = default;
};

ZAMTA_KERNEL_API PoAssetManager* NewAssetManager();
