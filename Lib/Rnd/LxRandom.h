// Process-wide 12-bit generator with fixed tables for deterministic mixing of integers. Every run
// produces the same sequence. For the main thread: nothing here takes a lock.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API LxRandom
{
public:
    static constexpr int TableSize = 4096;

    // Next output of the shared state, shifted right by 2 and masked to 12 bits.
    static int getRandom12();
    // getRandom12 / 4096.
    static double getRandomDouble();
    // True when getRandom12 / 4096 is less than p.
    static bool chance(double p);
    // Uniform value from 0 to n - 1 for n from 1 to 4096; 0 (and a log line) for other n.
    static int getRandomInRange12(int n);
    // Reseeds the shared state with a = b = c = 1; the tables stay as they are.
    static void resetRandom12();
    // The integer table's entry k mod 4096.
    static int mixToRandom12(int k);
    // A 12-bit value mixed from two integers.
    static int mixToRandom12(int k, int j);
    // The same mix, answered from the double table.
    static double mixToRandomDouble(int k, int j);

private:
    static unsigned mixIndex(int k, int j);
};
