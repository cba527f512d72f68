// A small synchronous file system over local files below one root, used while user-uploaded dobs
// are installed: reads and writes queue up and run when the owner runs the file system, on the
// calling thread. Names never leave the root; files are written readable by their owner only.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

class UuDobFileSystem : public PiTfsFileSystem
{
public:
    // Cancels every queued operation and frees the file system.
    virtual void deleteMe() = 0;
    virtual bool hasQueuedWork() = 0;
    // Runs queued operations until none is left.
    virtual void runAll() = 0;
    // Runs the oldest queued operation; false when none was queued.
    virtual bool runOne() = 0;

protected:
    ~UuDobFileSystem() = default;
};

UuDobFileSystem* NewUuDobFileSystem(const WChar* root);
