/*
 * Reduces a quaternion to three components plus the index of the dropped one, and restores it from
 * them. On the way out smallestThree picks and drops the component, then the coarse and fine paths
 * snap the rest to their grids; the animation path keeps them as floats. On the way back rebuild
 * derives the dropped component from the unit length, so quaternions have to be normalized before
 * they are marshalled. The macro at the end gives both orientation types the same methods over
 * these templates, and no state is kept between calls.
 */
#include "Math/OriDasp.h"

#include "Math/DoubleOri.h"
#include "Math/FastOri.h"
#include "Math/MathFunc.h"

namespace {

// Maps [-1, 1] onto the whole steps 0 to n, rounds to the nearest step and maps back. Because n is
// odd, zero is not on the grid: with 10 bits n is 1023, v = 0 gives x = 512, and the result is
// 1/1023, about 0.00098.
double gridRound(double v, int bits)
{
    const double n = static_cast<double>((1u << bits) - 1u);
    // The added 0.5 turns the truncation that follows into rounding to the nearest step.
    const double x = n * (v + 1.0) / 2.0 + 0.5;
    // The integer part; a cast where it equals the floor, which is cheaper than the library call.
    double g = x >= 0.0 && x < 4294967296.0 ? static_cast<double>(static_cast<u32>(x)) : MathFloor(x);
    // Input outside [-1, 1] is clamped to the end steps: with 10 bits, -1.2 gives step -102, which
    // becomes 0 and returns -1.
    if (g < 0.0)
        g = 0.0;
    if (g > n)
        g = n;
    return -1.0 + 2.0 * g / n;
}

// Index of the largest of |x|, |y|, |z| with the packing's tie rule.
template <class T>
int largestAxis(T x, T y, T z)
{
    const double ax = MathFabs(x), ay = MathFabs(y), az = MathFabs(z);
    // Ties go to the later axis: equal x and y above z choose y, and three equal values choose z.
    // rebuild compares with this same function, so a change here affects both directions.
    if (ay > az)
        return ay < ax ? 0 : 1;
    return ax > az ? 0 : 2;
}

// w is never a candidate for dropping, even when it is the largest. Example: x = -0.8, y = z = 0,
// w = 0.6 drops x and negates the rest, storing w = -0.6. rebuild then finds x = sqrt(1 - 0.36) =
// 0.8, which is the same rotation with every sign flipped.
template <class O, class R>
void smallestThree(const O& o, R* r)
{
    const int k = largestAxis(o.x, o.y, o.z);
    const double c[3] = {static_cast<double>(o.x), static_cast<double>(o.y), static_cast<double>(o.z)};
    // A quaternion and its negative describe the same rotation, so flipping the signs loses
    // nothing and spares a sign bit for the dropped component.
    const double s = c[k] < 0.0 ? -1.0 : 1.0;
    r->rejectedAxis = static_cast<u32>(k);
    r->w = static_cast<float>(s * o.w);
    // a and b are the two remaining axes in ascending order. rebuild repeats these two expressions
    // and has to stay in step with them.
    const int a = k == 0 ? 1 : 0;
    const int b = k == 2 ? 1 : 2;
    r->xy = static_cast<float>(s * c[a]);
    r->yz = static_cast<float>(s * c[b]);
}

template <class O, class R>
void rebuild(O* o, const R& r, bool fixUp)
{
    using T = decltype(o->x);
    const double w = r.w, xy = r.xy, yz = r.yz;
    const double d = 1.0 - w * w - xy * xy - yz * yz;
    // Rounding of the stored components can push d slightly below zero, where a square root would
    // give NaN; tiny values count as zero too.
    const double m = d < 1e-7 ? 0.0 : MathSqrt(d);
    o->w = static_cast<T>(w);
    T* c[3] = {&o->x, &o->y, &o->z};
    const u32 k = r.rejectedAxis;
    // Two bits can also hold 3, which names no axis. In that case w has been written but x, y and
    // z keep their former values.
    if (k > 2)
        return;
    const int a = k == 0 ? 1 : 0;
    const int b = k == 2 ? 1 : 2;
    *c[k] = static_cast<T>(m);
    *c[a] = static_cast<T>(xy);
    *c[b] = static_cast<T>(yz);
    if (!fixUp)
        return;
    // Grid rounding can leave a kept component equal to or above the rebuilt one, and marshalling
    // again would then drop another axis. The rebuilt one is lifted just past it: 0.6999 beside
    // 0.7 becomes 0.700001. The price is a length very slightly off 1.
    const int k2 = largestAxis(o->x, o->y, o->z);
    if (static_cast<u32>(k2) != k) {
        // 1e-6 is well above the spacing of floats below 1, so the lift survives the cast when T
        // is float.
        const T lifted = static_cast<T>(MathFabs(*c[k2]) + 1e-6);
        *c[k] = *c[k] < 0 ? -lifted : lifted;
    }
}

template <class O>
void marshalCoarseT(const O& o, OriDaspCoarse* r)
{
    // Has to run first: it fills the record at float precision, and the lines below round those
    // fields in place.
    smallestThree(o, r);
    r->w = static_cast<float>(RoundOriDaspCoarseW(r->w));
    r->xy = static_cast<float>(RoundOriDaspCoarseXyz(r->xy));
    r->yz = static_cast<float>(RoundOriDaspCoarseXyz(r->yz));
}

template <class O>
void marshalFineT(const O& o, OriDaspFine* r)
{
    smallestThree(o, r);
    r->w = static_cast<float>(RoundOriDaspFineW(r->w));
    r->xy = static_cast<float>(RoundOriDaspFineXyz(r->xy));
    r->yz = static_cast<float>(RoundOriDaspFineXyz(r->yz));
}

}  // namespace

