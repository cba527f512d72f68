// An animation asset whose poses are pose data in memory, loaded from the start and sampled by the
// animation pose functions; references are not counted.
#pragma once

#include "Animation/AnimationFile.h"
#include "Animation/PixAnimationAsset.h"

class PoseDataAnimation final : public PixAnimationAsset
{
public:
    bool hasData() override { return true; }
    bool posesLoaded() override { return true; }
    StringId name() override { return StringId(); }
    u32 numFrames() override { return data.frameCount; }
    u32 numNodes() override { return data.numNodes; }
    const AnimationStringAnnotationData* annotations(u32* count) override
    {
        *count = 0;
        return nullptr;
    }
    PixRovivOrientedPointSource* masterRootSource() override { return nullptr; }
    PixAnimationPoseSource* poseSource() override { return &data; }
    void releaseForCallingFid() override {}
    void addRefForCallingFid() override {}
    void logStats() override {}
    void release() override {}

    AnimationPoseData data;
};
