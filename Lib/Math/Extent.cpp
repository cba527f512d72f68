/*
 * Bounds a rotated box by rotating its eight corners and growing a fresh extent, which starts
 * invalid, around them.
 */
#include "Math/Extent.h"

#include "Math/FastOri.h"

Extent Extent::rotate(const FastOri& ori) const
{
    Extent r;
    for (int i = 0; i < 8; ++i) {
        const Triple corner((i & 1) ? max_.x_ : min_.x_, (i & 2) ? max_.y_ : min_.y_, (i & 4) ? max_.z_ : min_.z_);
        Triple rotated;
        FastOri::apply(corner, ori, &rotated);
        r.growToInclude(rotated);
    }
    return r;
}
