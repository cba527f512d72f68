// The text cues of an animation, kept ordered by frame in an array of fixed capacity.
#pragma once

#include "Animation/AnimationDasp.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class AnimationAnnotations
{
public:
    // Empties the list and gives it room for capacity cues.
    void allocate(u32 capacity);
    // Copies the cue in before the first one whose frame is not below its own, so a cue goes
    // before earlier cues of the same frame. In a full list the last cue is pushed out, and a cue
    // whose frame is above all others is dropped.
    void add(const AnimationStringAnnotationData& annotation);
    u32 count() const { return static_cast<u32>(entries_.size()); }
    u32 capacity() const { return capacity_; }
    const AnimationStringAnnotationData& at(u32 index) const { return entries_[index]; }

private:
    u32 capacity_ = 0;
    std::vector<AnimationStringAnnotationData> entries_;
};
