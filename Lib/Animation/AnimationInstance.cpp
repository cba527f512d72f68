/*
 * Plays a set of animation members at the frame a user object picks for each step, and places
 * their root motion in the world by way of one reference member. The pose and root sources handed
 * out hold just the instance and a member index, and call back into it. A query first brings the
 * member up to date with its asset, then takes the user's frame, clamps it and forwards to the
 * asset's or the caller's source. Root points go through an anchor, the world place of the
 * animation's origin. Without a user, poses stay unwritten and root points come back with no
 * flags.
 */
#include "Animation/AnimationInstance.h"

#include "Animation/PixAnimationAsset.h"
#include "Animation/PixAnimationPoseSource.h"
#include "LogApi/Log.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/PixRovivPosOriContextSource.h"
#include "Zamta/InterfaceStringId.h"

#include <memory>
#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"Animation");

// The flags a root motion answer may carry; other requested bits are dropped before the answer is
// built.
constexpr u32 kRequestMask = RovivPointPosition | RovivPointPositionChange | RovivPointOrientation |
                             RovivPointOrientationChange;

class AnimationInstance;

// A member's pose at the frame the instance's user picks.
class AnimationMemberPoseSource final : public PixAnimationPoseSource
{
public:
    // Both pointers back into the instance are plain, so a source must not be used after its
    // instance is deleted.
    AnimationMemberPoseSource(AnimationInstance* instance, int member) : instance_(instance), member_(member) {}
    // Also answers the member's position and orientation context.
    void* queryInterface(const StringId& name, int depth) override;
    // The caller's frame is ignored here and in the two methods below, which is why
    // usesCallerFrame says false and numFrames reports a single frame.
    void setPose(s64 step, double, SkeletonPose* pose) override;
    void blendPose(s64 step, double, SkeletonPose* pose, double weight) override;
    void setFullPose(s64 step, double, SkeletonPose* pose) override;
    u32 numFrames() override { return 1; }
    bool usesCallerFrame() override { return false; }

private:
    AnimationInstance* instance_;
    int member_;
};

// A member's root motion; as a context it gives the origin unturned, no motion of its own.
class AnimationMemberPosOriSource final : public PixRovivOrientedPointSource, public PixRovivPosOriContextSource
{
public:
    AnimationMemberPosOriSource(AnimationInstance* instance, int member) : instance_(instance), member_(member) {}
    void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) override;
    void* queryInterface(const StringId& name, s32 index) override
    {
        static const StringId self = InterfaceStringIdFromTypeInfo(typeid(PixRovivPosOriContextSource));
        // The cast matters: with two base classes the context part can sit at another address than
        // the object, and a void pointer carries no type to correct it later.
        return index <= 0 && name == self ? static_cast<PixRovivPosOriContextSource*>(this) : nullptr;
    }
    void positionAt(Triple* out, s64) override { *out = Triple{0.0, 0.0, 0.0}; }
    void orientationAt(FastOri* out, s64) override { *out = FastOri::identity(); }
    s32 motionKindAt(s64) override { return 0; }
    bool flagAt(s64) override { return false; }

private:
    AnimationInstance* instance_;
    int member_;
};

// What one member plays: either an asset, which fills the fields below once its data are there, or
// sources set by the caller.
struct AnimationMemberData
{
    // Set once the asset's data were taken over, or at once when a pose source is given without an
    // asset. Until then the member's sources are not handed out.
    bool ready = false;
    // Held until it is replaced or the instance is destroyed, then released; the two source
    // pointers below are borrowed and are not released here.
    PixAnimationAsset* asset = nullptr;
    PixAnimationPoseSource* poseSource = nullptr;
    PixRovivOrientedPointSource* rootSource = nullptr;
    std::unique_ptr<AnimationMemberPosOriSource> positionSource;
    std::unique_ptr<AnimationMemberPoseSource> memberPoseSource;
    u32 numFrames = 0;
    u32 numNodes = 0;
};

// The world place of the animation's own origin: a root position is turned by the orientation,
// then moved by the position.
struct Anchor
{
    Triple position{0.0, 0.0, 0.0};
    FastOri orientation = FastOri::identity();
};

class AnimationInstance final : public PixAnimationInstance
{
public:
    ~AnimationInstance()
    {
        for (int i = 0; i < count_; ++i)
            if (members_[i].asset != nullptr)
                members_[i].asset->releaseForCallingFid();
    }

