// The causality, auto-causality and serialize-causality task-request adapters.
#include "Causality/CausalityTaskRequestAdapter.h"

#include "Causality/CausalityScopes.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "Fid/Fid.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/QueuedTaskRequest.h"
#include "ZamtaRequests/WatchedRequester.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const WChar* InnerName(PixTaskRequest* inner, Name& buffer)
{
    return inner != nullptr ? inner->name(buffer) : u"";
}

PixCausalityRef* GlobalRefOf(PixCausalityScheduler* scheduler, const WChar* name)
{
    return scheduler != nullptr ? scheduler->globalRef(name) : GetGlobalCausalityRef(name);
}

// Tells a requester inside a guard for its domain.
void TellRequester(PixRequester* requester, const WChar* errorText, int code)
{
    if (requester == nullptr)
        return;
    FidGuardedCall(requester, [&] {
        if (errorText != nullptr)
            requester->onRequestError(code, errorText);
        else
            requester->onRequestComplete();
    });
}

// --- Causality adapter ---------------------------------------------------------------------------

class CausalityRequest final : public PixTaskRequest, private PixRequester, private FidTerminationWatch::Context
{
public:
    CausalityRequest(PixCausalityScheduler* scheduler, PixTaskRequest* inner)
        : scheduler_(scheduler), inner_(inner), watch_(this)
    {
    }

    void startRequest() override
    {
        FidInnerScope entry(this);
        PixCausalityRef* previous = nullptr;
        PixCausalityScheduler* scheduler = scheduler_ != nullptr ? scheduler_ : GetGlobalCausalityScheduler();
        if (watch_.get() == PixRequester::null() && scheduler != nullptr)
            previous = scheduler->suspend();
        saved_ = GlobalRefOf(scheduler_, u"CausalityTaskRequestAdapter::Request::startRequest");
        inner_->setRequester(this);
        // The inner request may report, and this request be gone, before startRequest returns.
        inner_->startRequest();
        if (previous != nullptr)
            previous->switchTo();
    }
    void cancelRequest() override
    {
        watch_.unwatch();
        if (PixCausalityRef* saved = saved_) {
            saved_ = nullptr;
            saved->release();
        }
        PixTaskRequest* inner = inner_;
        destroy();
        if (inner != nullptr)
            inner->cancelRequest();
    }
    void setRequester(PixRequester* requester) override { watch_.watch(requester); }
    const WChar* name(Name& buffer) override
    {
        Name inner;
        buffer.sprintf(u"%s.CausalityTaskRequestAdapter", InnerName(inner_, inner));
        return buffer.text();
    }

private:
    ~CausalityRequest() = default;
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

    void onRequestComplete() override { report(nullptr, 0); }
    void onRequestError(int code, const WChar* text) override { report(text != nullptr ? text : u"", code); }
    void report(const WChar* errorText, int code)
    {
        PixCausalityRef* saved = saved_;
        saved_ = nullptr;
        CompleteCausality scope(saved);
        PixRequester* requester = watch_.take();
        inner_ = nullptr;
        destroy();
        TellRequester(requester, errorText, code);
    }
    // The requester's domain died.
    void onWatchedFidTerminated() override { cancelRequest(); }

    PixCausalityScheduler* scheduler_;
    PixTaskRequest* inner_;
    WatchedRequester watch_;
    PixCausalityRef* saved_ = nullptr;
};

class CausalityAdapter final : public PixTaskRequestAdapter
{
public:
    explicit CausalityAdapter(PixCausalityScheduler* scheduler) : scheduler_(scheduler) {}
    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        FidInnerScope entry(this);
        return ZAMTA_NEW_TAG("Request", SystemNew, false) CausalityRequest(scheduler_, request);
    }
    void deleteMe() override { delete this; }

private:
    ~CausalityAdapter() = default;
    PixCausalityScheduler* scheduler_;
};

// --- Auto-causality adapter ------------------------------------------------------------------------

class AutoCausalityAdapter;

