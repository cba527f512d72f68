/*
 * Evaluates an animated joint hierarchy step by step and places its joints in skeleton space and
 * in world space. A skeleton is built from a template array, passed in directly or read from the
 * provider's asset, and gives no pose until then. A world pose is derived from the skeleton pose,
 * which runs the animator on the shared pose_ and chains joints to their parents. Both results are
 * kept with their step and reused when the same nonzero step is asked for again. The SkeletonPose
 * functions at the end place a single joint by walking up its parents instead.
 */
#include "Skel/Skeleton.h"

#include "Som/PixSkeletonAssetQuery.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/InterfaceStringId.h"

#include <cstring>

namespace {

constexpr double AnimatorTimeLimit = 2147483647.0;
constexpr int ParamCount = 4;

// A count of 0 still allocates one element, so a skeleton without joints goes through the same
// building and freeing as any other.
template <class T>
T* newArray(const char* typeName, u32 n)
{
    return ZAMTA_NEW_TAG(typeName, SystemNew, false) T[n > 0 ? n : 1];
}

// Owns the arrays it allocates. The provider, animator, listener and joint mask are borrowed: they
// are never freed here and must stay valid while they are set.
class Skeleton final : public PixSkeleton, public PixSkeletonPoseSource, public PixSkeletonAnimationParams
{
public:
    ~Skeleton() { reset(); }

    // PixSkeleton
    void release() override { delete this; }

    void setAssetProvider(PixSkeletonAssetProvider* provider) override
    {
        // With the joints dropped, the next ensureBuilt reads the new provider's asset; with
        // built_ still set it would return early and keep the old joints.
        if (built_)
            reset();
        provider_ = provider;
    }

    void setJoints(const SkeletonJointTemplate* templates, u32 n) override
    {
        // This frees templates_ before the copy below, so the argument must not be the array that
        // joints() returns.
        reset();
        templates_ = newArray<SkeletonJointTemplate>("SkeletonJointTemplate[numJoints]", n);
        if (n)
            std::memcpy(templates_, templates, sizeof(SkeletonJointTemplate) * n);
        count_ = n;
        built_ = true;
        pose_.numJoints = n;
        // Gives whoever holds the pose a way to the templates, blend hints and joint mask;
        // jointModelPosOri finds its parent indexes through it.
        pose_.description = this;
        pose_.jointOrientations = newArray<FastOri>("FastOri[ numJoints ]", n);
        pose_.jointPositions = newArray<FastTriple>("FastTriple[ numJoints ]", n);
        blendHints_ = newArray<u64>("SubSkeletonBlendHint[ numJoints ]", n);
        std::memset(blendHints_, 0, sizeof(u64) * (n > 0 ? n : 1));
        skeletonPositions_ = newArray<Triple>("Pos[ numJoints ]", n);
        skeletonOrientations_ = newArray<FastOri>("Ori[ numJoints ]", n);
        worldPositions_ = newArray<Triple>("CartesianPos[ numJoints ]", n);
        worldOrientations_ = newArray<FastOri>("CartesianOri[ numJoints ]", n);
        restPositions_ = newArray<Triple>("Pos[ numJoints ]", n);
        for (u32 i = 0; i < n; ++i) {
            // Seeds the joint positions, so that an animator that turns hasJointPositions on but
            // writes only some joints leaves the others at their template offsets. resetPose does
            // not refill them.
            const Triple& p = templates_[i].localPosition;
            pose_.jointPositions[i] = FastTriple(static_cast<float>(p.x()), static_cast<float>(p.y()),
                                                 static_cast<float>(p.z()));
        }
        // Needs count_, templates_ and the orientation array in place, since it reads the root's
        // offset and writes an identity for each joint.
        resetPose();
        for (u32 i = 0; i < n; ++i) {
            restPositions_[i] = templates_[i].localPosition;
            const s32 parent = parentOf(i);
            if (parent >= 0)
                restPositions_[i].add(restPositions_[parent]);
        }
        // The results point straight at the working arrays. Evaluating another step overwrites
        // them in place and reset frees them, so a caller that wants to keep a pose must copy it.
        skeletonResult_ = {0, n, templates_, skeletonPositions_, skeletonOrientations_};
        worldResult_ = {0, n, templates_, worldPositions_, worldOrientations_};
    }

    const SkeletonJointTemplate* joints(u32* count) override
    {
        *count = count_;
        return templates_;
    }

