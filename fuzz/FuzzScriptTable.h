// Script values built of fuzz bytes through the script engine's table API: numbers of every kind
// (NaN, infinities, huge and tiny), strings from a target's key list, empty strings, nil and nested
// tables whose keys are the list's names or small integers.
#pragma once

#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"

#include <cstring>
#include <limits>

struct FuzzScriptBytes
{
    const u8* at;
    size_t left;
    u8 next()
    {
        if (left == 0)
            return 0;
        --left;
        return *at++;
    }
    double number()
    {
        const u8 kind = next();
        switch (kind % 8) {
        case 0: return static_cast<double>(static_cast<s8>(next()));
        case 1: return next() / 16.0;
        case 2: return std::numeric_limits<double>::quiet_NaN();
        case 3: return (kind & 0x80) ? std::numeric_limits<double>::infinity() : -1e300;
        case 4: return static_cast<double>(static_cast<s32>(next() << 24 | next() << 16 | next() << 8 | next()));
        case 5: return 4294967295.0 + next();
        default: {
            float f = 0;
            u8 raw[4] = {next(), next(), next(), next()};
            std::memcpy(&f, raw, 4);
            return f;
        }
        }
    }
};

// The names and limits of a target's tables.
struct FuzzScriptShape
{
    const char* const* keys;
    unsigned keyCount;
    unsigned entriesModulo;  // a table has next() % entriesModulo entries
    unsigned integerKeys;    // integer keys are next() % integerKeys
    int deepest;             // tables nest below this depth only
};

inline ScriptValue FuzzScriptTable(PixScriptEngine* engine, FuzzScriptBytes& in, const FuzzScriptShape& shape,
                                   int depth);

inline ScriptValue FuzzScriptValue(PixScriptEngine* engine, FuzzScriptBytes& in, const FuzzScriptShape& shape,
                                   int depth)
{
    switch (in.next() % 5) {
    case 0: return ScriptValue(in.number());
    case 1: return ScriptValue(shape.keys[in.next() % shape.keyCount]);
    case 2: return ScriptValue("");
    case 3: return depth < shape.deepest ? FuzzScriptTable(engine, in, shape, depth) : ScriptValue(1);
    default: return ScriptValue();
    }
}

inline ScriptValue FuzzScriptTable(PixScriptEngine* engine, FuzzScriptBytes& in, const FuzzScriptShape& shape,
                                   int depth)
{
    ScriptValue table = engine->newTable();
    const unsigned count = in.next() % shape.entriesModulo;
    for (unsigned i = 0; i < count && in.left > 0; ++i) {
        const u8 how = in.next();
        ScriptValue key = (how & 1) != 0 ? ScriptValue(shape.keys[in.next() % shape.keyCount])
                                         : ScriptValue(static_cast<int>(in.next() % shape.integerKeys));
        engine->setTableValue(table, key, FuzzScriptValue(engine, in, shape, depth + 1));
    }
    return table;
}
