/*
 * Keeps cues sorted by frame within a fixed capacity. allocate has to come before add, because the
 * capacity starts at 0.
 */
#include "Animation/AnimationAnnotations.h"

void AnimationAnnotations::allocate(u32 capacity)
{
    entries_.clear();
    entries_.shrink_to_fit();
    entries_.reserve(capacity);
    capacity_ = capacity;
}

void AnimationAnnotations::add(const AnimationStringAnnotationData& annotation)
{
    size_t slot = 0;
    while (slot < entries_.size() && entries_[slot].frameNumber < annotation.frameNumber)
        ++slot;
    // Tested before the pop, so with capacity 0 pop_back never meets an empty list.
    if (slot >= capacity_)
        return;
    if (entries_.size() == capacity_)
        entries_.pop_back();
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(slot), annotation);
}
