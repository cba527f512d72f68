#include "EventApi/AsynchronizingTaskRequest.h"

#include "EventApi/EventHelper.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"Event");

namespace {

class AsynchronizingTaskRequest final : public PixTaskRequest, private PixRequester
{
public:
    AsynchronizingTaskRequest(PiEventQueue* queue, double delay, PixTaskRequest* wrapped)
        : helper_(queue, this), wrapped_(wrapped), delay_(delay)
    {
        wrapped_->setRequester(this);
    }

    void startRequest() override { helper_.schedule(delay_, &AsynchronizingTaskRequest::startWrapped); }

    void cancelRequest() override
    {
        PixTaskRequest* wrapped = wrapped_;
        wrapped_ = nullptr;
        if (wrapped != nullptr)
            wrapped->cancelRequest();
        helper_.cancel();
        delete this;
    }

    void setRequester(PixRequester* requester) override { requester_ = requester; }

    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"AsynchronizingTaskRequest");
        return buffer.text();
    }

private:
    ~AsynchronizingTaskRequest() = default;

    void startWrapped() { wrapped_->startRequest(); }

    void onRequestComplete() override
    {
        wrapped_ = nullptr;
        if (requester_ != nullptr)
            requester_->onRequestComplete();
        delete this;
    }

    void onRequestError(int code, const WChar* text) override
    {
        wrapped_ = nullptr;
        if (requester_ != nullptr)
            requester_->onRequestError(code, text);
        delete this;
    }

    EventHelper<AsynchronizingTaskRequest> helper_;
    PixTaskRequest* wrapped_;
    PixRequester* requester_ = nullptr;
    double delay_;
};

}  // namespace

PixTaskRequest* NewAsynchronizingTaskRequest(PiEventQueue* queue, double delay, PixTaskRequest* wrapped)
{
    if (queue == nullptr || wrapped == nullptr) {
        ZLOG(sLog, 3, u"NewAsynchronizingTaskRequest: needs a queue and a request to wrap\n");
        return nullptr;
    }
    return ZAMTA_NEW_TAG("AsynchronizingTaskRequest", SystemNew, false) AsynchronizingTaskRequest(queue, delay, wrapped);
}
