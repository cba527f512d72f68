/*
 * Supplies the fixed barrel geometry and the step arithmetic for aiming. The free functions depend
 * on their arguments alone, while the barrel blend remembers the step at which its last fade
 * began, so it expects to be asked for steps in rising order.
 */
#include "Paintgun4AimGeometry.h"

#include <algorithm>

namespace {

const Paintgun4AimGeometry sFirst{Triple(-0.01, 0.5, 0.01), Triple(0.18, 0.2, -1.02)};
const Paintgun4AimGeometry sSecond{Triple(0.05, 0.5, -0.08), Triple(0.18, 0.2, -1.07)};

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

const Paintgun4AimGeometry& Paintgun4AimGeometry::first() { return sFirst; }
const Paintgun4AimGeometry& Paintgun4AimGeometry::second() { return sSecond; }

const Paintgun4AimGeometry& Paintgun4AimGeometry::forSkeletonName(const char16_t* name)
{
    if (name == nullptr)
        return sFirst;
    for (const char16_t* p = name; p[0] != 0 && p[1] != 0 && p[2] != 0; ++p)
        if (Lower(p[0]) == u'm' && Lower(p[1]) == u't' && p[2] == u'0')
            return sSecond;
    return sFirst;
}

u64 Paintgun4BlockedCheckInterval(double d2)
{
    if (d2 > 10000.0)
        return 0;
    // At 50 m d2 is 2500, which gives 32.4 + 15, cut to 47 steps.
    const double steps = (d2 - 100.0) / 10000.0 * (150.0 - 15.0) + 15.0;
    return static_cast<u64>(std::clamp(static_cast<s64>(steps), s64{15}, s64{150}));
}

u64 Paintgun4NextBlockedCheckStep(u64 doid, u64 step, u64 interval)
{
    // The result is later than step; interval must not be 0. Doid 7, step 100 and interval 15 give
    // 7 + 105 = 112.
    return doid % interval + (step / interval + 1) * interval;
}

double Paintgun4FireOverlayWeight(s64 t)
{
    if (t < 0 || t >= 20)
        return 0.0;
    if (t < 5)
        return 0.2 * static_cast<double>(t);
    if (t < 15)
        return 1.0;
    return 0.2 * static_cast<double>(20 - t);
}

double Paintgun4BarrelBlend::blend(u64 step, bool blocked)
{
    if (blocked) {
        if (!latched_ || blockStart_ == 0) {
            latched_ = true;
            blockStart_ = step;
        }
    } else if (latched_) {
        latched_ = false;
        blockStart_ = step;
    }
    const u64 t = step - blockStart_;
    transition_ = t <= 4;
    double weight;
    if (blocked)
        weight = t > 4 ? 0.0 : 1.0 - 0.2 * static_cast<double>(t);
    else
        weight = t > 4 ? 1.0 : 0.2 * static_cast<double>(t);
    return std::clamp(weight, 0.0, 1.0);
}

void Paintgun4BarrelBlend::noteFired(u64 step)
{
    latched_ = false;
    // Starting five steps back puts t past the fade, so the weight is 1 at once.
    blockStart_ = step - 5;
}
