// The pool scheduler: each task runs on a fiber taken as a limited resource, and the children a
// waiting task starts under its causality run on that task's own fiber ("recycling").
#pragma once

#include "Fiber/Scheduler.h"
#include "Zamta/StringId.h"
#include "Zamta/ZamtaBase.h"

class PixCausalityFactory;

// A granted fiber resource; it takes trace notes.
class ZAMTA_NETCLIENT_API PixFiberResource
{
public:
    virtual void note(const WChar* text) = 0;
    virtual void release() = 0;

protected:
    ~PixFiberResource() = default;
};

// What the pool needs of a resource dispenser: a resource type with a limit, and requests that
// complete when a resource of the type is granted (*resource is then set).
class ZAMTA_NETCLIENT_API PixFiberResourceDispenser
{
public:
    virtual void addSimpleResourceType(StringId type, unsigned limit) = 0;
    virtual PixTaskRequest* newResourceRequest(StringId type, int zero, const WChar* name,
                                               PixFiberResource** resource) = 0;

protected:
    ~PixFiberResourceDispenser() = default;
};

// The pool size: FIBERPOOLSIZE when set (unsigned decimal), else requested, else 500.
ZAMTA_NETCLIENT_API unsigned FiberPoolSize(unsigned requested);
// The resource type of pool fibers.
ZAMTA_NETCLIENT_API StringId FiberResourceType();

// Without a causality factory nothing is recycled; without a dispenser fibers are not limited.
ZAMTA_NETCLIENT_API PixScheduler* NewPoolScheduler(PixScheduler* base, PixCausalityFactory* factory,
                                                  PixFiberResourceDispenser* dispenser, unsigned poolSize);
