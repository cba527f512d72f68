// Axis-aligned box. A new or cleared extent is invalid; the corners of a new one are zero and
// carry no meaning until it is set or grown.
#pragma once

#include "Math/Triple.h"

class FastOri;

class ZAMTA_KERNEL_API Extent
{
public:
    Extent() : valid_(false), min_(0.0, 0.0, 0.0), max_(0.0, 0.0, 0.0) {}

    void clear() { valid_ = false; }
    void set(const Extent& e) { *this = e; }
    void set(const Triple& min, const Triple& max)
    {
        min_ = min;
        max_ = max;
        valid_ = true;
    }
    bool valid() const { return valid_; }
    Triple minExtent() const { return min_; }
    Triple maxExtent() const { return max_; }
    // 0: min; any other value: max.
    Triple element(int i) const { return i == 0 ? min_ : max_; }

    void growToInclude(const Triple& p)
    {
        if (valid_) {
            min_.setMin(p);
            max_.setMax(p);
        } else {
            min_ = p;
            max_ = p;
            valid_ = true;
        }
    }
    // Grows to include e's corners; e's valid flag is not consulted.
    void growToInclude(const Extent& e)
    {
        growToInclude(e.min_);
        growToInclude(e.max_);
    }
    static Extent combine(const Extent& a, const Extent& b)
    {
        Extent r = a;
        r.growToInclude(b);
        return r;
    }
    // Component-wise; corners are not swapped for negative factors.
    void scale(double sx, double sy, double sz)
    {
        min_.x_ *= sx; min_.y_ *= sy; min_.z_ *= sz;
        max_.x_ *= sx; max_.y_ *= sy; max_.z_ *= sz;
    }
    // A new valid extent moved by t; this is unchanged.
    Extent translate(const Triple& t) const
    {
        Extent r;
        Triple a, b;
        a.setToSum(min_, t);
        b.setToSum(max_, t);
        r.set(a, b);
        return r;
    }
    // A new extent holding the eight corners rotated by ori; this is unchanged.
    Extent rotate(const FastOri& ori) const;
    // Strictly inside: the border is outside.
    bool contains(const Triple& p) const
    {
        return min_.x_ < p.x_ && p.x_ < max_.x_ && min_.y_ < p.y_ && p.y_ < max_.y_ && min_.z_ < p.z_ && p.z_ < max_.z_;
    }

private:
    bool valid_;
    Triple min_;
    Triple max_;
};