    // The object deletes itself, so it has to come from new, as NewAnimationInstance makes it.
    void deleteMe() override { delete this; }
    void setUser(PiAnimationInstanceUser* user) override { user_ = user; }
    int addMember() override
    {
        if (count_ >= AnimationInstanceMembersMax) {
            ZLOG(sLog, 3, u"ERROR. an animation instance has room for %d members\n", AnimationInstanceMembersMax);
            return -1;
        }
        // Members are not removed and the array does not move, so the index given to the two
        // sources stays right for the life of the instance. Changing the animation keeps the same
        // source objects.
        AnimationMemberData& m = members_[count_];
        m.positionSource = std::make_unique<AnimationMemberPosOriSource>(this, count_);
        m.memberPoseSource = std::make_unique<AnimationMemberPoseSource>(this, count_);
        return count_++;
    }
    // True says only that the member exists: a null name or manager leaves it without an asset,
    // and an asset may still be without data.
    bool setMemberAnimation(int member, PixAnimationAssetManager* manager, const WChar* name) override
    {
        if (!valid(member))
            return false;
        AnimationMemberData& m = members_[member];
        PixAnimationAsset* previous = m.asset;
        // The new asset is fetched before the old one is released, so setting the same name again
        // does not let go of the asset in between.
        m.asset = name != nullptr && manager != nullptr ? manager->animationAsset(name) : nullptr;
        if (previous != nullptr)
            previous->releaseForCallingFid();
        // Everything taken from the old asset is dropped before update, which fills the fields
        // again only for an asset that has data.
        m.ready = false;
        m.poseSource = nullptr;
        m.rootSource = nullptr;
        m.numFrames = 0;
        m.numNodes = 0;
        update(member);
        return true;
    }
    bool setMemberRootSource(int member, PixRovivOrientedPointSource* source) override
    {
        if (!valid(member))
            return false;
        members_[member].rootSource = source;
        return true;
    }
    bool setMemberPoseSource(int member, u32 numFrames, u32 numNodes, PixAnimationPoseSource* source) override
    {
        if (!valid(member))
            return false;
        AnimationMemberData& m = members_[member];
        m.poseSource = source;
        m.numFrames = numFrames;
        m.numNodes = numNodes;
        // With an asset the member waits for the asset's data instead, and the next update
        // replaces the pose source given here.
        if (m.asset == nullptr)
            m.ready = true;
        return true;
    }
    PixRovivOrientedPointSource* memberPosOriSource(int member) override
    {
        if (!valid(member))
            return nullptr;
        update(member);
        return members_[member].ready ? members_[member].positionSource.get() : nullptr;
    }
    PixAnimationPoseSource* memberPoseSource(int member) override
    {
        if (!valid(member))
            return nullptr;
        update(member);
        return members_[member].ready ? members_[member].memberPoseSource.get() : nullptr;
    }
    // Members with a count of 0, such as those whose asset has no data yet, are skipped: counts of
    // 40, 0 and 25 give 25. With no counts at all the result is AnimationInstanceNoFrames.
    u32 minNumFrames() override
    {
        u32 least = AnimationInstanceNoFrames;
        for (int i = 0; i < count_; ++i) {
            update(i);
            if (members_[i].numFrames != 0 && members_[i].numFrames < least)
                least = members_[i].numFrames;
        }
        return least;
    }
    u32 memberNumNodes(int member) override
    {
        if (!valid(member))
            return 0;
        update(member);
        return members_[member].numNodes;
    }

