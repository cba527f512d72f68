#include "GameKit/SkeletonLayoutNodes.h"

u32 SkeletonLayoutNodes::nodeCount()
{
    u32 count = 0;
    return skeleton_ && skeleton_->joints(&count) ? count : 0;
}

const WChar* SkeletonLayoutNodes::nodeName(u32 node)
{
    u32 count = 0;
    const SkeletonJointTemplate* joints = skeleton_ ? skeleton_->joints(&count) : nullptr;
    return joints && node < count ? joints[node].name : nullptr;
}

bool SkeletonLayoutNodes::nodePose(u32 node, Triple* position, FastOri* orientation)
{
    u32 count = 0;
    const SkeletonJointTemplate* joints = skeleton_ ? skeleton_->joints(&count) : nullptr;
    if (!joints || node >= count)
        return false;
    Triple at(0, 0, 0);
    // Parents come before their children, so the walk up ends; it is bounded all the same.
    for (s32 j = static_cast<s32>(node), steps = 0; j >= 0 && static_cast<u32>(j) < count && steps <= static_cast<s32>(count);
         j = joints[j].parent, ++steps) {
        at.add(joints[j].localPosition);
        if (joints[j].parent >= j)
            break;
    }
    *position = at;
    orientation->setIdentity();
    return true;
}
