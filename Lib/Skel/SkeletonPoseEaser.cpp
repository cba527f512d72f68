/*
 * Fades joints from the last pose it saw into the new one, as each joint's blend hint directs, and
 * counts those hints down. The pose is rewritten in place and the eased result is stored, so the
 * next call fades from that. Without a description, or when the joint count changed, the pose is
 * only stored.
 */
#include "Skel/SkeletonPoseEaser.h"

void SkeletonPoseEaser::ease(SkeletonPose* pose)
{
    PixSkeletonAnimationParams* records = pose->description;
    const u32 n = pose->numJoints;
    if (previous_.size() == n && records) {
        bool masked = false;
        for (u32 j = 0; j < n; ++j) {
            const u64* record = records->blendHint(static_cast<int>(j));
            if (!record)
                break;
            const u32 total = static_cast<u32>(*record >> 32);
            const u32 remaining = static_cast<u32>(*record);
            if (remaining == 0 || total == 0)
                continue;
            // The previous pose's share: total 4 and remaining 3 give 0.75, so a root x of 8
            // before and 0 now becomes 6.
            const double t = remaining >= total ? 1.0 : static_cast<double>(remaining) / total;
            if (j == 0) {
                const Triple& now = pose->rootJointPosition;
                pose->rootJointPosition.set(now.x() * (1 - t) + previousRoot_.x() * t,
                                            now.y() * (1 - t) + previousRoot_.y() * t,
                                            now.z() * (1 - t) + previousRoot_.z() * t);
            }
            const FastOri now = pose->jointOrientations[j];
            pose->jointOrientations[j].lerp(now, previous_[j], t);
            // The mask is cleared once, when the first joint fades.
            if (!masked) {
                mask_.assign((n + 31) / 32, 0u);
                masked = true;
            }
            // Only joint j's bit is set, so the lowered count reaches no other joint.
            mask_[j / 32] = 1u << (j % 32);
            records->setBlendHints(mask_.data(), static_cast<u64>(total) << 32 | (remaining - 1));
            mask_[j / 32] = 0;
        }
    }
    previous_.assign(pose->jointOrientations, pose->jointOrientations + n);
    previousRoot_ = pose->rootJointPosition;
}
