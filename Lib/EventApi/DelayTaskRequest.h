// A task request that completes delay seconds after it is started. Its owner embeds or allocates
// it, may start it again after it completed or was cancelled, and cancels a started request
// before destroying it.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API DelayTaskRequest : private PixTaskRequest, private PiEventHandler
{
public:
    // name is not copied: it must outlive the request.
    DelayTaskRequest(PiEventQueue* queue, double delay, const WChar* name);
    virtual ~DelayTaskRequest();
    DelayTaskRequest(const DelayTaskRequest&) = delete;
    DelayTaskRequest& operator=(const DelayTaskRequest&) = delete;

    // A null name keeps the current one.
    void setDelay(double delay, const WChar* name);
    PixTaskRequest* taskRequest() { return this; }

    bool pending() const { return id_ != EventIdNull; }

private:
    // Starting a request that is still pending starts its delay again.
    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

    void onEvent(unsigned id) override;
    Name name() override;

    const WChar* name_;
    PiEventQueue* queue_;
    unsigned id_ = EventIdNull;
    double delay_;
    PixRequester* requester_ = nullptr;
};
