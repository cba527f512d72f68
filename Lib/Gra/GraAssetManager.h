// The graphic asset manager: named pictures handed out as shared graphic assets, referenced per
// fault-isolation domain, loaded through the kernel's assets and decoded by raster creators.
#pragma once

#include "Gra/Graster.h"

class PiEventQueue;
class PiGraAsset;
class PiTfsFileSystem;

// Implemented by the users of an asset; each call runs in the user's domain.
class PiGraAssetUser
{
public:
    // The loaded raster is going away.
    virtual void onGraAssetPurged(PiGraAsset* asset) = 0;
    // The loaded raster has arrived.
    virtual void onGraAssetReady(PiGraAsset* asset) = 0;
    // The own raster was replaced.
    virtual void onGraAssetChanged(PiGraAsset* asset) = 0;

protected:
    ~PiGraAssetUser() = default;
};

struct GraAssetUserRecord
{
    PiGraAssetUser* user;
    GraAssetUserRecord* next;
    // The domain that added the user; its end removes the record.
    unsigned fidId;
};

enum GraAssetSourceKind
{
    GraAssetFromFile = 1,
    GraAssetFromPixels = 2,
};

class PiGraAsset
{
public:
    virtual void setSourceKind(int kind) = 0;
    virtual int sourceKind() = 0;
    virtual void setTargetFormat(int format) = 0;
    virtual int targetFormat() = 0;
    virtual void setAlphaThreshold(u8 threshold) = 0;
    virtual u8 alphaThreshold() = 0;
    // Copies the view into the own raster (null drops it) and tells the users.
    virtual void setGraster(const GrasterDesc* view) = 0;
    virtual void setName(const StringId& name) = 0;
    virtual const StringId& name() = 0;
    virtual void setSecondText(const StringId& text) = 0;
    // Names the asset "$%Lx" of its address.
    virtual void makeUniqueName() = 0;
    virtual GraAssetUserRecord* addUser(PiGraAssetUser* user) = 0;
    virtual void removeUser(GraAssetUserRecord* record) = 0;
    virtual void start() = 0;
    virtual int runMode() = 0;
    // The raster's view; asked only when status is 1.
    virtual const GrasterDesc& grasterDesc() = 0;
    virtual PoGraster* graster() = 0;
    // 1 with a raster, 2 when idle or without one.
    virtual int status() = 0;
    // A reference of the calling domain.
    virtual PiGraAsset* addRef(const StringId& tag) = 0;
    // Drops every reference of the calling domain; the last one deletes the asset.
    virtual void release() = 0;
    // Drops one reference of the calling domain: the one its holder took with getAsset, newAsset
    // or addRef. Holders sharing an asset in one domain each let go of their own this way, so
    // the others keep it; the last one deletes the asset.
    virtual void releaseRef() = 0;

    // The asset's own face.
    virtual const StringId& secondText() = 0;
    virtual void setUserValue(int value) = 0;
    virtual int userValue() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PiGraAsset() = default;
};

class PiGraAssetManager
{
public:
    // A new asset of the calling domain, neither named nor started.
    virtual PiGraAsset* newAsset(int userValue, const StringId& tag) = 0;
    // The first operating asset with this name (identity) and target format; no reference.
    virtual PiGraAsset* findAsset(const StringId& name, int format, int ignored) = 0;
    // The operating asset found, with a reference of the calling domain, else a new started one.
    virtual PiGraAsset* getAsset(const StringId& name, int format, int userValue, const StringId& tag) = 0;

protected:
    ~PiGraAssetManager() = default;
};

struct GraAssetBlockDesc
{
    GraAssetBlockDesc* previous;
    void* block;
    GraAssetBlockDesc* next;
};

// The manager's configuration and run-mode face.
class PoGraAssetManager
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    virtual PiTfsFileSystem* fileSystem() = 0;
    virtual void setEnvironment(void* environment) = 0;
    virtual void setFolder(const StringId& folder) = 0;
    virtual const StringId& folder() = 0;
    virtual GraAssetBlockDesc* addBlockDesc(void* block) = 0;
    virtual PiGraAssetManager* manager() = 0;
    virtual void deleteMe() = 0;
    // 3 operates; leaving 3 deletes every asset and block descriptor.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual const WChar* name() = 0;

protected:
    ~PoGraAssetManager() = default;
};

PoGraAssetManager* NewGraAssetManager();

// A named handle identifying a group of assets.
class PiGraAssetBlock
{
public:
    virtual const WChar* blockName() = 0;
    virtual void setBlockName(const WChar* name) = 0;
    virtual int blockRunMode() = 0;
    virtual void deleteBlock() = 0;

protected:
    ~PiGraAssetBlock() = default;
};

PiGraAssetBlock* NewGraAssetBlock1();