    void setLocalPos(int joint, const Triple& position) override
    {
        if (joint < 0 || static_cast<u32>(joint) >= count_)
            return;
        // The override array is made on first use and starts as a copy of the template offsets, so
        // joints that were not overridden keep theirs.
        if (!localPositions_) {
            localPositions_ = newArray<Triple>("LocalPos[ numJoints_ ]", count_);
            for (u32 i = 0; i < count_; ++i)
                localPositions_[i] = templates_[i].localPosition;
        }
        localPositions_[joint] = position;
    }

    void setAnimator(PixSkeletonAnimator* animator, u32 value) override
    {
        // Cached poses came from the old animator and would otherwise still be returned for their
        // step.
        if (animator != animator_)
            clearCachedSteps();
        animator_ = animator;
        animatorValue_ = value;
    }

    void setAnimatorValue(u32 value) override { animatorValue_ = value; }

    void setValue(u32 value) override
    {
        if (value != value_)
            clearCachedSteps();
        value_ = value;
    }

    PixSkeletonPoseSource* poseSource() override { return this; }

    bool ensureBuilt() override
    {
        if (built_)
            return true;
        PixSkeletonAssetQuery* asset = provider_ ? provider_->skeletonAsset() : nullptr;
        if (!asset)
            return false;
        const u32 n = asset->jointCount();
        SkeletonJointTemplate* templates = newArray<SkeletonJointTemplate>("SkeletonJointTemplate[numJoints]", n);
        for (u32 i = 0; i < n; ++i) {
            const WChar* name = nullptr;
            int parent = -1;
            asset->joint(static_cast<int>(i), &templates[i].localPosition, &parent, &name);
            templates[i].parent = parent;
            SnprintfU(templates[i].name, SkeletonJointNameCapacity, u"%s", name ? name : u"");
        }
        // setJoints makes its own copy, so the temporary array is still ours to free.
        setJoints(templates, n);
        delete[] templates;
        return true;
    }

    int jointIndexByName(const WChar* name) override
    {
        for (u32 i = 0; name && i < count_; ++i)
            if (WcsicmpU(templates_[i].name, name) == 0)
                return static_cast<int>(i);
        return -1;
    }

    PixSkeletonAnimationParams* animationParams() override { return this; }
    void setPoseListener(PixSkeletonPoseListener* listener) override { listener_ = listener; }

    // PixSkeletonPoseSource
    const SkeletonPoseResult* worldPoseAtStep(s64 step) override
    {
        if (!built_)
            return nullptr;
        // Step 0 never matches the cache: it doubles as the cleared value of the step fields, and
        // asking for it evaluates afresh.
        if (step != 0 && haveWorld_ && worldResult_.step == step)
            return &worldResult_;
        // Not null here, because built_ was checked above. The call may run the animator, so
        // pose_.orientation and pose_.position must be read after it.
        const SkeletonPoseResult* local = skeletonPoseAtStep(step);
        for (u32 i = 0; i < count_; ++i) {
            // Turn first, then move: adding the object's position before the turn would swing the
            // joint around the world origin.
            FastOri::apply(local->positions[i], pose_.orientation, &worldPositions_[i]);
            worldPositions_[i].add(pose_.position);
            FastOri::apply(local->orientations[i], pose_.orientation, &worldOrientations_[i]);
        }
        worldResult_.step = step;
        haveWorld_ = true;
        return &worldResult_;
    }

    const SkeletonPoseResult* lastWorldPose() override { return haveWorld_ ? &worldResult_ : nullptr; }

