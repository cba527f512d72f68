// The shared null objects of the request interfaces.
#include "LogApi/Log.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"Zamta");

namespace {

class NullRequester final : public PixRequester
{
public:
    void onRequestComplete() override {}
    void onRequestError(int code, const WChar* text) override
    {
        ZLOG(sLog, 4, u"NullRequester::onRequestError - Warning: Error message not received by any entity: (%d) %s",
             code, text ? text : u"");
    }
};

class NullTaskRequest final : public PixTaskRequest
{
public:
    void startRequest() override
    {
        if (PixRequester* requester = requester_) {
            requester_ = nullptr;
            requester->onRequestComplete();
        }
    }
    void cancelRequest() override { requester_ = nullptr; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"NullTaskRequest");
        return buffer.text();
    }

private:
    PixRequester* requester_ = nullptr;
};

class NullTaskRequestAdapter final : public PixTaskRequestAdapter
{
public:
    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override { return request; }
    void deleteMe() override {}
};

}  // namespace

PixRequester* PixRequester::null()
{
    static NullRequester* requester = new NullRequester;
    return requester;
}

PixTaskRequest* PixTaskRequest::null()
{
    // The first call also clears the shared request's requester.
    static NullTaskRequest* request = [] {
        NullTaskRequest* r = new NullTaskRequest;
        r->setRequester(nullptr);
        return r;
    }();
    return request;
}

PixTaskRequestAdapter* PixTaskRequestAdapter::null()
{
    static NullTaskRequestAdapter* adapter = new NullTaskRequestAdapter;
    return adapter;
}
