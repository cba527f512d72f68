// A chain of up to six linear segments over steps: each rises from its start value to its end value
// over its ramp length, holds the end value to its segment length, and hands over to the next.
// The buggy moves its hood and doors with ramps.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct BuggyRampSegmentInput
{
    s64 rampLength;
    s64 segmentLength;
    double startValue;
    double endValue;
};

struct BuggyRampSegment
{
    s64 s0 = 0;  // start
    s64 s1 = 0;  // end of the rise
    s64 s2 = 0;  // end of the segment
    bool active = false;
    s64 rampLength = 0;
    s64 segmentLength = 0;
    double startValue = 0.0;
    double endValue = 0.0;
};

class BuggyRamp
{
public:
    static constexpr u32 MaxSegments = 6;

    void clear();
    // At most six segments are kept.
    void setSegments(u32 count, const BuggyRampSegmentInput* inputs);
    // Starts segment 0 at the step.
    void start(s64 step);
    // Null beyond the segments set.
    BuggyRampSegment* segment(u32 index) { return index < count_ ? &segments_[index] : nullptr; }
    bool isActive() const { return active_; }
    // The value at the step; passes at most one segment end per call.
    double valueAt(s64 step);

private:
    void startSegment(u32 index, s64 step);

    bool active_ = false;
    u32 count_ = 0;
    u32 current_ = 0;
    BuggyRampSegment segments_[MaxSegments];
};

// The hood's two segments: up to 90 over 8 steps, held to 10, back to 0 over 6.
extern const BuggyRampSegmentInput BuggyHoodRamp[2];
// A door's: up to 50 over 8, held to 10, back over 5.
extern const BuggyRampSegmentInput BuggyDoorRamp[2];
