// Typed accessors of the services and values that parts share through the environment, the
// exported names of the others, and small helpers for integer switches.
//
// For a service N of interface T, GetN(env) gives the pointer variable "N" (null while none is
// published) and SetN(env, service) publishes it (without override). The list is Env/EnvNames.def.
#pragma once

#include "Env/PixEnvironment.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// The service interfaces, declared by the modules that implement them.
#define ENV_SERVICE(N, T) class T;
#define ENV_STRUCT_SERVICE(N, T) struct T;
#include "Env/EnvNames.def"

#define ENV_SERVICE(N, T)                                 \
    ZAMTA_KERNEL_API T* Get##N(PixEnvironment* env);      \
    ZAMTA_KERNEL_API void Set##N(PixEnvironment* env, T* value);
#define ENV_INTEGER(N)                                    \
    ZAMTA_KERNEL_API u64 Get##N(PixEnvironment* env);     \
    ZAMTA_KERNEL_API void Set##N(PixEnvironment* env, u64 value);
#define ENV_LOW32(N) ENV_INTEGER(N)
#define ENV_NAME(C, text) extern ZAMTA_KERNEL_API const StringId C;
#include "Env/EnvNames.def"

// Integer switches; every write is made without override.
ZAMTA_KERNEL_API u64 EnvIntegerVariable(PixEnvironment* env, const StringId& name, u64 defaultValue);
ZAMTA_KERNEL_API double EnvDoubleVariable(PixEnvironment* env, const StringId& name, double defaultValue);
ZAMTA_KERNEL_API StringId EnvStringVariable(PixEnvironment* env, const StringId& name, const StringId& defaultValue);
ZAMTA_KERNEL_API void EnvSetInteger(PixEnvironment* env, const StringId& name, u64 value);
// Adds one to the value (0 when unset).
ZAMTA_KERNEL_API void EnvIncrementInteger(PixEnvironment* env, const StringId& name);
// Stores 1 when the value (0 when unset) was 0, else 0; true when it stored 1.
ZAMTA_KERNEL_API bool EnvToggleInteger(PixEnvironment* env, const StringId& name);
// Stores and returns (value + 1) modulo count; 0 when count is 0.
ZAMTA_KERNEL_API u64 EnvModToggleInteger(PixEnvironment* env, const StringId& name, u64 count);
// "unset", "Pointer", "Double", "Integer" or "String"; "badType" for any other value.
ZAMTA_KERNEL_API StringId EnvVarPresenceTypeToString(EnvVarPresence presence);
