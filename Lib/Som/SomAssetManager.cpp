/*
 * Keeps one shared asset per model name in a linked list threaded through the assets themselves,
 * and builds model instances on them. A request by name searches the list first and otherwise
 * creates, configures and links a new asset. The asset cache exists just while the run mode is
 * operating: entering that mode builds it from the stored settings, and leaving it deletes the
 * assets and then the cache. The environment, event queue and file system therefore have to be set
 * before that switch. A regular step drives the cache's budget and, if the environment asks for
 * it, logs an audit.
 */
#include "Som/SomAssetManager.h"

#include "Asset/PoAssetManager2.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/Som1.h"
#include "Som/SomAsset.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

static LogFacilityHandle sLog(u"Graphics");

namespace {

// The time that must pass between audits, in the units of the event queue's clock.
constexpr double SomAuditInterval = 4.0;

class SomAssetManager final : public PixSomAssetManager, public PixSomFactory
{
public:
    SomAssetManager() { resetState(); }
    ~SomAssetManager()
    {
        if (runMode_ == RunModeOperating)
            stopOperating();
    }

    // PixSomFactory
    PixSom* makeSom(const StringId& name) override { return NewSom1(getSomAsset(name)); }
    const WChar* name() override { return u"SomAssetManager"; }

    // PixSomAssetManager
    void setRunMode(int mode) override
    {
        // Setting the current mode again does nothing, so the list and cache are not rebuilt.
        if (mode == runMode_)
            return;
        // Comes before the reset below: resetState only nulls head_, so the assets have to be
        // deleted by then.
        if (runMode_ == RunModeOperating)
            stopOperating();
        if (mode == RunModeReboot)
            resetState();
        runMode_ = mode;
        if (mode == RunModeOperating)
            startOperating();
    }
    int runMode() override { return runMode_; }
    void deleteMe() override { delete this; }
    void setAssetDirectory(const StringId& directory) override
    {
        directory_ = directory;
        // Resolved here but published to the environment in startOperating, so a directory set
        // while operating shows there after the next start.
        fullPath_ = PartialPathToFullPath(directory);
    }
    StringId assetDirectory() override { return directory_; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    PixEnvironment* environment() override { return env_; }
    void setVbufFactory(PixRenVbufFactory* factory) override { vbufFactory_ = factory; }
    PixRenVbufFactory* vbufFactory() override { return vbufFactory_; }
    void setMaterialFactory(PixMaterialFactory* factory) override { materialFactory_ = factory; }
    PixMaterialFactory* materialFactory() override { return materialFactory_; }
    void setRenderSystem(PixRenderSystem* system) override { renderSystem_ = system; }
    PixRenderSystem* renderSystem() override { return renderSystem_; }
    void setMemoryLimit(u32 bytes) override
    {
        // Kept even without a cache, since startOperating passes it to the next one.
        limit_ = bytes;
        if (cache_)
            cache_->setMaxMemory(int(bytes));
    }
    u32 memoryLimit() override { return limit_; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiEventQueue* eventQueue() override { return queue_; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    PiTfsFileSystem* fileSystem() override { return fs_; }
    PixSomFactory* somFactory() override { return this; }
    void releaseSomAsset(PixSomAsset* asset) override
    {
        // Unlinking reads the asset's next pointer, so it comes before the deletion.
        unlink(asset);
        asset->deleteMe();
    }
    void setGraphicsEnabled(bool enabled) override { graphics_ = enabled; }
    bool graphicsEnabled() override { return graphics_; }
    void step() override
    {
        if (cache_)
            cache_->budgetPass();
        if (!queue_)
            return;
        const double now = queue_->timeClock()->time();
        // After an audit at 10.0, a step at 14.0 returns here and one at 14.5 goes on.
        if (now - lastAudit_ <= SomAuditInterval)
            return;
        // Advanced even if no audit follows, so the environment variable is read at most once per
        // interval.
        lastAudit_ = now;
        if (env_ && env_->integerVariable(GetStringId(u"auditAssets"), 0) != 0 && graphics_)
            audit();
    }
    // A linear walk that passes over assets which are nameless or not operating; a null name finds
    // nothing.
    PixSomAsset* findSomAsset(const StringId& name) override
    {
        for (PixSomAsset* a = head_; a; a = a->next())
            if (a->runMode() == RunModeOperating && name.chars() && a->name().chars() &&
                WcsicmpU(a->name().chars(), name.chars()) == 0)
                return a;
        return nullptr;
    }
    PixSomAsset* getSomAsset(const StringId& name) override
    {
        if (PixSomAsset* found = findSomAsset(name)) {
            found->addHolder(FidActiveFidId());
            return found;
        }
        // The cache is null unless the manager is operating, so no asset is created outside that
        // mode.
        if (!cache_ || !name.chars())
            return nullptr;
        // Read before the system scope opens, so that the holder is counted for the caller's
        // domain and not the system's.
        const unsigned caller = FidActiveFidId();
        // The asset is shared and outlives its first holder: none of it is the caller's heap.
        FidSystemScope system;
        PixSomAsset* asset = NewSomAsset();
        asset->addHolder(caller);
        asset->setManager(this);
        asset->setEnvironment(env_);
        asset->setAssetCache(cache_);
        asset->setNext(head_);
        head_ = asset;
        asset->setName(name);
        // Comes last, with manager, environment, cache and name in place; until then findSomAsset
        // skips the asset.
        asset->setRunMode(RunModeOperating);
        return asset;
    }
    u32 assetCount() override
    {
        u32 n = 0;
        for (PixSomAsset* a = head_; a; a = a->next())
            ++n;
        return n;
    }

private:
    // An asset that is not in the list leaves it unchanged.
    void unlink(PixSomAsset* asset)
    {
        if (head_ == asset) {
            head_ = asset->next();
            return;
        }
        for (PixSomAsset* a = head_; a; a = a->next())
            if (a->next() == asset) {
                a->setNext(asset->next());
                return;
            }
    }
    void resetState()
    {
        head_ = nullptr;
        env_ = nullptr;
        // Goes through the setter so that fullPath_ is resolved along with directory_.
        setAssetDirectory(GetStringId(u"Resources"));
        pattern_ = GetStringId(u"*.model");
        limit_ = 16000000;
        materialFactory_ = nullptr;
        renderSystem_ = nullptr;
        fs_ = nullptr;
        vbufFactory_ = nullptr;
    }
    void startOperating()
    {
        if (env_) {
            env_->setStringVariable(GetStringId(u"somAssetDirectoryFullPath"), fullPath_);
            env_->setStringVariable(GetStringId(u"somAssetExpectedFilePattern"), pattern_);
        }
        cache_ = NewAssetManager2();
        cache_->setEventQueue(queue_);
        cache_->setMaxMemory(int(limit_));
        cache_->setFileSystem(fs_);
        cache_->setEnvironment(env_);
        cache_->setRunMode(RunModeOperating);
        cache_->setSecondTimeValue(2.0);
        cache_->setUsageFloor(true);
        head_ = nullptr;
        lastAudit_ = queue_ ? queue_->timeClock()->time() : 0;
    }
    void stopOperating()
    {
        for (PixSomAsset* a = head_; a;) {
            // Read first, because the asset may be gone after deleteMe.
            PixSomAsset* next = a->next();
            a->deleteMe();
            a = next;
        }
        head_ = nullptr;
        // The assets were given a pointer to the cache, so it goes after them.
        if (cache_) {
            cache_->setRunMode(RunModeFrozen);
            cache_->deleteMe();
            cache_ = nullptr;
        }
    }
    // Puts each asset in one of three counts; loaded geometry takes precedence over a skeleton.
    void audit()
    {
        int full = 0, skeletonOnly = 0, unloaded = 0, vertices = 0, skeletonMemory = 0;
        for (PixSomAsset* a = head_; a; a = a->next()) {
            if (PixSomGeometry* g = a->loadedGeometry()) {
                ++full;
                vertices += int(g->totalVertexCount());
            } else if (a->hasSkeletonAsset()) {
                ++skeletonOnly;
            } else {
                ++unloaded;
            }
            // Separate from the three cases, so fully loaded assets add their skeletons too.
            if (a->hasSkeletonAsset())
                skeletonMemory += int(a->skeletonAsset()->memorySize());
        }
        const WChar* dollars = u" $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
        ZLOG(sLog, 4, u"%s", dollars);
        ZLOG(sLog, 4, u" Som Audit\n");
        ZLOG(sLog, 4, u" Soms fully loaded: %d\n", full);
        ZLOG(sLog, 4, u" Soms skeleton loaded: %d\n", skeletonOnly);
        ZLOG(sLog, 4, u" Soms unloaded: %d\n", unloaded);
        ZLOG(sLog, 4, u" Total vertices: %d\n", vertices);
        // An estimate of 50 per vertex, not a measurement: 1000 vertices print as 50000.
        ZLOG(sLog, 4, u" Loaded memory: %d\n", vertices * 50);
        ZLOG(sLog, 4, u" Skeleton memory: %d\n", skeletonMemory);
        ZLOG(sLog, 4, u"%s", dollars);
    }

    int runMode_ = RunModeFrozen;
    StringId directory_, fullPath_, pattern_;
    u32 limit_ = 16000000;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PixRenVbufFactory* vbufFactory_ = nullptr;
    PixMaterialFactory* materialFactory_ = nullptr;
    PixRenderSystem* renderSystem_ = nullptr;
    double lastAudit_ = 0;
    // Newest asset first; the links live in the assets.
    PixSomAsset* head_ = nullptr;
    PoAssetManager2* cache_ = nullptr;
    bool graphics_ = true;
    PixEnvironment* env_ = nullptr;
};

} // namespace

PixSomAssetManager* NewSomAssetManager() { return new SomAssetManager(); }

PixSomFactory* GetSomAssetManager(PixEnvironment* env)
{
    // The variable must hold a PixSomFactory pointer, as SetSomAssetManager stores it, because it
    // is cast back to that type.
    return env ? static_cast<PixSomFactory*>(env->variable(GetStringId(u"somAssetManager"))) : nullptr;
}

void SetSomAssetManager(PixSomFactory* factory, PixEnvironment* env)
{
    if (env)
        env->setVariable(GetStringId(u"somAssetManager"), factory, true);
}
