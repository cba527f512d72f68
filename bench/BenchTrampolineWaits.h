// The bound object of the benchmark's fiber-waiting member: a wait that completes at once, and a
// plain member of the same work for the call through the same path.
#pragma once

#include "FiberApi/PixFiber.h"

class BenchStory
{
public:
    WaitResult advance(PixFiber* fiber, int n)
    {
        waitedOn = fiber;
        total += n;
        return WaitResultCompleted;
    }
    int count(int n)
    {
        total += n;
        return total;
    }
    PixFiber* waitedOn = nullptr;
    int total = 0;
};
