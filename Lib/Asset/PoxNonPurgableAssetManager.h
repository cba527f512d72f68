// Assets kept in memory while some fault-isolation domain references them, and in a cache bounded
// by a byte limit (oldest evicted first) once nobody does.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;
class PoTbufChain;

// Converts a read file into the bytes an asset holds.
class PiNonPurgableAssetLoader
{
public:
    // 0 on success (the loader takes the chain); otherwise the chain stays with the caller.
    virtual int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) = 0;
    virtual void freeData(void* data, u32 length) = 0;

protected:
    ~PiNonPurgableAssetLoader() = default;
};

enum NonPurgableAssetState
{
    NonPurgableAssetNotLoaded = 0,
    NonPurgableAssetLoading = 1,
    NonPurgableAssetLoaded = 2,
};

class NonPurgableAsset
{
public:
    // The normalised name (lower case, '/' separators).
    virtual const WChar* name() = 0;
    virtual const WChar* givenName() = 0;
    virtual int state() = 0;
    // The file was not found.
    virtual bool failed() = 0;
    virtual const void* data(u32* length) = 0;
    // Drops one reference of the fid.
    virtual void releaseAsset(unsigned fidId) = 0;
    virtual int references() = 0;
    // The fid of the index-th reference (0 past the end).
    virtual unsigned referenceFid(unsigned index) = 0;

protected:
    ~NonPurgableAsset() = default;
};

// Configured while frozen, started with setRunMode(RunModeOperating). Every entry point works in
// the manager's fault-isolation domain; references belong to the fid the caller names.
class PoxNonPurgableAssetManager : public RunModeMixIn
{
public:
    virtual void setCacheLimit(u32 bytes) = 0;
    virtual u32 cacheLimit() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    // Prepended to asset names; with absoluteNames, names beginning with "/" are taken without it.
    virtual void setRoot(const WChar* root, bool absoluteNames) = 0;
    virtual void setAssetLoader(PiNonPurgableAssetLoader* loader) = 0;
    virtual void setCheckExtensions(bool check) = 0;
    virtual void setExtensions(const WChar* const* names, int count) = 0;
    // Source of the broadcaster, the local file system and the world clock when started.
    virtual void setEnvironment(PixEnvironment* env) = 0;

    // The asset with one more reference of the fid, loading it when needed; null for a name that
    // would leave the root.
    virtual NonPurgableAsset* getAsset(const WChar* name, unsigned fidId) = 0;
    // The first asset, or the second once the first is known to be missing.
    virtual NonPurgableAsset* getAssetPair(const WChar* first, const WChar* second, unsigned fidId) = 0;
    // Loads every accepted file below the directory (relative to the root) into the cache.
    virtual void preloadDirectory(const WChar* directory) = 0;
    virtual void purgeNonReferencedCache(bool verbose) = 0;
    // Used in the statistics lines ("NPAM" when none).
    virtual void setName(const WChar* name) = 0;

    virtual u32 referencedBytes() = 0;
    virtual u32 cachedBytes() = 0;
    virtual int referencedCount() = 0;
    virtual int cachedCount() = 0;
    // Name pairs known, decided or not; pairs still waiting for their first asset.
    virtual int pairCount() = 0;
    virtual int pendingPairCount() = 0;
    // The asset of a normalised name in either table, without taking a reference.
    virtual NonPurgableAsset* findAsset(const WChar* name) = 0;
};

ZAMTA_KERNEL_API PoxNonPurgableAssetManager* NewNonPurgableAssetManager();