    // The member's frame for the step: the user's, clamped to the member's last frame. False
    // (logged) for a negative frame or without a user.
    bool frameOf(int member, s64 step, double* frame)
    {
        if (user_ == nullptr)
            return false;
        update(member);
        double f = user_->currentFrame(this, step);
        // Written as a negated comparison so that a NaN is refused too.
        if (!(f >= 0.0)) {
            ZLOG(sLog, 3, u"ERROR. animation instance frame %f refused\n", f);
            return false;
        }
        const u32 frames = members_[member].numFrames;
        // With 30 frames a frame of 31.5 becomes 29. A count of 0 means the length is unknown and
        // the frame passes unclamped; the test also keeps the limit from being -1.
        if (frames > 0 && f > frames - 1.0)
            f = frames - 1.0;
        *frame = f;
        return true;
    }
    PixAnimationPoseSource* posesOf(int member)
    {
        update(member);
        return members_[member].poseSource;
    }
    void rootMotion(int member, s64 step, u32 flags, RovivOrientedPoint* out);
    PixRovivPosOriContextSource* contextOf(int member) { return members_[member].positionSource.get(); }

private:
    bool valid(int member) const
    {
        if (member >= 0 && member < count_)
            return true;
        ZLOG(sLog, 3, u"ERROR. animation instance member %d refused: %d added\n", member, count_);
        return false;
    }
    // Called at the start of the queries, since an asset's data may arrive at any time after it
    // was set. Expects a valid index.
    void update(int member)
    {
        AnimationMemberData& m = members_[member];
        if (m.asset == nullptr)
            return;
        // Root source and counts are taken once, so a root source set by the caller after this
        // point stays in use.
        if (!m.ready && m.asset->hasData()) {
            m.rootSource = m.asset->masterRootSource();
            m.numFrames = m.asset->numFrames();
            m.numNodes = m.asset->numNodes();
            m.ready = true;
        }
        // Asked for on every update rather than kept, so the member follows whatever the asset
        // currently offers, including nothing.
        m.poseSource = m.asset->poseSource();
    }
    // The master root of the member at a whole frame.
    void masterRoot(int member, s64 frame, Triple* position, FastOri* orientation)
    {
        // The root source is indexed by animation frame, which goes in where a step is otherwise
        // passed. The caller must have checked that the source is not null.
        RovivOrientedPoint point;
        members_[member].rootSource->pointAt(frame, RovivPointPosition | RovivPointOrientation, &point);
        *position = point.position;
        *orientation = point.orientation;
    }
    // Where the animation stands in the world at the step; false when it cannot be placed.
    bool anchor(s64 step, Anchor* out, PixRovivOrientedPointSource** reference, int* referenceIndex)
    {
        *reference = nullptr;
        // The user must not be null here. Reference and index are written before any failure
        // return, because rootMotion uses both even when the anchor cannot be found.
        const int ref = user_->referenceMember(this, step, reference);
        *referenceIndex = ref;
        if (*reference == nullptr || ref < 0 || ref >= count_)
            return false;
        AnimationMemberData& m = members_[ref];
        double frame = 0.0;
        if (!frameOf(ref, step, &frame) || (m.asset != nullptr && !m.ready))
            return false;
        RovivOrientedPoint world;
        (*reference)->pointAt(step, RovivPointPosition | RovivPointOrientation, &world);
        // Without a root track the reference's root is taken to stay at the animation's origin, so
        // its world point is the anchor itself.
        if (m.rootSource == nullptr) {
            out->position = world.position;
            out->orientation = world.orientation;
            return true;
        }
        Triple rp;
        FastOri ro;
        masterRoot(ref, static_cast<s64>(frame), &rp, &ro);
        FastOri inverse;
        FastOri::invert(ro, &inverse);
        // Solves for the anchor that carries the reference's root onto its world point. Unturned,
        // a root at (3, 0, 0) with a world point of (10, 0, 0) gives an anchor at (7, 0, 0);
        // another member whose root is at (5, 0, 0) then stands at (12, 0, 0).
        FastOri::apply(inverse, world.orientation, &out->orientation);
        Triple back(-rp.x(), -rp.y(), -rp.z());
        FastOri::apply(back, out->orientation, &back);
        out->position = world.position;
        out->position.addScaled(back, 1.0);
        return true;
    }

    PiAnimationInstanceUser* user_ = nullptr;
    s16 count_ = 0;
    AnimationMemberData members_[AnimationInstanceMembersMax];
};

