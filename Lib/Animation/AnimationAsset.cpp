/*
 * Loads one animation file and hands out its joint poses, its master root track and its text cues.
 * Entering RunModeOperating starts a loader, either a private one or an entry of the cache; the
 * bytes come back through assetLoaded to read, which fills the fields that the two inner sources
 * draw on. The joint poses sit apart in a layer that purgeAsset can drop while the frame count,
 * root track and cues stay. The name, manager, cache and per-fid setting must be in place before
 * the mode is switched, since the start reads them.
 */
#include "Animation/AnimationAsset.h"

#include "Animation/AnimationAnnotations.h"
#include "Animation/AnimationAssetManager.h"
#include "Animation/AnimationFile.h"
#include "Animation/AnimationPose.h"
#include "Animation/LoadedAnimationAsset1.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Asset/PoAssetManager2.h"
#include "Asset/PoAssetSimple.h"
#include "Fid/Fid.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "LogApi/Log.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Zamta/InterfaceStringId.h"

#include <list>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Animation");

// The asset's domain around a call from system code, when the thread has domains.
class AssetDomainScope
{
public:
    explicit AssetDomainScope(const void* object) : token_(FidThreadHasFids() ? FidPushEntryInner(object) : nullptr) {}
    ~AssetDomainScope()
    {
        // A null token means nothing was pushed, so the pop always matches the push even if the
        // thread gains or loses its domains in between.
        if (token_ != nullptr)
            FidPopEntry(token_);
    }
    AssetDomainScope(const AssetDomainScope&) = delete;
    AssetDomainScope& operator=(const AssetDomainScope&) = delete;

private:
    void* token_;
};

bool InMask(const u32* mask, u32 joint)
{
    // No mask means that every joint takes part. Otherwise each word holds 32 joints: joint 37 is
    // bit 5 of word 1.
    return mask == nullptr || (mask[joint / 32] & (1u << (joint % 32))) != 0;
}

// The two sources are members of the asset and point back to it, so they are declared first, and
// the methods that need its members are defined after the class.
class AnimationAsset;

// The master root's position and orientation by frame index.
class MasterRootSource final : public PixRovivOrientedPointSource
{
public:
    explicit MasterRootSource(AnimationAsset* asset) : asset_(asset) {}
    void pointAt(s64 frame, u32 flags, RovivOrientedPoint* out) override;

private:
    AnimationAsset* asset_;
};

// The asset's poses, or the rest pose while they are missing or do not fit the skeleton.
class AssetPoseSource final : public PixAnimationPoseSource
{
public:
    explicit AssetPoseSource(AnimationAsset* asset) : asset_(asset) {}
    void* queryInterface(const StringId& name, int depth) override
    {
        static const StringId self = InterfaceStringIdFromTypeInfo(typeid(PixAnimationPoseSource));
        // Answers only to its own interface name, and only at depth 0 or below; anything else gets
        // null.
        return depth <= 0 && name == self ? static_cast<PixAnimationPoseSource*>(this) : nullptr;
    }
    void setPose(s64 step, double frame, SkeletonPose* pose) override { write(step, frame, pose, false, 0.0); }
    void blendPose(s64 step, double frame, SkeletonPose* pose, double weight) override
    {
        write(step, frame, pose, true, weight);
    }
    void setFullPose(s64 step, double frame, SkeletonPose* pose) override;
    u32 numFrames() override;
    bool usesCallerFrame() override { return true; }

private:
    void write(s64 step, double frame, SkeletonPose* pose, bool blend, double weight);

    AnimationAsset* asset_;
    // Scratch arrays that setFullPose lends to the caller's pose. They belong to the source, so
    // the next full pose overwrites them and a larger one may move them.
    std::vector<FastOri> tempOris_;
    std::vector<FastTriple> tempOffsets_;
};

// One node stands for one reference of a per-fid asset. counted tells whether the data was there
// when the reference was taken, and read sets it for the nodes that came earlier.
struct UserFidListNode
{
    unsigned fidId;
    bool counted;
};

class AnimationAsset final : public PoxAnimationAsset, public PiAssetLoader, public PixFidRefCounterOwner
{
public:
    AnimationAsset() : rootSource_(this), poseSource_(this)
    {
        // Entered first so that the reference counter is created inside the asset's own domain.
        AssetDomainScope domain(this);
        refs_ = NewFidRefCounter();
        refs_->setOwner(this);
    }
    ~AnimationAsset()
    {
        // The loader calls back into this object, so it has to be let go before the object goes.
        if (runMode_ == RunModeOperating)
            stopOperating();
        refs_->deleteMe();
    }

