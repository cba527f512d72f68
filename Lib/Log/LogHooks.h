// Hooks through which the log service reaches the layers above it.
#pragma once

#include "Zamta/ZamtaBase.h"

class PixCausalityFactory;

// Called with the factory the log service is given (null when it is taken away); the causality
// layer installs it to make its tag source follow that factory. Returns the previous hook.
using LogCausalityFactoryHook = void (*)(PixCausalityFactory* factory);
ZAMTA_KERNEL_API LogCausalityFactoryHook LogSetCausalityFactoryHook(LogCausalityFactoryHook hook);
