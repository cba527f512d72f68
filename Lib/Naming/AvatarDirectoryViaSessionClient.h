// The avatar name directory over requests to the service "AvPro": one request per lookup, and a
// cache of the 2,000 most recently used (doid, name) pairs that answers repeated lookups without
// a request. Main thread only; answers come through the event queue.
#pragma once

#include "Naming/PixAvatarDirectory.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PoxAvManClientFactory;

constexpr int AvatarDirectoryStopped = 1;
constexpr int AvatarDirectoryOperating = 3;
// Entries of the cache.
constexpr int AvatarDirectoryCacheSize = 2000;

class PoxAvatarDirectoryViaSessionClient
{
public:
    // Kept, not used.
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // Requests go to the doid looked up (doid to name) or to doid 1 (name to doid).
    virtual void setAddressRequestsByDoid(bool on) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // AvatarDirectoryStopped or AvatarDirectoryOperating. Starting empties the cache; stopping
    // ends every lookup without answering it and forgets the configured services.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Stops, then frees.
    virtual void deleteMe() = 0;
    virtual PixAvatarDirectory* avatarDirectory() = 0;

protected:
    ~PoxAvatarDirectoryViaSessionClient() = default;
};

// A new directory, stopped.
ZAMTA_NETCLIENT_API PoxAvatarDirectoryViaSessionClient* NewAvatarDirectoryViaSessionClient();