    const SkeletonPoseResult* skeletonPoseAtStep(s64 step) override
    {
        if (!built_)
            return nullptr;
        if (step != 0 && haveSkeleton_ && skeletonResult_.step == step)
            return &skeletonResult_;
        evaluate(step);
        if (count_ > 0) {
            // The root has no parent to chain to, so its placement is copied from the pose.
            // Without joint positions the separate rootJointPosition is used.
            skeletonPositions_[0] = pose_.hasJointPositions ? toTriple(pose_.jointPositions[0]) : pose_.rootJointPosition;
            skeletonOrientations_[0] = pose_.jointOrientations[0];
        }
        // Ascending order matters: parentOf only returns an index below i, so the parent's entries
        // are already those of this step when a child reads them.
        for (u32 i = 1; i < count_; ++i) {
            const Triple local = pose_.hasJointPositions ? toTriple(pose_.jointPositions[i])
                                 : localPositions_      ? localPositions_[i]
                                                        : templates_[i].localPosition;
            const s32 p = parentOf(i);
            // A joint without a usable parent is placed like a root, its local values taken as
            // skeleton space.
            if (p < 0) {
                skeletonPositions_[i] = local;
                skeletonOrientations_[i] = pose_.jointOrientations[i];
                continue;
            }
            // The offset is turned by the parent's accumulated orientation, then moved to the
            // parent. With the parent at (1, 0, 0) and unturned, an offset of (0, 2, 0) ends at
            // (1, 2, 0).
            FastOri::apply(local, skeletonOrientations_[p], &skeletonPositions_[i]);
            skeletonPositions_[i].add(skeletonPositions_[p]);
            FastOri::apply(pose_.jointOrientations[i], skeletonOrientations_[p], &skeletonOrientations_[i]);
        }
        skeletonResult_.step = step;
        haveSkeleton_ = true;
        // Called only for a fresh evaluation, not for a cached step, and after the result and its
        // step are complete.
        if (listener_)
            listener_->poseEvaluated(step, &skeletonResult_);
        return &skeletonResult_;
    }

    const SkeletonPoseResult* lastSkeletonPose() override { return haveSkeleton_ ? &skeletonResult_ : nullptr; }

    // PixSkeletonAnimationParams
    void* queryInterface(StringId name, int index) override
    {
        if (index > 0)
            return nullptr;
        static const StringId params = InterfaceStringIdFromTypeInfo(typeid(PixSkeletonAnimationParams));
        static const StringId poses = InterfaceStringIdFromTypeInfo(typeid(PixSkeletonPoseSource));
        // With several base classes each interface has its own address inside the object, so the
        // cast must come before the conversion to void*; returning plain this could give the wrong
        // one.
        if (name == params)
            return static_cast<PixSkeletonAnimationParams*>(this);
        if (name == poses)
            return static_cast<PixSkeletonPoseSource*>(this);
        return nullptr;
    }

    u32 animatorValue() override { return animatorValue_; }
    u32 value() override { return value_; }

    void setParam(int index, u32 value) override
    {
        if (index >= 0 && index < ParamCount)
            params_[index] = value;
    }

    u32 param(int index) override { return index >= 0 && index < ParamCount ? params_[index] : 0; }

    void setBlendHints(const u32* jointMask, u64 hint) override
    {
        // The mask needs a word for each 32 joints begun: 40 joints take two words, and joint 33
        // is bit 1 of word 1.
        for (u32 i = 0; blendHints_ && i < count_; ++i)
            if (jointMask[i / 32] & (1u << (i % 32)))
                blendHints_[i] = hint;
    }

    const u64* blendHint(int joint) override
    {
        return joint >= 0 && static_cast<u32>(joint) < count_ ? &blendHints_[joint] : nullptr;
    }

    const u32* jointMask() override { return jointMask_; }

    const u32* setJointMask(const u32* mask) override
    {
        const u32* previous = jointMask_;
        // Only the pointer is kept, so later changes to the caller's words show through
        // jointMask().
        jointMask_ = mask;
        return previous;
    }

private:
    static Triple toTriple(const FastTriple& t) { return Triple(t.x, t.y, t.z); }

    // The parent of joint i when it comes before it; -1 otherwise (a root, or a parent out of order).
    s32 parentOf(u32 i) const
    {
        const s32 p = templates_[i].parent;
        return p >= 0 && static_cast<u32>(p) < i ? p : -1;
    }

    void resetPose()
    {
        pose_.position = Triple(0, 0, 0);
        pose_.orientation.setIdentity();
        pose_.hasJointPositions = false;
        pose_.rootJointPosition = count_ > 0 ? templates_[0].localPosition : Triple(0, 0, 0);
        for (u32 i = 0; i < count_; ++i)
            pose_.jointOrientations[i].setIdentity();
    }

    void evaluate(s64 step)
    {
        if (step != 0 && step == lastStep_)
            return;
        // pose_ is not reset before the animator runs, so whatever it leaves unwritten carries
        // over from the last evaluation. Without an animator the pose goes back to the templates'
        // rest pose.
        if (animator_)
            animator_->animatePose(step, AnimatorTimeLimit, &pose_);
        else
            resetPose();
        lastStep_ = step;
    }