// The bit counts here and below match the field widths of the packed records. If they differed, a
// rounded value would no longer pass through packing unchanged.
double RoundOriDaspCoarseW(double v) { return gridRound(v, 10); }
double RoundOriDaspCoarseXyz(double v) { return gridRound(v, 10); }
double RoundOriDaspFineW(double v) { return gridRound(v, 16); }
double RoundOriDaspFineXyz(double v) { return gridRound(v, 15); }

// The array forms run the single-item method on each element in index order and do nothing for a
// count of zero or less.
#define ORI_PACK_METHODS(O)                                                                                     \
    void O::marshalCoarse(OriDaspCoarse* r) const { marshalCoarseT(*this, r); }                                \
    void O::marshalFine(OriDaspFine* r) const { marshalFineT(*this, r); }                                      \
    void O::marshalAnimationDasp(OriAnimationDasp* r) const { smallestThree(*this, r); }                       \
    void O::demarshalCoarse(const OriDaspCoarse& r) { rebuild(this, r, true); }                                \
    void O::demarshalFine(const OriDaspFine& r) { rebuild(this, r, true); }                                    \
    void O::demarshalAnimationDasp(const OriAnimationDasp& r) { rebuild(this, r, false); }                     \
    void O::marshalCoarseArray(OriDaspCoarse* records, const O* oris, int count)                               \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].marshalCoarse(&records[i]);                                                                \
    }                                                                                                          \
    void O::demarshalCoarseArray(O* oris, const OriDaspCoarse* records, int count)                             \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].demarshalCoarse(records[i]);                                                               \
    }                                                                                                          \
    void O::marshalFineArray(OriDaspFine* records, const O* oris, int count)                                   \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].marshalFine(&records[i]);                                                                  \
    }                                                                                                          \
    void O::demarshalFineArray(O* oris, const OriDaspFine* records, int count)                                 \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].demarshalFine(records[i]);                                                                 \
    }                                                                                                          \
    void O::marshalAnimationDaspArray(OriAnimationDasp* records, const O* oris, int count)                     \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].marshalAnimationDasp(&records[i]);                                                         \
    }                                                                                                          \
    void O::demarshalAnimationDaspArray(O* oris, const OriAnimationDasp* records, int count)                   \
    {                                                                                                          \
        for (int i = 0; i < count; ++i)                                                                        \
            oris[i].demarshalAnimationDasp(records[i]);                                                        \
    }

// The templates read x, y, z and w directly and take the scalar type from x, so another
// orientation type needs those four members accessible and the same method declarations.
ORI_PACK_METHODS(FastOri)
ORI_PACK_METHODS(DoubleOri)
