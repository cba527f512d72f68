// Classes bound by the engine tests' own binding package: an array field, a class variable, methods
// that fault, and a record in the structure form.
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

// A record made and deleted by scripts: the constructor starts its count at 1.
class EngineTally
{
public:
    EngineTally() : count_(1) {}
    ~EngineTally() { ++destroyed; }
    void add(int amount)
    {
        ++count_;
        total_ += static_cast<u64>(amount);
    }
    void fault() { RaiseAccessFault(); }
    int count_;
    u64 total_ = 0;
    static inline int destroyed = 0;
};
