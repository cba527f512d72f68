/*
 * Keeps a linked list of animation assets and hands them out by name, creating and starting an
 * asset on its first request. The queue, file system and environment are set first; switching to
 * operating then builds the cache that the assets load through. A fetch adds a reference for the
 * calling domain, while a find leaves the counts alone. The budget pass and the audit run from
 * step(), so it has to be called regularly. Leaving operating mode, or deleting the manager, tears
 * down the assets and then the cache.
 */
#include "Animation/AnimationAssetManager.h"

#include "Animation/AnimationAsset.h"
#include "Asset/PoAssetManager2.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Animation");

// Two null names are equal, and a null never equals a text. The walk stops at the first difference
// or at the end, so "run" against "runs" compares 0 with 's' and gives false.
bool SameText(const WChar* a, const WChar* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

class AnimationAssetManager final : public PoxAnimationAssetManager, public PixAnimationAssetManager
{
public:
    ~AnimationAssetManager()
    {
        if (runMode_ == RunModeOperating)
            stopOperating();
    }

    // PoxAnimationAssetManager
    void setRunMode(int mode) override
    {
        // Without this, a second switch to operating would tear down the running cache and its
        // assets.
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeOperating)
            stopOperating();
        runMode_ = mode;
        if (mode == RunModeOperating)
            startOperating();
    }
    int runMode() override { return runMode_; }
    void deleteMe() override { delete this; }
    void setResourceDirectory(const StringId& directory) override { directory_ = directory; }
    StringId resourceDirectory() override { return directory_; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    // Each start makes a new cache, so the budget is kept for it here. The queue, file system and
    // environment reach the cache in startOperating() alone, so changing them later leaves the
    // running cache as it is.
    void setMemoryBudget(int bytes) override
    {
        budget_ = bytes;
        if (cache_ != nullptr)
            cache_->setMaxMemory(bytes);
    }
    int memoryBudget() override { return budget_; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiEventQueue* eventQueue() override { return queue_; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    PiTfsFileSystem* fileSystem() override { return fs_; }
    PixAnimationAssetManager* userInterface() override { return this; }
    // Walks with a trailing pointer so that the link before the asset can be rewired. An asset
    // that isn't in the list is left alone, not deleted.
    void removeAsset(PixAnimationAsset* asset) override
    {
        PoxAnimationAsset* previous = nullptr;
        for (PoxAnimationAsset* a = head_; a != nullptr; previous = a, a = a->next()) {
            if (static_cast<PixAnimationAsset*>(a) != asset)
                continue;
            if (previous != nullptr)
                previous->setNext(a->next());
            else
                head_ = a->next();
            a->deleteMe();
            return;
        }
    }
    void setLoadPoses(bool load) override { loadPoses_ = load; }
    bool loadPoses() override { return loadPoses_; }
    void step() override
    {
        if (cache_ != nullptr)
            cache_->budgetPass();
        if (queue_ == nullptr)
            return;
        const double now = queue_->timeClock()->time();
        if (now - lastAudit_ <= AnimationAuditInterval)
            return;
        // The stamp moves even while the audit is off, so switching on "auditAssets" takes effect
        // when the current interval ends.
        lastAudit_ = now;
        if (env_ != nullptr && env_->integerVariable(GetStringId(u"auditAssets"), 0) != 0)
            audit();
    }
    u32 assetCount() override
    {
        u32 n = 0;
        for (PoxAnimationAsset* a = head_; a != nullptr; a = a->next())
            ++n;
        return n;
    }

    // PixAnimationAssetManager
    PixAnimationAsset* findAnimationAsset(const WChar* name) override { return find(name, true); }
    PixAnimationAsset* animationAsset(const WChar* name) override { return fetch(name, true); }
    PixAnimationAsset* userFidAnimationAsset(const WChar* name) override { return fetch(name, false); }
    void describe(WChar* text) override
    {
        static const WChar kName[] = u"AnimationAssetManager";
        static_assert(sizeof kName / sizeof kName[0] <= AnimationDescribeUnits);
        std::memcpy(text, kName, sizeof kName);
    }
    PixAnimationAsset* findAnimationAssetById(const StringId& name, bool shared) override
    {
        return find(name.chars(), shared);
    }
    PixAnimationAsset* lookupAsset(const StringId& name) override { return fetch(name.chars(), true); }

private:
    // Name and shared flag together identify an asset, so one name can be listed twice. perFid()
    // holds the negation of the flag, hence the comparison with !shared.
    PoxAnimationAsset* find(const WChar* name, bool shared)
    {
        if (name == nullptr)
            return nullptr;
        for (PoxAnimationAsset* a = head_; a != nullptr; a = a->next())
            if (a->runMode() == RunModeOperating && a->perFid() == !shared && SameText(a->name().chars(), name))
                return a;
        return nullptr;
    }
    PixAnimationAsset* fetch(const WChar* name, bool shared)
    {
        if (name == nullptr || runMode_ != RunModeOperating)
            return nullptr;
        // Taken before the push below, so that the reference counts for the domain that asked.
        const unsigned caller = FidActiveFidId();
        if (PoxAnimationAsset* found = find(name, shared)) {
            found->addRef(caller);
            return found;
        }
        PoxAnimationAsset* asset = nullptr;
        {
            void* token = FidThreadHasFids() ? FidPushEntryInner(this) : nullptr;
            asset = NewAnimationAsset();
            asset->setManager(this);
            asset->setPerFid(shared);
            asset->addRef(caller);
            asset->setAssetCache(cache_);
            asset->setNext(head_);
            head_ = asset;
            asset->setName(GetStringId(name));
            // Comes last because operating starts the loader, which needs the name, manager and
            // cache in place. The asset is returned without a check that its data have arrived.
            asset->setRunMode(RunModeOperating);
            if (token != nullptr)
                FidPopEntry(token);
        }
        return asset;
    }
    void startOperating()
    {
        cache_ = NewAssetManager2();
        cache_->setEventQueue(queue_);
        cache_->setMaxMemory(budget_);
        cache_->setFileSystem(fs_);
        cache_->setEnvironment(env_);
        cache_->setRunMode(RunModeOperating);
        cache_->setSecondTimeValue(2.0);
        cache_->setUsageFloor(true);
        head_ = nullptr;
        // Counting from now puts the first audit more than a full interval after the start.
        lastAudit_ = queue_ != nullptr ? queue_->timeClock()->time() : 0.0;
    }
    // The assets go first because they were given the cache's pointer, so the cache has to outlive
    // them.
    void stopOperating()
    {
        for (PoxAnimationAsset* a = head_; a != nullptr;) {
            PoxAnimationAsset* next = a->next();
            a->deleteMe();
            a = next;
        }
        head_ = nullptr;
        if (cache_ != nullptr) {
            cache_->setRunMode(RunModeFrozen);
            cache_->deleteMe();
            cache_ = nullptr;
        }
    }
    // Each shared asset falls into one class, tested from the fullest down. Per-domain assets are
    // just counted, and their memory stays out of the total.
    void audit()
    {
        int full = 0, permanent = 0, unloaded = 0, perFid = 0;
        u64 memory = 0;
        for (PoxAnimationAsset* a = head_; a != nullptr; a = a->next()) {
            if (a->perFid()) {
                ++perFid;
                continue;
            }
            if (a->posesLoaded())
                ++full;
            else if (a->hasData())
                ++permanent;
            else
                ++unloaded;
            memory += a->memorySize();
        }
        const WChar* dollars = u" $$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$\n";
        ZLOG(sLog, 4, u"%s", dollars);
        ZLOG(sLog, 4, u" Animation Audit\n");
        ZLOG(sLog, 4, u" Animations fully loaded: %d\n", full);
        ZLOG(sLog, 4, u" Animations non-purgable loaded: %d\n", permanent);
        ZLOG(sLog, 4, u" Animations unloaded: %d\n", unloaded);
        ZLOG(sLog, 4, u" User FID Animations: %d\n", perFid);
        // The sum has 64 bits but the format prints an int, so 3,000,000,000 bytes are logged as
        // 2147483647.
        ZLOG(sLog, 4, u" Total memory: %d\n", static_cast<int>(memory > 0x7FFFFFFF ? 0x7FFFFFFF : memory));
        ZLOG(sLog, 4, u"%s", dollars);
    }

    int runMode_ = RunModeFrozen;
    StringId directory_ = GetStringId(u"Resources");
    int budget_ = AnimationMemoryBudgetDefault;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PixEnvironment* env_ = nullptr;
    bool loadPoses_ = true;
    PoAssetManager2* cache_ = nullptr;
    PoxAnimationAsset* head_ = nullptr;
    double lastAudit_ = 0.0;
};

} // namespace

PoxAnimationAssetManager* NewAnimationAssetManager()
{
    return new AnimationAssetManager();
}

// Reads the variable back as the interface type that SetAnimationAssetManager() stores. The
// manager object has two bases, so both functions must keep to the same one. Gives null without an
// environment.
PixAnimationAssetManager* GetAnimationAssetManager(PixEnvironment* env)
{
    return env != nullptr ? static_cast<PixAnimationAssetManager*>(env->variable(GetStringId(u"animationAssetManager")))
                          : nullptr;
}

void SetAnimationAssetManager(PixAnimationAssetManager* manager, PixEnvironment* env)
{
    if (env != nullptr)
        env->setVariable(GetStringId(u"animationAssetManager"), manager, true);
}
