/*
 * Puts numbers on fixed grids without keeping any state; apart from the wrapping heading and the
 * colour mask, the arithmetic is left to DaspQuantizeDouble, given a range and a bit count.
 */
#include "Swob/SwobQuantize.h"

#include "Daspc/Daspc.h"

#include <cmath>

double RoundSwobOffsetCoordinate(double value)
{
    return DaspQuantizeDouble(value, -1000.0, 1097.151, 21);
}

double RoundSwobHeading(double heading)
{
    return DaspQuantizeDouble(heading, -181.0, 228.4, 11);
}

double RoundSwobUint12(double value)
{
    return DaspQuantizeDouble(value, 0.0, 4095.0, 12);
}

double RoundSwobPositionCoordinate(double value)
{
    return DaspQuantizeDouble(value, -8388608.0, 8388607.984375, 30);
}

double RoundSwobScale(double scale)
{
    return DaspQuantizeDouble(scale, 0.1, 10.0, 16);
}

double RoundSwobUnitFraction(double value)
{
    return DaspQuantizeDouble(value, 0.0, 1.27, 7);
}

double ClampAndRoundSwobHeading(double heading)
{
    if (heading < -181.0)
        heading = -181.0;
    else if (heading > 180.0)
        heading = 180.0;
    return RoundSwobHeading(heading);
}

double NormalizeAndRoundSwobHeading(double heading)
{
    // fmod of an infinity or a NaN is NaN, which would pass both loops and reach the integer cast,
    // where it is undefined.
    if (!std::isfinite(heading))
        return -181.0;
    double b = std::fmod(heading, 360.0);
    while (b < -181.0)
        b += 360.0;
    while (b > 179.0)
        b -= 360.0;
    if (b < -181.0)
        return -181.0;
    // b is at least -181, so adding 0.5 and truncating rounds to the nearest step: 270 wraps to
    // -90, n is 455, the result -90.
    const s64 n = static_cast<s64>((b + 181.0) * 5.0 + 0.5);
    return static_cast<double>(n) * 0.2 - 181.0;
}

u32 SwobRgb8BitColorMask(u32 color)
{
    return color & 0xFFFFFFu;
}