    // PixAnimationAsset
    bool hasData() override { return hasData_; }
    bool posesLoaded() override { return poses() != nullptr; }
    StringId name() override { return name_; }
    // Asking for the count also registers use with the cache. The count is 0 until a file has been
    // read and survives a purge.
    u32 numFrames() override
    {
        touch();
        return numFrames_;
    }
    u32 numNodes() override
    {
        touch();
        return numNodes_;
    }
    const AnimationStringAnnotationData* annotations(u32* count) override
    {
        *count = annotations_.count();
        // The pointer leads into the asset's own list, so it holds only until the next load that
        // reads poses. An empty list gives null.
        return annotations_.count() != 0 ? &annotations_.at(0) : nullptr;
    }
    PixRovivOrientedPointSource* masterRootSource() override
    {
        touch();
        return &rootSource_;
    }
    PixAnimationPoseSource* poseSource() override
    {
        touch();
        return &poseSource_;
    }
    void releaseForCallingFid() override
    {
        // Takes back one reference, so only one node of the fid is removed even if it holds
        // several. The break is needed because erase makes the iterator invalid. The object itself
        // stays, even after the last reference.
        const unsigned fid = FidActiveFidId();
        if (perFid_)
            for (auto it = fidNodes_.begin(); it != fidNodes_.end(); ++it)
                if (it->fidId == fid) {
                    fidNodes_.erase(it);
                    break;
                }
        refs_->release(fid);
    }
    void addRefForCallingFid() override { addRef(FidActiveFidId()); }
    void logStats() override
    {
        const std::u16string tildes(49, u'~');
        ZLOG(sLog, 4, u"%s\nLogStats: %s\n", tildes.c_str(), name_.chars());
        ZLOG(sLog, 4, u"Base Size: %d\n", static_cast<int>(baseSize()));
        if (layer_ != nullptr)
            ZLOG(sLog, 4, u"Loaded Size: %d\n", static_cast<int>(layer_->loadedSize()));
        else
            ZLOG(sLog, 4, u"Purgable Animation not loaded.\n");
        ZLOG(sLog, 4, u"%s\n", tildes.c_str());
    }
    void release() override { releaseForCallingFid(); }

    // PoxAnimationAsset
    void deleteMe() override { delete this; }
    // Setting the current mode again does nothing, so a running load is not restarted. Leaving
    // RunModeOperating gives up the loader and the loaded poses before the new mode is stored.
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeOperating)
            stopOperating();
        runMode_ = mode;
        if (mode == RunModeOperating)
            startOperating();
    }
    int runMode() override { return runMode_; }
    void setName(const StringId& name) override { name_ = name; }
    void setNext(PoxAnimationAsset* next) override { next_ = next; }
    PoxAnimationAsset* next() override { return next_; }
    void setManager(PoxAnimationAssetManager* manager) override { manager_ = manager; }
    void setAssetCache(PoAssetManager2* cache) override { cache_ = cache; }
    // The argument is the opposite of what is stored: true means shared and makes perFid() return
    // false.
    void setPerFid(bool shared) override { perFid_ = !shared; }
    bool perFid() override { return perFid_; }
    void addRef(unsigned fidId) override
    {
        refs_->addRef(fidId, StringIdNull);
        if (perFid_)
            fidNodes_.push_front(UserFidListNode{fidId, hasData_});
    }
    u32 memorySize() override { return loadedSize() + baseSize(); }
    // Longer use weighs more: 10 frames add 10 / 2 + 1 = 6 units, against 0.5 for a plain touch. A
    // per-fid asset has no cache entry, so nothing is counted for it.
    void touch(double frames) override
    {
        if (!perFid_ && entry_ != nullptr)
            entry_->addUsage(frames / 2.0 + 1.0);
    }
    void touch() override
    {
        if (!perFid_ && entry_ != nullptr)
            entry_->addUsage(0.5);
    }
    bool loaded() override { return loaded_; }
    u32 loadedSize() override { return layer_ != nullptr ? layer_->loadedSize() : 0; }
    // Counts what stays after a purge, in proportion to the frames; 0 before the first load. The
    // cache gets it as the part it cannot win back.
    u32 baseSize() override
    {
        const u64 size = static_cast<u64>(numFrames_) * AnimationBaseBytesPerFrame;
        return static_cast<u32>(size);
    }
    int refCount() override { return refs_->totalRefs(); }

    // PiAssetLoader
    void assetNotFound(PiAsset*) override
    {
        AssetDomainScope domain(this);
        ZLOG(sLog, 3, u"*** Error: Animation file not found: %s\n", name_.chars());
    }
    // Called from the loading system, so the asset's domain is entered first. The chain belongs to
    // this method and is deleted whether or not read could use it, which is possible because read
    // copies the bytes out.
    int assetLoaded(PiAsset* asset, PoTbufChain* chain) override
    {
        AssetDomainScope domain(this);
        read(asset != nullptr && asset->name() != nullptr ? asset->name() : name_.chars(), chain);
        TbufChainDelete(chain, __FILE__, __LINE__);
        return 0;
    }
    // Drops only the joint poses. hasData() stays true and the frame count, root track and cues
    // remain, so callers keep working and the pose source falls back to the rest pose until the
    // file is loaded again.
    void purgeAsset(PiAsset*) override
    {
        AssetDomainScope domain(this);
        layer_.reset();
        loaded_ = false;
    }
    int assetSize(PiAsset*) override { return static_cast<int>(loadedSize()); }
    int nonPurgableSize(PiAsset*) override { return static_cast<int>(baseSize()); }

    // PixFidRefCounterOwner
    void onNoFidRefs() override {}
    // Removes all nodes of the fid at once, unlike a release, because a terminated fid gives no
    // references back one by one.
    void onFidRefsTerminated(unsigned fidId) override { fidNodes_.remove_if([fidId](const UserFidListNode& n) { return n.fidId == fidId; }); }

    // For the pose and root sources.
    const AnimationPoseData* poses() const { return layer_ != nullptr ? layer_->poses() : nullptr; }
    u32 frames() const { return numFrames_; }
    u32 nodes() const { return numNodes_; }
    const std::vector<FastTriple>& rootPositions() const { return rootPositions_; }
    const std::vector<FastOri>& rootOris() const { return rootOris_; }

