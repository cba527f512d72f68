// Turns a jump of an object into a short glide along the ground: between a start and an end step
// the position moves from a start position to the true one, lifted over the surface, and the
// orientation turns towards the travel direction and finally into the true orientation.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivCompass;
class PixWobPresenceDirectory;

class DswobTeleblurHelper
{
public:
    void setStartStep(s64 step) { startStep_ = step; }
    void setEndStep(s64 step) { endStep_ = step; }
    void setStartPosition(const Triple& position);
    void setStartOrientation(const FastOri& orientation);
    // The body's size: the radius is the lengths of its two offset vectors plus its extra radius.
    void setBody(const Triple& firstOffset, const Triple& secondOffset, double extraRadius, double secondSize);
    void setSpace(PixWobPresenceDirectory* space) { space_ = space; }
    void setCompass(PixRovivCompass* compass) { compass_ = compass; }

    bool startPosition(Triple* out) const;
    bool startOrientation(FastOri* out) const;
    Triple positionAt(s64 step, const Triple& truePosition) const;
    FastOri orientationAt(s64 step, const Triple& truePosition, const FastOri& trueOrientation) const;

    double radius() const { return radius_; }

private:
    Triple upAt(const Triple& position, s64 step) const;

    s64 startStep_ = 0;
    s64 endStep_ = 0;
    Triple startPosition_{0, 0, 0};
    bool hasStartPosition_ = false;
    FastOri startOrientation_{0, 0, 0, 1};
    bool hasStartOrientation_ = false;
    PixWobPresenceDirectory* space_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    double radius_ = 0.0;
    double secondSize_ = 0.0;
};

// The hold length of a blur spanning span steps: half a span under 20 steps, else 10.
double DswobTeleblurHold(double span);
