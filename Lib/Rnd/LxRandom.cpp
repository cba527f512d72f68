/*
 * Draws 12-bit numbers from one process-wide ISAAC state and mixes integers through two tables
 * filled from it. Public calls pass through Ready, which on first use seeds with 1 and fills the
 * doubles, then the ints; ordinary draws therefore start after 8192 outputs, while a reset returns
 * to the first.
 */
#include "Rnd/LxRandom.h"

#include "LogApi/Log.h"
#include "Rnd/Isaac.h"

namespace {

LogFacilityHandle sLog(u"Rnd");

struct LxRandomState
{
    IsaacState<4> isaac;
    double doubles[LxRandom::TableSize];
    int ints[LxRandom::TableSize];
    bool tablesBuilt = false;

    LxRandomState() { isaac.seedAll(0); }
};

LxRandomState& SharedState()
{
    static LxRandomState* state = new LxRandomState;
    return *state;
}

int NextRandom12(LxRandomState& s)
{
    return static_cast<int>((s.isaac.next() >> 2) & 0xFFFu);
}

// The shared state, with the tables built on first use.
LxRandomState& Ready()
{
    LxRandomState& s = SharedState();
    if (!s.tablesBuilt) {
        s.tablesBuilt = true;
        s.isaac.seedAll(1);
        for (double& d : s.doubles)
            d = NextRandom12(s) / 4096.0;
        for (int& v : s.ints)
            v = NextRandom12(s);
    }
    return s;
}

// Made during static initialisation, as the shared state's first seeding is.
[[maybe_unused]] const LxRandomState& sInit = SharedState();

}  // namespace

int LxRandom::getRandom12()
{
    return NextRandom12(Ready());
}

double LxRandom::getRandomDouble()
{
    return getRandom12() / 4096.0;
}

bool LxRandom::chance(double p)
{
    return getRandom12() / 4096.0 < p;
}

int LxRandom::getRandomInRange12(int n)
{
    if (n < 1 || n > TableSize) {
        ZLOG(sLog, 2, u"LxRandom::getRandomInRange12: range %d outside 1 to 4096\n", n);
        Ready();
        return 0;
    }
    // Draws from the largest multiple of n upwards are repeated to keep the result uniform: n = 10
    // gives limit 4090, so 4090 to 4095 are rejected.
    const int limit = n * (TableSize / n);
    int v;
    do {
        v = getRandom12();
    } while (v >= limit);
    return v % n;
}

void LxRandom::resetRandom12()
{
    Ready().isaac.seedAll(1);
}

int LxRandom::mixToRandom12(int k)
{
    return Ready().ints[static_cast<unsigned>(k) & 0xFFFu];
}

unsigned LxRandom::mixIndex(int k, int j)
{
    const LxRandomState& s = Ready();
    // Negating as unsigned is defined even for the smallest int; j = -1 selects entry 2.
    const unsigned i1 = (j >= 0 ? static_cast<unsigned>(j) : 2u * (0u - static_cast<unsigned>(j))) & 0xFFFu;
    const s64 x = static_cast<s64>((s.doubles[i1] + 1.0) * static_cast<double>(k));
    u64 i2 = static_cast<u64>(x < 0 ? -x : x);
    // Separates the signs of k: with table entry 0.5, k = 3 gives 4 and k = -3 gives 8.
    if (k < 0)
        i2 *= 2;
    return static_cast<unsigned>(i2 & 0xFFFu);
}

int LxRandom::mixToRandom12(int k, int j)
{
    return Ready().ints[mixIndex(k, j)];
}

double LxRandom::mixToRandomDouble(int k, int j)
{
    return Ready().doubles[mixIndex(k, j)];
}