private:
    // Without a manager or a name there is nothing to load, and the asset then stays in
    // RunModeOperating without data. The same holds for a shared asset that was given no cache.
    void startOperating()
    {
        if (manager_ == nullptr || name_.isNull())
            return;
        const StringId dir = manager_->resourceDirectory();
        // Directory "anim" and name "walk" give "anim/walk"; a null directory counts as empty and
        // gives "/walk".
        const std::u16string path =
            std::u16string(dir.chars() != nullptr ? dir.chars() : u"") + u"/" + name_.chars();
        PiAsset* entry = nullptr;
        // A per-fid asset gets a loader of its own with the manager's file system and event queue.
        // Only the shared case sets entry_, which is what the touch methods test.
        if (perFid_) {
            simple_ = NewAssetSimple();
            simple_->setFileSystem(manager_->fileSystem());
            simple_->setEventQueue(manager_->eventQueue());
            entry = simple_->asset();
        } else if (cache_ != nullptr) {
            entry_ = cache_->newAsset();
            entry = entry_;
        } else {
            return;
        }
        // A negative result means the path was refused. The loader is released again, so no
        // half-prepared entry stays behind.
        if (entry->setName(path.c_str()) < 0) {
            ZLOG(sLog, 3, u"ERROR. animation name refused: %s\n", name_.chars());
            releaseLoader();
            return;
        }
        // The loader must be known before the start, since the result of the load is reported to
        // it.
        entry->setLoader(this);
        entry->start();
    }
    // Clears the poses and root track but leaves hasData_, the counts and the cues at their last
    // values. After this the root source finds no frame in range and the pose source writes the
    // rest pose.
    void stopOperating()
    {
        releaseLoader();
        layer_.reset();
        rootPositions_.clear();
        rootOris_.clear();
        loaded_ = false;
    }
    // Safe to call twice, as both pointers are cleared. For the private loader it is its asset
    // that is deleted, and the pointer to the loader is then dropped.
    void releaseLoader()
    {
        if (entry_ != nullptr) {
            entry_->deleteMe();
            entry_ = nullptr;
        }
        if (simple_ != nullptr) {
            simple_->asset()->deleteMe();
            simple_ = nullptr;
        }
    }
    void read(const WChar* path, PoTbufChain* chain)
    {
        PiTimeClock* clock = PlatformDefaultTimeClock();
        const double started = clock->time();
        ZLOG(sLog, 4, u"loading name: %s\n", path);
        std::vector<u8> bytes(TbufChainLength(chain));
        // A copy that comes up short is treated like an empty file, so the parser never sees a
        // buffer that is only partly filled.
        if (!bytes.empty() && chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size())) != bytes.size())
            bytes.clear();
        // A per-fid asset always reads its poses. A shared one leaves them out only when its
        // manager says so.
        const bool withPoses = perFid_ || manager_ == nullptr || manager_->loadPoses();
        AnimationFileContents contents;
        // The file is parsed into a local first, so a file that cannot be read leaves everything
        // from an earlier load as it was.
        if (!AnimationFileRead(bytes.data(), bytes.size(), path, withPoses, &contents))
            return;
        version_ = contents.version;
        loaded_ = true;
        hasData_ = true;
        numFrames_ = contents.numFrames;
        numNodes_ = contents.numNodes;
        rootPositions_ = std::move(contents.masterRootPositions);
        rootOris_ = std::move(contents.masterRootOris);
        layer_.reset();
        // Without poses the asset still counts as loaded, but posesLoaded() stays false and the
        // cues of an earlier load are kept.
        if (contents.posesRead) {
            layer_ = std::make_unique<LoadedAnimationAsset1>(this, std::move(contents.poses));
            // The room equals the number of cues, so none is dropped. Cues of the same frame end
            // up in reverse order of the file, because add puts a new one before its equals.
            annotations_.allocate(static_cast<u32>(contents.annotations.size()));
            for (const AnimationStringAnnotationData& a : contents.annotations)
                annotations_.add(a);
        }
        for (UserFidListNode& n : fidNodes_)
            n.counted = true;
        logStats();
        ZLOG(sLog, 4, u"took %6.2lf milliseconds to finish loading name: %s\n", (clock->time() - started) * 1000.0, path);
    }

    // A new asset is frozen and does nothing until the mode is changed.
    int runMode_ = RunModeFrozen;
    StringId name_ = GetStringId(u"AnimationRunModeFrozen");
    PoxAnimationAsset* next_ = nullptr;
    PoxAnimationAssetManager* manager_ = nullptr;
    PoAssetManager2* cache_ = nullptr;
    bool perFid_ = false;
    PoxFidRefCounter* refs_ = nullptr;
    std::list<UserFidListNode> fidNodes_;
    PiAsset2* entry_ = nullptr;
    PoAssetSimple* simple_ = nullptr;
    u32 version_ = 0;
    bool loaded_ = false;
    bool hasData_ = false;
    std::unique_ptr<LoadedAnimationAsset1> layer_;
    u32 numFrames_ = 0;
    u32 numNodes_ = 0;
    AnimationAnnotations annotations_;
    std::vector<FastTriple> rootPositions_;
    std::vector<FastOri> rootOris_;
    // Held by value, so the pointers handed out by masterRootSource() and poseSource() end with
    // the asset.
    MasterRootSource rootSource_;
    AssetPoseSource poseSource_;
};

