#include "Asset/PoAssetManager2.h"

#include "Asset/AssetBroadcast.h"
#include "Asset/AssetFileRead.h"

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <cmath>
#include <vector>

static LogFacilityHandle sLog(u"Asset");

const WChar* AssetStateName(int state)
{
    switch (state) {
    case AssetStateNull: return u"Null";
    case AssetStateReadingThenLoadMe: return u"ReadingThenLoadMe";
    case AssetStatePurged: return u"Purged";
    case AssetStateLoaded: return u"Loaded";
    case AssetStateClosedWithError: return u"ClosedWithError";
    default: return u"Bad State";
    }
}

namespace {

class Asset2;

class AssetManager2 final : public PoAssetManager2, public PixBroadcastListener
{
public:
    int setMaxMemory(int bytes) override
    {
        int previous = maxMemory_;
        maxMemory_ = bytes;
        if (runMode_ == 3 && bytes < previous)
            budgetPass();
        return previous;
    }
    int maxMemory() override { return maxMemory_; }
    void setMaxTimeStep(double s) override { maxTimeStep_ = s; }
    double maxTimeStep() override { return maxTimeStep_; }
    void setSecondTimeValue(double s) override { secondTime_ = s; }
    double secondTimeValue() override { return secondTime_; }
    void setWaitInterval(double s) override { waitInterval_ = s; }
    double waitInterval() override { return waitInterval_; }
    void setFullPassInterval(double s) override { fullPassInterval_ = s; }
    double fullPassInterval() override { return fullPassInterval_; }
    void setUsageFloor(bool floor) override { usageFloor_ = floor ? 0.0001 : 0.0; }
    void setEventQueue(PiEventQueue* q) override { queue_ = q; }
    PiEventQueue* eventQueue() override { return queue_; }
    void setFileSystem(PiTfsFileSystem* fs) override { fs_ = fs; }
    PiTfsFileSystem* fileSystem() override { return fs_; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    PiAsset2* newAsset() override;
    void deleteMe() override
    {
        setRunMode(1);
        delete this;
    }
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    void purgeAll() override;
    void reloadTick() override;
    void printStats() override;
    const WChar* name() override { return u"AssetManager2"; }
    void budgetPass() override;
    int assetCount() override { return static_cast<int>(assets_.size()); }

    // "reloadAssets": read everything again, errors included, without waiting.
    void onBroadcastMessage(u32 a, u32) override;

    // Called by assets.
    double now() { return queue_ != nullptr ? queue_->timeClock()->time() : 0.0; }
    void registerAsset(Asset2* a) { assets_.insert(assets_.begin(), a); }
    void unregisterAsset(Asset2* a)
    {
        auto it = std::find(assets_.begin(), assets_.end(), a);
        if (it != assets_.end()) {
            assets_.erase(it);
            restart_ = true;
        }
    }
    void reposition(Asset2* a);
    // An asset made here is being deleted.
    void forgetAsset(Asset2* a)
    {
        made_.erase(std::remove(made_.begin(), made_.end(), a), made_.end());
        unregisterAsset(a);
    }
    ~AssetManager2();
    int purgesInProgress = 0;

private:
    void sortByPriority();

    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fs_ = nullptr;
    PixEnvironment* env_ = nullptr;
    int maxMemory_ = 0;
    double maxTimeStep_ = 0.2;
    double secondTime_ = 0.2;
    double waitInterval_ = 1.0;
    double fullPassInterval_ = 0.0;
    double usageFloor_ = 0.0;
    double lastPass_ = 0.0;
    double lastFullPass_ = 0.0;
    std::vector<Asset2*> assets_;
    // Every asset made here and not yet deleted, started or not.
    std::vector<Asset2*> made_;
    unsigned long long passNumber_ = 0;
    bool restart_ = false;
    bool inPass_ = false;
    bool reload_ = false;
    double lastReload_ = 0.0;
    int runMode_ = 1;
    AssetBroadcastRegistration broadcast_;
};

class Asset2 final : public PiAsset2, public PiTfsFileUser
{
public:
    Asset2(AssetManager2* m, double waitInterval) : timeWaited_(waitInterval), manager_(m) {}

