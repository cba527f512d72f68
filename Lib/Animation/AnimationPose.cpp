/*
 * Turns a frame number into joint orientations and offsets in a skeleton's pose. The free
 * functions and the methods of AnimationPoseData all lead to SampleFrame, which checks the frame
 * and splits it into two frames and a fraction. Sample then walks the joints and either overwrites
 * or blends them. The methods ignore their step argument, and sampling keeps no state between
 * calls, so the result depends on the data, the frame, the weight and the pose passed in.
 */
#include "Animation/AnimationPose.h"

#include "LogApi/Log.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"Animation");

// One bit per joint, 32 to a word: joint 37 is bit 5 of word 1. The mask must have a word for each
// joint asked about.
bool InMask(const u32* mask, u32 joint)
{
    return mask == nullptr || (mask[joint / 32] & (1u << (joint % 32))) != 0;
}

const u32* MaskOf(const SkeletonPose& pose)
{
    return pose.description != nullptr ? pose.description->jointMask() : nullptr;
}

// The description's templates, when it has one per joint of the pose.
const SkeletonJointTemplate* DefaultsOf(const SkeletonPose& pose)
{
    if (pose.description == nullptr)
        return nullptr;
    u32 count = 0;
    const SkeletonJointTemplate* templates = pose.description->joints(&count);
    // A shorter list is refused as a whole, since Sample indexes it by joint without a further
    // check.
    return count >= pose.numJoints ? templates : nullptr;
}

Triple Lerp(const FastTriple& a, const FastTriple& b, double fraction)
{
    // Widened to double before subtracting, so the difference is not rounded to float.
    return Triple(a.x + (static_cast<double>(b.x) - a.x) * fraction, a.y + (static_cast<double>(b.y) - a.y) * fraction,
                  a.z + (static_cast<double>(b.z) - a.z) * fraction);
}

Triple Mix(const Triple& from, const Triple& to, double weight)
{
    Triple out = from;
    // Scaling comes first, then the addition: from 2 towards 6 at weight 0.25 gives 1.5 + 1.5 = 3.
    out.scale(1.0 - weight);
    out.addScaled(to, weight);
    return out;
}

FastTriple ToFast(const Triple& t)
{
    return FastTriple(static_cast<float>(t.x()), static_cast<float>(t.y()), static_cast<float>(t.z()));
}

Triple ToTriple(const FastTriple& t)
{
    return Triple(t.x, t.y, t.z);
}

// Writes (blend false) or blends by weight the pose towards the blend of frames lo and next.
void Sample(const AnimationPoseData& data, u32 lo, u32 next, double fraction, SkeletonPose* pose, bool blend,
            double weight)
{
    const u32* mask = MaskOf(*pose);
    // SampleFrame checks only the size of jointOris, so the root offsets need their own range
    // check; without them the root stays as it was.
    if (InMask(mask, 0) && lo < data.rootOffsets.size() && next < data.rootOffsets.size()) {
        const Triple root = Lerp(data.rootOffsets[lo], data.rootOffsets[next], fraction);
        pose->rootJointPosition = blend ? Mix(pose->rootJointPosition, root, weight) : root;
    }
    const u32 nodes = data.numNodes;
    // Joints that only one side has are left alone.
    const u32 joints = pose->numJoints < nodes ? pose->numJoints : nodes;
    const SkeletonJointTemplate* defaults = DefaultsOf(*pose);
    const bool offsets = pose->hasJointPositions && pose->jointPositions != nullptr;
    const bool vectors = data.hasOffsetVectors && data.offsetVectors.size() == data.jointOris.size();
    for (u32 j = 0; j < joints; ++j) {
        if (!InMask(mask, j))
            continue;
        // Joints lie together within a frame: with 3 nodes, joint 1 of frame 2 is at 2 * 3 + 1 =
        // 7.
        const size_t a = static_cast<size_t>(lo) * nodes + j;
        const size_t b = static_cast<size_t>(next) * nodes + j;
        FastOri ori = data.jointOris[a];
        if (a != b)
            ori.lerp(data.jointOris[a], data.jointOris[b], fraction);
        if (blend) {
            FastOri mixed;
            mixed.lerp(pose->jointOrientations[j], ori, weight);
            pose->jointOrientations[j] = mixed;
        } else {
            pose->jointOrientations[j] = ori;
        }
        // With no source for offsets, the pose keeps those it has.
        if (!offsets || (!vectors && defaults == nullptr))
            continue;
        const Triple offset =
            vectors ? Lerp(data.offsetVectors[a], data.offsetVectors[b], fraction) : defaults[j].localPosition;
        pose->jointPositions[j] = ToFast(blend ? Mix(ToTriple(pose->jointPositions[j]), offset, weight) : offset);
    }
}

