// A request double for code that takes a PixAvManClient: started, it hands its prepared answer to
// its XML user once, then deletes that answer; cancelling only records the call.
//
//     MockAvManClient request(answer);   // request owns answer
//     request.setXmlUser(user);
//     request.avManClientRequest()->startRequest();   // user gets answer as the result
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_NETCLIENT_API MockAvManClient final : public PixAvManClient, public PixTaskRequest
{
public:
    explicit MockAvManClient(PoXmlElement* answer);
    ~MockAvManClient();
    MockAvManClient(const MockAvManClient&) = delete;
    MockAvManClient& operator=(const MockAvManClient&) = delete;

    bool cancelRequestCalled() const { return cancelRequestCalled_; }

    // --- PixTaskRequest ---
    void startRequest() override;
    void cancelRequest() override { cancelRequestCalled_ = true; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

    // --- PixAvManClient: settings are taken and ignored ---
    void setAvManDoid(u64) override {}
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setUrl(const WChar*) override {}
    void setXmlUserOwnsXmlResult(bool) override {}
    void setZivozDoid(u64) override {}
    void setAuthDoid(u64) override {}
    void setMethod(int) override {}
    void setUseSsl(bool) override {}
    void setTimeout(double) override {}
    void setService(const WChar*) override {}
    void setCommand(const WChar*) override {}
    void setTbufChain(PoTbufChain* body) override;
    void setContinuousMode(bool) override {}
    void setXmlUser(PixAvManClientXmlUser* user) override { xmlUser_ = user; }
    void setTbufChainUser(PixAvManClientTbufChainUser*) override { xmlUser_ = nullptr; }
    PoxHttpQuery* httpQuery() override { return &query_; }
    PixRequest* avManClientRequest() override { return this; }
    PixTaskRequest* avManClientTaskRequest() override { return this; }
    void bindTbufChain(PoTbufChain*) override {}
    void bindXmlElement(PoXmlElement*) override {}
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}

private:
    PoXmlElement* answer_;
    PixAvManClientXmlUser* xmlUser_ = nullptr;
    PixRequester* requester_ = nullptr;
    PoxHttpQuery query_;
    bool cancelRequestCalled_ = false;
};
