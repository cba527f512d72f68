// An animation's poses that record the frames they are asked to show, by step.
#pragma once

#include "Animation/PixAnimationPoseSource.h"

#include <utility>
#include <vector>

class ShownAnimationFrames final : public PixAnimationPoseSource
{
public:
    void* queryInterface(const StringId&, int) override { return nullptr; }
    void setPose(s64 step, double frame, SkeletonPose*) override { shown.emplace_back(step, frame); }
    void blendPose(s64 step, double frame, SkeletonPose*, double) override { shown.emplace_back(step, frame); }
    void setFullPose(s64 step, double frame, SkeletonPose*) override { shown.emplace_back(step, frame); }
    u32 numFrames() override { return 0; }
    bool usesCallerFrame() override { return true; }
    std::vector<std::pair<s64, double>> shown;
};
