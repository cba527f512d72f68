// The file service: the local service host's default service. It reads, writes, stats and lists
// files and makes and removes folders below the resources root ("/resources/...") and the users'
// root ("/system/...", "/usr/<doid>/<base>/..."), after the folder rules of FileServPath.h. The
// file systems confine every name to their own root (absolute names, "..", NUL and links that
// lead outside are refused before any open).
//
//     PoxFileServ* files = NewFileServ();
//     files->setName(u"ZamtaStation.fileServ");
//     files->setResourcesRoot(u"/res");   // prefixed to the path inside the local file system
//     files->setUsrRoot(u"/home");
//     files->setLocalTfs(local);
//     files->setUserTfs(local);
//     files->setCacheTimeout(-1.0);
//     files->setAvMan(host);
//     files->setForwardTfs(http);
//     files->setDobHomeService(homes);
//     files->setRunMode(3);                // registers as the host's default service
#pragma once

#include "AvManClient/PoxAvMan.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixDobClusterAddrValidator;
class PixDobHomeService;
class PoxFactMan;
class PoxHttpQuery;

class PoxFileServ : public PixAvManRequestHandler
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setUsrRoot(const WChar* root) = 0;
    virtual void setResourcesRoot(const WChar* root) = 0;
    virtual void setLocalTfs(PiTfsFileSystem* tfs) = 0;
    virtual void setUserTfs(PiTfsFileSystem* tfs) = 0;
    virtual void setCacheTimeout(double seconds) = 0;
    virtual void setAvMan(PoxAvMan* host) = 0;
    // An HTTP file system that reaches other hosts' file services: "/usr/<doid>/..." paths of a
    // doid whose home is another host go there.
    virtual void setForwardTfs(PiTfsFileSystem* tfs) = 0;
    // Finds the home host of a user folder's owner. Without one, user-folder paths are refused.
    virtual void setDobHomeService(PixDobHomeService* service) = 0;
    // Rate ticks and orphan expiry.
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Delivers "downloadrate" facts; only senders inside the cluster may change a rate.
    virtual void setFactSource(PoxFactMan* facts) = 0;
    virtual void setClusterValidator(PixDobClusterAddrValidator* validator) = 0;
    // A "downloadrate" fact from a peer host ("requestid", "authdoid", "downloadrate").
    virtual void onRateFact(u64 srcHostAddr, PoxHttpQuery* query) = 0;
    // Rate facts kept for sessions that have not started yet.
    virtual int numOrphanRateFacts() = 0;
    // The most file buffers one dribble read has held at once (at most two).
    virtual size_t mostDribbleBuffersHeld() = 0;
    // 1 stopped, 3 operating.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Sessions still running.
    virtual int numSessions() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxFileServ() = default;
};

PoxFileServ* NewFileServ();
