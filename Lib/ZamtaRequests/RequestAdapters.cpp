// Task-request adapters: the no-cancel adapter and the request container with its start policy.
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/QueuedTaskRequest.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaRequestApi/RequestActivity.h"
#include "ZamtaRequests/WatchedRequester.h"

#include <algorithm>
#include <vector>

static LogFacilityHandle sLog(u"TaskRequestAdapters");

namespace {

// --- Bridges -----------------------------------------------------------------------------------
// Calls into a requester run in its domain.

template <class F>
void GuardedRequesterCall(const void* requester, F&& callable)
{
    FidGuardedCall(requester, callable);
}

// Installed by a static initialiser of the causality layer.
constinit RequestActivityHooks gActivity{nullptr, nullptr, nullptr, nullptr};

// The starter's activity, held for the request.
void* HoldActivity()
{
    return gActivity.hold != nullptr ? gActivity.hold(u"MultiRequestContainerTaskRequestAdapter::Request::startRequest")
                                     : nullptr;
}

void DropActivity(PixCausalityRef*& slot)
{
    if (void* held = slot) {
        slot = nullptr;
        gActivity.drop(held);
    }
}

// Runs under the held activity of a request, which it takes from the request's slot.
class ActivityScope
{
public:
    explicit ActivityScope(PixCausalityRef*& slot) : held_(slot)
    {
        slot = nullptr;
        if (held_ != nullptr)
            previous_ = gActivity.enter(held_);
    }
    ~ActivityScope()
    {
        if (held_ != nullptr)
            gActivity.leave(held_, previous_);
    }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

private:
    void* held_;
    void* previous_ = nullptr;
};

// --- Null states ---------------------------------------------------------------------------------

class NullCancelState final : public PixCancelState
{
public:
    void onRequestCanceled(PixTaskRequest* request) override
    {
        Name name;
        ZLOG(sLog, 3, u"NullCancelState::onRequestCanceled - name '%s'.\n",
             request != nullptr ? request->name(name) : u"");
    }
};

class NullSerializeState final : public PixSerializeState
{
public:
    void onContainerBusy() override {}
    void onContainerIdle() override {}
};

// --- No-cancel adapter -------------------------------------------------------------------------

class NoCancelRequest final : public PixTaskRequest, private PixRequester, private FidTerminationWatch::Context
{
public:
    NoCancelRequest(PixTaskRequest* inner, PixCancelState* cancelState)
        : inner_(inner), cancelState_(cancelState), requester_(this)
    {
    }

    void startRequest() override
    {
        inner_->setRequester(this);
        started_ = true;
        inner_->startRequest();
    }
    void cancelRequest() override
    {
        requester_.unwatch();
        if (started_) {
            // The inner request runs on; this request stays until it ends.
            cancelState_->onRequestCanceled(inner_);
            return;
        }
        inner_->cancelRequest();
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_.watch(requester); }
    const WChar* name(Name& buffer) override
    {
        Name inner;
        buffer.sprintf(u"NoCancelAdapter.%s", inner_ != nullptr ? inner_->name(inner) : u"");
        return buffer.text();
    }

private:
    ~NoCancelRequest() = default;

    // The requester's domain died: as if cancelled.
    void onWatchedFidTerminated() override
    {
        requester_.unwatch();
        cancelRequest();
    }

    void onRequestComplete() override
    {
        inner_ = nullptr;
        if (PixRequester* requester = requester_.get()) {
            requester_.unwatch();
            GuardedRequesterCall(requester, [&] { requester->onRequestComplete(); });
        }
        delete this;
    }
    void onRequestError(int code, const WChar* text) override
    {
        inner_ = nullptr;
        if (PixRequester* requester = requester_.get()) {
            requester_.unwatch();
            GuardedRequesterCall(requester, [&] { requester->onRequestError(code, text); });
        }
        delete this;
    }

    PixTaskRequest* inner_;
    PixCancelState* cancelState_;
    WatchedRequester requester_;
    bool started_ = false;
};

class NoCancelTaskRequestAdapter final : public PixTaskRequestAdapter
{
public:
    explicit NoCancelTaskRequestAdapter(PixCancelState* cancelState)
        : cancelState_(cancelState != nullptr ? cancelState : PixCancelState::null())
    {
    }
    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        return ZAMTA_NEW_TAG("Request", SystemNew, false) NoCancelRequest(request, cancelState_);
    }
    void deleteMe() override { delete this; }

private:
    ~NoCancelTaskRequestAdapter() = default;
    PixCancelState* cancelState_;
};

// --- Request container -------------------------------------------------------------------------

class ContainerAdapter final : public PixTaskRequestAdapter, private QueuedTaskRequest::Owner
{
public:
    ContainerAdapter(PixSerializeState* serializeState, PixMultiRequestContainerStartPolicy* policy)
        : serializeState_(serializeState != nullptr ? serializeState : PixSerializeState::null()), policy_(policy)
    {
    }

    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        QueuedTaskRequest* r =
            ZAMTA_NEW_TAG("Request", SystemNew, false) QueuedTaskRequest(this, request, u"%s.MultiRequestContainer");
        if (waiting_.empty() && active_.empty())
            serializeState_->onContainerBusy();
        waiting_.push_back(r);
        return r;
    }
    void deleteMe() override
    {
        policy_->deleteMe();
        delete this;
    }