void SampleFrame(const AnimationPoseData& data, double frame, SkeletonPose* pose, bool blend, double weight)
{
    // Written as a negation so that NaN, which fails each comparison, is refused too.
    if (!(frame >= 0.0)) {
        ZLOG(sLog, 3, u"Animation %s: frame %f refused\n", data.name, frame);
        return;
    }
    // Sample relies on this size check when it indexes jointOris. Data without frames also ends
    // here, as no frame is below 0.
    if (frame >= static_cast<double>(data.frameCount) || data.jointOris.size() != static_cast<size_t>(data.frameCount) * data.numNodes)
        return;
    const u32 lo = static_cast<u32>(frame);
    // The last frame wraps: of 4 frames, 3.25 blends a quarter of the way from frame 3 to frame 0.
    const u32 next = lo + 1 >= data.frameCount ? 0 : lo + 1;
    const double fraction = frame - lo;
    // Passing lo twice makes both indices equal, so Sample copies the orientation without
    // interpolating.
    if (fraction < 1e-12)
        Sample(data, lo, lo, 0.0, pose, blend, weight);
    else
        Sample(data, lo, next, fraction, pose, blend, weight);
}

} // namespace

void AnimationPoseSet(const AnimationPoseData& data, double frame, SkeletonPose* pose)
{
    SampleFrame(data, frame, pose, false, 0.0);
}

void AnimationPoseBlend(const AnimationPoseData& data, double frame, SkeletonPose* pose, double weight)
{
    SampleFrame(data, frame, pose, true, weight);
}

void AnimationPoseSetAtFrame(const AnimationPoseData& data, u32 frame, SkeletonPose* pose)
{
    // A double holds each u32 exactly, so the fraction is 0 and no neighbour is mixed in.
    SampleFrame(data, static_cast<double>(frame), pose, false, 0.0);
}

void AnimationPoseBlendAtFrame(const AnimationPoseData& data, u32 frame, SkeletonPose* pose, double weight)
{
    SampleFrame(data, static_cast<double>(frame), pose, true, weight);
}

void* AnimationPoseData::queryInterface(const StringId& name, int depth)
{
    static const StringId self = InterfaceStringIdFromTypeInfo(typeid(PixAnimationPoseSource));
    return depth <= 0 && name == self ? static_cast<PixAnimationPoseSource*>(this) : nullptr;
}

void AnimationPoseData::setPose(s64, double frame, SkeletonPose* pose)
{
    AnimationPoseSet(*this, frame, pose);
}

void AnimationPoseData::blendPose(s64, double frame, SkeletonPose* pose, double weight)
{
    AnimationPoseBlend(*this, frame, pose, weight);
}

void AnimationPoseData::setPoseAtFrame(s64, u32 frame, SkeletonPose* pose)
{
    AnimationPoseSetAtFrame(*this, frame, pose);
}

void AnimationPoseData::blendPoseAtFrame(s64, u32 frame, SkeletonPose* pose, double weight)
{
    AnimationPoseBlendAtFrame(*this, frame, pose, weight);
}