class AutoCausalityRequest final : public PixTaskRequest, private PixRequester, private FidTerminationWatch::Context
{
public:
    AutoCausalityRequest(AutoCausalityAdapter* adapter, PixTaskRequest* inner)
        : adapter_(adapter), inner_(inner), watch_(this)
    {
    }

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { watch_.watch(requester); }
    const WChar* name(Name& buffer) override
    {
        Name inner;
        buffer.sprintf(u"%s.AutoCausality", InnerName(inner_, inner));
        return buffer.text();
    }

private:
    ~AutoCausalityRequest()
    {
        if (causalityRef_ != nullptr)
            causalityRef_->release();
    }
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    // The inner request ended: completes the request's causality.
    void completeCausality();
    void onWatchedFidTerminated() override { cancelRequest(); }

    AutoCausalityAdapter* adapter_;
    PixTaskRequest* inner_;
    PixCausality* causality_ = nullptr;
    // Held while the inner request runs, so that the causality lives until it reports.
    PixCausalityRef* causalityRef_ = nullptr;
    PixCausalityRef* kept_ = nullptr;
    PixCausalityFork* fork_ = nullptr;
    PixTaskRequest* completionTask_ = nullptr;
    LocalCausalityChannel channel_;
    int errorCode_ = 0;
    std::u16string errorText_;
    bool failed_ = false;
    bool cancelled_ = false;
    WatchedRequester watch_;
};

class AutoCausalityAdapter final : public PixTaskRequestAdapter
{
public:
    AutoCausalityAdapter(PixCausalityFactory* factory, const WChar* prefix, PixCausalityScheduler* scheduler)
        : factory_(factory), prefix_(prefix != nullptr ? prefix : u""),
          scheduler_(scheduler != nullptr ? scheduler : GetGlobalCausalityScheduler())
    {
    }
    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        FidInnerScope entry(this);
        return ZAMTA_NEW_TAG("Request", SystemNew, false) AutoCausalityRequest(this, request);
    }
    void deleteMe() override { delete this; }

    PixCausalityFactory* factory() const { return factory_; }
    PixCausalityScheduler* scheduler() const { return scheduler_; }
    // "AutoCausality.<prefix>.<name>.<counter>", counting one more request.
    void nextName(const WChar* requestName, Name& out)
    {
        out.sprintf(u"AutoCausality.%s.%s.%u", prefix_.c_str(), requestName, counter_);
        ++counter_;
    }

private:
    ~AutoCausalityAdapter() = default;
    PixCausalityFactory* factory_;
    std::u16string prefix_;
    PixCausalityScheduler* scheduler_;
    unsigned counter_ = 0;
};

void AutoCausalityRequest::startRequest()
{
    FidInnerScope entry(this);
    const bool nullRequester = watch_.get() == PixRequester::null();
    SuspendCausalityIf suspend(nullRequester);
    kept_ = GlobalRefOf(adapter_->scheduler(), u"AutoCausalityTaskRequestAdapter::Request::startRequest.ref");
    Name innerName;
    Name name;
    adapter_->nextName(InnerName(inner_, innerName), name);
    PixCausalityFactory* factory = adapter_->factory();
    if (nullRequester) {
        causality_ = factory->newCausality(name.text(), CausalityCompleteModeStrict);
    } else {
        // The new causality descends from the starter's: its chain and hook values come through
        // a fork.
        LocalCausalityChannel channel;
        fork_ = factory->fork(&channel, 1, u"AutoCausalityTaskRequestAdapter::Request::startRequest");
        causality_ = factory->newCausalityFromChannel(&channel, name.text(), CausalityCompleteModeStrict);
    }
    causalityRef_ = causality_->ref(u"AutoCausalityTaskRequestAdapter::Request::startRequest");
    ResumeCausality in(causalityRef_);
    inner_->setRequester(this);
    // The inner request may report, and this request be gone, before startRequest returns.
    inner_->startRequest();
}

void AutoCausalityRequest::completeCausality()
{
    PixCausalityRef* ref = causalityRef_;
    causalityRef_ = nullptr;
    CompleteCausality scope(ref);
    completionTask_ = causality_->complete(&channel_);
    completionTask_->setRequester(this);
    completionTask_->startRequest();
}