    int setName(const WChar* name) override
    {
        const int n = AssetNameLengthBelowRoot(name, u"Asset2");
        if (n >= 0)
            name_ = GetStringId(name, n);
        return n;
    }
    const WChar* name() override { return name_.chars(); }
    void setDirectLoad(bool d) override { direct_ = d; }
    void setLoader(PiAssetLoader* l) override { loader_ = l; }
    PiAssetLoader* loader() override { return loader_; }
    void addUsage(double amount) override { usage_ += amount; }
    void setPriorityBias(double b) override { bias_ = b; }
    double priorityBias() override { return bias_; }
    void start() override
    {
        if (runMode_ != 1)
            return;
        runMode_ = 3;
        actual_ = AssetStatePurged;
        inverseSize_ = 1.0 / ((loader_ != nullptr ? loader_->assetSize(this) : 0) + 0.0001);
        if (manager_ != nullptr)
            manager_->registerAsset(this);
        apply();
    }
    int runMode() override { return runMode_; }
    void deleteMe() override
    {
        if (manager_ != nullptr)
            manager_->forgetAsset(this);
        if (refs_ > 0) {
            releaseFile();
            actual_ = AssetStateZombie;
            return;
        }
        setDesired(AssetStatePurged);
        delete this;
    }
    int actualState() override { return actual_; }
    int desiredState() override { return desired_; }
    double timeWaited() override { return timeWaited_; }
    double retryWait() override { return retryWait_; }

