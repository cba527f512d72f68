// The pool scheduler: each task runs on a fiber taken as a limited resource, and the children a
// waiting task starts under its causality run on that task's own fiber ("recycling").
#pragma once

#include "Fiber/Scheduler.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCausalityFactory;
class PixResourceDispenser;

// The pool size: FIBERPOOLSIZE when set (unsigned decimal), else requested, else 500.
ZAMTA_NETCLIENT_API unsigned FiberPoolSize(unsigned requested);
// The dispenser's resource type of pool fibers (simple resources).
ZAMTA_NETCLIENT_API StringId FiberResourceType();

// Registers the fiber resource type with the dispenser (pool size instances). With FIBEROLDPOOL
// set, every fiber is a base fiber run while holding a fiber resource and nothing is recycled.
// Without a causality factory nothing is recycled; without a dispenser fibers are not limited.
ZAMTA_NETCLIENT_API PixScheduler* NewPoolScheduler(PixScheduler* base, PixCausalityFactory* factory,
                                                  PixResourceDispenser* dispenser, unsigned poolSize);
