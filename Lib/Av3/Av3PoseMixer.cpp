/*
 * Cross-fades a pose from the one kept by remember() into the one handed to blend(), using a
 * countdown for each joint. The countdowns are started by fadeJoint, fadeGroup, raiseFades or a
 * changed advisor, and blend() takes one frame off each running one. In a step, blend() has to
 * come before remember(), or the new pose would be mixed with itself. rootMotion() reads the same
 * remembered pose, so it too belongs before remember().
 */
#include "Av3/Av3PoseMixer.h"

#include "Math/MathGeometry.h"

namespace {

// How a joint blends under style 3 while the fade is in its first or second half.
enum Blend3
{
    Weight,        // w = g
    TwiceLess1,    // w = 2g - 1 in the first half, not blended in the second
    HoldTwice,     // the previous orientation in the first half, w = 2g in the second
    HipHoldTwice,  // the same, the previous orientation carried over the root's turn
};

// The order of the tests counts: joint 5 is taken out before the range test, so joint <= 8 there
// means 6 to 8. What is left for Weight is 9 to 13, 22 and 23.
Blend3 Style3Of(int joint)
{
    if (joint <= 4 || (joint >= 14 && joint <= 21))
        return TwiceLess1;
    if (joint == 5)
        return HipHoldTwice;
    if (joint <= 8 || joint >= 24)
        return HoldTwice;
    return Weight;
}

}  // namespace

Av3PoseMixer::Av3PoseMixer()
{
    for (FastOri& o : previous_)
        o.setIdentity();
    previousOrientation_.setIdentity();
}

int Av3PoseMixer::groupOf(int joint)
{
    if (joint <= 8)
        return GroupLowerBody;
    if (joint == 22 || joint == 23)
        return GroupHead;
    return GroupUpperBody;
}

void Av3PoseMixer::setStyle(int group, int style)
{
    if (group >= GroupLowerBody && group <= GroupHead)
        styles_[group] = style;
}

int Av3PoseMixer::style(int group) const
{
    if (group < GroupLowerBody || group > GroupHead)
        return 0;
    return styles_[group] != 0 ? styles_[group] : 2;
}

void Av3PoseMixer::fadeJoint(int joint, int frames)
{
    // A length of 0 is refused because blend() divides by it.
    if (joint < 0 || joint >= Joints || frames <= 0)
        return;
    fades_[joint].length = frames;
    fades_[joint].remaining = frames;
}

void Av3PoseMixer::raiseFades(int frames)
{
    for (Fade& f : fades_)
        if (f.remaining < frames) {
            f.length = frames;
            // One frame counts as done already: with frames 3 the next two blends use weights 2/3
            // and 1/3, while fadeJoint with 3 would start at 1.
            f.remaining = frames - 1;
        }
}

void Av3PoseMixer::fadeGroup(int group, int frames)
{
    for (int j = 0; j < Joints; ++j)
        if (groupOf(j) == group)
            fadeJoint(j, frames);
}

void Av3PoseMixer::setAdvisors(const void* lowerBody, const void* upperBody, const void* head)
{
    const void* now[3] = {lowerBody, upperBody, head};
    for (int k = 0; k < 3; ++k) {
        if (now[k] != advisors_[k])
            fadeGroup(GroupLowerBody + k, AdvisorFadeFrames);
        advisors_[k] = now[k];
    }
}

void Av3PoseMixer::blend(FastOri* orientations, Triple* rootPosition)
{
    if (!hasPrevious_)
        return;
    const Fade& root = fades_[0];
    // Read before the loop takes a frame off fades_[0], so the root position gets the same weight
    // as joint 0.
    if (root.remaining > 0 && rootPosition != nullptr) {
        const double f = static_cast<double>(root.remaining) / root.length;
        Triple p = previousRoot_;
        p.scale(f);
        p.addScaled(*rootPosition, 1.0 - f);
        *rootPosition = p;
    }
    // Copied because the loop can overwrite joint 0 before joint 5 needs the unblended root.
    const FastOri currentRoot = orientations[0];
    for (int j = 0; j < Joints; ++j) {
        Fade& fade = fades_[j];
        if (fade.remaining <= 0)
            continue;
        const double g = static_cast<double>(fade.remaining) / fade.length;
        --fade.remaining;
        const int s = style(groupOf(j));
        // A negative weight means that the orientation is not mixed.
        double w = -1.0;
        if (s == 2) {
            w = g;
        } else if (s == 3) {
            // With g 0.75, TwiceLess1 mixes at 0.5 while the Hold joints keep the previous pose;
            // with g 0.25, TwiceLess1 is done and the Hold joints mix at 0.5.
            switch (Style3Of(j)) {
            case Weight: w = g; break;
            case TwiceLess1:
                if (g > 0.5)
                    w = 2.0 * g - 1.0;
                break;
            case HoldTwice:
                if (g > 0.5)
                    orientations[j] = previous_[j];
                else
                    w = 2.0 * g;
                break;
            case HipHoldTwice:
                if (g > 0.5) {
                    FastOri inverseRoot, carried;
                    FastOri::invert(currentRoot, &inverseRoot);
                    FastOri::apply(previous_[j], previous_[0], &carried);
                    FastOri::apply(carried, inverseRoot, &orientations[j]);
                } else {
                    w = 2.0 * g;
                }
                break;
            }
        }
        if (w >= 0.0) {
            FastOri mixed;
            mixed.lerp(orientations[j], previous_[j], w);
            orientations[j] = mixed;
        }
    }
}

void Av3PoseMixer::remember(const FastOri* orientations, const Triple& rootPosition, const FastOri& orientation,
                            s64 step)
{
    for (int j = 0; j < Joints; ++j)
        previous_[j] = orientations[j];
    previousRoot_ = rootPosition;
    previousOrientation_ = orientation;
    previousStep_ = step;
    hasPrevious_ = true;
}

void Av3PoseMixer::rootMotion(bool rootMoves, s64 step, const Triple& rootPosition, const FastOri& orientation,
                              Triple* velocity, double* turnRate) const
{
    *velocity = Triple(0, 0, 0);
    *turnRate = 0.0;
    if (!rootMoves || !hasPrevious_ || previousStep_ >= step)
        return;
    const double steps = static_cast<double>(step - previousStep_);
    Triple v = rootPosition;
    v.subtract(previousRoot_);
    // Velocity is per second at 30 steps a second: 0.2 moved in 2 steps gives 3.0. The test above
    // keeps steps positive.
    v.scale(30.0 / steps);
    *velocity = v;
    double pitch = 0.0, heading = 0.0;
    MathRelativePitchHeading(previousOrientation_, orientation, &pitch, &heading);
    *turnRate = heading / steps;
}
