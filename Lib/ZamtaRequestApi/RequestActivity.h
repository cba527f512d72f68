// How a request container runs each request in the activity that started it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The causality layer installs the functions. Until then requests carry no activity.
struct RequestActivityHooks
{
    // A held reference to the calling thread's activity, or null.
    void* (*hold)(const WChar* name);
    // Makes the held activity current; returns what `leave` gets.
    void* (*enter)(void* held);
    // Makes `previous` current again and drops the held reference.
    void (*leave)(void* held, void* previous);
    // Drops a held reference that was never entered.
    void (*drop)(void* held);
};
ZAMTA_KERNEL_API void SetRequestActivityHooks(const RequestActivityHooks& hooks);