private:
    ~ContainerAdapter() = default;

    void onQueuedStart(QueuedTaskRequest* r) override
    {
        r->setStarted();
        r->causality() = static_cast<PixCausalityRef*>(HoldActivity());
        erase(waiting_, r);
        active_.push_back(r);
        pump();
    }
    void onQueuedCancel(QueuedTaskRequest* r) override
    {
        DropActivity(r->causality());
        if (PixTaskRequest* inner = r->takeInner())
            inner->cancelRequest();
        leave(r);
        pump();
        r->destroy();
    }
    void onQueuedReport(QueuedTaskRequest* r, const WChar* errorText, int code) override
    {
        r->takeInner();
        if (PixRequester* requester = r->takeRequester()) {
            if (errorText != nullptr)
                requester->onRequestError(code, errorText);
            else
                requester->onRequestComplete();
        }
        leave(r);
        pump();
        r->destroy();
    }

    // A request leaves the container (finished or cancelled).
    void leave(QueuedTaskRequest* r)
    {
        if (r->started()) {
            erase(active_, r);
            if (r->running())
                policy_->onRequestFinished();
        } else {
            erase(waiting_, r);
        }
    }
    void pump()
    {
        if (pumping_)
            return;
        pumping_ = true;
        while (policy_->canStartRequest()) {
            auto it = std::find_if(active_.begin(), active_.end(), [](QueuedTaskRequest* r) { return !r->running(); });
            if (it == active_.end())
                break;
            QueuedTaskRequest* r = *it;
            policy_->onRequestStarted();
            // The inner request starts under the request's causality.
            r->setRunning();
            ActivityScope scope(r->causality());
            r->inner()->startRequest();
        }
        pumping_ = false;
        if (waiting_.empty() && active_.empty())
            serializeState_->onContainerIdle();
    }

    static void erase(std::vector<QueuedTaskRequest*>& list, QueuedTaskRequest* r)
    {
        auto it = std::find(list.begin(), list.end(), r);
        if (it != list.end())
            list.erase(it);
    }

    std::vector<QueuedTaskRequest*> waiting_;
    std::vector<QueuedTaskRequest*> active_;
    PixSerializeState* serializeState_;
    PixMultiRequestContainerStartPolicy* policy_;
    bool pumping_ = false;
};

class RateLimitPolicy final : public PixMultiRequestContainerStartPolicy
{
public:
    explicit RateLimitPolicy(unsigned limit) : limit_(limit) {}
    void onRequestStarted() override { ++running_; }
    void onRequestFinished() override { --running_; }
    bool canStartRequest() override { return running_ < limit_; }
    void deleteMe() override { delete this; }

private:
    ~RateLimitPolicy() = default;
    unsigned limit_;
    unsigned running_ = 0;
};

}  // namespace

void SetRequestActivityHooks(const RequestActivityHooks& hooks)
{
    gActivity = hooks;
}

PixCancelState* PixCancelState::null()
{
    static NullCancelState* state = new NullCancelState;
    return state;
}

PixSerializeState* PixSerializeState::null()
{
    static NullSerializeState* state = new NullSerializeState;
    return state;
}

PixTaskRequestAdapter* NewNoCancelTaskRequestAdapter(PixCancelState* cancelState)
{
    return ZAMTA_NEW_TAG("NoCancelTaskRequestAdapter", SystemNew, false) NoCancelTaskRequestAdapter(cancelState);
}

PixTaskRequestAdapter* NewMultiRequestContainerTaskRequestAdapter(PixSerializeState* serializeState,
                                                                  PixMultiRequestContainerStartPolicy* policy)
{
    return ZAMTA_NEW_TAG("MultiRequestContainerTaskRequestAdapter", SystemNew, false)
        ContainerAdapter(serializeState, policy != nullptr ? policy : NewRateLimitMultiRequestContainerStartPolicy(1));
}

PixTaskRequestAdapter* NewSerializeTaskRequestAdapter(PixSerializeState* serializeState)
{
    return NewMultiRequestContainerTaskRequestAdapter(serializeState, NewRateLimitMultiRequestContainerStartPolicy(1));
}

PixTaskRequestAdapter* NewRateLimitTaskRequestAdapter(PixSerializeState* serializeState, unsigned limit)
{
    return NewMultiRequestContainerTaskRequestAdapter(serializeState,
                                                      NewRateLimitMultiRequestContainerStartPolicy(limit));
}

PixMultiRequestContainerStartPolicy* NewRateLimitMultiRequestContainerStartPolicy(unsigned limit)
{
    return ZAMTA_NEW_TAG("RateLimitedMultiRequestContainerStartPolicy", SystemNew, false) RateLimitPolicy(limit);
}
