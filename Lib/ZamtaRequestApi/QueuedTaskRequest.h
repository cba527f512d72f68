// The request an adapter with a queue of its own hands out for each request it adapts.
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/Request.h"

class PixCausalityRef;

// Wraps an inner request: takes over the inner request's reports and hands start, cancel and
// report to the adapter that owns it, which decides when the inner request starts and deletes
// the wrapper (`destroy`) once it has left the queue.
class QueuedTaskRequest final : public PixTaskRequest, private PixRequester
{
public:
    class Owner
    {
    public:
        virtual void onQueuedStart(QueuedTaskRequest* request) = 0;
        virtual void onQueuedCancel(QueuedTaskRequest* request) = 0;
        // `errorText` is null when the inner request completed.
        virtual void onQueuedReport(QueuedTaskRequest* request, const WChar* errorText, int code) = 0;

    protected:
        ~Owner() = default;
    };

    // `nameFormat` holds one `%s`, the inner request's name.
    QueuedTaskRequest(Owner* owner, PixTaskRequest* inner, const WChar* nameFormat)
        : owner_(owner), inner_(inner), nameFormat_(nameFormat)
    {
        inner_->setRequester(this);
    }

    void startRequest() override { owner_->onQueuedStart(this); }
    void cancelRequest() override { owner_->onQueuedCancel(this); }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        Name inner;
        buffer.sprintf(nameFormat_, inner_ != nullptr ? inner_->name(inner) : u"");
        return buffer.text();
    }

    PixTaskRequest* inner() const { return inner_; }
    // The inner request, which the wrapper forgets.
    PixTaskRequest* takeInner()
    {
        PixTaskRequest* inner = inner_;
        inner_ = nullptr;
        return inner;
    }
    // The requester, which the wrapper forgets: it is told at most once.
    PixRequester* takeRequester()
    {
        PixRequester* requester = requester_;
        requester_ = nullptr;
        return requester;
    }
    // The owner's causality reference for this request.
    PixCausalityRef*& causality() { return causality_; }
    bool started() const { return started_; }
    void setStarted() { started_ = true; }
    bool running() const { return running_; }
    void setRunning() { running_ = true; }

    void destroy() { delete this; }

private:
    ~QueuedTaskRequest() = default;

    void onRequestComplete() override { owner_->onQueuedReport(this, nullptr, 0); }
    void onRequestError(int code, const WChar* text) override
    {
        owner_->onQueuedReport(this, text != nullptr ? text : u"", code);
    }

    Owner* owner_;
    PixTaskRequest* inner_;
    const WChar* nameFormat_;
    PixCausalityRef* causality_ = nullptr;
    PixRequester* requester_ = nullptr;
    bool started_ = false;
    bool running_ = false;
};
