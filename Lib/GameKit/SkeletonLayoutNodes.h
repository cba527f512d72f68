// A skeleton's joints as a game kit's layout nodes: each joint's name, and its rest position in the
// model's frame (its template offsets summed up the parent chain); the rest pose turns no joint.
#pragma once

#include "GameKitApi/PixGameKitLayoutNodes.h"
#include "Skel/Skeleton.h"

#include <vector>

class SkeletonLayoutNodes final : public PixGameKitLayoutNodes
{
public:
    explicit SkeletonLayoutNodes(PixSkeleton* skeleton) : skeleton_(skeleton) {}
    // A joint list of its own, for a host that reads its model's joints without a skeleton.
    explicit SkeletonLayoutNodes(std::vector<SkeletonJointTemplate> joints) : own_(std::move(joints)) {}
    u32 nodeCount() override;
    const WChar* nodeName(u32 node) override;
    bool nodePose(u32 node, Triple* position, FastOri* orientation) override;

private:
    const SkeletonJointTemplate* joints(u32* count);

    PixSkeleton* skeleton_ = nullptr;
    std::vector<SkeletonJointTemplate> own_;
};
