/*
 * Serves a joint list as layout nodes, taken from the skeleton when there is one and from the list
 * held here otherwise. The public queries fetch that list anew through joints(), so an index is
 * checked against the count of the moment.
 */
#include "GameKit/SkeletonLayoutNodes.h"

const SkeletonJointTemplate* SkeletonLayoutNodes::joints(u32* count)
{
    *count = 0;
    if (skeleton_ == nullptr) {
        *count = static_cast<u32>(own_.size());
        return own_.empty() ? nullptr : own_.data();
    }
    return skeleton_->joints(count);
}

u32 SkeletonLayoutNodes::nodeCount()
{
    u32 count = 0;
    return joints(&count) ? count : 0;
}

const WChar* SkeletonLayoutNodes::nodeName(u32 node)
{
    u32 count = 0;
    const SkeletonJointTemplate* list = joints(&count);
    return list && node < count ? list[node].name : nullptr;
}

bool SkeletonLayoutNodes::nodePose(u32 node, Triple* position, FastOri* orientation)
{
    u32 count = 0;
    const SkeletonJointTemplate* list = joints(&count);
    if (!list || node >= count)
        return false;
    Triple at(0, 0, 0);
    // Parents come before their children, so the walk up ends; it is bounded all the same.
    for (s32 j = static_cast<s32>(node), steps = 0; j >= 0 && static_cast<u32>(j) < count && steps <= static_cast<s32>(count);
         j = list[j].parent, ++steps) {
        at.add(list[j].localPosition);
        // A parent that does not precede its child ends the sum here, with the child's own offset
        // already counted.
        if (list[j].parent >= j)
            break;
    }
    *position = at;
    orientation->setIdentity();
    return true;
}
