// Comparing the controls two copies of the buggy computed.
#pragma once

#include "Buggy/BuggyPhysics.h"

// The steps from first to last at which the two give different controls (every field the wire
// record carries but headingDelta, which nothing reads).
template <class A, class B>
int BuggyStepsWithOtherControls(A& a, B& b, s64 first, s64 last)
{
    int differing = 0;
    for (s64 s = first; s <= last; ++s) {
        const BuggyUiDasp x = a.controlsAt(s);
        const BuggyUiDasp y = b.controlsAt(s);
        if (x.bits != y.bits || x.gasPedal != y.gasPedal || x.brake != y.brake || x.heading != y.heading ||
            x.elapsedTimeSinceGasPedalEvent != y.elapsedTimeSinceGasPedalEvent)
            ++differing;
    }
    return differing;
}
