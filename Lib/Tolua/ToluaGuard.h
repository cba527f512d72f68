// Helpers of generated binding packages: the fault guard around calls into objects of user fids
// and the number-to-integer conversion of arguments.
#pragma once

#include "Fid/Fid.h"
#include "Tolua/Tolua.h"

#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

// Whether a call from the current thread into `object` must run under the fault guard: the caller
// runs in the system fid and the object lies in a user fid's heap.
inline bool ToluaNeedsGuard(const void* object)
{
    PixFidManager* m = DefaultFidManager_;
    return m != nullptr && object != nullptr && m->isSystemFidActive() && m->isFidAddress(object);
}

// Calls `call` (which returns the operation's result) under the fault guard when it applies, else
// directly. A fault inside the guarded call raises the script error `faultText`.
template <class F>
inline auto ToluaCall(lua_State* L, const void* object, const char* faultText, F&& call) -> decltype(call())
{
    using R = decltype(call());
    if (!ToluaNeedsGuard(object)) return call();
    if constexpr (std::is_void_v<R>) {
        if (!FidGuardedCall(object, [&] { call(); })) tolua_error(L, faultText);
    }
    else {
        std::optional<R> result;
        if (!FidGuardedCall(object, [&] { result.emplace(call()); })) tolua_error(L, faultText);
        return std::move(*result);
    }
}

// A script number truncated toward zero to a signed 64-bit integer (NaN gives 0; numbers beyond
// the range give its nearest end).
inline long long ToluaInteger(double n)
{
    if (std::isnan(n)) return 0;
    if (n >= 9223372036854775807.0) return 9223372036854775807LL;
    if (n <= -9223372036854775808.0) return -9223372036854775807LL - 1;
    return static_cast<long long>(n);
}

// The low 32 bits of the integer, for 32-bit parameters and enumerations.
template <class T>
inline T ToluaInteger32(double n)
{
    return static_cast<T>(static_cast<unsigned>(static_cast<unsigned long long>(ToluaInteger(n))));
}
