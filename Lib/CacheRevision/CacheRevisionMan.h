// The client's cache-revision manager. It reads the serial up to which changes were applied from
// "/serial.txt", asks the "cacherevisionservice" for the paths changed since, has the caching file
// system drop its copies of them (only paths below the cache root), and stores the new serial.
// A failed request is retried every 5 seconds.
//
//     PoxCacheRevisionMan* man = NewCacheRevisionMan();
//     man->setAvManClientFactory(clients);
//     man->setCachingFileSystem(cache->cacheControl(), u"http://host");
//     man->setSerialFileSystem(local);
//     man->setEventQueue(queue);
//     man->start();
#pragma once

#include "ZamtaBase/ZamtaBase.h"


class PiEventQueue;
class PiTfsFileSystem;
class PixTfsCacheControl;
class PoxAvManClientFactory;

class PoxCacheRevisionMan
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // The cache and the root its names start with; a server path becomes root + path.
    virtual void setCachingFileSystem(PixTfsCacheControl* cache, const WChar* root) = 0;
    virtual void setSerialFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void start() = 0;
    // Nothing is invalidated and the serial file is not written.
    virtual void disableInvalidate() = 0;
    // The serial stored so far.
    virtual u64 serial() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxCacheRevisionMan() = default;
};

PoxCacheRevisionMan* NewCacheRevisionMan();

// The client's start-up: a program that runs as a local server, not as a user's host (its
// command line lacks the user-host option), leaves the cache alone; the manager is told so.
void ConfigureCacheRevisionManForRole(PoxCacheRevisionMan* man, bool isUserHost);
