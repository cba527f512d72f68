/*
 * Holds the ball's property ranges in one table and uses it in two ways. An edited value outside
 * its range is refused, and an accepted one is rounded by a trip through the wire format, so that
 * it equals what a peer would read. A received part is treated more leniently: out-of-range values
 * are clamped, and only unusable ones cause a refusal. The throw release is separate and depends
 * only on the hand's position and orientation.
 */
#include "Store/ZamtaBallPhysics.h"

#include "LogApi/Log.h"
#include "Roviv/RovivContact.h"

#include <algorithm>
#include <cmath>

static LogFacilityHandle sLog(u"ZamtaBall");

namespace {

const ZamtaBallFloatEdprop kFloatEdprops[ZamtaBallFloatEdpropCount] = {
    {ZamtaBallEdpropRadius, u"radius", 0.01, 5.0, 0.01, 0.3},
    {ZamtaBallEdpropMass, u"mass", 50.0, 300.0, 0.1, 100.0},
    {ZamtaBallEdpropRestitution, u"restitution", 0.01, 0.99, 0.01, 0.2},
    {ZamtaBallEdpropDynamicFriction, u"dynamicSurfaceFriction", 0.01, 2.0, 0.01, 0.2},
    {ZamtaBallEdpropStaticFriction, u"staticSurfaceFriction", 0.01, 2.0, 0.01, 0.3},
};

// Searches by the index field, not by row, so 4 finds the first row; null for an index outside the
// table.
const ZamtaBallFloatEdprop* Find(int index)
{
    for (const ZamtaBallFloatEdprop& e : kFloatEdprops)
        if (e.index == index)
            return &e;
    return nullptr;
}

// The value as the physical part carries it: packed and read back.
double OnGrid(int index, double value)
{
    ZamtaBallDasp part{};
    part.code = 33;
    // The whole part is packed at once, so the fields not being rounded need valid values too;
    // zeros would lie below their ranges.
    part.phys = {0.01, 50.0, 0.01, 0.01, 0.01};
    double* field = index == ZamtaBallEdpropRadius         ? &part.phys.radius
                    : index == ZamtaBallEdpropMass         ? &part.phys.mass
                    : index == ZamtaBallEdpropRestitution  ? &part.phys.restitution
                    : index == ZamtaBallEdpropStaticFriction ? &part.phys.staticSurfaceFriction
                                                             : &part.phys.dynamicSurfaceFriction;
    *field = value;
    u8 bytes[16];
    const unsigned n = ZamtaBallDaspMarshal(part, bytes, sizeof bytes);
    ZamtaBallDasp back{};
    unsigned used = 0;
    // If the trip fails, the value is kept unrounded.
    if (n == 0 || ZamtaBallDaspDemarshal(bytes, n, &back, &used) != Ok)
        return value;
    return index == ZamtaBallEdpropRadius           ? back.phys.radius
           : index == ZamtaBallEdpropMass           ? back.phys.mass
           : index == ZamtaBallEdpropRestitution    ? back.phys.restitution
           : index == ZamtaBallEdpropStaticFriction ? back.phys.staticSurfaceFriction
                                                    : back.phys.dynamicSurfaceFriction;
}

double Clamped(int index, double value)
{
    // The result is used unchecked: index must be one of the table's five.
    const ZamtaBallFloatEdprop* e = Find(index);
    return std::clamp(value, e->minimum, e->maximum);
}

}  // namespace

const ZamtaBallFloatEdprop* ZamtaBallFloatEdprops()
{
    return kFloatEdprops;
}

bool ZamtaBallCheckFloatEdprop(int index, float value, double* stored)
{
    const ZamtaBallFloatEdprop* e = Find(index);
    if (e == nullptr || std::isnan(value))
        return false;
    // The bounds are narrowed to float first. 0.99 as a float is slightly above the double 0.99,
    // so comparing against the double would refuse an edit to exactly the maximum.
    if (value < static_cast<float>(e->minimum) || value > static_cast<float>(e->maximum))
        return false;
    *stored = OnGrid(index, value);
    return true;
}

bool ZamtaBallPhysicalFromPart(const ZamtaBallDaspPhys& part, ZamtaBallPhysical* out)
{
    const double values[] = {part.radius, part.mass, part.restitution, part.staticSurfaceFriction,
                             part.dynamicSurfaceFriction};
    // Must come before the clamping, because std::clamp hands a NaN back unchanged.
    for (double v : values)
        if (std::isnan(v)) {
            ZLOG(sLog, 3, u"ZamtaBall: physical properties with a value that is not a number refused\n");
            return false;
        }
    // Tested on the raw values: after clamping, a radius of -1 would pass as 0.01. Since out is
    // written only below, a refusal leaves it untouched.
    if (!(part.radius > 0.0) || !(part.mass > 0.0)) {
        ZLOG(sLog, 3, u"ZamtaBall: physical properties with radius %f and mass %f refused\n", part.radius, part.mass);
        return false;
    }
    out->radius = Clamped(ZamtaBallEdpropRadius, part.radius);
    out->mass = Clamped(ZamtaBallEdpropMass, part.mass);
    out->restitution = Clamped(ZamtaBallEdpropRestitution, part.restitution);
    out->staticFriction = Clamped(ZamtaBallEdpropStaticFriction, part.staticSurfaceFriction);
    out->dynamicFriction = Clamped(ZamtaBallEdpropDynamicFriction, part.dynamicSurfaceFriction);
    out->boundingExtent = std::max(10.0, out->radius);
    // Uses the clamped values, so a received mass of 400 counts as 300 here.
    out->relativeDensity = RovivRelativeDensity(out->mass, out->radius);
    return true;
}

void ZamtaBallThrowRelease(const Triple& hand, const FastOri& orientation, Triple* position, Triple* velocity)
{
    Triple offset;
    // The offset is in the hand's frame and is turned before being added. With an identity
    // orientation, a hand at (1, 2, 3) gives the position (1, 2, 2.2) and the velocity (0, 8, -8).
    FastOri::apply(Triple(0, 0, -0.8), orientation, &offset);
    *position = Triple(hand.x() + offset.x(), hand.y() + offset.y(), hand.z() + offset.z());
    FastOri::apply(Triple(0, 8, -8), orientation, velocity);
}