    void clearCachedSteps()
    {
        // Zeroing lastStep_ makes evaluate run the animator again even for the step it did last;
        // the flags make the last-pose getters return null until then.
        lastStep_ = 0;
        haveSkeleton_ = haveWorld_ = false;
        skeletonResult_.step = worldResult_.step = 0;
    }

    // Leaves the skeleton unbuilt but keeps the provider, animator, listener, parameters and joint
    // mask, so it can be built again. Pointers are nulled after freeing because setJoints and the
    // destructor call this on a skeleton that may already be empty.
    void reset()
    {
        delete[] templates_;
        delete[] pose_.jointOrientations;
        delete[] pose_.jointPositions;
        delete[] blendHints_;
        delete[] skeletonPositions_;
        delete[] skeletonOrientations_;
        delete[] worldPositions_;
        delete[] worldOrientations_;
        delete[] restPositions_;
        delete[] localPositions_;
        templates_ = nullptr;
        pose_ = SkeletonPose{};
        blendHints_ = nullptr;
        skeletonPositions_ = worldPositions_ = restPositions_ = localPositions_ = nullptr;
        skeletonOrientations_ = worldOrientations_ = nullptr;
        count_ = 0;
        built_ = false;
        skeletonResult_ = worldResult_ = SkeletonPoseResult{};
        clearCachedSteps();
    }

    SkeletonJointTemplate* templates_ = nullptr;
    u32 count_ = 0;
    bool built_ = false;
    PixSkeletonAssetProvider* provider_ = nullptr;
    PixSkeletonAnimator* animator_ = nullptr;
    PixSkeletonPoseListener* listener_ = nullptr;
    u32 animatorValue_ = 0;
    SkeletonPose pose_{};
    const u32* jointMask_ = nullptr;
    u64* blendHints_ = nullptr;
    u32 params_[ParamCount] = {};
    u32 value_ = 0;
    SkeletonPoseResult skeletonResult_{};
    SkeletonPoseResult worldResult_{};
    bool haveSkeleton_ = false;
    bool haveWorld_ = false;
    Triple* skeletonPositions_ = nullptr;
    FastOri* skeletonOrientations_ = nullptr;
    Triple* worldPositions_ = nullptr;
    FastOri* worldOrientations_ = nullptr;
    Triple* restPositions_ = nullptr;
    Triple* localPositions_ = nullptr;
    s64 lastStep_ = 0;
};

}  // namespace

void SkeletonPose::jointModelPosOri(int joint, Triple* position, FastOri* orientation) const
{
    *position = Triple(0, 0, 0);
    orientation->setIdentity();
    u32 count = 0;
    const SkeletonJointTemplate* templates = description ? description->joints(&count) : nullptr;
    // The walk below indexes templates with anything under numJoints, so the description must have
    // at least that many.
    if (templates == nullptr || count < numJoints || jointOrientations == nullptr || joint < 0 ||
        static_cast<u32>(joint) >= numJoints)
        return;
    // The joint itself, then its parents: at most one visit per joint, whatever the parent indexes say.
    *position = templates[joint].localPosition;
    *orientation = jointOrientations[joint];
    s32 j = joint;
    // In a three-joint chain, joint 2 moves to joint 1 with visits at 1 and to joint 0 with visits
    // at 2, then stops at the root.
    for (u32 visits = 1; j != 0 && visits < numJoints; ++visits) {
        j = templates[j].parent;
        if (j < 0 || static_cast<u32>(j) >= numJoints)
            break;
        // The position gathered so far is relative to joint j, so it is turned by j's orientation
        // before j's own offset is added.
        FastOri::apply(*position, jointOrientations[j], position);
        position->add(templates[j].localPosition);
        orientation->postApply(jointOrientations[j]);
    }
    position->add(rootJointPosition);
}

void SkeletonPose::jointWorldPosOri(int joint, Triple* position, FastOri* orientation) const
{
    // When this falls back to the origin and identity, the steps below turn that into the object's
    // own placement.
    jointModelPosOri(joint, position, orientation);
    FastOri::apply(*position, this->orientation, position);
    position->add(this->position);
    orientation->postApply(this->orientation);
}

// The caller owns the result and ends it with release(); the interface's destructor is protected,
// so it cannot be deleted directly.
PixSkeleton* NewSkeleton()
{
    return ZAMTA_NEW(Skeleton);
}
