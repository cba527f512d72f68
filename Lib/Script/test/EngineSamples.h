// A class bound by the engine tests' own binding package: an array field, a class variable and a
// method that faults.
#pragma once

#include "Zamta/Fatal.h"

class EngineGauge
{
public:
    void fault() { RaiseAccessFault(); }
    int readings[3] = {1, 2, 3};
    static inline int limit = 10;
};