void MasterRootSource::pointAt(s64 frame, u32 flags, RovivOrientedPoint* out)
{
    asset_->touch();
    out->valid = false;
    out->flags = flags;
    // Both tracks must contain the frame: with 10 positions and 10 orientations, 0 to 9 pass.
    // Outside that, and before loading, position and orientation in out stay as the caller had
    // them.
    if (frame < 0 || frame >= static_cast<s64>(asset_->rootPositions().size()) ||
        frame >= static_cast<s64>(asset_->rootOris().size()))
        return;
    const size_t k = static_cast<size_t>(frame);
    // The position is written only when it is asked for without its change flag; the orientation
    // below follows the same rule with its own two flags.
    if ((flags & RovivPointPosition) != 0 && (flags & RovivPointPositionChange) == 0) {
        const FastTriple& p = asset_->rootPositions()[k];
        out->position = Triple(p.x, p.y, p.z);
    }
    if ((flags & RovivPointOrientation) != 0 && (flags & RovivPointOrientationChange) == 0)
        out->orientation = asset_->rootOris()[k];
}

void AssetPoseSource::write(s64 step, double frame, SkeletonPose* pose, bool blend, double weight)
{
    PixSkeletonAnimationParams* description = pose->description;
    asset_->touch(description != nullptr ? static_cast<double>(description->value()) : 0.0);
    const AnimationPoseData* data = asset_->poses();
    // Compared only once data has arrived, since the node count is 0 before that. On a mismatch
    // the data is set aside for the rest pose, because its joints would not line up with the
    // skeleton's.
    if (asset_->hasData() && pose->numJoints != asset_->nodes()) {
        data = nullptr;
        // Logs only on every 128th step, such as 0, 128 and 256, so a lasting mismatch does not
        // flood the log.
        if ((step & 0x7F) == 0)
            ZLOG(sLog, 3, u"Doid %llu has incorrect number of joints in animation asset: %s. Expected:%u Got:%u\n",
                 static_cast<unsigned long long>(pose->doid), asset_->name().chars(), pose->numJoints, asset_->nodes());
    }
    if (data != nullptr) {
        if (blend)
            AnimationPoseBlend(*data, frame, pose, weight);
        else
            AnimationPoseSet(*data, frame, pose);
        return;
    }
    // The rest pose: identity orientations, the templates' offsets, the root joint's offset.
    const u32* mask = description != nullptr ? description->jointMask() : nullptr;
    u32 count = 0;
    const SkeletonJointTemplate* templates = description != nullptr ? description->joints(&count) : nullptr;
    // A template list shorter than the pose is not used at all, as the loop below would read past
    // its end. The orientations are still reset, but the offsets keep their values.
    if (count < pose->numJoints)
        templates = nullptr;
    if (InMask(mask, 0) && templates != nullptr && pose->numJoints > 0) {
        Triple root = templates[0].localPosition;
        // Mixes the old and the rest position by weight: from 4 towards 8 with weight 0.25 gives 4
        // * 0.75 + 8 * 0.25 = 5. Weight 0 keeps the old one, weight 1 gives the rest position.
        if (blend) {
            Triple mixed = pose->rootJointPosition;
            mixed.scale(1.0 - weight);
            mixed.addScaled(root, weight);
            root = mixed;
        }
        pose->rootJointPosition = root;
    }
    const bool offsets = pose->hasJointPositions && pose->jointPositions != nullptr && templates != nullptr;
    // A pose without an orientation array skips the loop altogether, so its joint offsets are not
    // written either.
    for (u32 j = 0; j < pose->numJoints && pose->jointOrientations != nullptr; ++j) {
        // Joints outside the mask keep what another animation may have written to them.
        if (!InMask(mask, j))
            continue;
        const FastOri& identity = FastOri::identity();
        if (blend) {
            FastOri mixed;
            mixed.lerp(pose->jointOrientations[j], identity, weight);
            pose->jointOrientations[j] = mixed;
        } else {
            pose->jointOrientations[j] = identity;
        }
        if (!offsets)
            continue;
        Triple offset = templates[j].localPosition;
        if (blend) {
            const FastTriple& had = pose->jointPositions[j];
            Triple mixed(had.x, had.y, had.z);
            mixed.scale(1.0 - weight);
            mixed.addScaled(offset, weight);
            offset = mixed;
        }
        pose->jointPositions[j] =
            FastTriple(static_cast<float>(offset.x()), static_cast<float>(offset.y()), static_cast<float>(offset.z()));
    }
}

