// A service request that records what it was given (target, service, command, query, body,
// receiver) and whether it was started or cancelled; the test answers through the recorded receiver.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <string>

class RecordingClient final : public PixAvManClient, public PixRequest
{
public:
    void setAvManDoid(u64 doid) override { target = doid; }
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setUrl(const WChar*) override {}
    void setXmlUserOwnsXmlResult(bool) override {}
    void setZivozDoid(u64) override {}
    void setAuthDoid(u64 doid) override { auth = doid; }
    void setMethod(int) override {}
    void setUseSsl(bool) override {}
    void setTimeout(double) override {}
    void setService(const WChar* s) override { service = s; }
    void setCommand(const WChar* c) override { command = c; }
    // The body's bytes are kept; the request owns the chain and frees it.
    void setTbufChain(PoTbufChain* chain) override
    {
        if (chain == nullptr)
            return;
        body.resize(chain->chainLength());
        chain->copyChainData(0, body.data(), chain->chainLength());
        TbufChainDelete(chain, TBUF_HERE);
    }
    void setContinuousMode(bool) override {}
    void setXmlUser(PixAvManClientXmlUser* u) override { user = u; }
    void setTbufChainUser(PixAvManClientTbufChainUser*) override {}
    PoxHttpQuery* httpQuery() override { return &query; }
    PixRequest* avManClientRequest() override { return this; }
    PixTaskRequest* avManClientTaskRequest() override { return nullptr; }
    void bindTbufChain(PoTbufChain*) override {}
    void bindXmlElement(PoXmlElement*) override {}
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}
    void startRequest() override { started = true; }
    void cancelRequest() override { cancelled = true; }

    std::u16string service, command;
    std::string body;
    u64 target = 0, auth = 0;
    bool started = false, cancelled = false;
    PixAvManClientXmlUser* user = nullptr;
    PoxHttpQuery query;
};
