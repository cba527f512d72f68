// Profiling hooks. Profiling is switched off in this build: the service is absent and every
// hook does nothing, but the interfaces stay so that callers need no conditions, and the
// environment still carries the listener that profiled events would go to.
#pragma once

#include "EventApi/ProfTracker.h"
#include "Prof/PixProfService.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

// The pointer variable "ProfEventListener" of the environment; null when unset.
ZAMTA_KERNEL_API PixProfEventListener* GetProfEventListener(PixEnvironment* environment);
ZAMTA_KERNEL_API void SetProfEventListener(PixEnvironment* environment, PixProfEventListener* listener);

// Always false.
ZAMTA_KERNEL_API bool ProfilingState();
// Always null.
ZAMTA_KERNEL_API PixProfService* DefaultProfService();

// These do nothing.
ZAMTA_KERNEL_API void ProfSetDefaultBudgets();
ZAMTA_KERNEL_API void ProfSetEnvironment(PixEnvironment* environment);
ZAMTA_KERNEL_API void ProfilingEnable();
ZAMTA_KERNEL_API void ProfilingDisable();
ZAMTA_KERNEL_API void ProfDigest();
ZAMTA_KERNEL_API void ProfDump();
ZAMTA_KERNEL_API void ProfAccountSetBudget(const ProfAccountHandle& account, double seconds);
ZAMTA_KERNEL_API void ProfAccountAddSubaccount(const ProfAccountHandle& account, const ProfAccountHandle& subaccount);
