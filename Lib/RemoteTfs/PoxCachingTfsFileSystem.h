// A local copy in front of a remote file system. Files are named by URL; a copy lives in the
// local file system under the URL's path. A read is served from the copy when there is one, else
// the file is downloaded (from the remote file system, or through the download queue) into
// "<path>.dl.<n>" beside it, synced, renamed into place and read from there. Writes go to the
// remote file system; invalidation removes the copy. Requests whose names end in the same file
// name run one after another through a queue that can be held.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixEnvironment;

class PixTfsCacheControl
{
public:
    // From now on no queued request starts.
    virtual void holdCacheQueue() = 0;
    virtual void cacheInvalidate(const WChar* name) = 0;
    // A file of this file system, already started on removing the cached copy of name.
    virtual PiTfsFile* invalidateCachedFile(const WChar* name, PiTfsFileUser* user) = 0;
    // Clears the hold and starts every waiting request whose name nothing else is running for.
    virtual void releaseCacheQueue() = 0;

protected:
    ~PixTfsCacheControl() = default;
};

class ZAMTA_NETCLIENT_API PoxCachingTfsFileSystem
{
public:
    virtual void deleteMe() = 0;
    virtual PiTfsFileSystem* tfsFileSystem() = 0;
    virtual PixTfsCacheControl* cacheControl() = 0;
    virtual void setLocalFileSystem(PiTfsFileSystem* local) = 0;
    virtual void setRemoteFileSystem(PiTfsFileSystem* remote) = 0;
    virtual void setDownloadFileSystem(PiTfsFileSystem* download) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setDefaultAuthDoid(u64 doid) = 0;

protected:
    ~PoxCachingTfsFileSystem() = default;
};

ZAMTA_NETCLIENT_API PoxCachingTfsFileSystem* NewCachingTfsFileSystem();

// Where the copy of a file lives: for "http...://host/path" the path from the first "/" after
// the host, else the whole name ("\" already turned into "/").
ZAMTA_NETCLIENT_API std::u16string CachingTfsLocalPath(const std::u16string& name);
// The number n of a download's temporary name "<path>.dl.<n>" for a modification time t:
// 10 * floor(t * 0.1f + 0.5), computed in extended precision.
ZAMTA_NETCLIENT_API u64 CachingTfsTempNumber(u32 modificationTime);
// The other form a partial download's number may take: c is 1 when t mod 10 <= 5, else 0.
ZAMTA_NETCLIENT_API u64 CachingTfsTempNumberVariant(u32 modificationTime);

// Validation of cached copies, off unless set (nothing in the system sets it). When on, a read
// first stats the remote file (at most four such stats at once, the rest in order): a remote
// folder fails the read; a copy whose time is more than 10 s off or whose size differs is removed
// and downloaded again; a partial download of the same remote version is resumed at its size
// (or, when already whole, only renamed); a new copy takes the remote file's time.
ZAMTA_NETCLIENT_API void CachingTfsSetValidation(PoxCachingTfsFileSystem* fs, bool on);