void AutoCausalityRequest::onRequestComplete()
{
    if (inner_ != nullptr) {
        inner_ = nullptr;
        completeCausality();
        return;
    }
    // The causality's completion reported back.
    completionTask_ = nullptr;
    causality_ = nullptr;
    PixCausalityRef* kept = kept_;
    kept_ = nullptr;
    CompleteCausality scope(kept);
    if (PixCausalityFork* fork = fork_) {
        fork_ = nullptr;
        fork->complete(&channel_);
    }
    PixRequester* requester = watch_.take();
    if (!cancelled_)
        TellRequester(requester, failed_ ? errorText_.c_str() : nullptr, errorCode_);
    destroy();
}

void AutoCausalityRequest::onRequestError(int code, const WChar* text)
{
    if (inner_ == nullptr) {
        // The causality's own completion never fails.
        RaiseAccessFault();
    }
    inner_ = nullptr;
    failed_ = true;
    errorCode_ = code;
    errorText_ = text != nullptr ? text : u"";
    completeCausality();
}

void AutoCausalityRequest::cancelRequest()
{
    FidInnerScope entry(this);
    if (PixCausalityFork* fork = fork_) {
        fork_ = nullptr;
        fork->abandon();
    }
    if (causality_ == nullptr) {
        // Not started yet.
        watch_.unwatch();
        PixTaskRequest* inner = inner_;
        destroy();
        if (inner != nullptr)
            inner->cancelRequest();
        return;
    }
    // A cancelled request reports to nobody.
    watch_.unwatch();
    cancelled_ = true;
    if (PixTaskRequest* inner = inner_) {
        inner_ = nullptr;
        {
            PixCausalityRef* ref = causality_->ref(u"AutoCausalityTaskRequestAdapter::Request::cancelRequest");
            CompleteCausality scope(ref);
            inner->cancelRequest();
        }
        completeCausality();
    }
}

// --- Serialize-causality adapter -------------------------------------------------------------------

class SerializeAdapter final : public PixTaskRequestAdapter, public PixCancelState, private QueuedTaskRequest::Owner
{
public:
    SerializeAdapter(PixCausalityFactory* factory, PixSerializeState* serializeState, PixCancelState* cancelState)
        : serializeState_(serializeState != nullptr ? serializeState : PixSerializeState::null()),
          cancelState_(cancelState != nullptr ? cancelState : PixCancelState::null()), factory_(factory),
          scheduler_(GetGlobalCausalityScheduler())
    {
    }

    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        QueuedTaskRequest* w =
            ZAMTA_NEW_TAG("Request", SystemNew, false) QueuedTaskRequest(this, request, u"SerializeCausalityAdapter.%s");
        if (waiting_.empty() && running_.empty())
            serializeState_->onContainerBusy();
        waiting_.push_back(w);
        return w;
    }
    void deleteMe() override { delete this; }

    // PixCancelState: a started request was cancelled while its inner request runs on.
    void onRequestCanceled(PixTaskRequest* request) override
    {
        QueuedTaskRequest* w = find(request);
        if (w == nullptr) {
            cancelState_->onRequestCanceled(request);
            return;
        }
        {
            CompleteCausality scope(w->causality());
            leaveBlock();
        }
        cancelState_->onRequestCanceled(w->inner());
    }

