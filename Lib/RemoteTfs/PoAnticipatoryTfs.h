// Fills the resource cache ahead of need: once the avatar's doid is known it reads the list of
// files "/resources/config/atfs.xml" (and the lists it includes), then, one file at a time and
// only while the download queue is nearly idle, asks the caching file system for each listed
// file as an anticipatory read. Ticks every 0.1 s on the event queue.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixEnvironment;
class PoxAvManClientFactory;

class ZAMTA_NETCLIENT_API PoAnticipatoryTfs
{
public:
    virtual void setAvManFactory(PoxAvManClientFactory* factory) = 0;
    // Asked whether a listed file is present already.
    virtual void setStatFileSystem(PiTfsFileSystem* fs) = 0;
    // Reads the lists and fetches the files.
    virtual void setCacheFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Runs the first tick at once.
    virtual void start() = 0;
    // The download queue's status is found in it under "downloadManagerCtrl".
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setAuthDoid(u64 doid) = 0;
    virtual void deleteMe() = 0;

    // For tests and diagnostics: the state (1 waiting for the doid, 2 reading lists, 3 idle, 4
    // stat, 5 fetch, 0 finished), the idle counter and the files still listed.
    virtual int state() const = 0;
    virtual float idleSeconds() const = 0;
    virtual int listedFiles() const = 0;

protected:
    ~PoAnticipatoryTfs() = default;
};

ZAMTA_NETCLIENT_API PoAnticipatoryTfs* NewAnticipatoryTfs();

// The environment name of the download queue's status face.
inline constexpr const WChar* DownloadManagerCtrlEnvName = u"downloadManagerCtrl";