void AssetPoseSource::setFullPose(s64 step, double frame, SkeletonPose* pose)
{
    PixSkeletonAnimationParams* description = pose->description;
    // With no joints or no description the pose gets null arrays, so it cannot go on pointing at
    // the scratch data of an earlier call.
    if (pose->numJoints == 0 || description == nullptr) {
        pose->jointOrientations = nullptr;
        pose->jointPositions = nullptr;
        return;
    }
    // Both arrays grow together and never shrink, so testing the size of one is enough.
    if (tempOris_.size() < pose->numJoints) {
        tempOris_.resize(pose->numJoints);
        tempOffsets_.resize(pose->numJoints);
    }
    pose->jointOrientations = tempOris_.data();
    pose->jointPositions = tempOffsets_.data();
    // The mask is lifted for this one call so that every joint is written; a joint left out would
    // show what an earlier pose left in the scratch arrays. The description belongs to the caller,
    // so its mask must be put back afterwards.
    const u32* previous = description->setJointMask(nullptr);
    setPose(step, frame, pose);
    description->setJointMask(previous);
}

u32 AssetPoseSource::numFrames()
{
    asset_->touch();
    const AnimationPoseData* data = asset_->poses();
    // The rest pose counts as a single frame, so a caller never gets 0 here for want of poses. The
    // asset's own numFrames() can differ: it keeps the file's count after a purge.
    return data != nullptr ? data->frameCount : 1;
}

} // namespace

// The caller owns the result and frees it with deleteMe; release() only gives back a reference.
PoxAnimationAsset* NewAnimationAsset()
{
    return new AnimationAsset();
}
