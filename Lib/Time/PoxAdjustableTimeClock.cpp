#include "Time/PoxAdjustableTimeClock.h"

#include "Zamta/Heap.h"

PoxAdjustableTimeClock* NewAdjustableTimeClock()
{
    return ZAMTA_NEW_TAG("AdjustableTimeClock", SystemNew, false) PoxAdjustableTimeClock;
}
