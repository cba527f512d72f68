/*
 * The factory allocates the adjustable clock under its own heap tag.
 */
#include "TimeApi/PoxAdjustableTimeClock.h"

#include "ZamtaCore/Heap.h"

PoxAdjustableTimeClock* NewAdjustableTimeClock()
{
    return ZAMTA_NEW_TAG("AdjustableTimeClock", SystemNew, false) PoxAdjustableTimeClock;
}
