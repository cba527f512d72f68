// Requests: asynchronous work that reports its end exactly once to a requester.
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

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

// A request that its owner starts once; cancelRequest ends it without a report.
class ZAMTA_KERNEL_API PixRequest
{
public:
    virtual void startRequest() = 0;
    virtual void cancelRequest() = 0;

protected:
    ~PixRequest() = default;
};

// A task request: the owner sets a requester and starts it once; it reports exactly one of
// onRequestComplete or onRequestError (possibly before startRequest returns) and then destroys
// itself. cancelRequest destroys it without a report.
class ZAMTA_KERNEL_API PixTaskRequest : public PixRequest
{
public:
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

// A task request that combines others: tasks added before it starts run in series or in
// parallel, and the first error is reported once.
class ZAMTA_KERNEL_API PixMultiTask : public PixTaskRequest
{
public:
    virtual void addTask(PixTaskRequest* task) = 0;

protected:
    ~PixMultiTask() = default;
};

// Told when a started no-cancel request is cancelled (its inner request runs on).
class ZAMTA_KERNEL_API PixCancelState
{
public:
    virtual void onRequestCanceled(PixTaskRequest* request) = 0;

    // Shared state that logs the cancelled request's name.
    static PixCancelState* null();

protected:
    ~PixCancelState() = default;
};

// Told when a request container gets its first request and when its last one leaves.
class ZAMTA_KERNEL_API PixSerializeState
{
public:
    virtual void onContainerBusy() = 0;
    virtual void onContainerIdle() = 0;

    // Shared state that does nothing.
    static PixSerializeState* null();

protected:
    ~PixSerializeState() = default;
};

// Decides when a request container may start another of its requests.
class ZAMTA_KERNEL_API PixMultiRequestContainerStartPolicy
{
public:
    virtual void onRequestStarted() = 0;
    virtual void onRequestFinished() = 0;
    virtual bool canStartRequest() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixMultiRequestContainerStartPolicy() = default;
};

// Base of task requests that may finish inside their own startRequest. A derived request calls
// complete() or fail() whenever it ends, and ends its startRequest with endStart(): an end
// reached before then is reported when the start ends.
class ZAMTA_KERNEL_API TaskRequestBase : public PixTaskRequest
{
public:
    void setRequester(PixRequester* requester) override { requester_ = requester; }

protected:
    TaskRequestBase();
    virtual ~TaskRequestBase();

    void complete();
    void fail(int code, const WChar* text);
    // Destroys the request when started, else marks it completed synchronously.
    void finish();
    void endStart();
    // "Error(text)", "SyncError(text)", "Complete", "SyncComplete", "Started" or "Unstarted".
    const WChar* stateText(Name& buffer) const;
    bool completedSynchronously() const { return completedSynchronously_; }
    bool started() const { return started_; }

    PixRequester* requester_ = nullptr;

private:
    bool started_ = false;
    bool completedSynchronously_ = false;
    WChar* errorText_ = nullptr;
    int errorCode_ = 0;
};

// Runs its tasks one after another.
ZAMTA_KERNEL_API PixMultiTask* NewSeriesTask();
// Starts all its tasks at once and completes when all have completed.
ZAMTA_KERNEL_API PixMultiTask* NewParallelTask();

// Requests it adapts, once started, cannot be cancelled: cancelling tells the cancel state and
// only stops the report.
ZAMTA_KERNEL_API PixTaskRequestAdapter* NewNoCancelTaskRequestAdapter(PixCancelState* cancelState);
// Requests it adapts start when their owner starts them and the policy allows.
ZAMTA_KERNEL_API PixTaskRequestAdapter* NewMultiRequestContainerTaskRequestAdapter(
    PixSerializeState* serializeState, PixMultiRequestContainerStartPolicy* policy);
// One adapted request at a time, in the order their owners started them.
ZAMTA_KERNEL_API PixTaskRequestAdapter* NewSerializeTaskRequestAdapter(PixSerializeState* serializeState);
// At most limit adapted requests at a time.
ZAMTA_KERNEL_API PixTaskRequestAdapter* NewRateLimitTaskRequestAdapter(PixSerializeState* serializeState,
                                                                       unsigned limit);
ZAMTA_KERNEL_API PixMultiRequestContainerStartPolicy* NewRateLimitMultiRequestContainerStartPolicy(unsigned limit);
