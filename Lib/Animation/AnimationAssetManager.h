// The animation asset manager: one shared asset per animation name (and one per name for the
// domains that ask for their own), loaded from "<resource directory>/<name>" through the kernel's
// asset cache, whose memory budget governs the purgeable joint poses, and a periodic audit of what
// is loaded. Published in the environment as "animationAssetManager".
#pragma once

#include "Animation/PixAnimationAsset.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTfsFileSystem;
class PixEnvironment;

constexpr int AnimationMemoryBudgetDefault = 500000000;
// Seconds between audits.
constexpr double AnimationAuditInterval = 4.0;

class PoxAnimationAssetManager
{
public:
    // Operating makes the asset cache and empties the list; leaving it deletes the assets and the
    // cache.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;
    virtual void setResourceDirectory(const StringId& directory) = 0;
    virtual StringId resourceDirectory() = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Passed on to the cache at once while operating.
    virtual void setMemoryBudget(int bytes) = 0;
    virtual int memoryBudget() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual void setFileSystem(PiTfsFileSystem* fs) = 0;
    virtual PiTfsFileSystem* fileSystem() = 0;
    virtual PixAnimationAssetManager* userInterface() = 0;
    // Unlinks the asset and deletes it.
    virtual void removeAsset(PixAnimationAsset* asset) = 0;
    // False: shared assets keep only their permanent data (frames, joints, master root).
    virtual void setLoadPoses(bool load) = 0;
    virtual bool loadPoses() = 0;
    // Runs the cache's budget pass and, at most every AnimationAuditInterval seconds of the event
    // queue's clock and while the environment's "auditAssets" is not 0, logs the audit.
    virtual void step() = 0;
    virtual u32 assetCount() = 0;

protected:
    ~PoxAnimationAssetManager() = default;
};

PoxAnimationAssetManager* NewAnimationAssetManager();
PixAnimationAssetManager* GetAnimationAssetManager(PixEnvironment* env);
void SetAnimationAssetManager(PixAnimationAssetManager* manager, PixEnvironment* env);
