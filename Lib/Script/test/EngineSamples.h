// A class bound by the engine tests' own binding package: an array field, a class variable and a
// method that faults.
#pragma once

#include "Script/ScriptValue.h"
#include "Zamta/Fatal.h"

class EngineGauge
{
public:
    void fault() { RaiseAccessFault(); }
    // Keeps `value` and hands back the one kept before.
    ScriptValue swap(const ScriptValue& value)
    {
        ScriptValue old = kept;
        kept = value;
        return old;
    }
    ScriptValue kept;
    int readings[3] = {1, 2, 3};
    static inline int limit = 10;
};
