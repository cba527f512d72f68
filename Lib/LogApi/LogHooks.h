// Hooks through which the log service reaches the layers above it, and through which the modules
// below the service reach it.
#pragma once

#include "LogApi/Log.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCausalityFactory;

// The log service's entry points behind LogFacilityHandle, _LogToSink and LogFanOutSink. The
// service's module installs them when the library loads; handles made before are bound then.
struct LogServiceHooks
{
    // The facility of that name (made when missing), with its priority mask in *mask.
    PixLogFacility* (*facility)(const WChar* name, const std::atomic<u32>** mask);
    void (*toSink)(PixLogSink* sink, const LogFacilityHandle& handle, int priority, const WChar* format,
                   PrintfArgList args);
    PixLogSink* (*fanOutSink)();
};
// Installs the entry points (kept, not copied) and binds the handles waiting for them; null makes
// new handles wait again. Returns the previous entry points.
ZAMTA_KERNEL_API const LogServiceHooks* LogSetServiceHooks(const LogServiceHooks* hooks);

// The installed tag source (LogSetTagSource), or null.
ZAMTA_KERNEL_API PixLogTagSource* LogTagSource();

// Called with the factory the log service is given (null when it is taken away); the causality
// layer installs it to make its tag source follow that factory. Returns the previous hook.
using LogCausalityFactoryHook = void (*)(PixCausalityFactory* factory);
ZAMTA_KERNEL_API LogCausalityFactoryHook LogSetCausalityFactoryHook(LogCausalityFactoryHook hook);
// The installed causality-factory hook, or null.
ZAMTA_KERNEL_API LogCausalityFactoryHook LogCurrentCausalityFactoryHook();
