// Services over a non-purgable asset manager that hand out raw file bytes: the binary asset
// loader (explicit get/release) and the binary resource loader (references delivered to a user).
#pragma once

#include "Asset/PoxNonPurgableAssetManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;

class PixBinaryAssetLoader
{
public:
    // The asset with a reference of the calling fid; null for a name outside the root.
    virtual NonPurgableAsset* getAsset(const WChar* name) = 0;
    virtual bool isLoaded(NonPurgableAsset* asset) = 0;
    virtual const void* getData(NonPurgableAsset* asset, u32* length) = 0;
    virtual void release(NonPurgableAsset* asset) = 0;

protected:
    ~PixBinaryAssetLoader() = default;
};

class BinaryResourceReference;

class PixBinaryResourceUser
{
public:
    virtual void onBinaryResource(BinaryResourceReference* reference, const void* data, u32 length) = 0;

protected:
    ~PixBinaryResourceUser() = default;
};

class PixBinaryResourceLoader
{
public:
    // A reference whose data is delivered to the user once loaded (checked every 2 s).
    virtual BinaryResourceReference* newReference(const WChar* name, PixBinaryResourceUser* user) = 0;
    virtual void releaseReference(BinaryResourceReference* reference) = 0;
    virtual void reload(const WChar* name) = 0;
    virtual void reloadAll() = 0;
    // References still waiting for their data.
    virtual int pendingCount() = 0;

protected:
    ~PixBinaryResourceLoader() = default;
};

// Both services; configured while frozen, started with setRunMode(RunModeOperating). The
// resource loader also runs reloadAll on every message of the environment's broadcaster.
class PoxBinaryAssetLoader : public RunModeMixIn
{
public:
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    virtual void setRoot(const WChar* root) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual PixBinaryAssetLoader* assetLoader() = 0;
    virtual PixBinaryResourceLoader* resourceLoader() = 0;
    // The manager while operating, else null.
    virtual PoxNonPurgableAssetManager* manager() = 0;
};

ZAMTA_KERNEL_API PoxBinaryAssetLoader* NewBinaryAssetLoader();
ZAMTA_KERNEL_API PoxBinaryAssetLoader* NewBinaryResourceLoader();

ZAMTA_KERNEL_API PixBinaryAssetLoader* GetBinaryAssetLoader(PixEnvironment* env);
ZAMTA_KERNEL_API void PutBinaryAssetLoader(PixBinaryAssetLoader* loader, PixEnvironment* env);
// Made with the root "Resources/", started and stored as "binaryAssetLoader".
ZAMTA_KERNEL_API PixBinaryAssetLoader* MakeAndPutBinaryAssetLoader(PiEventQueue* queue, PiTfsFileSystem* fs,
                                                                   PixEnvironment* env);
ZAMTA_KERNEL_API PixBinaryResourceLoader* GetBinaryResourceLoader(PixEnvironment* env);
// Made with the root "Resources/", started and stored as "binaryResourceLoader".
ZAMTA_KERNEL_API PixBinaryResourceLoader* MakeAndPutBinaryResourceLoader(PiEventQueue* queue, PiTfsFileSystem* fs,
                                                                         PixEnvironment* env);
// Stops and frees the loader MakeAndPutBinaryResourceLoader stored, and clears the variable.
ZAMTA_KERNEL_API void DeleteBinaryResourceLoader(PixEnvironment* env);