void AnimationInstance::rootMotion(int member, s64 step, u32 flags, RovivOrientedPoint* out)
{
    *out = RovivOrientedPoint{};
    // Set before the frame is asked for; a refused frame clears the flags again, which tells the
    // caller that nothing was filled in.
    out->flags = flags & kRequestMask;
    double frame = 0.0;
    if (user_ == nullptr || !frameOf(member, step, &frame)) {
        out->flags = 0;
        return;
    }
    if (out->flags == 0)
        return;
    PixRovivOrientedPointSource* reference = nullptr;
    int referenceIndex = -1;
    Anchor now;
    const bool anchored = anchor(step, &now, &reference, &referenceIndex);
    if (reference == nullptr) {
        out->flags = 0;
        return;
    }
    AnimationMemberData& m = members_[member];
    const s64 f = static_cast<s64>(frame);
    // The reference member gets its motion since the previous frame, not a world place, as the
    // anchor is itself derived from this member's world point.
    if (member == referenceIndex) {
        Anchor before;
        PixRovivOrientedPointSource* previousReference = nullptr;
        int previousIndex = -1;
        // A change needs an earlier frame that was really played in the previous step; after a
        // jump or at frame 0 the difference would not be a motion.
        if (f > 0 && m.rootSource != nullptr && user_->frameWasPlayed(this, step - 1, frame - 1.0) &&
            anchor(step - 1, &before, &previousReference, &previousIndex)) {
            Triple p1, p0;
            FastOri o1, o0;
            masterRoot(member, f, &p1, &o1);
            masterRoot(member, f - 1, &p0, &o0);
            const FastOri& o = before.orientation;
            if ((out->flags & RovivPointPosition) != 0) {
                // Both roots are turned by the previous step's anchor and subtracted, so the
                // anchor's position cancels out. Roots at (2, 0, 0) and then (2.5, 0, 0) under an
                // unturned anchor give (0.5, 0, 0).
                FastOri::apply(p1, o, &p1);
                FastOri::apply(p0, o, &p0);
                out->position = p1;
                out->position.addScaled(p0, -1.0);
            }
            if ((out->flags & RovivPointOrientation) != 0) {
                FastOri a, b, inverse;
                FastOri::apply(o1, o, &a);
                FastOri::apply(o0, o, &b);
                FastOri::invert(b, &inverse);
                // The turn that, applied ahead of the previous orientation, gives the new one;
                // normalising removes the rounding gathered over the products.
                FastOri::apply(a, inverse, &out->orientation);
                out->orientation.normalize();
            }
        }
        // Otherwise no motion: the zero change and the identity turn the record already holds.
        return;
    }
    // There is a reference but no anchor, for instance while its asset has no data: the member
    // takes the reference's point as it is, with the caller's unmasked flags.
    if (!anchored) {
        reference->pointAt(step, flags, out);
        return;
    }
    if (m.rootSource == nullptr) {
        out->position = now.position;
        out->orientation = now.orientation;
    } else {
        Triple rp;
        FastOri ro;
        masterRoot(member, f, &rp, &ro);
        // The root is turned by the anchor first and moved afterwards, the reverse of the steps in
        // anchor.
        FastOri::apply(ro, now.orientation, &out->orientation);
        FastOri::apply(rp, now.orientation, &rp);
        out->position = rp;
        out->position.addScaled(now.position, 1.0);
    }
    // Only a place was worked out, so the change flags are withdrawn even if they were requested.
    out->flags &= ~static_cast<u32>(RovivPointPositionChange | RovivPointOrientationChange);
}

void* AnimationMemberPoseSource::queryInterface(const StringId& name, int depth)
{
    static const StringId self = InterfaceStringIdFromTypeInfo(typeid(PixAnimationPoseSource));
    if (depth > 0)
        return nullptr;
    if (name == self)
        return static_cast<PixAnimationPoseSource*>(this);
    // Other names go to the member's root source, so a holder of the pose source can reach the
    // position context through it.
    return instance_->contextOf(member_)->queryInterface(name, depth);
}

void AnimationMemberPoseSource::setPose(s64 step, double, SkeletonPose* pose)
{
    double frame = 0.0;
    PixAnimationPoseSource* source = instance_->posesOf(member_);
    // Without poses or a valid frame the pose is left as the caller passed it; the blend and full
    // variants below do the same.
    if (source != nullptr && instance_->frameOf(member_, step, &frame))
        source->setPose(step, frame, pose);
}

void AnimationMemberPoseSource::blendPose(s64 step, double, SkeletonPose* pose, double weight)
{
    double frame = 0.0;
    PixAnimationPoseSource* source = instance_->posesOf(member_);
    if (source != nullptr && instance_->frameOf(member_, step, &frame))
        source->blendPose(step, frame, pose, weight);
}

void AnimationMemberPoseSource::setFullPose(s64 step, double, SkeletonPose* pose)
{
    double frame = 0.0;
    PixAnimationPoseSource* source = instance_->posesOf(member_);
    if (source != nullptr && instance_->frameOf(member_, step, &frame))
        source->setFullPose(step, frame, pose);
}

void AnimationMemberPosOriSource::pointAt(s64 step, u32 flags, RovivOrientedPoint* out)
{
    instance_->rootMotion(member_, step, flags, out);
}

} // namespace

PixAnimationInstance* NewAnimationInstance()
{
    // The caller owns the result and ends it with deleteMe, which also releases the members'
    // assets.
    return new AnimationInstance();
}
