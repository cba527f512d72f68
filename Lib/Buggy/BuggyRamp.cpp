/*
 * Plays a value along a chain of timed segments, driven by the steps the caller passes in.
 * setSegments loads the ramp and leaves it idle, start begins segment 0, and valueAt both reads
 * the value and moves the chain on, so it must be called repeatedly for the ramp to finish.
 */
#include "Buggy/BuggyRamp.h"

#include "Math/MathGeometry.h"

const BuggyRampSegmentInput BuggyHoodRamp[2] = {{8, 10, 0.0, 90.0}, {6, 6, 90.0, 0.0}};
const BuggyRampSegmentInput BuggyDoorRamp[2] = {{8, 10, 0.0, 50.0}, {5, 5, 50.0, 0.0}};

void BuggyRamp::clear()
{
    *this = BuggyRamp();
}

void BuggyRamp::setSegments(u32 count, const BuggyRampSegmentInput* inputs)
{
    count_ = count < MaxSegments ? count : MaxSegments;
    for (u32 i = 0; i < count_; ++i) {
        BuggyRampSegment& s = segments_[i];
        s = BuggyRampSegment();
        s.rampLength = inputs[i].rampLength;
        s.segmentLength = inputs[i].segmentLength;
        s.startValue = inputs[i].startValue;
        s.endValue = inputs[i].endValue;
    }
    current_ = 0;
    active_ = false;
}

void BuggyRamp::startSegment(u32 index, s64 step)
{
    BuggyRampSegment& s = segments_[index];
    s.s0 = step;
    s.s1 = step + s.rampLength;
    s.s2 = step + s.segmentLength;
    s.active = true;
}

void BuggyRamp::start(s64 step)
{
    if (count_ == 0)
        return;
    active_ = true;
    current_ = 0;
    startSegment(0, step);
}

double BuggyRamp::valueAt(s64 step)
{
    if (count_ == 0)
        return 0.0;
    if (step > segments_[current_].s2 && active_) {
        if (current_ + 1 < count_) {
            // The next segment begins where the last one ended, not at the step of the call, so
            // late calls do not stretch the motion. A hood ramp started at 100 rises until 108,
            // holds until 110, and at 111 gives 90 - 90 / 6 = 75.
            const s64 from = segments_[current_].s2;
            segments_[current_].active = false;
            ++current_;
            startSegment(current_, from);
        } else {
            active_ = false;
            current_ = count_ - 1;
        }
    }
    BuggyRampSegment& s = segments_[current_];
    if (step > s.s2)
        s.active = false;
    // On the low 32 bits of the steps, as signed integers.
    const double x0 = static_cast<s32>(static_cast<u32>(s.s0));
    const double x1 = static_cast<s32>(static_cast<u32>(s.s1));
    const double x = static_cast<s32>(static_cast<u32>(step));
    if (x >= x1)
        return s.endValue;
    return MathInterpolateLinear(x0, x1, s.startValue, s.endValue, x);
}
