/*
 * Keeps one named model: has its file read through the asset cache, holds the parsed model with
 * its skeleton and collision parts, and tells waiting users once it is there. Switching the run
 * mode to operating builds the path and starts a cache entry, so name, manager and cache have to
 * be set before that. The cache then calls back with the file's chain or with a not-found report,
 * and may later purge what was loaded. Users wait in lists kept per fid, and each waiting entry is
 * backed by one reference of that fid.
 */
#include "Som/SomAsset.h"

#include "Asset/PoAssetManager2.h"
#include "Collision/LoadedCollisionAsset1.h"
#include "Fid/Fid.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "LogApi/Log.h"
#include "Ren/RenVertexFormat.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/SomAssetManager.h"
#include "Som/SomDasp.h"
#include "Tbuf/PoTbufChain.h"

#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Graphics");

namespace {

constexpr u32 SomFileType = 0x534F4D20;  // "SOM "

// Notifier and argument together identify an entry, so one notifier can wait several times with
// different arguments.
struct NotifierRec
{
    PixSomAssetNotifier* notifier;
    u32 argument;
};

// The waiting entries of one fid. addNotifier looks for the fid before making a record and
// removeNotifier drops a record that has become empty, so a fid has at most one record and
// searches may stop at the first match.
struct FidRec
{
    unsigned fidId;
    std::vector<NotifierRec> notifiers;  // newest first
};

// Users see this object as PixSomAsset, the cache as its loader, the loaded model as its owner and
// the reference counter as its owner. Running out of references does not delete it, since
// onNoFidRefs is empty; deleteMe does.
class SomAsset final : public PixSomAsset, public PiAssetLoader, public PixSomAssetOwner, public PixFidRefCounterOwner
{
public:
    SomAsset()
    {
        holders_ = NewFidRefCounter();
        holders_->setOwner(this);
    }
    ~SomAsset()
    {
        // Stopping already purges skeleton and collision. The lines after it serve an asset that
        // is not operating but was given such parts through skeletonAsset or
        // makeCollisionAssetTable. The counter goes last because stopping still releases
        // references through it.
        if (runMode_ == RunModeOperating)
            stopOperating();
        freeCollision();
        if (skeleton_)
            skeleton_->destroy();
        holders_->deleteMe();
    }

