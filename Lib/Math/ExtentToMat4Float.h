// The matrix that maps the unit cube centred at the origin onto an extent: the diagonal holds the
// extent's sizes and the translation its centre.
#pragma once

#include "Math/Extent.h"
#include "Math/Mat4Float.h"

inline Mat4Float ExtentToMat4Float(const Extent& extent)
{
    const Triple lo = extent.minExtent(), hi = extent.maxExtent();
    Mat4Float m;
    m.setIdentity();
    m.setElement(0, 0, static_cast<float>(hi.x() - lo.x()));
    m.setElement(1, 1, static_cast<float>(hi.y() - lo.y()));
    m.setElement(2, 2, static_cast<float>(hi.z() - lo.z()));
    m.setElement(3, 0, static_cast<float>((hi.x() + lo.x()) * 0.5));
    m.setElement(3, 1, static_cast<float>((hi.y() + lo.y()) * 0.5));
    m.setElement(3, 2, static_cast<float>((hi.z() + lo.z()) * 0.5));
    return m;
}
