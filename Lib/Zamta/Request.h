// Requests: asynchronous work that reports its end exactly once to a requester.
#pragma once

#include "Zamta/Name.h"
#include "Zamta/ZamtaBase.h"

// Receiver of a task request's single report.
class ZAMTA_KERNEL_API PixRequester
{
public:
    virtual void onRequestComplete() = 0;
    virtual void onRequestError(int code, const WChar* text) = 0;

    // Shared requester that ignores completions and logs errors that nobody receives.
    static PixRequester* null();

protected:
    ~PixRequester() = default;
};

// A task request: the owner sets a requester and starts it once; it reports exactly one of
// onRequestComplete or onRequestError (possibly before startRequest returns) and then destroys
// itself. cancelRequest destroys it without a report.
class ZAMTA_KERNEL_API PixTaskRequest
{
public:
    virtual void startRequest() = 0;
    virtual void cancelRequest() = 0;
    virtual void setRequester(PixRequester* requester) = 0;
    // Fills the buffer with the request's name and returns its text.
    virtual const WChar* name(Name& buffer) = 0;

    // Shared request that completes as soon as it is started; never destroyed.
    static PixTaskRequest* null();

protected:
    ~PixTaskRequest() = default;
};

// Wraps a task request to change how it starts or is cancelled.
class ZAMTA_KERNEL_API PixTaskRequestAdapter
{
public:
    virtual PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) = 0;
    virtual void deleteMe() = 0;

    // Shared adapter that returns every request unchanged.
    static PixTaskRequestAdapter* null();

protected:
    ~PixTaskRequestAdapter() = default;
};