    // PiTfsFileUser
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        ++refs_;
        bool zombie = actual_ == AssetStateZombie;
        if (!zombie)
            actual_ = AssetStateLoaded;
        releaseFile();
        int refused = loader_ != nullptr ? loader_->assetLoaded(this, data) : 1;
        if (refused != 0) {
            TbufChainDelete(data, __FILE__, __LINE__);
            if (actual_ != AssetStateZombie)
                actual_ = AssetStatePurged;
        } else if (actual_ != AssetStateZombie) {
            loadedBookkeeping();
        }
        endCallback();
    }
    void onReadError(PiTfsFile*, u32, TfsResult result, const WChar* details) override
    {
        ++refs_;
        if (result == TfsResultHardError) {
            ZLOG(sLog, 2, u"tag=019755a3 Asset not found: %s.\n", name_.chars());
            if (loader_ != nullptr)
                loader_->assetNotFound(this);
            retryWait_ = 100.0;
        } else {
            ZLOG(sLog, 3, u"Asset2 Soft Error: %s.\n", details != nullptr ? details : u"");
            retryWait_ = 10.0;
        }
        if (actual_ != AssetStateZombie) {
            timeWaited_ = 0.0;
            actual_ = AssetStateClosedWithError;
            releaseFile();
        }
        endCallback();
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    void setDesired(int state)
    {
        desired_ = state;
        apply();
    }
    void apply();
    int loadedSize() { return loader_ != nullptr ? loader_->assetSize(this) : 0; }
    int nonPurgable() { return loader_ != nullptr ? loader_->nonPurgableSize(this) : 0; }
    void stopForManager()
    {
        releaseFile();
        if (actual_ == AssetStateReadingThenLoadMe)
            actual_ = AssetStatePurged;
        runMode_ = 1;
    }

    double priority = 0.0;
    unsigned long long creditedPass = 0;
    double timeWaited_;
    double retryWait_ = 10.0;
    double inverseSize_ = 1.0 / 0.0001;

private:
    void releaseFile()
    {
        if (file_ != nullptr) {
            PiTfsFile* f = file_;
            file_ = nullptr;
            f->releaseTfsFile();
        }
    }
    void endCallback()
    {
        if (--refs_ == 0 && actual_ == AssetStateZombie)
            delete this;
    }
    void loadedBookkeeping()
    {
        inverseSize_ = 1.0 / (loadedSize() + 0.0001);
        if (manager_ != nullptr)
            manager_->reposition(this);
    }

public:
    // Null once the manager is gone: the asset can still be deleted by its owner.
    AssetManager2* manager_;

private:
    StringId name_;
    PiAssetLoader* loader_ = nullptr;
    PiTfsFile* file_ = nullptr;
    bool direct_ = false;
    int refs_ = 0;
    int actual_ = AssetStatePurged;
    int desired_ = AssetStatePurged;
    double usage_ = 0.0;
    double bias_ = 0.2;
    int runMode_ = 1;
};

void Asset2::apply()
{
    if (desired_ == actual_ || actual_ == AssetStateZombie)
        return;
    if (desired_ == AssetStateLoaded) {
        if (direct_) {
            ++refs_;
            int refused = loader_ != nullptr ? loader_->assetLoaded(this, nullptr) : 1;
            if (actual_ != AssetStateZombie) {
                actual_ = refused == 0 ? AssetStateLoaded : AssetStatePurged;
                if (refused == 0)
                    loadedBookkeeping();
            }
            endCallback();
            return;
        }
        if (actual_ != AssetStatePurged && actual_ != AssetStateClosedWithError)
            return;
        PiTfsFileSystem* fs = manager_ != nullptr ? manager_->fileSystem() : nullptr;
        if (fs == nullptr || name_.isNull())
            return;
        file_ = NewAssetFile(fs, name_, this, __FILE__, __LINE__);
        actual_ = AssetStateReadingThenLoadMe;
        ++refs_;
        StartAssetFileRead(file_);
        endCallback();
        return;
    }
    if (direct_) {
        if (loader_ != nullptr)
            loader_->purgeAsset(this);
        actual_ = AssetStatePurged;
        return;
    }
    if (actual_ == AssetStateLoaded) {
        AssetManager2* manager = manager_;
        if (manager != nullptr)
            ++manager->purgesInProgress;
        if (loader_ != nullptr)
            loader_->purgeAsset(this);
        if (manager != nullptr)
            --manager->purgesInProgress;
        actual_ = AssetStatePurged;
    } else if (actual_ == AssetStateReadingThenLoadMe) {
        releaseFile();
        actual_ = AssetStatePurged;
    }
}

PiAsset2* AssetManager2::newAsset()
{
    Asset2* a = ZAMTA_NEW_TAG("Asset2", SystemNew, false) Asset2(this, waitInterval_);
    made_.push_back(a);
    return a;
}

AssetManager2::~AssetManager2()
{
    for (Asset2* a : made_)
        a->manager_ = nullptr;
}

void AssetManager2::setRunMode(int mode)
{
    if (mode == 3) {
        if (runMode_ == 3)
            return;
        double t = now();
        lastPass_ = t;
        lastFullPass_ = t;
        lastReload_ = t;
        runMode_ = 3;
        broadcast_.add(env_, this);
        return;
    }
    broadcast_.remove();
    if (runMode_ == 3) {
        for (Asset2* a : assets_)
            a->stopForManager();
        assets_.clear();
        maxTimeStep_ = 0.2;
        secondTime_ = 0.2;
        waitInterval_ = 1.0;
        fullPassInterval_ = 0.0;
        lastPass_ = lastFullPass_ = lastReload_ = 0.0;
        restart_ = inPass_ = reload_ = false;
    }
    runMode_ = 1;
}

void AssetManager2::reposition(Asset2* a)
{
    auto it = std::find(assets_.begin(), assets_.end(), a);
    if (it == assets_.end())
        return;
    assets_.erase(it);
    auto pos = std::find_if(assets_.begin(), assets_.end(), [a](Asset2* o) { return !(o->priority > a->priority); });
    assets_.insert(pos, a);
    if (inPass_)
        restart_ = true;
}

void AssetManager2::sortByPriority()
{
    std::stable_sort(assets_.begin(), assets_.end(), [](Asset2* x, Asset2* y) { return x->priority > y->priority; });
}

void AssetManager2::budgetPass()
{
    if (inPass_)
        return;
    inPass_ = true;
    double t = now();
    double dt = std::min(t - lastPass_, maxTimeStep_);
    if (dt < 0.0)
        dt = 0.0;
    lastPass_ = t;
    sortByPriority();
    bool full = t - lastFullPass_ >= fullPassInterval_;
    if (full)
        lastFullPass_ = t;
    // A restart revisits the list; time is added to each asset once per pass.
    ++passNumber_;
    int rounds = 0;
    do {
        restart_ = false;
        long long budget = maxMemory_;
        for (size_t i = 0; i < assets_.size(); ++i)
            budget -= assets_[i]->nonPurgable();
        long long sum = 0;
        for (size_t i = 0; i < assets_.size() && !restart_; ++i) {
            Asset2* a = assets_[i];
            sum += a->loadedSize();
            if (sum <= budget)
                continue;
            a->timeWaited_ = 0.0;
            if (full && a->actualState() != AssetStatePurged) {
                ZLOG(sLog, 4, u"*\n*\nAssets Sizes Exceed Pool Size!\n*\n*\n");
                ZLOG(sLog, 4, u"AssetManager2::Going to purge asset '%s'\n", a->name() != nullptr ? a->name() : u"");
                ZLOG(sLog, 4,
                     u"AssetManager2::Purging because we want %d in memory and are only allowed %d after non-purgable "
                     u"assets removed.\n",
                     static_cast<int>(sum), static_cast<int>(budget));
                a->setDesired(AssetStatePurged);
            } else if (full) {
                a->setDesired(AssetStatePurged);
            }
        }
        if (restart_)
            continue;
        sum = 0;
        for (size_t i = 0; i < assets_.size() && !restart_; ++i) {
            Asset2* a = assets_[i];
            sum += a->loadedSize();
            if (sum > budget)
                break;
            double cap = a->actualState() == AssetStateClosedWithError ? a->retryWait_ : waitInterval_;
            if (a->creditedPass != passNumber_) {
                a->creditedPass = passNumber_;
                a->timeWaited_ = std::min(a->timeWaited_ + dt, cap);
            }
            if (a->timeWaited_ >= cap && full)
                a->setDesired(AssetStateLoaded);
        }
    } while (restart_ && ++rounds < 2 * static_cast<int>(assets_.size()) + 8);
    restart_ = false;
    inPass_ = false;
}

void AssetManager2::purgeAll()
{
    for (size_t i = 0; i < assets_.size(); ++i) {
        assets_[i]->timeWaited_ = waitInterval_;
        assets_[i]->setDesired(AssetStatePurged);
    }
    lastFullPass_ -= fullPassInterval_;
    reload_ = true;
}

void AssetManager2::reloadTick()
{
    double t = now();
    if (t - lastReload_ > 10.0 || t < lastReload_) {
        lastReload_ = t;
        reload_ = false;
        std::vector<Asset2*> copy = assets_;
        for (Asset2* a : copy)
            a->setDesired(AssetStateLoaded);
    } else if (reload_) {
        reload_ = false;
        std::vector<Asset2*> copy = assets_;
        for (Asset2* a : copy)
            if (a->actualState() != AssetStateClosedWithError)
                a->setDesired(AssetStateLoaded);
    }
}

void AssetManager2::onBroadcastMessage(u32 a, u32)
{
    if (a != BroadcastTextWord(u"reloadAssets") || runMode_ != 3)
        return;
    if (fs_ != nullptr)
        fs_->cacheInvalidate(u"/Resources");
    purgeAll();
    for (Asset2* asset : assets_)
        asset->retryWait_ = 0.0;
}

void AssetManager2::printStats()
{
    ZLOG(sLog, 4, u"******************************\n");
    ZLOG(sLog, 4, u"* AssetManager2 stats\n");
    ZLOG(sLog, 4, u"*\n");
    ZLOG(sLog, 4, u"* Num Assets: %d\n", static_cast<int>(assets_.size()));
    ZLOG(sLog, 4, u"* Max memory: %d\n", maxMemory_);
    ZLOG(sLog, 4, u"* Wait interval before load: %.2f\n", waitInterval_);
    ZLOG(sLog, 4, u"* Asset status [id/desired/actual/Ppriority x 100/WtimeWaited/SloadSize/EestSize]\n");
    ZLOG(sLog, 4, u"*\n");
    for (size_t i = 0; i < assets_.size(); ++i) {
        Asset2* a = assets_[i];
        ZLOG(sLog, 4, u"* %d) [%x/%s/%s/P%.6f/W%.2f/S%d/E%d] %s\n", static_cast<int>(i),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(a)), AssetStateName(a->desiredState()),
             AssetStateName(a->actualState()), a->priority * 100.0, a->timeWaited_, a->loadedSize(),
             static_cast<int>(std::lround(1.0 / a->inverseSize_)), a->name() != nullptr ? a->name() : u"");
    }
    ZLOG(sLog, 4, u"*\n");
    ZLOG(sLog, 4, u"******************************\n");
}

} // namespace

PoAssetManager2* NewAssetManager2()
{
    return ZAMTA_NEW_TAG("AssetManager2", SystemNew, false) AssetManager2();
}
