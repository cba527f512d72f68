// Model assets: the one shared object behind a model file. It asks the asset cache to read the
// file, checks and loads it, tells the parties that asked for it (each in its own fault-isolation
// domain), counts its holders per domain and owns the model's skeleton and collision meshes.
#pragma once

#include "Som/LoadedSomAsset1.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixMaterialSet;
class PixSkeletonAssetQuery;
class PixSomAsset;
class PixSomAssetManager;
class PoAssetManager2;
class PixCollisionMesh;

class PixSomAssetNotifier
{
public:
    virtual void somAssetLoaded(PixSomAsset* asset, u32 argument) = 0;

protected:
    ~PixSomAssetNotifier() = default;
};

class PixSomAsset
{
public:
    virtual void deleteMe() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void setName(const StringId& name) = 0;
    virtual StringId name() = 0;
    virtual void setNext(PixSomAsset* next) = 0;
    virtual PixSomAsset* next() = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setManager(PixSomAssetManager* manager) = 0;
    virtual PixSomAssetManager* manager() = 0;
    virtual void setAssetCache(PoAssetManager2* cache) = 0;
    virtual void addHolder(unsigned fidId) = 0;
    virtual PixLoadedSkeletonAsset* skeletonAsset() = 0;
    virtual bool hasSkeletonAsset() = 0;
    virtual bool hasCollisionAssetTable() = 0;
    virtual bool collisionSectionAbsent() = 0;
    virtual void requestDetail(double distance, int size) = 0;
    virtual bool isLoaded() = 0;
    virtual PixSomGeometry* loadedGeometry() = 0;
    virtual void releaseHolder() = 0;
    virtual void addCallingHolder() = 0;
    virtual void logStats(int level) = 0;
    virtual PixSkeletonAssetQuery* skeleton(int ignored) = 0;
    // The collision face of a geometry family, or null.
    virtual PixCollisionMesh* collisionAssetFace(u32 index) = 0;
    virtual const Triple* rootPositions() = 0;
    virtual bool isComplete() = 0;
    virtual s32 selectLod(double distance) = 0;
    virtual void geometryTables(const s32** table, u32* perFamily, const SomComponentDesc1** components) = 0;
    virtual u32 numGeometryFamilies() = 0;
    virtual PixMaterialSet* materials() = 0;
    virtual void addNotifier(PixSomAssetNotifier* notifier, u32 argument) = 0;
    virtual void removeNotifier(PixSomAssetNotifier* notifier, u32 argument) = 0;
    virtual u32 fileSize() = 0;
    virtual int holderCount() = 0;
    // The fixed size the cache counts as not purgeable: skeleton and collision meshes.
    virtual u32 fixedSize() = 0;
    // True when the name was refused, or while the last read found no file or a file that is not
    // a loadable model; a later successful load clears it.
    virtual bool fileUnusable() { return false; }

protected:
    ~PixSomAsset() = default;
};

PixSomAsset* NewSomAsset();