private:
    ~SerializeAdapter() = default;

    void onQueuedStart(QueuedTaskRequest* w) override
    {
        w->causality() = GlobalRefOf(scheduler_, u"SerializeCausalityTaskRequestAdapter::Request::startRequest");
        erase(waiting_, w);
        running_.push_back(w);
        if (holding_ == nullptr) {
            Name innerName;
            Name name;
            name.sprintf(u"SerializeCausalityTaskRequestAdapter.%s", InnerName(w->inner(), innerName));
            holding_ = factory_->newCausality(name.text(), CausalityCompleteModeStrict);
            holdingRef_ = holding_->ref(u"SerializeCausalityTaskRequestAdapter::start( holding )");
        }
        if (block_ == nullptr)
            block_ = holdingRef_->block(u"SerializeCausalityTaskRequestAdapter::start");
        else
            block_->enter();
        w->setRunning();
        PixCausalityRef* ref = holding_->ref(u"SerializeCausalityTaskRequestAdapter::start( startRequest )");
        CompleteCausality scope(ref);
        w->inner()->startRequest();
    }

    void onQueuedReport(QueuedTaskRequest* w, const WChar* errorText, int code) override
    {
        PixCausalityRef*& saved = w->causality();
        const bool keptRef = saved != nullptr;
        {
            CompleteCausality scope(saved);
            TellRequester(w->takeRequester(), errorText, code);
            finish(w, keptRef);
        }
        FidSystemScope system;
        w->destroy();
    }
    void onQueuedCancel(QueuedTaskRequest* w) override
    {
        {
            ResumeCausality in(holdingRef_);
            if (PixTaskRequest* inner = w->takeInner())
                inner->cancelRequest();
        }
        {
            CompleteCausality scope(w->causality());
            finish(w, true);
        }
        FidSystemScope system;
        w->destroy();
    }

    // A request leaves the adapter; with the last one the holding causality completes.
    void finish(QueuedTaskRequest* w, bool keptRef)
    {
        if (w->running()) {
            erase(running_, w);
            if (keptRef)
                leaveBlock();
        } else {
            erase(waiting_, w);
        }
        if (!waiting_.empty() || !running_.empty())
            return;
        if (holding_ != nullptr) {
            PixCausalityRef* ref = holdingRef_;
            holdingRef_ = nullptr;
            PixCausality* holding = holding_;
            holding_ = nullptr;
            CompleteCausality scope(ref);
            PixTaskRequest* task = holding->complete(NewNullCausalityChannel());
            task->setRequester(PixRequester::null());
            task->startRequest();
        }
        serializeState_->onContainerIdle();
    }

    void leaveBlock()
    {
        if (block_ != nullptr && block_->leave())
            block_ = nullptr;
    }
    QueuedTaskRequest* find(PixTaskRequest* request) const
    {
        for (QueuedTaskRequest* w : running_)
            if (static_cast<PixTaskRequest*>(w) == request)
                return w;
        for (QueuedTaskRequest* w : waiting_)
            if (static_cast<PixTaskRequest*>(w) == request)
                return w;
        return nullptr;
    }
    static void erase(std::vector<QueuedTaskRequest*>& list, QueuedTaskRequest* w)
    {
        auto it = std::find(list.begin(), list.end(), w);
        if (it != list.end())
            list.erase(it);
    }

    std::vector<QueuedTaskRequest*> waiting_;
    std::vector<QueuedTaskRequest*> running_;
    PixSerializeState* serializeState_;
    PixCancelState* cancelState_;
    PixCausalityFactory* factory_;
    PixCausalityScheduler* scheduler_;
    PixCausality* holding_ = nullptr;
    PixCausalityRef* holdingRef_ = nullptr;
    PixCausalityRef::Block* block_ = nullptr;
};

}  // namespace

PixTaskRequestAdapter* NewCausalityTaskRequestAdapter(PixCausalityScheduler* scheduler)
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("CausalityTaskRequestAdapter", SystemNew, false)
        CausalityAdapter(scheduler != nullptr ? scheduler : GetGlobalCausalityScheduler());
}

PixTaskRequestAdapter* NewAutoCausalityTaskRequestAdapter(PixCausalityFactory* factory, const WChar* prefix,
                                                          PixCausalityScheduler* scheduler)
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("AutoCausalityTaskRequestAdapter", SystemNew, false)
        AutoCausalityAdapter(factory, prefix, scheduler);
}

PixTaskRequestAdapter* NewSerializeCausalityTaskRequestAdapter(PixCausalityFactory* factory,
                                                               PixSerializeState* serializeState,
                                                               PixCancelState* cancelState, PixCancelState** out)
{
    FidSystemScope system;
    SerializeAdapter* adapter = ZAMTA_NEW_TAG("SerializeCausalityTaskRequestAdapter", SystemNew, false)
        SerializeAdapter(factory, serializeState, cancelState);
    if (out != nullptr)
        *out = adapter;
    return adapter;
}
