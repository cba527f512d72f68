// Typed front end of the script engine's calls: any number of arguments up to the engine's 13,
// each turned into a ScriptValue by its own constructor (a ScriptValue argument is passed as it
// is), and one array call into the engine instead of its 13 fixed places.
//
//     ScriptValue r = ScriptCall(engine, engine->getGlobal("Add"), 1, 2.5, "three");
#pragma once

#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace script_call_detail {

inline const ScriptValue* Place(const ScriptValue& value, ScriptValue&) { return &value; }

template <class T>
const ScriptValue* Place(const T& value, ScriptValue& slot)
{
    // 64-bit on this platform where the system's code expected 32 bits: say which width is meant.
    static_assert(!std::is_same_v<T, long> && !std::is_same_v<T, unsigned long>, "pass int, unsigned or u64, not long");
    slot = ScriptValue(value);
    return &slot;
}

template <class... A, std::size_t... I>
ScriptValue Call(PixScriptEngine* engine, const ScriptValue& function, std::index_sequence<I...>, const A&... args)
{
    ScriptValue slots[sizeof...(A)];
    const ScriptValue* pointers[] = {Place(args, slots[I])...};
    return engine->callValueArgs(function, pointers, static_cast<int>(sizeof...(A)));
}

}  // namespace script_call_detail

// Calls a function value (a string value names a global function) with the arguments; the first
// result, nil on failure, as the engine's callValue.
template <class... A>
ScriptValue ScriptCall(PixScriptEngine* engine, const ScriptValue& function, const A&... args)
{
    static_assert(sizeof...(A) <= 13, "the script engine's calls take at most 13 arguments");
    if constexpr (sizeof...(A) == 0) return engine->callValueArgs(function, nullptr, 0);
    else return script_call_detail::Call(engine, function, std::index_sequence_for<A...>{}, args...);
}
