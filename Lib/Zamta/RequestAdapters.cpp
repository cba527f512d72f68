// Task-request adapters: the no-cancel adapter and the request container with its start policy.
#include "Causality/CausalityScopes.h"
#include "Fid/Fid.h"
#include "Log/Log.h"
#include "Zamta/Heap.h"
#include "Zamta/Request.h"
#include "Zamta/WatchedRequester.h"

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

PixCausalityRef* TakeContainerCausality()
{
    return GetGlobalCausalityRef(u"MultiRequestContainerTaskRequestAdapter::Request::startRequest");
}

void ReleaseCausality(PixCausalityRef*& ref)
{
    if (PixCausalityRef* r = ref) {
        ref = nullptr;
        r->release();
    }
}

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

class ContainerAdapter;

class ContainerRequest final : public PixTaskRequest, private PixRequester
{
public:
    ContainerRequest(ContainerAdapter* container, PixTaskRequest* inner) : container_(container), inner_(inner)
    {
        inner_->setRequester(this);
    }

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        Name inner;
        buffer.sprintf(u"%s.MultiRequestContainer", inner_ != nullptr ? inner_->name(inner) : u"");
        return buffer.text();
    }

    // Starts the inner request under the request's causality.
    void run()
    {
        running_ = true;
        CompleteCausality scope(causality_);
        inner_->startRequest();
    }
    bool started() const { return started_; }
    bool running() const { return running_; }

private:
    ~ContainerRequest() = default;

    void onRequestComplete() override { finished(nullptr, 0); }
    void onRequestError(int code, const WChar* text) override { finished(text != nullptr ? text : u"", code); }
    void finished(const WChar* errorText, int code);

    ContainerAdapter* container_;
    PixTaskRequest* inner_;
    PixCausalityRef* causality_ = nullptr;
    PixRequester* requester_ = nullptr;
    bool started_ = false;
    bool running_ = false;
};

class ContainerAdapter final : public PixTaskRequestAdapter
{
public:
    ContainerAdapter(PixSerializeState* serializeState, PixMultiRequestContainerStartPolicy* policy)
        : serializeState_(serializeState != nullptr ? serializeState : PixSerializeState::null()), policy_(policy)
    {
    }

    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        ContainerRequest* r = ZAMTA_NEW_TAG("Request", SystemNew, false) ContainerRequest(this, request);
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

    void activate(ContainerRequest* r)
    {
        erase(waiting_, r);
        active_.push_back(r);
        pump();
    }
    // A request leaves the container (finished or cancelled).
    void leave(ContainerRequest* r)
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
            auto it = std::find_if(active_.begin(), active_.end(), [](ContainerRequest* r) { return !r->running(); });
            if (it == active_.end())
                break;
            ContainerRequest* r = *it;
            policy_->onRequestStarted();
            r->run();
        }
        pumping_ = false;
        if (waiting_.empty() && active_.empty())
            serializeState_->onContainerIdle();
    }

private:
    ~ContainerAdapter() = default;

    static void erase(std::vector<ContainerRequest*>& list, ContainerRequest* r)
    {
        auto it = std::find(list.begin(), list.end(), r);
        if (it != list.end())
            list.erase(it);
    }

    std::vector<ContainerRequest*> waiting_;
    std::vector<ContainerRequest*> active_;
    PixSerializeState* serializeState_;
    PixMultiRequestContainerStartPolicy* policy_;
    bool pumping_ = false;
};

void ContainerRequest::startRequest()
{
    started_ = true;
    causality_ = TakeContainerCausality();
    container_->activate(this);
}

void ContainerRequest::cancelRequest()
{
    ReleaseCausality(causality_);
    if (PixTaskRequest* inner = inner_) {
        inner_ = nullptr;
        inner->cancelRequest();
    }
    container_->leave(this);
    container_->pump();
    delete this;
}

void ContainerRequest::finished(const WChar* errorText, int code)
{
    inner_ = nullptr;
    PixRequester* requester = requester_;
    requester_ = nullptr;
    if (requester != nullptr) {
        if (errorText != nullptr)
            requester->onRequestError(code, errorText);
        else
            requester->onRequestComplete();
    }
    container_->leave(this);
    container_->pump();
    delete this;
}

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
