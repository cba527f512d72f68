// Runs a virtual queue's events (kernel events and the Qt pump alike) in steps of the pump's
// interval until a predicate holds or the virtual time runs out; no wall-clock waits.
#pragma once

#include "VirtualQueue.h"

#include <cmath>
#include <functional>

// True as soon as the predicate holds (checked before the first step and after each).
inline bool PumpUntil(VirtualQueue& queue, const std::function<bool()>& predicate, double maxVirtualSeconds,
                      double step = 0.02)
{
    // Whole steps, so that sums of inexact steps do not add one.
    const long steps = static_cast<long>(std::ceil(maxVirtualSeconds / step - 1e-9));
    for (long i = 0;; ++i) {
        if (predicate())
            return true;
        if (i >= steps)
            return false;
        queue.advance(step);
    }
}
