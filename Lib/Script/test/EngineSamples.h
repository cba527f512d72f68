// Classes bound by the engine tests' own binding package: an array field, a class variable, methods
// that fault, and a record in the structure form.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaCore/Fatal.h"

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
    // The gauge's 8 bytes (null when more are asked for), and the sum of `length` bytes from `data`.
    void* bytes(int length) { return length <= 8 ? raw : nullptr; }
    int sum(const void* data, int length)
    {
        int total = 0;
        for (int i = 0; i < length; ++i) total += static_cast<const unsigned char*>(data)[i];
        return total;
    }
    ScriptValue kept;
    unsigned char raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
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
