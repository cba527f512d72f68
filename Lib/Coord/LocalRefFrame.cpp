/*
 * Builds a whole frame from one point: its latitude and longitude give the origin, the origin's
 * direction gives up, and a horizontal axis square to it gives the rest. The inverse is computed
 * last, so both orientations always match.
 */
#include "Coord/LocalRefFrame.h"

#include "Coord/Coord.h"
#include "Math/MathFunc.h"

void LocalRefFrame::setOriginNearTo(const Triple& p)
{
    Triple lla;
    CartesianPosToLatLonAlt(p, 0.0, &lla);
    distance_ = lla.z_;
    latitude_ = lla.x_ * MathDegToRad;
    longitude_ = lla.y_ * MathDegToRad;
    const double d = distance_;
    origin_.set(d * MathCos(latitude_) * MathSin(longitude_), d * MathSin(latitude_),
                d * MathCos(latitude_) * MathCos(longitude_));
    Triple up;
    up.setToScaled(origin_, 1.0 / d);
    Triple h(-up.z_, 0.0, up.x_);
    const double len = h.length();
    // At a pole h has almost no length, so a fixed x axis replaces it: (0, 10, 0) gives right (-1,
    // 0, 0).
    if (len > 1e-12)
        h.scale(1.0 / len);
    else
        h.set(origin_.y_ > 0.0 ? 1.0 : -1.0, 0.0, 0.0);
    Triple right, back;
    right.setToInverse(h);
    back.setToCrossProduct(h, up);
    back.negate();
    orientation_.setRightUpBackward(right, up, back);
    FastOri::invert(orientation_, &inverse_);
}

Triple LocalRefFrame::localOrigin() const
{
    Triple d, out;
    d.setToDifference(origin_, origin_);
    FastOri::apply(d, inverse_, &out);
    return out;
}
