/*
 * Stateless formulas that turn volume settings and listener geometry into player levels.
 */
#include "Movie/MovieAudio.h"

#include <cmath>

double MovieMasterVolume(double master, double positional)
{
    // A master of 1 gives about -1284; 0 gives about -4413, which becomes -10000.
    double v = -31.6 * std::pow(10.0, (0.6 - 0.15 * master) * 3.575);
    if (v < -4000)
        v = -10000;
    return v > positional ? positional : v;
}

double MoviePositionalVolume(double d2, double full, double zero)
{
    // Also keeps the division below from dividing by zero.
    if (full >= zero)
        return -10000;
    const double f2 = full * full;
    const double z2 = zero * zero;
    if (d2 < f2)
        return 0;
    if (d2 > z2)
        return -10000;
    // Linear in squared distance: radii 10 and 20 with d2 250 give -5000.
    return (f2 - d2) / (f2 - z2) * -10000;
}

double MovieBalance(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0)
        return 0;
    // Direction (3, 0, 4) gives 6000 * (1 - 0.8) = 1200.
    const double amount = 6000 * (1 - std::fabs(z / length));
    return x / length > 0 ? amount : -amount;
}

double MovieSlotVolume(double master, double positional)
{
    if (master == 0)
        return -10000;
    // Master 0.5 turns positional 0 into -1000.
    return (0.2 * master + 0.8) * (positional + 10000) - 10000;
}

double MovieLinearGain(double hundredthsOfDb)
{
    return std::pow(10.0, hundredthsOfDb / 2000.0);
}

double MoviePanorama(double balance)
{
    // Balance 1200 keeps about 0.25, so the pan is 0.75.
    const double keep = std::pow(10.0, -std::fabs(balance) / 2000.0);
    return balance < 0 ? -(1 - keep) : 1 - keep;
}

double MovieDuckedMusicVolume(double loudest)
{
    return -loudest - 10000;
}
