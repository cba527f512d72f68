/*
 * Turns the buggy's motion and the driver's pedal into what is heard, felt and seen: sound
 * settings, feedback choices, joint angles and lid openings. The free functions keep nothing
 * between calls, so a running value such as the spin angle is handed in and the new one returned.
 * BuggyLids alone holds state, in ramps that a jolt starts and later calls play out.
 */
#include "Buggy/BuggyPresentation.h"

#include "Buggy/BuggySeat.h"
#include "Math/MathGeometry.h"

namespace {

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The right axis must have unit length, or the sideways part is not removed exactly. A rest of
// length 2.1 pointing up and forward gives 2.1 / 3.5 = 0.6; pointing down it gives -0.6.
double BuggyWheelJolt(const Triple& velocityChange, const Triple& right, const Triple& up, const Triple& back)
{
    Triple rest = velocityChange;
    Triple along = right;
    along.scale(Triple::dotProduct(velocityChange, right));
    rest.subtract(along);
    double j = rest.length();
    if (j < 1.1)
        return 0.0;
    if (Triple::dotProduct(rest, back) > 0.0 || Triple::dotProduct(rest, up) < 0.0)
        j = -j;
    return Clamp(j / 3.5, -1.0, 1.0);
}

u32 BuggyBumpNumber(double magnitude, double random)
{
    u32 first = 13, count = 2;
    if (magnitude <= 0.57) {
        first = 1;
        count = 4;
    } else if (magnitude <= 0.79) {
        first = 5;
        count = 4;
    } else if (magnitude <= 0.94) {
        first = 9;
        count = 4;
    }
    // A random of exactly 1 makes the pick equal to count, so it is pulled back to the last bump.
    // Magnitude 0.6 with random 0.5 gives 5 + 2, bump 7.
    u32 pick = static_cast<u32>(Clamp(random, 0.0, 1.0) * count);
    if (pick >= count)
        pick = count - 1;
    return first + pick;
}

BuggySoundSetting BuggyChassisNoise(double m, bool anyWheelTouches)
{
    BuggySoundSetting s;
    if (!anyWheelTouches || m < 10.0)
        return s;
    s.playing = true;
    if (m >= 30.0) {
        s.pitchOffset = 0.5;
        s.volume = 0.1;
    } else {
        const double t = (m - 10.0) * 0.05;
        s.pitchOffset = t - 0.5;
        s.volume = t * 0.1;
    }
    return s;
}

u32 BuggyGaugeLevel(double gasPedal, u32 numberOfSpeeds)
{
    if (gasPedal < -0.01)
        return 0;
    // With 4 speeds a pedal of 0.5 gives x = 2 and level 3. A pedal from -0.01 to 0, or zero
    // speeds, gives level 1.
    const double x = numberOfSpeeds == 0 ? 0.0 : gasPedal / (1.0 / static_cast<double>(numberOfSpeeds));
    long long c = static_cast<long long>(x);
    if (static_cast<double>(c) < x)
        ++c;
    return static_cast<u32>(c < 0 ? 0 : c) + 1;
}

BuggyFeedbackChoice BuggyChooseFeedback(const BuggyFrameWheel wheels[4], bool engineRunning)
{
    BuggyFeedbackChoice c;
    bool bump = false, slide = false;
    for (int i = 0; i < 4; ++i) {
        const double j = wheels[i].jolt < 0 ? -wheels[i].jolt : wheels[i].jolt;
        bump = bump || (wheels[i].touches && j > BuggyBumpThreshold);
        slide = slide || wheels[i].slides;
    }
    // A bump wins over a slide: slideNoted then stays false, so a running engine keeps its effect
    // in a bump frame and loses it in a skid frame.
    if (bump) {
        c.triggerBump = true;
    } else if (slide) {
        c.skidOn = true;
        c.slideNoted = true;
    }
    c.engineOn = engineRunning && !c.slideNoted;
    return c;
}

double BuggyWheelSpin(double angle, double displacement, double radius, bool spinning, bool locked)
{
    if (locked)
        return 0.0;
    if (radius <= 0.0)
        return angle;
    double a = angle + displacement * 180.0 / (kPi * radius) * (spinning ? 1.5 : 1.0);
    // The cast cuts toward zero, so a negative angle stays negative and needs one more turn: -370
    // becomes -10, then 350.
    const long long turns = static_cast<long long>(a / 360.0);
    a -= static_cast<double>(turns) * 360.0;
    if (a < 0.0)
        a += 360.0;
    return a;
}

FastOri BuggyWheelTurn(double spin, double yaw, double roll)
{
    FastOri pitch, heading, bank, turned;
    pitch.setAxisAngle(Triple(1, 0, 0), spin);
    heading.setAxisAngle(Triple(0, 1, 0), yaw);
    bank.setAxisAngle(Triple(0, 0, 1), roll);
    FastOri::apply(pitch, heading, &turned);
    FastOri::apply(turned, bank, &turned);
    return turned;
}

double BuggySuspensionRoll(double compression, bool rightWheel, bool partsFramework)
{
    if (partsFramework)
        return 0.0;
    const double roll = MathInterpolateLinear(0.0, 0.25, 0.0, 13.0, compression);
    return rightWheel ? -roll : roll;
}

Triple BuggyEngineShake(s64 step, double gasPedal)
{
    // The remainder keeps the sign of the step, so -1 gives -1 and is moved to 5. Over k = 0 to 5,
    // q squared runs 1, 4/9, 1/9, 0, 1/9, 4/9.
    s64 k = step % 6;
    if (k < 0)
        k += 6;
    const double q = static_cast<double>(k) / 3.0 - 1.0;
    return Triple(q * q * gasPedal * 0.05, q * q * 0.02, 0.0);
}

BuggyLids::BuggyLids()
{
    hood_.setSegments(2, BuggyHoodRamp);
    for (BuggyRamp& door : doors_)
        door.setSegments(2, BuggyDoorRamp);
}

namespace {

// Starts the ramp at the step with its peak: the end of its first segment, the start of its second.
void StartWithPeak(BuggyRamp& ramp, s64 step, double peak)
{
    // The peak goes into the ramp's own copy of the segments, on both sides of their joint, so the
    // value does not jump when the second segment takes over.
    if (BuggyRampSegment* first = ramp.segment(0))
        first->endValue = peak;
    if (BuggyRampSegment* second = ramp.segment(1))
        second->startValue = peak;
    ramp.start(step);
}

}  // namespace

BuggyLids::Values BuggyLids::at(s64 step, double d, const std::function<double()>& random)
{
    Values v;
    // While a ramp runs, d is ignored and a new jolt cannot restart it. An idle hood with d = -110
    // gets a peak of 70 / 140 x 90 = 45.
    if (hood_.isActive())
        v.hood = hood_.valueAt(step);
    else if (d < -40.0)
        StartWithPeak(hood_, step, MathInterpolateLinear(40.0, 180.0, 0.0, 90.0, -d));
    double* doorValues[2] = {&v.doorLeft, &v.doorRight};
    for (int i = 0; i < 2; ++i) {
        if (doors_[i].isActive())
            *doorValues[i] = doors_[i].valueAt(step);
        else if (d > 40.0 && random && random() > 0.4)
            StartWithPeak(doors_[i], step, MathInterpolateLinear(50.0, 250.0, 0.0, 45.0, d));
    }
    return v;
}

std::string BuggyChassisPoseAnimation(const std::string& modelPath)
{
    std::string directory, base;
    BuggyAnimationDirectoryAndBase(modelPath, &directory, &base);
    return directory + "/" + base + "03_ppose.animation";
}
