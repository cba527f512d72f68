/*
 * Projects the direction towards the sun onto the screen and derives an eased visibility from it.
 * The stages run in a fixed order: tangent, projection, occlusion with edge fade, then easing.
 * Each needs the result of the one before.
 */
#include "TerrainRen/SunlightTracker.h"

#include <algorithm>
#include <cmath>

void SunlightTracker::update(const SunlightViewInput& view, PixSunOcclusion* occlusion)
{
    flareScale_ = view.nearDistance;
    // NaN compares unequal to fov_, so a NaN field of view is worked out again on each call, as 60
    // degrees.
    if (view.fovDegrees != fov_) {
        fov_ = view.fovDegrees;
        // A field of view outside (0, 179] degrees is clamped before its tangent is taken.
        const double fov = std::isnan(view.fovDegrees) ? 60.0 : std::clamp(view.fovDegrees, 1e-3, 179.0);
        tangent_ = static_cast<float>(std::tan(fov * 3.14159265358979323846 / 360.0));
        inverseTangent_ = 1.0f / tangent_;
    }
    Triple v;
    FastOri::applyInverse(towardsSun_, view.orientation, &v);
    double x = -10;
    double y = 0;
    onScreen_ = false;
    const double k = v.z() < -1e-12 ? (-1.0 / v.z()) / tangent_ : 0;
    if (v.z() < -1e-12 && std::fabs(k) <= 1e12) {
        x = k * v.x();
        y = k * v.y();
        onScreen_ = std::fabs(y) <= view.verticalLimit && std::fabs(x) <= 1;
    }
    x_ = static_cast<float>(x);
    y_ = static_cast<float>(y);
    nearScreen_ = std::fabs(x) < 1.2 && std::fabs(y) < 1.2;

    double measured = 0;
    if (onScreen_) {
        measured = 1;
        Triple far = view.eye;
        far.addScaled(towardsSun_, 1000.0);
        if (occlusion != nullptr && occlusion->hidesSegment(view.eye, far))
            measured = 0;
        // Fades to zero over the last tenth before the edge: 0.95 gives 0.5.
        if (std::fabs(x) > 0.9)
            measured *= (std::fabs(x) - 1) * -10;
        if (std::fabs(y) > view.verticalLimit - 0.1)
            measured *= (std::fabs(y) - view.verticalLimit) * -10;
    }
    measured_ = static_cast<float>(measured);
    // With a step of 0.1, going from 0 to 1 takes about ten updates, however far apart they are.
    if (measured_ > visibility_)
        visibility_ = std::min(measured_, visibility_ + step_);
    else
        visibility_ = std::max(measured_, visibility_ - step_);
}
