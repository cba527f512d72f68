#include "DataWarehousePylon/PylonVolume.h"

#include "Math/MathFunc.h"

#include <algorithm>
#include <cmath>

bool PylonVolume::contains(const Triple& p) const
{
    switch (shape) {
    case PylonShapeSphere:
        return p.lengthSquared() < a * a;
    case PylonShapeBox:
        return std::fabs(p.x()) <= a / 2 && std::fabs(p.y()) <= b / 2 && std::fabs(p.z()) <= c / 2;
    case PylonShapeCone: {
        if (p.y() < 0.0 || p.y() > b || b <= 0.0)
            return false;
        const double r = a * (b - p.y()) / b;
        return p.x() * p.x() + p.z() * p.z() < r * r;
    }
    default:
        return false;
    }
}

double PylonVolume::boundingRadius() const
{
    switch (shape) {
    case PylonShapeSphere:
        return a;
    case PylonShapeBox:
        return MathSqrt((a * a + b * b + c * c) / 4.0);
    case PylonShapeCone:
        return std::max(a, b);
    default:
        return 1.0;
    }
}

void PylonVolume::extent(Triple* low, Triple* high) const
{
    switch (shape) {
    case PylonShapeSphere:
        *low = Triple(-a, -a, -a);
        *high = Triple(a, a, a);
        break;
    case PylonShapeBox:
        *low = Triple(-a / 2, -b / 2, -c / 2);
        *high = Triple(a / 2, b / 2, c / 2);
        break;
    case PylonShapeCone:
        *low = Triple(-a, 0, -a);
        *high = Triple(a, b, a);
        break;
    default:
        *low = Triple(0, 0, 0);
        *high = Triple(0, 0, 0);
        break;
    }
}
