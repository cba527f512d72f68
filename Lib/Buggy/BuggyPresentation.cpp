#include "Buggy/BuggyPresentation.h"

#include "Buggy/BuggySeat.h"

namespace {

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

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
    const long long turns = static_cast<long long>(a / 360.0);
    a -= static_cast<double>(turns) * 360.0;
    if (a < 0.0)
        a += 360.0;
    return a;
}

std::string BuggyChassisPoseAnimation(const std::string& modelPath)
{
    std::string directory, base;
    BuggyAnimationDirectoryAndBase(modelPath, &directory, &base);
    return directory + "/" + base + "03_ppose.animation";
}
