// The system's local file system: reads, writes and stats run on a pool of at most 5 worker
// threads so that the main loop never waits for the disk; completions come back on the main
// thread through the event queue. Listings and folder operations go to an inner stdio file
// system.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class ZAMTA_NETCLIENT_API PoxWin32AsyncLocalTfs
{
public:
    virtual PiTfsFileSystem* tfsFileSystem() = 0;
    // Waits for the workers' current steps and ends them.
    virtual void deleteMe() = 0;

    // Files started and waiting for a worker, and worker threads made so far.
    virtual int waitingFiles() = 0;
    virtual int workerThreads() = 0;

    // Most worker threads of one file system.
    static constexpr int MaxThreads = 5;

protected:
    ~PoxWin32AsyncLocalTfs() = default;
};

ZAMTA_NETCLIENT_API PoxWin32AsyncLocalTfs* NewWin32AsyncLocalTfs();
// Waits until no worker of any such file system in the process holds a step (every completion
// handed out so far is on its event queue, at the queue time its step was handed over); the
// number of steps handed to workers so far. Lets a caller that drives a virtual clock keep it
// still while the disk works: when two calls around running the due events return the same
// number, no completion is due or on its way.
ZAMTA_NETCLIENT_API u64 WaitForAsyncLocalTfsSteps();
// The same file system's PiTfsFileSystem face (release it through the object: it is the only
// owner handle, kept by whoever made it).
ZAMTA_NETCLIENT_API PiTfsFileSystem* NewLocalTfsFileSystem();

// The default root of the user-data file system: "<installation root>/UserData", or
// "$XDG_DATA_HOME/ZamtaStation/UserData" (logged once) when that cannot be written. Formed once.
ZAMTA_NETCLIENT_API const WChar* PlatformDefaultLocalUserDataRootPath();
// The choice itself, for a given installation root and data home.
ZAMTA_NETCLIENT_API std::u16string ChooseLocalUserDataRootPath(const WChar* installRoot, const char* dataHome);