    // PixSomAsset
    void deleteMe() override { delete this; }
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        // The old mode is left before the new one is entered, and setting the same mode again
        // returns above, so starts and stops stay paired.
        if (runMode_ == RunModeOperating)
            stopOperating();
        runMode_ = mode;
        if (mode == RunModeOperating)
            startOperating();
    }
    int runMode() override { return runMode_; }
    void setName(const StringId& name) override { name_ = name; }
    StringId name() override { return name_; }
    void setNext(PixSomAsset* next) override { next_ = next; }
    PixSomAsset* next() override { return next_; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setManager(PixSomAssetManager* manager) override { manager_ = manager; }
    PixSomAssetManager* manager() override { return manager_; }
    void setAssetCache(PoAssetManager2* cache) override { cache_ = cache; }
    void addHolder(unsigned fidId) override { holders_->addRef(fidId, StringIdNull); }
    PixLoadedSkeletonAsset* skeletonAsset() override
    {
        if (!skeleton_) {
            FidSystemScope system;
            skeleton_ = NewLoadedSkeletonAsset1();
        }
        return skeleton_;
    }
    bool hasSkeletonAsset() override { return skeleton_ != nullptr; }
    bool hasCollisionAssetTable() override { return !collision_.empty(); }
    PoxLoadedCollisionAsset** makeCollisionAssetTable(u32 count) override
    {
        // The slots start as null for the caller to fill, and a slot left null is skipped or
        // counted as zero by the readers here. Assets put into the table are released by
        // freeCollision.
        collision_.assign(count, nullptr);
        return collision_.data();
    }
    bool collisionSectionAbsent() override { return collisionAbsent_; }
    void setCollisionSectionAbsent(bool absent) override { collisionAbsent_ = absent; }
    void requestDetail(double distance, int size) override
    {
        // Without a cache entry there is nothing to weigh, and the request is dropped.
        if (entry_)
            entry_->addUsage(LodDetailFactor(distance, size));
    }
    bool isLoaded() override { return model_ != nullptr; }
    PixSomGeometry* loadedGeometry() override { return model_ ? model_->geometry() : nullptr; }
    void releaseHolder() override { holders_->release(FidActiveFidId()); }
    void addCallingHolder() override { holders_->addRef(FidActiveFidId(), StringIdNull); }
    void logStats(int) override
    {
        const std::u16string tildes(49, u'~');
        ZLOG(sLog, 5, u"%s\nLogStats: %s\n", tildes.c_str(), name_.chars());
        if (!model_)
            ZLOG(sLog, 5, u"Model not loaded.  Statistics not available.\n");
        ZLOG(sLog, 5, u"%s\n", tildes.c_str());
        if (collision_.empty())
            return;
        ZLOG(sLog, 5, u"%s\nCollision\nName:        Vertices    Polygons\n-----        --------    --------\n",
             tildes.c_str());
        u32 vertices = 0, polygons = 0;
        for (u32 i = 0; i < collision_.size(); ++i) {
            const u32 v = collision_[i] ? collision_[i]->numVertices() : 0;
            const u32 p = collision_[i] ? collision_[i]->numPolygons() : 0;
            vertices += v;
            polygons += p;
            ZLOG(sLog, 5, u"Block %-4d    %4d       %4d\n", int(i), int(v), int(p));
        }
        // The empty table returned above, so n is not zero here. Null slots count in the average:
        // one block of 100 vertices and one null slot give 50.
        const u32 n = u32(collision_.size());
        ZLOG(sLog, 5, u"--------     --------    --------\nAverage:      %4d       %4d\n%s\n", int(vertices / n),
             int(polygons / n), tildes.c_str());
    }
    PixSkeletonAssetQuery* skeleton(int) override
    {
        // A skeleton that exists but is not yet complete is reported as null, so callers do not
        // see it half filled.
        return skeleton_ && skeleton_->isComplete() ? skeleton_->queryFace() : nullptr;
    }
    PixCollisionMesh* collisionAssetFace(u32 index) override
    {
        return index < collision_.size() && collision_[index] ? collision_[index]->collisionMesh() : nullptr;
    }
    const Triple* rootPositions() override { return model_ ? model_->rootPositions() : nullptr; }
    bool isComplete() override { return model_ && model_->isLoaded(); }
    s32 selectLod(double distance) override { return model_ ? model_->selectLod(distance) : 0; }
    void geometryTables(const s32** table, u32* perFamily, const SomComponentDesc1** components) override
    {
        // Without a model the three outputs keep whatever the caller had put in them.
        if (model_)
            model_->geometryTables(table, perFamily, components);
    }
    u32 numGeometryFamilies() override { return loadedGeometry() ? loadedGeometry()->numGeometryFamilies() : 0; }
    PixMaterialSet* materials() override { return model_ ? model_->materials() : nullptr; }
    void addNotifier(PixSomAssetNotifier* notifier, u32 argument) override
    {
        // With the model present the notifier is told inside this very call, and neither a record
        // nor a reference is made.
        if (model_) {
            notifier->somAssetLoaded(this, argument);
            return;
        }
        // Taken before the system scope opens, so that the record and its reference belong to the
        // caller.
        const unsigned fid = FidActiveFidId();
        // The asset's records are none of the caller's heap.
        FidSystemScope system;
        holders_->addRef(fid, StringIdNull);
        for (FidRec& r : notifiers_)
            if (r.fidId == fid) {
                r.notifiers.insert(r.notifiers.begin(), NotifierRec{notifier, argument});
                return;
            }
        notifiers_.insert(notifiers_.begin(), FidRec{fid, {NotifierRec{notifier, argument}}});
    }
    void removeNotifier(PixSomAssetNotifier* notifier, u32 argument) override
    {
        const unsigned fid = FidActiveFidId();
        FidSystemScope system;
        for (auto r = notifiers_.begin(); r != notifiers_.end(); ++r) {
            if (r->fidId != fid)
                continue;
            for (auto n = r->notifiers.begin(); n != r->notifiers.end();) {
                // Adding the same pair twice stores it twice; this removes both, with one release
                // for each, which matches the addRef made per entry.
                if (n->notifier == notifier && n->argument == argument) {
                    holders_->release(fid);
                    n = r->notifiers.erase(n);
                } else {
                    ++n;
                }
            }
            // Erasing invalidates the iterator, which is harmless only because the function
            // returns right after.
            if (r->notifiers.empty())
                notifiers_.erase(r);
            return;
        }
    }
    u32 fileSize() override { return model_ ? model_->fileSize() : 0; }
    int holderCount() override { return holders_->totalRefs(); }
    u32 fixedSize() override
    {
        // Zero stands for not yet counted, so an asset with neither skeleton nor collision is
        // summed again on each call.
        if (fixedSize_)
            return fixedSize_;
        u32 size = skeleton_ ? skeleton_->memorySize() : 0;
        for (PoxLoadedCollisionAsset* a : collision_)
            if (a)
                size += a->memorySize();
        fixedSize_ = size;
        return size;
    }

    // PixSomAssetOwner
    StringId ownerName() override { return name_; }
    bool graphicsEnabled() override { return manager_ && manager_->graphicsEnabled(); }
    PixRenVbufFactory* vbufFactory() override { return manager_ ? manager_->vbufFactory() : nullptr; }
    PixMaterialFactory* materialFactory() override { return manager_ ? manager_->materialFactory() : nullptr; }

    // PiAssetLoader
    bool fileUnusable() override { return unusable_; }
    void assetNotFound(PiAsset*) override
    {
        unusable_ = true;
        ZLOG(sLog, 4, u"*** Error: Som file not found: %s\n", name_.chars());
    }
    int assetLoaded(PiAsset* asset, PoTbufChain* chain) override
    {
        SomFileTypeVersion tv{};
        u8 head[8];
        unsigned used = 0;
        // A chain too short for the eight header bytes, or one that cannot be decoded, gets type 0
        // and so ends in the last error branch below.
        if (TbufChainLength(chain) < 8 || chain->copyChainData(0, head, 8) != 8 ||
            SomFileTypeVersionDemarshal(head, 8, &tv, &used) != Ok)
            tv = SomFileTypeVersion{0, 0};
        if (tv.type == SomFileType && tv.version >= 7 && tv.version <= 11) {
            // The loader takes a copy that shares the blocks: a refused file goes back to the cache.
            PixLoadedSomAsset* model = NewLoadedSomAsset1(this, chain->newCopy(__FILE__, __LINE__), env_);
            if (!model->isLoaded()) {
                // A file that failed its checks counts as missing: the notifiers keep waiting.
                model->deleteMe();
                unusable_ = true;
                return 1;
            }
            // The return value settles who disposes of the chain: 0 means it was deleted here, 1
            // leaves it to the cache. The model keeps its own copy, so the original can go.
            TbufChainDelete(chain, __FILE__, __LINE__);
            // Set before the notifiers are told, so one that calls back finds the asset loaded,
            // and a new addNotifier is answered at once and not queued.
            model_ = model;
            unusable_ = false;
            logStats(0);
            tellNotifiers();
            return 0;
        }
        // Only versions 1 to 6 get the old format message; version 0 or 12 is reported in the
        // other branch, together with foreign file types.
        if (tv.type == SomFileType && tv.version >= 1 && tv.version <= 6)
            ZLOG(sLog, 1, u"ERROR. Attempting to load a model file of old format: %s\n", asset->name());
        else
            ZLOG(sLog, 4, u"ERROR. Attempting to load a file that is not a model: %s\n", asset->name());
        unusable_ = true;
        return 1;  // the cache releases the chain
    }
    void purgeAsset(PiAsset*) override
    {
        // Only the loaded parts go. The cache entry and the waiting notifiers stay, so a later
        // read can fill the asset again. The argument is not used, which lets stopOperating pass
        // null.
        if (skeleton_) {
            skeleton_->destroy();
            skeleton_ = nullptr;
        }
        freeCollision();
        if (model_) {
            model_->deleteMe();
            model_ = nullptr;
        }
    }
    int assetSize(PiAsset*) override { return model_ ? int(model_->fileSize()) : 0; }
    int nonPurgableSize(PiAsset*) override { return int(fixedSize()); }

    // PixFidRefCounterOwner
    void onNoFidRefs() override {}
    void onFidRefsTerminated(unsigned fidId) override
    {
        // Unlike removeNotifier, this drops the record without releasing anything, as the counter
        // reports the fid's references as already ended.
        for (auto r = notifiers_.begin(); r != notifiers_.end(); ++r)
            if (r->fidId == fidId) {
                notifiers_.erase(r);
                return;
            }
    }

private:
    void startOperating()
    {
        if (!cache_ || !manager_)
            return;
        // A null string would be undefined behaviour in the std::u16string constructor, so it is
        // replaced by an empty one. Directory "Models" and name "cat.som" give "Models/cat.som".
        const std::u16string dir = manager_->assetDirectory().chars() ? manager_->assetDirectory().chars() : u"";
        const std::u16string path = dir + u"/" + (name_.chars() ? name_.chars() : u"");
        entry_ = cache_->newAsset();
        if (entry_->setName(path.c_str()) < 0) {
            ZLOG(sLog, 1, u"SomAsset: model name %s refused\n", name_.chars());
            unusable_ = true;
            entry_->deleteMe();
            entry_ = nullptr;
            return;
        }
        // The loader has to be in place before the start, as the results of the read are delivered
        // to it.
        entry_->setLoader(this);
        entry_->start();
    }
    void stopOperating()
    {
        if (entry_) {
            entry_->deleteMe();
            entry_ = nullptr;
        }
        purgeAsset(nullptr);
        // One release per waiting entry undoes the addRef that addNotifier made for it.
        for (FidRec& r : notifiers_)
            for (size_t i = 0; i < r.notifiers.size(); ++i)
                holders_->release(r.fidId);
        notifiers_.clear();
    }
    void freeCollision()
    {
        for (PoxLoadedCollisionAsset* a : collision_)
            if (a)
                a->release();
        collision_.clear();
    }
    // Each notifier is told in its own domain; a fault there ends that domain only.
    void tellNotifiers()
    {
        // The list is moved out first, so a notifier that adds or removes entries during its call
        // changes notifiers_ and not the vectors being walked.
        std::vector<FidRec> pending;
        pending.swap(notifiers_);
        for (FidRec& r : pending)
            for (NotifierRec& n : r.notifiers) {
                // The waiting reference ends before the call; a notifier that wants to keep the
                // asset takes a holder of its own, which addCallingHolder books on the fid pushed
                // here.
                holders_->release(r.fidId);
                void* token = FidPushEntry(r.fidId);
                FidGuardedCall(n.notifier, [&] { n.notifier->somAssetLoaded(this, n.argument); });
                FidPopEntry(token);
            }
    }

    int runMode_ = RunModeFrozen;
    StringId name_ = GetStringId(u"SomRunModeFrozen");
    PixSomAsset* next_ = nullptr;
    PixSomAssetManager* manager_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PoAssetManager2* cache_ = nullptr;
    // Set only while a started read is owned, from a successful startOperating until
    // stopOperating.
    PiAsset2* entry_ = nullptr;
    PoxFidRefCounter* holders_ = nullptr;
    std::vector<FidRec> notifiers_;
    // Also serves as the loaded flag: assetLoaded stores only a model that passed its checks.
    PixLoadedSomAsset* model_ = nullptr;
    PixLoadedSkeletonAsset* skeleton_ = nullptr;
    std::vector<PoxLoadedCollisionAsset*> collision_;
    bool collisionAbsent_ = false;
    // Set when the name is refused, the file is not found or its content is rejected; a successful
    // load clears it, a purge does not.
    bool unusable_ = false;
    u32 fixedSize_ = 0;
};

} // namespace

PixSomAsset* NewSomAsset() { return new SomAsset(); }
