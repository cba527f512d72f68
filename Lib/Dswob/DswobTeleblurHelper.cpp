/*
 * Works out where a gliding object stands and how it is turned at a given step, from a stored
 * start pose, step range and body size. positionAt blends start and true position, then pulls the
 * blend towards a point one radius above the surface; orientationAt calls it first, because the up
 * direction is taken at that place. Both use DswobTeleblurHold, so the position arrives before the
 * end step and the last hold steps are left for the final turn. Without a stored start, the
 * matching true value comes back unchanged.
 */
#include "Dswob/DswobTeleblurHelper.h"

#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"

double DswobTeleblurHold(double span)
{
    return span < 20.0 ? span / 2.0 : 10.0;
}

void DswobTeleblurHelper::setStartPosition(const Triple& position)
{
    startPosition_ = position;
    hasStartPosition_ = true;
}

void DswobTeleblurHelper::setStartOrientation(const FastOri& orientation)
{
    startOrientation_ = orientation;
    hasStartOrientation_ = true;
}

void DswobTeleblurHelper::setBody(const Triple& firstOffset, const Triple& secondOffset, double extraRadius,
                                  double secondSize)
{
    radius_ = firstOffset.length() + secondOffset.length() + extraRadius;
    secondSize_ = secondSize;
}

bool DswobTeleblurHelper::startPosition(Triple* out) const
{
    if (hasStartPosition_)
        *out = startPosition_;
    return hasStartPosition_;
}

bool DswobTeleblurHelper::startOrientation(FastOri* out) const
{
    if (hasStartOrientation_)
        *out = startOrientation_;
    return hasStartOrientation_;
}

// Straight up without a compass.
Triple DswobTeleblurHelper::upAt(const Triple& position, s64 step) const
{
    Triple up(0, 1, 0);
    if (compass_)
        compass_->upAt(&up, position, step);
    return up;
}

Triple DswobTeleblurHelper::positionAt(s64 step, const Triple& truePosition) const
{
    if (!hasStartPosition_)
        return truePosition;
    const double t = static_cast<double>(step - startStep_);
    const double span = static_cast<double>(endStep_ - startStep_);
    const double travel = span - DswobTeleblurHold(span);
    const double f = t / travel;
    // Negated so that a zero span is caught too: 0 / 0 is not a number and fails every comparison.
    if (!(f < 1.0))
        return truePosition;
    Triple b;
    b.setToScaled(startPosition_, 1.0 - f);
    b.addScaled(truePosition, f);
    const Triple up = upAt(b, step);
    // Without a surface within reach the probe point stays where it started.
    Triple surface = b;
    if (space_ && radius_ > 0.0)
        RovivFindSurfacePointAlong(space_, nullptr, b, up, 2.0 * radius_, &surface);
    Triple lifted = surface;
    lifted.addScaled(up, radius_);
    // The pull may grow by one radius a step and must be gone again at arrival: with span 20,
    // travel is 10, so t = 1 and t = 9 both allow one radius and t = 5 allows five.
    const double allowed = t < travel / 2.0 ? radius_ * t : radius_ * (travel - t);
    Triple towards;
    towards.setToDifference(lifted, b);
    const double distance = towards.length();
    if (distance > allowed) {
        Triple out = b;
        if (distance > 0.0)
            out.addScaled(towards, allowed / distance);
        return out;
    }
    return lifted;
}

FastOri DswobTeleblurHelper::orientationAt(s64 step, const Triple& truePosition, const FastOri& trueOrientation) const
{
    if (!hasStartOrientation_)
        return trueOrientation;
    const Triple x = positionAt(step, truePosition);
    const Triple up = upAt(x, step);
    const double t = static_cast<double>(static_cast<s32>(static_cast<u32>(step) - static_cast<u32>(startStep_)));
    const double span = static_cast<double>(static_cast<s32>(static_cast<u32>(endStep_) - static_cast<u32>(startStep_)));
    const double hold = DswobTeleblurHold(span);
    Triple apart;
    apart.setToDifference(truePosition, startPosition_);
    FastOri travel = trueOrientation;
    // Less than one unit apart, the two positions give no dependable heading, so the true
    // orientation takes its place.
    if (apart.lengthSquared() >= 1.0)
        travel.setToLevelOri(up, startPosition_, truePosition);
    FastOri out{0, 0, 0, 1};
    if (t < hold) {
        out.lerp(startOrientation_, travel, hold <= 0.0 ? 1.0 : t / hold);
        return out;
    }
    if (span - t < hold) {
        // The weight falls from 1 to 0 at the end step, so the turn finishes on the true
        // orientation.
        out.lerp(trueOrientation, travel, hold <= 0.0 ? 1.0 : (span - t) / hold);
        return out;
    }
    return travel;
}
